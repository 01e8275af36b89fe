#include "audio.h"

#include "cache.h"
#include "fatal.h"
#include "path.h"
#include "reports.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

Voice voices[2];
uint8_t audio_active;
uint16_t audio_volume = 128;
SDL_AudioSpec audio_spec = {44100, AUDIO_S16LSB, 1, 0, 1024, 0, 0, NULL, NULL};

namespace {

Cache *sample_cache;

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

#if defined(__SSE2__)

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

#if !defined(__SSE2__)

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
#if defined(__SSE2__)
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

// A file that was read but cannot be played. No system call failed, so no error number is shown.
QUARTONE_NORETURN void fail_load(const char *message, const char *name) {
    SDL_SetError(message, name);
    errno = 0;
    fatal(REPORT_AUDIO, REPORT_AUDIO_LOAD);
}

QUARTONE_NORETURN void fail_plain(const char *text) {
    std::fflush(stdout);
    std::fputs(text, stderr);
    std::exit(1);
}

uint32_t voice_step(uint32_t step, const Sample *sample) {
    return (step * sample->step) >> 8;
}

// The cost of cutting a voice that does not loop: (2048 − speed in 8.8) × distance left. A voice
// at eight times its pitch or faster counts as already at its end.
uint64_t voice_weight(const Voice &v) {
    const uint32_t speed = v.step >> 8;
    const uint64_t factor = speed >= 2048 ? 0 : 2048 - speed;
    return factor * (v.len - v.pos);
}

// One 16-bit or 8-bit value of the file as signed 16-bit.
inline int32_t file_value(Uint16 format, const uint8_t *p) {
    switch (format) {
    case AUDIO_U8:
    case AUDIO_S8: {
        const int32_t s = static_cast<int8_t>(format == AUDIO_U8 ? p[0] ^ 0x80 : p[0]);
        return s * 256 + ((s & 1) ? 255 : 0);
    }
    default: {
        const bool big = format == AUDIO_U16MSB || format == AUDIO_S16MSB;
        uint16_t x = big ? uint16_t(p[0] << 8 | p[1]) : uint16_t(p[0] | p[1] << 8);
        if (format == AUDIO_U16LSB || format == AUDIO_U16MSB)
            x ^= 0x8000;
        return static_cast<int16_t>(x);
    }
    }
}

} // namespace

namespace {

int sdl_start() {
    return SDL_InitSubSystem(SDL_INIT_AUDIO);
}

} // namespace

int (*audio_start)() = sdl_start;
int (*audio_open)(SDL_AudioSpec *desired, SDL_AudioSpec *obtained) = SDL_OpenAudio;

void audio_init() {
    if (audio_start() != 0)
        fatal(REPORT_AUDIO, REPORT_AUDIO_INIT);
    std::atexit(audio_quit);
    SDL_AudioSpec want;
    std::memset(&want, 0, sizeof want);
    want.freq = 44100;
    want.format = AUDIO_S16LSB;
    want.channels = 1;
    want.samples = 1024;
    want.callback = audio_mix;
    want.userdata = NULL;
    if (audio_open(&want, &audio_spec) != 0)
        fatal(REPORT_AUDIO, REPORT_AUDIO_OPEN);
    if (audio_spec.format != AUDIO_S16SYS || audio_spec.channels != 1) {
        // The mixer writes signed 16-bit mono in host order and nothing else. Reopen at the
        // granted rate without asking for the obtained format, so that SDL converts to the
        // device's format and channels. (In SDL 1.2 closing quits the subsystem; opening
        // starts it again.)
        SDL_CloseAudio();
        want.freq = audio_spec.freq;
        want.format = AUDIO_S16SYS;
        want.channels = 1;
        want.samples = 1024;
        if (audio_open(&want, NULL) != 0)
            fatal(REPORT_AUDIO, REPORT_AUDIO_OPEN);
        audio_spec = want;
    }
    audio_stop_all(); // under the audio lock: nothing sounds until a voice is started
    SDL_PauseAudio(0);
}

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

int audio_play(const Sample *sample, uint16_t vol, uint32_t step, uint8_t loop) {
    SDL_LockAudio();
    int chosen;
    if (voices[0].len == 0) {
        chosen = 0;
    } else if (voices[1].len == 0) {
        chosen = 1;
    } else if (voices[0].loop && voices[1].loop) {
        SDL_UnlockAudio();
        return -1;
    } else if (voices[0].loop || voices[1].loop) {
        chosen = voices[0].loop ? 1 : 0;
    } else {
        chosen = voice_weight(voices[1]) < voice_weight(voices[0]) ? 1 : 0;
    }
    Voice &v = voices[chosen];
    v.buf = sample->buf;
    // Loaded samples are never longer; a longer one made by hand plays its first 65 535 frames
    // rather than a wrapped length.
    v.len = std::min(sample->len, AUDIO_MAX_FRAMES) << 16;
    v.pos = 0;
    v.step = voice_step(step, sample);
    v.vol = vol;
    v.loop = loop;
    audio_active = 1;
    SDL_UnlockAudio();
    return chosen;
}

