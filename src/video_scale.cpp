// The pixel accessors and the rescaler: images brought to any size and pixel format, averaging
// where they shrink.
#include "video.h"

#include "fatal.h"
#include "reports.h"

#include <cstring>

namespace {

// Pixel addresses as the accessors define them: a 16- or 32-bit surface is an array of pixels
// with pitch / 2 (pitch / 4) of them to a row; 8- and 24-bit rows start pitch bytes apart. Sizes
// are taken to size_t first so large surfaces do not overflow the offset.
uint8_t *pixel8(SDL_Surface *s, int32_t x, int32_t y) {
    return static_cast<uint8_t *>(s->pixels) + size_t(uint32_t(y)) * s->pitch + uint32_t(x);
}
uint16_t *pixel16(SDL_Surface *s, int32_t x, int32_t y) {
    return static_cast<uint16_t *>(s->pixels) + size_t(uint32_t(y)) * (s->pitch / 2u) + uint32_t(x);
}
uint8_t *pixel24(SDL_Surface *s, int32_t x, int32_t y) {
    return static_cast<uint8_t *>(s->pixels) + size_t(uint32_t(y)) * s->pitch +
           size_t(uint32_t(x)) * 3;
}
uint32_t *pixel32(SDL_Surface *s, int32_t x, int32_t y) {
    return static_cast<uint32_t *>(s->pixels) + size_t(uint32_t(y)) * (s->pitch / 4u) + uint32_t(x);
}

SDL_Color color_of(SDL_Surface *s, uint32_t value) {
    SDL_Color c = {0, 0, 0, 0};
    SDL_GetRGB(value, s->format, &c.r, &c.g, &c.b);
    return c;
}

uint32_t value_of(SDL_Surface *s, SDL_Color c) {
    return SDL_MapRGB(s->format, c.r, c.g, c.b);
}

} // namespace

SDL_Color video_getpixel8(SDL_Surface *surface, int32_t x, int32_t y) {
    return color_of(surface, *pixel8(surface, x, y));
}

SDL_Color video_getpixel16(SDL_Surface *surface, int32_t x, int32_t y) {
    return color_of(surface, *pixel16(surface, x, y));
}

SDL_Color video_getpixel24(SDL_Surface *surface, int32_t x, int32_t y) {
    const uint8_t *p = pixel24(surface, x, y);
    return color_of(surface, uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16);
}

SDL_Color video_getpixel32(SDL_Surface *surface, int32_t x, int32_t y) {
    return color_of(surface, *pixel32(surface, x, y));
}

void video_putpixel8(SDL_Surface *surface, int32_t x, int32_t y, SDL_Color color) {
    *pixel8(surface, x, y) = uint8_t(value_of(surface, color));
}

void video_putpixel16(SDL_Surface *surface, int32_t x, int32_t y, SDL_Color color) {
    *pixel16(surface, x, y) = uint16_t(value_of(surface, color));
}

void video_putpixel24(SDL_Surface *surface, int32_t x, int32_t y, SDL_Color color) {
    const uint32_t v = value_of(surface, color);
    uint8_t *p = pixel24(surface, x, y);
    p[0] = uint8_t(v);
    p[1] = uint8_t(v >> 8);
    p[2] = uint8_t(v >> 16);
}

void video_putpixel32(SDL_Surface *surface, int32_t x, int32_t y, SDL_Color color) {
    *pixel32(surface, x, y) = value_of(surface, color);
}

GetPixelFunc video_getpixel_func(SDL_Surface *surface) {
    switch (surface->format->BytesPerPixel) {
    case 1:
        return video_getpixel8;
    case 2:
        return video_getpixel16;
    case 3:
        return video_getpixel24;
    case 4:
        return video_getpixel32;
    }
    SDL_SetError("Invalid BytesPerPixel");
    fatal(REPORT_VIDEO, REPORT_VIDEO_GETPIXEL, REPORT_STATUS_BAD_DEPTH);
}

PutPixelFunc video_putpixel_func(SDL_Surface *surface) {
    switch (surface->format->BytesPerPixel) {
    case 1:
        return video_putpixel8;
    case 2:
        return video_putpixel16;
    case 3:
        return video_putpixel24;
    case 4:
        return video_putpixel32;
    }
    SDL_SetError("Invalid BytesPerPixel");
    fatal(REPORT_VIDEO, REPORT_VIDEO_PUTPIXEL, REPORT_STATUS_BAD_DEPTH);
}

