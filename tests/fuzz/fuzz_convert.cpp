// Fuzz target: the sample conversion from any file format, channel count, rate and bytes. The
// input's first seven bytes are the format code (2, little-endian), the channels (1) and the
// rate (4); the rest is the sound data. Formats and shapes that the conversion refuses end the
// program by design (the bad-file tests show those reports) and are skipped here.
#include "audio.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <span>

namespace {

bool accepted(Uint16 format) {
    switch (format) {
    case AUDIO_U8:
    case AUDIO_S8:
    case AUDIO_U16LSB:
    case AUDIO_S16LSB:
    case AUDIO_U16MSB:
    case AUDIO_S16MSB:
        return true;
    default:
        return false;
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    if (size < 7)
        return 0;
    SDL_AudioSpec file{};
    file.format = Uint16(data[0] | data[1] << 8);
    file.channels = data[2];
    uint32_t freq;
    std::memcpy(&freq, data + 3, 4);
    file.freq = int(freq);
    const std::span<const uint8_t> bytes(data + 7, size - 7);
    if (!accepted(file.format) || file.channels == 0 || file.freq <= 0)
        return 0;
    // Rates whose step is 0 or does not fit 16 bits are refused by design.
    const uint64_t step = uint64_t(file.freq) * 256 / uint32_t(audio_spec.freq);
    if (step == 0 || step > 0xFFFF)
        return 0;
    const uint32_t width = (file.format & 0xFF) / 8;
    const uint32_t frames = uint32_t(bytes.size()) / width / file.channels;
    if (frames > AUDIO_MAX_FRAMES)
        return 0;
    Sample *sample = audio_convert("fuzz.wav", file, bytes.data(), bytes.size());
    if (sample->len != frames)
        std::abort();
    // Every frame is read, so a frame left unwritten shows under the sanitizers and valgrind.
    int64_t sum = 0;
    for (uint32_t i = 0; i < sample->len; ++i)
        sum += sample->buf[i];
    if (sample->len == 0 && sum != 0)
        std::abort();
    std::free(sample->buf);
    std::free(sample);
    return 0;
}
