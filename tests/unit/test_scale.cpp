// The rescaler: worked examples, the paths for each direction, every pixel size, and the fast
// passes against the plain per-pixel version on many sizes and formats.
#include "support.h"
#include "video.h"
#include "video_support.h"

#include <cerrno>
#include <errno.h>
#include <gtest/gtest.h>
#include <vector>

namespace {

const PixelFormat PAL_RANDOM{"pal8", 8, 0, 0, 0, 0, true};
const PixelFormat PAL_332{"pal332", 8, 0, 0, 0, 0};
const PixelFormat RGB555{"rgb555", 15, 0x7C00, 0x03E0, 0x001F, 0};
const PixelFormat RGB565{"rgb565", 16, 0xF800, 0x07E0, 0x001F, 0};
const PixelFormat ARGB4444{"argb4444", 16, 0x0F00, 0x00F0, 0x000F, 0xF000};
const PixelFormat BGR24{"bgr24", 24, 0xFF0000, 0x00FF00, 0x0000FF, 0}; // SDL's and BMP's
const PixelFormat RGB24{"rgb24", 24, 0x0000FF, 0x00FF00, 0xFF0000, 0}; // PNG without alpha
const PixelFormat GRB24{"grb24", 24, 0x00FF00, 0xFF0000, 0x0000FF, 0}; // whole bytes, odd order
const PixelFormat XRGB32{"xrgb32", 32, 0xFF0000, 0x00FF00, 0x0000FF, 0};
const PixelFormat ABGR32{"abgr32", 32, 0x0000FF, 0x00FF00, 0xFF0000, 0xFF000000}; // PNG with alpha
const PixelFormat RGBA32{"rgba32", 32, 0xFF000000, 0x00FF0000, 0x0000FF00, 0x000000FF};
const PixelFormat RGB666{"rgb666", 32, 0x3F000, 0xFC0, 0x3F, 0};
const PixelFormat RGB101010{"rgb101010", 32, 0x3FF00000, 0x000FFC00, 0x000003FF, 0};

struct Size {
    int sw, sh, dw, dh;
};

// Runs video_scale and the plain version from `src` into dw x dh surfaces of format `to` and
// compares every pixel. The destination starts filled with noise so that a pixel left unwritten
// shows.
void expect_scaled_like_reference(SDL_Surface *src, const PixelFormat &to, int dw, int dh,
                                  uint32_t seed) {
    SDL_Surface *got = make_surface(dw, dh, to);
    SDL_Surface *want = make_surface(dw, dh, to);
    fill_random(got, seed);
    reference_scale(src, want);
    video_scale(src, got);
    EXPECT_EQ(first_difference(got, want), "");
    SDL_FreeSurface(got);
    SDL_FreeSurface(want);
}

// The same for a random source of format `from`.
void expect_same_as_reference(const PixelFormat &from, const PixelFormat &to, Size z,
                              uint32_t seed) {
    SCOPED_TRACE(std::string(from.name) + " -> " + to.name + " " + std::to_string(z.sw) + "x" +
                 std::to_string(z.sh) + " -> " + std::to_string(z.dw) + "x" + std::to_string(z.dh));
    SDL_Surface *src = make_surface(z.sw, z.sh, from);
    fill_random(src, seed);
    expect_scaled_like_reference(src, to, z.dw, z.dh, seed + 1);
    SDL_FreeSurface(src);
}

TEST(Scale, EveryFormatPairMatchesThePlainVersion) {
    const PixelFormat sources[] = {PAL_RANDOM, PAL_332, RGB555, RGB565, ARGB4444, BGR24,    RGB24,
                                   GRB24,      XRGB32,  ABGR32, RGBA32, RGB666,   RGB101010};
    const PixelFormat destinations[] = {PAL_332, RGB555, RGB565, ARGB4444, BGR24,
                                        RGB24,   XRGB32, ABGR32, RGBA32,   RGB666};
    // Growing, shrinking and equal in each direction, by whole and fractional factors.
    const Size sizes[] = {{2, 1, 4, 1}, {4, 1, 2, 1},     {3, 1, 2, 1},     {300, 1, 100, 1},
                          {7, 5, 3, 2}, {5, 7, 13, 3},    {13, 3, 5, 7},    {1, 1, 9, 9},
                          {9, 9, 1, 1}, {17, 31, 17, 15}, {31, 17, 15, 17}, {3, 3, 3, 4},
                          {4, 3, 3, 3}, {33, 29, 47, 11}, {64, 48, 21, 16}};
    uint32_t seed = 1;
    for (const PixelFormat &from : sources)
        for (const PixelFormat &to : destinations)
            for (const Size &z : sizes)
                expect_same_as_reference(from, to, z, seed++);
}

TEST(Scale, GameSizesMatchThePlainVersion) {
    // A 320x240 decoded image to the display formats at half, two thirds and double size.
    const Size sizes[] = {{320, 240, 160, 120}, {320, 240, 213, 160}, {320, 240, 640, 480}};
    const std::pair<PixelFormat, PixelFormat> pairs[] = {
        {RGB24, RGB565}, {ABGR32, RGB565}, {BGR24, XRGB32}, {PAL_RANDOM, RGB565}};
    uint32_t seed = 100;
    for (const auto &[from, to] : pairs)
        for (const Size &z : sizes)
            expect_same_as_reference(from, to, z, seed++);
}

// Single rows of reds through a 32-bit surface, where every 8-bit value is exact.
TEST(Scale, WorkedRows) {
    struct Case {
        std::vector<Uint8> in, out;
    };
    std::vector<Uint8> wide(300), third(100);
    for (int i = 0; i < 300; ++i)
        wide[i] = Uint8(i * 7 + 3);
    // Columns 3x and 3x + 1 are averaged; 3x + 2 is never read.
    for (int x = 0; x < 100; ++x)
        third[x] = Uint8((wide[3 * x] + wide[3 * x + 1]) / 2);
    const Case cases[] = {
        {{10, 200}, {10, 10, 200, 200}},
        {{0, 100, 200, 40}, {50, 120}},
        {{10, 20, 31}, {10, 25}},
        {{255, 0}, {127}},
        {wide, third},
    };
    for (const Case &c : cases) {
        SDL_Surface *src = make_surface(int(c.in.size()), 1, XRGB32);
        SDL_Surface *dst = make_surface(int(c.out.size()), 1, XRGB32);
        for (size_t i = 0; i < c.in.size(); ++i)
            put_rgb(src, int(i), 0, c.in[i], 0, 0);
        video_scale(src, dst);
        std::vector<Uint8> reds;
        for (int x = 0; x < dst->w; ++x)
            reds.push_back(rgb_at(dst, x, 0).r);
        EXPECT_EQ(reds, c.out);
        SDL_FreeSurface(src);
        SDL_FreeSurface(dst);
    }
}

TEST(Scale, FourWayAverageOfBlackRedGreenBlue) {
    SDL_Surface *src = make_surface(2, 2, BGR24);
    SDL_Surface *dst = make_surface(1, 1, XRGB32);
    put_rgb(src, 0, 0, 0, 0, 0);
    put_rgb(src, 1, 0, 255, 0, 0);
    put_rgb(src, 0, 1, 0, 255, 0);
    put_rgb(src, 1, 1, 0, 0, 255);
    video_scale(src, dst);
    const SDL_Color c = rgb_at(dst, 0, 0);
    EXPECT_EQ(c.r, 63);
    EXPECT_EQ(c.g, 63);
    EXPECT_EQ(c.b, 63);
    SDL_FreeSurface(src);
    SDL_FreeSurface(dst);
}

// Source column x holds red 10 * x, row y holds green 100 * y: which samples were averaged shows.
TEST(Scale, OneDirectionShrinking) {
    struct Case {
        Size size;
        int x, y;         // destination pixel
        Uint8 red, green; // expected
    };
    const Case cases[] = {
        {{4, 2, 8, 1}, 5, 0, 20, 50},  // wider but lower: vertical pairs only
        {{4, 2, 2, 4}, 1, 3, 25, 100}, // narrower but higher: horizontal pairs only
        {{4, 2, 4, 1}, 3, 0, 30, 50},  // equal width: no averaging across columns
        {{4, 2, 2, 2}, 0, 1, 5, 100},  // equal height: no averaging across rows
    };
    for (const Case &c : cases) {
        SDL_Surface *src = make_surface(c.size.sw, c.size.sh, XRGB32);
        SDL_Surface *dst = make_surface(c.size.dw, c.size.dh, XRGB32);
        for (int y = 0; y < src->h; ++y)
            for (int x = 0; x < src->w; ++x)
                put_rgb(src, x, y, Uint8(10 * x), Uint8(100 * y), 0);
        video_scale(src, dst);
        const SDL_Color got = rgb_at(dst, c.x, c.y);
        EXPECT_EQ(got.r, c.red) << c.size.dw << "x" << c.size.dh;
        EXPECT_EQ(got.g, c.green) << c.size.dw << "x" << c.size.dh;
        SDL_FreeSurface(src);
        SDL_FreeSurface(dst);
    }
}

TEST(Scale, PalettizedSourceIntoSixteenBits) {
    SDL_Surface *src = make_surface(2, 1, PAL_RANDOM);
    SDL_Surface *dst = make_surface(4, 1, RGB565);
    set_raw_pixel(src, 0, 0, 17);
    set_raw_pixel(src, 1, 0, 230);
    video_scale(src, dst);
    const SDL_Color *pal = src->format->palette->colors;
    for (int x = 0; x < 4; ++x) {
        const SDL_Color c = pal[x < 2 ? 17 : 230];
        EXPECT_EQ(raw_pixel(dst, x, 0), SDL_MapRGB(dst->format, c.r, c.g, c.b)) << x;
    }
    SDL_FreeSurface(src);
    SDL_FreeSurface(dst);
}

TEST(Scale, EqualSizeIsABlit) {
    // Only a blit honours the source's colour key: keyed pixels leave the destination alone.
    SDL_Surface *src = make_surface(5, 4, XRGB32);
    SDL_Surface *dst = make_surface(5, 4, RGB565);
    fill_random(src, 9);
    const Uint32 key = SDL_MapRGB(src->format, 1, 2, 3);
    set_raw_pixel(src, 2, 1, key);
    SDL_SetColorKey(src, SDL_SRCCOLORKEY, key);
    SDL_FillRect(dst, nullptr, 0x1234);
    video_scale(src, dst);
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 5; ++x) {
            const SDL_Color c = rgb_at(src, x, y);
            const Uint32 want =
                (x == 2 && y == 1) ? 0x1234 : SDL_MapRGB(dst->format, c.r, c.g, c.b);
            EXPECT_EQ(raw_pixel(dst, x, y), want) << x << ", " << y;
        }
    SDL_FreeSurface(src);
    SDL_FreeSurface(dst);
}

