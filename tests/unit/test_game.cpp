/*
 * Drives the game one update at a time and compares the global state, counters, lamps and started
 * sounds with the expected rules, then draws a board from made-up sheets and reads its pixels
 * back. The game keeps its state in globals, so both fixtures put the ones they rely on into a
 * known condition before each test. The rule tests write a situation straight into those globals,
 * call `update`, and then look at the result, with `started` emptying the voices between looks.
 * Random steps are predicted by reseeding `rand` just before the game draws from it.
 */
#include "audio.h"
#include "board_layout.h"
#include "game.h"
#include "support.h"
#include "video.h"

#include <SDL.h>
#include <array>
#include <cstdlib>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

// Five distinct sounds whose voices can be told apart by their frames.
int16_t frames[GAME_SOUNDS][4];
Sample samples[GAME_SOUNDS];

using Lamps = std::array<uint8_t, 4>;

// `sequence` is not cleared by the fixture, so a test that judges a press first writes the entries
// it depends on.
class Rules : public ::testing::Test {
  protected:
    void SetUp() override {
        for (int i = 0; i < GAME_SOUNDS; ++i) {
            // The volume of 256 given here is the one `started` expects to find in the voice.
            samples[i] = Sample{frames[i], 4, 256};
            sounds[i] = &samples[i];
        }
        audio_stop_all();
        state = STATE_IDLE;
        position = 0;
        length = 0;
        countdown = 0;
        set_lamps({0, 0, 0, 0});
    }

    static void set_lamps(Lamps l) {
        for (int i = 0; i < 4; ++i)
            lamps[i] = l[i];
    }
    static Lamps lit() { return {lamps[0], lamps[1], lamps[2], lamps[3]}; }
    static Lamps only(int i) {
        Lamps l{0, 0, 0, 0};
        l[i] = 1;
        return l;
    }

    // The sound started since the last call (its index), or -1; voices are freed again.
    static int started() {
        // A voice is matched to its sound by buffer address, and a zero `len` marks one that is
        // not playing. Since the voices are emptied only here, a sound from any update since the
        // last call is reported, so a test that ties a sound to one frame must call this after
        // every update.
        int found = -1;
        for (const Voice &v : voices)
            for (int i = 0; i < GAME_SOUNDS; ++i)
                if (v.len && v.buf == samples[i].buf) {
                    EXPECT_EQ(v.step, 0x10000u);
                    EXPECT_EQ(v.vol, 256);
                    EXPECT_EQ(v.loop, 0);
                    EXPECT_EQ(found, -1) << "two sounds started at once";
                    found = i;
                }
        audio_stop_all();
        return found;
    }

    // The input is a local copy, so whatever `game_update` might write through the pointer is lost
    // on return and each call starts from its own flags.
    static void update(Input in = 0, int32_t frames = 1) { game_update(&in, frames); }

    // What the next `rand` values will be, without disturbing the generator's sequence.
    static std::vector<int> next_rand(unsigned seed, int n) {
        // Seeding twice with the same value replays the same numbers: the first run is recorded,
        // the second is left for the game. The update that should draw r[0] must therefore come
        // after this call, with no other use of `rand` in between.
        std::srand(seed);
        std::vector<int> r;
        for (int i = 0; i < n; ++i)
            r.push_back(std::rand());
        std::srand(seed);
        return r;
    }
};

TEST_F(Rules, IdleTwinklesOneRandomLampFromTheLowBits) {
    const std::vector<int> r = next_rand(7, 20);
    Lamps expected{0, 0, 0, 0};
    for (int i = 0; i < 20; ++i) {
        update();
        // The drawn lamp is toggled, not lit: if the low bits came out as 2 and then 2 again, lamp
        // 2 would go on and off. The match over 20 updates also shows that an idle update takes
        // exactly one random number.
        expected[r[i] & 3] ^= 1;
        ASSERT_EQ(lit(), expected) << i;
        EXPECT_EQ(state, STATE_IDLE);
        EXPECT_EQ(started(), -1);
    }
}

