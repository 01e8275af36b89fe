// The mixer: SDL's audio thread mixes both voices into each buffer at the master volume.
#include "audio.h"

#include <algorithm>

// Blocks of eight frames where the CPU has SSE2, unless the build asks for the scalar mixer, the
// one the handheld and the page run (the sanitizer builds test it on x86-64 that way).
#if defined(__SSE2__) && !defined(QUARTONE_MIX_SCALAR)
#define MIX_SSE2 1
#include <emmintrin.h>
#else
#define MIX_SSE2 0
#endif

namespace {

// What a voice reads over a run of output frames in which it neither reaches its end nor wraps its
// 32-bit position, so every read position is `pos` + j × `step` without any test.
struct Run {
    const int16_t *buf;
    uint32_t pos;
    uint32_t step;
    int32_t vol;
    uint64_t left; // frames until the voice must be looked at again
};

// A free voice mixes as a run of silence that never ends.
const int16_t silent_frame[1] = {0};
const Run SILENT_RUN = {silent_frame, 0, 0, 0, ~uint64_t(0)};

// The run of voice `v` from output frame `i` of the buffer (`v.pos` is the position of frame 0).
// The position of frame i is worked out afresh, exactly as a frame-by-frame mixer would: wrapped
// at 32 bits, then brought below `len` for a loop. A voice without loop whose position has reached
// its end stops here. The run lasts until the position would reach `len` or wrap at 32 bits, or
// at least the `rest` frames left in the buffer: most runs outlast the buffer, and for those no
// division is needed (the handheld's CPU has no divide instruction).
Run start_run(Voice &v, uint32_t i, uint32_t rest) {
    if (v.len == 0)
        return SILENT_RUN;
    const uint32_t q = v.pos + i * v.step;
    uint32_t r = q;
    if (q >= v.len) {
        if (!v.loop) {
            v.buf = NULL;
            v.len = 0;
            return SILENT_RUN;
        }
        r = q % v.len;
    }
    uint64_t left = ~uint64_t(0);
    if (v.step != 0) {
        // The voice reads frames r + j × step for j below `rest`: all before len and the wrap when
        // (rest - 1) × step + step, the span, stays at or below both distances.
        const uint64_t span = uint64_t(v.step) * rest;
        if (span <= v.len - r - 1 && span <= ~q) {
            left = rest;
        } else {
            const uint64_t to_end = (v.len - r - 1) / v.step + uint64_t(1);
            const uint64_t to_wrap = ~q / v.step + uint64_t(1);
            left = std::min(to_end, to_wrap);
        }
    }
    const Run run = {v.buf, r, v.step, v.vol, left};
    return run;
}

// Scales the sum of the voices back to 16 bits, clipping, and applies the master volume. The
// product is taken modulo 2^16 like any store to a 16-bit frame.
template <typename Sum> inline int16_t output_frame(Sum sum) {
    const int32_t v = sum < -0x800000 ? -32768 : sum > 0x7FFF00 ? 32767 : int32_t(sum >> 8);
    const int32_t master = atomic16_load(&audio_volume);
    return static_cast<int16_t>((v * master) >> 8);
}

// Frame by frame. `Sum` is 32 bits while both voice volumes are at most 32 768, where two
// full-scale products still fit, and 64 bits above.
template <typename Sum> void mix_frames(int16_t *out, uint32_t k, Run &a, Run &b) {
    const int16_t *const abuf = a.buf, *const bbuf = b.buf;
    const uint32_t astep = a.step, bstep = b.step;
    const Sum avol = a.vol, bvol = b.vol;
    uint32_t apos = a.pos, bpos = b.pos;
    for (uint32_t j = 0; j < k; ++j) {
        const Sum sum = abuf[apos >> 16] * avol + bbuf[bpos >> 16] * bvol;
        apos += astep;
        bpos += bstep;
        out[j] = output_frame(sum);
    }
    a.pos = apos;
    b.pos = bpos;
}

#if MIX_SSE2

// Puts the frame at position lane K of `pos` (the high half of its 32-bit lane is the frame
// index) into 16-bit lane Lane of `acc`.
template <int Lane, int K> inline __m128i read_frame(__m128i acc, const int16_t *buf, __m128i pos) {
    return _mm_insert_epi16(acc, buf[_mm_extract_epi16(pos, 2 * K + 1)], Lane);
}

// The eight frames at the positions in `lo` (frames 0 to 3) and `hi` (4 to 7).
inline __m128i read_frames(const int16_t *buf, __m128i lo, __m128i hi) {
    __m128i acc = _mm_setzero_si128();
    acc = read_frame<0, 0>(acc, buf, lo);
    acc = read_frame<1, 1>(acc, buf, lo);
    acc = read_frame<2, 2>(acc, buf, lo);
    acc = read_frame<3, 3>(acc, buf, lo);
    acc = read_frame<4, 0>(acc, buf, hi);
    acc = read_frame<5, 1>(acc, buf, hi);
    acc = read_frame<6, 2>(acc, buf, hi);
    acc = read_frame<7, 3>(acc, buf, hi);
    return acc;
}

template <int Lane> inline __m128i insert_master(__m128i m) {
    return _mm_insert_epi16(m, atomic16_load(&audio_volume), Lane);
}

// The master volume, read once for each of the eight frames.
inline __m128i read_master() {
    __m128i m = _mm_setzero_si128();
    m = insert_master<0>(m);
    m = insert_master<1>(m);
    m = insert_master<2>(m);
    m = insert_master<3>(m);
    m = insert_master<4>(m);
    m = insert_master<5>(m);
    m = insert_master<6>(m);
    m = insert_master<7>(m);
    return m;
}

inline __m128i positions(uint32_t pos, uint32_t step) {
    return _mm_setr_epi32(int32_t(pos), int32_t(pos + step), int32_t(pos + 2 * step),
                          int32_t(pos + 3 * step));
}

// Eight frames at a time, `k` a multiple of 8, both voice volumes below 32 768. The pairs of
// frames times the pair of volumes are summed exactly in 32 bits; the saturating pack is the clip.
void mix_blocks(int16_t *out, uint32_t k, Run &a, Run &b) {
    const __m128i vols = _mm_set1_epi32(int32_t(uint32_t(b.vol) << 16 | uint32_t(a.vol)));
    const int16_t *const abuf = a.buf, *const bbuf = b.buf;
    __m128i alo = positions(a.pos, a.step), ahi = positions(a.pos + 4 * a.step, a.step);
    __m128i blo = positions(b.pos, b.step), bhi = positions(b.pos + 4 * b.step, b.step);
    const __m128i ainc = _mm_set1_epi32(int32_t(8 * a.step));
    const __m128i binc = _mm_set1_epi32(int32_t(8 * b.step));
    for (uint32_t j = 0; j < k; j += 8) {
        const __m128i fa = read_frames(abuf, alo, ahi);
        const __m128i fb = read_frames(bbuf, blo, bhi);
        alo = _mm_add_epi32(alo, ainc);
        ahi = _mm_add_epi32(ahi, ainc);
        blo = _mm_add_epi32(blo, binc);
        bhi = _mm_add_epi32(bhi, binc);
        const __m128i sum_lo = _mm_madd_epi16(_mm_unpacklo_epi16(fa, fb), vols);
        const __m128i sum_hi = _mm_madd_epi16(_mm_unpackhi_epi16(fa, fb), vols);
        const __m128i v = _mm_packs_epi32(_mm_srai_epi32(sum_lo, 8), _mm_srai_epi32(sum_hi, 8));
        const __m128i master = read_master();
        // Bits 8 to 23 of v × master, from the low and high halves of the signed product; a
        // master volume of 32 768 or more reads as negative there, which v << 8 puts right.
        __m128i scaled = _mm_or_si128(_mm_srli_epi16(_mm_mullo_epi16(v, master), 8),
                                      _mm_slli_epi16(_mm_mulhi_epi16(v, master), 8));
        scaled =
            _mm_add_epi16(scaled, _mm_and_si128(_mm_slli_epi16(v, 8), _mm_srai_epi16(master, 15)));
        _mm_storeu_si128(reinterpret_cast<__m128i *>(out + j), scaled);
    }
    a.pos += k * a.step;
    b.pos += k * b.step;
}

#endif

#if !MIX_SSE2

// The scalar mixer for CPUs without SSE2, the handheld's ARM920T among them, whose 16 registers
// should hold the whole loop. It gives the values of mix_frames<int32_t> with fewer instructions:
// a voice whose step is a whole number of frames (every sound of the game at its own pitch) is
// read by a pointer that moves the same number of frames each time, two voices at unity volume
// (the game's case) need no multiplication before the clip, and the clip is one unsigned range
// test that is almost never taken.

// Reads a voice's frames along a run: `next` gives the frame and moves on, `last` gives the last
// frame of the run without moving on, so that a pointer never passes the frames it reads.
template <bool WholeStep> struct VoiceReader;

template <> struct VoiceReader<true> {
    const int16_t *p;
    uint32_t stride;
    explicit VoiceReader(const Run &r) : p(r.buf + (r.pos >> 16)), stride(r.step >> 16) {}
    int32_t next() {
        const int32_t x = *p;
        p += stride;
        return x;
    }
    int32_t last() const { return *p; }
};

template <> struct VoiceReader<false> {
    const int16_t *buf;
    uint32_t pos, step;
    explicit VoiceReader(const Run &r) : buf(r.buf), pos(r.pos), step(r.step) {}
    int32_t next() {
        const int32_t x = buf[pos >> 16];
        pos += step;
        return x;
    }
    int32_t last() const { return buf[pos >> 16]; }
};

// One output frame from the frames x and y of the two voices. A sum out of range is clipped to
// (sum >> 31) ^ 0x7FFF: -32768 below, 32767 above.
template <bool Unity> inline int16_t mix_frame(int32_t x, int32_t y, int32_t avol, int32_t bvol) {
    int32_t v;
    if (Unity) {
        // (x + y) × 256 >> 8 is x + y: clipped only outside the 16-bit range.
        const int32_t sum = x + y;
        v = uint32_t(sum) + 0x8000u < 0x10000u ? sum : (sum >> 31) ^ 0x7FFF;
    } else {
        // Clipping leaves the sum alone from -0x800000 to 0x7FFFFF, where sum >> 8 is in range.
        const int32_t sum = x * avol + y * bvol;
        v = uint32_t(sum) + 0x800000u < 0x1000000u ? sum >> 8 : (sum >> 31) ^ 0x7FFF;
    }
    const int32_t master = atomic16_load(&audio_volume);
    return static_cast<int16_t>((v * master) >> 8);
}

template <bool AWhole, bool BWhole, bool Unity>
void mix_walk(int16_t *out, uint32_t k, const Run &a, const Run &b) {
    VoiceReader<AWhole> ra(a);
    VoiceReader<BWhole> rb(b);
    const int32_t avol = a.vol, bvol = b.vol;
    uint32_t j = 0;
    for (; j + 2 < k; j += 2) {
        const int32_t x0 = ra.next(), y0 = rb.next();
        out[j] = mix_frame<Unity>(x0, y0, avol, bvol);
        const int32_t x1 = ra.next(), y1 = rb.next();
        out[j + 1] = mix_frame<Unity>(x1, y1, avol, bvol);
    }
    for (; j + 1 < k; ++j) {
        const int32_t x = ra.next(), y = rb.next();
        out[j] = mix_frame<Unity>(x, y, avol, bvol);
    }
    if (j < k)
        out[j] = mix_frame<Unity>(ra.last(), rb.last(), avol, bvol);
}

template <bool AWhole, bool BWhole>
void mix_walk_volumes(int16_t *out, uint32_t k, const Run &a, const Run &b) {
    if (a.vol == 256 && b.vol == 256)
        mix_walk<AWhole, BWhole, true>(out, k, a, b);
    else
        mix_walk<AWhole, BWhole, false>(out, k, a, b);
}

#endif

// Mixes `k` frames in which neither voice needs a test. Voice volumes above 32 768 need a 64-bit
// sum; the blocks of eight multiply signed 16-bit values and need volumes below 32 768.
void mix_runs(int16_t *out, uint32_t k, Run &a, Run &b) {
    if (a.vol > 32768 || b.vol > 32768) {
        mix_frames<int64_t>(out, k, a, b);
        return;
    }
#if MIX_SSE2
    if (a.vol < 32768 && b.vol < 32768) {
        const uint32_t blocks = k & ~uint32_t(7);
        mix_blocks(out, blocks, a, b);
        out += blocks;
        k -= blocks;
    }
    mix_frames<int32_t>(out, k, a, b);
#else
    const bool awhole = (a.step & 0xFFFF) == 0, bwhole = (b.step & 0xFFFF) == 0;
    if (awhole && bwhole)
        mix_walk_volumes<true, true>(out, k, a, b);
    else if (awhole)
        mix_walk_volumes<true, false>(out, k, a, b);
    else if (bwhole)
        mix_walk_volumes<false, true>(out, k, a, b);
    else
        mix_walk_volumes<false, false>(out, k, a, b);
    a.pos += k * a.step;
    b.pos += k * b.step;
#endif
}

} // namespace

