// The display, image loading and sprite sheets, on 16-, 32- and 8-bit displays.
#include "path.h"
#include "platform/platform.h"
#include "support.h"
#include "video.h"
#include "video_support.h"

#include <SDL_image.h>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <errno.h>
#include <filesystem>
#include <gtest/gtest.h>
#include <png.h>
#include <vector>
#include <zlib.h>

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/lsan_interface.h>
#endif

namespace {

void ignore_leaks() {
#if defined(__SANITIZE_ADDRESS__)
    __lsan_disable();
#endif
}

std::string prog() {
    return program_invocation_name;
}

// The mode seam: records what was asked and opens the display at `forced_bpp` when it is set.
struct ModeRequest {
    int w = 0, h = 0, bpp = 0;
    Uint32 flags = 0;
};
ModeRequest last_mode;
int forced_bpp = 0;

SDL_Surface *recording_set_mode(int w, int h, int bpp, Uint32 flags) {
    last_mode = {w, h, bpp, flags};
    return SDL_SetVideoMode(w, h, forced_bpp ? forced_bpp : bpp, flags);
}

// Exactly representable colours on every display: the levels of the 3-3-2 palette (and 16-bit
// conversion truncates them the same way SDL_MapRGB does).
const Uint8 LEVELS[8] = {0, 36, 73, 109, 146, 182, 219, 255};
const Uint8 BLUES[4] = {0, 85, 170, 255};

struct Rgb8 {
    Uint8 r, g, b;
};

Rgb8 fixture_color(int x, int y) {
    return {LEVELS[(x * 3 + y) & 7], LEVELS[(x + y * 5) & 7], BLUES[(x ^ (y >> 1)) & 3]};
}

// Writes an RGB PNG of w x h whose pixel (x, y) is color(x, y).
template <class F> void write_image(const std::string &path, int w, int h, F color) {
    SDL_Surface *s = SDL_CreateRGBSurface(SDL_SWSURFACE, w, h, 24, 0xFF0000, 0xFF00, 0xFF, 0);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const Rgb8 c = color(x, y);
            put_rgb(s, x, y, c.r, c.g, c.b);
        }
    ASSERT_TRUE(save_png(s, path));
    SDL_FreeSurface(s);
}

// Runs with the display at the depth of the parameter.
class Display : public ::testing::TestWithParam<int> {
  protected:
    ScratchDir dir;

    void SetUp() override {
        forced_bpp = GetParam();
        video_set_mode = recording_set_mode;
        ASSERT_NE(video_init(0), nullptr);
        ASSERT_EQ(video_screen->format->BitsPerPixel, GetParam());
    }
    void TearDown() override {
        video_set_mode = platform_set_mode;
        video_present = platform_present;
        forced_bpp = 0;
        if (sprite_cache) {
            testing::internal::CaptureStdout();
            video_free_sprites();
            testing::internal::GetCapturedStdout();
        }
    }

    Uint32 screen_pixel(int x, int y) { return raw_pixel(video_screen, x, y); }
    Uint32 map(Rgb8 c) { return SDL_MapRGB(video_screen->format, c.r, c.g, c.b); }
};

INSTANTIATE_TEST_SUITE_P(Depths, Display, ::testing::Values(16, 32, 8),
                         [](const auto &info) { return std::to_string(info.param) + "bit"; });

// ---------------------------------------------------------------------------------------------
// The display

TEST(VideoInit, ModeAndFlags) {
    struct Case {
        uint8_t fullscreen;
        Uint32 flags;
    };
    video_set_mode = recording_set_mode;
    for (const Case c : {Case{0, 0x50000001}, Case{1, 0xD0000001}, Case{0x80, 0xD0000001}}) {
        SDL_Surface *screen = video_init(c.fullscreen);
        EXPECT_EQ(last_mode.flags, c.flags) << int(c.fullscreen);
        EXPECT_EQ(last_mode.w, 320);
        EXPECT_EQ(last_mode.h, 240);
        EXPECT_EQ(last_mode.bpp, 16);
        EXPECT_EQ(screen, video_screen);
        EXPECT_EQ(screen, SDL_GetVideoSurface());
    }
    video_set_mode = platform_set_mode;
}

TEST(VideoInit, PaletteOnlyAtOneBytePerPixel) {
    video_set_mode = recording_set_mode;
    forced_bpp = 8;
    video_init(0);
    ASSERT_NE(video_screen->format->palette, nullptr);
    const SDL_Color *pal = video_screen->format->palette->colors;
    struct Entry {
        int index;
        Uint8 r, g, b;
    };
    for (const Entry e : {Entry{0, 0, 0, 0}, Entry{0xFF, 255, 255, 255}, Entry{0xE0, 255, 0, 0},
                          Entry{0x1C, 0, 255, 0}, Entry{0x03, 0, 0, 255},
                          Entry{0x92, 146, 146, 170}, Entry{0x49, 73, 73, 85}}) {
        EXPECT_EQ(pal[e.index].r, e.r) << e.index;
        EXPECT_EQ(pal[e.index].g, e.g) << e.index;
        EXPECT_EQ(pal[e.index].b, e.b) << e.index;
    }
    for (int level = 0; level < 8; ++level)
        EXPECT_EQ(pal[level << 5].r, LEVELS[level]);

    forced_bpp = 0;
    video_init(0);
    EXPECT_EQ(video_screen->format->palette, nullptr);
    video_set_mode = platform_set_mode;
}

int print_present(SDL_Surface *) {
    std::puts("present");
    return 0;
}

TEST(VideoInit, StartsVideoAndRegistersVideoFreeOnce) {
    const ChildResult r = run_child([] {
        if (SDL_WasInit(SDL_INIT_VIDEO))
            SDL_QuitSubSystem(SDL_INIT_VIDEO);
        video_present = print_present;
        video_init(0);
        // Handlers run last-registered first: this one must see the display still open, and
        // video_free must blank it once after it.
        std::atexit([] { std::puts(video_screen ? "screen open" : "screen closed"); });
        video_init(1);
        std::exit(0);
    });
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.output, "screen open\npresent\npresent\n");
}

