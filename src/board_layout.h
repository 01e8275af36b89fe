// Where the lamps lie on the game's 320x240 screen: the board in data/ is painted from these
// numbers (tools/make_assets.cpp), and a pointer on a desktop hits the lamps by them
// (platform/pointer.cpp). Constants only, read by C++98 and by the modern tools alike.
#pragma once

// The lamps as the game numbers them. Each lies where its face button lies on the handheld.
static const int LAMP_A = 0; // left
static const int LAMP_B = 1; // right
static const int LAMP_X = 2; // bottom
static const int LAMP_Y = 3; // top
static const int BOARD_LAMPS = 4;

// The game's screen, which the board fills.
static const int BOARD_WIDTH = 320;
static const int BOARD_HEIGHT = 240;

// The middle of the board, between the four lamps, in pixels of the game's screen.
static const int BOARD_CENTRE_X = 160;
static const int BOARD_CENTRE_Y = 105;
// Every lamp's centre lies this far from the board's centre, straight left, right, down or up.
static const int LAMP_OFFSET = 67;
// The radius of a lamp's glass.
static const int LAMP_RADIUS = 30;

// Lamp i's direction from the board's centre: its centre is (BOARD_CENTRE_X + LAMP_OFFSET *
// LAMP_DIR_X[i], BOARD_CENTRE_Y + LAMP_OFFSET * LAMP_DIR_Y[i]).
static const int LAMP_DIR_X[BOARD_LAMPS] = {-1, 1, 0, 0};
static const int LAMP_DIR_Y[BOARD_LAMPS] = {0, 0, 1, -1};
