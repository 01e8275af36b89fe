#include "audio.h"
#include "platform/platform.h"
#include "platform/platform_window.h"
#include "platform_events.h"
#include "support.h"

#include <SDL.h>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <gtest/gtest.h>
#include <iterator>
#include <string>
#include <sys/mman.h>
#include <vector>

namespace {

class DesktopPlatform : public ::testing::Test {
  protected:
    void SetUp() override { ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_VIDEO), 0) << SDL_GetError(); }
    void TearDown() override { SDL_QuitSubSystem(SDL_INIT_VIDEO); }
};

TEST_F(DesktopPlatform, KeysArriveAsTheHandheldsButtons) {
    const std::pair<SDLKey, Uint8> cases[] = {
        {SDLK_LEFT, BUTTON_A},
        {SDLK_a, BUTTON_A},
        {SDLK_RIGHT, BUTTON_B},
        {SDLK_b, BUTTON_B},
        {SDLK_DOWN, BUTTON_X},
        {SDLK_x, BUTTON_X},
        {SDLK_UP, BUTTON_Y},
        {SDLK_y, BUTTON_Y},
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
        push_key(SDL_KEYDOWN, key);
        push_key(SDL_KEYUP, key);
        // The press and the release arrive in one round of polls, as they came.
        SDL_Event e;
        ASSERT_EQ(platform_poll_event(&e), 1);
        EXPECT_EQ(e.type, SDL_JOYBUTTONDOWN);
        EXPECT_EQ(e.jbutton.which, 0);
        EXPECT_EQ(e.jbutton.button, button);
        EXPECT_EQ(e.jbutton.state, SDL_PRESSED);
        ASSERT_EQ(platform_poll_event(&e), 1);
        EXPECT_EQ(e.type, SDL_JOYBUTTONUP);
        EXPECT_EQ(e.jbutton.which, 0);
        EXPECT_EQ(e.jbutton.button, button);
        EXPECT_EQ(e.jbutton.state, SDL_RELEASED);
        EXPECT_EQ(platform_poll_event(&e), 0);
    }
}

// Return and Space, which newcomers press to begin, do nothing: only Escape quits, and a lamp
// starts a game.
TEST_F(DesktopPlatform, ReturnAndSpaceArriveAsNothing) {
    for (const SDLKey key : {SDLK_RETURN, SDLK_KP_ENTER, SDLK_SPACE}) {
        SCOPED_TRACE(SDL_GetKeyName(key));
        push_key(SDL_KEYDOWN, key);
        push_key(SDL_KEYUP, key);
        SDL_Event e;
        EXPECT_EQ(platform_poll_event(&e), 0);
    }
}

// What the main loop receives frame by frame (each frame polls until nothing is left) when the
// events of each frame arrive together: each press and release in the frame it came in, in order,
// from keys and a gamepad's shoulder buttons alike. (Taps are the main loop's: input.h.)
TEST_F(DesktopPlatform, PressesAndReleasesArriveInTheirOwnFrame) {
    struct Sent {
        Uint8 type;
        int code; // a key, or a gamepad button
    };
    struct Case {
        const char *name;
        std::vector<std::vector<Sent>> frames;
        std::vector<std::vector<int>> received; // +button pressed, -button released
    };
    const int up = BUTTON_VOLUME_UP, down = BUTTON_VOLUME_DOWN;
    const Case cases[] = {
        {"tap", {{{SDL_KEYDOWN, SDLK_PLUS}, {SDL_KEYUP, SDLK_PLUS}}, {}}, {{up, -up}, {}}},
        {"shoulder tap", {{{SDL_JOYBUTTONDOWN, 4}, {SDL_JOYBUTTONUP, 4}}, {}}, {{down, -down}, {}}},
        {"held, then released",
         {{{SDL_KEYDOWN, SDLK_MINUS}}, {}, {{SDL_KEYUP, SDLK_MINUS}}, {}},
         {{down}, {}, {-down}, {}}},
        {"tap, and a tap of the other in the next frame",
         {{{SDL_KEYDOWN, SDLK_PLUS}, {SDL_KEYUP, SDLK_PLUS}},
          {{SDL_KEYDOWN, SDLK_MINUS}, {SDL_KEYUP, SDLK_MINUS}},
          {}},
         {{up, -up}, {down, -down}, {}}},
        {"two taps within one frame",
         {{{SDL_KEYDOWN, SDLK_PLUS},
           {SDL_KEYUP, SDLK_PLUS},
           {SDL_KEYDOWN, SDLK_PLUS},
           {SDL_KEYUP, SDLK_PLUS}},
          {}},
         {{up, -up, up, -up}, {}}},
        {"a lamp key and a volume key",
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
            while (platform_poll_event(&e)) {
                ASSERT_TRUE(e.type == SDL_JOYBUTTONDOWN || e.type == SDL_JOYBUTTONUP);
                got.push_back(e.type == SDL_JOYBUTTONDOWN ? e.jbutton.button : -e.jbutton.button);
            }
            EXPECT_EQ(got, c.received[f]) << "frame " << f;
        }
    }
}

