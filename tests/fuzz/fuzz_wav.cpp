// Fuzz target: arbitrary bytes as a WAV file, through the header check, SDL's reader and the
// sample conversion, as `audio_load` does with a file. Files that the check refuses, or that the
// reader accepts but the conversion refuses, end the program by design (the bad-file tests show
// those reports) and are skipped here.
#include "audio.h"

#include <SDL.h>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    SDL_AudioSpec file;
    Uint8 *bytes = nullptr;
    Uint32 length = 0;
    SDL_RWops *rw = SDL_RWFromConstMem(data, int(size));
    if (!audio_wav_header_ok(rw, "fuzz.wav")) {
        SDL_RWclose(rw);
        return 0;
    }
    if (!SDL_LoadWAV_RW(rw, 1, &file, &bytes, &length))
        return 0;
    const uint32_t width = (file.format & 0xFF) / 8;
    const uint64_t step = file.freq > 0 ? uint64_t(file.freq) * 256 / 44100 : 0;
    const bool refused = file.channels == 0 || step == 0 || step > 0xFFFF || width == 0 ||
                         width > 2 || length / width / file.channels > AUDIO_MAX_FRAMES;
    if (!refused) {
        Sample *sample = audio_convert("fuzz.wav", file, bytes, length);
        if (sample->len != length / width / file.channels)
            std::abort();
        std::free(sample->buf);
        std::free(sample);
    }
    SDL_FreeWAV(bytes);
    return 0;
}
