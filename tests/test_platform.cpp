/*
 * Tests the desktop's platform layer through the calls the game makes. Input tests push raw SDL
 * events and then poll until nothing is left; each such round stands for one frame of the main
 * loop, which is what decides when a held-back release may come out. Display tests read the
 * window's pixels after a present, and the scaler is checked on bare surfaces. The sound test runs
 * in a child process, because it changes the environment and reports through exit codes.
 */
#include "audio.h"
#include "platform/platform.h"
#include "support.h"

#include <SDL.h>
#include <cstdint>
#include <cstring>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

// SDL 1.2 runs its event queue as part of the video subsystem, so each test needs video up before
// it can push anything. Starting and stopping it per test keeps queued events from reaching the
// next one.
class DesktopPlatform : public ::testing::Test {
  protected:
    void SetUp() override { ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_VIDEO), 0) << SDL_GetError(); }
    void TearDown() override { SDL_QuitSubSystem(SDL_INIT_VIDEO); }

    // A failed assertion in here returns from this helper only; the calling test records the
    // failure and carries on.
    static void push_key(Uint8 type, SDLKey key) {
        SDL_Event e{};
        e.type = type;
        e.key.type = type;
        e.key.state = type == SDL_KEYDOWN ? SDL_PRESSED : SDL_RELEASED;
        e.key.keysym.sym = key;
        ASSERT_EQ(SDL_PushEvent(&e), 0);
    }
};

TEST_F(DesktopPlatform, KeysArriveAsTheHandheldsButtons) {
    // The arrows go by where the lamps sit on the screen, not by letter: left is A, right is B,
    // down is X and up is Y. The letter keys name the button itself.
    const std::pair<SDLKey, Uint8> cases[] = {
        {SDLK_LEFT, BUTTON_A},
        {SDLK_a, BUTTON_A},
        {SDLK_RIGHT, BUTTON_B},
        {SDLK_b, BUTTON_B},
        {SDLK_DOWN, BUTTON_X},
        {SDLK_x, BUTTON_X},
        {SDLK_UP, BUTTON_Y},
        {SDLK_y, BUTTON_Y},
        {SDLK_RETURN, BUTTON_START},
        {SDLK_ESCAPE, BUTTON_START},
        {SDLK_PLUS, BUTTON_VOLUME_UP},
        {SDLK_EQUALS, BUTTON_VOLUME_UP},
        {SDLK_KP_PLUS, BUTTON_VOLUME_UP},
        {SDLK_MINUS, BUTTON_VOLUME_DOWN},
        {SDLK_KP_MINUS, BUTTON_VOLUME_DOWN},
    };
    for (const auto &[key, button] : cases) {
        SCOPED_TRACE(SDL_GetKeyName(key));
        // An unmapped key in between is dropped, not passed on.
        push_key(SDL_KEYDOWN, SDLK_q);
        // Press and release are both queued before the first poll, so a release that is held back
        // can be told from one that just has not been sent.
        push_key(SDL_KEYDOWN, key);
        push_key(SDL_KEYUP, key);
        SDL_Event e;
        ASSERT_EQ(platform_poll_event(&e), 1);
        EXPECT_EQ(e.type, SDL_JOYBUTTONDOWN);
        EXPECT_EQ(e.jbutton.which, 0);
        EXPECT_EQ(e.jbutton.button, button);
        // A volume button's release comes in the next frame (below); the others' at once.
        if (button == BUTTON_VOLUME_UP || button == BUTTON_VOLUME_DOWN) {
            // This empty poll ends the round. Without it the held release would not yet be due,
            // and the poll below would not get it.
            EXPECT_EQ(platform_poll_event(&e), 0);
        }
        ASSERT_EQ(platform_poll_event(&e), 1);
        EXPECT_EQ(e.type, SDL_JOYBUTTONUP);
        EXPECT_EQ(e.jbutton.button, button);
        EXPECT_EQ(platform_poll_event(&e), 0);
    }
}

