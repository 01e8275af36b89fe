// A desktop: a window that starts at 3x and can be resized, F11 for full screen, the mouse to
// click the lamps, and gamepads as the common Linux pads number their buttons.
#include "platform/platform.h"
#include "platform/platform_window.h"
#include "platform/pointer.h"

const bool platform_joystick_required = false;
const bool platform_counts_taps = true;

namespace {

const Uint8 NONE = POINTER_MISS;

// Bottom, right, left and top face buttons, then the shoulders and Start.
const Uint8 pad_buttons[] = {BUTTON_X,           BUTTON_B,         BUTTON_A, BUTTON_Y,
                             BUTTON_VOLUME_DOWN, BUTTON_VOLUME_UP, NONE,     BUTTON_START};

} // namespace

const WindowStyle window_style = {false, true, pad_buttons, sizeof pad_buttons};