// A left click on a lamp is a press of its face button, and its release the button's, frame by
// frame as the main loop receives them. Points are on the game's 320x240 screen and sent at window
// coordinates point x scale (`end`: at the last window column of that enlarged pixel instead). The
// lamps' centres: A (93, 105), B (227, 105), X (160, 172), Y (160, 38); a lamp is hit within 45
// pixels of its centre.
TEST_F(DesktopPlatform, ClickingALampPressesItsButton) {
    ASSERT_NE(platform_set_mode(320, 240, 16, 0), nullptr) << SDL_GetError();
    const int s = SDL_GetVideoSurface()->w / 320;
    ASSERT_GE(s, 1);
    struct Sent {
        Uint8 type;
        int code; // a mouse button, or a key
        int x = 0, y = 0;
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
    const Case cases[] = {
        {"click in one frame",
         {{{press, left, 227, 105}, {release, left, 227, 105}}, {}},
         {{B, -B}, {}}},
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
         {{A, -A, B, -B}, {}}},
        {"one lamp clicked twice in one frame",
         {{{press, left, 93, 105},
           {release, left, 93, 105},
           {press, left, 93, 105},
           {release, left, 93, 105}},
          {}},
         {{A, -A, A, -A}, {}}},
        {"a lamp key and a click",
         {{{SDL_KEYDOWN, SDLK_a},
           {SDL_KEYUP, SDLK_a},
           {press, left, 93, 105},
           {release, left, 93, 105}},
          {}},
         {{A, -A, A, -A}, {}}},
        {"a click and a volume tap in one frame",
         {{{press, left, 160, 38},
           {release, left, 160, 38},
           {SDL_KEYDOWN, SDLK_PLUS},
           {SDL_KEYUP, SDLK_PLUS}},
          {}},
         {{Y, -Y, BUTTON_VOLUME_UP, -BUTTON_VOLUME_UP}, {}}},
        // Window coordinates become screen points by rounding down: 45 pixels left of A's
        // centre is within reach to the last window column, 46 is not.
        {"the last window column within reach",
         {{{press, left, 48, 105, true}, {release, left, 48, 105, true}}, {}},
         {{A, -A}, {}}},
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
                e.button.x = static_cast<Uint16>(sent.x * s + (sent.end ? s - 1 : 0));
                e.button.y = static_cast<Uint16>(sent.y * s);
                ASSERT_EQ(SDL_PushEvent(&e), 0);
            }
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
    push_key(SDL_KEYDOWN, SDLK_q);
    SDL_Event e;
    EXPECT_EQ(platform_poll_event(&e), 0);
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
    expect_pad_buttons({{0, BUTTON_X},
                        {1, BUTTON_B},
                        {2, BUTTON_A},
                        {3, BUTTON_Y},
                        {4, BUTTON_VOLUME_DOWN},
                        {5, BUTTON_VOLUME_UP},
                        {7, BUTTON_START},
                        {6, -1},
                        {12, -1}});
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
    ASSERT_NE(window, screen);
    EXPECT_EQ(window->w % 320, 0);
    const int s = window->w / 320;
    EXPECT_EQ(window->h, 240 * s);
    EXPECT_EQ(window->flags & SDL_FULLSCREEN, 0u); // a window, not full screen

    SDL_Rect r{10, 20, 1, 1};
    const Uint32 red = SDL_MapRGB(screen->format, 255, 0, 0);
    SDL_FillRect(screen, nullptr, 0);
    SDL_FillRect(screen, &r, red);
    EXPECT_EQ(platform_present(screen), 0);
    const auto pixel = [&](int x, int y) {
        const Uint8 *p = static_cast<const Uint8 *>(window->pixels) + y * window->pitch +
                         x * window->format->BytesPerPixel;
        Uint32 v = 0;
        std::memcpy(&v, p, window->format->BytesPerPixel);
        return v;
    };
    for (int y = 19 * s; y < 22 * s; ++y)
        for (int x = 9 * s; x < 12 * s; ++x) {
            const bool inside = x >= 10 * s && x < 11 * s && y >= 20 * s && y < 21 * s;
            EXPECT_EQ(pixel(x, y), inside ? red : 0u) << x << "," << y;
        }

    // F11 switches to full screen and back; the game keeps drawing on the same surface.
    for (Uint32 expected : {Uint32{SDL_FULLSCREEN}, Uint32{0}}) {
        push_key(SDL_KEYDOWN, SDLK_F11);
        push_key(SDL_KEYUP, SDLK_F11);
        SDL_Event e;
        EXPECT_EQ(platform_poll_event(&e), 0); // handled here, not passed on
        EXPECT_EQ(SDL_GetVideoSurface()->flags & SDL_FULLSCREEN, expected);
        EXPECT_EQ(SDL_GetVideoSurface()->w, 320 * s);
        EXPECT_EQ(platform_present(screen), 0);
    }
}

