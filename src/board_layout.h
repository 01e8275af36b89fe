// Where the lamps, the counters and the volume bar lie on the game's 320x240 screen: the board in
// data/ is painted from these numbers (tools/make_assets.cpp), the game draws by them (game.cpp,
// main.cpp), and a pointer on a desktop hits the lamps by them (platform/pointer.cpp). The browser
// tests read them from board_layout.json, which each build writes from this file
// (cmake/board_layout.cmake): keep to `static const int NAME = value;` and arrays of such values,
// one declaration to a line. Constants only, read by C++98 and by the modern tools alike.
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

// The counters along the bottom left: the player's place in the sequence, a separator and the
// sequence's length, in a row of cells of data/numbers.png. A counter is two cells, tens and
// units; the tens cell stays empty below 10.
static const int DIGIT_WIDTH = 16;
static const int DIGIT_HEIGHT = 20;
static const int DIGIT_SEPARATOR = 10; // the cell after 0 to 9 in data/numbers.png
static const int DIGIT_GLYPHS = 11;
static const int COUNTERS_Y = 208;
static const int COUNTER_POSITION_X = 20;
static const int COUNTER_SEPARATOR_X = COUNTER_POSITION_X + 2 * DIGIT_WIDTH;
static const int COUNTER_LENGTH_X = COUNTER_SEPARATOR_X + DIGIT_WIDTH;
// Every cell of the row: two counters and the separator.
static const int COUNTER_CELLS = 5;

// The volume bar, drawn over the bottom of the board while the volume changes: a black box with
// the level inside it, as wide in pixels as the master volume (0 to 256).
static const int VOLUME_BAR_X = 31;
static const int VOLUME_BAR_Y = 219;
static const int VOLUME_BAR_WIDTH = 258;
static const int VOLUME_BAR_HEIGHT = 12;
// The level's top left, from the box's.
static const int VOLUME_LEVEL_INSET = 1;
static const int VOLUME_LEVEL_HEIGHT = 10;
