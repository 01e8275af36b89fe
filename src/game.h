// The game: the rules as a state machine over a growing random sequence of lamps, the loading of
// the board's images and sounds, and the drawing of the board.
#pragma once

#include <SDL.h>
#include <stdint.h>

struct Sample;
struct Sprites;

// One byte of one-bit flags that the main loop builds for each frame.
typedef uint8_t Input;
static const Input INPUT_A = 0x01;      // face button A pressed this frame: lamp 0
static const Input INPUT_B = 0x02;      // B: lamp 1
static const Input INPUT_X = 0x04;      // X: lamp 2
static const Input INPUT_Y = 0x08;      // Y: lamp 3
static const Input INPUT_SPARE4 = 0x10; // nothing sets or reads it
static const Input INPUT_SPARE5 = 0x20; // nothing sets or reads it
static const Input INPUT_VOLUME = 0x40; // a volume button is held this frame
static const Input INPUT_FACE = INPUT_A | INPUT_B | INPUT_X | INPUT_Y;

static const int32_t STATE_IDLE = 0;       // lamps twinkle; a face button starts a game
static const int32_t STATE_PLAYBACK = 1;   // the sequence is shown, one lamp at a time
static const int32_t STATE_PLAYER = 2;     // the player repeats it
static const int32_t STATE_ROUND_DONE = 3; // pause before the next, longer round

static const int32_t GAME_MAX_LENGTH = 99; // a round of 99 steps repeated wins the game
static const int GAME_LAMPS = 4;
static const int GAME_SOUNDS = 5; // tones of lamps 0 to 3, then the game-over sound

// The game state, read by game_draw and the tests.
extern int32_t state;
extern int16_t sequence[GAME_MAX_LENGTH + 1]; // lamp of each step, written when first shown
extern int32_t position;  // steps shown in this playback, or repeated so far; the left counter
extern int32_t length;    // steps in this round; the right counter
extern int32_t countdown; // frames before the next timed action; -1 when expired
extern uint8_t lamps[GAME_LAMPS];
extern Sample *sounds[GAME_SOUNDS];

// The board's assets. The background belongs to this module; the sheets to the sprite cache.
extern SDL_Surface *background;
extern Sprites *lights;
extern Sprites *numbers;

// Advances the game by one update: `frames` is how many frames passed since the last one (1 when
// the program keeps pace). Reads only the face-button flags of `input`. Starts tones itself.
void game_update(const Input *input, int32_t frames);

// Loads the background, the lamp and digit sheets and the five sounds, registers game_free and
// resets the game. Called once, after the display and the sound output are open.
void game_init();

// The steps repeated in full in the game that has just ended (the state back at STATE_IDLE): after
// a wrong press in a round of n steps, n - 1; after a won game, all of them.
int32_t game_repeated();

// Draws the whole board onto `screen`: background, lit lamps, the two counters.
void game_draw(SDL_Surface *screen);

// Exit handler: lists and frees the background image.
void game_free();
