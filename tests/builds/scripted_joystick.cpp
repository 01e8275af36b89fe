// A test build of the handheld's game: joystick 0 is opened for real only in name, and its button
// events come from a script, so the main loop's handling of the handheld's buttons runs here.
// The script (file named by QUARTONE_JOYSTICK_SCRIPT) has one event per line:
//   <frame> down <button> | <frame> up <button> | <frame> quit
// and an event is delivered by the first poll once the frame timer has reached <frame>.
// The frame clock is virtual: a sleep moves it on at once, so frames are never late and the run
// goes faster than real time.
// Every frame the game state, the master volume and the virtual clock are logged to standard
// error:
//   frame=<n> state=<s> position=<p> length=<l> volume=<v> ms=<virtual milliseconds>
// and every 1000 frames the heap in use: heap frame=<n> bytes=<b>
// With QUARTONE_AUTOPLAY=<frame> a player joins at that frame: from the idle board it starts a
// game, repeats each sequence correctly, and ends each game on purpose with a wrong press once
// its length reaches 3 to 14 (a different goal each game).
#include "audio.h"
#include "game.h"
#include "timer.h"

#include <SDL.h>
#include <cstdio>
#include <malloc.h>

#if defined(__SANITIZE_ADDRESS__)
// From the sanitizer runtime: bytes held by the program's live allocations.
extern "C" size_t __sanitizer_get_current_allocated_bytes();
#endif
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

int32_t autoplay_from = -1;
int32_t played_frame = -1;
int32_t games = 0;
std::vector<SDL_Event> pending;

size_t heap_in_use() {
#if defined(__SANITIZE_ADDRESS__)
    return __sanitizer_get_current_allocated_bytes();
#else
    return mallinfo2().uordblks;
#endif
}

SDL_Event button_event(bool down, int button) {
    SDL_Event e{};
    e.jbutton.type = down ? SDL_JOYBUTTONDOWN : SDL_JOYBUTTONUP;
    e.jbutton.button = static_cast<Uint8>(button);
    e.jbutton.state = down ? SDL_PRESSED : SDL_RELEASED;
    return e;
}

// One press (down and up within the frame) of lamp button `lamp`.
void press(int lamp) {
    pending.push_back(button_event(true, 12 + lamp));
    pending.push_back(button_event(false, 12 + lamp));
}

// The player's move for this frame, made once per frame.
void autoplay() {
    if (autoplay_from < 0 || timer_frame < autoplay_from || played_frame == timer_frame)
        return;
    played_frame = timer_frame;
    if (state == STATE_IDLE && timer_frame % 20 == 0) {
        ++games;
        press(0);
    } else if (state == STATE_PLAYER) {
        const int expected = sequence[position];
        const bool give_up = length >= 3 + games % 12;
        press(give_up ? (expected + 1) & 3 : expected);
    }
}

void load_script() {
    loaded = true;
    pending.reserve(16); // the player's presses allocate nothing once the game runs
    if (const char *from = std::getenv("QUARTONE_AUTOPLAY"))
        autoplay_from = std::atoi(from);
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
        std::fprintf(stderr, "frame=%d state=%d position=%d length=%d volume=%d ms=%u\n",
                     timer_frame, state, position, length, atomic16_load(&audio_volume),
                     virtual_ms);
        if (timer_frame % 1000 == 0)
            std::fprintf(stderr, "heap frame=%d bytes=%zu\n", timer_frame, heap_in_use());
    }
    autoplay();
    if (!pending.empty()) {
        *event = pending.front();
        pending.erase(pending.begin());
        return 1;
    }
    if (next_event < script.size() && script[next_event].frame <= timer_frame) {
        *event = script[next_event++].event;
        return 1;
    }
    return __real_SDL_PollEvent(event);
}
}