// ---------------------------------------------------------------------------------------------
// The rescaler.
//
// Every destination pixel is the value the accessors above would give: SDL_GetRGB on one, two or
// four source pixels, a truncating per-channel average, SDL_MapRGB into the destination. The
// passes below get the same numbers without a call per pixel: the format is turned into lookup
// tables once per call (built by asking SDL_GetRGB and SDL_MapRGB themselves, so they agree with
// SDL bit for bit), and the loop is specialised for the pixel sizes and the directions that
// shrink. Positions are 16.16 fixed point held in 64 bits, so any surface SDL can allocate
// rescales without overflow.
namespace {

struct Rgb {
    uint32_t r, g, b;
};

inline Rgb rgb(uint32_t r, uint32_t g, uint32_t b) {
    const Rgb c = {r, g, b};
    return c;
}

// Source readers: `read(row, x)` is the colour of pixel x of the row that starts at `row`.

struct PaletteReader { // 1 byte per pixel, through a palette
    static const unsigned bytes = 1;
    uint8_t r[256], g[256], b[256];
    Rgb read(const uint8_t *row, uint32_t x) const {
        const uint8_t i = row[x];
        return rgb(r[i], g[i], b[i]);
    }
};

// Packed pixels of N bytes whose three channel fields are each at most 8 bits wide: the field is
// cut out with a shift and a mask and widened to 8 bits with a table.
template <unsigned N> struct MaskReader {
    static const unsigned bytes = N;
    uint32_t rshift, gshift, bshift, rmask, gmask, bmask;
    uint8_t r[256], g[256], b[256];
    static uint32_t load(const uint8_t *p) {
        if (N == 2) {
            uint16_t v;
            std::memcpy(&v, p, 2);
            return v;
        } else if (N == 3) {
            return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16;
        } else {
            uint32_t v;
            std::memcpy(&v, p, 4);
            return v;
        }
    }
    Rgb read(const uint8_t *row, uint32_t x) const {
        const uint32_t v = load(row + size_t(x) * N);
        return rgb(r[(v >> rshift) & rmask], g[(v >> gshift) & gmask], b[(v >> bshift) & bmask]);
    }
};

// Packed pixels of N bytes with whole-byte channels that SDL reads unchanged (red at byte RO and
// so on): the channels are read straight from memory. This is what image decoders produce.
template <unsigned N, unsigned RO, unsigned GO, unsigned BO> struct ByteReader {
    static const unsigned bytes = N;
    Rgb read(const uint8_t *row, uint32_t x) const {
        const uint8_t *p = row + size_t(x) * N;
        return rgb(p[RO], p[GO], p[BO]);
    }
};

// Destination writers: `put(row, x, c)` stores colour c as pixel x of the row at `row`.

struct PaletteWriter { // nearest palette entry, as SDL_MapRGB finds it
    static const unsigned bytes = 1;
    SDL_PixelFormat *format;
    void put(uint8_t *row, uint32_t x, Rgb c) const {
        row[x] = uint8_t(SDL_MapRGB(format, uint8_t(c.r), uint8_t(c.g), uint8_t(c.b)));
    }
};

// Packed pixels of N bytes: SDL_MapRGB is the OR of one shifted field per channel and the alpha
// mask, so one table per channel gives its value.
template <unsigned N> struct MapWriter {
    static const unsigned bytes = N;
    uint32_t r[256], g[256], b[256];
    void put(uint8_t *row, uint32_t x, Rgb c) const {
        const uint32_t v = r[c.r] | g[c.g] | b[c.b];
        uint8_t *p = row + size_t(x) * N;
        if (N == 2) {
            const uint16_t w = uint16_t(v);
            std::memcpy(p, &w, 2);
        } else if (N == 3) {
            p[0] = uint8_t(v);
            p[1] = uint8_t(v >> 8);
            p[2] = uint8_t(v >> 16);
        } else {
            std::memcpy(p, &v, 4);
        }
    }
};

// Byte offset of row y the way the accessor for `bytes`-sized pixels addresses it.
uint8_t *row_of(SDL_Surface *s, unsigned bytes, uint32_t y) {
    size_t offset;
    if (bytes == 2)
        offset = size_t(y) * (s->pitch / 2u) * 2;
    else if (bytes == 4)
        offset = size_t(y) * (s->pitch / 4u) * 4;
    else
        offset = size_t(y) * s->pitch;
    return static_cast<uint8_t *>(s->pixels) + offset;
}

struct Steps {
    uint64_t xstep, ystep; // 16.16
    uint32_t sw, sh, dw, dh;
};

Rgb average2(Rgb a, Rgb b) {
    return rgb((a.r + b.r) >> 1, (a.g + b.g) >> 1, (a.b + b.b) >> 1);
}

Rgb average4(Rgb a, Rgb b, Rgb c, Rgb d) {
    return rgb((a.r + b.r + c.r + d.r) >> 2, (a.g + b.g + c.g + d.g) >> 2,
               (a.b + b.b + c.b + d.b) >> 2);
}

// One pass over the destination. With sizes that fit the positions, the second sample of a
// shrinking direction is always inside the source (x2 < sw, y2 < sh); the clamp that keeps it
// there is kept for safety and costs one compare per row and per column.
template <bool XShrink, bool YShrink, class Reader, class Writer>
void scale_pass(const Reader &in, const Writer &out, SDL_Surface *src, SDL_Surface *dst,
                const Steps &s) {
    const uint64_t xhalf = s.xstep >> 1, yhalf = s.ystep >> 1;
    uint64_t yacc = 0;
    for (uint32_t y = 0; y < s.dh; ++y, yacc += s.ystep) {
        const uint32_t sy = uint32_t(yacc >> 16);
        uint32_t y2 = uint32_t((yacc + yhalf) >> 16);
        if (!(y2 < s.sh))
            y2 = sy;
        const uint8_t *row1 = row_of(src, Reader::bytes, sy);
        const uint8_t *row2 = row_of(src, Reader::bytes, y2);
        uint8_t *drow = row_of(dst, Writer::bytes, y);
        uint64_t xacc = 0;
        for (uint32_t x = 0; x < s.dw; ++x, xacc += s.xstep) {
            const uint32_t sx = uint32_t(xacc >> 16);
            Rgb c = in.read(row1, sx);
            if (XShrink) {
                uint32_t x2 = uint32_t((xacc + xhalf) >> 16);
                if (!(x2 < s.sw))
                    x2 = sx;
                if (YShrink)
                    c = average4(c, in.read(row2, sx), in.read(row1, x2), in.read(row2, x2));
                else
                    c = average2(c, in.read(row1, x2));
            } else if (YShrink) {
                c = average2(c, in.read(row2, sx));
            }
            out.put(drow, x, c);
        }
    }
}

template <class Reader, class Writer>
void scale_with(const Reader &in, const Writer &out, SDL_Surface *src, SDL_Surface *dst,
                const Steps &s) {
    const bool xshrink = s.sw > s.dw, yshrink = s.sh > s.dh;
    if (xshrink && yshrink)
        scale_pass<true, true>(in, out, src, dst, s);
    else if (xshrink)
        scale_pass<true, false>(in, out, src, dst, s);
    else if (yshrink)
        scale_pass<false, true>(in, out, src, dst, s);
    else
        scale_pass<false, false>(in, out, src, dst, s);
}

// The writer's channel tables, from SDL_MapRGB of the destination format. Inlined where it is
// used, so that the writer never leaves the function: once its address escapes, any byte that a
// pass stores might change the tables, and the inner loop gets slower by a tenth.
template <class Writer>
inline __attribute__((always_inline)) void fill_tables(Writer &w, SDL_PixelFormat *f) {
    for (unsigned v = 0; v < 256; ++v) {
        w.r[v] = SDL_MapRGB(f, uint8_t(v), 0, 0);
        w.g[v] = SDL_MapRGB(f, 0, uint8_t(v), 0);
        w.b[v] = SDL_MapRGB(f, 0, 0, uint8_t(v));
    }
}

template <class Reader>
void scale_from(const Reader &in, SDL_Surface *src, SDL_Surface *dst, const Steps &s) {
    SDL_PixelFormat *f = dst->format;
    if (f->BytesPerPixel == 1 && f->palette) {
        PaletteWriter w;
        w.format = f;
        scale_with(in, w, src, dst, s);
        return;
    }
    switch (f->BytesPerPixel) {
    case 2: {
        MapWriter<2> w;
        fill_tables(w, f);
        scale_with(in, w, src, dst, s);
        break;
    }
    case 3: {
        MapWriter<3> w;
        fill_tables(w, f);
        scale_with(in, w, src, dst, s);
        break;
    }
    default: {
        MapWriter<4> w;
        fill_tables(w, f);
        scale_with(in, w, src, dst, s);
        break;
    }
    }
}

// A channel field that the mask readers can handle: no wider than 8 bits once shifted down.
bool narrow_field(Uint32 mask, Uint8 shift) {
    return shift < 32 && (mask >> shift) <= 0xFF;
}

// Byte offset, within an N-byte pixel as stored in memory, of a channel occupying exactly the
// byte at bit `shift` of the pixel value; -1 when the channel is not a whole byte.
int byte_offset(unsigned n, Uint32 mask, Uint8 shift) {
    if (shift % 8 != 0 || shift >= 8 * n || mask != Uint32(0xFF) << shift)
        return -1;
    if (n == 3 || SDL_BYTEORDER == SDL_LIL_ENDIAN)
        return shift / 8;
    return int(n - 1 - shift / 8);
}

template <unsigned N> bool scale_bytes(SDL_Surface *src, SDL_Surface *dst, const Steps &s) {
    const SDL_PixelFormat *f = src->format;
    const int ro = byte_offset(N, f->Rmask, f->Rshift), go = byte_offset(N, f->Gmask, f->Gshift),
              bo = byte_offset(N, f->Bmask, f->Bshift);
    if (go != 1)
        return false;
    if (ro == 0 && bo == 2)
        scale_from(ByteReader<N, 0, 1, 2>(), src, dst, s);
    else if (ro == 2 && bo == 0)
        scale_from(ByteReader<N, 2, 1, 0>(), src, dst, s);
    else
        return false;
    return true;
}

// A source of N-byte pixels read through shifts, masks and the channel tables r, g and b.
template <unsigned N>
void scale_masked(SDL_Surface *src, SDL_Surface *dst, const Steps &s, const uint8_t *r,
                  const uint8_t *g, const uint8_t *b) {
    const SDL_PixelFormat *f = src->format;
    MaskReader<N> in;
    in.rshift = f->Rshift;
    in.gshift = f->Gshift;
    in.bshift = f->Bshift;
    in.rmask = f->Rmask >> f->Rshift;
    in.gmask = f->Gmask >> f->Gshift;
    in.bmask = f->Bmask >> f->Bshift;
    std::memcpy(in.r, r, 256);
    std::memcpy(in.g, g, 256);
    std::memcpy(in.b, b, 256);
    scale_from(in, src, dst, s);
}

// Scales with specialised passes; false when the source format has none (the caller then falls
// back on the accessors).
bool scale_fast(SDL_Surface *src, SDL_Surface *dst, const Steps &s) {
    SDL_PixelFormat *f = src->format;
    const unsigned n = f->BytesPerPixel;
    if (f->palette) {
        if (n != 1)
            return false;
        PaletteReader in;
        const int colors = f->palette->ncolors < 256 ? f->palette->ncolors : 256;
        // Values past the palette have no colour; SDL would read beyond it. They come out black.
        for (int i = 0; i < 256; ++i) {
            SDL_Color c = {0, 0, 0, 0};
            if (i < colors)
                c = color_of(src, uint32_t(i));
            in.r[i] = c.r;
            in.g[i] = c.g;
            in.b[i] = c.b;
        }
        scale_from(in, src, dst, s);
        return true;
    }
    if (n < 2 || n > 4)
        return false;
    if (!narrow_field(f->Rmask, f->Rshift) || !narrow_field(f->Gmask, f->Gshift) ||
        !narrow_field(f->Bmask, f->Bshift))
        return false;
    if ((f->Rmask & f->Gmask) | (f->Rmask & f->Bmask) | (f->Gmask & f->Bmask))
        return false;

    // Each channel's widening table, read back from SDL_GetRGB: entry v is the channel of a
    // pixel whose field holds v.
    uint8_t r[256], g[256], b[256];
    bool identity = true;
    for (uint32_t v = 0; v < 256; ++v) {
        const uint32_t value = ((v << f->Rshift) & f->Rmask) | ((v << f->Gshift) & f->Gmask) |
                               ((v << f->Bshift) & f->Bmask);
        const SDL_Color c = color_of(src, value);
        r[v] = c.r;
        g[v] = c.g;
        b[v] = c.b;
        identity = identity && c.r == v && c.g == v && c.b == v;
    }
    if (identity) {
        if (n == 3 && scale_bytes<3>(src, dst, s))
            return true;
        if (n == 4 && scale_bytes<4>(src, dst, s))
            return true;
    }
    if (n == 2)
        scale_masked<2>(src, dst, s, r, g, b);
    else if (n == 3)
        scale_masked<3>(src, dst, s, r, g, b);
    else
        scale_masked<4>(src, dst, s, r, g, b);
    return true;
}

Rgb read_at(GetPixelFunc get, SDL_Surface *src, uint32_t x, uint32_t y) {
    const SDL_Color k = get(src, int32_t(x), int32_t(y));
    return rgb(k.r, k.g, k.b);
}

// The pass through the accessors, one reader and one writer call per sample.
void scale_generic(SDL_Surface *src, SDL_Surface *dst, GetPixelFunc get, PutPixelFunc put,
                   const Steps &s) {
    const bool xshrink = s.sw > s.dw, yshrink = s.sh > s.dh;
    uint64_t yacc = 0;
    for (uint32_t y = 0; y < s.dh; ++y, yacc += s.ystep) {
        const uint32_t sy = uint32_t(yacc >> 16);
        uint32_t y2 = uint32_t((yacc + (s.ystep >> 1)) >> 16);
        uint64_t xacc = 0;
        for (uint32_t x = 0; x < s.dw; ++x, xacc += s.xstep) {
            const uint32_t sx = uint32_t(xacc >> 16);
            uint32_t x2 = uint32_t((xacc + (s.xstep >> 1)) >> 16);
            Rgb c = read_at(get, src, sx, sy);
            if (xshrink && yshrink) {
                const uint32_t cy = y2 < s.sh ? y2 : sy, cx = x2 < s.sw ? x2 : sx;
                c = average4(c, read_at(get, src, sx, cy), read_at(get, src, cx, sy),
                             read_at(get, src, cx, cy));
            } else if (yshrink) {
                if (y2 < s.sh)
                    c = average2(c, read_at(get, src, sx, y2));
            } else if (xshrink) {
                if (x2 < s.sw)
                    c = average2(c, read_at(get, src, x2, sy));
            }
            SDL_Color out = {0, 0, 0, 0};
            out.r = uint8_t(c.r);
            out.g = uint8_t(c.g);
            out.b = uint8_t(c.b);
            put(dst, int32_t(x), int32_t(y), out);
        }
    }
}

} // namespace