SDL_Surface *failing_set_mode(int, int, int, Uint32) {
    SDL_SetError("Couldn't set %dx%d video mode", 320, 240);
    errno = ENODEV;
    return nullptr;
}

TEST(VideoInit, FailuresAreFatal) {
    const ChildResult no_driver = run_child(
        [] {
            if (SDL_WasInit(SDL_INIT_VIDEO))
                SDL_QuitSubSystem(SDL_INIT_VIDEO);
            setenv("SDL_VIDEODRIVER", "no-such-driver", 1);
            video_init(1);
        },
        true);
    EXPECT_EQ(no_driver.status, 1);
    EXPECT_EQ(no_driver.err, prog() + ":src/video:55: No available video device\n");

    const ChildResult no_mode = run_child(
        [] {
            video_set_mode = failing_set_mode;
            video_init(1);
        },
        true);
    EXPECT_EQ(no_mode.status, 1);
    EXPECT_EQ(no_mode.err,
              prog() + ":src/video:65: Couldn't set 320x240 video mode: No such device\n");
}

std::vector<bool> presents_blank; // one entry per present: was the whole screen 0?

int record_present(SDL_Surface *screen) {
    bool blank = true;
    for (int y = 0; y < screen->h; ++y)
        for (int x = 0; x < screen->w; ++x)
            blank = blank && raw_pixel(screen, x, y) == 0;
    presents_blank.push_back(blank);
    return -1;
}

TEST_P(Display, FreeBlanksBothBuffersOnce) {
    SDL_FillRect(video_screen, nullptr, 0xFFFFFFFF);
    presents_blank.clear();
    video_present = record_present;
    EXPECT_EQ(video_flip(), -1);
    video_free();
    EXPECT_EQ(presents_blank, (std::vector<bool>{false, true, true}));
    EXPECT_EQ(video_screen, nullptr);
    video_free();
    EXPECT_EQ(presents_blank.size(), 3u);
}

TEST_P(Display, FreeAfterSdlShutDownTouchesNothing) {
    const ChildResult r = run_child([] {
        video_present = print_present;
        SDL_Quit();
        video_free();
        std::puts(video_screen ? "screen kept" : "screen forgotten");
        std::exit(0);
    });
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.output, "screen forgotten\n");
}

// ---------------------------------------------------------------------------------------------
// Images

TEST_P(Display, LoadImageSizes) {
    const std::string file = dir.path + "/image.png";
    write_image(file, 320, 240, fixture_color);
    struct Case {
        int w, h;           // asked for
        int want_w, want_h; // result
    };
    const Case cases[] = {
        {0, 0, 320, 240},    {-3, -4, 320, 240}, {320, 240, 320, 240},
        {-5, 100, 320, 100}, {160, 0, 160, 240}, {400, 300, 400, 300},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::to_string(c.w) + "x" + std::to_string(c.h));
        SDL_Surface *image = video_load_image(file.c_str(), c.w, c.h);
        ASSERT_NE(image, nullptr);
        ASSERT_EQ(image->w, c.want_w);
        ASSERT_EQ(image->h, c.want_h);
        const SDL_PixelFormat *got = image->format, *display = video_screen->format;
        EXPECT_EQ(got->BitsPerPixel, display->BitsPerPixel);
        EXPECT_EQ(got->Rmask, display->Rmask);
        EXPECT_EQ(got->Gmask, display->Gmask);
        EXPECT_EQ(got->Bmask, display->Bmask);
        if (c.want_w == 320 && c.want_h == 240) {
            for (int y = 0; y < 240; y += 7)
                for (int x = 0; x < 320; x += 3)
                    ASSERT_EQ(raw_pixel(image, x, y), map(fixture_color(x, y))) << x << ", " << y;
        } else {
            // The other sizes come through the rescaler, from the image as decoded.
            SDL_Surface *decoded = IMG_Load(file.c_str());
            SDL_Surface *want = make_surface(c.want_w, c.want_h,
                                             {"display", display->BitsPerPixel, display->Rmask,
                                              display->Gmask, display->Bmask, display->Amask});
            reference_scale(decoded, want);
            EXPECT_EQ(first_difference(image, want), "");
            SDL_FreeSurface(decoded);
            SDL_FreeSurface(want);
        }
        SDL_FreeSurface(image);
    }
}

