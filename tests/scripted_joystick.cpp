// A test build of the handheld's game: joystick 0 is opened for real only in name, and its button
// events come from a script, so the main loop's handling of the handheld's buttons runs here.
// The script (file named by QUARTONE_JOYSTICK_SCRIPT) has one event per line:
//   <frame> down <button> | <frame> up <button> | <frame> quit
// and an event is delivered by the first poll once the frame timer has reached <frame>.
// The frame clock is virtual: a sleep moves it on at once, so frames are never late and the run
// goes faster than real time.
// Every frame the game state and the master volume are logged to standard error:
//   frame=<n> state=<s> position=<p> length=<l> volume=<v>
#include "audio.h"
#include "game.h"
#include "timer.h"

#include <SDL.h>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <unistd.h>
#include <vector>

#ifndef QUARTONE_FRAME_LOG
#define QUARTONE_FRAME_LOG 1
#endif

namespace {

struct Scripted {
    int32_t frame;
    SDL_Event event;
};

std::vector<Scripted> script;
size_t next_event = 0;
bool loaded = false;
int32_t logged_frame = -1;
int fake_joystick;
Uint32 virtual_ms = 0;

void load_script() {
    loaded = true;
    const char *path = std::getenv("QUARTONE_JOYSTICK_SCRIPT");
    FILE *f = path ? std::fopen(path, "r") : nullptr;
    if (!f)
        return;
    char kind[16];
    int frame = 0;
    while (std::fscanf(f, "%d %15s", &frame, kind) == 2) {
        Scripted s{frame, {}};
        if (std::strcmp(kind, "quit") == 0) {
            s.event.type = SDL_QUIT;
        } else {
            int button = 0;
            if (std::fscanf(f, "%d", &button) != 1)
                break;
            const bool down = std::strcmp(kind, "down") == 0;
            s.event.jbutton.type = down ? SDL_JOYBUTTONDOWN : SDL_JOYBUTTONUP;
            s.event.jbutton.which = 0;
            s.event.jbutton.button = static_cast<Uint8>(button);
            s.event.jbutton.state = down ? SDL_PRESSED : SDL_RELEASED;
        }
        script.push_back(s);
    }
    std::fclose(f);
}

} // namespace

extern "C" {
int __real_SDL_PollEvent(SDL_Event *event);

Uint32 __wrap_SDL_GetTicks() {
    return virtual_ms;
}

void __wrap_SDL_Delay(Uint32 ms) {
    virtual_ms += ms;
    usleep(2000); // lets the audio thread run
}

SDL_Joystick *__wrap_SDL_JoystickOpen(int index) {
    return index == 0 ? reinterpret_cast<SDL_Joystick *>(&fake_joystick) : nullptr;
}

void __wrap_SDL_JoystickClose(SDL_Joystick *joystick) {
    std::fprintf(stderr, "joystick closed: %s\n",
                 joystick == reinterpret_cast<SDL_Joystick *>(&fake_joystick) ? "yes" : "no");
}

int __wrap_SDL_PollEvent(SDL_Event *event) {
    if (!loaded)
        load_script();
    if (QUARTONE_FRAME_LOG && timer_frame != logged_frame && sounds[0]) {
        logged_frame = timer_frame;
        std::fprintf(stderr, "frame=%d state=%d position=%d length=%d volume=%d\n", timer_frame,
                     state, position, length, audio_volume.load());
    }
    if (next_event < script.size() && script[next_event].frame <= timer_frame) {
        *event = script[next_event++].event;
        return 1;
    }
    return __real_SDL_PollEvent(event);
}
}
