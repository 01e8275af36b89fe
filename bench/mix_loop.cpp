// Mixes buffers with nothing else going on, for counting the mixer's instructions per buffer on
// any CPU: under callgrind here, under qemu-arm for ARM (bench/arm-instructions). Needs only the
// modules, so it builds with the ARM cross compiler too. The voices are those of bench/mixers.h:
// one at the sample's own pitch that does not loop (started again when it ends), one at half
// speed that loops, both at unity volume under a unity master volume, 1024 frames a buffer.
//
// With "sdl" as a second argument the same buffers are mixed instead as SDL 1.2 programs mix two
// sounds without a mixer of their own: the buffer cleared, then two SDL_MixAudio calls at full
// volume (each voice at its own pitch, since SDL_MixAudio cannot change the speed), one call of
// mix_with_sdl per buffer.
//
//   mix_loop BUFFERS [sdl]
#include "audio.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

// Not inlined, so that its entries can be counted as those of audio_mix are.
__attribute__((noinline)) void mix_with_sdl(Uint8 *stream, int bytes, const Uint8 *a,
                                            const Uint8 *b) {
    std::memset(stream, 0, bytes);
    SDL_MixAudio(stream, a, bytes, SDL_MIX_MAXVOLUME);
    SDL_MixAudio(stream, b, bytes, SDL_MIX_MAXVOLUME);
}

int main(int argc, char **argv) {
    const bool sdl = argc == 3 && std::strcmp(argv[2], "sdl") == 0;
    if (argc != 2 && !sdl) {
        std::fprintf(stderr, "usage: %s BUFFERS [sdl]\n", argv[0]);
        return 2;
    }
    const long buffers = std::strtol(argv[1], nullptr, 10);
    constexpr int FRAMES = 1024;

    std::vector<int16_t> frames_a(AUDIO_MAX_FRAMES), frames_b(AUDIO_MAX_FRAMES);
    uint32_t x = 12345;
    for (auto *frames : {&frames_a, &frames_b})
        for (int16_t &f : *frames) {
            x = x * 1664525 + 1013904223;
            f = static_cast<int16_t>(x >> 16);
        }
    Sample a{frames_a.data(), AUDIO_MAX_FRAMES, 256}, b{frames_b.data(), AUDIO_MAX_FRAMES, 256};
    audio_volume = 256;
    audio_play(&a, 256, 0x10000, 0);
    audio_play(&b, 256, 0x8000, 1);

    static Uint8 stream[FRAMES * 2];
    uint32_t check = 0;
    const auto *bytes_a = reinterpret_cast<const Uint8 *>(frames_a.data());
    const auto *bytes_b = reinterpret_cast<const Uint8 *>(frames_b.data());
    uint32_t offset = 0; // where both sounds are read by SDL_MixAudio
    for (long i = 0; i < buffers; ++i) {
        if (sdl) {
            mix_with_sdl(stream, sizeof stream, bytes_a + offset, bytes_b + offset);
            offset = offset + 2 * sizeof stream > AUDIO_MAX_FRAMES * 2 ? 0 : offset + sizeof stream;
        } else {
            audio_mix(nullptr, stream, sizeof stream);
            if (voices[0].len == 0)
                audio_play(&a, 256, 0x10000, 0);
        }
        check = check * 31 + stream[i % sizeof stream];
    }
    // Printed so that the mixing cannot be optimised away.
    std::printf("%ld buffers of %d frames, check %08x\n", buffers, FRAMES, unsigned(check));
    return 0;
}
