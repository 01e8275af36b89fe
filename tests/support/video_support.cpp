/*
 * Builds surfaces for the graphics tests and gives two ways into their pixels: raw values as
 * stored, and colours through SDL's format conversion. The colour helpers rest on the raw ones,
 * and the reference rescaler and the PNG writer rest on the colour helpers, so they work at each
 * depth without code of their own for it. Comparison stays on raw values. Coordinates are not
 * checked, so callers keep them inside the surface.
 */
#include "video_support.h"

#include "video.h"

#include <png.h>
#include <vector>

#include <cstring>
#include <stdexcept>

SDL_Surface *make_surface(int w, int h, const PixelFormat &f) {
    SDL_Surface *s = SDL_CreateRGBSurface(SDL_SWSURFACE, w, h, f.bpp, f.r, f.g, f.b, f.a);
    if (!s)
        throw std::runtime_error(std::string("cannot make a surface: ") + SDL_GetError());
    if (f.bpp == 8) {
        if (f.random_palette) {
            SDL_Color colors[256];
            // The seed is fixed, so surfaces made with a random palette all get the same one and
            // their indices can be compared.
            Lcg lcg{77};
            for (SDL_Color &c : colors) {
                c.r = Uint8(lcg.next());
                c.g = Uint8(lcg.next());
                c.b = Uint8(lcg.next());
                c.unused = 0;
            }
            SDL_SetColors(s, colors, 0, 256);
        } else {
            video_set_palette(s);
        }
    }
    return s;
}

void fill_random(SDL_Surface *s, uint32_t seed) {
    Lcg lcg{seed};
    auto *pixels = static_cast<uint8_t *>(s->pixels);
    // Runs over the pitch rather than the width, so the bytes between the end of a row and the
    // next are filled too.
    for (size_t i = 0; i < size_t(s->pitch) * size_t(s->h); ++i)
        pixels[i] = uint8_t(lcg.next());
}

uint32_t raw_pixel(SDL_Surface *s, int x, int y) {
    const uint8_t *p = static_cast<const uint8_t *>(s->pixels) + size_t(y) * s->pitch +
                       size_t(x) * s->format->BytesPerPixel;
    switch (s->format->BytesPerPixel) {
    case 1:
        return *p;
    case 2: {
        uint16_t v;
        // Copied rather than read through a cast pointer, which would break the aliasing rules.
        std::memcpy(&v, p, 2);
        return v;
    }
    case 3:
        // Put together by hand because there is no three-byte integer; bytes 1, 2, 3 give
        // 0x030201. set_raw_pixel splits a value in the same order, so the two are inverse.
        return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16;
    default: {
        uint32_t v;
        std::memcpy(&v, p, 4);
        return v;
    }
    }
}

// Bits of `value` above the pixel's size are dropped: on a 16-bit surface 0x12345 is stored as
// 0x2345.
void set_raw_pixel(SDL_Surface *s, int x, int y, uint32_t value) {
    uint8_t *p = static_cast<uint8_t *>(s->pixels) + size_t(y) * s->pitch +
                 size_t(x) * s->format->BytesPerPixel;
    switch (s->format->BytesPerPixel) {
    case 1:
        *p = uint8_t(value);
        break;
    case 2: {
        const uint16_t v = uint16_t(value);
        std::memcpy(p, &v, 2);
        break;
    }
    case 3:
        p[0] = uint8_t(value);
        p[1] = uint8_t(value >> 8);
        p[2] = uint8_t(value >> 16);
        break;
    default:
        std::memcpy(p, &value, 4);
    }
}

void put_rgb(SDL_Surface *s, int x, int y, Uint8 r, Uint8 g, Uint8 b) {
    // With a palette SDL_MapRGB picks the nearest entry, so rgb_at may return a slightly different
    // colour from the one put here.
    set_raw_pixel(s, x, y, SDL_MapRGB(s->format, r, g, b));
}

SDL_Color rgb_at(SDL_Surface *s, int x, int y) {
    SDL_Color c{};
    SDL_GetRGB(raw_pixel(s, x, y), s->format, &c.r, &c.g, &c.b);
    return c;
}

