// Time per output frame of the two-voice mixer, of its straightforward version, of two SDL_MixAudio
// calls and of SDL_mixer mixing two chunks, all over 1024-frame buffers. Instruction counts:
// bench/compare.
#include "mixers.h"

#include <benchmark/benchmark.h>

namespace {

void run(benchmark::State &state, Mixer mixer) {
    bench_setup(mixer);
    alignas(16) Uint8 stream[BENCH_BYTES];
    for (auto _ : state) {
        bench_mix(mixer, stream);
        benchmark::DoNotOptimize(stream);
        benchmark::ClobberMemory();
    }
    state.counters["per_frame"] = benchmark::Counter(
        BENCH_FRAMES, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

BENCHMARK_CAPTURE(run, audio_mix, Mixer::audio_mix);
BENCHMARK_CAPTURE(run, straightforward, Mixer::reference);
BENCHMARK_CAPTURE(run, SDL_MixAudio_x2, Mixer::sdl_mix_audio);
BENCHMARK_CAPTURE(run, SDL_mixer, Mixer::sdl_mixer);

} // namespace

BENCHMARK_MAIN();