TEST_F(Rules, FirstRoundTimelineFromStartToThePlayersTurn) {
    update(INPUT_Y); // any face button starts a game; it is not judged as a step
    EXPECT_EQ(state, STATE_PLAYBACK);
    EXPECT_EQ(lit(), (Lamps{1, 1, 1, 1}));
    EXPECT_EQ(length, 1);
    EXPECT_EQ(countdown, 2);
    EXPECT_EQ(started(), -1);

    // Seeded after the starting update, so the test holds only if the first step is drawn later,
    // during playback. Bits 9 and 10 choose the lamp: a value of 5632 gives 5632 >> 9 = 11, and 11
    // & 3 = 3.
    const int step = (next_rand(11, 1)[0] >> 9) & 3;
    struct Frame {
        Lamps lamps;
        int sound;
        int32_t state, position;
    };
    const Lamps all{1, 1, 1, 1}, none{0, 0, 0, 0};
    // Each entry is the situation after one more update. The countdown stands at 2 after the
    // start, so it runs 1, 0 and then below zero on the third update, which acts and sets it
    // again; every phase therefore lasts three frames. The starting update already showed the
    // first of the three fully lit frames, which is why only two are listed here.
    const Frame timeline[] = {
        {all, -1, STATE_PLAYBACK, 0},          {all, -1, STATE_PLAYBACK, 0},
        {none, -1, STATE_PLAYBACK, 0}, // all lamps for 3 frames, then dark
        {none, -1, STATE_PLAYBACK, 0},         {none, -1, STATE_PLAYBACK, 0},
        {only(step), step, STATE_PLAYBACK, 1}, // the new step, with its tone
        {only(step), -1, STATE_PLAYBACK, 1},   {only(step), -1, STATE_PLAYBACK, 1},
        {none, -1, STATE_PLAYBACK, 1},         {none, -1, STATE_PLAYBACK, 1},
        {none, -1, STATE_PLAYBACK, 1},         {none, -1, STATE_PLAYER, 0},
    };
    int n = 0;
    for (const Frame &f : timeline) {
        SCOPED_TRACE(n++);
        // `n` was already raised by the trace line, so 4 means the fourth update, in the dark gap
        // before the first step.
        update(n == 4 ? INPUT_A : 0); // a press during playback is lost
        EXPECT_EQ(lit(), f.lamps);
        EXPECT_EQ(started(), f.sound);
        EXPECT_EQ(state, f.state);
        EXPECT_EQ(position, f.position);
    }
    EXPECT_EQ(sequence[0], step);
    EXPECT_EQ(length, 1);
}

TEST_F(Rules, PlayersTurnJudgesEachPress) {
    struct Case {
        const char *what;
        Input press;
        int32_t state, position;
        Lamps lamps;
        int sound;
    };
    // Round of three steps 2, 0, 3; the player has repeated the first one.
    const Case cases[] = {
        {"right button", INPUT_A, STATE_PLAYER, 2, {1, 0, 0, 0}, 0},
        {"wrong button", INPUT_Y, STATE_IDLE, 1, {1, 1, 1, 1}, 4},
        {"right with another", INPUT_A | INPUT_B, STATE_IDLE, 1, {1, 1, 1, 1}, 4},
        {"all four", INPUT_FACE, STATE_IDLE, 1, {1, 1, 1, 1}, 4},
        {"other flags only",
         INPUT_VOLUME | INPUT_SPARE4 | INPUT_SPARE5,
         STATE_PLAYER,
         1,
         {0, 0, 1, 0},
         -1},
    };
    // SetUp runs once for the whole test, so each case has to restore everything an earlier press
    // may have changed.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        sequence[0] = 2;
        sequence[1] = 0;
        sequence[2] = 3;
        state = STATE_PLAYER;
        position = 1;
        length = 3;
        countdown = 1; // the previous lamp is still lit
        set_lamps({0, 0, 1, 0});
        update(c.press);
        EXPECT_EQ(state, c.state);
        EXPECT_EQ(position, c.position);
        EXPECT_EQ(length, 3); // a wrong press keeps both counters
        if (c.state == STATE_IDLE) {
            // The lost round had three steps, so the last one repeated in full had 3 - 1 = 2.
            EXPECT_EQ(game_repeated(), 2); // the round before, in full
        }
        EXPECT_EQ(lit(), c.lamps);
        EXPECT_EQ(started(), c.sound);
        // A judged press, right or wrong, restarts the countdown at 2; without one the update just
        // takes it from 1 to 0, and the old lamp stays lit.
        EXPECT_EQ(countdown, c.press & INPUT_FACE ? 2 : 0);
    }
}

