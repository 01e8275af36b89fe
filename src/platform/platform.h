// What the handheld provides and a desktop lacks: how keys arrive as joystick 0's buttons and how
// the 320x240 display reaches the screen. One implementation per target, picked by CMake.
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

// Whether the game cannot run without joystick 0 (the handheld's keys are joystick 0).
extern const bool platform_joystick_required;

// Called once before the display is opened: sets up how the display is presented.
void platform_init();

// Opens the joystick that carries the keys, or returns null when there is none.
SDL_Joystick *platform_open_joystick();

// SDL_PollEvent as the game sees it: every key arrives as a joystick button event with the
// handheld's numbering. Events that only concern the presentation are handled here and not
// passed on. The main loop calls it until it returns 0, once per frame; on a desktop the release
// of a volume button arrives no earlier than the frame after its press, so that a tap counts.
int platform_poll_event(SDL_Event *event);

// Desktop layer only: copies `src` into `dst` enlarged `s` times in both directions, each pixel
// becoming an s-by-s block. Both surfaces share one pixel format; `dst` is locked if it must be.
void platform_scale(const SDL_Surface *src, SDL_Surface *dst, int s);