void reference_scale(SDL_Surface *src, SDL_Surface *dst) {
    const uint64_t sw = uint64_t(src->w), sh = uint64_t(src->h);
    const uint64_t dw = uint64_t(dst->w), dh = uint64_t(dst->h);
    // Steps are truncated 16.16 fractions. Going from 4 columns to 3 gives 262144 / 3 = 87381,
    // about 1.33 source columns for each target column.
    const uint64_t xstep = (sw << 16) / dw, ystep = (sh << 16) / dh;
    const bool xshrink = sw > dw, yshrink = sh > dh;
    for (uint64_t y = 0; y < dh; ++y) {
        const uint64_t yacc = y * ystep;
        const uint64_t sy = yacc >> 16;
        uint64_t y2 = (yacc + ystep / 2) >> 16;
        for (uint64_t x = 0; x < dw; ++x) {
            const uint64_t xacc = x * xstep;
            const uint64_t sx = xacc >> 16;
            // The second sample lies half a step on. With the step 87381, x = 2 gives xacc =
            // 174762, so sx = 2 and x2 = (174762 + 43690) >> 16 = 3: columns 2 and 3 are averaged.
            // For x = 1 both come to column 1.
            uint64_t x2 = (xacc + xstep / 2) >> 16;
            auto at = [&](uint64_t px, uint64_t py) { return rgb_at(src, int(px), int(py)); };
            const SDL_Color a = at(sx, sy);
            unsigned r = a.r, g = a.g, b = a.b;
            // Shrinking on both axes averages four samples, on one axis two along that axis; an
            // axis that grows just repeats its nearest sample to the left or above.
            if (xshrink && yshrink) {
                if (y2 >= sh)
                    y2 = sy;
                if (x2 >= sw)
                    x2 = sx;
                const SDL_Color p = at(sx, y2), q = at(x2, sy), t = at(x2, y2);
                // One division of the whole sum, not an average of averages: 0, 1, 1 and 2 give 4
                // / 4 = 1, while truncating each pair first would give 0.
                r = (r + p.r + q.r + t.r) / 4;
                g = (g + p.g + q.g + t.g) / 4;
                b = (b + p.b + q.b + t.b) / 4;
            } else if (yshrink && y2 < sh) {
                const SDL_Color p = at(sx, y2);
                r = (r + p.r) / 2;
                g = (g + p.g) / 2;
                b = (b + p.b) / 2;
            } else if (xshrink && x2 < sw) {
                const SDL_Color p = at(x2, sy);
                r = (r + p.r) / 2;
                g = (g + p.g) / 2;
                b = (b + p.b) / 2;
            }
            put_rgb(dst, int(x), int(y), Uint8(r), Uint8(g), Uint8(b));
        }
    }
}

std::string first_difference(SDL_Surface *a, SDL_Surface *b) {
    for (int y = 0; y < a->h; ++y)
        for (int x = 0; x < a->w; ++x)
            if (raw_pixel(a, x, y) != raw_pixel(b, x, y))
                return "(" + std::to_string(x) + ", " + std::to_string(y) +
                       "): " + std::to_string(raw_pixel(a, x, y)) + " vs " +
                       std::to_string(raw_pixel(b, x, y));
    return "";
}

bool save_png(SDL_Surface *s, const std::string &path) {
    FILE *f = std::fopen(path.c_str(), "wb");
    if (!f)
        return false;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    // Built before setjmp, so a longjmp out of libpng does not jump over the vector's construction
    // or destructor.
    std::vector<std::vector<png_byte>> rows(static_cast<size_t>(s->h),
                                            std::vector<png_byte>(size_t(s->w) * 3));
    volatile bool ok = false; // set after setjmp, read after a longjmp
    // A libpng error jumps back here with a nonzero value, which skips the block and leaves `ok`
    // false.
    if (info && setjmp(png_jmpbuf(png)) == 0) {
        png_init_io(png, f);
        png_set_IHDR(png, info, png_uint_32(s->w), png_uint_32(s->h), 8, PNG_COLOR_TYPE_RGB,
                     PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
        png_write_info(png, info);
        for (int y = 0; y < s->h; ++y) {
            for (int x = 0; x < s->w; ++x) {
                const SDL_Color c = rgb_at(s, x, y);
                png_byte *p = &rows[size_t(y)][size_t(x) * 3];
                p[0] = c.r;
                p[1] = c.g;
                p[2] = c.b;
            }
            png_write_row(png, rows[size_t(y)].data());
        }
        png_write_end(png, nullptr);
        ok = true;
    }
    png_destroy_write_struct(&png, &info);
    // fclose comes first so that the file is closed after a failure as well; its own failure to
    // flush the last bytes also counts.
    return std::fclose(f) == 0 && ok;
}
