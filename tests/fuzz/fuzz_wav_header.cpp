// Fuzz target: arbitrary bytes as a WAV file's header, through the check that `audio_load` makes
// before SDL's reader sees a file. Whatever the check lets through must be safe for SDL 1.2's
// reader: it reads within the file and allocates no more than the file holds (PCM) or its decoded
// form (ADPCM, at most four times as many bytes), and never more than a voice's 65535 frames.
#include "audio.h"

#include <SDL.h>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    SDL_RWops *file = SDL_RWFromConstMem(data, int(size));
    const bool accepted = audio_wav_header_ok(file, "fuzz.wav");
    if (accepted) {
        SDL_AudioSpec spec;
        Uint8 *bytes = nullptr;
        Uint32 length = 0;
        if (SDL_LoadWAV_RW(file, 0, &spec, &bytes, &length)) {
            const Uint32 frame = Uint32((spec.format & 0xFF) / 8) * spec.channels;
            if (length > 4 * size + 64 || (frame != 0 && length / frame > AUDIO_MAX_FRAMES))
                std::abort();
            SDL_FreeWAV(bytes);
        }
    }
    SDL_RWclose(file);
    return 0;
}
