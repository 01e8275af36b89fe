// A desktop: a window that starts at 3x and can be resized, F11 for full screen, the mouse to
// click the lamps, and gamepads as the common Linux pads number their buttons.
#include "platform/platform.h"
#include "platform/platform_window.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

// The build gives the project's version; a file compiled on its own says it has none.
#ifndef QUARTONE_VERSION
#define QUARTONE_VERSION "(version unknown)"
#endif

const bool platform_joystick_required = false;
const bool platform_counts_taps = true;

namespace {

const char USAGE[] =
    "Usage: quartone [--help | --version]\n"
    "Quartone: four lamps light up one at a time, each with its own tone; repeat the\n"
    "sequence. Every round you repeat comes back one step longer, up to 99 steps.\n"
    "\n"
    "  A or Left, B or Right, X or Down, Y or Up   the left, right, bottom, top lamp\n"
    "  + and -                                     volume up and down\n"
    "  F11                                         full screen on or off\n"
    "  Escape                                      quit\n"
    "\n"
    "Any lamp starts a game; a click on a lamp presses it, and gamepads work too.\n";

bool set(const char *name) {
    const char *value = std::getenv(name);
    return value && *value;
}

} // namespace

void platform_take_arguments(int argc, char **argv) {
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--help") == 0) {
            std::fputs(USAGE, stdout);
            std::exit(0);
        }
        if (std::strcmp(argv[i], "--version") == 0) {
            std::puts("quartone " QUARTONE_VERSION);
            std::exit(0);
        }
        std::fprintf(stderr, "quartone: unknown option: %s\n%s", argv[i], USAGE);
        std::exit(2);
    }
    if (!set("DISPLAY") && !set("WAYLAND_DISPLAY") && !set("SDL_VIDEODRIVER")) {
        std::fputs("quartone: no display to show the game on (DISPLAY is not set): start it "
                   "from a desktop session\n",
                   stderr);
        std::exit(1);
    }
}

// Gamepads as Linux's joystick driver numbers a common pad's buttons.
const WindowStyle window_style = {false, true, &ButtonPad::desktop};