void video_scale(SDL_Surface *src, SDL_Surface *dst) {
    if (src->w == dst->w && src->h == dst->h) {
        SDL_UpperBlit(src, NULL, dst, NULL);
        return;
    }
    if (SDL_MUSTLOCK(src))
        SDL_LockSurface(src);
    if (SDL_MUSTLOCK(dst))
        SDL_LockSurface(dst);

    const GetPixelFunc get = video_getpixel_func(src);
    const PutPixelFunc put = video_putpixel_func(dst);

    // Nothing to fill (or to divide by) when a size is not positive.
    if (src->w > 0 && src->h > 0 && dst->w > 0 && dst->h > 0) {
        Steps s;
        s.sw = uint32_t(src->w);
        s.sh = uint32_t(src->h);
        s.dw = uint32_t(dst->w);
        s.dh = uint32_t(dst->h);
        s.xstep = (uint64_t(s.sw) << 16) / s.dw;
        s.ystep = (uint64_t(s.sh) << 16) / s.dh;
        if (!scale_fast(src, dst, s))
            scale_generic(src, dst, get, put, s);
    }

    if (SDL_MUSTLOCK(src))
        SDL_UnlockSurface(src);
    if (SDL_MUSTLOCK(dst))
        SDL_UnlockSurface(dst);
}