TEST_F(Rules, ARoundDoneAddsExactlyOneNewStepAndKeepsTheOthers) {
    sequence[0] = 3;
    sequence[1] = 1;
    state = STATE_PLAYER;
    position = 1;
    length = 2;
    countdown = -1;
    update(INPUT_B);
    EXPECT_EQ(state, STATE_ROUND_DONE);
    EXPECT_EQ(started(), 1);
    update(INPUT_B); // lost
    update();
    EXPECT_EQ(state, STATE_ROUND_DONE);
    EXPECT_EQ(lit(), only(1)); // still lit: three frames plus the next one
    update();
    EXPECT_EQ(state, STATE_PLAYBACK);
    EXPECT_EQ(length, 3);
    EXPECT_EQ(position, 0);
    // The countdown is already expired here, so the next update acts at once instead of waiting
    // three frames.
    EXPECT_EQ(countdown, -1);
    update();
    EXPECT_EQ(lit(), (Lamps{0, 0, 0, 0})); // the first playback update switches it off

    // `length` is 3 by now, but the third step is not drawn yet: seeding here works only because
    // the draw happens when playback reaches it.
    const int new_step = (next_rand(5, 1)[0] >> 9) & 3;
    std::vector<int> shown;
    // The limit of 30 updates keeps the test from hanging if playback never ends. The first
    // `started` call also covers the unchecked updates above, so a stray sound there would spoil
    // `shown`.
    for (int i = 0; i < 30 && state == STATE_PLAYBACK; ++i) {
        update();
        if (const int s = started(); s >= 0)
            shown.push_back(s);
    }
    EXPECT_EQ(shown, (std::vector<int>{3, 1, new_step}));
    EXPECT_EQ(state, STATE_PLAYER);
    EXPECT_EQ((std::vector<int>{sequence[0], sequence[1], sequence[2]}),
              (std::vector<int>{3, 1, new_step}));
}

TEST_F(Rules, NinetyNineStepsEndTheGameSilently) {
    struct Case {
        int32_t position;
        int32_t state, length;
    };
    // Position equals length once a round is complete. With 99 the game ends and the length stays;
    // with 98 it grows to 99 and playback begins.
    for (const Case c : {Case{99, STATE_IDLE, 99}, Case{98, STATE_PLAYBACK, 99}}) {
        state = STATE_ROUND_DONE;
        position = c.position;
        length = c.position;
        countdown = 0;
        set_lamps(only(2));
        update();
        EXPECT_EQ(state, c.state) << c.position;
        EXPECT_EQ(length, c.length) << c.position;
        if (c.state == STATE_IDLE) {
            EXPECT_EQ(game_repeated(), 99); // a won game: all of it
        }
        EXPECT_EQ(lit(), only(2));
        EXPECT_EQ(started(), -1);
    }
    EXPECT_EQ(position, 0); // the 98-step round goes on to a round of 99
}

TEST_F(Rules, AStallBringsOnOneTimedActionAtOnce) {
    const std::pair<int32_t, bool> cases[] = {{1, false}, {2, false}, {3, true}, {50, true}};
    for (const auto &[frames, acts] : cases) {
        state = STATE_PLAYBACK;
        position = 0;
        length = 1;
        countdown = 2;
        set_lamps({1, 1, 1, 1});
        update(0, frames);
        EXPECT_EQ(lit(), (acts ? Lamps{0, 0, 0, 0} : Lamps{1, 1, 1, 1})) << frames;
        // With too few frames the countdown only drops, to 2 - 1 = 1 or 2 - 2 = 0. Three frames
        // take it below zero, and 50 give the same single action, with no catching up on the
        // surplus.
        EXPECT_EQ(countdown, acts ? 2 : 2 - frames) << frames;
        EXPECT_EQ(started(), -1);
    }
    // The countdown is held at -1 however many frames pass.
    state = STATE_PLAYER;
    countdown = 0;
    update(0, 1000);
    EXPECT_EQ(countdown, -1);
}

