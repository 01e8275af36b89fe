// The input that a desktop and today's ARM Linux handhelds share: keys (and a gamepad, if one is
// connected) arrive as the handheld's joystick buttons, as does a click on a lamp where there is a
// pointer (the WindowStyle of platform_window.h says whether there is one, and how the pad
// numbers its buttons). Events that only concern the presentation go to it (window_event).
#include "platform/platform.h"
#include "platform/platform_shared.h"
#include "platform/platform_window.h"
#include "platform/pointer.h"

namespace {

const Uint8 NO_BUTTON = POINTER_MISS;

Uint8 pointer_button = NO_BUTTON; // the lamp's button that the pointer holds down

// A key as the handheld's button, by the table of keys (buttons.h).
Uint8 key_button(SDLKey key) {
    for (size_t i = 0; i < sizeof BUTTON_KEYS / sizeof BUTTON_KEYS[0]; ++i)
        if (BUTTON_KEYS[i].desktop == key)
            return BUTTON_KEYS[i].button;
    return NO_BUTTON;
}

// A gamepad's button as the handheld's, by the table of pad buttons in the style's numbering.
Uint8 pad_button(Uint8 button) {
    for (size_t i = 0; i < sizeof BUTTON_PADS / sizeof BUTTON_PADS[0]; ++i)
        if (BUTTON_PADS[i].*window_style.pad_number == button)
            return BUTTON_PADS[i].button;
    return NO_BUTTON;
}

// The handheld's button for a key or a gamepad button, NO_BUTTON for an event that is not one.
Uint8 event_button(const SDL_Event *event) {
    switch (event->type) {
    case SDL_KEYDOWN:
    case SDL_KEYUP:
        return key_button(event->key.keysym.sym);
    default:
        return pad_button(event->jbutton.button);
    }
}

// A window coordinate as one of the game's screen: -1 for every point before the picture (in
// the border), which division alone would round to the first row or column.
int screen_point(int at, int offset, int scale) {
    const int d = at - offset;
    return d < 0 ? -1 : d / scale;
}

// The button of the left mouse button's press or release at window coordinates (x, y), NO_BUTTON
// for one that hits no lamp. The release is the one of the button that was pressed, wherever the
// pointer has gone since.
Uint8 pointer_event_button(bool down, int x, int y) {
    if (!down) {
        const Uint8 released = pointer_button;
        pointer_button = NO_BUTTON;
        return released;
    }
    const PlatformView view = window_view();
    pointer_button = platform_button_at(screen_point(x, view.x, view.scale),
                                        screen_point(y, view.y, view.scale));
    return pointer_button;
}

} // namespace

SDL_Joystick *platform_open_joystick() {
    return SDL_NumJoysticks() > 0 ? SDL_JoystickOpen(0) : NULL;
}

int platform_poll_event(SDL_Event *event) {
    while (SDL_PollEvent(event)) {
        if (window_event(event))
            continue;
        switch (event->type) {
        case SDL_KEYDOWN:
        case SDL_KEYUP:
        case SDL_JOYBUTTONDOWN:
        case SDL_JOYBUTTONUP: {
            const Uint8 button = event_button(event);
            const bool down = event->type == SDL_KEYDOWN || event->type == SDL_JOYBUTTONDOWN;
            if (button == NO_BUTTON)
                continue;
            platform_button_event(event, down, button);
            return 1;
        }
        case SDL_MOUSEBUTTONDOWN:
        case SDL_MOUSEBUTTONUP: {
            if (!window_style.pointer)
                continue;
            // The left button alone; the wheel and the other buttons press nothing.
            if (event->button.button != SDL_BUTTON_LEFT)
                continue;
            const bool down = event->type == SDL_MOUSEBUTTONDOWN;
            const Uint8 button = pointer_event_button(down, event->button.x, event->button.y);
            if (button == NO_BUTTON)
                continue;
            platform_button_event(event, down, button);
            return 1;
        }
        case SDL_MOUSEMOTION:
            // The game hides the pointer; where there is one it shows again once the mouse moves
            // over the window, since the lamps can be clicked.
            if (window_style.pointer)
                SDL_ShowCursor(SDL_ENABLE);
            continue;
        default:
            return 1;
        }
    }
    return 0;
}
