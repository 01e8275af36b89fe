// A test build of the game whose frames are stepped by the end-to-end harness, so that what the
// harness sees and sends lands in a known frame however busy the machine is.
//
// The harness passes two pipe ends in QUARTONE_STEP_FDS="<commands>,<reports>". The game's clock
// (its SDL_GetTicks and SDL_Delay; SDL's own threads keep the real ones) is virtual: a wait moves
// it on at once. At the first poll for events after each wait, that is once the splash or a frame
// has been drawn and flipped, the game makes sure the picture has reached the X server, reports
//   wait frame=<n> state=<s> position=<p> length=<l>
// and blocks until the harness answers with one line
//   step <inputs>
// The polls of this round then do not run dry before <inputs> more input events (presses and
// releases of keys and of mouse buttons) have come from the X server, so the keys and clicks that
// the harness sent while the game waited all land in the frame that follows. A harness that closes
// its end lets the game run on at full speed. Without QUARTONE_STEP_FDS the game never blocks.
#include "game.h"
#include "timer.h"

#include <SDL.h>
#include <SDL_syswm.h>
#include <X11/Xlib.h>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <time.h>
#include <unistd.h>

namespace {

int command_fd = -1;
int report_fd = -1;
Uint32 virtual_ms = 0;
bool waited = false; // a wait has passed since the harness last stepped
long inputs_expected = 0;
long inputs_seen = 0;

void open_pipes() {
    const char *fds = std::getenv("QUARTONE_STEP_FDS");
    if (!fds || std::sscanf(fds, "%d,%d", &command_fd, &report_fd) != 2) {
        command_fd = report_fd = -1;
        return;
    }
    // The launcher that may replace the game must not hold the harness's pipes open.
    fcntl(command_fd, F_SETFD, FD_CLOEXEC);
    fcntl(report_fd, F_SETFD, FD_CLOEXEC);
}

// At start-up, so that a launcher started before the first frame does not inherit them either.
const bool pipes_open = (open_pipes(), true);

// What was drawn has been sent to the X server; a round trip makes sure it has been done there
// before the harness reads the window back.
void sync_display() {
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (SDL_GetWMInfo(&info) <= 0 || info.subsystem != SDL_SYSWM_X11)
        return;
    if (info.info.x11.lock_func)
        info.info.x11.lock_func();
    if (info.info.x11.gfxdisplay)
        XSync(info.info.x11.gfxdisplay, False);
    if (info.info.x11.display && info.info.x11.display != info.info.x11.gfxdisplay)
        XSync(info.info.x11.display, False);
    if (info.info.x11.unlock_func)
        info.info.x11.unlock_func();
}

bool read_line(char *line, size_t size) {
    size_t n = 0;
    while (n + 1 < size) {
        char c;
        const ssize_t got = read(command_fd, &c, 1);
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            return false;
        if (c == '\n')
            break;
        line[n++] = c;
    }
    line[n] = '\0';
    return true;
}

void close_pipes() {
    close(command_fd);
    close(report_fd);
    command_fd = report_fd = -1;
}

void wait_for_step() {
    if (command_fd < 0)
        return;
    sync_display();
    char report[128];
    const int n =
        std::snprintf(report, sizeof report, "wait frame=%d state=%d position=%d length=%d\n",
                      timer_frame, state, position, length);
    if (write(report_fd, report, static_cast<size_t>(n)) != n) {
        close_pipes();
        return;
    }
    char line[64];
    long inputs = 0;
    if (!read_line(line, sizeof line) || std::sscanf(line, "step %ld", &inputs) != 1) {
        close_pipes();
        return;
    }
    inputs_expected += inputs;
}

} // namespace

extern "C" {
int __real_SDL_PollEvent(SDL_Event *event);

Uint32 __wrap_SDL_GetTicks() {
    return virtual_ms;
}

void __wrap_SDL_Delay(Uint32 ms) {
    virtual_ms += ms;
    waited = true;
}

int __wrap_SDL_PollEvent(SDL_Event *event) {
    if (waited) {
        waited = false;
        wait_for_step();
    }
    // Ten seconds at most for input that the X server has not passed on yet.
    for (int tries = 0; tries < 10000; ++tries) {
        if (__real_SDL_PollEvent(event)) {
            if (event->type == SDL_KEYDOWN || event->type == SDL_KEYUP ||
                event->type == SDL_MOUSEBUTTONDOWN || event->type == SDL_MOUSEBUTTONUP)
                ++inputs_seen;
            return 1;
        }
        if (inputs_seen >= inputs_expected)
            return 0;
        const timespec ms{0, 1000000};
        nanosleep(&ms, nullptr);
    }
    std::fprintf(stderr, "stepped clock: %ld input events expected, %ld came\n", inputs_expected,
                 inputs_seen);
    inputs_seen = inputs_expected;
    return 0;
}
}