TEST_F(Rules, TheTwoCountersAfterAWrongPressAndANewGame) {
    sequence[3] = 1;
    state = STATE_PLAYER;
    position = 3;
    length = 7;
    // A belongs to lamp 0 while the expected step is 1, so this press loses the game.
    update(INPUT_A);
    EXPECT_EQ(state, STATE_IDLE);
    EXPECT_EQ(position, 3);
    EXPECT_EQ(length, 7);
    update(INPUT_X);
    EXPECT_EQ(position, 0);
    EXPECT_EQ(length, 1);
}

} // namespace

namespace {

// The board drawn from small sheets made here: every glyph and every lamp has a colour of its own.
class Board : public ::testing::Test {
  protected:
    SDL_Surface *screen = nullptr;
    Sprites light_sheet{}, digit_sheet{};
    // Colours are kept as pixel values of the screen's format. The sheets are made with the same
    // masks, so one value can fill a sheet and be compared with a screen pixel.
    Uint32 bg = 0, glyph[DIGIT_GLYPHS] = {}, lamp[4] = {};

    static SDL_Surface *surface(int w, int h) {
        return SDL_CreateRGBSurface(SDL_SWSURFACE, w, h, 16, 0xF800, 0x07E0, 0x001F, 0);
    }
    static void fill(SDL_Surface *s, int x, int y, int w, int h, Uint32 colour) {
        SDL_Rect r{static_cast<Sint16>(x), static_cast<Sint16>(y), static_cast<Uint16>(w),
                   static_cast<Uint16>(h)};
        SDL_FillRect(s, &r, colour);
    }
    Uint32 at(int x, int y) const {
        // The pitch is in bytes and a pixel takes two, so halving it gives the row length in
        // pixels, including any padding.
        return static_cast<const Uint16 *>(screen->pixels)[y * screen->pitch / 2 + x];
    }

    void SetUp() override {
        screen = surface(320, 240);
        background = surface(320, 240);
        bg = SDL_MapRGB(screen->format, 20, 30, 40);
        SDL_FillRect(background, nullptr, bg);
        const Uint32 magenta = SDL_MapRGB(screen->format, 255, 0, 255);

        SDL_Surface *l = surface(1280, 240);
        SDL_FillRect(l, nullptr, magenta);
        for (int i = 0; i < 4; ++i) {
            lamp[i] = SDL_MapRGB(screen->format, 60 * i + 40, 200, 10);
            // Lamp i has a whole 320-pixel frame of the sheet, with its spot 40 * i + 100 into it.
            // For lamp 2 that is 640 + 180 = 820 in the sheet and 180 on the screen, so the spots
            // never overlap.
            fill(l, 320 * i + 40 * i + 100, 50, 20, 20, lamp[i]); // a spot of its own
            fill(l, 320 * i, 0, 4, 4, lamp[i]);                   // and one they all share
        }
        SDL_SetColorKey(l, SDL_SRCCOLORKEY, magenta);
        light_sheet = Sprites{l, 320, 240, 0};

        SDL_Surface *n = surface(DIGIT_WIDTH * DIGIT_GLYPHS, DIGIT_HEIGHT);
        SDL_FillRect(n, nullptr, magenta);
        for (int g = 0; g < DIGIT_GLYPHS; ++g) {
            glyph[g] = SDL_MapRGB(screen->format, 10, 20 * g + 20, 250);
            // The two-pixel border keeps the key colour, so the background must show through
            // around each glyph.
            fill(n, DIGIT_WIDTH * g + 2, 2, DIGIT_WIDTH - 4, DIGIT_HEIGHT - 4, glyph[g]);
        }
        SDL_SetColorKey(n, SDL_SRCCOLORKEY, magenta);
        digit_sheet = Sprites{n, DIGIT_WIDTH, DIGIT_HEIGHT, 0};
        lights = &light_sheet;
        numbers = &digit_sheet;
        for (uint8_t &l8 : lamps)
            l8 = 0;
    }