// The window resized by its user: the mode is set again at the new size (never smaller than the
// game's screen), the picture takes the largest whole scale that fits, centred on black, and a
// click hits the lamp under it at every scale from 1 to 9. Points are on the game's 320x240 screen
// and sent at the first window pixel of that enlarged pixel (`end`: the last, to the right).
TEST_F(DesktopPlatform, AResizedWindowCentresThePictureAndClicksFollowIt) {
    SDL_Surface *screen = platform_set_mode(320, 240, 16, 0);
    ASSERT_NE(screen, nullptr) << SDL_GetError();
    const int start_w = SDL_GetVideoSurface()->w, start_h = SDL_GetVideoSurface()->h;
    // Every pixel of the screen differs from its neighbours and from black.
    const auto drawn = [](int x, int y) { return Uint16(1 + x + 320 * (y & 7)); };
    for (int y = 0; y < 240; ++y)
        for (int x = 0; x < 320; ++x) {
            const Uint16 v = drawn(x, y);
            std::memcpy(static_cast<Uint8 *>(screen->pixels) + y * screen->pitch + 2 * x, &v, 2);
        }

    struct Case {
        int w, h;             // asked for
        int shown_w, shown_h; // the window's new size
        int scale, x, y;      // the picture
    };
    const Case cases[] = {
        {640, 480, 640, 480, 2, 0, 0},
        {700, 500, 700, 500, 2, 30, 10},
        {1000, 800, 1000, 800, 3, 20, 40},
        {1280, 1024, 1280, 1024, 4, 0, 32},
        {1700, 1300, 1700, 1300, 5, 50, 50},
        {1921, 1440, 1921, 1440, 6, 0, 0},
        {2300, 1700, 2300, 1700, 7, 30, 10},
        {2561, 1925, 2561, 1925, 8, 0, 2},
        {2900, 2200, 2900, 2200, 9, 10, 20},
        {400, 300, 400, 300, 1, 40, 30},
        {100, 100, 320, 240, 1, 0, 0},
        {330, 200, 330, 240, 1, 5, 0},
        // Past what X and SDL take, and what memory allows: at most 8192 a side and 7680x4320
        // pixels, the picture at the largest whole scale within, centred.
        {16383, 240, 8192, 240, 1, 3936, 0},
        {16384, 240, 8192, 240, 1, 3936, 0},
        {25000, 1000, 8192, 1000, 4, 3456, 20},
        {7680, 4320, 7680, 4320, 18, 960, 0},
        {12000, 12000, 8192, 4050, 16, 1536, 105},
        {32767, 32767, 8192, 4050, 16, 1536, 105},
        {start_w, start_h, start_w, start_h, start_w / 320, 0, 0},
    };
    struct Click {
        const char *what;
        int x, y;
        bool end;
        int button; // -1: none
    };
    const Click clicks[] = {
        {"centre of A", 93, 105, false, BUTTON_A},    {"centre of B", 227, 105, false, BUTTON_B},
        {"centre of X", 160, 172, false, BUTTON_X},   {"centre of Y", 160, 38, false, BUTTON_Y},
        {"45 left of A", 48, 105, true, BUTTON_A},    {"46 left of A", 47, 105, true, -1},
        {"top row above Y", 160, 0, false, BUTTON_Y}, {"board centre", 160, 105, false, -1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.w << "x" << c.h);
        SDL_Event resize{};
        resize.type = SDL_VIDEORESIZE;
        resize.resize.type = SDL_VIDEORESIZE;
        resize.resize.w = c.w;
        resize.resize.h = c.h;
        ASSERT_EQ(SDL_PushEvent(&resize), 0);
        SDL_Event e;
        EXPECT_EQ(platform_poll_event(&e), 0); // handled here, not passed on
        const SDL_Surface *window = SDL_GetVideoSurface();
        ASSERT_NE(window, nullptr);
        ASSERT_EQ(window->w, c.shown_w);
        ASSERT_EQ(window->h, c.shown_h);

        // The picture as shown: every window pixel, black outside the picture.
        ASSERT_EQ(platform_present(screen), 0);
        ASSERT_EQ(window->format->BytesPerPixel, 2);
        const int s = c.scale;
        int wrong = 0;
        for (int y = 0; y < window->h && wrong < 5; ++y)
            for (int x = 0; x < window->w && wrong < 5; ++x) {
                Uint16 v;
                std::memcpy(
                    &v, static_cast<const Uint8 *>(window->pixels) + y * window->pitch + 2 * x, 2);
                const int px = x - c.x, py = y - c.y;
                const bool inside = px >= 0 && py >= 0 && px < 320 * s && py < 240 * s;
                const Uint16 want = inside ? drawn(px / s, py / s) : 0;
                if (v != want) {
                    ADD_FAILURE() << "window pixel " << x << "," << y << ": " << v << ", want "
                                  << want;
                    ++wrong;
                }
            }

        // The clicks, each pressed and released in one frame: both in that frame.
        std::vector<Click> all(std::begin(clicks), std::end(clicks));
        if (c.y > 0) // the border just above Y's area is not the screen's top row
            all.push_back({"border above Y", 160, -1, false, -1});
        for (const Click &k : all) {
            SCOPED_TRACE(k.what);
            const int wx = c.x + k.x * s + (k.end ? s - 1 : 0);
            const int wy = k.y < 0 ? c.y - 1 : c.y + k.y * s;
            for (Uint8 type : {Uint8(SDL_MOUSEBUTTONDOWN), Uint8(SDL_MOUSEBUTTONUP)}) {
                SDL_Event m{};
                m.type = type;
                m.button.type = type;
                m.button.button = SDL_BUTTON_LEFT;
                m.button.state = type == SDL_MOUSEBUTTONDOWN ? SDL_PRESSED : SDL_RELEASED;
                m.button.x = Uint16(wx);
                m.button.y = Uint16(wy);
                ASSERT_EQ(SDL_PushEvent(&m), 0);
            }
            std::vector<int> got;
            while (platform_poll_event(&e)) {
                ASSERT_TRUE(e.type == SDL_JOYBUTTONDOWN || e.type == SDL_JOYBUTTONUP);
                got.push_back(e.type == SDL_JOYBUTTONDOWN ? e.jbutton.button : -e.jbutton.button);
            }
            const std::vector<int> want =
                k.button < 0 ? std::vector<int>() : std::vector<int>{k.button, -k.button};
            EXPECT_EQ(got, want);
        }
    }
}

