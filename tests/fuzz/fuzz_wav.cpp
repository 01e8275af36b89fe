// Fuzz target: arbitrary bytes as a WAV file, through SDL's reader into the sample conversion,
// as `audio_load` does with a file. Files that the reader accepts but the conversion refuses
// end the program by design (the bad-file tests show those reports) and are skipped here.
#include "audio.h"

#include <SDL.h>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    SDL_AudioSpec file;
    Uint8 *bytes = nullptr;
    Uint32 length = 0;
    if (!SDL_LoadWAV_RW(SDL_RWFromConstMem(data, int(size)), 1, &file, &bytes, &length))
        return 0;
    const uint32_t width = (file.format & 0xFF) / 8;
    const bool refused = file.channels == 0 || file.freq <= 0 || width == 0 || width > 2 ||
                         length / width / file.channels > AUDIO_MAX_FRAMES;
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
