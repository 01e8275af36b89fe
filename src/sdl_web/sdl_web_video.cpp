// Software surfaces as SDL 1.2 draws them: pixel formats of 24 and 32 bits, colour keys, clipping,
// fills, blits and conversions. Needs nothing of the browser.
#include <SDL.h>

#include <climits>
#include <cstdlib>
#include <cstring>

namespace {

// A surface and its format in one allocation; the pixels in another. A colour-keyed
// surface also keeps, as SDL's RLE acceleration does, where each row's runs of pixels that are
// not the key lie, so that a blit copies only those; locking the surface or changing its key
// drops them.
struct Block {
    SDL_Surface surface;
    SDL_PixelFormat format;
    Uint32 *row_runs; // h + 1 entries: row y's runs are runs[row_runs[y]] to runs[row_runs[y + 1]]
    Uint16 *runs;     // pairs: first pixel, one past the last
};

Block *block_of(SDL_Surface *surface) {
    return reinterpret_cast<Block *>(surface);
}

void drop_runs(SDL_Surface *surface) {
    Block *block = block_of(surface);
    std::free(block->row_runs);
    std::free(block->runs);
    block->row_runs = NULL;
    block->runs = NULL;
}

void mask_shift_loss(Uint32 mask, Uint8 &shift, Uint8 &loss) {
    shift = 0;
    loss = 8;
    if (!mask)
        return;
    while (!(mask & 1)) {
        mask >>= 1;
        ++shift;
    }
    while (mask & 1) {
        mask >>= 1;
        --loss;
    }
}

// A pixel of 3 or 4 bytes.
Uint32 read_pixel(const Uint8 *p, int bpp) {
    if (bpp == 3)
        return Uint32(p[0]) | Uint32(p[1]) << 8 | Uint32(p[2]) << 16;
    return *reinterpret_cast<const Uint32 *>(p);
}

void write_pixel(Uint8 *p, int bpp, Uint32 v) {
    if (bpp == 3) {
        p[0] = Uint8(v);
        p[1] = Uint8(v >> 8);
        p[2] = Uint8(v >> 16);
        return;
    }
    *reinterpret_cast<Uint32 *>(p) = v;
}

Uint8 *pixel_at(const SDL_Surface *s, int x, int y) {
    return static_cast<Uint8 *>(s->pixels) + y * s->pitch + x * s->format->BytesPerPixel;
}

bool same_format(const SDL_PixelFormat *a, const SDL_PixelFormat *b) {
    return a->BitsPerPixel == b->BitsPerPixel && a->Rmask == b->Rmask && a->Gmask == b->Gmask &&
           a->Bmask == b->Bmask && a->Amask == b->Amask;
}

Uint8 expand(Uint32 pixel, Uint32 mask, Uint8 shift, Uint8 loss) {
    if (loss >= 8)
        return 0;
    const unsigned v = (pixel & mask) >> shift;
    return Uint8((v << loss) + (v >> (8 - (loss << 1))));
}

bool is_key(const SDL_PixelFormat *f, Uint32 p) {
    // As SDL compares: the colour bits.
    return (p & ~f->Amask) == (f->colorkey & ~f->Amask);
}

// Finds the runs of a colour-keyed surface; false when there is no memory for them.
bool find_runs(SDL_Surface *surface) {
    Block *block = block_of(surface);
    const SDL_PixelFormat *f = surface->format;
    const int bpp = f->BytesPerPixel;
    size_t count = 0;
    for (int pass = 0; pass < 2; ++pass) {
        if (pass == 1) {
            block->row_runs =
                static_cast<Uint32 *>(std::malloc((size_t(surface->h) + 1) * sizeof(Uint32)));
            block->runs = static_cast<Uint16 *>(std::malloc((count ? count : 1) * sizeof(Uint16)));
            if (!block->row_runs || !block->runs) {
                drop_runs(surface);
                return false;
            }
            count = 0;
        }
        for (int y = 0; y < surface->h; ++y) {
            if (pass == 1)
                block->row_runs[y] = Uint32(count);
            const Uint8 *p = pixel_at(surface, 0, y);
            int x = 0;
            while (x < surface->w) {
                while (x < surface->w && is_key(f, read_pixel(p + x * bpp, bpp)))
                    ++x;
                const int first = x;
                while (x < surface->w && !is_key(f, read_pixel(p + x * bpp, bpp)))
                    ++x;
                if (x > first) {
                    if (pass == 1) {
                        block->runs[count] = Uint16(first);
                        block->runs[count + 1] = Uint16(x);
                    }
                    count += 2;
                }
            }
        }
        if (pass == 1)
            block->row_runs[surface->h] = Uint32(count);
    }
    return true;
}

// The channels of a pixel as SDL's blitters read them: each channel of fewer than 8 bits shifted
// up without repeating its high bits in the low ones (unlike SDL_GetRGB).
void blit_rgb(const SDL_PixelFormat *f, Uint32 p, int &r, int &g, int &b) {
    r = int(((p & f->Rmask) >> f->Rshift) << f->Rloss);
    g = int(((p & f->Gmask) >> f->Gshift) << f->Gloss);
    b = int(((p & f->Bmask) >> f->Bshift) << f->Bloss);
}

// Copies `n` pixels from `in` to `out`.
void copy_pixels(const Uint8 *in, const SDL_PixelFormat *sf, Uint8 *out, const SDL_PixelFormat *df,
                 bool same, int n) {
    if (same) {
        std::memmove(out, in, size_t(n) * sf->BytesPerPixel);
        return;
    }
    const int sb = sf->BytesPerPixel, db = df->BytesPerPixel;
    for (int x = 0; x < n; ++x, in += sb, out += db) {
        int r, g, b;
        blit_rgb(sf, read_pixel(in, sb), r, g, b);
        write_pixel(out, db, SDL_MapRGB(df, Uint8(r), Uint8(g), Uint8(b)));
    }
}

// Copies a w x h block between surfaces, leaving out the source's colour key when `keyed`.
void lower_blit(SDL_Surface *src, const SDL_Rect &from, SDL_Surface *dst, const SDL_Rect &to,
                bool keyed) {
    // An empty surface has no pixels at all (a null pointer), and nothing is copied.
    if (from.w == 0 || from.h == 0)
        return;
    const SDL_PixelFormat *sf = src->format, *df = dst->format;
    const bool same = same_format(sf, df);
    const Block *block = block_of(src);
    if (keyed && !block->runs && !find_runs(src)) {
        // Without memory for the runs, pixel by pixel.
        const int sb = sf->BytesPerPixel, db = df->BytesPerPixel;
        for (int y = 0; y < from.h; ++y) {
            const Uint8 *in = pixel_at(src, from.x, from.y + y);
            Uint8 *out = pixel_at(dst, to.x, to.y + y);
            for (int x = 0; x < from.w; ++x, in += sb, out += db)
                if (!is_key(sf, read_pixel(in, sb)))
                    copy_pixels(in, sf, out, df, same, 1);
        }
        return;
    }
    for (int y = 0; y < from.h; ++y) {
        if (!keyed) {
            copy_pixels(pixel_at(src, from.x, from.y + y), sf, pixel_at(dst, to.x, to.y + y), df,
                        same, from.w);
            continue;
        }
        const int row = from.y + y;
        for (Uint32 k = block->row_runs[row]; k < block->row_runs[row + 1]; k += 2) {
            const int first = block->runs[k] > from.x ? block->runs[k] : from.x;
            const int end =
                block->runs[k + 1] < from.x + from.w ? block->runs[k + 1] : from.x + from.w;
            if (first < end)
                copy_pixels(pixel_at(src, first, row), sf,
                            pixel_at(dst, to.x + first - from.x, to.y + y), df, same, end - first);
        }
    }
}

// One axis of a blit's clipping to its source: the span [start, start + length) is cut to
// [0, size), and a cut at its start moves the destination's start `to` alike.
void clip_to_source(int &start, int &length, Sint16 &to, int size) {
    if (start < 0) {
        length += start;
        to = Sint16(to - start);
        start = 0;
    }
    if (size - start < length)
        length = size - start;
}

// One axis of a blit's clipping to the destination's clip span [clip, clip + clip_length): a cut
// at the start moves the source's start alike.
void clip_to_destination(Sint16 &to, int &length, int &from, int clip, int clip_length) {
    const int before = clip - to;
    if (before > 0) {
        length -= before;
        to = Sint16(to + before);
        from += before;
    }
    const int after = to + length - clip - clip_length;
    if (after > 0)
        length -= after;
}

// One axis of SDL_IntersectRect: from the larger start to the smaller end, no less than 0 long.
void intersect(Sint16 &start, Uint16 &length, int other_start, int other_length) {
    const int first = start > other_start ? start : other_start;
    int end =
        start + length < other_start + other_length ? start + length : other_start + other_length;
    if (end < first)
        end = first;
    start = Sint16(first);
    length = Uint16(end - first);
}

} // namespace

