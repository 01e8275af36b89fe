// SDL 1.2's WAV reader for the web build's own SDL. Needs nothing of the browser.
#include <SDL.h>

#include <cstdlib>
#include <cstring>

// WAV files: PCM of 8 or 16 bits, read whole.

namespace {

Uint32 le32(const Uint8 *p) {
    return Uint32(p[0]) | Uint32(p[1]) << 8 | Uint32(p[2]) << 16 | Uint32(p[3]) << 24;
}

Uint16 le16(const Uint8 *p) {
    return Uint16(p[0] | p[1] << 8);
}

// Reads the next chunk's header; false (with SDL's read error) at the end of the file.
bool next_chunk(SDL_RWops *src, Uint8 header[8]) {
    if (SDL_RWread(src, header, 1, 8) != 8) {
        SDL_Error(SDL_EFREAD);
        return false;
    }
    return true;
}

bool skip(SDL_RWops *src, Uint32 length) {
    if (SDL_RWseek(src, int(length), RW_SEEK_CUR) < 0) {
        SDL_Error(SDL_EFREAD);
        return false;
    }
    return true;
}

// As SDL reads a WAV file: the format chunk first (after any LIST and fact chunks), then the
// first data chunk after it.
SDL_AudioSpec *load_wav(SDL_RWops *src, SDL_AudioSpec *spec, Uint8 **audio_buf, Uint32 *audio_len) {
    Uint8 header[12];
    if (SDL_RWread(src, header, 1, 12) != 12 || std::memcmp(header, "RIFF", 4) != 0 ||
        std::memcmp(header + 8, "WAVE", 4) != 0) {
        SDL_SetError("Unrecognized file type (not WAVE)");
        return NULL;
    }
    Uint8 chunk[8];
    for (;;) {
        if (!next_chunk(src, chunk))
            return NULL;
        if (std::memcmp(chunk, "LIST", 4) != 0 && std::memcmp(chunk, "fact", 4) != 0)
            break;
        if (!skip(src, le32(chunk + 4)))
            return NULL;
    }
    Uint8 fmt[16];
    if (std::memcmp(chunk, "fmt ", 4) != 0 || le32(chunk + 4) < 16) {
        SDL_SetError("Complex WAVE files not supported");
        return NULL;
    }
    if (SDL_RWread(src, fmt, 1, 16) != 16 || !skip(src, le32(chunk + 4) - 16)) {
        SDL_Error(SDL_EFREAD);
        return NULL;
    }
    const Uint16 encoding = le16(fmt);
    if (encoding != 1) {
        SDL_SetError("Unknown WAVE data format: 0x%.4x", encoding);
        return NULL;
    }
    std::memset(spec, 0, sizeof *spec);
    spec->freq = int(le32(fmt + 4));
    spec->channels = Uint8(le16(fmt + 2));
    spec->samples = 4096;
    switch (le16(fmt + 14)) {
    case 8:
        spec->format = AUDIO_U8;
        break;
    case 16:
        spec->format = AUDIO_S16LSB;
        break;
    default:
        SDL_SetError("Unknown %d-bit PCM data format", int(le16(fmt + 14)));
        return NULL;
    }
    for (;;) {
        if (!next_chunk(src, chunk))
            return NULL;
        if (std::memcmp(chunk, "data", 4) == 0)
            break;
        if (!skip(src, le32(chunk + 4)))
            return NULL;
    }
    const Uint32 length = le32(chunk + 4);
    Uint8 *data = static_cast<Uint8 *>(std::malloc(length ? length : 1));
    if (!data) {
        SDL_Error(SDL_ENOMEM);
        return NULL;
    }
    if (Uint32(SDL_RWread(src, data, 1, int(length))) != length) {
        std::free(data);
        SDL_Error(SDL_EFREAD);
        return NULL;
    }
    // Whole frames only.
    const Uint32 frame = Uint32((spec->format & 0xFF) / 8) * spec->channels;
    *audio_buf = data;
    *audio_len = frame ? length - length % frame : length;
    return spec;
}

} // namespace

SDL_AudioSpec *SDL_LoadWAV_RW(SDL_RWops *src, int freesrc, SDL_AudioSpec *spec, Uint8 **audio_buf,
                              Uint32 *audio_len) {
    if (!src)
        return NULL;
    SDL_AudioSpec *result = load_wav(src, spec, audio_buf, audio_len);
    if (freesrc)
        SDL_RWclose(src);
    return result;
}

void SDL_FreeWAV(Uint8 *audio_buf) {
    std::free(audio_buf);
}
