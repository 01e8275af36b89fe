// The frame's input as the main loop builds it (input.h): the events of each frame folded into the
// flags and the volume step, the step applied to the master volume, and the tap rule, with taps
// counted (desktop, ARM Linux handhelds, web page) and not (the handheld).
#include "audio.h"
#include "input.h"
#include "platform/platform.h"

#include <SDL.h>
#include <cstdint>
#include <gtest/gtest.h>
#include <sstream>
#include <string>
#include <vector>

namespace {

// An event of a frame: +button for a press, -button for its release (the handheld's numbers,
// none of them 0), or one of these.
const int QUIT = 1000;  // SDL_QUIT
const int OTHER = 1001; // events that are no button: a key, a mouse button, an axis
const int U = BUTTON_VOLUME_UP, D = BUTTON_VOLUME_DOWN, S = BUTTON_START;
const int A = BUTTON_A, B = BUTTON_B, X = BUTTON_X, Y = BUTTON_Y;

// Where a case holds: every platform, only where taps count, only where they do not.
enum Rule { BOTH, TAPS, NO_TAPS };

struct Frame {
    std::vector<int> events;
    int volume;        // the master volume after the frame
    Input input;       // the flags after it
    bool ends = false; // the frame's last event ends the program (its step is not applied)
};

struct Case {
    const char *name;
    Rule rule;
    int start; // the master volume before the first frame
    std::vector<Frame> frames;
};

std::vector<SDL_Event> events_of(int code) {
    std::vector<SDL_Event> out;
    SDL_Event e{};
    if (code == QUIT) {
        e.type = SDL_QUIT;
        out.push_back(e);
    } else if (code == OTHER) {
        e.type = SDL_KEYDOWN;
        e.key.type = SDL_KEYDOWN;
        e.key.keysym.sym = SDLK_PLUS;
        out.push_back(e);
        e = SDL_Event{};
        e.type = SDL_MOUSEBUTTONDOWN;
        e.button.type = SDL_MOUSEBUTTONDOWN;
        e.button.button = BUTTON_VOLUME_UP; // a number the handheld's buttons share
        out.push_back(e);
        e = SDL_Event{};
        e.type = SDL_JOYAXISMOTION;
        e.jaxis.type = SDL_JOYAXISMOTION;
        e.jaxis.axis = BUTTON_VOLUME_UP;
        e.jaxis.value = 1000;
        out.push_back(e);
    } else {
        e.type = code > 0 ? SDL_JOYBUTTONDOWN : SDL_JOYBUTTONUP;
        e.jbutton.type = e.type;
        e.jbutton.button = static_cast<Uint8>(code > 0 ? code : -code);
        e.jbutton.state = code > 0 ? SDL_PRESSED : SDL_RELEASED;
        out.push_back(e);
    }
    return out;
}

std::string flags(Input input) {
    static const char *const names[] = {"A", "B", "X", "Y", "SPARE4", "SPARE5", "VOLUME", "bit7"};
    std::string out;
    for (int i = 0; i < 8; ++i)
        if (input & (1 << i))
            out += std::string(out.empty() ? "" : "|") + names[i];
    return out.empty() ? "0" : out;
}

class FrameInput : public ::testing::Test {
  protected:
    void SetUp() override { saved = atomic16_load(&audio_volume); }
    void TearDown() override { atomic16_store(&audio_volume, saved); }
    uint16_t saved = 0;
};

TEST_F(FrameInput, EachFrameFoldsItsEventsAndStepsTheVolumeOnce) {
    const Input V = INPUT_VOLUME;
    const Case cases[] = {
        // Taps: a press and its release within one frame.
        {"tap of + in one frame", TAPS, 128, {{{U, -U}, 133, V}, {{}, 133, 0}, {{}, 133, 0}}},
        {"tap of - in one frame", TAPS, 128, {{{D, -D}, 123, V}, {{}, 123, 0}}},
        {"tap of + on the handheld", NO_TAPS, 128, {{{U, -U}, 128, 0}, {{}, 128, 0}}},
        {"tap of - on the handheld", NO_TAPS, 128, {{{D, -D}, 128, 0}, {{}, 128, 0}}},
        {"two taps in one frame are one step", TAPS, 128, {{{U, -U, U, -U}, 133, V}, {{}, 133, 0}}},
        {"a tap in each of three frames",
         TAPS,
         128,
         {{{U, -U}, 133, V}, {{U, -U}, 138, V}, {{U, -U}, 143, V}, {{}, 143, 0}}},
        {"a tap, then pressed again and held: the tap's release comes first",
         TAPS,
         128,
         {{{U, -U}, 133, V}, {{U}, 138, V}, {{}, 143, V}, {{-U}, 143, 0}}},
        {"a tap of +, a tap of - in the next frame",
         TAPS,
         128,
         {{{U, -U}, 133, V}, {{D, -D}, 128, V}, {{}, 128, 0}}},
        {"a tap of + and one of - in one frame: the later press counts",
         TAPS,
         128,
         {{{U, -U, D, -D}, 123, V}, {{}, 123, 0}}},
        // Across frames and held.
        {"pressed in one frame, released in the next",
         BOTH,
         128,
         {{{U}, 133, V}, {{-U}, 133, 0}, {{}, 133, 0}}},
        {"- held for three frames",
         BOTH,
         128,
         {{{D}, 123, V}, {{}, 118, V}, {{}, 113, V}, {{-D}, 113, 0}, {{}, 113, 0}}},
        {"pressed again in the frame of its release",
         BOTH,
         128,
         {{{U}, 133, V}, {{-U, U}, 138, V}, {{}, 143, V}, {{-U}, 143, 0}}},
        // Both volume buttons: the later press counts, and either release stops the step.
        {"+ then - pressed in one frame, + released",
         BOTH,
         128,
         {{{U, D}, 123, V}, {{}, 118, V}, {{-U}, 118, 0}, {{}, 118, 0}, {{-D}, 118, 0}}},
        {"+ released and - pressed in one frame",
         BOTH,
         128,
         {{{U}, 133, V}, {{-U, D}, 128, V}, {{}, 123, V}, {{-D}, 123, 0}}},
        {"- pressed and + released in one frame: the release stops -",
         BOTH,
         128,
         {{{U}, 133, V}, {{D, -U}, 133, 0}, {{}, 133, 0}, {{-D}, 133, 0}}},
        {"a tap of + while - is held stops - with the next frame",
         TAPS,
         128,
         {{{D}, 123, V}, {{U, -U}, 128, V}, {{}, 128, 0}, {{-D}, 128, 0}}},
        {"a press and release of + while - is held, on the handheld",
         NO_TAPS,
         128,
         {{{D}, 123, V}, {{U, -U}, 123, 0}, {{}, 123, 0}, {{-D}, 123, 0}}},
        {"a release alone changes nothing",
         BOTH,
         128,
         {{{-U}, 128, 0}, {{D}, 123, V}, {{-D}, 123, 0}}},
        // The clamp: the bar shows while a button is held at either end.
        {"held up to 256 and beyond",
         BOTH,
         247,
         {{{U}, 252, V}, {{}, 256, V}, {{}, 256, V}, {{-U}, 256, 0}}},
        {"held down to 0 and beyond", BOTH, 8, {{{D}, 3, V}, {{}, 0, V}, {{}, 0, V}, {{-D}, 0, 0}}},
        {"a tap at 256", TAPS, 256, {{{U, -U}, 256, V}, {{}, 256, 0}}},
        {"a tap at 2", TAPS, 2, {{{D, -D}, 0, V}, {{}, 0, 0}}},
        // Lamps act on their press, for the frame of the press alone.
        {"a lamp pressed and released in one frame",
         BOTH,
         128,
         {{{A, -A}, 128, INPUT_A}, {{}, 128, 0}}},
        {"a lamp held over frames is pressed in the first",
         BOTH,
         128,
         {{{B}, 128, INPUT_B}, {{}, 128, 0}, {{-B}, 128, 0}}},
        {"two lamps in one frame",
         BOTH,
         128,
         {{{X, -X, Y}, 128, INPUT_X | INPUT_Y}, {{-Y}, 128, 0}}},
        {"each lamp",
         BOTH,
         128,
         {{{A}, 128, INPUT_A},
          {{B}, 128, INPUT_B},
          {{X}, 128, INPUT_X},
          {{Y}, 128, INPUT_Y},
          {{-A, -B, -X, -Y}, 128, 0}}},
        {"a lamp tapped twice in one frame", BOTH, 128, {{{A, -A, A, -A}, 128, INPUT_A}}},
        {"a lamp and a volume tap in one frame",
         TAPS,
         128,
         {{{Y, -Y, U, -U}, 133, INPUT_Y | V}, {{}, 133, 0}}},
        {"a lamp and a volume tap in one frame, on the handheld",
         NO_TAPS,
         128,
         {{{Y, -Y, U, -U}, 128, INPUT_Y}, {{}, 128, 0}}},
        {"a lamp pressed while + is held", BOTH, 128, {{{U}, 133, V}, {{A}, 138, INPUT_A | V}}},
        // The end.
        {"Start ends the program at once", BOTH, 128, {{{U}, 133, V}, {{A, S}, 133, 0, true}}},
        {"Start after a tap in one frame", TAPS, 128, {{{U, -U, S}, 128, 0, true}}},
        {"SDL_QUIT ends the program", BOTH, 128, {{{D}, 123, V}, {{QUIT}, 123, 0, true}}},
        {"Start's release does nothing", BOTH, 128, {{{-S}, 128, 0}, {{}, 128, 0}}},
        // What is no button of the game.
        {"other events and buttons do nothing",
         BOTH,
         128,
         {{{OTHER, 3, -3, 9, -9}, 128, 0}, {{U, OTHER, 11}, 133, V}, {{OTHER, -11}, 138, V}}},
    };
    for (const Case &c : cases) {
        for (const bool taps : {true, false}) {
            if ((c.rule == TAPS && !taps) || (c.rule == NO_TAPS && taps))
                continue;
            SCOPED_TRACE(testing::Message() << c.name << (taps ? ", taps counted" : ""));
            atomic16_store(&audio_volume, static_cast<uint16_t>(c.start));
            InputState s;
            input_reset(&s, taps);
            for (size_t f = 0; f < c.frames.size(); ++f) {
                const Frame &frame = c.frames[f];
                input_begin_frame(&s);
                bool going = true;
                for (size_t i = 0; i < frame.events.size(); ++i)
                    for (const SDL_Event &e : events_of(frame.events[i])) {
                        ASSERT_TRUE(going) << "frame " << f << ": an event after the end";
                        going = input_event(&s, &e);
                    }
                EXPECT_EQ(!going, frame.ends) << "frame " << f;
                if (going)
                    input_end_frame(&s);
                EXPECT_EQ(atomic16_load(&audio_volume), frame.volume) << "frame " << f;
                if (!going)
                    break;
                EXPECT_EQ(flags(s.input), flags(frame.input)) << "frame " << f;
            }
        }
    }
}

// Every flag starts clear; a new frame clears all but INPUT_SPARE4, which nothing sets.
TEST_F(FrameInput, AFrameClearsTheFlagsOfTheLast) {
    for (const bool taps : {true, false}) {
        InputState s;
        s.input = 0xFF;
        s.volume_step = 5;
        input_reset(&s, taps);
        EXPECT_EQ(s.input, 0);
        EXPECT_EQ(s.volume_step, 0);
        EXPECT_EQ(s.counts_taps, taps);
        s.input = 0xFF;
        input_begin_frame(&s);
        EXPECT_EQ(flags(s.input), flags(INPUT_SPARE4 | 0x80));
    }
}

} // namespace