TEST(Scale, SizesOf32768AndMore) {
    // SDL makes surfaces up to 65535 rows high; wider ones only over pixels of one's own. Past
    // 32768 pixels the 16.16 positions pass 2^31: they must neither overflow nor read outside
    // the source.
    const std::pair<PixelFormat, Size> cases[] = {
        {PAL_RANDOM, {3, 40000, 1, 13333}}, {RGB565, {2, 40000, 1, 20000}},
        {RGB565, {2, 40000, 3, 13000}},     {BGR24, {3, 1, 1, 40000}},
        {PAL_332, {1, 3, 2, 65535}},
    };
    uint32_t seed = 500;
    for (const auto &[format, z] : cases)
        expect_same_as_reference(format, RGB565, z, seed++);

    // A row of 40000 palette indices, from a buffer of our own.
    std::vector<uint8_t> wide(40000);
    Lcg lcg{7};
    for (uint8_t &v : wide)
        v = uint8_t(lcg.next());
    SDL_Surface *src = SDL_CreateRGBSurfaceFrom(wide.data(), 40000, 1, 8, 40000, 0, 0, 0, 0);
    ASSERT_NE(src, nullptr) << SDL_GetError();
    video_set_palette(src);
    expect_scaled_like_reference(src, RGB565, 13333, 1, 8);
    SDL_FreeSurface(src);
}

