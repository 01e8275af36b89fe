// The enlarger (platform_scale, declared in platform_window.h): the game's screen copied into the
// window or the whole display with each pixel an s-by-s block. The first row of each block is
// built pixel by pixel, the pixel repeated in 64-bit words; the other s - 1 rows are copies of it,
// which is where the time goes from 3x up. The scales the presentation takes (up to 9x, on a
// 3840x2160 display) each have a loop of their own at 16 and 32 bits, so that the compiler knows
// how many bytes a pixel becomes; larger scales, and the other depths, share plainer loops.
// bench/bench_present times it beside a memset of the same bytes.
#include "platform/platform_window.h"

#include <cstring>
#include <stdint.h>

namespace {

// Pixels are read and written through memcpy: a surface's rows need not be aligned for wider words
// (a surface over memory of its own may start anywhere), and memcpy keeps to the aliasing rules;
// compilers make each call one move.
template <typename T> inline T load(const Uint8 *p) {
    T v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

template <typename T> inline void store(Uint8 *p, T v) {
    std::memcpy(p, &v, sizeof v);
}

// A pixel of B bytes (2 or 4) repeated to fill 64 bits, so that every half and quarter of the word
// holds whole copies too, in either byte order.
template <int B> inline uint64_t repeated(const Uint8 *p);
template <> inline uint64_t repeated<2>(const Uint8 *p) {
    return load<uint16_t>(p) * 0x0001000100010001ull;
}
template <> inline uint64_t repeated<4>(const Uint8 *p) {
    return load<uint32_t>(p) * 0x0000000100000001ull;
}

// Writes n bytes of the pattern `w` (n a multiple of the pixel's size), the widest stores first.
inline void store_repeated(Uint8 *out, uint64_t w, size_t n) {
    size_t k = 0;
    for (; k + 8 <= n; k += 8)
        store<uint64_t>(out + k, w);
    if (n - k >= 4) {
        store<uint32_t>(out + k, uint32_t(w));
        k += 4;
    }
    if (n - k >= 2)
        store<uint16_t>(out + k, uint16_t(w));
}

// The first row of a block: `n` pixels of B bytes, each written S times side by side (s times
// for S = 0, the scales without a loop of their own), four pixels a turn.
template <int S, int B> void enlarge_row(const Uint8 *in, Uint8 *out, int n, int s) {
    const size_t block = size_t(S > 0 ? S : s) * B;
    int i = 0;
    for (; i + 4 <= n; i += 4, in += 4 * B, out += 4 * block) {
        store_repeated(out, repeated<B>(in), block);
        store_repeated(out + block, repeated<B>(in + B), block);
        store_repeated(out + 2 * block, repeated<B>(in + 2 * B), block);
        store_repeated(out + 3 * block, repeated<B>(in + 3 * B), block);
    }
    for (; i < n; ++i, in += B, out += block)
        store_repeated(out, repeated<B>(in), block);
}

template <int S, int B>
void scale_pixels(const SDL_Surface *src, SDL_Surface *dst, int s, int x, int y) {
    const size_t row_bytes = static_cast<size_t>(src->w) * s * B;
    const Uint8 *in = static_cast<const Uint8 *>(src->pixels);
    Uint8 *first = static_cast<Uint8 *>(dst->pixels) + y * dst->pitch + x * B;
    for (int r = 0; r < src->h; ++r, in += src->pitch, first += s * dst->pitch) {
        if (S == 1)
            std::memcpy(first, in, row_bytes);
        else
            enlarge_row<S, B>(in, first, src->w, s);
        for (int k = 1; k < s; ++k)
            std::memcpy(first + k * dst->pitch, first, row_bytes);
    }
}

// Pixels of any size (the 8- and 24-bit displays), a byte at a time.
void scale_bytes(const SDL_Surface *src, SDL_Surface *dst, int s, int x, int y) {
    const int bpp = src->format->BytesPerPixel;
    const size_t row_bytes = static_cast<size_t>(src->w) * s * bpp;
    const Uint8 *in = static_cast<const Uint8 *>(src->pixels);
    Uint8 *first = static_cast<Uint8 *>(dst->pixels) + y * dst->pitch + x * bpp;
    for (int r = 0; r < src->h; ++r, in += src->pitch, first += s * dst->pitch) {
        Uint8 *out = first;
        for (int i = 0; i < src->w; ++i)
            for (int k = 0; k < s; ++k, out += bpp)
                std::memcpy(out, in + i * bpp, bpp);
        for (int k = 1; k < s; ++k)
            std::memcpy(first + k * dst->pitch, first, row_bytes);
    }
}

typedef void (*Scaler)(const SDL_Surface *src, SDL_Surface *dst, int s, int x, int y);

// By scale, the first entry for every scale past 9.
template <int B> Scaler pixel_scaler(int s) {
    static const Scaler scalers[] = {scale_pixels<0, B>, scale_pixels<1, B>, scale_pixels<2, B>,
                                     scale_pixels<3, B>, scale_pixels<4, B>, scale_pixels<5, B>,
                                     scale_pixels<6, B>, scale_pixels<7, B>, scale_pixels<8, B>,
                                     scale_pixels<9, B>};
    return scalers[s < 10 ? s : 0];
}

} // namespace

void platform_scale(const SDL_Surface *src, SDL_Surface *dst, int s, int x, int y) {
    switch (src->format->BytesPerPixel) {
    case 2:
        pixel_scaler<2>(s)(src, dst, s, x, y);
        break;
    case 4:
        pixel_scaler<4>(s)(src, dst, s, x, y);
        break;
    default:
        scale_bytes(src, dst, s, x, y);
        break;
    }
}