SDL_Surface *SDL_CreateRGBSurface(Uint32 flags, int width, int height, int depth, Uint32 Rmask,
                                  Uint32 Gmask, Uint32 Bmask, Uint32 Amask) {
    (void)flags;
    if (width < 0 || height < 0 || width > 16383 || height > 65535 ||
        (depth != 24 && depth != 32)) {
        SDL_SetError("Invalid surface size or depth");
        return NULL;
    }
    Block *block = static_cast<Block *>(std::calloc(1, sizeof(Block)));
    if (!block) {
        SDL_Error(SDL_ENOMEM);
        return NULL;
    }
    SDL_PixelFormat &f = block->format;
    f.BitsPerPixel = Uint8(depth);
    f.BytesPerPixel = Uint8((depth + 7) / 8);
    f.alpha = 255;
    f.Rmask = Rmask;
    f.Gmask = Gmask;
    f.Bmask = Bmask;
    f.Amask = Amask;
    mask_shift_loss(Rmask, f.Rshift, f.Rloss);
    mask_shift_loss(Gmask, f.Gshift, f.Gloss);
    mask_shift_loss(Bmask, f.Bshift, f.Bloss);
    mask_shift_loss(Amask, f.Ashift, f.Aloss);
    SDL_Surface &s = block->surface;
    s.format = &f;
    s.w = width;
    s.h = height;
    s.pitch = Uint16((width * f.BytesPerPixel + 3) & ~3);
    s.clip_rect.w = Uint16(width);
    s.clip_rect.h = Uint16(height);
    s.refcount = 1;
    // The largest surface is 16383 pixels of 4 bytes by 65535 rows: more bytes than an int holds.
    // SDL 1.2 asks for them as an int and fails to get them; so does this.
    if (height > 0 && s.pitch > INT_MAX / height) {
        std::free(block);
        SDL_Error(SDL_ENOMEM);
        return NULL;
    }
    if (s.pitch * height > 0) {
        s.pixels = std::calloc(size_t(s.pitch) * height, 1);
        if (!s.pixels) {
            std::free(block);
            SDL_Error(SDL_ENOMEM);
            return NULL;
        }
    }
    return &s;
}