void audio_set(int voice, const Sample *sample, uint16_t vol, uint32_t step, uint8_t loop) {
    if (unsigned(voice) > 1)
        return;
    SDL_LockAudio();
    Voice &v = voices[voice];
    if (v.buf == sample->buf) {
        if (vol != 0)
            v.vol = vol;
        v.loop = loop;
        if (step != 0)
            v.step = voice_step(step, sample);
    }
    SDL_UnlockAudio();
}

void audio_stop(int voice) {
    if (unsigned(voice) > 1)
        return;
    SDL_LockAudio();
    voices[voice].buf = NULL;
    voices[voice].len = 0;
    SDL_UnlockAudio();
}

void audio_stop_all() {
    SDL_LockAudio();
    audio_active = 0;
    for (int i = 0; i < 2; ++i) {
        voices[i].buf = NULL;
        voices[i].len = 0;
    }
    SDL_UnlockAudio();
}

void audio_quit() {
    // After a fatal signal SDL is already down, the device closed with it.
    if (SDL_WasInit(SDL_INIT_AUDIO))
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
}

Sample *audio_convert(const char *name, const SDL_AudioSpec &file, const uint8_t *data,
                      size_t size) {
    uint32_t values;
    unsigned width;
    switch (file.format) {
    case AUDIO_U8:
    case AUDIO_S8:
        values = uint32_t(size);
        width = 1;
        break;
    case AUDIO_U16LSB:
    case AUDIO_S16LSB:
    case AUDIO_U16MSB:
    case AUDIO_S16MSB:
        values = uint32_t(size) >> 1;
        width = 2;
        break;
    default:
        fail_plain("Unsupported audio format\n");
    }
    if (file.channels == 0)
        fail_load("%s declares no audio channels", name);
    // At rate 0 a voice would never move on: it would hold one value until it is taken over.
    if (file.freq <= 0)
        fail_load("%s declares no sample rate", name);
    const uint32_t len = values / file.channels;
    if (len > AUDIO_MAX_FRAMES)
        fail_load("%s is longer than the 65535 frames a voice can play", name);

    Sample *sample = static_cast<Sample *>(std::malloc(sizeof(Sample)));
    if (!sample)
        fail_plain("malloc failed.\n");
    sample->len = len;
    sample->buf = static_cast<int16_t *>(std::malloc(size_t(len) * 2));
    if (!sample->buf && len != 0) {
        std::free(sample);
        fail_plain("malloc failed.\n");
    }

    if (file.format == audio_spec.format && file.channels == audio_spec.channels) {
        if (len != 0)
            std::memcpy(sample->buf, data, size_t(len) * 2);
    } else {
        const uint8_t *p = data;
        for (uint32_t f = 0; f < len; ++f) {
            int32_t sum = 0;
            for (unsigned c = 0; c < file.channels; ++c, p += width)
                sum += file_value(file.format, p);
            sample->buf[f] = static_cast<int16_t>(sum / file.channels);
        }
    }
    sample->step = static_cast<uint16_t>(uint32_t(file.freq) * 256 / uint32_t(audio_spec.freq));
    return sample;
}

Sample *audio_load(const char *name) {
    if (sample_cache) {
        Sample *found = static_cast<Sample *>(cache_find(sample_cache, name));
        if (found)
            return found;
    } else {
        sample_cache = cache_new();
        std::atexit(audio_free);
    }
    std::printf("Loading sample: %s\n", name);
    // A path that does not fit is reported here; SDL's error already names the file.
    const char *path = data_path(name);
    if (!path)
        fatal(REPORT_AUDIO, REPORT_AUDIO_LOAD);
    SDL_AudioSpec file;
    Uint8 *data = NULL;
    Uint32 bytes = 0;
    if (!SDL_LoadWAV_RW(SDL_RWFromFile(path, "rb"), 1, &file, &data, &bytes))
        fatal(REPORT_AUDIO, REPORT_AUDIO_LOAD);
    Sample *sample = audio_convert(name, file, data, bytes);
    SDL_FreeWAV(data);
    cache_add(sample_cache, name, sample);
    return sample;
}

void audio_free() {
    // Without SDL's audio (after a fatal signal) there is no audio thread to stop the voices for.
    if (SDL_WasInit(SDL_INIT_AUDIO)) {
        SDL_LockAudio();
        audio_stop_all();
        SDL_UnlockAudio();
    }
    std::printf("Free samples:\n");
    if (sample_cache) {
        cache_free(sample_cache, audio_free_sample);
        sample_cache = NULL;
    }
}

void audio_free_sample(const char *name, void *resource) {
    Sample *sample = static_cast<Sample *>(resource);
    std::printf("\t%s\n", name);
    std::free(sample->buf);
    std::free(sample);
}
