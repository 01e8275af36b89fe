/*
 * Plays a memory game as a state machine: idle opens a one-step round, playback shows the steps
 * and appends a random one, player checks presses against them, and round_done lengthens the round
 * or ends the game. The handlers hand over to each other through the shared state, position,
 * length and countdown. game_init must run before game_update and game_draw, which use the sounds
 * and sheets it loads.
 */
#include "game.h"

#include "audio.h"
#include "board_layout.h"
#include "video.h"

#include <cstdio>
#include <cstdlib>

int32_t state = STATE_IDLE;
int16_t sequence[GAME_MAX_LENGTH + 1];
int32_t position = 0;
int32_t length = 0;
int32_t countdown = 0;
uint8_t lamps[GAME_LAMPS];
Sample *sounds[GAME_SOUNDS];

SDL_Surface *background = NULL;
Sprites *lights = NULL;
Sprites *numbers = NULL;

namespace {

const int32_t STEP_FRAMES = 2; // a timed action comes on the third update after the last
const int GAME_OVER_SOUND = 4;
const char *const BACKGROUND = "data/background.png";
const char *const SOUND_FILES[GAME_SOUNDS] = {"data/g4.wav", "data/a3.wav", "data/d4.wav",
                                              "data/a4.wav", "data/gameover.wav"};

void set_lamps(uint8_t lit) {
    for (int i = 0; i < GAME_LAMPS; ++i)
        lamps[i] = lit;
}

bool any_lamp_lit() {
    for (int i = 0; i < GAME_LAMPS; ++i)
        if (lamps[i])
            return true;
    return false;
}

// Leaves the other lamps as they are, so both callers make sure that the board is dark first.
void show_step(int lamp) {
    lamps[lamp] = 1;
    audio_play(sounds[lamp], 256, 0x10000, 0);
}

void idle(unsigned buttons) {
    if (buttons) {
        position = 0;
        length = 1;
        countdown = STEP_FRAMES;
        // All four lamps flash as the start signal; the first timed action of playback puts them
        // out.
        set_lamps(1);
        state = STATE_PLAYBACK;
        return;
    }
    lamps[std::rand() & 3] ^= 1;
}

void playback() {
    countdown = STEP_FRAMES;
    // A lit board spends one timed action going dark, so the same lamp twice in a row shows as two
    // flashes.
    if (any_lamp_lit()) {
        set_lamps(0);
    } else if (position < length - 1) {
        show_step(sequence[position++]);
    } else if (position == length - 1) {
        // Only the last step of a round is drawn at random; earlier ones stay in the array. With
        // length 3, steps 0 and 1 are replayed and step 2 is new.
        const int lamp = (std::rand() >> 9) & 3;
        sequence[position++] = static_cast<int16_t>(lamp);
        show_step(lamp);
    } else {
        state = STATE_PLAYER;
        position = 0;
    }
}

void player(unsigned buttons, bool expired) {
    if (buttons == 0) {
        if (expired)
            set_lamps(0);
        return;
    }
    set_lamps(0);
    const int expected = sequence[position];
    // The whole set of buttons must equal the one expected bit: for lamp 0, A alone (1) matches,
    // but A and B together (3) lose the game.
    if (buttons == 1u << expected) {
        show_step(expected);
        if (++position == length)
            state = STATE_ROUND_DONE;
    } else {
        set_lamps(1);
        audio_play(sounds[GAME_OVER_SOUND], 256, 0x10000, 0);
        state = STATE_IDLE;
    }
    countdown = STEP_FRAMES;
}

void round_done() {
    if (position == GAME_MAX_LENGTH) {
        state = STATE_IDLE;
        return;
    }
    // The countdown stays expired, so playback acts on the next update and first puts out the lamp
    // of the last press.
    state = STATE_PLAYBACK;
    position = 0;
    ++length;
}

// One counter: the tens digit only when it is not 0, then the units digit.
void draw_counter(SDL_Surface *screen, int32_t value, int16_t x) {
    // 7 draws one glyph in the right cell, 42 draws 4 and 2. Values must stay below 100, as 100 /
    // 10 would pick the separator's glyph.
    if (value / 10 != 0)
        video_draw_sprite(numbers, value / 10, x, COUNTERS_Y, screen);
    video_draw_sprite(numbers, value % 10, static_cast<int16_t>(x + DIGIT_WIDTH), COUNTERS_Y,
                      screen);
}

} // namespace

void game_update(const Input *input, int32_t frames) {
    // Held at -1 so that a long stall brings on at most one timed action per update.
    countdown -= frames;
    if (countdown < 0)
        countdown = -1;
    const bool expired = countdown < 0;
    const unsigned buttons = *input & INPUT_FACE;

    // Idle and player run on every update so that a press acts at once; the other two wait for the
    // countdown, and presses made meanwhile are dropped.
    switch (state) {
    case STATE_IDLE:
        idle(buttons);
        break;
    case STATE_PLAYBACK:
        if (expired)
            playback();
        break;
    case STATE_PLAYER:
        player(buttons, expired);
        break;
    case STATE_ROUND_DONE:
        if (expired)
            round_done();
        break;
    default:
        break;
    }
}

int32_t game_repeated() {
    // A loss leaves the counters at the steps repeated before the wrong press; a win at the whole.
    return position == length ? length : length - 1;
}

void game_init() {
    std::puts("Loading image: data/background.png");
    background = video_load_image(BACKGROUND, 0, 0);
    // Registered before the remaining loads, so that an exit during one of them still frees the
    // background.
    std::atexit(game_free);
    lights = video_load_sprites("data/lights.png", BOARD_WIDTH, BOARD_HEIGHT, 0);
    numbers = video_load_sprites("data/numbers.png", DIGIT_WIDTH, DIGIT_HEIGHT, 0);
    for (int i = 0; i < GAME_SOUNDS; ++i)
        sounds[i] = audio_load(SOUND_FILES[i]);

    countdown = 0;
    state = STATE_IDLE;
    set_lamps(0);
    length = 0;
    position = 0;
}

void game_draw(SDL_Surface *screen) {
    // The full background goes first and wipes out the lamps and digits of the last frame. The
    // lamp cells are as large as the board, hence their drawing at 0, 0.
    SDL_UpperBlit(background, NULL, screen, NULL);
    for (int i = 0; i < GAME_LAMPS; ++i)
        if (lamps[i])
            video_draw_sprite(lights, i, 0, 0, screen);
    draw_counter(screen, position, COUNTER_POSITION_X);
    video_draw_sprite(numbers, DIGIT_SEPARATOR, COUNTER_SEPARATOR_X, COUNTERS_Y, screen);
    draw_counter(screen, length, COUNTER_LENGTH_X);
}

void game_free() {
    std::puts("Free images:");
    if (!background)
        return;
    std::printf("\t%s\n", BACKGROUND);
    // After a fatal signal SDL is already shut down and the surface went with it.
    if (SDL_WasInit(SDL_INIT_VIDEO))
        SDL_FreeSurface(background);
    // Cleared so that a further call returns at the null check instead of freeing twice.
    background = NULL;
}