void SDL_FreeSurface(SDL_Surface *surface) {
    if (!surface || --surface->refcount > 0)
        return;
    drop_runs(surface);
    std::free(surface->pixels);
    std::free(reinterpret_cast<Block *>(surface));
}

SDL_Surface *SDL_ConvertSurface(SDL_Surface *src, SDL_PixelFormat *fmt, Uint32 flags) {
    SDL_Surface *result = SDL_CreateRGBSurface(flags, src->w, src->h, fmt->BitsPerPixel, fmt->Rmask,
                                               fmt->Gmask, fmt->Bmask, fmt->Amask);
    if (!result)
        return NULL;
    // The colours copied, the alpha channel left behind, as SDL does for a format without one.
    const SDL_Rect all = {0, 0, Uint16(src->w), Uint16(src->h)};
    lower_blit(src, all, result, all, false);
    return result;
}

int SDL_LockSurface(SDL_Surface *surface) {
    // The pixels may change while locked.
    drop_runs(surface);
    ++surface->locked;
    return 0;
}

void SDL_UnlockSurface(SDL_Surface *surface) {
    if (surface->locked > 0)
        --surface->locked;
}

int SDL_SetColorKey(SDL_Surface *surface, Uint32 flag, Uint32 key) {
    drop_runs(surface);
    if (flag & SDL_SRCCOLORKEY) {
        surface->flags |= SDL_SRCCOLORKEY | (flag & SDL_RLEACCEL);
        surface->format->colorkey = key;
    } else {
        surface->flags &= ~(SDL_SRCCOLORKEY | SDL_RLEACCEL);
        surface->format->colorkey = 0;
    }
    return 0;
}