// Each pixel becomes an s-by-s block with the picture's corner at (x, y) of a larger destination
// whose rows are `pad` bytes longer than its pixels (odd pads leave 16- and 32-bit rows unaligned);
// every other byte of the destination, the border and the padding, keeps the noise it held.
// Widths not divisible by four and rows past 8 KiB (320 pixels at 7x and more) are among the
// sources.
TEST(PlatformScale, EveryPixelBecomesABlockAtEachScaleAndDepth) {
    struct Size {
        int w, h;
    };
    struct Place {
        int x, y, right, below, pad; // offset, spare pixels after the picture, spare row bytes
    };
    const Size sizes[] = {{1, 1}, {7, 5}, {13, 3}, {320, 2}};
    const Place places[] = {{0, 0, 0, 0, 0}, {3, 1, 2, 2, 1}, {1, 2, 5, 1, 7}};
    uint32_t seed = 1;
    for (int bpp : {8, 16, 24, 32})
        for (int s : {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 13}) // past 9: one loop for any scale
            for (const Size &z : sizes)
                for (const Place &at : places) {
                    SCOPED_TRACE(testing::Message()
                                 << bpp << " bits, scale " << s << ", " << z.w << "x" << z.h
                                 << " at " << at.x << "," << at.y << ", pad " << at.pad);
                    const int bytes = bpp / 8;
                    SDL_Surface *src =
                        SDL_CreateRGBSurface(SDL_SWSURFACE, z.w, z.h, bpp, 0, 0, 0, 0);
                    ASSERT_NE(src, nullptr);
                    const int dw = at.x + z.w * s + at.right, dh = at.y + z.h * s + at.below;
                    const int pitch = dw * bytes + at.pad;
                    // One spare byte in front, so that the rows are not aligned either.
                    std::vector<Uint8> got(size_t(pitch) * dh + 1);
                    for (Uint8 &b : got)
                        b = Uint8((seed = seed * 1664525u + 1013904223u) >> 24);
                    for (int y = 0; y < z.h; ++y)
                        for (int x = 0; x < z.w * bytes; ++x)
                            static_cast<Uint8 *>(src->pixels)[y * src->pitch + x] =
                                Uint8((seed = seed * 1664525u + 1013904223u) >> 24);
                    std::vector<Uint8> want = got;
                    for (int y = 0; y < z.h * s; ++y)
                        for (int x = 0; x < z.w * s; ++x)
                            std::memcpy(&want[1 + size_t(at.y + y) * pitch + (at.x + x) * bytes],
                                        static_cast<Uint8 *>(src->pixels) + (y / s) * src->pitch +
                                            (x / s) * bytes,
                                        bytes);
                    SDL_Surface *dst =
                        SDL_CreateRGBSurfaceFrom(got.data() + 1, dw, dh, bpp, pitch, 0, 0, 0, 0);
                    ASSERT_NE(dst, nullptr);
                    platform_scale(src, dst, s, at.x, at.y);
                    SDL_FreeSurface(dst);
                    SDL_FreeSurface(src);
                    size_t i = 0;
                    while (i < got.size() && got[i] == want[i])
                        ++i;
                    ASSERT_EQ(i, got.size()) << "first wrong byte: row " << (i - 1) / pitch
                                             << ", byte " << (i - 1) % pitch;
                }
}

