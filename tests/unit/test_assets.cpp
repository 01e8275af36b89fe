// The committed data files: what the board drawing and the mixer rely on, read back with plain
// SDL_image and SDL (not with the game's own loaders), and the generator still making them.
#include "board_layout.h"
#include "platform/platform.h"
#include "platform/pointer.h"
#include "support.h"

#include <SDL.h>
#include <SDL_image.h>
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <gtest/gtest.h>
#include <map>
#include <numbers>
#include <regex>
#include <string>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;

namespace {

const std::string data_dir = QUARTONE_DATA_DIR;

struct Rgb {
    int r, g, b;
    bool operator==(const Rgb &) const = default;
};

constexpr Rgb key{255, 0, 255};

// Rec. 601 luma, 0 to 255.
double luma(Rgb c) {
    return 0.299 * c.r + 0.587 * c.g + 0.114 * c.b;
}

double distance(Rgb a, Rgb b) {
    return std::sqrt(
        double((a.r - b.r) * (a.r - b.r) + (a.g - b.g) * (a.g - b.g) + (a.b - b.b) * (a.b - b.b)));
}

struct Picture {
    int w = 0, h = 0;
    std::vector<Rgb> px;
    std::vector<int> alpha; // 255 everywhere for a file without an alpha channel
    Rgb at(int x, int y) const { return px[size_t(y) * size_t(w) + size_t(x)]; }
    int alpha_at(int x, int y) const { return alpha[size_t(y) * size_t(w) + size_t(x)]; }
};

// The file's pixels as 8-bit RGB, whatever format IMG_Load gives.
Picture load_png(const std::string &name) {
    const std::string path = data_dir + "/" + name;
    SDL_Surface *img = IMG_Load(path.c_str());
    if (!img) {
        ADD_FAILURE() << path << ": " << SDL_GetError();
        return {};
    }
    Picture pic{img->w, img->h, {}, {}};
    SDL_LockSurface(img);
    for (int y = 0; y < img->h; ++y)
        for (int x = 0; x < img->w; ++x) {
            const auto *row = static_cast<const uint8_t *>(img->pixels) + y * img->pitch;
            const uint8_t *p = row + x * img->format->BytesPerPixel;
            uint32_t v = 0;
            std::memcpy(&v, p, img->format->BytesPerPixel);
            if (SDL_BYTEORDER == SDL_BIG_ENDIAN)
                v >>= 8 * (4 - img->format->BytesPerPixel);
            uint8_t r, g, b, a;
            SDL_GetRGBA(v, img->format, &r, &g, &b, &a);
            pic.px.push_back({r, g, b});
            pic.alpha.push_back(a);
        }
    SDL_UnlockSurface(img);
    SDL_FreeSurface(img);
    return pic;
}

// What the handheld's 16-bit display makes of a file: each pixel as 5-6-5, converted by SDL.
std::vector<uint16_t> load_565(const std::string &name) {
    const std::string path = data_dir + "/" + name;
    SDL_Surface *img = IMG_Load(path.c_str());
    SDL_Surface *fmt = SDL_CreateRGBSurface(SDL_SWSURFACE, 1, 1, 16, 0xF800, 0x07E0, 0x001F, 0);
    std::vector<uint16_t> out;
    if (!img || !fmt) {
        ADD_FAILURE() << path << ": " << SDL_GetError();
        return out;
    }
    SDL_Surface *conv = SDL_ConvertSurface(img, fmt->format, SDL_SWSURFACE);
    SDL_LockSurface(conv);
    for (int y = 0; y < conv->h; ++y) {
        const auto *row = reinterpret_cast<const uint16_t *>(
            static_cast<const uint8_t *>(conv->pixels) + y * conv->pitch);
        out.insert(out.end(), row, row + conv->w);
    }
    SDL_UnlockSurface(conv);
    SDL_FreeSurface(conv);
    SDL_FreeSurface(fmt);
    SDL_FreeSurface(img);
    return out;
}

// The board's layout: where the game draws its counters, and where the main loop may draw the
// volume bar.
constexpr int strip_x0 = COUNTER_POSITION_X, strip_y0 = COUNTERS_Y,
              strip_x1 = COUNTER_POSITION_X + COUNTER_CELLS * DIGIT_WIDTH - 1,
              strip_y1 = COUNTERS_Y + DIGIT_HEIGHT - 1;
constexpr int screen_w = BOARD_WIDTH, screen_h = BOARD_HEIGHT;

struct Region {
    std::vector<int> pixels; // indices into a 320x240 frame
    int x0 = screen_w, y0 = screen_h, x1 = -1, y1 = -1;
    double cx = 0, cy = 0;
};

// The pixels of lamp frame `i` that are not the transparent colour.
Region lamp_region(const Picture &sheet, int i) {
    Region r;
    for (int y = 0; y < screen_h; ++y)
        for (int x = 0; x < screen_w; ++x)
            if (!(sheet.at(screen_w * i + x, y) == key)) {
                r.pixels.push_back(y * screen_w + x);
                r.x0 = std::min(r.x0, x), r.x1 = std::max(r.x1, x);
                r.y0 = std::min(r.y0, y), r.y1 = std::max(r.y1, y);
                r.cx += x, r.cy += y;
            }
    if (!r.pixels.empty())
        r.cx /= double(r.pixels.size()), r.cy /= double(r.pixels.size());
    return r;
}

TEST(Images, SizesFitTheBoardAndTheSheets) {
    const struct {
        const char *name;
        int w, h;
    } cases[] = {
        {"splash.png", BOARD_WIDTH, BOARD_HEIGHT},
        {"background.png", BOARD_WIDTH, BOARD_HEIGHT},
        // A frame for each lamp, one glyph a frame, in one row.
        {"lights.png", BOARD_LAMPS * BOARD_WIDTH, BOARD_HEIGHT},
        {"numbers.png", DIGIT_GLYPHS * DIGIT_WIDTH, DIGIT_HEIGHT},
    };
    for (const auto &c : cases) {
        const Picture p = load_png(c.name);
        EXPECT_EQ(p.w, c.w) << c.name;
        EXPECT_EQ(p.h, c.h) << c.name;
    }
}

// On a 16-bit display the colour key is whatever magenta converts to; any other colour that
// converts to the same value would turn transparent.
TEST(Images, OnlyTheKeyColourBecomesTheKeyAt16Bits) {
    for (const char *name : {"lights.png", "numbers.png"}) {
        SCOPED_TRACE(name);
        const Picture p = load_png(name);
        const std::vector<uint16_t> v = load_565(name);
        ASSERT_EQ(v.size(), p.px.size());
        int near_key = 0, stray = 0;
        for (size_t k = 0; k < v.size(); ++k) {
            if (p.px[k] == key)
                continue;
            stray += v[k] == 0xF81F;
            near_key += distance(p.px[k], key) < 160.0;
        }
        EXPECT_EQ(stray, 0) << "pixels that a 5-6-5 display makes transparent";
        EXPECT_EQ(near_key, 0) << "pixels close to magenta";
    }
}

TEST(Background, CounterStripIsOneFlatColourThatTheDigitsStandOutOn) {
    const Picture bg = load_png("background.png");
    ASSERT_EQ(bg.w, screen_w);
    const Rgb floor = bg.at(strip_x0, strip_y0);
    int other = 0;
    for (int y = strip_y0; y <= strip_y1; ++y)
        for (int x = strip_x0; x <= strip_x1; ++x)
            other += !(bg.at(x, y) == floor);
    EXPECT_EQ(other, 0);

    const Picture numbers = load_png("numbers.png");
    for (int g = 0; g < DIGIT_GLYPHS; ++g)
        for (int y = 0; y < DIGIT_HEIGHT; ++y)
            for (int x = 0; x < DIGIT_WIDTH; ++x) {
                const Rgb c = numbers.at(DIGIT_WIDTH * g + x, y);
                if (c == key)
                    continue;
                // The separator may be quieter than the digits, but must still read.
                EXPECT_GT(std::fabs(luma(c) - luma(floor)), g == DIGIT_SEPARATOR ? 60.0 : 120.0)
                    << "glyph " << g << " at " << x << "," << y;
            }
}

TEST(Numbers, GlyphsAreCrispDistinctAndKeepClearOfTheirNeighbours) {
    const Picture p = load_png("numbers.png");
    ASSERT_EQ(p.w, DIGIT_WIDTH * DIGIT_GLYPHS);
    ASSERT_EQ(p.h, DIGIT_HEIGHT);
    std::vector<std::vector<Rgb>> glyphs;
    for (int g = 0; g < DIGIT_GLYPHS; ++g) {
        SCOPED_TRACE("glyph " + std::to_string(g));
        std::vector<Rgb> cell;
        int ink = 0;
        std::vector<Rgb> colours;
        for (int y = 0; y < DIGIT_HEIGHT; ++y)
            for (int x = 0; x < DIGIT_WIDTH; ++x) {
                const Rgb c = p.at(DIGIT_WIDTH * g + x, y);
                cell.push_back(c);
                if (c == key)
                    continue;
                ++ink;
                if (std::find(colours.begin(), colours.end(), c) == colours.end())
                    colours.push_back(c);
                // A margin on each side, so that glyphs in neighbouring cells never touch.
                EXPECT_TRUE(x > 0 && x < DIGIT_WIDTH - 1)
                    << "ink in the edge column at " << x << "," << y;
            }
        EXPECT_GT(ink, 20);
        // Drawn in solid colours: edges smoothed towards magenta would bring in many shades.
        EXPECT_LE(colours.size(), 2u);
        for (const auto &other : glyphs)
            EXPECT_NE(cell, other);
        glyphs.push_back(cell);
    }
}

TEST(Lights, EachFrameLightsOnlyItsOwnLampWhereTheButtonSits) {
    const Picture sheet = load_png("lights.png");
    ASSERT_EQ(sheet.w, 4 * screen_w);
    ASSERT_EQ(sheet.h, screen_h);
    std::array<Region, 4> lamp;
    for (int i = 0; i < 4; ++i) {
        SCOPED_TRACE("lamp " + std::to_string(i));
        lamp[size_t(i)] = lamp_region(sheet, i);
        const Region &r = lamp[size_t(i)];
        ASSERT_GT(r.pixels.size(), 1500u);
        // One compact lamp, not scattered over the board.
        EXPECT_LT(r.x1 - r.x0, 100);
        EXPECT_LT(r.y1 - r.y0, 100);
        // Clear of the counters.
        EXPECT_TRUE(r.x1 < strip_x0 || r.x0 > strip_x1 || r.y1 < strip_y0 || r.y0 > strip_y1);
    }
    // Frames are drawn over each other: no pixel belongs to two lamps.
    std::vector<int> owner(screen_w * screen_h, -1);
    for (int i = 0; i < 4; ++i)
        for (int k : lamp[size_t(i)].pixels) {
            EXPECT_EQ(owner[size_t(k)], -1) << "lamps " << owner[size_t(k)] << " and " << i
                                            << " at " << k % screen_w << "," << k / screen_w;
            owner[size_t(k)] = i;
        }
    // The face buttons' diamond: A (0) left, B (1) right, X (2) bottom, Y (3) top, each well
    // apart from the others in its own direction.
    const Region &a = lamp[0], &b = lamp[1], &x = lamp[2], &y = lamp[3];
    EXPECT_LT(a.cx + 30, std::min({b.cx, x.cx, y.cx}));
    EXPECT_GT(b.cx - 30, std::max({a.cx, x.cx, y.cx}));
    EXPECT_GT(x.cy - 30, std::max({a.cy, b.cy, y.cy}));
    EXPECT_LT(y.cy + 30, std::min({a.cy, b.cy, x.cy}));
    EXPECT_NEAR(a.cy, b.cy, 2.0);
    EXPECT_NEAR(x.cx, y.cx, 2.0);
    EXPECT_NEAR((a.cx + b.cx) / 2, x.cx, 2.0);
}

// A click lands on the lamp the player sees: every pixel that a lit lamp's light covers hits its
// face button (platform/pointer.cpp, from the same geometry as the art).
TEST(Lights, EveryPixelALampLightsHitsItsButton) {
    const Picture sheet = load_png("lights.png");
    ASSERT_EQ(sheet.w, 4 * screen_w);
    const Uint8 buttons[4] = {BUTTON_A, BUTTON_B, BUTTON_X, BUTTON_Y};
    for (int i = 0; i < 4; ++i) {
        SCOPED_TRACE("lamp " + std::to_string(i));
        const Region r = lamp_region(sheet, i);
        ASSERT_GT(r.pixels.size(), 1500u);
        int wrong = 0;
        for (int k : r.pixels)
            if (platform_button_at(k % screen_w, k / screen_w) != buttons[i] && ++wrong <= 5)
                ADD_FAILURE() << "at " << k % screen_w << "," << k / screen_w;
        EXPECT_EQ(wrong, 0);
    }
}

TEST(Lights, LitLampsAreFarBrighterThanTheBoardShowsThemAndFadeIntoIt) {
    const Picture sheet = load_png("lights.png");
    const Picture bg = load_png("background.png");
    ASSERT_EQ(sheet.w, 4 * screen_w);
    ASSERT_EQ(bg.w, screen_w);
    for (int i = 0; i < 4; ++i) {
        SCOPED_TRACE("lamp " + std::to_string(i));
        const Region r = lamp_region(sheet, i);
        ASSERT_FALSE(r.pixels.empty());
        // The lamp's body: the middle of the region.
        double lit = 0, dark = 0;
        int n = 0;
        for (int k : r.pixels) {
            const int x = k % screen_w, y = k / screen_w;
            if (std::hypot(x - r.cx, y - r.cy) > 20)
                continue;
            lit += luma(sheet.at(screen_w * i + x, y));
            dark += luma(bg.at(x, y));
            ++n;
        }
        ASSERT_GT(n, 500);
        lit /= n, dark /= n;
        EXPECT_GT(lit, 2.5 * dark);
        EXPECT_GT(lit - dark, 90.0);
        // At the edge of the frame's region the lit picture has faded into the board's own
        // colours: an edge smoothed against magenta would be far from them.
        int edge = 0;
        double worst = 0;
        for (int k : r.pixels) {
            const int x = k % screen_w, y = k / screen_w;
            bool border = false;
            for (const auto &[dx, dy] : {std::pair{-1, 0}, {1, 0}, {0, -1}, {0, 1}}) {
                const int nx = x + dx, ny = y + dy;
                if (nx >= 0 && nx < screen_w && ny >= 0 && ny < screen_h)
                    border |= sheet.at(screen_w * i + nx, ny) == key;
            }
            if (!border)
                continue;
            ++edge;
            worst = std::max(worst, distance(sheet.at(screen_w * i + x, y), bg.at(x, y)));
        }
        EXPECT_GT(edge, 100);
        EXPECT_LT(worst, 24.0);
    }
}

// ---------------------------------------------------------------------------------------------
// Sounds

struct Sound {
    SDL_AudioSpec spec{};
    std::vector<int16_t> pcm;
    bool ok = false;
};

Sound load_wav(const std::string &name) {
    const std::string path = data_dir + "/" + name;
    Sound s;
    Uint8 *buf = nullptr;
    Uint32 len = 0;
    if (!SDL_LoadWAV(path.c_str(), &s.spec, &buf, &len)) {
        ADD_FAILURE() << path << ": " << SDL_GetError();
        return s;
    }
    s.pcm.resize(len / 2);
    for (size_t k = 0; k < s.pcm.size(); ++k)
        s.pcm[k] = int16_t(uint16_t(buf[2 * k] | buf[2 * k + 1] << 8));
    SDL_FreeWAV(buf);
    s.ok = true;
    return s;
}

// Amplitude of the component at `freq` in pcm[from, to), by the Goertzel recurrence, relative to
// a full-scale sine.
double amplitude(const std::vector<int16_t> &pcm, size_t from, size_t to, double freq,
                 double rate) {
    const double w = 2 * std::numbers::pi * freq / rate, c = 2 * std::cos(w);
    double s1 = 0, s2 = 0;
    for (size_t k = from; k < to; ++k) {
        const double s0 = pcm[k] / 32768.0 + c * s1 - s2;
        s2 = s1, s1 = s0;
    }
    const double power = s1 * s1 + s2 * s2 - c * s1 * s2;
    return 2 * std::sqrt(std::max(power, 0.0)) / double(to - from);
}

// Pitch from the rising zero crossings between `from` and `to`, interpolated between samples.
double pitch(const std::vector<int16_t> &pcm, size_t from, size_t to, double rate) {
    double first = -1, last = -1;
    int count = 0;
    for (size_t k = from; k + 1 < to; ++k)
        if (pcm[k] < 0 && pcm[k + 1] >= 0) {
            const double t = double(k) + double(-pcm[k]) / double(pcm[k + 1] - pcm[k]);
            if (first < 0)
                first = t;
            last = t;
            ++count;
        }
    return count > 1 ? (count - 1) * rate / (last - first) : 0.0;
}

int peak(const std::vector<int16_t> &pcm, size_t from, size_t to) {
    int p = 0;
    for (size_t k = from; k < to; ++k)
        p = std::max(p, std::abs(int(pcm[k])));
    return p;
}

const struct ToneCase {
    const char *name;
    double freq;
} tones[] = {
    {"g4.wav", 392.00}, // lamp 0
    {"a3.wav", 220.00}, // lamp 1
    {"d4.wav", 293.66}, // lamp 2
    {"a4.wav", 440.00}, // lamp 3
};

TEST(Sounds, AreMonoSigned16BitAt44100HzWithRoomToMixTwo) {
    for (const char *name : {"g4.wav", "a3.wav", "d4.wav", "a4.wav", "gameover.wav"}) {
        SCOPED_TRACE(name);
        const Sound s = load_wav(name);
        ASSERT_TRUE(s.ok);
        EXPECT_EQ(s.spec.format, AUDIO_S16LSB);
        EXPECT_EQ(s.spec.channels, 1);
        EXPECT_EQ(s.spec.freq, 44100);
        EXPECT_LT(s.pcm.size(), 65536u);
        // Around -6 dBFS: loud enough, and two at once stay clear of clipping.
        const int p = peak(s.pcm, 0, s.pcm.size());
        EXPECT_GT(p, 11600); // -9 dBFS
        EXPECT_LE(p, 17000);
        // Start and end at rest, reached through ramps, so nothing clicks.
        const size_t ms = 44;
        EXPECT_LE(std::abs(s.pcm.front()), 64);
        EXPECT_LE(std::abs(s.pcm.back()), 64);
        EXPECT_LT(peak(s.pcm, 0, ms), p / 4);
        EXPECT_LT(peak(s.pcm, s.pcm.size() - 3 * ms, s.pcm.size()), p / 8);
    }
}

TEST(Sounds, TonesAreTheirLampsNotesWithSoftHarmonics) {
    for (const auto &t : tones) {
        SCOPED_TRACE(t.name);
        const Sound s = load_wav(t.name);
        ASSERT_TRUE(s.ok);
        const double seconds = double(s.pcm.size()) / 44100.0;
        EXPECT_GE(seconds, 0.30);
        EXPECT_LE(seconds, 0.45);

        const size_t from = s.pcm.size() / 10, to = s.pcm.size() * 9 / 10;
        EXPECT_NEAR(pitch(s.pcm, from, to, 44100.0), t.freq, t.freq * 0.003);
        const double f0 = amplitude(s.pcm, from, to, t.freq, 44100.0);
        // A semitone either side is far weaker: the note is in tune and clean.
        for (double semis : {-1.0, 1.0})
            EXPECT_LT(amplitude(s.pcm, from, to, t.freq * std::pow(2.0, semis / 12), 44100.0),
                      f0 / 5);
        // A few harmonics, all softer than the fundamental: not a bare sine and not a square
        // wave, whose third harmonic is a third of its fundamental.
        const double h2 = amplitude(s.pcm, from, to, 2 * t.freq, 44100.0);
        const double h3 = amplitude(s.pcm, from, to, 3 * t.freq, 44100.0);
        EXPECT_GT(h2, f0 * 0.05);
        EXPECT_LT(h2, f0 * 0.5);
        EXPECT_LT(h3, f0 / 3);
    }
}

TEST(Sounds, GameOverIsALongLowBuzz) {
    const Sound s = load_wav("gameover.wav");
    ASSERT_TRUE(s.ok);
    const double seconds = double(s.pcm.size()) / 44100.0;
    EXPECT_GE(seconds, 0.8);
    EXPECT_LE(seconds, 1.3);
    // Its strongest component lies far below the lowest lamp tone.
    const size_t from = 4410, to = 4410 + 22050;
    double best = 0, best_freq = 0;
    for (double f = 40; f <= 1200; f += 2) {
        const double a = amplitude(s.pcm, from, to, f, 44100.0);
        if (a > best)
            best = a, best_freq = f;
    }
    EXPECT_LT(best_freq, 150.0);
    // A buzz, rich in overtones, not a low hum.
    EXPECT_GT(amplitude(s.pcm, from, to, 2 * best_freq, 44100.0), best / 5);
    EXPECT_GT(amplitude(s.pcm, from, to, 3 * best_freq, 44100.0), best / 10);
}

// ---------------------------------------------------------------------------------------------

TEST(Generator, RemakesTheCommittedFilesByteForByte) {
    ScratchDir out;
    const ChildResult r = run_child([&] {
        execl(QUARTONE_MAKE_ASSETS, QUARTONE_MAKE_ASSETS, out.path.c_str(), nullptr);
        _exit(127);
    });
    ASSERT_EQ(r.status, 0) << r.output;
    std::vector<std::string> made;
    for (const auto &e : fs::directory_iterator(out.path))
        made.push_back(e.path().filename().string());
    std::sort(made.begin(), made.end());
    const std::vector<std::string> expected = {"a3.wav",     "a4.wav",      "background.png",
                                               "d4.wav",     "g4.wav",      "gameover.wav",
                                               "lights.png", "numbers.png", "splash.png"};
    EXPECT_EQ(made, expected);
    for (const auto &name : made)
        EXPECT_TRUE(read_file(out.path + "/" + name) == read_file(data_dir + "/" + name))
            << name
            << " differs from the committed file: run `cmake --build build --target "
               "assets` and commit data/";
}

// What players get beside the game (the icons and the screenshot in dist/) is made by the same
// generator and committed.
TEST(Generator, RemakesTheCommittedDistFiles) {
    ScratchDir out;
    const ChildResult r = run_child([&] {
        execl(QUARTONE_MAKE_ASSETS, QUARTONE_MAKE_ASSETS, "--dist", out.path.c_str(), nullptr);
        _exit(127);
    });
    ASSERT_EQ(r.status, 0) << r.output;
    std::vector<std::string> made;
    for (const auto &e : fs::recursive_directory_iterator(out.path))
        if (e.is_regular_file())
            made.push_back(fs::relative(e.path(), out.path).string());
    std::sort(made.begin(), made.end());
    std::vector<std::string> expected = {"quartone.png", "screenshot.png", "web/icon-192.png",
                                         "web/icon-512.png", "web/icon-maskable-192.png"};
    for (int size : {16, 24, 32, 48, 64, 128, 256})
        expected.push_back("icons/" + std::to_string(size) + "x" + std::to_string(size) +
                           "/quartone.png");
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(made, expected);
    for (const auto &name : made)
        EXPECT_TRUE(read_file(out.path + "/" + name) == read_file(data_dir + "/../dist/" + name))
            << "dist/" << name
            << " differs from what the generator makes: run the `assets` target and commit dist/";
}

// The window's icon is compiled into the desktop's and the handhelds' programs from a header the
// generator writes.
TEST(Generator, RemakesTheWindowIconHeader) {
    ScratchDir out;
    const std::string made = out.path + "/window_icon.h";
    const ChildResult r = run_child([&] {
        execl(QUARTONE_MAKE_ASSETS, QUARTONE_MAKE_ASSETS, "--window-icon", made.c_str(), nullptr);
        _exit(127);
    });
    ASSERT_EQ(r.status, 0) << r.output;
    EXPECT_TRUE(read_file(made) == read_file(data_dir + "/../src/platform/window_icon.h"))
        << "src/platform/window_icon.h differs from what the generator makes: run the `assets` "
           "target and commit it";
}

// Every icon is its size, and at every size four lit lamps stand out: each lamp's middle is
// opaque and brighter than the corner, by a lot. The handheld's icon and the maskable one fill
// their square (the board's backdrop in the corners); a desktop's and the page's show the
// lamps' shape on transparency, corners and edges' middles transparent.
TEST(Generator, IconsShowFourLitLampsAtEverySize) {
    struct Case {
        std::string name;
        int size;
        bool opaque;
    };
    const std::vector<Case> cases = {{"../dist/quartone.png", 32, true},
                                     {"../dist/icons/16x16/quartone.png", 16, false},
                                     {"../dist/icons/24x24/quartone.png", 24, false},
                                     {"../dist/icons/32x32/quartone.png", 32, false},
                                     {"../dist/icons/48x48/quartone.png", 48, false},
                                     {"../dist/icons/64x64/quartone.png", 64, false},
                                     {"../dist/icons/128x128/quartone.png", 128, false},
                                     {"../dist/icons/256x256/quartone.png", 256, false},
                                     {"../dist/web/icon-192.png", 192, false},
                                     {"../dist/web/icon-512.png", 512, false},
                                     {"../dist/web/icon-maskable-192.png", 192, true}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const int size = c.size;
        const Picture icon = load_png(c.name);
        ASSERT_EQ(icon.w, size);
        ASSERT_EQ(icon.h, size);
        const int last = size - 1;
        for (const auto &[x, y] : {std::pair{0, 0}, {last, 0}, {0, last}, {last, last}})
            EXPECT_EQ(icon.alpha_at(x, y), c.opaque ? 255 : 0) << "corner " << x << "," << y;
        if (c.opaque)
            EXPECT_EQ(*std::min_element(icon.alpha.begin(), icon.alpha.end()), 255);
        else
            // Between two lamps, the plate's edge leaves the background showing.
            EXPECT_EQ(icon.alpha_at(size / 8, size / 8), 0);
        const bool maskable = c.name.find("maskable") != std::string::npos;
        const int lamp = maskable ? 7 : 9; // how far a lamp's middle lies from the icon's, of 32
        for (const auto &[dx, dy] : {std::pair{-1, 0}, {1, 0}, {0, 1}, {0, -1}}) {
            const int x = (16 + dx * lamp) * size / 32, y = (16 + dy * lamp) * size / 32;
            EXPECT_EQ(icon.alpha_at(x, y), 255) << x << "," << y;
            EXPECT_GT(luma(icon.at(x, y)), luma(icon.at(0, 0)) + 60) << x << "," << y;
        }
    }
}

// A launcher crops a maskable icon to its own shape, keeping at least the circle of 0.4 of the
// size about the middle: everything outside it is the plain dark backdrop, with no part of the
// plate (at least (52, 58, 82)) or of the lamps' light.
TEST(Generator, TheMaskableIconKeepsItsArtInTheSafeZone) {
    const Picture icon = load_png("../dist/web/icon-maskable-192.png");
    ASSERT_EQ(icon.w, 192);
    const double safe = 0.4 * icon.w, middle = icon.w / 2.0;
    int outside = 0;
    double brightest = 0;
    for (int y = 0; y < icon.h; ++y)
        for (int x = 0; x < icon.w; ++x)
            if (std::hypot(x + 0.5 - middle, y + 0.5 - middle) > safe) {
                ++outside;
                brightest = std::max(brightest, luma(icon.at(x, y)));
            }
    EXPECT_GT(outside, icon.w * icon.h / 3); // the corners: about 1 - 0.16 pi of the square
    EXPECT_LT(brightest, 45.0);
}

TEST(Generator, TheScreenshotIsTheBoardAtTwiceItsSize) {
    const Picture shot = load_png("../dist/screenshot.png");
    ASSERT_EQ(shot.w, 640);
    ASSERT_EQ(shot.h, 480);
    int blurred = 0; // pixels that differ from the top left one of their 2x2 block
    for (int y = 0; y < shot.h; ++y)
        for (int x = 0; x < shot.w; ++x)
            blurred += distance(shot.at(x, y), shot.at(x & ~1, y & ~1)) > 0;
    EXPECT_EQ(blurred, 0);
}

// The board's geometry as the tests that are not C++ read it (board_layout.json, which the build
// writes from board_layout.h): every constant of the header with its value, and nothing else. A
// constant added to the header shows here as one missing from the table below.
TEST(BoardLayout, TheJsonHoldsEveryConstantOfTheHeaderAtItsValue) {
    std::map<std::string, std::string> json;
    const std::string text = read_file(QUARTONE_BOARD_LAYOUT_JSON);
    const std::regex entry("\"([A-Z0-9_]+)\": (-?[0-9]+|\\[[-0-9, ]*\\])");
    for (std::sregex_iterator it(text.begin(), text.end(), entry), end; it != end; ++it)
        EXPECT_TRUE(json.emplace((*it)[1], (*it)[2]).second) << (*it)[1] << " twice";
    const auto list = [](const int *values, int n) {
        std::string s = "[";
        for (int i = 0; i < n; ++i)
            s += (i ? ", " : "") + std::to_string(values[i]);
        return s + "]";
    };
    const std::map<std::string, std::string> header = {
        {"LAMP_A", std::to_string(LAMP_A)},
        {"LAMP_B", std::to_string(LAMP_B)},
        {"LAMP_X", std::to_string(LAMP_X)},
        {"LAMP_Y", std::to_string(LAMP_Y)},
        {"BOARD_LAMPS", std::to_string(BOARD_LAMPS)},
        {"BOARD_WIDTH", std::to_string(BOARD_WIDTH)},
        {"BOARD_HEIGHT", std::to_string(BOARD_HEIGHT)},
        {"BOARD_CENTRE_X", std::to_string(BOARD_CENTRE_X)},
        {"BOARD_CENTRE_Y", std::to_string(BOARD_CENTRE_Y)},
        {"LAMP_OFFSET", std::to_string(LAMP_OFFSET)},
        {"LAMP_RADIUS", std::to_string(LAMP_RADIUS)},
        {"LAMP_DIR_X", list(LAMP_DIR_X, BOARD_LAMPS)},
        {"LAMP_DIR_Y", list(LAMP_DIR_Y, BOARD_LAMPS)},
        {"DIGIT_WIDTH", std::to_string(DIGIT_WIDTH)},
        {"DIGIT_HEIGHT", std::to_string(DIGIT_HEIGHT)},
        {"DIGIT_SEPARATOR", std::to_string(DIGIT_SEPARATOR)},
        {"DIGIT_GLYPHS", std::to_string(DIGIT_GLYPHS)},
        {"COUNTERS_Y", std::to_string(COUNTERS_Y)},
        {"COUNTER_POSITION_X", std::to_string(COUNTER_POSITION_X)},
        {"COUNTER_SEPARATOR_X", std::to_string(COUNTER_SEPARATOR_X)},
        {"COUNTER_LENGTH_X", std::to_string(COUNTER_LENGTH_X)},
        {"COUNTER_CELLS", std::to_string(COUNTER_CELLS)},
        {"VOLUME_BAR_X", std::to_string(VOLUME_BAR_X)},
        {"VOLUME_BAR_Y", std::to_string(VOLUME_BAR_Y)},
        {"VOLUME_BAR_WIDTH", std::to_string(VOLUME_BAR_WIDTH)},
        {"VOLUME_BAR_HEIGHT", std::to_string(VOLUME_BAR_HEIGHT)},
        {"VOLUME_LEVEL_INSET", std::to_string(VOLUME_LEVEL_INSET)},
        {"VOLUME_LEVEL_HEIGHT", std::to_string(VOLUME_LEVEL_HEIGHT)},
    };
    EXPECT_EQ(json, header);
}

} // namespace
