// The ARM Linux handhelds' platform layer under SDL's dummy driver: full screen from the first
// mode, the picture at the largest whole scale each panel allows, the pad as SDL2's
// game-controller mapping numbers it, and no pointer.
#include "platform/platform.h"
#include "platform/platform_window.h"
#include "platform_events.h"

#include <SDL.h>
#include <gtest/gtest.h>

namespace {

TEST(HandheldLinux, EachPanelShowsTheLargestWholeScaleCentred) {
    struct Case {
        int w, h, scale, x, y;
    };
    const Case panels[] = {
        {640, 480, 2, 0, 0}, {720, 720, 2, 40, 120}, {960, 720, 3, 0, 0}, {1280, 720, 3, 160, 0}};
    for (const Case &c : panels) {
        const PlatformView v = platform_fit(320, 240, c.w, c.h);
        EXPECT_EQ(v.scale, c.scale) << c.w << "x" << c.h;
        EXPECT_EQ(v.x, c.x) << c.w << "x" << c.h;
        EXPECT_EQ(v.y, c.y) << c.w << "x" << c.h;
    }
}

class HandheldLinuxPlatform : public ::testing::Test {
  protected:
    void SetUp() override { ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_VIDEO), 0) << SDL_GetError(); }
    void TearDown() override { SDL_QuitSubSystem(SDL_INIT_VIDEO); }
};

TEST_F(HandheldLinuxPlatform, FullScreenFromTheStartAndF11ChangesNothing) {
    SDL_Surface *screen = platform_set_mode(320, 240, 16, SDL_SWSURFACE);
    ASSERT_NE(screen, nullptr) << SDL_GetError();
    EXPECT_EQ(screen->w, 320);
    EXPECT_EQ(screen->h, 240);
    const SDL_Surface *shown = SDL_GetVideoSurface();
    ASSERT_NE(shown, nullptr);
    EXPECT_TRUE(shown->flags & SDL_FULLSCREEN);
    EXPECT_EQ(SDL_ShowCursor(SDL_QUERY), SDL_DISABLE);
    const int w = shown->w, h = shown->h;
    push_key(SDL_KEYDOWN, SDLK_F11);
    SDL_Event e;
    EXPECT_EQ(platform_poll_event(&e), 0);
    shown = SDL_GetVideoSurface();
    EXPECT_TRUE(shown->flags & SDL_FULLSCREEN);
    EXPECT_EQ(shown->w, w);
    EXPECT_EQ(shown->h, h);
}

// By SDL2's game-controller numbers: A (bottom), B (right), X (left), Y (top), Back, Guide,
// Start, the sticks, the shoulders, then the D-pad.
TEST_F(HandheldLinuxPlatform, PadButtonsMapByPositionAndThePointerPressesNothing) {
    ASSERT_NE(platform_set_mode(320, 240, 16, SDL_SWSURFACE), nullptr) << SDL_GetError();
    expect_pad_buttons({{0, BUTTON_X},
                        {1, BUTTON_B},
                        {2, BUTTON_A},
                        {3, BUTTON_Y},
                        {4, -1},
                        {5, -1},
                        {6, BUTTON_START},
                        {7, -1},
                        {8, -1},
                        {9, BUTTON_VOLUME_DOWN},
                        {10, BUTTON_VOLUME_UP},
                        {11, -1}});
    // A touch or click where the top lamp is shown presses nothing, and shows no pointer.
    const SDL_Surface *shown = SDL_GetVideoSurface();
    const PlatformView v = platform_fit(320, 240, shown->w, shown->h);
    for (Uint8 type : {SDL_MOUSEMOTION, SDL_MOUSEBUTTONDOWN, SDL_MOUSEBUTTONUP}) {
        SDL_Event e{};
        e.type = type;
        e.button.type = type;
        e.button.button = SDL_BUTTON_LEFT;
        e.button.x = Uint16(v.x + 160 * v.scale);
        e.button.y = Uint16(v.y + 30 * v.scale);
        ASSERT_EQ(SDL_PushEvent(&e), 0);
        EXPECT_EQ(platform_poll_event(&e), 0) << int(type);
    }
    EXPECT_EQ(SDL_ShowCursor(SDL_QUERY), SDL_DISABLE);
}

} // namespace
