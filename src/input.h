// The player's input, frame by frame: the main loop folds each frame's events, as
// platform_poll_event gives them, into the Input flags that game_update reads and into the volume
// step, which then moves the master volume once a frame.
//
// The rule, for the events of one frame (all that platform_poll_event gives before it runs dry):
// - A face button's press sets its lamp's flag (INPUT_A, INPUT_B, INPUT_X, INPUT_Y) for this
//   frame; its release does nothing. A lamp held over several frames is pressed in the first.
// - Volume up's press sets the step to +5, volume down's to -5, so of two pressed together the
//   later one counts; the release of either sets it to 0, even while the other is still held. The
//   step lasts from frame to frame: at the end of every frame with a step, the master volume
//   (audio_volume) moves by it, held between 0 and 256, and INPUT_VOLUME is set, also when the
//   volume was already at its end. So a button held steps the volume in every frame from the one
//   of its press to the one before that of its release.
// - A tap (where the platform counts taps, platform_counts_taps): the release of a volume button
//   pressed in the same frame waits for the start of the next frame, ahead of that frame's events,
//   so that the press steps the volume once, in its own frame. Several taps of one button in one
//   frame are one step. A release of a button pressed in an earlier frame acts where it comes.
//   Where the platform does not count taps (the handheld), every release acts where it comes: a
//   press and release within one frame change nothing.
// - Start's press, or SDL_QUIT, ends the program: input_event says so at once, and neither the
//   events after it nor the step of that frame are taken.
// - Every other event, and the release of Start, does nothing.
#pragma once

#include "game.h"

#include <SDL.h>
#include <stdint.h>

// Change of the master volume per frame while a volume button is held.
static const int32_t INPUT_VOLUME_STEP = 5;
// The loudest master volume (unity); the quietest is 0.
static const int32_t INPUT_VOLUME_MAX = 256;

struct InputState {
    // This frame's flags, for game_update and the volume bar.
    Input input;
    // 0, +INPUT_VOLUME_STEP or -INPUT_VOLUME_STEP; kept from frame to frame.
    int32_t volume_step;
    // The tap rule in force: platform_counts_taps, for the game.
    bool counts_taps;
    // Per volume button (bit 0 up, bit 1 down): pressed in this frame; and released in the frame of
    // its press, so that the step stops at the start of the next frame.
    uint8_t pressed;
    uint8_t release_due;
};

// Every flag clear (INPUT_SPARE4 too), no step, no tap pending; taps counted as `counts_taps`
// says. Called once, before the first frame.
void input_reset(InputState *state, bool counts_taps);

// Starts a frame, before its first event: clears the flags of the last frame (INPUT_SPARE4, which
// nothing sets, is left as it is) and stops the step if a tap's release is due.
void input_begin_frame(InputState *state);

// Folds one event into the frame; false when the program is to end (Start, SDL_QUIT).
bool input_event(InputState *state, const SDL_Event *event);

// Ends the frame, after its last event: moves the master volume by the step, if any.
void input_end_frame(InputState *state);
