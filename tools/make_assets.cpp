// Makes every file in data/: the board, the lamp overlays, the counter digits, the splash screen
// and the five sounds. The output is the same bytes on every run: there is no clock, no random
// input and no timestamp in the PNG files, and all arithmetic is plain IEEE double/float.
//
//   make_assets DIR            writes the game's files into DIR
//   make_assets --preview DIR  also writes board previews (each lamp lit, all lit, counters)
//   make_assets --dist DIR     writes what players get beside the game: the handheld's icon,
//                              the desktop's and the page's icons and a screenshot
//   make_assets --window-icon FILE  writes the window's icon as a header of pixels

#include "board_layout.h"

#include <png.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <map>
#include <numbers>
#include <string>
#include <vector>

#include <sys/stat.h>

namespace {

constexpr int screen_w = BOARD_WIDTH;
constexpr int screen_h = BOARD_HEIGHT;
constexpr double pi = std::numbers::pi;

// ---------------------------------------------------------------------------------------------
// Colours and canvases

struct Rgb {
    float r, g, b;
};

Rgb mix(Rgb a, Rgb b, float t) {
    return {a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t};
}
Rgb scale(Rgb a, float k) {
    return {a.r * k, a.g * k, a.b * k};
}
// Screen blend: brightens like light added to a surface, never past white.
Rgb screen_blend(Rgb a, Rgb b) {
    auto s = [](float x, float y) { return 255.0f - (255.0f - x) * (255.0f - y) / 255.0f; };
    return {s(a.r, b.r), s(a.g, b.g), s(a.b, b.b)};
}
float clamp01(float x) {
    return std::clamp(x, 0.0f, 1.0f);
}
float smoothstep(float e0, float e1, float x) {
    const float t = clamp01((x - e0) / (e1 - e0));
    return t * t * (3.0f - 2.0f * t);
}
// Coverage of a pixel by a shape from the shape's signed distance at the pixel's centre.
float coverage(float sd) {
    return clamp01(0.5f - sd);
}

// A picture being drawn. Its colours are premultiplied by its coverage `alpha`, which is 1
// everywhere on an opaque canvas (the game's images, the handheld's icon) and starts at 0 on a
// transparent one (the desktop's icons). `paint` lays an opaque colour over a pixel with a
// coverage t: on an opaque pixel that is exactly mix(), so opaque pictures come out as they
// always have.
struct Canvas {
    int w = 0, h = 0;
    std::vector<Rgb> px;
    std::vector<float> alpha;
    Canvas(int width, int height, Rgb fill = {0, 0, 0}, float cover = 1.0f)
        : w(width), h(height), px(size_t(width) * size_t(height), fill), alpha(px.size(), cover) {}
    Rgb &at(int x, int y) { return px[size_t(y) * size_t(w) + size_t(x)]; }
    const Rgb &at(int x, int y) const { return px[size_t(y) * size_t(w) + size_t(x)]; }
    float cover(int x, int y) const { return alpha[size_t(y) * size_t(w) + size_t(x)]; }
    void paint(int x, int y, Rgb c, float t) {
        Rgb &out = at(x, y);
        float &a = alpha[size_t(y) * size_t(w) + size_t(x)];
        out = mix(out, c, t);
        a = a + (1.0f - a) * t;
    }
};

// An image as it goes into a file: 8-bit RGB, or RGBA (not premultiplied) with 4 channels.
struct Image {
    int w = 0, h = 0, channels = 3;
    std::vector<uint8_t> rgb;
    Image(int width, int height, int n = 3)
        : w(width), h(height), channels(n), rgb(size_t(width) * size_t(height) * size_t(n)) {}
    uint8_t *at(int x, int y) {
        return &rgb[(size_t(y) * size_t(w) + size_t(x)) * size_t(channels)];
    }
    const uint8_t *at(int x, int y) const {
        return &rgb[(size_t(y) * size_t(w) + size_t(x)) * size_t(channels)];
    }
    void set(int x, int y, std::array<uint8_t, 3> c) { std::memcpy(at(x, y), c.data(), 3); }
};

constexpr std::array<uint8_t, 3> magenta = {255, 0, 255};

// The handheld shows 16-bit 5-6-5 colour, and converting a 24-bit image truncates each channel.
// So every image is brought to colours that 5-6-5 shows exactly (the top bits repeated into the
// low bits), with a 4x4 ordered dither that keeps gradients smooth. A flat area of an exact
// colour stays flat. Desktop and handheld then show the same picture.
uint8_t expand(unsigned q, unsigned bits) {
    return uint8_t(bits == 5 ? (q << 3) | (q >> 2) : (q << 2) | (q >> 4));
}

uint8_t dither_channel(float v, unsigned bits, float threshold) {
    const unsigned top = (1u << bits) - 1;
    v = std::clamp(v, 0.0f, 255.0f);
    unsigned q = 0;
    while (q < top && expand(q + 1, bits) <= v)
        ++q;
    if (q == top)
        return expand(q, bits);
    const float lo = expand(q, bits), hi = expand(q + 1, bits);
    return (v - lo) / (hi - lo) > threshold ? expand(q + 1, bits) : expand(q, bits);
}

constexpr int bayer[4][4] = {{0, 8, 2, 10}, {12, 4, 14, 6}, {3, 11, 1, 9}, {15, 7, 13, 5}};

std::array<uint8_t, 3> quantise(Rgb c, int x, int y) {
    const float t = (float(bayer[y & 3][x & 3]) + 0.5f) / 16.0f;
    return {dither_channel(c.r, 5, t), dither_channel(c.g, 6, t), dither_channel(c.b, 5, t)};
}

// The nearest colour that 5-6-5 shows exactly, for flat areas.
Rgb exact(int r, int g, int b) {
    auto q = [](int v, unsigned bits) {
        const unsigned top = (1u << bits) - 1;
        unsigned best = 0;
        for (unsigned i = 0; i <= top; ++i)
            if (std::abs(int(expand(i, bits)) - v) < std::abs(int(expand(best, bits)) - v))
                best = i;
        return float(expand(best, bits));
    };
    return {q(r, 5), q(g, 6), q(b, 5)};
}

// Full 8-bit colour, each channel rounded: for pictures only a desktop shows (its icons).
Image rounded(const Canvas &c) {
    Image img(c.w, c.h);
    auto channel = [](float v) { return uint8_t(std::lround(std::clamp(v, 0.0f, 255.0f))); };
    for (int y = 0; y < c.h; ++y)
        for (int x = 0; x < c.w; ++x) {
            const Rgb p = c.at(x, y);
            img.set(x, y, {channel(p.r), channel(p.g), channel(p.b)});
        }
    return img;
}

// The same with the canvas's coverage as alpha, the colours no longer premultiplied: for the
// icons a desktop shows on its own backgrounds. A pixel too faint to keep an alpha of 1/255 is
// left fully transparent and black.
Image rounded_alpha(const Canvas &c) {
    Image img(c.w, c.h, 4);
    auto channel = [](float v) { return uint8_t(std::lround(std::clamp(v, 0.0f, 255.0f))); };
    for (int y = 0; y < c.h; ++y)
        for (int x = 0; x < c.w; ++x) {
            const float a = c.cover(x, y);
            const uint8_t alpha = channel(a * 255.0f);
            uint8_t *out = img.at(x, y);
            if (alpha == 0) {
                std::memset(out, 0, 4);
                continue;
            }
            const Rgb p = c.at(x, y);
            out[0] = channel(p.r / a), out[1] = channel(p.g / a), out[2] = channel(p.b / a);
            out[3] = alpha;
        }
    return img;
}

Image quantise(const Canvas &c) {
    Image img(c.w, c.h);
    for (int y = 0; y < c.h; ++y)
        for (int x = 0; x < c.w; ++x)
            img.set(x, y, quantise(c.at(x, y), x, y));
    return img;
}

// ---------------------------------------------------------------------------------------------
// Shapes, as signed distances in pixels (negative inside)

struct Vec {
    float x, y;
};

float length(Vec v) {
    return std::sqrt(v.x * v.x + v.y * v.y);
}

float sd_circle(Vec p, Vec c, float r) {
    return length({p.x - c.x, p.y - c.y}) - r;
}

// Distance to a segment (a stroke of zero width).
float dist_segment(Vec p, Vec a, Vec b) {
    const Vec ab{b.x - a.x, b.y - a.y}, ap{p.x - a.x, p.y - a.y};
    const float t = clamp01((ap.x * ab.x + ap.y * ab.y) / (ab.x * ab.x + ab.y * ab.y));
    return length({ap.x - ab.x * t, ap.y - ab.y * t});
}

// Distance to the right half of a circle: the bowls of a B.
float dist_right_arc(Vec p, Vec c, float r) {
    if (p.x >= c.x)
        return std::fabs(length({p.x - c.x, p.y - c.y}) - r);
    return std::min(length({p.x - c.x, p.y - (c.y - r)}), length({p.x - c.x, p.y - (c.y + r)}));
}

// A rounded box centred on c with half sizes hx, hy and corner radius r.
float sd_round_box(Vec p, Vec c, float hx, float hy, float r) {
    const float qx = std::fabs(p.x - c.x) - hx + r, qy = std::fabs(p.y - c.y) - hy + r;
    return length({std::max(qx, 0.0f), std::max(qy, 0.0f)}) + std::min(std::max(qx, qy), 0.0f) - r;
}

// The button letters, drawn as round-capped strokes on a cap height of `h` around `c`.
float sd_letter(char letter, Vec p, Vec c, float h) {
    const float stroke = h * 0.095f;
    auto at = [&](float x, float y) { return Vec{c.x + x * h, c.y + y * h}; };
    float d = 1e9f;
    auto seg = [&](Vec a, Vec b) { d = std::min(d, dist_segment(p, a, b)); };
    switch (letter) {
    case 'A':
        seg(at(0.0f, -0.5f), at(-0.40f, 0.5f));
        seg(at(0.0f, -0.5f), at(0.40f, 0.5f));
        seg(at(-0.22f, 0.12f), at(0.22f, 0.12f));
        break;
    case 'B': {
        const float l = -0.30f;
        seg(at(l, -0.5f), at(l, 0.5f));
        seg(at(l, -0.5f), at(0.02f, -0.5f));
        seg(at(l, 0.0f), at(0.06f, 0.0f));
        seg(at(l, 0.5f), at(0.06f, 0.5f));
        d = std::min(d, dist_right_arc(p, at(0.02f, -0.25f), 0.25f * h));
        d = std::min(d, dist_right_arc(p, at(0.06f, 0.25f), 0.25f * h));
        break;
    }
    case 'X':
        seg(at(-0.36f, -0.5f), at(0.36f, 0.5f));
        seg(at(0.36f, -0.5f), at(-0.36f, 0.5f));
        break;
    case 'Y':
        seg(at(-0.38f, -0.5f), at(0.0f, 0.04f));
        seg(at(0.38f, -0.5f), at(0.0f, 0.04f));
        seg(at(0.0f, 0.04f), at(0.0f, 0.5f));
        break;
    default:
        break;
    }
    return d - stroke;
}

// ---------------------------------------------------------------------------------------------
// Palette

// Okabe-Ito colours, chosen to stay apart under the common colour-vision deficiencies.
const Rgb vermillion{213, 94, 0};
const Rgb sky_blue{86, 180, 233};
const Rgb bluish_green{0, 158, 115};
const Rgb yellow{240, 228, 66};

const Rgb white{255, 255, 255};
const Rgb black{0, 0, 0};

// ---------------------------------------------------------------------------------------------
// The board

struct Lamp {
    Vec c;
    Rgb colour;
    char letter;
};

// Lamp i sits where face button i sits on the handheld: A left, B right, X bottom, Y top. The
// game's pointer finds the lamps by the same numbers (src/board_layout.h).
constexpr Vec board_centre{float(BOARD_CENTRE_X), float(BOARD_CENTRE_Y)};
constexpr float lamp_offset = float(LAMP_OFFSET);
constexpr float lamp_radius = float(LAMP_RADIUS);
constexpr float glow_reach = 11.0f; // how far the light of a lit lamp spills past its rim

// Where lamp i lies in a diamond of four around `centre`, `offset` from it.
Vec lamp_place(Vec centre, float offset, int i) {
    return {centre.x + float(LAMP_DIR_X[i]) * offset, centre.y + float(LAMP_DIR_Y[i]) * offset};
}

const std::array<Lamp, BOARD_LAMPS> lamps = {{
    {lamp_place(board_centre, lamp_offset, LAMP_A), vermillion, 'A'},
    {lamp_place(board_centre, lamp_offset, LAMP_B), sky_blue, 'B'},
    {lamp_place(board_centre, lamp_offset, LAMP_X), bluish_green, 'X'},
    {lamp_place(board_centre, lamp_offset, LAMP_Y), yellow, 'Y'},
}};

// The counter strip, where the game draws its digits: left plain.
constexpr int strip_x0 = COUNTER_POSITION_X, strip_y0 = COUNTERS_Y,
              strip_x1 = COUNTER_POSITION_X + COUNTER_CELLS * DIGIT_WIDTH - 1,
              strip_y1 = COUNTERS_Y + DIGIT_HEIGHT - 1;
const Rgb strip_colour = exact(14, 18, 28);
const Rgb digit_colour = exact(255, 214, 130);
const Rgb separator_colour = exact(120, 134, 170);

// A raised panel: a soft drop shadow, the face, a light rim on the top-left edges and a dark one
// on the bottom-right ones (light falls from the top left). `sunken` swaps the rims for a recess.
// `unit` is the size of a board pixel in pixels of `cv` (an icon drawn larger than the board's
// scale has wider shadows and rims).
void bevel_panel(Canvas &cv, const std::function<float(Vec)> &sd,
                 const std::function<Rgb(Vec)> &face, bool sunken, int x0, int y0, int x1, int y1,
                 float unit = 1.0f) {
    x0 = std::max(x0, 0), y0 = std::max(y0, 0), x1 = std::min(x1, cv.w - 1),
    y1 = std::min(y1, cv.h - 1);
    for (int y = y0; y <= y1; ++y)
        for (int x = x0; x <= x1; ++x) {
            const Vec p{float(x) + 0.5f, float(y) + 0.5f};
            const float d = sd(p);
            if (!sunken) {
                const float shadow =
                    coverage((sd({p.x - 3.0f * unit, p.y - 4.0f * unit}) - 2.0f * unit) / unit);
                cv.paint(x, y, black, 0.45f * shadow * (1.0f - coverage(d)));
            }
            const float cov = coverage(d);
            if (cov <= 0.0f)
                continue;
            // The rim: how much the edge faces the light, from the shape's slope.
            const float e = 0.75f;
            const float gx = sd({p.x + e, p.y}) - sd({p.x - e, p.y});
            const float gy = sd({p.x, p.y + e}) - sd({p.x, p.y - e});
            const float gl = std::max(length({gx, gy}), 1e-6f);
            float facing = -(gx + gy) / (gl * std::sqrt(2.0f)); // +1 facing the top left
            if (sunken)
                facing = -facing;
            const float rim = 1.0f - smoothstep(0.0f, 2.2f * unit, -d);
            Rgb c = face(p);
            if (facing > 0)
                c = mix(c, white, 0.22f * facing * rim);
            else
                c = mix(c, black, 0.45f * -facing * rim);
            cv.paint(x, y, c, cov);
        }
}

// The board without lamps: a dark backdrop, a raised diamond plate holding four sockets, the
// counter box at the bottom left and the name at the bottom right.
void draw_backdrop(Canvas &cv) {
    for (int y = 0; y < cv.h; ++y)
        for (int x = 0; x < cv.w; ++x) {
            const float d = length({float(x) + 0.5f - 160.0f, (float(y) + 0.5f - 100.0f) * 1.2f});
            cv.at(x, y) = mix(Rgb{34, 40, 60}, Rgb{9, 10, 17}, smoothstep(30.0f, 230.0f, d));
        }
}

void draw_plate(Canvas &cv) {
    // A square turned by 45 degrees with round corners, its corners under the four lamps.
    const float half = (lamp_offset + lamp_radius + 9.0f) / std::sqrt(2.0f);
    auto sd = [half](Vec p) {
        const float u = (p.x - board_centre.x + p.y - board_centre.y) / std::sqrt(2.0f);
        const float v = (p.x - board_centre.x - (p.y - board_centre.y)) / std::sqrt(2.0f);
        return sd_round_box({u, v}, {0, 0}, half, half, 34.0f);
    };
    auto face = [](Vec p) {
        const float t = clamp01((p.y - 0.0f) / 210.0f);
        return mix(Rgb{52, 58, 82}, Rgb{33, 37, 55}, t);
    };
    bevel_panel(cv, sd, face, false, 0, 0, cv.w - 1, cv.h - 1);
}

// The recess each lamp sits in: drawn on the board, so it is there whether the lamp is lit or not.
void draw_socket(Canvas &cv, const Lamp &l) {
    const float r = lamp_radius + 4.0f;
    auto sd = [&](Vec p) { return sd_circle(p, l.c, r); };
    auto face = [](Vec) { return Rgb{16, 18, 27}; };
    const int x0 = int(l.c.x - r - 3), x1 = int(l.c.x + r + 3);
    const int y0 = int(l.c.y - r - 3), y1 = int(l.c.y + r + 3);
    bevel_panel(cv, sd, face, true, x0, y0, x1, y1);
}

// One lamp, dark or lit, over whatever the canvas holds there. A lit lamp also throws light on
// the board around it; that light is mixed with the board's own colours here, so the overlay
// needs no transparency beyond its colour key.
void draw_lamp(Canvas &cv, const Lamp &l, bool lit, float radius, float reach) {
    const float letter_h = radius * 0.92f;
    const Rgb body_dark = scale(l.colour, 0.19f);
    const Rgb ink_dark = mix(scale(l.colour, 0.50f), white, 0.06f);
    const Rgb ink_lit = scale(l.colour, 0.36f);
    const int x0 = int(std::floor(l.c.x - radius - reach - 1)),
              x1 = int(std::ceil(l.c.x + radius + reach + 1));
    const int y0 = int(std::floor(l.c.y - radius - reach - 1)),
              y1 = int(std::ceil(l.c.y + radius + reach + 1));
    for (int y = std::max(y0, 0); y <= std::min(y1, cv.h - 1); ++y)
        for (int x = std::max(x0, 0); x <= std::min(x1, cv.w - 1); ++x) {
            const Vec p{float(x) + 0.5f, float(y) + 0.5f};
            const float d = length({p.x - l.c.x, p.y - l.c.y});
            const float body = coverage(d - radius);
            if (lit && reach > 0.0f && d > radius - 1.0f) {
                // Premultiplied, the screen blend lights what is there and, where the canvas is
                // transparent, lays the lamp's own colour.
                const float g = 0.62f * std::exp(-(d - radius) / (reach * 0.38f)) *
                                (1.0f - smoothstep(radius + reach * 0.55f, radius + reach, d));
                cv.paint(x, y, screen_blend(cv.at(x, y), l.colour), g);
            }
            if (body <= 0.0f)
                continue;
            // A glass dome: brighter towards the middle, a darker rim, a soft highlight at the
            // top left.
            const float rr = d / radius;
            Rgb c;
            if (lit) {
                c = mix(l.colour, white, 0.58f * (1.0f - rr * rr));
                c = mix(c, scale(l.colour, 0.85f), smoothstep(0.84f, 1.0f, rr));
            } else {
                c = mix(scale(l.colour, 0.27f), body_dark, rr);
                c = mix(c, scale(l.colour, 0.12f), smoothstep(0.82f, 1.0f, rr));
            }
            const float ink = coverage(sd_letter(l.letter, p, l.c, letter_h));
            c = mix(c, lit ? ink_lit : ink_dark, ink);
            const float hd =
                length({p.x - (l.c.x - radius * 0.36f), (p.y - (l.c.y - radius * 0.46f)) * 1.6f}) /
                (radius * 0.30f);
            const float hl = std::exp(-hd * hd);
            c = mix(c, white, (lit ? 0.45f : 0.10f) * hl);
            cv.paint(x, y, c, body);
        }
}

// ---------------------------------------------------------------------------------------------
// Pixel fonts

// The counter digits, 10x16 inside their 16x20 cells, two-pixel strokes.
const char *const digit_art[DIGIT_GLYPHS][16] = {
    {"..######..", ".########.", "###....###", "##......##", "##.....###", "##....####",
     "##...###.#", "##..###.##", "##.###..##", "#.###...##", "####....##", "###.....##",
     "##......##", "###....###", ".########.", "..######.."},
    {"....##....", "...###....", "..####....", ".###.#....", ".##.##....", "....##....",
     "....##....", "....##....", "....##....", "....##....", "....##....", "....##....",
     "....##....", "....##....", ".########.", ".########."},
    {"..######..", ".########.", "###....###", "##......##", "........##", "........##",
     ".......###", "......###.", "....####..", "..####....", ".###......", "###.......",
     "##........", "##........", "##########", "##########"},
    {"..######..", ".########.", "###....###", "##......##", "........##", "........##",
     ".......###", "...######.", "...######.", ".......###", "........##", "........##",
     "##......##", "###....###", ".########.", "..######.."},
    {"......###.", ".....####.", "....#####.", "...###.##.", "..###..##.", ".###...##.",
     "###....##.", "##.....##.", "##########", "##########", ".......##.", ".......##.",
     ".......##.", ".......##.", ".......##.", ".......##."},
    {"##########", "##########", "##........", "##........", "##........", "########..",
     "#########.", ".......###", "........##", "........##", "........##", "........##",
     "##......##", "###....###", ".########.", "..######.."},
    {"...######.", "..#######.", ".###......", "###.......", "##........", "##........",
     "########..", "#########.", "###....###", "##......##", "##......##", "##......##",
     "##......##", "###....###", ".########.", "..######.."},
    {"##########", "##########", "........##", ".......###", ".......##.", "......###.",
     "......##..", ".....###..", ".....##...", "....###...", "....##....", "....##....",
     "....##....", "....##....", "....##....", "....##...."},
    {"..######..", ".########.", "###....###", "##......##", "##......##", "###....###",
     ".########.", ".########.", "###....###", "##......##", "##......##", "##......##",
     "##......##", "###....###", ".########.", "..######.."},
    {"..######..", ".########.", "###....###", "##......##", "##......##", "##......##",
     "##......##", "###....###", ".#########", "..########", "........##", "........##",
     ".......###", "......###.", ".#######..", ".######..."},
    // The separator: a slash, drawn in a quieter colour than the digits.
    {"..........", "........##", "........##", ".......##.", ".......##.", "......##..",
     "......##..", ".....##...", ".....##...", "....##....", "....##....", "...##.....",
     "...##.....", "..##......", "..##......", ".........."},
};

// A small 5x7 capital font for captions.
struct SmallGlyph {
    char c;
    const char *rows[7];
};
const SmallGlyph small_font[] = {
    {'A', {".###.", "#...#", "#...#", "#####", "#...#", "#...#", "#...#"}},
    {'E', {"#####", "#....", "#....", "####.", "#....", "#....", "#####"}},
    {'F', {"#####", "#....", "#....", "####.", "#....", "#....", "#...."}},
    {'G', {".###.", "#...#", "#....", "#.###", "#...#", "#...#", ".####"}},
    {'H', {"#...#", "#...#", "#...#", "#####", "#...#", "#...#", "#...#"}},
    {'I', {"#####", "..#..", "..#..", "..#..", "..#..", "..#..", "#####"}},
    {'L', {"#....", "#....", "#....", "#....", "#....", "#....", "#####"}},
    {'N', {"#...#", "##..#", "#.#.#", "#..##", "#...#", "#...#", "#...#"}},
    {'O', {".###.", "#...#", "#...#", "#...#", "#...#", "#...#", ".###."}},
    {'Q', {".###.", "#...#", "#...#", "#...#", "#.#.#", "#..#.", ".##.#"}},
    {'R', {"####.", "#...#", "#...#", "####.", "#.#..", "#..#.", "#...#"}},
    {'S', {".####", "#....", "#....", ".###.", "....#", "....#", "####."}},
    {'T', {"#####", "..#..", "..#..", "..#..", "..#..", "..#..", "..#.."}},
    {'U', {"#...#", "#...#", "#...#", "#...#", "#...#", "#...#", ".###."}},
    {'.', {".....", ".....", ".....", ".....", ".....", ".##..", ".##.."}},
};

const SmallGlyph *small_glyph(char c) {
    for (const auto &g : small_font)
        if (g.c == c)
            return &g;
    return nullptr;
}

// Width in pixels of a caption at `scale`, with `gap` empty columns between letters.
int small_text_width(const char *text, int scale, int gap) {
    int w = 0;
    for (const char *s = text; *s; ++s)
        w += (5 + gap) * scale;
    return w - gap * scale;
}

void draw_small_text(Canvas &cv, const char *text, int x, int y, int scale, int gap, Rgb colour) {
    for (const char *s = text; *s; ++s, x += (5 + gap) * scale) {
        const SmallGlyph *g = small_glyph(*s);
        if (!g)
            continue;
        for (int row = 0; row < 7; ++row)
            for (int col = 0; col < 5; ++col)
                if (g->rows[row][col] == '#')
                    for (int dy = 0; dy < scale; ++dy)
                        for (int dx = 0; dx < scale; ++dx)
                            cv.at(x + col * scale + dx, y + row * scale + dy) = colour;
    }
}

// The title face: chunky lower-case letters on an 11-row grid (cap height 9, x-height 6, a
// descender of 2), two-pixel stems.
struct TitleGlyph {
    char c;
    int w;
    const char *rows[11];
};
const TitleGlyph title_font[] = {
    {'Q',
     7,
     {".#####.", "##...##", "##...##", "##...##", "##...##", "##...##", "##...##", "##.####",
      ".#####.", "....###", ".....##"}},
    {'u',
     6,
     {"......", "......", "......", "##..##", "##..##", "##..##", "##..##", "##..##", ".#####",
      "......", "......"}},
    {'a',
     6,
     {"......", "......", "......", ".####.", "....##", ".#####", "##..##", "##..##", ".#####",
      "......", "......"}},
    {'r',
     5,
     {".....", ".....", ".....", "##.##", "#####", "##...", "##...", "##...", "##...", ".....",
      "....."}},
    {'t',
     5,
     {".....", ".##..", ".##..", "####.", ".##..", ".##..", ".##..", ".##..", "..###", ".....",
      "....."}},
    {'o',
     6,
     {"......", "......", "......", ".####.", "##..##", "##..##", "##..##", "##..##", ".####.",
      "......", "......"}},
    {'n',
     6,
     {"......", "......", "......", "#####.", "##..##", "##..##", "##..##", "##..##", "##..##",
      "......", "......"}},
    {'e',
     6,
     {"......", "......", "......", ".####.", "##..##", "######", "##....", "##...#", ".####.",
      "......", "......"}},
};

const TitleGlyph *title_glyph(char c) {
    for (const auto &g : title_font)
        if (g.c == c)
            return &g;
    return nullptr;
}

// ---------------------------------------------------------------------------------------------
// The images

Canvas board_canvas() {
    Canvas cv(screen_w, screen_h);
    draw_backdrop(cv);
    draw_plate(cv);
    for (const Lamp &l : lamps)
        draw_socket(cv, l);
    for (const Lamp &l : lamps)
        draw_lamp(cv, l, false, lamp_radius, 0.0f);

    // A small hub in the middle of the plate, with a pip pointing at each lamp in its colour.
    const int hx = int(board_centre.x), hy = int(board_centre.y);
    const auto hub_face = [](Vec) { return Rgb{24, 27, 40}; };
    bevel_panel(
        cv, [](Vec p) { return sd_circle(p, board_centre, 11.0f); }, hub_face, true, hx - 20,
        hy - 20, hx + 20, hy + 20);
    for (const Lamp &l : lamps) {
        const Vec dir{(l.c.x - board_centre.x) / lamp_offset,
                      (l.c.y - board_centre.y) / lamp_offset};
        const Vec pip{board_centre.x + dir.x * 5.5f, board_centre.y + dir.y * 5.5f};
        for (int y = hy - 12; y <= hy + 12; ++y)
            for (int x = hx - 12; x <= hx + 12; ++x) {
                const float cov =
                    coverage(sd_circle({float(x) + 0.5f, float(y) + 0.5f}, pip, 2.2f));
                cv.at(x, y) = mix(cv.at(x, y), scale(l.colour, 0.55f), cov);
            }
    }

    // The counter box: a recess whose floor is one flat colour, so the digits read cleanly.
    auto box = [](Vec p) { return sd_round_box(p, {60.0f, 218.0f}, 46.0f, 15.0f, 4.0f); };
    bevel_panel(
        cv, box, [](Vec) { return strip_colour; }, true, 8, 198, 112, 238);
    for (int y = strip_y0 - 4; y <= strip_y1 + 3; ++y)
        for (int x = strip_x0 - 4; x <= strip_x1 + 4; ++x)
            cv.at(x, y) = strip_colour;

    const char *name = "QUARTONE";
    const int w = small_text_width(name, 2, 1);
    draw_small_text(cv, name, 300 - w + 1, 212, 2, 1, Rgb{12, 13, 20});
    draw_small_text(cv, name, 300 - w, 211, 2, 1, Rgb{82, 92, 124});
    return cv;
}

Image lights_image(const Canvas &board) {
    Image sheet(screen_w * 4, screen_h);
    for (int i = 0; i < 4; ++i) {
        Canvas lit = board;
        draw_lamp(lit, lamps[size_t(i)], true, lamp_radius, glow_reach);
        const Image q = quantise(lit);
        // The overlay covers the lamp and the reach of its light, where the light has faded
        // to nothing; everything else shows the board through the colour key.
        const Lamp &l = lamps[size_t(i)];
        for (int y = 0; y < screen_h; ++y)
            for (int x = 0; x < screen_w; ++x) {
                const float d = length({float(x) + 0.5f - l.c.x, float(y) + 0.5f - l.c.y});
                const uint8_t *c = q.at(x, y);
                sheet.set(screen_w * i + x, y,
                          d <= lamp_radius + glow_reach ? std::array<uint8_t, 3>{c[0], c[1], c[2]}
                                                        : magenta);
            }
    }
    return sheet;
}

Image numbers_image() {
    Image sheet(DIGIT_WIDTH * DIGIT_GLYPHS, DIGIT_HEIGHT);
    for (int y = 0; y < DIGIT_HEIGHT; ++y)
        for (int x = 0; x < DIGIT_WIDTH * DIGIT_GLYPHS; ++x)
            sheet.set(x, y, magenta);
    for (int g = 0; g < DIGIT_GLYPHS; ++g) {
        const Rgb c = g == DIGIT_SEPARATOR ? separator_colour : digit_colour;
        for (int row = 0; row < 16; ++row)
            for (int col = 0; col < 10; ++col)
                if (digit_art[g][row][col] == '#')
                    sheet.set(DIGIT_WIDTH * g + 3 + col, 2 + row,
                              {uint8_t(c.r), uint8_t(c.g), uint8_t(c.b)});
    }
    return sheet;
}

Canvas splash_canvas() {
    Canvas cv(screen_w, screen_h);
    draw_backdrop(cv);

    // The title, five screen pixels to a font pixel, with a hard drop shadow.
    const char *title = "Quartone";
    const int px = 5, gap = 1;
    int tw = 0;
    for (const char *s = title; *s; ++s)
        tw += (title_glyph(*s)->w + gap) * px;
    tw -= gap * px;
    const int tx = (screen_w - tw) / 2, ty = 22;
    for (int pass = 0; pass < 2; ++pass) {
        int x = tx;
        int index = 0;
        for (const char *s = title; *s; ++s, ++index) {
            const TitleGlyph *g = title_glyph(*s);
            for (int row = 0; row < 11; ++row)
                for (int col = 0; col < g->w; ++col) {
                    if (g->rows[row][col] != '#')
                        continue;
                    for (int dy = 0; dy < px; ++dy)
                        for (int dx = 0; dx < px; ++dx) {
                            const int X = x + col * px + dx, Y = ty + row * px + dy;
                            if (pass == 0) {
                                Rgb &o = cv.at(X + 3, Y + 4);
                                o = mix(o, black, 0.6f);
                                continue;
                            }
                            const float t = float(row * px + dy) / float(9 * px);
                            Rgb c = mix(Rgb{255, 250, 235}, Rgb{222, 214, 200}, t);
                            cv.at(X, Y) = c;
                        }
                }
            x += (g->w + gap) * px;
        }
    }

    // Under the title, a rule in the four lamp colours, in button order.
    const int rule_y = ty + 11 * px + 3, seg_gap = 6, seg_w = (tw - 3 * seg_gap) / 4;
    for (int i = 0; i < 4; ++i)
        for (int y = rule_y; y < rule_y + 3; ++y)
            for (int x = tx + i * (seg_w + seg_gap); x < tx + i * (seg_w + seg_gap) + seg_w; ++x)
                cv.at(x, y) = y == rule_y + 2 ? scale(lamps[size_t(i)].colour, 0.6f)
                                              : lamps[size_t(i)].colour;

    // The four lamps, lit, in their diamond.
    const Vec centre{160.0f, 150.0f};
    const float off = 40.0f, r = 17.0f;
    for (int i = 0; i < 4; ++i) {
        Lamp l = lamps[size_t(i)];
        l.c = lamp_place(centre, off, i);
        draw_lamp(cv, l, true, r, 7.0f);
    }

    const char *tag = "FOUR LIGHTS. FOUR TONES.";
    const int w = small_text_width(tag, 1, 1);
    draw_small_text(cv, tag, (screen_w - w) / 2, 218, 1, 1, Rgb{140, 150, 180});
    return cv;
}

// The icon: the board in small, the diamond plate with its four lamps lit. The letters are left
// off; at these sizes they would only blur the glass. It is drawn at each size from the shapes
// (`size` pixels square, designed at 32), never resampled, so every size keeps its edges sharp.
enum class Backdrop {
    board,       // the board's dark backdrop fills the square (the handheld's icon)
    transparent, // the plate, its shadow and the lamps' light alone (a desktop's icons)
};
// `art` shrinks the plate and its lamps about the middle: an icon that a launcher crops to a
// circle or a rounded square keeps them inside the middle 80%.
Canvas icon_canvas(int size, Backdrop backdrop = Backdrop::board, float art = 1.0f) {
    const float k = float(size) / 32.0f; // pixels to a pixel of the 32x32 design
    Canvas cv(size, size, black, backdrop == Backdrop::board ? 1.0f : 0.0f);
    if (backdrop == Backdrop::board)
        for (int y = 0; y < size; ++y)
            for (int x = 0; x < size; ++x) {
                const float d = length({float(x) + 0.5f - 16.0f * k, float(y) + 0.5f - 14.0f * k});
                cv.at(x, y) =
                    mix(Rgb{34, 40, 60}, Rgb{9, 10, 17}, smoothstep(4.0f * k, 26.0f * k, d));
            }
    const Vec centre{16.0f * k, 16.0f * k};
    const float u = k * art; // a pixel of the design, where the plate and lamps are drawn
    const float off = 9.0f * u, r = 5.2f * u;
    auto plate = [&](Vec p) {
        const float pu = (p.x - centre.x + p.y - centre.y) / std::sqrt(2.0f);
        const float pv = (p.x - centre.x - (p.y - centre.y)) / std::sqrt(2.0f);
        return sd_round_box({pu, pv}, {0, 0}, 10.5f * u, 10.5f * u, 4.0f * u);
    };
    bevel_panel(
        cv, plate,
        [](Vec) {
            return Rgb{52, 58, 82};
        },
        false, 0, 0, size - 1, size - 1, u);
    for (int i = 0; i < 4; ++i) {
        Lamp l = lamps[size_t(i)];
        l.c = lamp_place(centre, off, i);
        l.letter = 0;
        const float socket = r + 1.0f * u;
        bevel_panel(
            cv, [&](Vec p) { return sd_circle(p, l.c, socket); },
            [](Vec) {
                return Rgb{16, 18, 27};
            },
            true, 0, 0, size - 1, size - 1, u);
        draw_lamp(cv, l, true, r, 2.5f * u);
    }
    return cv;
}

// The sizes of the desktop's icon (share/icons/hicolor/NxN/apps).
constexpr int icon_sizes[] = {16, 24, 32, 48, 64, 128, 256};

// ---------------------------------------------------------------------------------------------
// Files

void make_folder(const std::string &path) {
    if (mkdir(path.c_str(), 0777) != 0 && errno != EEXIST) {
        std::perror(path.c_str());
        std::exit(1);
    }
}

// Writes a PNG at `path` (level 9, no timestamps): `head` sets its header and palette on `info`,
// `row(y)` gives each row's bytes. Any failure ends the generator.
void write_png_with(const std::string &path, int h,
                    const std::function<void(png_structp, png_infop)> &head,
                    const std::function<const uint8_t *(int)> &row) {
    FILE *f = std::fopen(path.c_str(), "wb");
    if (!f) {
        std::perror(path.c_str());
        std::exit(1);
    }
    png_structp png = png_create_write_struct(
        PNG_LIBPNG_VER_STRING, nullptr,
        [](png_structp, png_const_charp msg) {
            std::fprintf(stderr, "make_assets: libpng: %s\n", msg);
            std::exit(1);
        },
        nullptr);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    if (!info) {
        std::fprintf(stderr, "make_assets: out of memory\n");
        std::exit(1);
    }
    png_init_io(png, f);
    png_set_compression_level(png, 9);
    head(png, info);
    png_write_info(png, info);
    for (int y = 0; y < h; ++y)
        png_write_row(png, row(y));
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    if (std::fclose(f) != 0) {
        std::perror(path.c_str());
        std::exit(1);
    }
}

void write_png(const std::string &path, const Image &img) {
    write_png_with(
        path, img.h,
        [&](png_structp png, png_infop info) {
            png_set_IHDR(png, info, png_uint_32(img.w), png_uint_32(img.h), 8,
                         img.channels == 4 ? PNG_COLOR_TYPE_RGB_ALPHA : PNG_COLOR_TYPE_RGB,
                         PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
        },
        [&](int y) { return img.at(0, y); });
}

// A picture of at most 256 colours, each pixel an index into its palette (RGBA).
struct Indexed {
    int w = 0, h = 0;
    std::vector<std::array<uint8_t, 4>> palette;
    std::vector<uint8_t> index;
};

// `img` (RGB or RGBA) in at most 256 colours, by median cut: the colours it uses are split into
// boxes, each time the box whose widest channel spans most times the pixels it holds, at that
// channel's median by pixel count; each box's colour is the mean of its pixels. Fully transparent
// pixels keep an entry of their own, (0, 0, 0, 0). No dithering: a pixel takes its box's colour.
Indexed median_cut(const Image &img) {
    using Colour = std::array<uint8_t, 4>;
    auto colour_at = [&](int x, int y) {
        const uint8_t *p = img.at(x, y);
        Colour c = {p[0], p[1], p[2], img.channels == 4 ? p[3] : uint8_t(255)};
        return c[3] == 0 ? Colour{0, 0, 0, 0} : c;
    };
    std::map<Colour, int> counts; // ordered: the same boxes on every run
    for (int y = 0; y < img.h; ++y)
        for (int x = 0; x < img.w; ++x)
            ++counts[colour_at(x, y)];
    const bool clear = counts.count(Colour{0, 0, 0, 0}) > 0;
    typedef std::vector<std::pair<Colour, int>> Box;
    std::vector<Box> boxes(1);
    for (const auto &entry : counts)
        if (entry.first[3] != 0)
            boxes[0].push_back(entry);
    auto span = [](const Box &b, int k) {
        int lo = 255, hi = 0;
        for (const auto &[c, n] : b)
            lo = std::min(lo, int(c[size_t(k)])), hi = std::max(hi, int(c[size_t(k)]));
        return hi - lo;
    };
    while (boxes.size() < (clear ? 255u : 256u)) {
        size_t pick = boxes.size();
        long best = 0;
        for (size_t i = 0; i < boxes.size(); ++i) {
            if (boxes[i].size() < 2)
                continue;
            long pixels = 0, widest = 0;
            for (const auto &entry : boxes[i])
                pixels += entry.second;
            for (int k = 0; k < 4; ++k)
                widest = std::max(widest, long(span(boxes[i], k)));
            if (widest * pixels > best)
                best = widest * pixels, pick = i;
        }
        if (pick == boxes.size())
            break;
        Box box = boxes[pick];
        int k = 0;
        for (int j = 1; j < 4; ++j)
            if (span(box, j) > span(box, k))
                k = j;
        std::sort(box.begin(), box.end(), [k](const auto &a, const auto &b) {
            return a.first[size_t(k)] != b.first[size_t(k)]
                       ? a.first[size_t(k)] < b.first[size_t(k)]
                       : a.first < b.first;
        });
        long total = 0, run = 0;
        for (const auto &entry : box)
            total += entry.second;
        size_t cut = 1;
        while (cut < box.size() - 1 && (run += box[cut - 1].second) * 2 < total)
            ++cut;
        boxes[pick] = Box(box.begin(), box.begin() + long(cut));
        boxes.push_back(Box(box.begin() + long(cut), box.end()));
    }
    Indexed out;
    out.w = img.w, out.h = img.h;
    std::map<Colour, uint8_t> entry_of;
    if (clear) {
        out.palette.push_back({0, 0, 0, 0});
        entry_of[Colour{0, 0, 0, 0}] = 0;
    }
    for (const Box &box : boxes) {
        if (box.empty())
            continue;
        double sum[4] = {0, 0, 0, 0}, pixels = 0;
        for (const auto &[c, n] : box) {
            for (int k = 0; k < 4; ++k)
                sum[k] += double(c[size_t(k)]) * n;
            pixels += n;
        }
        Colour mean;
        for (int k = 0; k < 4; ++k)
            mean[size_t(k)] = uint8_t(std::lround(sum[k] / pixels));
        for (const auto &entry : box)
            entry_of[entry.first] = uint8_t(out.palette.size());
        out.palette.push_back(mean);
    }
    for (int y = 0; y < img.h; ++y)
        for (int x = 0; x < img.w; ++x)
            out.index.push_back(entry_of[colour_at(x, y)]);
    return out;
}

// An 8-bit palette PNG, with the palette's alpha (tRNS) where any entry is not opaque.
void write_png(const std::string &path, const Indexed &img) {
    write_png_with(
        path, img.h,
        [&](png_structp png, png_infop info) {
            png_set_IHDR(png, info, png_uint_32(img.w), png_uint_32(img.h), 8,
                         PNG_COLOR_TYPE_PALETTE, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                         PNG_FILTER_TYPE_DEFAULT);
            std::vector<png_color> colours;
            std::vector<png_byte> alpha;
            for (const auto &c : img.palette) {
                colours.push_back({c[0], c[1], c[2]});
                alpha.push_back(c[3]);
            }
            png_set_PLTE(png, info, colours.data(), int(colours.size()));
            while (!alpha.empty() && alpha.back() == 255)
                alpha.pop_back();
            if (!alpha.empty()) // libpng copies the palette and its alpha
                png_set_tRNS(png, info, alpha.data(), int(alpha.size()), nullptr);
        },
        [&](int y) { return &img.index[size_t(y) * size_t(img.w)]; });
}

// ---------------------------------------------------------------------------------------------
// Sounds

constexpr int rate = 44100;
constexpr double headroom = 0.5; // peak at -6 dBFS: two voices can play at once

// Raised-cosine ramp from 0 at t = 0 to 1 at t = 1.
double ramp(double t) {
    t = std::clamp(t, 0.0, 1.0);
    return 0.5 - 0.5 * std::cos(pi * t);
}

// Scales to the peak level and rounds to 16 bits.
std::vector<int16_t> to_pcm(const std::vector<double> &wave) {
    double peak = 0;
    for (double v : wave)
        peak = std::max(peak, std::fabs(v));
    std::vector<int16_t> pcm(wave.size());
    for (size_t i = 0; i < wave.size(); ++i)
        pcm[i] = int16_t(std::lround(wave[i] / peak * headroom * 32767.0));
    return pcm;
}

// A lamp's tone: a soft, bell-like organ note. The fundamental and a few quiet harmonics that die
// away faster than it does, a 6 ms attack, a gentle decay and a 45 ms release.
std::vector<int16_t> tone(double freq) {
    const int n = int(std::lround(0.40 * rate));
    const double partials[][2] = {{1, 1.0}, {2, 0.42}, {3, 0.18}, {4, 0.08}, {5, 0.04}};
    std::vector<double> wave(static_cast<size_t>(n));
    const double attack = 0.006, release = 0.045;
    for (int i = 0; i < n; ++i) {
        const double t = double(i) / rate;
        double v = 0;
        for (const auto &p : partials)
            v +=
                p[1] * std::exp(-t * (1.2 + 3.0 * (p[0] - 1))) * std::sin(2 * pi * freq * p[0] * t);
        const double env =
            ramp(t / attack) * ramp((double(n - 1 - i) / rate) / release) * std::exp(-t * 1.6);
        wave[size_t(i)] = v * env;
    }
    return to_pcm(wave);
}

// The game-over buzz: two low band-limited sawtooth voices a semitone apart, beating against
// each other, sliding down a little at the end. About a second long.
std::vector<int16_t> buzz() {
    const int n = rate; // 1.0 s
    std::vector<double> wave(static_cast<size_t>(n));
    const double f1 = 98.0, f2 = 103.83; // G2 and G#2
    double ph1 = 0, ph2 = 0;
    const double attack = 0.012, release = 0.16;
    for (int i = 0; i < n; ++i) {
        const double t = double(i) / rate;
        const double slide = 1.0 - 0.16 * ramp((t - 0.55) / 0.4);
        double v = 0;
        for (int k = 1; k * f2 * slide < 3000.0; ++k) {
            // 1/k is a sawtooth; the extra roll-off keeps it a buzz and not a rasp.
            const double x = k * f1 / 900.0;
            const double a = (1.0 / k) / (1.0 + x * x);
            v += a * (std::sin(k * ph1) + 0.8 * std::sin(k * ph2));
        }
        ph1 = std::fmod(ph1 + 2 * pi * f1 * slide / rate, 2 * pi);
        ph2 = std::fmod(ph2 + 2 * pi * f2 * slide / rate, 2 * pi);
        const double env = ramp(t / attack) * ramp((double(n - 1 - i) / rate) / release);
        wave[size_t(i)] = v * env;
    }
    return to_pcm(wave);
}

void put16(std::string &s, unsigned v) {
    s.push_back(char(v & 0xff));
    s.push_back(char((v >> 8) & 0xff));
}
void put32(std::string &s, uint32_t v) {
    put16(s, v & 0xffff);
    put16(s, v >> 16);
}

// A RIFF/WAVE file: PCM, mono, signed 16-bit little-endian at 44 100 Hz.
void write_wav(const std::string &path, const std::vector<int16_t> &pcm) {
    const uint32_t data = uint32_t(pcm.size() * 2);
    std::string s = "RIFF";
    put32(s, 36 + data);
    s += "WAVEfmt ";
    put32(s, 16);
    put16(s, 1); // PCM
    put16(s, 1); // mono
    put32(s, rate);
    put32(s, rate * 2); // bytes per second
    put16(s, 2);        // bytes per frame
    put16(s, 16);       // bits per sample
    s += "data";
    put32(s, data);
    for (int16_t v : pcm)
        put16(s, uint16_t(v));
    FILE *f = std::fopen(path.c_str(), "wb");
    if (!f || std::fwrite(s.data(), 1, s.size(), f) != s.size() || std::fclose(f) != 0) {
        std::perror(path.c_str());
        std::exit(1);
    }
}

// ---------------------------------------------------------------------------------------------
// Previews: the board as the game draws it

void key_over(Image &dst, const Image &sheet, int sx, int sy, int w, int h, int dx, int dy) {
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const uint8_t *p = sheet.at(sx + x, sy + y);
            if (p[0] == 255 && p[1] == 0 && p[2] == 255)
                continue;
            std::memcpy(dst.at(dx + x, dy + y), p, 3);
        }
}

// The board with the lamps in `lit` (bit i for lamp i) lit and the counters showing `position`
// of `length`, as the game draws it: its own images, keyed over each other where it blits them.
Image game_frame(const Image &board, const Image &lights, const Image &numbers, unsigned lit,
                 int position, int length) {
    Image img = board;
    for (int k = 0; k < 4; ++k)
        if (lit & (1u << k))
            key_over(img, lights, 320 * k, 0, 320, 240, 0, 0);
    auto cell = [&](int frame, int x) {
        key_over(img, numbers, frame * DIGIT_WIDTH, 0, DIGIT_WIDTH, DIGIT_HEIGHT, x, COUNTERS_Y);
    };
    if (position / 10)
        cell(position / 10, COUNTER_POSITION_X);
    cell(position % 10, COUNTER_POSITION_X + DIGIT_WIDTH);
    cell(DIGIT_SEPARATOR, COUNTER_SEPARATOR_X);
    if (length / 10)
        cell(length / 10, COUNTER_LENGTH_X);
    cell(length % 10, COUNTER_LENGTH_X + DIGIT_WIDTH);
    return img;
}

// `img` enlarged `s` times, each pixel an s-by-s block, as the desktop shows the game.
Image enlarged(const Image &img, int s) {
    Image out(img.w * s, img.h * s);
    for (int y = 0; y < out.h; ++y)
        for (int x = 0; x < out.w; ++x)
            std::memcpy(out.at(x, y), img.at(x / s, y / s), 3);
    return out;
}

void write_previews(const std::string &dir, const Image &board, const Image &lights,
                    const Image &numbers) {
    for (int i = 0; i <= 4; ++i)
        write_png(dir + "/preview-" + (i == 4 ? std::string("all") : std::to_string(i)) + ".png",
                  game_frame(board, lights, numbers, i == 4 ? 0xFu : 1u << i, i == 4 ? 12 : 7, 12));
    Image digits = board;
    for (int k = 0; k < COUNTER_CELLS; ++k)
        key_over(digits, numbers, DIGIT_WIDTH * (k * 2 + 1 < DIGIT_GLYPHS ? k * 2 + 1 : 0), 0,
                 DIGIT_WIDTH, DIGIT_HEIGHT, COUNTER_POSITION_X + DIGIT_WIDTH * k, COUNTERS_Y);
    write_png(dir + "/preview-dark.png", digits);
}

// The page's icons: a browser's tab and installed page take them from its manifest, at 192 and
// 512 pixels on transparency, and a maskable one on the board's backdrop, which launchers crop
// to their own shape, so its art keeps within the middle 80% (a circle of 0.4 of its size).
// Chromium fetches the 192-pixel one on a page's first visit, to see whether it can offer the
// page for installing: it and the maskable one of the same size are in 256 colours, a third of
// their size in full colour, which keeps a first visit within its budget. The 512-pixel one, for
// splash screens, is fetched only when the page is installed, and keeps its full colour.
constexpr int web_icon_small = 192, web_icon_large = 512;
constexpr float web_maskable_art = 0.76f;

// What players get beside the game (dist/): the handheld's 32x32 icon in its 5-6-5 colours on
// the board's backdrop, the desktop's icon at every size and the page's icons on transparency, and
// a screenshot, lamp B lit in the seventh step of twelve, shown twice as large as on the handheld.
void write_dist(const std::string &dir) {
    make_folder(dir);
    make_folder(dir + "/icons");
    write_png(dir + "/quartone.png", quantise(icon_canvas(32)));
    for (int size : icon_sizes) {
        const std::string folder =
            dir + "/icons/" + std::to_string(size) + "x" + std::to_string(size);
        make_folder(folder);
        write_png(folder + "/quartone.png",
                  rounded_alpha(icon_canvas(size, Backdrop::transparent)));
    }
    make_folder(dir + "/web");
    const std::string small = std::to_string(web_icon_small);
    write_png(dir + "/web/icon-" + small + ".png",
              median_cut(rounded_alpha(icon_canvas(web_icon_small, Backdrop::transparent))));
    write_png(dir + "/web/icon-" + std::to_string(web_icon_large) + ".png",
              rounded_alpha(icon_canvas(web_icon_large, Backdrop::transparent)));
    write_png(dir + "/web/icon-maskable-" + small + ".png",
              median_cut(rounded(icon_canvas(web_icon_small, Backdrop::board, web_maskable_art))));
    const Canvas board = board_canvas();
    write_png(dir + "/screenshot.png", enlarged(game_frame(quantise(board), lights_image(board),
                                                           numbers_image(), 1u << LAMP_B, 7, 12),
                                                2));
}

// The window's icon, for the desktop and handheld programs to hand to SDL: the desktop's icon at
// 64 pixels as a C++98 header of 0xAARRGGBB pixels, row by row.
constexpr int window_icon_size = 64;

void write_window_icon(const std::string &path) {
    const Image icon = rounded_alpha(icon_canvas(window_icon_size, Backdrop::transparent));
    std::string s =
        "// The window's icon: the desktop's icon at 64x64 (dist/icons/64x64/quartone.png) as\n"
        "// 0xAARRGGBB pixels, row by row. Made by tools/make_assets (the `assets` target); do "
        "not\n"
        "// edit.\n"
        "#pragma once\n"
        "\n"
        "#include <stdint.h>\n"
        "\n"
        "enum { WINDOW_ICON_SIZE = " +
        std::to_string(window_icon_size) +
        " };\n"
        "\n"
        "// clang-format off\n"
        "static const uint32_t window_icon_pixels[WINDOW_ICON_SIZE * WINDOW_ICON_SIZE] = {\n";
    char word[16];
    for (int i = 0; i < icon.w * icon.h; ++i) {
        const uint8_t *p = icon.at(i % icon.w, i / icon.w);
        std::snprintf(word, sizeof word, "0x%02x%02x%02x%02x,", unsigned(p[3]), unsigned(p[0]),
                      unsigned(p[1]), unsigned(p[2]));
        s += (i % 8 == 0 ? "    " : " ") + std::string(word) + (i % 8 == 7 ? "\n" : "");
    }
    s += "};\n// clang-format on\n";
    FILE *f = std::fopen(path.c_str(), "wb");
    if (!f || std::fwrite(s.data(), 1, s.size(), f) != s.size() || std::fclose(f) != 0) {
        std::perror(path.c_str());
        std::exit(1);
    }
}

} // namespace

