/*
 * Turns joystick events into per-frame flags and a lasting volume step. Each frame runs
 * input_begin_frame, then input_event for its events, then input_end_frame, which applies the step
 * to the shared audio_volume. The order matters because a tap noted in one frame is settled at the
 * start of the next.
 */
#include "input.h"

#include "atomic16.h"
#include "audio.h"
#include "platform/platform.h"

namespace {

// The flags that last one frame: all but INPUT_SPARE4.
const Input FRAME_FLAGS = INPUT_VOLUME | INPUT_SPARE5 | INPUT_Y | INPUT_X | INPUT_B | INPUT_A;

// The tap bookkeeping's bit for a volume button, 0 for any other button.
uint8_t volume_bit(Uint8 button) {
    return button == BUTTON_VOLUME_UP ? 1 : button == BUTTON_VOLUME_DOWN ? 2 : 0;
}

} // namespace

void input_reset(InputState *state, bool counts_taps) {
    state->input = 0;
    state->volume_step = 0;
    state->counts_taps = counts_taps;
    state->pressed = 0;
    state->release_due = 0;
}

void input_begin_frame(InputState *state) {
    state->input &= static_cast<Input>(~FRAME_FLAGS);
    // Tested before it is cleared below. A tap of volume up at 100 ends its frame at 105; the step
    // is dropped here, so the next frame stays at 105.
    if (state->release_due)
        state->volume_step = 0;
    state->pressed = 0;
    state->release_due = 0;
}

bool input_event(InputState *state, const SDL_Event *event) {
    switch (event->type) {
    case SDL_JOYBUTTONDOWN:
        switch (event->jbutton.button) {
        case BUTTON_START:
            return false;
        case BUTTON_A:
            state->input |= INPUT_A;
            break;
        case BUTTON_B:
            state->input |= INPUT_B;
            break;
        case BUTTON_X:
            state->input |= INPUT_X;
            break;
        case BUTTON_Y:
            state->input |= INPUT_Y;
            break;
        case BUTTON_VOLUME_UP:
            state->volume_step = INPUT_VOLUME_STEP;
            break;
        case BUTTON_VOLUME_DOWN:
            state->volume_step = -INPUT_VOLUME_STEP;
            break;
        default:
            break;
        }
        // Without tap counting pressed stays 0, so every volume release below takes the branch
        // that stops the step at once.
        if (state->counts_taps)
            state->pressed |= volume_bit(event->jbutton.button);
        break;
    case SDL_JOYBUTTONUP: {
        const uint8_t bit = volume_bit(event->jbutton.button);
        if (!bit)
            break;
        if (state->pressed & bit)
            state->release_due |= bit; // a tap: the step stops with the next frame
        else
            state->volume_step = 0;
        break;
    }
    case SDL_QUIT:
        return false;
    default:
        break;
    }
    return true;
}

void input_end_frame(InputState *state) {
    if (state->volume_step == 0)
        return;
    // The sum is signed and wider than the stored value, so 3 - 5 gives -2 and is held at 0 rather
    // than wrapping round; 254 + 5 is held at 256.
    int32_t v = atomic16_load(&audio_volume) + state->volume_step;
    if (v < 0)
        v = 0;
    if (v > INPUT_VOLUME_MAX)
        v = INPUT_VOLUME_MAX;
    atomic16_store(&audio_volume, static_cast<uint16_t>(v));
    state->input |= INPUT_VOLUME;
}