// Writes a PNG of w x h, 8 bits a channel: colour type PNG_COLOR_TYPE_PALETTE (a palette built
// from the colours) or PNG_COLOR_TYPE_RGBA (alpha varying over the picture).
void write_png(const std::string &path, int w, int h, int colour_type, Rgb8 (*color)(int, int)) {
    FILE *f = std::fopen(path.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    ASSERT_EQ(setjmp(png_jmpbuf(png)), 0);
    png_init_io(png, f);
    png_set_IHDR(png, info, png_uint_32(w), png_uint_32(h), 8, colour_type, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    std::vector<png_color> palette;
    std::vector<std::vector<png_byte>> rows(static_cast<size_t>(h));
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const Rgb8 c = color(x, y);
            if (colour_type == PNG_COLOR_TYPE_PALETTE) {
                size_t i = 0;
                while (i < palette.size() &&
                       (palette[i].red != c.r || palette[i].green != c.g || palette[i].blue != c.b))
                    ++i;
                if (i == palette.size())
                    palette.push_back({c.r, c.g, c.b});
                rows[size_t(y)].push_back(png_byte(i));
            } else {
                rows[size_t(y)].insert(rows[size_t(y)].end(),
                                       {c.r, c.g, c.b, png_byte((x * 37 + y * 11) & 0xFF)});
            }
        }
    if (colour_type == PNG_COLOR_TYPE_PALETTE) {
        ASSERT_LE(palette.size(), 256u);
        png_set_PLTE(png, info, palette.data(), int(palette.size()));
    }
    png_write_info(png, info);
    for (auto &row : rows)
        png_write_row(png, row.data());
    png_write_end(png, info);
    png_destroy_write_struct(&png, &info);
    std::fclose(f);
}

// A palettized PNG and a PNG with an alpha channel load as the colours they hold, alpha dropped.
TEST_P(Display, PalettizedAndRgbaPngsLoadAsTheirColours) {
    for (int type : {PNG_COLOR_TYPE_PALETTE, PNG_COLOR_TYPE_RGBA}) {
        SCOPED_TRACE(type == PNG_COLOR_TYPE_PALETTE ? "palette" : "RGBA");
        const std::string file = dir.path + "/image.png";
        write_png(file, 40, 30, type, fixture_color);
        SDL_Surface *image = video_load_image(file.c_str(), 0, 0);
        ASSERT_EQ(image->w, 40);
        ASSERT_EQ(image->h, 30);
        EXPECT_EQ(image->format->BitsPerPixel, video_screen->format->BitsPerPixel);
        SDL_LockSurface(image);
        for (int y = 0; y < 30; ++y)
            for (int x = 0; x < 40; ++x)
                ASSERT_EQ(raw_pixel(image, x, y), map(fixture_color(x, y))) << x << ", " << y;
        SDL_UnlockSurface(image);
        SDL_FreeSurface(image);
    }
}

TEST_P(Display, LoadImageFailures) {
    const std::string missing = dir.path + "/missing.png", garbage = dir.path + "/garbage.png";
    const std::string good = dir.path + "/image.png";
    write_file(garbage, "this is not an image\n");
    write_image(good, 4, 4, fixture_color);
    // The start of a PNG file declaring w x h: the signature and the header chunk (what follows
    // is never read).
    const auto png_header = [&](uint32_t w, uint32_t h) {
        std::string bytes("\x89PNG\r\n\x1a\n\0\0\0\x0dIHDR", 16);
        for (uint32_t v : {w, h})
            for (int shift = 24; shift >= 0; shift -= 8)
                bytes += char(v >> shift);
        bytes += std::string("\x08\x02\0\0\0", 5) + std::string(4, '\0');
        const std::string path = dir.path + "/" + std::to_string(w) + "x" + std::to_string(h);
        write_file(path, bytes);
        return path;
    };
    // An 8-bit palette image of 16 x 16 whose palette holds 2 colours and whose pixels index
    // 0 to 255.
    const std::string beyond = dir.path + "/beyond.png";
    {
        const auto chunk = [](const std::string &type, const std::string &payload) {
            std::string c;
            for (int shift = 24; shift >= 0; shift -= 8)
                c += char(payload.size() >> shift);
            c += type + payload;
            const uLong crc =
                crc32(crc32(0, nullptr, 0), reinterpret_cast<const Bytef *>(c.data() + 4),
                      uInt(c.size() - 4));
            for (int shift = 24; shift >= 0; shift -= 8)
                c += char(crc >> shift);
            return c;
        };
        std::string rows;
        for (int y = 0; y < 16; ++y) {
            rows += '\0';
            for (int x = 0; x < 16; ++x)
                rows += char(y * 16 + x);
        }
        std::string packed(compressBound(uLong(rows.size())), '\0');
        uLongf n = uLongf(packed.size());
        ASSERT_EQ(compress(reinterpret_cast<Bytef *>(&packed[0]), &n,
                           reinterpret_cast<const Bytef *>(rows.data()), uLong(rows.size())),
                  Z_OK);
        packed.resize(n);
        write_file(beyond,
                   std::string("\x89PNG\r\n\x1a\n", 8) +
                       chunk("IHDR", std::string("\0\0\0\x10\0\0\0\x10\x08\x03\0\0\0", 13)) +
                       chunk("PLTE", std::string("\0\0\0\xff\xff\xff", 6)) + chunk("IDAT", packed) +
                       chunk("IEND", ""));
    }
    const std::string gif = dir.path + "/gif.png";
    write_file(gif, std::string("GIF89a\xff\xff\x01\0", 10));
    // data_path refuses the name; SDL keeps only the start of its long message.
    const std::string long_name(5000, 'a');
    ASSERT_EQ(data_path(long_name.c_str()), nullptr);
    const std::string too_long = SDL_GetError();
    ASSERT_EQ(too_long.rfind("Path of aaaa", 0), 0u);
    struct Case {
        std::string name;
        int w;
        unsigned line;
        std::string message;
    };
    const Case cases[] = {
        {missing, 0, 80, "Couldn't open " + missing + ": No such file or directory"},
        // Only PNG images are decoded, and only those of a size the game can hold.
        {garbage, 0, 80, garbage + ": not a PNG image"},
        {gif, 0, 80, gif + ": not a PNG image"},
        {png_header(16384, 1), 0, 80, dir.path + "/16384x1: 16384x1 is too large"},
        {png_header(16383, 65535), 0, 80, dir.path + "/16383x65535: 16383x65535 is too large"},
        {png_header(1449, 1449), 0, 80, dir.path + "/1449x1449: 1449x1449 is too large"},
        {long_name, 0, 80, too_long + ": File name too long"},
        // libpng loads pixels that index beyond the palette; the game refuses the image.
        {beyond, 0, 80, beyond + ": palette index 2 beyond its 2 colours"},
        // SDL 1.2 makes no surface 16384 pixels wide.
        {good, 16384, 94, "Width or height is too large"},
    };
    for (const Case &c : cases) {
        const ChildResult r = run_child([&] { video_load_image(c.name.c_str(), c.w, 0); }, true);
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.err, prog() + ":src/video:" + std::to_string(c.line) + ": " + c.message + "\n");
        EXPECT_EQ(r.out, "");
    }
}

// ---------------------------------------------------------------------------------------------
// What the PNG check lets libpng inflate and keep