    void TearDown() override {
        SDL_FreeSurface(screen);
        SDL_FreeSurface(background);
        SDL_FreeSurface(light_sheet.image);
        SDL_FreeSurface(digit_sheet.image);
        // The globals are cleared because the surfaces they pointed to are gone, and later tests
        // share the same globals.
        background = nullptr;
        lights = numbers = nullptr;
    }

    // The counter cells side by side, read at their centres; bg where nothing is drawn.
    std::vector<Uint32> cells() const {
        std::vector<Uint32> c;
        for (int k = 0; k < COUNTER_CELLS; ++k)
            c.push_back(at(COUNTER_POSITION_X + DIGIT_WIDTH * k + DIGIT_WIDTH / 2,
                           COUNTERS_Y + DIGIT_HEIGHT / 2));
        return c;
    }
};

TEST_F(Board, CountersWithoutLeadingZerosAroundTheSeparator) {
    struct Case {
        int32_t position, length;
        std::vector<int> glyphs; // -1: blank cell
    };
    // Glyph 10 is the separator. Both numbers are aligned to the right in two cells, so 7 and 12
    // give blank, 7, separator, 1, 2. The 0/0 case follows on the same screen, so its blank fourth
    // cell also proves that the earlier 1 was painted over.
    const Case cases[] = {{7, 12, {-1, 7, 10, 1, 2}},
                          {0, 0, {-1, 0, 10, -1, 0}},
                          {99, 99, {9, 9, 10, 9, 9}},
                          {10, 40, {1, 0, 10, 4, 0}}};
    for (const Case &c : cases) {
        position = c.position;
        length = c.length;
        game_draw(screen);
        std::vector<Uint32> expected;
        for (int g : c.glyphs)
            expected.push_back(g < 0 ? bg : glyph[g]);
        EXPECT_EQ(cells(), expected) << c.position << "/" << c.length;
        // A cell's margin shows the background: glyphs are drawn keyed, not as boxes.
        EXPECT_EQ(at(COUNTER_POSITION_X + DIGIT_WIDTH, COUNTERS_Y), bg);
    }
}

TEST_F(Board, LitLampsAreDrawnOverTheBackgroundInOrder) {
    position = length = 0;
    const uint8_t patterns[][4] = {{0, 0, 0, 0}, {1, 0, 0, 0}, {0, 1, 1, 0}, {1, 1, 1, 1}};
    for (const auto &p : patterns) {
        // Stays -1 when no lamp is lit, in which case the shared corner must show the background.
        int last = -1;
        for (int i = 0; i < 4; ++i) {
            lamps[i] = p[i];
            if (p[i])
                last = i;
        }
        game_draw(screen);
        for (int i = 0; i < 4; ++i)
            EXPECT_EQ(at(40 * i + 110, 60), p[i] ? lamp[i] : bg) << i;
        // Where lamps overlap, the highest lit lamp is on top.
        EXPECT_EQ(at(1, 1), last < 0 ? bg : lamp[last]);
    }
}

TEST(GameFree, ListsAndFreesTheBackgroundOnce) {
    ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_VIDEO), 0);
    background = SDL_CreateRGBSurface(SDL_SWSURFACE, 8, 8, 16, 0, 0, 0, 0);
    game_free();
    EXPECT_EQ(background, nullptr);
    SDL_QuitSubSystem(SDL_INIT_VIDEO);

    const ChildResult loaded = run_child([] {
        background = SDL_CreateRGBSurface(SDL_SWSURFACE, 8, 8, 16, 0, 0, 0, 0);
        SDL_Init(SDL_INIT_VIDEO);
        game_free();
        game_free(); // once freed, only the heading
    });
    // Two headings but one path: the second call finds no background left to list.
    EXPECT_EQ(loaded.output, "Free images:\n\tdata/background.png\nFree images:\n");
    const ChildResult none = run_child([] { game_free(); });
    EXPECT_EQ(none.output, "Free images:\n");
}

} // namespace
