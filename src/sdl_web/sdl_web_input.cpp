// The pointer and joysticks for the web build's own SDL: the page's keys, taps and clicks reach the
// game through its platform layer (src/platform/platform_web.cpp), not through SDL's events, so
// there is little here. Needs nothing of the browser.
#include <SDL.h>

int SDL_ShowCursor(int toggle) {
    // The page keeps its pointer visible: tapping or clicking a lamp is how many play there.
    (void)toggle;
    return 1; // SDL_ENABLE
}

// The page opens no joystick (its keys arrive as the handheld's buttons), so there is none to
// close.
void SDL_JoystickClose(SDL_Joystick *) {}
