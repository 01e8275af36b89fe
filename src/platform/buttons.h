// The handheld's buttons, and what presses them elsewhere: the keys of a desktop and of the page,
// and a gamepad's buttons by where they sit. Written once for the game and the page: the build
// writes the page's table (buttons.json, put into the page's script) from this file
// (cmake/buttons.cmake), so keep to the forms below, one declaration or row to a line.
#pragma once

#include <SDL.h>

// The handheld's joystick buttons that the game reacts to.
static const Uint8 BUTTON_START = 8;
static const Uint8 BUTTON_A = 12;
static const Uint8 BUTTON_B = 13;
static const Uint8 BUTTON_X = 14;
static const Uint8 BUTTON_Y = 15;
static const Uint8 BUTTON_VOLUME_UP = 16;
static const Uint8 BUTTON_VOLUME_DOWN = 17;

// A key and the button it presses: SDL's key on a desktop, and the browser's KeyboardEvent.key on
// the page, which tells a capital from its letter (SDL does not) and names the keypad's + and - as
// the main keys'. Return and Space are none: newcomers press them to begin, and a lamp starts a
// game. A key's name on the page holds no quote, comma or brace.
struct ButtonKey {
    SDLKey desktop;
    const char *page;
    Uint8 button;
};
static const ButtonKey BUTTON_KEYS[] = {
    {SDLK_LEFT, "ArrowLeft", BUTTON_A},
    {SDLK_a, "a", BUTTON_A},
    {SDLK_a, "A", BUTTON_A},
    {SDLK_RIGHT, "ArrowRight", BUTTON_B},
    {SDLK_b, "b", BUTTON_B},
    {SDLK_b, "B", BUTTON_B},
    {SDLK_DOWN, "ArrowDown", BUTTON_X},
    {SDLK_x, "x", BUTTON_X},
    {SDLK_x, "X", BUTTON_X},
    {SDLK_UP, "ArrowUp", BUTTON_Y},
    {SDLK_y, "y", BUTTON_Y},
    {SDLK_y, "Y", BUTTON_Y},
    {SDLK_ESCAPE, "Escape", BUTTON_START},
    {SDLK_PLUS, "+", BUTTON_VOLUME_UP},
    {SDLK_EQUALS, "=", BUTTON_VOLUME_UP},
    {SDLK_KP_PLUS, "+", BUTTON_VOLUME_UP},
    {SDLK_MINUS, "-", BUTTON_VOLUME_DOWN},
    {SDLK_KP_MINUS, "-", BUTTON_VOLUME_DOWN},
};

// A gamepad's buttons by where they sit, each with the number it has (-1 for none) as Linux's
// joystick driver numbers a common pad's (a desktop), as SDL2's game controllers do (today's ARM
// Linux handhelds, through sdl12-compat: A, B, X, Y, Back, Guide, Start, the two sticks, then the
// left and right shoulders), and in the browsers' standard layout (the page).
struct ButtonPad {
    Uint8 button;
    int desktop, game_controller, page;
};
static const ButtonPad BUTTON_PADS[] = {
    {BUTTON_X, 0, 0, 0},           // the bottom face button
    {BUTTON_B, 1, 1, 1},           // the right one
    {BUTTON_A, 2, 2, 2},           // the left one
    {BUTTON_Y, 3, 3, 3},           // the top one
    {BUTTON_VOLUME_DOWN, 4, 9, 4}, // the left shoulder
    {BUTTON_VOLUME_UP, 5, 10, 5},  // the right shoulder
    {BUTTON_START, 7, 6, 9},       // Start
};