// A PNG chunk: length, type, payload, CRC.
std::string png_chunk(const std::string &type, const std::string &payload) {
    std::string s;
    const uint32_t n = uint32_t(payload.size());
    for (int shift = 24; shift >= 0; shift -= 8)
        s += char(n >> shift);
    s += type + payload;
    uLong crc = crc32(0, nullptr, 0);
    crc = crc32(crc, reinterpret_cast<const Bytef *>(s.data() + 4), uInt(4 + payload.size()));
    for (int shift = 24; shift >= 0; shift -= 8)
        s += char(crc >> shift);
    return s;
}

std::string packed(const std::string &data, int level) {
    std::string out(compressBound(uLong(data.size())), '\0');
    uLongf n = uLongf(out.size());
    compress2(reinterpret_cast<Bytef *>(&out[0]), &n, reinterpret_cast<const Bytef *>(data.data()),
              uLong(data.size()), level);
    return out.substr(0, n);
}

struct PngFormat {
    int w, h, depth, colour_type, interlace, level;
};

// A PNG written by libpng of noise in `f`, compressed at its level (0: stored, the largest image
// data an encoder writes).
std::string libpng_image(const PngFormat &f) {
    std::string out;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        return "";
    }
    png_set_write_fn(
        png, &out,
        [](png_structp p, png_bytep data, png_size_t n) {
            static_cast<std::string *>(png_get_io_ptr(p))
                ->append(reinterpret_cast<char *>(data), n);
        },
        nullptr);
    png_set_compression_level(png, f.level);
    png_set_IHDR(png, info, png_uint_32(f.w), png_uint_32(f.h), f.depth, f.colour_type, f.interlace,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    std::vector<png_color> palette(256);
    for (int i = 0; i < 256; ++i)
        palette[size_t(i)] = {png_byte(i), png_byte(255 - i), png_byte(i * 7)};
    if (f.colour_type == PNG_COLOR_TYPE_PALETTE)
        png_set_PLTE(png, info, palette.data(), 1 << f.depth);
    png_write_info(png, info);
    const size_t row_bytes = png_get_rowbytes(png, info);
    std::vector<std::vector<png_byte>> rows(size_t(f.h), std::vector<png_byte>(row_bytes));
    Lcg lcg{uint32_t(f.w * 31 + f.depth)};
    for (auto &row : rows)
        for (auto &b : row)
            b = png_byte(lcg.next());
    std::vector<png_bytep> pointers;
    for (auto &row : rows)
        pointers.push_back(row.data());
    png_write_image(png, pointers.data());
    png_write_end(png, info);
    png_destroy_write_struct(&png, &info);
    return out;
}

// The PNG with `chunks` put right after its header chunk.
std::string with_chunks(const std::string &png, const std::string &chunks) {
    return png.substr(0, 33) + chunks + png.substr(33);
}

// The PNG with its image data replaced by one chunk of `data`, or by two: the first `split` bytes
// and the rest.
std::string with_image_data(const std::string &png, const std::string &data,
                            size_t split = std::string::npos) {
    std::string out = png.substr(0, 8);
    bool put = false;
    for (size_t pos = 8; pos < png.size();) {
        const uint32_t n = uint32_t(uint8_t(png[pos])) << 24 |
                           uint32_t(uint8_t(png[pos + 1])) << 16 |
                           uint32_t(uint8_t(png[pos + 2])) << 8 | uint8_t(png[pos + 3]);
        if (png.compare(pos + 4, 4, "IDAT") != 0)
            out += png.substr(pos, 12 + n);
        else if (!put) {
            out += png_chunk("IDAT", data.substr(0, split));
            if (split < data.size())
                out += png_chunk("IDAT", data.substr(split));
            put = true;
        }
        pos += 12 + n;
    }
    return out;
}

// The unpacked rows of an 8-bit RGB image of w x h (filter byte 0, then noise).
std::string rgb_rows(int w, int h) {
    std::string rows;
    Lcg lcg{7};
    for (int y = 0; y < h; ++y) {
        rows += '\0';
        for (int x = 0; x < 3 * w; ++x)
            rows += char(lcg.next());
    }
    return rows;
}

// A zlib stream of `rows` in one stored block that is not the last, then the deflate bits of
// `tail` (an empty tail leaves the stream without a last block).
std::string rows_then(const std::string &rows, const std::vector<std::pair<uint32_t, int>> &tail) {
    std::string s("\x78\x01\x00", 3);
    const size_t n = rows.size();
    s += char(n & 0xFF);
    s += char(n >> 8);
    s += char(~n & 0xFF);
    s += char((~n >> 8) & 0xFF);
    s += rows;
    // Each pair is a value and its width: a positive width puts the value's bits least
    // significant first (header fields), a negative one most significant first (Huffman codes).
    uint32_t bits = 0;
    int count = 0;
    for (const auto &field : tail) {
        const int width = field.second < 0 ? -field.second : field.second;
        for (int i = 0; i < width; ++i) {
            const int bit = field.second < 0 ? width - 1 - i : i;
            bits |= ((field.first >> bit) & 1u) << count;
            if (++count == 8) {
                s += char(bits);
                bits = 0;
                count = 0;
            }
        }
    }
    if (count > 0)
        s += char(bits);
    return s;
}

// A last block of dynamic codes: literals 0 and the end of the block with one bit each, a single
// distance code of `distance_bits` bits (an incomplete code), then 64 literal zeros.
std::vector<std::pair<uint32_t, int>> single_distance_code(uint32_t distance_bits) {
    // The code lengths' code: 0 as 10, 1 as 11, 2 as 0.
    std::vector<std::pair<uint32_t, int>> t = {{1, 1}, {2, 2}, {0, 5}, {0, 5}, {14, 4}};
    static const int ORDER[18] = {16, 17, 18, 0, 8, 7, 9, 6, 10, 5, 11, 4, 12, 3, 13, 2, 14, 1};
    for (int symbol : ORDER)
        t.push_back({uint32_t(symbol == 2 ? 1 : symbol <= 1 ? 2 : 0), 3});
    const std::pair<uint32_t, int> zero = {2, -2}, one = {3, -2}, two = {0, -1};
    t.push_back(one); // literal 0
    for (int i = 1; i < 256; ++i)
        t.push_back(zero);
    t.push_back(one); // end of block
    t.push_back(distance_bits == 1 ? one : two);
    for (int i = 0; i < 8; ++i)
        t.push_back({0, 8});
    return t;
}

