// The sound device and the voices: the device opened at start-up, and the voices started,
// changed and stopped by the main thread under SDL's audio lock.
#include "audio.h"

#include "fatal.h"
#include "platform/platform.h"
#include "reports.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

AudioMixerState audio_mixer_state;
Voice (&voices)[2] = audio_mixer_state.voices;
uint8_t &audio_active = audio_mixer_state.active;
uint16_t audio_volume = 128;
SDL_AudioSpec audio_spec = {44100, AUDIO_S16LSB, 1, 0, 1024, 0, 0, NULL, NULL};

namespace {

uint32_t voice_step(uint32_t step, const Sample *sample) {
    return (step * sample->step) >> 8;
}

// The cost of cutting a voice that does not loop: (2048 − speed in 8.8) × distance left. A voice
// at eight times its pitch or faster counts as already at its end.
uint64_t voice_weight(const Voice &v) {
    const uint32_t speed = v.step >> 8;
    const uint64_t factor = speed >= 2048 ? 0 : 2048 - speed;
    return factor * (v.len - v.pos);
}

} // namespace

int (*audio_start)() = platform_start_audio;
int (*audio_open)(SDL_AudioSpec *desired, SDL_AudioSpec *obtained) = platform_open_audio;

void audio_init() {
    if (audio_start() != 0)
        fatal(REPORT_AUDIO, REPORT_AUDIO_INIT);
    std::atexit(audio_quit);
    platform_mixer_state(&audio_mixer_state, sizeof audio_mixer_state, &audio_volume);
    SDL_AudioSpec want;
    std::memset(&want, 0, sizeof want);
    want.freq = 44100;
    want.format = AUDIO_S16LSB;
    want.channels = 1;
    want.samples = 1024;
    want.callback = audio_mix;
    want.userdata = NULL;
    if (audio_open(&want, &audio_spec) != 0)
        fatal(REPORT_AUDIO, REPORT_AUDIO_OPEN);
    if (audio_spec.format != AUDIO_S16SYS || audio_spec.channels != 1) {
        // The mixer writes signed 16-bit mono in host order and nothing else. Reopen at the
        // granted rate without asking for the obtained format, so that SDL converts to the
        // device's format and channels. (In SDL 1.2 closing quits the subsystem; opening
        // starts it again.)
        SDL_CloseAudio();
        want.freq = audio_spec.freq;
        want.format = AUDIO_S16SYS;
        want.channels = 1;
        want.samples = 1024;
        if (audio_open(&want, NULL) != 0)
            fatal(REPORT_AUDIO, REPORT_AUDIO_OPEN);
        audio_spec = want;
    }
    audio_stop_all(); // under the audio lock: nothing sounds until a voice is started
    SDL_PauseAudio(0);
}

int audio_play(const Sample *sample, uint16_t vol, uint32_t step, uint8_t loop) {
    SDL_LockAudio();
    int chosen;
    if (voices[0].len == 0) {
        chosen = 0;
    } else if (voices[1].len == 0) {
        chosen = 1;
    } else if (voices[0].loop && voices[1].loop) {
        SDL_UnlockAudio();
        return -1;
    } else if (voices[0].loop || voices[1].loop) {
        chosen = voices[0].loop ? 1 : 0;
    } else {
        chosen = voice_weight(voices[1]) < voice_weight(voices[0]) ? 1 : 0;
    }
    Voice &v = voices[chosen];
    v.buf = sample->buf;
    // Loaded samples are never longer; a longer one made by hand plays its first 65 535 frames
    // rather than a wrapped length.
    v.len = std::min(sample->len, AUDIO_MAX_FRAMES) << 16;
    v.pos = 0;
    v.step = voice_step(step, sample);
    v.vol = vol;
    v.loop = loop;
    audio_active = 1;
    SDL_UnlockAudio();
    return chosen;
}

void audio_set(int voice, const Sample *sample, uint16_t vol, uint32_t step, uint8_t loop) {
    if (unsigned(voice) > 1)
        return;
    SDL_LockAudio();
    Voice &v = voices[voice];
    if (v.buf == sample->buf) {
        if (vol != 0)
            v.vol = vol;
        v.loop = loop;
        if (step != 0)
            v.step = voice_step(step, sample);
    }
    SDL_UnlockAudio();
}

void audio_stop(int voice) {
    if (unsigned(voice) > 1)
        return;
    SDL_LockAudio();
    voices[voice].buf = NULL;
    voices[voice].len = 0;
    SDL_UnlockAudio();
}

void audio_stop_all() {
    SDL_LockAudio();
    audio_active = 0;
    for (int i = 0; i < 2; ++i) {
        voices[i].buf = NULL;
        voices[i].len = 0;
    }
    SDL_UnlockAudio();
}

void audio_quit() {
    // After a fatal signal SDL is already down, the device closed with it.
    if (SDL_WasInit(SDL_INIT_AUDIO))
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
}
