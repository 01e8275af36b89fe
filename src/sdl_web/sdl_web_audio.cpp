// The sound device as SDL 1.2 gives it. The page plays what the game's callback mixes (web.js); as
// SDL's audio thread does, each buffer is filled with silence before the callback mixes into it,
// so a buffer never carries the sound of an earlier one. The page mixes ahead to play through
// stalls of its main thread: the callback runs on a copy of the program's static data, where the
// game's mixer keeps its voices, which is then put back.
//
// Two drivers, as SDL_AUDIODRIVER picks them when the audio subsystem starts: SDL's "dummy", which
// SDL 1.2 too gives only when named, opens a device that plays nothing and never calls the game's
// callback; any other name, or none, is the page's Web Audio.
#include "sdl_web.h"

#include <emscripten.h>

#include <cstdlib>
#include <cstring>

namespace {

enum Driver { NO_DRIVER, WEB_AUDIO_DRIVER, DUMMY_DRIVER };
Driver driver = NO_DRIVER;
enum Device { CLOSED, WEB_AUDIO, SILENT };
Device device = CLOSED;
SDL_AudioSpec spec;
bool paused = true;
Uint8 *buffer = NULL;
Uint8 *ahead = NULL; // buffers mixed ahead
int ahead_count = 0;
Uint8 *saved = NULL; // the static data while the callback mixes ahead
int locks = 0;

} // namespace

// The program's static data, from the linker.
extern "C" unsigned char __global_base;
extern "C" unsigned char __data_end;

void sdl_web_audio_init() {
    const char *name = std::getenv("SDL_AUDIODRIVER");
    driver = name && std::strcmp(name, "dummy") == 0 ? DUMMY_DRIVER : WEB_AUDIO_DRIVER;
}

void sdl_web_audio_quit() {
    SDL_CloseAudio();
    driver = NO_DRIVER;
}

int SDL_OpenAudio(SDL_AudioSpec *desired, SDL_AudioSpec *obtained) {
    if (device != CLOSED) {
        SDL_SetError("Audio device is already opened");
        return -1;
    }
    if (!desired->callback) {
        SDL_SetError("SDL_OpenAudio() passed a NULL callback");
        return -1;
    }
    if (!SDL_WasInit(SDL_INIT_AUDIO))
        SDL_InitSubSystem(SDL_INIT_AUDIO);
    const bool silent = driver == DUMMY_DRIVER;
    // The page mixes signed 16-bit frames of one or two channels, in blocks of a power of two
    // between 256 and 16384 frames (what Web Audio takes).
    SDL_AudioSpec got = *desired;
    if (got.format != AUDIO_S16SYS && !obtained) {
        SDL_SetError("Audio format not supported");
        return -1;
    }
    got.format = AUDIO_S16SYS;
    got.channels = got.channels >= 2 ? 2 : 1;
    Uint16 samples = 256;
    while (samples < got.samples && samples < 16384)
        samples = Uint16(samples * 2);
    got.samples = samples;
    got.silence = 0;
    got.size = Uint32(got.samples) * got.channels * 2;
    if (!silent) {
        const int rate = web_audio_open(got.freq, got.channels, got.samples);
        if (rate <= 0) {
            SDL_SetError("No available audio device");
            return -1;
        }
        got.freq = rate;
    }
    buffer = static_cast<Uint8 *>(std::malloc(got.size));
    if (!buffer) {
        if (!silent)
            web_audio_close();
        SDL_Error(SDL_ENOMEM);
        return -1;
    }
    spec = got;
    paused = true;
    device = silent ? SILENT : WEB_AUDIO;
    if (obtained)
        *obtained = got;
    return 0;
}

// A paused device still runs, giving silence, so that resuming needs no user gesture.
void SDL_PauseAudio(int pause_on) {
    if (device == WEB_AUDIO)
        web_audio_sync();
    paused = pause_on != 0;
    if (device == WEB_AUDIO)
        web_audio_changed(1);
}

// The game runs on one thread and the page asks for sound only between its frames, so the
// callback never runs in the middle of a region the lock protects. The lock tells the page when
// the game changes its voices: the mixer first catches up with what has been played, and what
// the page holds to play is mixed anew after.
void SDL_LockAudio(void) {
    if (locks++ == 0 && device == WEB_AUDIO)
        web_audio_sync();
}

void SDL_UnlockAudio(void) {
    if (locks > 0 && --locks == 0 && device == WEB_AUDIO)
        web_audio_changed(1);
}

void SDL_CloseAudio(void) {
    if (device == WEB_AUDIO)
        web_audio_close();
    device = CLOSED;
    paused = true;
    std::free(buffer);
    buffer = NULL;
    std::free(ahead);
    ahead = NULL;
    ahead_count = 0;
    locks = 0;
}

EMSCRIPTEN_KEEPALIVE Uint8 *web_audio_fill(void) {
    if (device != WEB_AUDIO)
        return NULL;
    std::memset(buffer, spec.silence, spec.size);
    if (!paused)
        spec.callback(spec.userdata, buffer, int(spec.size));
    return buffer;
}

EMSCRIPTEN_KEEPALIVE Uint8 *web_audio_mix_ahead(int count) {
    if (device != WEB_AUDIO || count <= 0)
        return NULL;
    const size_t data = size_t(&__data_end - &__global_base);
    // Everything this allocates comes first: the static data holds the allocator's own state.
    if (!saved)
        saved = static_cast<Uint8 *>(std::malloc(data));
    if (count > ahead_count) {
        std::free(ahead);
        ahead = static_cast<Uint8 *>(std::malloc(size_t(count) * spec.size));
        ahead_count = ahead ? count : 0;
    }
    if (!saved || !ahead)
        return NULL;
    std::memcpy(saved, &__global_base, data);
    for (int i = 0; i < count; ++i) {
        Uint8 *out = ahead + size_t(i) * spec.size;
        std::memset(out, spec.silence, spec.size);
        if (!paused)
            spec.callback(spec.userdata, out, int(spec.size));
    }
    std::memcpy(&__global_base, saved, data);
    return ahead;
}
