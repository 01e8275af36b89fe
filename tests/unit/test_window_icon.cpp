// The window's icon, in each platform layer that shows a window (a desktop's, and today's ARM
// Linux handhelds'): SDL's dummy driver shows no icon, so SDL_WM_SetIcon and SDL_SetVideoMode are
// wrapped at link time to see what the layer hands SDL, and when.
#include "platform/platform.h"

#include <SDL.h>
#include <SDL_image.h>
#include <cstdint>
#include <gtest/gtest.h>
#include <string>
#include <vector>

extern "C" {
void __real_SDL_WM_SetIcon(SDL_Surface *icon, Uint8 *mask);
SDL_Surface *__real_SDL_SetVideoMode(int width, int height, int bpp, Uint32 flags);
}

namespace {

// What SDL was asked for, in order: "icon" or "mode".
std::vector<std::string> calls;

struct Icon {
    int w = 0, h = 0;
    bool mask = false;
    std::vector<uint32_t> argb; // each pixel as 0xAARRGGBB, row by row
};
Icon last_icon;

std::vector<uint32_t> argb_pixels(SDL_Surface *s) {
    std::vector<uint32_t> out;
    SDL_LockSurface(s);
    for (int y = 0; y < s->h; ++y)
        for (int x = 0; x < s->w; ++x) {
            const Uint8 *p =
                static_cast<const Uint8 *>(s->pixels) + y * s->pitch + x * s->format->BytesPerPixel;
            Uint32 v = 0;
            switch (s->format->BytesPerPixel) {
            case 4:
                v = *reinterpret_cast<const Uint32 *>(p);
                break;
            case 3:
                v = SDL_BYTEORDER == SDL_LIL_ENDIAN ? p[0] | p[1] << 8 | p[2] << 16
                                                    : p[2] | p[1] << 8 | p[0] << 16;
                break;
            default:
                ADD_FAILURE() << "a picture of " << int(s->format->BytesPerPixel)
                              << " bytes a pixel";
            }
            Uint8 r, g, b, a;
            SDL_GetRGBA(v, s->format, &r, &g, &b, &a);
            out.push_back(uint32_t(a) << 24 | uint32_t(r) << 16 | uint32_t(g) << 8 | b);
        }
    SDL_UnlockSurface(s);
    return out;
}

} // namespace

extern "C" void __wrap_SDL_WM_SetIcon(SDL_Surface *icon, Uint8 *mask) {
    calls.push_back("icon");
    last_icon = Icon();
    if (icon) {
        last_icon.w = icon->w;
        last_icon.h = icon->h;
        last_icon.argb = argb_pixels(icon);
    }
    last_icon.mask = mask != nullptr;
    __real_SDL_WM_SetIcon(icon, mask);
}

extern "C" SDL_Surface *__wrap_SDL_SetVideoMode(int width, int height, int bpp, Uint32 flags) {
    calls.push_back("mode");
    return __real_SDL_SetVideoMode(width, height, bpp, flags);
}

namespace {

class WindowIcon : public ::testing::Test {
  protected:
    void SetUp() override {
        calls.clear();
        ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_VIDEO), 0) << SDL_GetError();
    }
    void TearDown() override { SDL_QuitSubSystem(SDL_INIT_VIDEO); }
};

// SDL takes an icon only before a window's first mode: the layer hands it over then, once, and
// again for the first mode after SDL's video has been shut down and started again (the old
// window is gone). Later modes (F11, a resized window) keep it.
TEST_F(WindowIcon, HandedToSDLBeforeEachWindowsFirstModeOnly) {
    ASSERT_NE(platform_set_mode(320, 240, 16, SDL_SWSURFACE), nullptr) << SDL_GetError();
    ASSERT_NE(platform_set_mode(320, 240, 16, SDL_SWSURFACE), nullptr) << SDL_GetError();
    EXPECT_EQ(calls, (std::vector<std::string>{"icon", "mode", "mode"}));
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
    ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_VIDEO), 0) << SDL_GetError();
    calls.clear();
    ASSERT_NE(platform_set_mode(320, 240, 16, SDL_SWSURFACE), nullptr) << SDL_GetError();
    EXPECT_EQ(calls, (std::vector<std::string>{"icon", "mode"}));
}

// The icon is the desktop's icon at 64x64 as the generator drew it, pixel for pixel, alpha
// included (transparent around the lamps), and SDL makes its mask from that alpha.
TEST_F(WindowIcon, IsTheDesktopsIconAt64PixelsWithItsTransparency) {
    ASSERT_NE(platform_set_mode(320, 240, 16, SDL_SWSURFACE), nullptr) << SDL_GetError();
    ASSERT_EQ(last_icon.w, 64);
    ASSERT_EQ(last_icon.h, 64);
    EXPECT_FALSE(last_icon.mask);
    const std::string path = QUARTONE_DIST_DIR "/icons/64x64/quartone.png";
    SDL_Surface *png = IMG_Load(path.c_str());
    ASSERT_NE(png, nullptr) << path << ": " << SDL_GetError();
    ASSERT_NE(png->format->Amask, 0u) << path << " has no alpha";
    const std::vector<uint32_t> expected = argb_pixels(png);
    SDL_FreeSurface(png);
    ASSERT_EQ(last_icon.argb.size(), expected.size());
    int differ = 0, transparent = 0;
    for (size_t i = 0; i < expected.size(); ++i) {
        differ += last_icon.argb[i] != expected[i];
        transparent += last_icon.argb[i] >> 24 == 0;
    }
    EXPECT_EQ(differ, 0);
    EXPECT_GT(transparent, 64 * 64 / 8);
}

} // namespace
