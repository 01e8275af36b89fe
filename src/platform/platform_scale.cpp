// The enlarger (platform_scale, declared in platform_window.h): the game's screen copied into the
// window or the whole display with each pixel an s-by-s block. Enlarging is the presentation's
// whole cost, so platform_scale has a loop for each scale up to 9 and each of 16 and 32 bits: the
// first row of a block is written with the pixel repeated in 64-bit words, the others are copies
// of it (bench/bench_present measures each scale).
#include "platform/platform_window.h"

#include <cstring>
#include <stdint.h>

namespace {

// Pixels read and written through memcpy: rows of a surface need not be aligned for wider words,
// and memcpy keeps to the aliasing rules; compilers turn each call into one move.
inline uint64_t load16(const Uint8 *p) {
    uint16_t v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

inline uint64_t load32(const Uint8 *p) {
    uint32_t v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

inline void store16(Uint8 *p, uint16_t v) {
    std::memcpy(p, &v, sizeof v);
}

inline void store32(Uint8 *p, uint32_t v) {
    std::memcpy(p, &v, sizeof v);
}

inline void store64(Uint8 *p, uint64_t v) {
    std::memcpy(p, &v, sizeof v);
}

// A pixel of B bytes (2 or 4) read as a number: multiplied by ones<B>() it fills 64 bits with
// copies of itself, so that every half and quarter of the word holds whole copies too, in either
// byte order.
template <int B> inline uint64_t load(const Uint8 *p);
template <> inline uint64_t load<2>(const Uint8 *p) {
    return load16(p);
}
template <> inline uint64_t load<4>(const Uint8 *p) {
    return load32(p);
}

template <int B> inline uint64_t ones() {
    const uint64_t one = B == 2 ? 0x10001 : 1;
    return (one << 32) | one;
}

// Writes N bytes of the pattern `w` (N a multiple of the pixel's size): the widest stores first.
template <int N> inline void store_repeated(Uint8 *out, uint64_t w) {
    for (int k = 0; k + 8 <= N; k += 8)
        store64(out + k, w);
    if (N % 8 >= 4)
        store32(out + N / 8 * 8, uint32_t(w));
    if (N % 4 >= 2)
        store16(out + N / 4 * 4, uint16_t(w));
}

// The same with n known only at run time, for scales past the unrolled ones.
inline void store_repeated(Uint8 *out, uint64_t w, size_t n) {
    size_t k = 0;
    for (; k + 8 <= n; k += 8)
        store64(out + k, w);
    if (n - k >= 4) {
        store32(out + k, uint32_t(w));
        k += 4;
    }
    if (n - k >= 2)
        store16(out + k, uint16_t(w));
}

// One row of `n` pixels of B bytes, each written S times side by side (s times for S = 0); four
// pixels a turn. `times` is ones<B>(), passed in a register: a compiler that sees the constant
// multiplies by shifts and adds, three instructions where one multiplication does.
template <int S, int B>
void enlarge_row(const Uint8 *in, Uint8 *out, int n, int s, uint64_t times) {
    const Uint8 *const end = in + n * B;
    if (S == 0) {
        const size_t block = static_cast<size_t>(s) * B;
        for (; in < end; in += B, out += block)
            store_repeated(out, load<B>(in) * times, block);
        return;
    }
    for (; end - in >= 4 * B; in += 4 * B, out += 4 * S * B) {
        store_repeated<S * B>(out, load<B>(in) * times);
        store_repeated<S * B>(out + S * B, load<B>(in + B) * times);
        store_repeated<S * B>(out + 2 * S * B, load<B>(in + 2 * B) * times);
        store_repeated<S * B>(out + 3 * S * B, load<B>(in + 3 * B) * times);
    }
    for (; in < end; in += B, out += S * B)
        store_repeated<S * B>(out, load<B>(in) * times);
}

// Copies a row of `n` bytes, in pieces under 2 KiB: glibc copies large blocks (from 2 to 16 KiB
// on, by the processor's features) with `rep movsb`, which callgrind counts as an instruction a
// byte, and below that with vector moves; so bench/present-instructions compares like with like
// at every scale.
inline void copy_row(Uint8 *to, const Uint8 *from, size_t n) {
    const size_t PIECE = 2016;
    for (; n > PIECE; n -= PIECE, to += PIECE, from += PIECE)
        std::memcpy(to, from, PIECE);
    std::memcpy(to, from, n);
}

// The first row of each block of s rows is enlarged; the other s - 1 are copies of it. S is s
// where a loop is unrolled for it, else 0.
template <int S, int B>
void scale_pixels(const SDL_Surface *src, SDL_Surface *dst, int s, int x, int y) {
    uint64_t times = ones<B>();
#if defined(__GNUC__)
    __asm__("" : "+r"(times)); // the compiler no longer knows the value
#endif
    const size_t row_bytes = static_cast<size_t>(src->w) * s * B;
    Uint8 *first = static_cast<Uint8 *>(dst->pixels) + y * dst->pitch + x * B;
    const Uint8 *in = static_cast<const Uint8 *>(src->pixels);
    for (int r = 0; r < src->h; ++r, in += src->pitch, first += s * dst->pitch) {
        if (S == 1) {
            copy_row(first, in, row_bytes);
            continue;
        }
        enlarge_row<S, B>(in, first, src->w, s, times);
        for (int k = 1; k < s; ++k)
            copy_row(first + k * dst->pitch, first, row_bytes);
    }
}

// Pixels of any size, a byte at a time.
void scale_bytes(const SDL_Surface *src, SDL_Surface *dst, int s, int x, int y) {
    const int bpp = src->format->BytesPerPixel;
    const size_t out_bytes = static_cast<size_t>(src->w) * s * bpp;
    for (int r = 0; r < src->h; ++r) {
        const Uint8 *in = static_cast<const Uint8 *>(src->pixels) + r * src->pitch;
        Uint8 *first = static_cast<Uint8 *>(dst->pixels) + (y + r * s) * dst->pitch + x * bpp;
        Uint8 *out = first;
        for (int i = 0; i < src->w; ++i, in += bpp)
            for (int k = 0; k < s; ++k, out += bpp)
                std::memcpy(out, in, bpp);
        for (int k = 1; k < s; ++k)
            std::memcpy(first + k * dst->pitch, first, out_bytes);
    }
}

typedef void (*Scaler)(const SDL_Surface *src, SDL_Surface *dst, int s, int x, int y);

// By scale, 0 for the scales past 9.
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