int main(int argc, char **argv) {
    if (argc == 3 && std::strcmp(argv[1], "--dist") == 0) {
        write_dist(argv[2]);
        return 0;
    }
    if (argc == 3 && std::strcmp(argv[1], "--window-icon") == 0) {
        write_window_icon(argv[2]);
        return 0;
    }
    bool preview = false;
    int arg = 1;
    if (arg < argc && std::strcmp(argv[arg], "--preview") == 0) {
        preview = true;
        ++arg;
    }
    if (arg + 1 != argc) {
        std::fprintf(stderr, "usage: %s [--preview] DIR | --dist DIR | --window-icon FILE\n",
                     argv[0]);
        return 2;
    }
    const std::string dir = argv[arg];

    const Canvas board = board_canvas();
    const Image background = quantise(board);
    const Image lights = lights_image(board);
    const Image numbers = numbers_image();
    write_png(dir + "/background.png", background);
    write_png(dir + "/lights.png", lights);
    write_png(dir + "/numbers.png", numbers);
    write_png(dir + "/splash.png", quantise(splash_canvas()));

    write_wav(dir + "/g4.wav", tone(392.00));
    write_wav(dir + "/a3.wav", tone(220.00));
    write_wav(dir + "/d4.wav", tone(293.66));
    write_wav(dir + "/a4.wav", tone(440.00));
    write_wav(dir + "/gameover.wav", buzz());

    if (preview)
        write_previews(dir, background, lights, numbers);
    return 0;
}