// What the main loop receives frame by frame (each frame polls until nothing is left) when the
// events of each frame arrive together: a volume button's release never shares a frame with its
// press, whether it comes from a key or a gamepad's shoulder button.
TEST_F(DesktopPlatform, VolumeReleasesWaitForTheFrameAfterThePress) {
    struct Sent {
        Uint8 type;
        int code; // a key, or a gamepad button
    };
    // Events in frames[i] are pushed together before round i, and received[i] is what that round
    // must return. Both lists need the same length, because `received` is indexed by the position
    // in `frames`. An empty entry in `frames` is a round with no new input, which gives a held
    // release its chance to come out.
    struct Case {
        const char *name;
        std::vector<std::vector<Sent>> frames;
        std::vector<std::vector<int>> received; // +button pressed, -button released
    };
    const int up = BUTTON_VOLUME_UP, down = BUTTON_VOLUME_DOWN;
    // In "two taps within one frame" four events go in and three come out: both presses at once,
    // then a single release, as releases held for the same button merge. In the last case the
    // release of plus passes at once, since its press belongs to an earlier round, and it keeps
    // its place ahead of the press of minus.
    const Case cases[] = {
        {"tap", {{{SDL_KEYDOWN, SDLK_PLUS}, {SDL_KEYUP, SDLK_PLUS}}, {}, {}}, {{up}, {-up}, {}}},
        {"shoulder tap", {{{SDL_JOYBUTTONDOWN, 4}, {SDL_JOYBUTTONUP, 4}}, {}}, {{down}, {-down}}},
        {"held, then released",
         {{{SDL_KEYDOWN, SDLK_MINUS}}, {}, {{SDL_KEYUP, SDLK_MINUS}}, {}},
         {{down}, {}, {-down}, {}}},
        {"tap, and a tap of the other in the next frame",
         {{{SDL_KEYDOWN, SDLK_PLUS}, {SDL_KEYUP, SDLK_PLUS}},
          {{SDL_KEYDOWN, SDLK_MINUS}, {SDL_KEYUP, SDLK_MINUS}},
          {}},
         {{up}, {-up, down}, {-down}}},
        {"two taps within one frame",
         {{{SDL_KEYDOWN, SDLK_PLUS},
           {SDL_KEYUP, SDLK_PLUS},
           {SDL_KEYDOWN, SDLK_PLUS},
           {SDL_KEYUP, SDLK_PLUS}},
          {}},
         {{up, up}, {-up}}},
        {"a lamp key is not held back",
         {{{SDL_KEYDOWN, SDLK_a}, {SDL_KEYUP, SDLK_a}, {SDL_KEYDOWN, SDLK_PLUS}}, {}},
         {{BUTTON_A, -BUTTON_A, up}, {}}},
        {"release of a button held since the frame before",
         {{{SDL_KEYDOWN, SDLK_PLUS}}, {{SDL_KEYUP, SDLK_PLUS}, {SDL_KEYDOWN, SDLK_MINUS}}, {}},
         {{up}, {-up, down}, {}}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        for (size_t f = 0; f < c.frames.size(); ++f) {
            for (const Sent &sent : c.frames[f]) {
                // The type decides how `code` is read: as a key for key events, otherwise as a
                // gamepad button.
                if (sent.type == SDL_KEYDOWN || sent.type == SDL_KEYUP) {
                    push_key(sent.type, static_cast<SDLKey>(sent.code));
                } else {
                    SDL_Event e{};
                    e.type = sent.type;
                    e.jbutton.type = sent.type;
                    e.jbutton.button = static_cast<Uint8>(sent.code);
                    ASSERT_EQ(SDL_PushEvent(&e), 0);
                }
            }
            std::vector<int> got;
            SDL_Event e;
            // Polls until it gets 0, as the main loop does; stopping earlier would leave events
            // that shift into the next frame's list.
            while (platform_poll_event(&e)) {
                ASSERT_TRUE(e.type == SDL_JOYBUTTONDOWN || e.type == SDL_JOYBUTTONUP);
                got.push_back(e.type == SDL_JOYBUTTONDOWN ? e.jbutton.button : -e.jbutton.button);
            }
            EXPECT_EQ(got, c.received[f]) << "frame " << f;
        }
    }
}

// A left click on a lamp is a press of its face button, frame by frame as the main loop receives
// it. Points are on the game's 320x240 screen and sent at window coordinates point x scale (`end`:
// at the last window column of that enlarged pixel instead). The lamps' centres: A (93, 105),
// B (227, 105), X (160, 172), Y (160, 38); a lamp is hit within 45 pixels of its centre.
TEST_F(DesktopPlatform, ClickingALampPressesItsButtonForAFrameAtLeast) {
    // Clicks can only be turned into screen points once a mode is set, because the window's
    // enlargement comes from it.
    ASSERT_NE(platform_set_mode(320, 240, 16, 0), nullptr) << SDL_GetError();
    // Read back from the window, so the cases hold for whatever enlargement platform_set_mode has
    // chosen.
    const int s = SDL_GetVideoSurface()->w / 320;
    ASSERT_GE(s, 1);
    struct Sent {
        Uint8 type;
        int code; // a mouse button, or a key
        int x = 0, y = 0;
        // At scale 2, point 48 is sent as column 96, or as 97 with `end` set; both divide down to
        // 48. At scale 1 the two are the same column.
        bool end = false;
    };
    struct Case {
        const char *name;
        std::vector<std::vector<Sent>> frames;
        std::vector<std::vector<int>> received; // +button pressed, -button released
    };
    const int A = BUTTON_A, B = BUTTON_B, X = BUTTON_X, Y = BUTTON_Y;
    const Uint8 press = SDL_MOUSEBUTTONDOWN, release = SDL_MOUSEBUTTONUP;
    const int left = SDL_BUTTON_LEFT;
    // The point (160, 105) is the middle of the four lamps, 67 pixels from each centre and so
    // outside the reach of 45. A release belongs to the lamp that was pressed, wherever the
    // pointer is by then: pressing Y and letting go over A gives the release of Y. Clicks are held
    // back like volume buttons, and two clicks on one lamp share one release. When a volume tap
    // and a click wait together, the volume's release comes first, although the click was sent
    // first.
    const Case cases[] = {
        {"click in one frame",
         {{{press, left, 227, 105}, {release, left, 227, 105}}, {}, {}},
         {{B}, {-B}, {}}},
        {"held for two frames, released off every lamp",
         {{{press, left, 160, 172}}, {}, {{release, left, 0, 0}}, {}},
         {{X}, {}, {-X}, {}}},
        {"released on another lamp",
         {{{press, left, 160, 38}}, {{release, left, 93, 105}}, {}},
         {{Y}, {-Y}, {}}},
        {"pressed off every lamp, released on one",
         {{{press, left, 160, 105}}, {{release, left, 160, 172}}},
         {{}, {}}},
        {"the right button and the wheel press nothing",
         {{{press, SDL_BUTTON_RIGHT, 93, 105},
           {release, SDL_BUTTON_RIGHT, 93, 105},
           {press, SDL_BUTTON_WHEELUP, 93, 105},
           {release, SDL_BUTTON_WHEELUP, 93, 105}},
          {}},
         {{}, {}}},
        {"two lamps clicked in one frame",
         {{{press, left, 93, 105},
           {release, left, 93, 105},
           {press, left, 227, 105},
           {release, left, 227, 105}},
          {}},
         {{A, B}, {-A, -B}}},
        {"one lamp clicked twice in one frame",
         {{{press, left, 93, 105},
           {release, left, 93, 105},
           {press, left, 93, 105},
           {release, left, 93, 105}},
          {}},
         {{A, A}, {-A}}},
        {"a lamp key is not held back, the click is",
         {{{SDL_KEYDOWN, SDLK_a},
           {SDL_KEYUP, SDLK_a},
           {press, left, 93, 105},
           {release, left, 93, 105}},
          {}},
         {{A, -A, A}, {-A}}},
        {"a click and a volume tap in one frame",
         {{{press, left, 160, 38},
           {release, left, 160, 38},
           {SDL_KEYDOWN, SDLK_PLUS},
           {SDL_KEYUP, SDLK_PLUS}},
          {}},
         {{Y, BUTTON_VOLUME_UP}, {-BUTTON_VOLUME_UP, -Y}}},
        // Window coordinates become screen points by rounding down: 45 pixels left of A's
        // centre is within reach to the last window column, 46 is not.
        {"the last window column within reach",
         {{{press, left, 48, 105, true}, {release, left, 48, 105, true}}, {}},
         {{A}, {-A}}},
        {"the last window column of the first point out of reach",
         {{{press, left, 47, 105, true}, {release, left, 47, 105, true}}, {}},
         {{}, {}}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        for (size_t f = 0; f < c.frames.size(); ++f) {
            for (const Sent &sent : c.frames[f]) {
                if (sent.type == SDL_KEYDOWN || sent.type == SDL_KEYUP) {
                    push_key(sent.type, static_cast<SDLKey>(sent.code));
                    continue;
                }
                SDL_Event e{};
                e.type = sent.type;
                e.button.type = sent.type;
                e.button.button = static_cast<Uint8>(sent.code);
                e.button.state = sent.type == press ? SDL_PRESSED : SDL_RELEASED;
                // Only the column can move to the far edge of its enlarged pixel; the row is
                // always the first one of the point.
                e.button.x = static_cast<Uint16>(sent.x * s + (sent.end ? s - 1 : 0));
                e.button.y = static_cast<Uint16>(sent.y * s);
                ASSERT_EQ(SDL_PushEvent(&e), 0);
            }
            // Collected afresh for each round, so a release that comes a frame early or late shows
            // up as a mismatch in both frames.
            std::vector<int> got;
            SDL_Event e;
            while (platform_poll_event(&e)) {
                ASSERT_TRUE(e.type == SDL_JOYBUTTONDOWN || e.type == SDL_JOYBUTTONUP);
                EXPECT_EQ(e.jbutton.which, 0);
                got.push_back(e.type == SDL_JOYBUTTONDOWN ? e.jbutton.button : -e.jbutton.button);
            }
            EXPECT_EQ(got, c.received[f]) << "frame " << f;
        }
    }
}

// The game hides the pointer when it sets its mode; moving the mouse over the window shows it
// again. The motion itself is not passed on.
TEST_F(DesktopPlatform, MovingTheMouseShowsThePointer) {
    ASSERT_NE(platform_set_mode(320, 240, 16, 0), nullptr) << SDL_GetError();
    SDL_ShowCursor(SDL_DISABLE);
    // Some other event goes through first, to show that polling alone leaves the pointer hidden
    // and that the motion below is what brings it back.
    push_key(SDL_KEYDOWN, SDLK_q);
    SDL_Event e;
    EXPECT_EQ(platform_poll_event(&e), 0);
    // SDL_QUERY returns the current state without changing it, so the check does not disturb what
    // it measures.
    EXPECT_EQ(SDL_ShowCursor(SDL_QUERY), SDL_DISABLE) << "shown without a motion";
    SDL_Event motion{};
    motion.type = SDL_MOUSEMOTION;
    motion.motion.type = SDL_MOUSEMOTION;
    motion.motion.x = 10;
    motion.motion.y = 20;
    ASSERT_EQ(SDL_PushEvent(&motion), 0);
    EXPECT_EQ(platform_poll_event(&e), 0);
    EXPECT_EQ(SDL_ShowCursor(SDL_QUERY), SDL_ENABLE);
}

TEST_F(DesktopPlatform, GamepadButtonsMapByPositionAndQuitPassesThrough) {
    // Buttons 0 to 3 must land on the lower, right, left and upper lamp in that order, so pad
    // button 0 is X rather than A. The value -1 marks a button that must not come through at all.
    const std::pair<Uint8, int> cases[] = {{0, BUTTON_X},
                                           {1, BUTTON_B},
                                           {2, BUTTON_A},
                                           {3, BUTTON_Y},
                                           {4, BUTTON_VOLUME_DOWN},
                                           {5, BUTTON_VOLUME_UP},
                                           {7, BUTTON_START},
                                           {6, -1},
                                           {12, -1}};
    for (const auto &[pad, button] : cases) {
        SDL_Event e{};
        // Only presses are sent here. No release is left waiting, so each case sees its own event
        // alone, even for the volume buttons.
        e.type = SDL_JOYBUTTONDOWN;
        e.jbutton.type = SDL_JOYBUTTONDOWN;
        e.jbutton.button = pad;
        ASSERT_EQ(SDL_PushEvent(&e), 0);
        if (button < 0) {
            EXPECT_EQ(platform_poll_event(&e), 0) << int(pad);
        } else {
            ASSERT_EQ(platform_poll_event(&e), 1);
            EXPECT_EQ(e.jbutton.button, button) << int(pad);
        }
    }
    SDL_Event quit{};
    quit.type = SDL_QUIT;
    ASSERT_EQ(SDL_PushEvent(&quit), 0);
    SDL_Event e;
    ASSERT_EQ(platform_poll_event(&e), 1);
    EXPECT_EQ(e.type, SDL_QUIT);
}

TEST_F(DesktopPlatform, TheGameDrawsOn320x240AndSeesItEnlarged) {
    SDL_Surface *screen = platform_set_mode(320, 240, 16, 0xD0000001);
    ASSERT_NE(screen, nullptr);
    EXPECT_EQ(screen->w, 320);
    EXPECT_EQ(screen->h, 240);
    SDL_Surface *window = SDL_GetVideoSurface();
    // The game's surface must be separate from the window even at scale 1, since it has to outlive
    // changes of the window's mode.
    ASSERT_NE(window, screen);
    // The width has to be a whole multiple of 320 for the division below to be exact; the height
    // must then follow by the same factor.
    EXPECT_EQ(window->w % 320, 0);
    const int s = window->w / 320;
    EXPECT_EQ(window->h, 240 * s);
    EXPECT_EQ(window->flags & SDL_FULLSCREEN, 0u); // a window, not full screen

    // One lit pixel on black: at scale 2 the point (10, 20) has to fill window columns 20 and 21
    // of rows 40 and 41.
    SDL_Rect r{10, 20, 1, 1};
    const Uint32 red = SDL_MapRGB(screen->format, 255, 0, 0);
    SDL_FillRect(screen, nullptr, 0);
    SDL_FillRect(screen, &r, red);
    // Drawing touches only the game's surface; the window's pixels are worth reading after this
    // call.
    EXPECT_EQ(platform_present(screen), 0);
    const auto pixel = [&](int x, int y) {
        const Uint8 *p = static_cast<const Uint8 *>(window->pixels) + y * window->pitch +
                         x * window->format->BytesPerPixel;
        // Cleared first because a 16-bit window fills only part of it. The result is compared with
        // a red mapped for the game's surface, so the test also needs both surfaces to have the
        // same pixel format.
        Uint32 v = 0;
        std::memcpy(&v, p, window->format->BytesPerPixel);
        return v;
    };
    // Covers the enlarged pixel and a border one enlarged pixel wide. At scale 2 that is 6 x 6
    // window pixels, of which 4 are red, so a block that is too large, too small or shifted fails.
    for (int y = 19 * s; y < 22 * s; ++y)
        for (int x = 9 * s; x < 12 * s; ++x) {
            const bool inside = x >= 10 * s && x < 11 * s && y >= 20 * s && y < 21 * s;
            EXPECT_EQ(pixel(x, y), inside ? red : 0u) << x << "," << y;
        }

    // F11 switches to full screen and back; the game keeps drawing on the same surface.
    for (Uint32 expected : {Uint32{SDL_FULLSCREEN}, Uint32{0}}) {
        // The whole keystroke is sent, so a release that toggled as well would undo the press and
        // fail the flag check.
        push_key(SDL_KEYDOWN, SDLK_F11);
        push_key(SDL_KEYUP, SDLK_F11);
        SDL_Event e;
        EXPECT_EQ(platform_poll_event(&e), 0); // handled here, not passed on
        // The window is asked for again each time, because switching modes may replace the surface
        // that `window` points to.
        EXPECT_EQ(SDL_GetVideoSurface()->flags & SDL_FULLSCREEN, expected);
        EXPECT_EQ(SDL_GetVideoSurface()->w, 320 * s);
        EXPECT_EQ(platform_present(screen), 0);
    }
}

// Uses no fixture: software surfaces can be made and scaled without the video subsystem.
TEST(PlatformScale, EveryPixelBecomesABlockAtEachDepth) {
    for (int bpp : {8, 16, 24, 32}) {
        for (int s : {1, 2, 3, 4}) {
            SCOPED_TRACE(testing::Message() << bpp << " bits, scale " << s);
            // The odd width matters: SDL pads rows to four bytes, so 7 pixels take 8 bytes a row
            // at 8 bits and 24 instead of 21 at 24 bits. Code that took the width for the pitch
            // would drift from row to row. The masks can stay 0, as only bytes are compared.
            SDL_Surface *src = SDL_CreateRGBSurface(SDL_SWSURFACE, 7, 5, bpp, 0, 0, 0, 0);
            SDL_Surface *dst = SDL_CreateRGBSurface(SDL_SWSURFACE, 7 * s, 5 * s, bpp, 0, 0, 0, 0);
            ASSERT_TRUE(src && dst);
            const int bytes = src->format->BytesPerPixel;
            // Neighbouring bytes differ by 7 and neighbouring rows by 31, so a sample taken from
            // one place too far shows. Values wrap at 256: the last byte at 32 bits is 4 * 31 + 27
            // * 7 + 1 = 314, stored as 58.
            for (int y = 0; y < 5; ++y)
                for (int x = 0; x < 7 * bytes; ++x)
                    static_cast<Uint8 *>(src->pixels)[y * src->pitch + x] =
                        static_cast<Uint8>(y * 31 + x * 7 + 1);
            platform_scale(src, dst, s);
            // Each byte is traced back to its source by dividing: at scale 3, target column 7 must
            // repeat source column 2.
            for (int y = 0; y < 5 * s; ++y)
                for (int x = 0; x < 7 * s; ++x)
                    for (int b = 0; b < bytes; ++b)
                        ASSERT_EQ(static_cast<Uint8 *>(dst->pixels)[y * dst->pitch + x * bytes + b],
                                  static_cast<Uint8 *>(
                                      src->pixels)[(y / s) * src->pitch + (x / s) * bytes + b]);
            SDL_FreeSurface(src);
            SDL_FreeSurface(dst);
        }
    }
}

// A desktop without a usable sound device: one line, then SDL's dummy driver runs the mixer at
// the requested format, and the driver asked for is left in the environment as it was.
TEST(DesktopSound, WithoutADeviceOneLineThenSilentPlay) {
    ScratchDir dir;
    struct Case {
        const char *driver;
        std::string file; // SDL_DISKAUDIOFILE
    };
    // The directory "missing" is never created, so the disk driver exists but cannot open its
    // output file. The first case fails earlier, as SDL knows no driver of that name.
    const Case cases[] = {
        {"no-such-driver", ""},
        {"disk", dir.path + "/missing/out.raw"}, // a driver that cannot open its device
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.driver);
        // Each failed check in the child has its own exit status: 2 for the wrong driver, 3 for a
        // changed environment, 4 for the wrong format and 5 for a voice that never ended.
        const ChildResult r = run_child(
            [&] {
                setenv("SDL_AUDIODRIVER", c.driver, 1);
                setenv("SDL_DISKAUDIOFILE", c.file.c_str(), 1);
                audio_init();
                char name[32] = "";
                if (!SDL_AudioDriverName(name, sizeof name) || std::strcmp(name, "dummy") != 0)
                    std::exit(2);
                if (std::strcmp(std::getenv("SDL_AUDIODRIVER"), c.driver) != 0)
                    std::exit(3);
                if (audio_spec.freq != 44100 || audio_spec.format != AUDIO_S16SYS ||
                    audio_spec.channels != 1)
                    std::exit(4);
                // Only the first frame is 1000, the rest are 0. What counts is that the sample
                // runs out, not how it sounds.
                int16_t frames[2000] = {1000};
                const Sample s{frames, 2000, 256};
                audio_play(&s, 256, 0x10000, 0);
                // A voice ends only if the dummy driver really calls the mixer, so this proves
                // that it runs. Waiting here also keeps `frames` and `s` alive while the mixer may
                // still read them.
                std::exit(wait_until_silent() ? 0 : 5);
            },
            true);
        // A child killed by a signal has status -1 and fails here too, with its error output
        // shown.
        EXPECT_EQ(r.status, 0) << r.err;
        // The streams were captured apart, so the whole of standard error can be compared: a
        // second line, or a message from SDL, would fail.
        EXPECT_EQ(r.err, "No sound device: playing without sound\n");
    }
}

} // namespace
