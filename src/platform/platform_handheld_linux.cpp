// Today's ARM Linux handhelds, whose firmwares show SDL2 programs full screen without a window
// system: full screen at the panel's size from the start, no pointer, and the pad as SDL2's
// game-controller mapping numbers it (sdl12-compat does so when SDL12COMPAT_USE_GAME_CONTROLLERS
// is set, as the port's launcher does), so that each face button is found by where it sits,
// whatever the device calls it. Start quits; the shoulders set the volume.
#include "platform/platform.h"
#include "platform/platform_window.h"

const bool platform_joystick_required = false;
const bool platform_counts_taps = true;

// The pad as SDL2's game controllers number its buttons.
const WindowStyle window_style = {true, false, &ButtonPad::game_controller};

// The port's launcher starts the game with nothing to say.
void platform_take_arguments(int, char **) {}