// What zlib, handed all of `stream`, inflates it to before it stops.
uLong zlib_inflated(const std::string &stream) {
    z_stream z{};
    EXPECT_EQ(inflateInit(&z), Z_OK);
    std::vector<Bytef> out(1 << 16);
    z.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(stream.data()));
    z.avail_in = uInt(stream.size());
    int ret;
    do {
        z.next_out = out.data();
        z.avail_out = uInt(out.size());
        ret = inflate(&z, Z_NO_FLUSH);
    } while (ret == Z_OK);
    const uLong total = z.total_out;
    inflateEnd(&z);
    return total;
}

// `data` packed by zlib at `level` with `strategy`, flushed as `flush` says every `every` bytes.
std::string deflated(const std::string &data, int level, int strategy, int flush, size_t every) {
    z_stream z{};
    EXPECT_EQ(deflateInit2(&z, level, Z_DEFLATED, 15, 8, strategy), Z_OK);
    std::string out;
    std::vector<Bytef> buf(1 << 16);
    for (size_t at = 0; at <= data.size(); at += every) {
        const bool last = at + every >= data.size();
        z.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(data.data() + at));
        z.avail_in = uInt(last ? data.size() - at : every);
        int ret;
        do {
            z.next_out = buf.data();
            z.avail_out = uInt(buf.size());
            ret = deflate(&z, last ? Z_FINISH : flush);
            out.append(reinterpret_cast<char *>(buf.data()), buf.size() - z.avail_out);
        } while (z.avail_out == 0 || (last && ret != Z_STREAM_END));
        if (last)
            break;
    }
    deflateEnd(&z);
    return out;
}

// The counter finds what zlib finds, over streams of every kind of block (stored, fixed and
// dynamic codes, long and short matches, flushed at odd places) cut into image data chunks of
// every size around the pieces it reads: the whole stream within its exact size and not within one
// byte less, and cut short anywhere, more than a limit exactly when zlib inflates what is there to
// more.
TEST(PngCheck, CountsAsZlibInflates) {
    // Rows of a picture: runs, gradients and noise, as images are.
    std::string rows;
    Lcg lcg{99};
    for (int y = 0; y < 120; ++y) {
        rows += char(y % 5);
        for (int x = 0; x < 480; ++x)
            rows += char(x < 150 ? x / 40 : x < 300 ? (x * y) >> 4 : int(lcg.next() % 7));
    }
    struct Stream {
        const char *what;
        int level, strategy, flush;
        size_t every;
    };
    const Stream streams[] = {
        {"default", 6, Z_DEFAULT_STRATEGY, Z_NO_FLUSH, 1 << 30},
        {"best", 9, Z_DEFAULT_STRATEGY, Z_NO_FLUSH, 1 << 30},
        {"stored", 0, Z_DEFAULT_STRATEGY, Z_NO_FLUSH, 1 << 30},
        {"fixed codes", 6, Z_FIXED, Z_NO_FLUSH, 1 << 30},
        {"literals only", 6, Z_HUFFMAN_ONLY, Z_NO_FLUSH, 1 << 30},
        {"runs", 6, Z_RLE, Z_NO_FLUSH, 1 << 30},
        {"flushed every 961 bytes", 1, Z_DEFAULT_STRATEGY, Z_SYNC_FLUSH, 961},
        {"a full flush every 5000 bytes", 6, Z_FILTERED, Z_FULL_FLUSH, 5000},
        {"a block every 37 bytes", 6, Z_DEFAULT_STRATEGY, Z_BLOCK, 37},
    };
    for (const Stream &st : streams) {
        const std::string stream = deflated(rows, st.level, st.strategy, st.flush, st.every);
        ASSERT_EQ(zlib_inflated(stream), rows.size()) << st.what;
        for (size_t chunk : {size_t(1), size_t(7), size_t(4095), size_t(4097), size_t(1) << 30}) {
            SCOPED_TRACE(std::string(st.what) + ", chunks of " + std::to_string(chunk));
            // Cut short at several places, and whole.
            for (size_t cut :
                 {stream.size() / 3, stream.size() * 2 / 3, stream.size() - 9, stream.size()}) {
                const std::string part = stream.substr(0, cut);
                std::string png = png_chunk("IHDR", std::string(13, '\0'));
                for (size_t at = 0; at < part.size(); at += chunk)
                    png += png_chunk("IDAT", part.substr(at, chunk));
                png += png_chunk("IEND", "");
                const uLong zlib_out = zlib_inflated(part);
                SDL_RWops *rw = SDL_RWFromConstMem(png.data(), int(png.size()));
                const auto count = [&](uint32_t limit) {
                    return video_inflate_count(rw, uint32_t(png.size()), 25, limit);
                };
                if (cut == stream.size()) {
                    EXPECT_EQ(count(uint32_t(rows.size())), VIDEO_INFLATE_WITHIN);
                    EXPECT_EQ(count(uint32_t(rows.size()) - 1), VIDEO_INFLATE_MORE);
                    EXPECT_EQ(count(0), VIDEO_INFLATE_MORE);
                } else {
                    EXPECT_EQ(count(uint32_t(zlib_out)), VIDEO_INFLATE_UNREADABLE) << cut;
                    EXPECT_EQ(count(uint32_t(zlib_out) - 1), VIDEO_INFLATE_MORE) << cut;
                }
                SDL_RWclose(rw);
            }
        }
    }
}

