// A test build of the game in which every SDL call that the exit handlers, the main loop or the
// drawing may make is watched: a call made after SDL has been shut down (SDL_Quit, as after a
// fatal signal) is reported on standard error as
//   SDL called after shutdown: <function>
// The real function is still called, so the run goes on as it would without the watch.
// With QUARTONE_CHAIN_GATE set, the exit chain of a fatal signal is held at its SDL_Quit until
// the test opens the gate (wait_at_gate).
// The build's clock is the stepped one of stepped_clock.cpp, so a harness can send a signal in a
// frame of its choice. With QUARTONE_FAULT_UNDER_AUDIO_LOCK set, the first SDL_LockAudio once the
// audio device plays is followed by a segmentation fault, raised while the lock is held.
#include <SDL.h>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <unistd.h>

namespace {

bool was_up = false;

void watch(const char *function) {
    if (SDL_WasInit(SDL_INIT_EVERYTHING))
        was_up = true;
    else if (was_up)
        std::fprintf(stderr, "SDL called after shutdown: %s\n", function);
}

// Holds the exit chain of a fatal signal at its SDL_Quit: creates "<gate>/held", then waits until
// "<gate>/open" exists, so that a test can send more signals while the chain runs.
void wait_at_gate(const char *gate) {
    char held[4096], open_path[4096];
    std::snprintf(held, sizeof held, "%s/held", gate);
    std::snprintf(open_path, sizeof open_path, "%s/open", gate);
    if (FILE *f = std::fopen(held, "w"))
        std::fclose(f);
    const timespec pause_ms = {0, 1000000};
    while (access(open_path, F_OK) != 0)
        nanosleep(&pause_ms, NULL);
}

} // namespace

extern "C" {
int __real_SDL_FillRect(SDL_Surface *dst, SDL_Rect *rect, Uint32 color);
int __real_SDL_Flip(SDL_Surface *screen);
void __real_SDL_FreeSurface(SDL_Surface *surface);
void __real_SDL_JoystickClose(SDL_Joystick *joystick);
void __real_SDL_LockAudio();
void __real_SDL_UnlockAudio();
void __real_SDL_QuitSubSystem(Uint32 flags);
void __real_SDL_Quit();
int __real_SDL_UpperBlit(SDL_Surface *src, SDL_Rect *srcrect, SDL_Surface *dst, SDL_Rect *dstrect);
Uint32 __real_SDL_MapRGB(const SDL_PixelFormat *format, Uint8 r, Uint8 g, Uint8 b);
int __real_SDL_LockSurface(SDL_Surface *surface);
void __real_SDL_UnlockSurface(SDL_Surface *surface);

int __wrap_SDL_FillRect(SDL_Surface *dst, SDL_Rect *rect, Uint32 color) {
    watch("SDL_FillRect");
    return __real_SDL_FillRect(dst, rect, color);
}

int __wrap_SDL_Flip(SDL_Surface *screen) {
    watch("SDL_Flip");
    return __real_SDL_Flip(screen);
}

void __wrap_SDL_FreeSurface(SDL_Surface *surface) {
    watch("SDL_FreeSurface");
    __real_SDL_FreeSurface(surface);
}

void __wrap_SDL_JoystickClose(SDL_Joystick *joystick) {
    watch("SDL_JoystickClose");
    __real_SDL_JoystickClose(joystick);
}

void __wrap_SDL_LockAudio() {
    watch("SDL_LockAudio");
    __real_SDL_LockAudio();
    static bool faulted = false;
    if (!faulted && SDL_GetAudioStatus() == SDL_AUDIO_PLAYING &&
        std::getenv("QUARTONE_FAULT_UNDER_AUDIO_LOCK")) {
        faulted = true;
        std::raise(SIGSEGV);
    }
}

void __wrap_SDL_UnlockAudio() {
    watch("SDL_UnlockAudio");
    __real_SDL_UnlockAudio();
}

void __wrap_SDL_Quit() {
    watch("SDL_Quit");
    if (std::getenv("QUARTONE_CHAIN_HANGS"))
        for (;;)
            pause();
    if (const char *gate = std::getenv("QUARTONE_CHAIN_GATE"))
        wait_at_gate(gate);
    __real_SDL_Quit();
}

void __wrap_SDL_QuitSubSystem(Uint32 flags) {
    watch("SDL_QuitSubSystem");
    __real_SDL_QuitSubSystem(flags);
}

int __wrap_SDL_UpperBlit(SDL_Surface *src, SDL_Rect *srcrect, SDL_Surface *dst, SDL_Rect *dstrect) {
    watch("SDL_UpperBlit");
    return __real_SDL_UpperBlit(src, srcrect, dst, dstrect);
}

Uint32 __wrap_SDL_MapRGB(const SDL_PixelFormat *format, Uint8 r, Uint8 g, Uint8 b) {
    watch("SDL_MapRGB");
    return __real_SDL_MapRGB(format, r, g, b);
}

int __wrap_SDL_LockSurface(SDL_Surface *surface) {
    watch("SDL_LockSurface");
    return __real_SDL_LockSurface(surface);
}

void __wrap_SDL_UnlockSurface(SDL_Surface *surface) {
    watch("SDL_UnlockSurface");
    __real_SDL_UnlockSurface(surface);
}

// Called by the stepped clock (stepped_clock.cpp), which wraps SDL_PollEvent, at every poll.
void stepped_poll_watch() {
    watch("SDL_PollEvent");
}
}
