// Runs one mixer for a fixed number of buffers with callgrind's collection switched on around
// the mixing only. Run under `valgrind --tool=callgrind --collect-atstart=no`; bench/compare
// divides the count by the frames mixed.
#include "mixers.h"

#include <cstdio>
#include <cstring>
#include <valgrind/callgrind.h>

int main(int argc, char **argv) {
    const struct {
        const char *name;
        Mixer mixer;
    } mixers[] = {{"audio_mix", Mixer::audio_mix},
                  {"straightforward", Mixer::reference},
                  {"SDL_MixAudio_x2", Mixer::sdl_mix_audio},
                  {"SDL_mixer", Mixer::sdl_mixer}};
    constexpr int BUFFERS = 200;
    for (const auto &m : mixers) {
        if (argc != 2 || std::strcmp(argv[1], m.name) != 0)
            continue;
        alignas(16) Uint8 stream[BENCH_BYTES];
        bench_setup(m.mixer);
        for (int i = 0; i < 10; ++i)
            bench_mix(m.mixer, stream);
        CALLGRIND_TOGGLE_COLLECT;
        for (int i = 0; i < BUFFERS; ++i)
            bench_mix(m.mixer, stream);
        CALLGRIND_TOGGLE_COLLECT;
        std::printf("%d\n", BUFFERS * BENCH_FRAMES);
        return 0;
    }
    std::fprintf(stderr, "usage: %s audio_mix|straightforward|SDL_MixAudio_x2|SDL_mixer\n",
                 argv[0]);
    return 2;
}