int SDL_SetColors(SDL_Surface *surface, SDL_Color *colors, int firstcolor, int ncolors) {
    // As SDL 1.2 answers for a surface without a palette, which is every surface here.
    (void)surface;
    (void)colors;
    (void)firstcolor;
    (void)ncolors;
    return 0;
}

Uint32 SDL_MapRGB(const SDL_PixelFormat *format, Uint8 r, Uint8 g, Uint8 b) {
    return Uint32(r >> format->Rloss) << format->Rshift |
           Uint32(g >> format->Gloss) << format->Gshift |
           Uint32(b >> format->Bloss) << format->Bshift | format->Amask;
}

void SDL_GetRGB(Uint32 pixel, const SDL_PixelFormat *format, Uint8 *r, Uint8 *g, Uint8 *b) {
    *r = expand(pixel, format->Rmask, format->Rshift, format->Rloss);
    *g = expand(pixel, format->Gmask, format->Gshift, format->Gloss);
    *b = expand(pixel, format->Bmask, format->Bshift, format->Bloss);
}

int SDL_UpperBlit(SDL_Surface *src, SDL_Rect *srcrect, SDL_Surface *dst, SDL_Rect *dstrect) {
    if (!src || !dst) {
        SDL_SetError("SDL_UpperBlit: passed a NULL surface");
        return -1;
    }
    if (src->locked || dst->locked) {
        SDL_SetError("Surfaces must not be locked during blit");
        return -1;
    }
    SDL_Rect full_dst = {0, 0, 0, 0};
    if (!dstrect)
        dstrect = &full_dst;
    // Clip to the source, then to the destination's clip rectangle, moving both corners alike.
    int sx = 0, sy = 0, w = src->w, h = src->h;
    if (srcrect) {
        sx = srcrect->x;
        sy = srcrect->y;
        w = srcrect->w;
        h = srcrect->h;
        clip_to_source(sx, w, dstrect->x, src->w);
        clip_to_source(sy, h, dstrect->y, src->h);
    }
    const SDL_Rect &clip = dst->clip_rect;
    clip_to_destination(dstrect->x, w, sx, clip.x, clip.w);
    clip_to_destination(dstrect->y, h, sy, clip.y, clip.h);
    if (w <= 0 || h <= 0) {
        dstrect->w = dstrect->h = 0;
        return 0;
    }
    dstrect->w = Uint16(w);
    dstrect->h = Uint16(h);
    const SDL_Rect from = {Sint16(sx), Sint16(sy), Uint16(w), Uint16(h)};
    lower_blit(src, from, dst, *dstrect, (src->flags & SDL_SRCCOLORKEY) != 0);
    return 0;
}

int SDL_FillRect(SDL_Surface *dst, SDL_Rect *dstrect, Uint32 color) {
    SDL_Rect area = dst->clip_rect;
    if (dstrect) {
        // The rectangle becomes its intersection with the clip rectangle, as SDL_IntersectRect
        // gives it.
        intersect(dstrect->x, dstrect->w, area.x, area.w);
        intersect(dstrect->y, dstrect->h, area.y, area.h);
        if (!dstrect->w || !dstrect->h)
            return 0;
        area = *dstrect;
    }
    const int bpp = dst->format->BytesPerPixel;
    for (int y = area.y; y < area.y + area.h; ++y) {
        Uint8 *p = pixel_at(dst, area.x, y);
        for (int x = 0; x < area.w; ++x, p += bpp)
            write_pixel(p, bpp, color);
    }
    return 0;
}
