/*
 * Holds two noise samples and the playing state, and drives the chosen mixer one buffer at a time.
 * bench_setup must come before bench_mix, since it makes the samples and starts the voices.
 * audio_mix and the reference advance the same voices array, while the SDL paths keep byte offsets
 * or mixer channels and play both samples at their own pitch.
 */
#include "mixers.h"

#include "audio.h"
#include "mix_reference.h"

#include <SDL_mixer.h>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

constexpr uint32_t SAMPLE_FRAMES = AUDIO_MAX_FRAMES;

std::vector<int16_t> frames_a, frames_b;
Sample sample_a, sample_b;
uint32_t offset_a, offset_b; // byte offsets of the two voices for SDL_MixAudio
Mix_Chunk *chunk_a, *chunk_b;
SDL_AudioSpec mixer_spec;

void make_samples() {
    // Later calls leave the vectors alone, because the samples and the SDL_mixer chunks point into
    // their storage.
    if (!frames_a.empty())
        return;
    // x carries on from the first sample into the second, so the two differ yet are the same on
    // every run.
    uint32_t x = 12345;
    for (auto *frames : {&frames_a, &frames_b}) {
        frames->resize(SAMPLE_FRAMES);
        for (int16_t &f : *frames) {
            x = x * 1664525 + 1013904223;
            f = static_cast<int16_t>(x >> 16);
        }
    }
    sample_a = {frames_a.data(), SAMPLE_FRAMES, 256};
    sample_b = {frames_b.data(), SAMPLE_FRAMES, 256};
}

} // namespace

// SDL_mixer opens the device itself and keeps its fill function private. The benchmark takes the
// place of SDL's SDL_OpenAudio (the executable's definition comes first for the shared library),
// grants exactly what was asked and keeps the fill function to call it directly.
extern "C" int SDL_OpenAudio(SDL_AudioSpec *desired, SDL_AudioSpec *obtained) {
    mixer_spec = *desired;
    // Two bytes a sample for the 16-bit format: 1024 samples on one channel give 2048 bytes, the
    // same as BENCH_BYTES.
    mixer_spec.size = Uint32(desired->samples) * desired->channels * 2;
    if (obtained)
        *obtained = mixer_spec;
    return 0;
}

void bench_setup(Mixer mixer) {
    make_samples();
    switch (mixer) {
    case Mixer::audio_mix:
    case Mixer::reference:
        audio_volume = 256;
        // Drops voices left by an earlier set-up before a is started; bench_mix watches voices[0]
        // for its end.
        audio_stop_all();
        audio_play(&sample_a, 256, 0x10000, 0);
        audio_play(&sample_b, 256, 0x8000, 1);
        break;
    case Mixer::sdl_mix_audio:
        offset_a = offset_b = 0;
        break;
    case Mixer::sdl_mixer:
        // The opening and the chunks are done on the first call only; later calls just restart
        // both channels.
        if (!chunk_a) {
            if (Mix_OpenAudio(44100, AUDIO_S16SYS, 1, BENCH_FRAMES) != 0) {
                std::fprintf(stderr, "Mix_OpenAudio: %s\n", Mix_GetError());
                std::exit(1);
            }
            Mix_AllocateChannels(2);
            chunk_a =
                Mix_QuickLoad_RAW(reinterpret_cast<Uint8 *>(frames_a.data()), SAMPLE_FRAMES * 2);
            chunk_b =
                Mix_QuickLoad_RAW(reinterpret_cast<Uint8 *>(frames_b.data()), SAMPLE_FRAMES * 2);
        }
        Mix_PlayChannel(0, chunk_a, 0);
        Mix_PlayChannel(1, chunk_b, -1);
        break;
    }
}

void bench_mix(Mixer mixer, Uint8 *stream) {
    switch (mixer) {
    case Mixer::audio_mix:
        audio_mix(nullptr, stream, BENCH_BYTES);
        if (voices[0].len == 0)
            audio_play(&sample_a, 256, 0x10000, 0);
        break;
    case Mixer::reference:
        reference_mix(voices, audio_active, reinterpret_cast<int16_t *>(stream), BENCH_BYTES,
                      atomic16_load(&audio_volume));
        if (voices[0].len == 0)
            audio_play(&sample_a, 256, 0x10000, 0);
        break;
    case Mixer::sdl_mix_audio: {
        // SDL fills the buffer with silence before the fill function runs; SDL_MixAudio adds.
        std::memset(stream, 0, BENCH_BYTES);
        const auto *a = reinterpret_cast<const Uint8 *>(frames_a.data());
        const auto *b = reinterpret_cast<const Uint8 *>(frames_b.data());
        SDL_MixAudio(stream, a + offset_a, BENCH_BYTES, SDL_MIX_MAXVOLUME);
        SDL_MixAudio(stream, b + offset_b, BENCH_BYTES, SDL_MIX_MAXVOLUME);
        // The last offset from which a whole buffer can still be read. With a sample of 4096
        // frames (8192 bytes) it would be 6144, so the offsets would go 0, 2048, 4096, 6144 and
        // back to 0.
        constexpr uint32_t end = SAMPLE_FRAMES * 2 - BENCH_BYTES;
        offset_a = offset_a + BENCH_BYTES > end ? 0 : offset_a + BENCH_BYTES;
        offset_b = offset_b + BENCH_BYTES > end ? 0 : offset_b + BENCH_BYTES;
        break;
    }
    case Mixer::sdl_mixer:
        std::memset(stream, 0, BENCH_BYTES);
        // Runs the kept fill function on the calling thread, so the mixing falls inside the
        // measured loop.
        mixer_spec.callback(mixer_spec.userdata, stream, BENCH_BYTES);
        if (!Mix_Playing(0))
            Mix_PlayChannel(0, chunk_a, 0);
        break;
    }
}
