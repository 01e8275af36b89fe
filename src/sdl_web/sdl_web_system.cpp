// What the web build's own SDL needs of the browser for starting up and for time.
#include "sdl_web.h"

#include <emscripten.h>

namespace {

Uint32 initialized = 0;
double start_ms = -1;

} // namespace

// Start-up and shut-down.

int SDL_Init(Uint32 flags) {
    if (start_ms < 0)
        start_ms = emscripten_get_now();
    return SDL_InitSubSystem(flags);
}

int SDL_InitSubSystem(Uint32 flags) {
    if (start_ms < 0)
        start_ms = emscripten_get_now();
    if ((flags & SDL_INIT_AUDIO) && !(initialized & SDL_INIT_AUDIO))
        sdl_web_audio_init();
    initialized |= flags & (SDL_INIT_AUDIO | SDL_INIT_VIDEO | SDL_INIT_JOYSTICK);
    return 0;
}

void SDL_QuitSubSystem(Uint32 flags) {
    if (flags & initialized & SDL_INIT_AUDIO)
        sdl_web_audio_quit();
    initialized &= ~flags;
}

Uint32 SDL_WasInit(Uint32 flags) {
    return initialized & flags;
}

void SDL_Quit(void) {
    SDL_QuitSubSystem(initialized);
}

// Time: the page's clock, and sleeps that hand the browser its thread back.

Uint32 SDL_GetTicks(void) {
    if (start_ms < 0)
        start_ms = emscripten_get_now();
    return static_cast<Uint32>(static_cast<unsigned long long>(emscripten_get_now() - start_ms));
}

// The sound is kept while the game sleeps, as SDL's audio thread would keep it.
void SDL_Delay(Uint32 ms) {
    sdl_web_audio_idle();
    emscripten_sleep(ms);
}