TEST(Scale, HalvingFortyThousandRows) {
    // Rows 2y and 2y + 1 are averaged all the way down.
    SDL_Surface *src = make_surface(1, 40000, XRGB32);
    SDL_Surface *dst = make_surface(1, 20000, XRGB32);
    for (int y = 0; y < 40000; ++y)
        put_rgb(src, 0, y, Uint8(y), Uint8(y >> 8), 0);
    video_scale(src, dst);
    for (int y : {0, 1, 16383, 16384, 16385, 19999}) {
        const SDL_Color c = rgb_at(dst, 0, y);
        const int a = 2 * y, b = 2 * y + 1;
        EXPECT_EQ(c.r, ((a & 255) + (b & 255)) / 2) << y;
        EXPECT_EQ(c.g, ((a >> 8) + (b >> 8)) / 2) << y;
    }
    SDL_FreeSurface(src);
    SDL_FreeSurface(dst);
}

TEST(Scale, AccessorsForEachPixelSize) {
    const PixelFormat formats[] = {PAL_332, RGB565, BGR24, RGB24, ABGR32};
    for (const PixelFormat &f : formats) {
        SCOPED_TRACE(f.name);
        SDL_Surface *s = make_surface(3, 2, f);
        fill_random(s, 3);
        GetPixelFunc get = video_getpixel_func(s);
        PutPixelFunc put = video_putpixel_func(s);
        const SDL_Color c = get(s, 2, 1);
        const SDL_Color want = rgb_at(s, 2, 1);
        EXPECT_EQ(c.r, want.r);
        EXPECT_EQ(c.g, want.g);
        EXPECT_EQ(c.b, want.b);
        const uint32_t neighbour = raw_pixel(s, 1, 1);
        SDL_Color red{};
        red.r = 255;
        put(s, 2, 1, red);
        EXPECT_EQ(raw_pixel(s, 2, 1), SDL_MapRGB(s->format, 255, 0, 0));
        EXPECT_EQ(raw_pixel(s, 1, 1), neighbour);
        SDL_FreeSurface(s);
    }
}

TEST(Scale, InvalidBytesPerPixelEndsWithStatus255) {
    struct Case {
        bool bad_source, bad_destination;
        unsigned line;
    };
    // The reader is chosen first, so a bad source is reported even when both are bad.
    for (const Case c : {Case{true, false, 274}, Case{false, true, 258}, Case{true, true, 274}}) {
        const ChildResult r = run_child(
            [&] {
                SDL_Surface *src = make_surface(4, 4, RGB565);
                SDL_Surface *dst = make_surface(2, 2, RGB565);
                if (c.bad_source)
                    src->format->BytesPerPixel = 5;
                if (c.bad_destination)
                    dst->format->BytesPerPixel = 0;
                errno = 0;
                video_scale(src, dst);
            },
            true);
        EXPECT_EQ(r.status, 255);
        EXPECT_EQ(r.err, std::string(program_invocation_name) +
                             ":src/video:" + std::to_string(c.line) + ": Invalid BytesPerPixel\n");
    }
}

} // namespace
