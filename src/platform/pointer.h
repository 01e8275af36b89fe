// The lamps under a pointer: which face button a click or a touch on the game's screen stands
// for. Shared by every platform layer that has a pointer; the board's geometry comes from
// board_layout.h, as the board's art does.
#pragma once

#include <SDL.h>

// How far from a lamp's centre a click still hits it: the lamp's radius and a finger's margin.
// The lamps' centres are 95 pixels apart, so the areas do not overlap.
static const int POINTER_REACH = 45;

// What platform_button_at returns for a point that hits no lamp.
static const Uint8 POINTER_MISS = 0xFF;

// The face button (BUTTON_A, BUTTON_B, BUTTON_X or BUTTON_Y of platform.h) of the lamp whose
// centre lies within POINTER_REACH pixels of (x, y), a point of the game's 320x240 screen;
// POINTER_MISS for any other point and for every point off the screen.
Uint8 platform_button_at(int x, int y);