// Counting stops where zlib stops at a distance back past the start of the stream, in the middle
// of a long block as at its end: 1000 bytes of rows, then a block of fixed codes with a match of
// 3 bytes `distance` back and 64 literals.
TEST(PngCheck, StopsAtADistanceBackPastTheStart) {
    const std::string rows = rgb_rows(333, 1).substr(0, 1000);
    for (uint32_t distance : {1000u, 1001u}) {
        SCOPED_TRACE(distance);
        // The last block, of fixed codes: length 3 (code 257), distance code 19 (769 and 8 extra
        // bits), literal zeros, the end of the block.
        std::vector<std::pair<uint32_t, int>> tail = {
            {1, 1}, {1, 2}, {1, -7}, {19, -5}, {distance - 769, 8}};
        for (int i = 0; i < 64; ++i)
            tail.push_back({0x30, -8});
        tail.push_back({0, -7});
        const std::string stream = rows_then(rows, tail);
        const bool valid = distance <= rows.size();
        ASSERT_EQ(zlib_inflated(stream), valid ? 1067u : 1000u);
        std::string png = png_chunk("IHDR", std::string(13, '\0')) + png_chunk("IDAT", stream) +
                          png_chunk("IEND", "");
        SDL_RWops *rw = SDL_RWFromConstMem(png.data(), int(png.size()));
        const auto count = [&](uint32_t limit) {
            return video_inflate_count(rw, uint32_t(png.size()), 25, limit);
        };
        EXPECT_EQ(count(1067), valid ? VIDEO_INFLATE_WITHIN : VIDEO_INFLATE_UNREADABLE);
        EXPECT_EQ(count(valid ? 1066 : 999), VIDEO_INFLATE_MORE);
        SDL_RWclose(rw);
    }
}

