// The mixers the benchmarks compare (ours, the straightforward frame-by-frame version of it, SDL
// and SDL_mixer), each set up with the same two voices: one at its own pitch that does not loop,
// one at half speed that loops, over 1024-frame buffers.
#pragma once

#include <SDL.h>
#include <cstdint>

inline constexpr int BENCH_FRAMES = 1024;
inline constexpr int BENCH_BYTES = BENCH_FRAMES * 2;

enum class Mixer { audio_mix, reference, sdl_mix_audio, sdl_mixer };

// Prepares `mixer`; the sample data are made once and shared.
void bench_setup(Mixer mixer);
// Mixes one buffer of BENCH_BYTES into `stream`, restarting a voice that has ended.
void bench_mix(Mixer mixer, Uint8 *stream);
