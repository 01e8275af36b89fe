// The presentation that a desktop (platform_desktop.cpp) and today's ARM Linux handhelds
// (platform_handheld_linux.cpp) share: what sets them apart, their window_style, which each
// defines; the enlarging that both show the game's screen with (platform_scale.cpp); and what the
// window's modes (platform_window.cpp) tell its input (platform_window_input.cpp). The sound device
// they share is platform_window_sound.cpp.
#pragma once

#include "platform/buttons.h"

#include <SDL.h>

struct WindowStyle {
    // Full screen from the start, at the display's size, for ever (F11 and resizing do nothing);
    // otherwise a window that starts at 3x and can be resized, and F11 switches to full screen.
    bool full_screen_only;
    // A mouse pointer: it shows when the mouse moves, and a left click on a lamp presses it.
    bool pointer;
    // How the pad that SDL shows numbers its buttons: the column of BUTTON_PADS (buttons.h).
    int ButtonPad::*pad_number;
};

extern const WindowStyle window_style;

// Copies `src` into `dst` enlarged `s` times in both directions, each pixel becoming an s-by-s
// block, with the enlarged picture's top left corner at (x, y) of `dst`. The picture must lie
// within `dst`; the rest of `dst` is left as it is. Both surfaces share one pixel format; `dst` is
// locked if it must be.
void platform_scale(const SDL_Surface *src, SDL_Surface *dst, int s, int x, int y);

// Where a screen of w x h pixels is shown in an area of area_w x area_h (a window, or the whole
// display): enlarged by the largest whole factor that fits, at least 1, and centred; `x` and `y`
// are the picture's top left corner in the area, never negative.
struct PlatformView {
    int scale, x, y;
};
PlatformView platform_fit(int w, int h, int area_w, int area_h);

// For the input: acts on an event that only concerns the presentation (F11, a resized or exposed
// window) and returns true, or returns false for any other, which it leaves alone.
bool window_event(const SDL_Event *event);

// For the input: where the picture lies in the window now, for the lamp under a click.
PlatformView window_view();