TEST(PngCheck, BoundsWhatLibpngInflatesAndKeeps) {
    const std::string small = libpng_image({8, 8, 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE, 6});
    ASSERT_FALSE(small.empty());
    const auto empty_chunks = [](int n) {
        std::string s;
        for (int i = 0; i < n; ++i)
            s += png_chunk("prVt", "");
        return s;
    };
    const auto text = [](const char *type, const std::string &head, size_t total) {
        return png_chunk(type, head + std::string(total - head.size(), 'x'));
    };
    // Compressed text of exactly n bytes in all (a stored stream of n - 11 bytes after a keyword).
    const auto ztxt = [](size_t n) {
        return png_chunk("zTXt",
                         std::string("Comment\0\0", 9) + packed(std::string(n - 20, 'y'), 0));
    };
    const std::string rows = rgb_rows(8, 8);
    struct Case {
        const char *what;
        std::string file;
        std::string refusal;         // after "x.png: "; "" when the image is let through
        bool libpng_refuses = false; // what is let through decodes, unless libpng refuses it
    };
    // The last block: stored, 65535 bytes.
    const std::vector<std::pair<uint32_t, int>> stored_65535 = {
        {1, 1}, {0, 2}, {0, 5}, {0xFFFF, 16}, {0, 16}};
    const Case cases[] = {
        // Image data by what the declared image needs, at worst stored, whatever its format.
        {"8-bit RGB", small, ""},
        {"stored 16-bit RGBA, interlaced",
         libpng_image({37, 23, 16, PNG_COLOR_TYPE_RGBA, PNG_INTERLACE_ADAM7, 0}), ""},
        {"stored 1-bit grey, interlaced",
         libpng_image({61, 5, 1, PNG_COLOR_TYPE_GRAY, PNG_INTERLACE_ADAM7, 0}), ""},
        {"stored 4-bit palette",
         libpng_image({13, 300, 4, PNG_COLOR_TYPE_PALETTE, PNG_INTERLACE_NONE, 0}), ""},
        {"stored 16-bit grey and alpha 1 x 1000",
         libpng_image({1, 1000, 16, PNG_COLOR_TYPE_GRAY_ALPHA, PNG_INTERLACE_NONE, 0}), ""},
        {"stored rows, one row flushed at a time",
         with_image_data(
             small, packed(rows.substr(0, 25), 0).substr(0, 2) +
                        [&] {
                            // Every row a stored block of its own, the last one final, then the
                            // checksum.
                            std::string s;
                            for (int y = 0; y < 8; ++y) {
                                s += char(y == 7 ? 1 : 0);
                                s += std::string("\x19\0\xe6\xff", 4);
                                s += rows.substr(size_t(y) * 25, 25);
                            }
                            const uLong check = adler32(
                                adler32(0, nullptr, 0),
                                reinterpret_cast<const Bytef *>(rows.data()), uInt(rows.size()));
                            for (int shift = 24; shift >= 0; shift -= 8)
                                s += char(check >> shift);
                            return s;
                        }()),
         ""},
        {"rows followed by 2000 packed bytes",
         with_image_data(small, packed(rows + rgb_rows(40, 16), 9)),
         "more image data than 8x8 needs"},
        // Image data inflate to no more than the rows, however few bytes they take.
        {"rows and one byte more, packed", with_image_data(small, packed(rows + '\0', 9)),
         "image data that inflate to more than 8x8 needs"},
        {"rows and one byte more, stored", with_image_data(small, packed(rows + '\0', 0)),
         "image data that inflate to more than 8x8 needs"},
        {"rows and 512 KiB of zeros",
         with_image_data(small, packed(rows + std::string(512 * 1024, '\0'), 9)),
         "image data that inflate to more than 8x8 needs"},
        {"rows packed as zlib packs them", with_image_data(small, packed(rows, 9)), ""},
        // Counting stops where zlib stops: at an incomplete code other than a single code of one
        // bit (libpng warns after the last row, in an image data chunk of its own, and loads),
        // and at the end of the data within a stored block.
        {"rows, then literals under a single 1-bit distance code",
         with_image_data(small, rows_then(rows, single_distance_code(1)), 207),
         "image data that inflate to more than 8x8 needs"},
        {"rows, then literals under a single 2-bit distance code",
         with_image_data(small, rows_then(rows, single_distance_code(2)), 207), ""},
        {"100 bytes of rows, then a stored block of 65535 bytes that holds 50",
         with_image_data(small,
                         rows_then(rows.substr(0, 100), stored_65535) + std::string(50, '\0')),
         "", true},
        {"100 bytes of rows, then a stored block of 65535 bytes that holds 101",
         with_image_data(small,
                         rows_then(rows.substr(0, 100), stored_65535) + std::string(101, '\0')),
         "image data that inflate to more than 8x8 needs"},
        // Chunks: at most 4096 before IEND.
        {"4096 chunks", with_chunks(small, empty_chunks(4094)), ""},
        {"4097 chunks", with_chunks(small, empty_chunks(4095)), "more than 4096 chunks"},
        // Metadata: 64 KiB, of which 4 KiB compressed.
        {"64 KiB of text",
         with_chunks(small, text("tEXt", std::string("Comment\0", 8), 32768) +
                                text("iTXt", std::string("XML\0\0\0\0\0", 8), 32768)),
         ""},
        {"64 KiB + 1 of text",
         with_chunks(small, text("tEXt", std::string("Comment\0", 8), 32768) +
                                text("tEXt", std::string("Comment\0", 8), 32769)),
         "more than 64 KiB of metadata"},
        {"4 KiB of compressed text", with_chunks(small, ztxt(2048) + ztxt(2048)), ""},
        {"4 KiB + 1 of compressed text", with_chunks(small, ztxt(2048) + ztxt(2049)),
         "more than 4 KiB of compressed metadata"},
        {"compressed iTXt", with_chunks(small, text("iTXt", std::string("XML\0\1\0\0\0", 8), 4097)),
         "more than 4 KiB of compressed metadata"},
        {"a profile", with_chunks(small, text("iCCP", std::string("ICC\0\0", 5), 4097)),
         "more than 4 KiB of compressed metadata"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_GT(c.file.size(), 33u);
        SDL_RWops *rw = SDL_RWFromConstMem(c.file.data(), int(c.file.size()));
        SDL_SetError("no refusal");
        const bool ok = video_png_ok(rw, "x.png");
        EXPECT_EQ(ok, c.refusal.empty());
        if (!ok) {
            EXPECT_EQ(SDL_GetError(), "x.png: " + c.refusal);
        } else {
            SDL_Surface *image = IMG_LoadPNG_RW(rw);
            EXPECT_EQ(image == nullptr, c.libpng_refuses) << SDL_GetError();
            SDL_FreeSurface(image);
        }
        SDL_RWclose(rw);
    }
}

// ---------------------------------------------------------------------------------------------
// Sprite sheets

// The raw pixel of a loaded sheet, which SDL keeps run-length encoded until it is locked.
Uint32 sheet_pixel(Sprites *s, int x, int y) {
    SDL_LockSurface(s->image);
    const Uint32 v = raw_pixel(s->image, x, y);
    SDL_UnlockSurface(s->image);
    return v;
}

Rgb8 noise_color(int x, int y) {
    Lcg lcg{uint32_t(x * 7919 + y * 104729 + 1)};
    lcg.next();
    Rgb8 c{LEVELS[lcg.next() & 7], LEVELS[lcg.next() & 7], BLUES[lcg.next() & 3]};
    if (c.r == 255 && c.g == 0 && c.b == 255)
        c.g = 36; // magenta would be transparent
    return c;
}

TEST_P(Display, SpritesLoadOncePerName) {
    const std::string file = dir.path + "/numbers.png";
    write_image(file, 176, 20, noise_color);
    testing::internal::CaptureStdout();
    Sprites *first = video_load_sprites(file.c_str(), 16, 20, 0);
    Sprites *again = video_load_sprites(file.c_str(), 8, 8, 3);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "Loading sprites: " + file + "\n");
    ASSERT_EQ(first, again);
    EXPECT_EQ(first->w, 16);
    EXPECT_EQ(first->h, 20);
    EXPECT_EQ(first->first, 0);
    EXPECT_EQ(cache_find(sprite_cache, file.c_str()), first);
    const SDL_PixelFormat *f = first->image->format;
    EXPECT_EQ(f->BitsPerPixel, video_screen->format->BitsPerPixel);
    EXPECT_TRUE(first->image->flags & SDL_SRCCOLORKEY);
    EXPECT_EQ(f->colorkey, SDL_MapRGB(f, 255, 0, 255));
}

TEST_P(Display, FrameRectangles) {
    struct Case {
        int sheet_w, sheet_h, code;
        int x, y, w; // the source rectangle after clipping to the sheet
    };
    const Case cases[] = {
        {176, 40, 10, 160, 0, 16}, {176, 40, 11, 0, 20, 16}, {32, 60, 3, 16, 20, 16},
        {100, 40, 6, 96, 0, 4},    {100, 40, 7, 12, 20, 16},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::to_string(c.sheet_w) + " wide, code " + std::to_string(c.code));
        const std::string file = dir.path + "/sheet" + std::to_string(c.sheet_w) + ".png";
        write_image(file, c.sheet_w, c.sheet_h, noise_color);
        testing::internal::CaptureStdout();
        Sprites *s = video_load_sprites(file.c_str(), 16, 20, 0);
        testing::internal::GetCapturedStdout();
        const Uint32 marker = map({1, 2, 3});
        SDL_FillRect(video_screen, nullptr, marker);
        EXPECT_EQ(video_draw_sprite(s, c.code, 40, 50, video_screen), 0);
        for (int y = 0; y < 28; ++y)
            for (int x = 0; x < 24; ++x) {
                const bool inside = x < c.w && y < 20;
                const Uint32 want = inside ? sheet_pixel(s, c.x + x, c.y + y) : marker;
                ASSERT_EQ(screen_pixel(40 + x, 50 + y), want) << x << ", " << y;
            }
    }
}