#if MIX_SSE2
extern const char audio_mixer[] = "sse2";
#else
extern const char audio_mixer[] = "scalar";
#endif

// Every frame is what the straightforward mixer gives (each frame's position from the stored one,
// the end and loop tests per frame), but the tests are made once per run: the buffer is cut where
// either voice reaches its end or wraps, and each piece is mixed without a test.
void audio_mix(void *, Uint8 *stream, int len) {
    if (!audio_active)
        return;
    const int32_t n = len >> 1;
    int16_t *const out = reinterpret_cast<int16_t *>(stream);
    // The voices are worked on in locals: the stores to the stream cannot alias them.
    Voice v[2] = {voices[0], voices[1]};
    Run a = SILENT_RUN, b = SILENT_RUN;
    a.left = b.left = 0;
    for (uint32_t i = 0; i < uint32_t(std::max(n, 0));) {
        if (a.left == 0)
            a = start_run(v[0], i, uint32_t(n) - i);
        if (b.left == 0)
            b = start_run(v[1], i, uint32_t(n) - i);
        const uint32_t k = uint32_t(std::min(std::min(a.left, b.left), uint64_t(uint32_t(n) - i)));
        mix_runs(out + i, k, a, b);
        a.left -= k;
        b.left -= k;
        i += k;
    }
    uint8_t active = 0;
    for (int j = 0; j < 2; ++j) {
        Voice &w = v[j];
        if (w.len == 0)
            continue;
        const uint32_t p = w.pos + uint32_t(n) * w.step;
        if (p < w.len) {
            w.pos = p;
        } else if (w.loop) {
            w.pos = p - w.len;
        } else {
            w.buf = NULL;
            w.len = 0;
        }
        active |= w.len != 0;
    }
    voices[0] = v[0];
    voices[1] = v[1];
    audio_active = active;
}
