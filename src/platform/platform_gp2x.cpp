// The handheld: its SDL port already presents the keys as joystick 0 with the right numbering,
// gives a 320x240 display and always has a sound device, so everything passes straight through.
#include "platform/platform.h"

const bool platform_joystick_required = true;
// A press and release of a volume button within one frame change nothing, as they always have.
const bool platform_counts_taps = false;

SDL_Surface *platform_set_mode(int width, int height, int bpp, Uint32 flags) {
    return SDL_SetVideoMode(width, height, bpp, flags);
}

int platform_present(SDL_Surface *screen) {
    return SDL_Flip(screen);
}

int platform_start_audio() {
    return SDL_InitSubSystem(SDL_INIT_AUDIO);
}

int platform_open_audio(SDL_AudioSpec *desired, SDL_AudioSpec *obtained) {
    return SDL_OpenAudio(desired, obtained);
}

SDL_Joystick *platform_open_joystick() {
    return SDL_JoystickOpen(0);
}

int platform_poll_event(SDL_Event *event) {
    return SDL_PollEvent(event);
}

// The launcher starts the game with nothing to say, and the game keeps nothing.
void platform_take_arguments(int, char **) {}

void platform_progress(int, int32_t, int32_t, int32_t) {}