// The picture's scale and place for the screen sizes a full screen has, and for windows.
TEST(PlatformFit, LargestWholeScaleCentred) {
    struct Case {
        int w, h; // the area
        int scale, x, y;
    };
    const Case cases[] = {
        // Displays: the whole display in full screen.
        {640, 480, 2, 0, 0},
        {800, 600, 2, 80, 60},
        {1280, 1024, 4, 0, 32},
        {1920, 1080, 4, 320, 60},
        {2560, 1440, 6, 320, 0},
        {3840, 2160, 9, 480, 0},
        // Windows.
        {960, 720, 3, 0, 0},
        {1000, 700, 2, 180, 110}, // the height limits
        {700, 1000, 2, 30, 260},  // the width limits
        {959, 720, 2, 159, 120},  // a pixel short of 3x
        {321, 241, 1, 0, 0},      // odd spare pixels: the extra one goes right and below
        {323, 243, 1, 1, 1},
        {320, 240, 1, 0, 0},
        // Smaller than the screen: 1x from the corner.
        {319, 240, 1, 0, 0},
        {100, 50, 1, 0, 0},
        {1, 1, 1, 0, 0},
    };
    for (const Case &c : cases) {
        const PlatformView v = platform_fit(320, 240, c.w, c.h);
        EXPECT_EQ(v.scale, c.scale) << c.w << "x" << c.h;
        EXPECT_EQ(v.x, c.x) << c.w << "x" << c.h;
        EXPECT_EQ(v.y, c.y) << c.w << "x" << c.h;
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
    const Case cases[] = {
        {"no-such-driver", ""},
        {"disk", dir.path + "/missing/out.raw"}, // a driver that cannot open its device
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.driver);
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
                int16_t frames[2000] = {1000};
                const Sample s{frames, 2000, 256};
                audio_play(&s, 256, 0x10000, 0);
                std::exit(wait_until_silent() ? 0 : 5);
            },
            true);
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.err, "No sound device: playing without sound\n");
    }
}

// The memory window, which the handheld maps at start-up: none without a device, a mapping of the
// device's 64 KiB at 0xC0000000 otherwise (mapping a file past its end succeeds; nothing reads
// it), and a device that cannot be opened ends the program with perror's line and status 1: perror
// adds its own ": " to the "Open <device>: " it is given, and the doubled colon stays.
TEST(SharedPlatform, MemoryWindowMappedNoneOrFatal) {
    EXPECT_EQ(platform_map_memory(""), nullptr);
    platform_unmap_memory(nullptr);

    ScratchDir dir;
    const std::string device = dir.path + "/mem";
    std::fclose(std::fopen(device.c_str(), "w"));
    void *window = platform_map_memory(device.c_str());
    EXPECT_NE(window, nullptr);
    EXPECT_NE(window, MAP_FAILED);
    platform_unmap_memory(window);

    const std::string missing = dir.path + "/no-mem";
    const ChildResult r = run_child(
        [&] {
            std::printf("before\n");
            platform_map_memory(missing.c_str());
            std::exit(0);
        },
        true);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "before\n");
    EXPECT_EQ(r.err, "Open " + missing + ": : No such file or directory\n");
}

} // namespace
