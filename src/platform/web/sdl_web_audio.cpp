// The sound device and WAV files as SDL 1.2 gives them. Web Audio asks for each buffer (web.js);
// as SDL's audio thread does, the buffer is filled with silence before the game's callback mixes
// into it, so a buffer never carries the sound of an earlier one.
#include "platform/web/sdl_web.h"

#include <emscripten.h>

#include <cstdlib>
#include <cstring>

namespace {

enum Device { CLOSED, WEB_AUDIO, SILENT };
Device device = CLOSED;
SDL_AudioSpec spec;
bool paused = true;
Uint8 *buffer = NULL;

int open_device(SDL_AudioSpec *desired, SDL_AudioSpec *obtained, bool silent) {
    if (device != CLOSED) {
        SDL_SetError("Audio device is already opened");
        return -1;
    }
    if (!desired->callback) {
        SDL_SetError("SDL_OpenAudio() passed a NULL callback");
        return -1;
    }
    if (!SDL_WasInit(SDL_INIT_AUDIO))
        SDL_InitSubSystem(SDL_INIT_AUDIO);
    // The page mixes signed 16-bit frames of one or two channels, in blocks of a power of two
    // between 256 and 16384 frames (what Web Audio takes).
    SDL_AudioSpec got = *desired;
    if (got.format != AUDIO_S16SYS && !obtained) {
        SDL_SetError("Audio format not supported");
        return -1;
    }
    got.format = AUDIO_S16SYS;
    got.channels = got.channels >= 2 ? 2 : 1;
    Uint16 samples = 256;
    while (samples < got.samples && samples < 16384)
        samples = Uint16(samples * 2);
    got.samples = samples;
    got.silence = 0;
    got.size = Uint32(got.samples) * got.channels * 2;
    if (!silent) {
        const int rate = web_audio_open(got.freq, got.channels, got.samples);
        if (rate <= 0) {
            SDL_SetError("No available audio device");
            return -1;
        }
        got.freq = rate;
    }
    buffer = static_cast<Uint8 *>(std::malloc(got.size));
    if (!buffer) {
        if (!silent)
            web_audio_close();
        SDL_Error(SDL_ENOMEM);
        return -1;
    }
    spec = got;
    paused = true;
    device = silent ? SILENT : WEB_AUDIO;
    if (obtained)
        *obtained = got;
    return 0;
}

} // namespace

int SDL_OpenAudio(SDL_AudioSpec *desired, SDL_AudioSpec *obtained) {
    return open_device(desired, obtained, false);
}

int web_open_silent_audio(SDL_AudioSpec *desired, SDL_AudioSpec *obtained) {
    return open_device(desired, obtained, true);
}

void SDL_PauseAudio(int pause_on) {
    paused = pause_on != 0;
    if (device == WEB_AUDIO)
        web_audio_pause(pause_on);
}

// The game runs on one thread and the page asks for sound only between its frames, so the
// callback never runs in the middle of a region the lock protects.
void SDL_LockAudio(void) {}

void SDL_UnlockAudio(void) {}

void SDL_CloseAudio(void) {
    if (device == WEB_AUDIO)
        web_audio_close();
    device = CLOSED;
    paused = true;
    std::free(buffer);
    buffer = NULL;
}

EMSCRIPTEN_KEEPALIVE Uint8 *web_audio_fill(void) {
    if (device != WEB_AUDIO)
        return NULL;
    std::memset(buffer, spec.silence, spec.size);
    if (!paused)
        spec.callback(spec.userdata, buffer, int(spec.size));
    return buffer;
}

// WAV files: PCM of 8 or 16 bits, read whole.

namespace {

Uint32 le32(const Uint8 *p) {
    return Uint32(p[0]) | Uint32(p[1]) << 8 | Uint32(p[2]) << 16 | Uint32(p[3]) << 24;
}

Uint16 le16(const Uint8 *p) {
    return Uint16(p[0] | p[1] << 8);
}

SDL_AudioSpec *load_wav(SDL_RWops *src, SDL_AudioSpec *spec, Uint8 **audio_buf, Uint32 *audio_len) {
    Uint8 header[12];
    if (SDL_RWread(src, header, 1, 12) != 12 || std::memcmp(header, "RIFF", 4) != 0 ||
        std::memcmp(header + 8, "WAVE", 4) != 0) {
        SDL_SetError("Unrecognized file type (not WAVE)");
        return NULL;
    }
    bool have_format = false;
    Uint8 fmt[16];
    for (;;) {
        Uint8 chunk[8];
        if (SDL_RWread(src, chunk, 1, 8) != 8) {
            SDL_SetError("Complex WAVE files not supported");
            return NULL;
        }
        const Uint32 length = le32(chunk + 4);
        if (std::memcmp(chunk, "fmt ", 4) == 0) {
            if (length < 16 || SDL_RWread(src, fmt, 1, 16) != 16 ||
                SDL_RWseek(src, int(length - 16), RW_SEEK_CUR) < 0) {
                SDL_SetError("Complex WAVE files not supported");
                return NULL;
            }
            have_format = true;
            const Uint16 encoding = le16(fmt);
            if (encoding != 1) {
                SDL_SetError("Unknown WAVE data format: 0x%.4x", encoding);
                return NULL;
            }
            continue;
        }
        if (std::memcmp(chunk, "data", 4) != 0) {
            if (SDL_RWseek(src, int(length), RW_SEEK_CUR) < 0) {
                SDL_SetError("Complex WAVE files not supported");
                return NULL;
            }
            continue;
        }
        if (!have_format) {
            SDL_SetError("Complex WAVE files not supported");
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
