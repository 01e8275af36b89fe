// Sample loading: WAV files read by SDL, converted to the mixer's format and kept by name.
#include "audio.h"

#include "cache.h"
#include "fatal.h"
#include "path.h"
#include "reports.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

Cache *sample_cache;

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

uint32_t little_endian32(const Uint8 *p) {
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

uint16_t little_endian16(const Uint8 *p) {
    return uint16_t(p[0] | p[1] << 8);
}

// A header that SDL's reader is not to see: SDL's error names the file.
bool refuse(const char *message, const char *name) {
    SDL_SetError(message, name);
    return false;
}

// What the header check allows SDL's reader to read. Every chunk before the data is read whole
// into memory, one at a time: a fmt chunk needs 16 bytes (50 for MS ADPCM), and the text, cue
// and broadcast chunks that editors add stay well under 64 KiB each. 64 such chunks of 64 KiB
// are 4 MiB read in all. The data chunk is read whole too: 4 MiB holds 65535 frames of 16-bit
// PCM in up to 32 channels, 16 times the longest stereo sound a voice plays.
const uint32_t WAV_MAX_CHUNK = 0x10000;
const unsigned WAV_MAX_CHUNKS = 64;
const uint32_t WAV_MAX_DATA = 0x400000;
// The fmt fields the check reads: the 16 common bytes, the extension's size and, for ADPCM, the
// samples per block that SDL's decoders take from the extension.
const uint32_t FMT_READ = 20;
const uint16_t TAG_PCM = 1, TAG_MS_ADPCM = 2, TAG_IMA_ADPCM = 0x11;
// SDL's MS ADPCM reader takes 7 coefficient pairs after the samples per block: 50 bytes in all.
const uint32_t MS_ADPCM_FMT = 50;

// The fmt chunk (its first FMT_READ bytes, `length` in all) as SDL's reader will take it.
bool fmt_ok(const Uint8 *fmt, uint32_t length, const char *name) {
    const uint16_t tag = little_endian16(fmt), channels = little_endian16(fmt + 2);
    const uint16_t align = little_endian16(fmt + 12);
    // SDL keeps the channel count in a byte: 256 channels are none.
    if ((channels & 0xFF) == 0)
        return refuse("%s declares no audio channels", name);
    if (little_endian32(fmt + 4) == 0)
        return refuse("%s declares no sample rate", name);
    if (align == 0)
        return refuse("%s declares a block align of 0", name);
    if (tag != TAG_MS_ADPCM && tag != TAG_IMA_ADPCM)
        return true;
    // SDL's ADPCM decoders read the samples per block (and MS ADPCM its coefficients) from the
    // fmt extension, past a shorter chunk if need be, and hold two channels' state.
    if (length < (tag == TAG_MS_ADPCM ? MS_ADPCM_FMT : FMT_READ))
        return refuse("%s has a fmt chunk too short for ADPCM", name);
    if (channels > 2)
        return refuse("%s declares more than 2 channels of ADPCM", name);
    // They decode as many samples a block as declared, reading on past the block and writing
    // past the buffer if its bytes cannot hold them: MS ADPCM has 7 bytes of header a channel
    // and two samples in it, then two samples a byte; IMA ADPCM has 4 bytes and one sample, then
    // eight samples in 4 bytes.
    const uint32_t per_block = little_endian16(fmt + 18);
    uint32_t needs;
    if (tag == TAG_MS_ADPCM) {
        if (per_block < 2 || (per_block - 2) * channels % 2 != 0)
            return refuse("%s declares ADPCM blocks its decoder cannot read", name);
        needs = 7 * channels + (per_block - 2) * channels / 2;
    } else {
        if (per_block < 1 || (per_block - 1) % 8 != 0)
            return refuse("%s declares ADPCM blocks its decoder cannot read", name);
        needs = 4 * channels + (per_block - 1) / 8 * 4 * channels;
    }
    if (needs > align)
        return refuse("%s declares ADPCM blocks its decoder cannot read", name);
    return true;
}

// The data chunk of `length` bytes, read whole by SDL's reader and decoded, against the frames a
// voice can play. PCM frames are counted by their channels and sample size (the block align is
// not what SDL reads by); ADPCM frames by whole blocks and their samples, as SDL decodes them.
// Other formats and sample sizes are refused by SDL's reader before it reads the data.
bool data_ok(const Uint8 *fmt, uint32_t length, const char *name) {
    const uint16_t tag = little_endian16(fmt), bits = little_endian16(fmt + 14);
    const uint32_t channels = little_endian16(fmt + 2) & 0xFF, align = little_endian16(fmt + 12);
    uint64_t frames = 0;
    if (tag == TAG_PCM && (bits == 8 || bits == 16))
        frames = length / (bits / 8 * channels);
    else if (tag == TAG_MS_ADPCM || tag == TAG_IMA_ADPCM)
        frames = uint64_t(length / align) * little_endian16(fmt + 18);
    if (frames > AUDIO_MAX_FRAMES)
        return refuse("%s is longer than the 65535 frames a voice can play", name);
    if (length > WAV_MAX_DATA)
        return refuse("%s has more than 4 MiB of sound data", name);
    return true;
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

// Whether the linked SDL's WAV reader skips the pad byte that RIFF puts after a chunk of odd
// length. SDL 1.2's own reader (1.2.15 and before) and the page's do not: they read the next
// chunk's header from the pad byte on, at lengths the check never saw. sdl12-compat, which
// reads through SDL2, does, and calls itself 1.2.50 or later.
bool reader_skips_pad_bytes() {
    const SDL_version *linked = SDL_Linked_Version();
    return SDL_VERSIONNUM(linked->major, linked->minor, linked->patch) >= SDL_VERSIONNUM(1, 2, 50);
}

} // namespace

bool audio_wav_header_ok(SDL_RWops *file, const char *name) {
    const int size = SDL_RWseek(file, 0, RW_SEEK_END);
    Uint8 head[12];
    if (size < 0 || SDL_RWseek(file, 0, RW_SEEK_SET) != 0 || SDL_RWread(file, head, 1, 12) != 12 ||
        std::memcmp(head, "RIFF", 4) != 0 || std::memcmp(head + 8, "WAVE", 4) != 0)
        return refuse("%s is not a WAVE file", name);
    Uint8 fmt[FMT_READ] = {0};
    bool have_fmt = false;
    const bool pads = reader_skips_pad_bytes();
    uint32_t pos = 12;
    for (unsigned chunks = 0;; ++chunks) {
        Uint8 chunk[8];
        if (uint32_t(size) - pos < 8 || SDL_RWread(file, chunk, 1, 8) != 8)
            return refuse(have_fmt ? "%s has no data chunk" : "%s has no fmt chunk", name);
        const uint32_t length = little_endian32(chunk + 4);
        pos += 8;
        if (length > uint32_t(size) - pos)
            return refuse("%s declares a chunk longer than the file", name);
        const bool data = have_fmt && std::memcmp(chunk, "data", 4) == 0;
        // SDL's reader reads every chunk before the data whole, one at a time.
        if (!data && chunks >= WAV_MAX_CHUNKS)
            return refuse("%s has more than 64 chunks before its data", name);
        if (!data && length > WAV_MAX_CHUNK)
            return refuse("%s has a chunk of more than 64 KiB before its data", name);
        if (!data && length % 2 != 0 && !pads)
            return refuse("%s has a chunk of odd length before its data, which this SDL's WAV "
                          "reader cannot read",
                          name);
        // The pad byte after a chunk of odd length (RIFF keeps chunks at even offsets).
        const uint32_t skip = length + (length % 2 != 0 && !data ? 1 : 0);
        if (!have_fmt && std::memcmp(chunk, "fmt ", 4) == 0) {
            const uint32_t read = length < FMT_READ ? length : FMT_READ;
            if (length < 16 || SDL_RWread(file, fmt, 1, int(read)) != int(read))
                return refuse("%s has a fmt chunk shorter than 16 bytes", name);
            have_fmt = true;
            if (!fmt_ok(fmt, length, name))
                return false;
            SDL_RWseek(file, int(skip - read), RW_SEEK_CUR);
        } else if (data) {
            if (!data_ok(fmt, length, name))
                return false;
            break;
        } else {
            SDL_RWseek(file, int(skip), RW_SEEK_CUR);
        }
        pos += skip;
    }
    return SDL_RWseek(file, 0, RW_SEEK_SET) == 0;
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
    // The same holds for every rate whose step is 0 (below 173 Hz at 44 100 Hz), and a step
    // beyond 16 bits would wrap.
    const uint64_t step = uint64_t(file.freq) * 256 / uint32_t(audio_spec.freq);
    if (step == 0 || step > 0xFFFF)
        fail_load("%s declares a sample rate the mixer cannot play", name);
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
    sample->step = static_cast<uint16_t>(step);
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
    SDL_RWops *rw = path ? data_open(path, name) : NULL;
    if (!rw)
        fatal(REPORT_AUDIO, REPORT_AUDIO_LOAD);
    if (!audio_wav_header_ok(rw, name)) {
        errno = 0;
        fatal(REPORT_AUDIO, REPORT_AUDIO_LOAD);
    }
    SDL_AudioSpec file;
    Uint8 *data = NULL;
    Uint32 bytes = 0;
    // SDL's reader says what is wrong, not with which file.
    if (!SDL_LoadWAV_RW(rw, 1, &file, &data, &bytes))
        fatal_in(name, REPORT_AUDIO, REPORT_AUDIO_LOAD);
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
