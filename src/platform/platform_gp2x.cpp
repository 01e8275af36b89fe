// The handheld: its SDL port already presents the keys as joystick 0 with the right numbering and
// gives a 320x240 display, so everything passes straight through.
#include "platform/platform.h"

const bool platform_joystick_required = true;

void platform_init() {}

SDL_Joystick *platform_open_joystick() {
    return SDL_JoystickOpen(0);
}

int platform_poll_event(SDL_Event *event) {
    return SDL_PollEvent(event);
}