TEST_P(Display, FrameCodesBelowFirstDrawNothing) {
    const std::string file = dir.path + "/sheet.png";
    write_image(file, 32, 60, noise_color);
    testing::internal::CaptureStdout();
    Sprites *s = video_load_sprites(file.c_str(), 16, 20, 5);
    testing::internal::GetCapturedStdout();
    for (int code : {4, 3, 0, -7, INT32_MIN}) {
        SDL_FillRect(video_screen, nullptr, 0);
        video_draw_sprite(s, code, 0, 0, video_screen);
        for (int y = 0; y < 240; ++y)
            for (int x = 0; x < 320; ++x)
                ASSERT_EQ(screen_pixel(x, y), 0u) << code;
    }
}

TEST_P(Display, MagentaIsTransparent) {
    const std::string file = dir.path + "/keyed.png";
    // Magenta, an ordinary colour, a colour within 16-bit rounding of magenta, magenta.
    const Rgb8 row[4] = {{255, 0, 255}, {36, 219, 85}, {250, 2, 250}, {255, 0, 255}};
    write_image(file, 4, 1, [&](int x, int) { return row[x]; });
    testing::internal::CaptureStdout();
    Sprites *s = video_load_sprites(file.c_str(), 4, 1, 0);
    testing::internal::GetCapturedStdout();
    const Uint32 background = map({0, 0, 170});
    SDL_FillRect(video_screen, nullptr, background);
    EXPECT_EQ(video_draw_sprite(s, 0, 10, 10, video_screen), 0);
    EXPECT_EQ(screen_pixel(10, 10), background);
    EXPECT_EQ(screen_pixel(11, 10), map(row[1]));
    if (GetParam() == 16) {
        EXPECT_EQ(screen_pixel(12, 10), background);
    } else if (GetParam() == 32) {
        EXPECT_EQ(screen_pixel(12, 10), map(row[2]));
    }
    EXPECT_EQ(screen_pixel(13, 10), background);
}

TEST_P(Display, TextAlignment) {
    // Three solid 8x8 glyphs for "0", "1" and "2".
    const std::string file = dir.path + "/font.png";
    const Rgb8 glyphs[3] = {{255, 0, 0}, {0, 255, 0}, {0, 0, 255}};
    write_image(file, 24, 8, [&](int x, int) { return glyphs[x / 8]; });
    testing::internal::CaptureStdout();
    Sprites *font = video_load_sprites(file.c_str(), 8, 8, '0');
    testing::internal::GetCapturedStdout();
    const Uint32 background = map({73, 73, 85});

    // Which glyph (0 to 2) or none (-1) covers each column of row y of `dest`.
    auto columns = [&](SDL_Surface *dest, int y) {
        std::vector<int> got;
        for (int x = 0; x < dest->w; ++x) {
            const Uint32 v = raw_pixel(dest, x, y);
            int g = -1;
            for (int k = 0; k < 3; ++k)
                if (v == map(glyphs[k]))
                    g = k;
            got.push_back(g);
        }
        return got;
    };
    auto expected = [](int width, int start, const char *text) {
        std::vector<int> want(size_t(width), -1);
        for (size_t i = 0; text[i]; ++i)
            for (int x = 0; x < 8; ++x)
                want[size_t(start + int(i) * 8 + x)] = text[i] - '0';
        return want;
    };

    struct Case {
        int dest_w;
        const char *text;
        int x, start;
    };
    const Case cases[] = {
        {320, "012", -1, 295}, // ends at 318, one pixel short of the edge
        {320, "012", 5, 5},    {320, "21", -10, 294}, {100, "012", -4, 72},
        {100, "0", 0, 0},      {320, "", -1, 0},      {320, "", 7, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string("\"") + c.text + "\" at " + std::to_string(c.x) + " on " +
                     std::to_string(c.dest_w));
        const SDL_PixelFormat *f = video_screen->format;
        SDL_Surface *dest = make_surface(
            c.dest_w, 20, {"display", f->BitsPerPixel, f->Rmask, f->Gmask, f->Bmask, f->Amask});
        SDL_FillRect(dest, nullptr, background);
        video_draw_text(font, c.text, c.x, 6, dest);
        EXPECT_EQ(columns(dest, 5), std::vector<int>(size_t(c.dest_w), -1));
        EXPECT_EQ(columns(dest, 6), expected(c.dest_w, c.start, c.text));
        EXPECT_EQ(columns(dest, 13), expected(c.dest_w, c.start, c.text));
        EXPECT_EQ(columns(dest, 14), std::vector<int>(size_t(c.dest_w), -1));
        SDL_FreeSurface(dest);
    }
}

TEST_P(Display, FreeSpritesListsSheetsInCacheOrder) {
    std::filesystem::create_directory(dir.path + "/data");
    write_image(dir.path + "/data/lights.png", 640, 240, noise_color);
    write_image(dir.path + "/data/numbers.png", 176, 20, noise_color);
    const std::string base = dir.path + "/";
    const ChildResult r = run_child([&] {
        std::free(path_base);
        path_base = strdup(base.c_str());
        video_load_sprites("data/lights.png", 320, 240, 0);
        video_load_sprites("data/numbers.png", 16, 20, 0);
        std::exit(0);
    });
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.output, "Loading sprites: data/lights.png\nLoading sprites: data/numbers.png\n"
                        "Free sprites:\n\tdata/numbers.png\n\tdata/lights.png\n");
}

TEST_P(Display, FreeSpritesAfterSdlShutDown) {
    const std::string file = dir.path + "/sheet.png";
    write_image(file, 32, 20, noise_color);
    const ChildResult r = run_child([&] {
        // The sheet's surface is deliberately left behind once SDL is gone.
        ignore_leaks();
        video_load_sprites(file.c_str(), 16, 20, 0);
        SDL_Quit();
        std::exit(0);
    });
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.output, "Loading sprites: " + file + "\nFree sprites:\n\t" + file + "\n");
}

} // namespace
