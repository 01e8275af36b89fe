// What sets apart the targets that share platform_window.cpp: a desktop (platform_desktop.cpp)
// and today's ARM Linux handhelds (platform_handheld_linux.cpp). Each defines window_style.
#pragma once

#include <SDL.h>

struct WindowStyle {
    // Full screen from the start, at the display's size, for ever (F11 and resizing do nothing);
    // otherwise a window that starts at 3x and can be resized, and F11 switches to full screen.
    bool full_screen_only;
    // A mouse pointer: it shows when the mouse moves, and a left click on a lamp presses it.
    bool pointer;
    // A gamepad's buttons, by SDL's number: the handheld's button each stands for, or
    // POINTER_MISS for none.
    const Uint8 *pad_buttons;
    Uint8 pad_button_count;
};

extern const WindowStyle window_style;
