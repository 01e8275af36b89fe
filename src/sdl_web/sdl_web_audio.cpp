// The sound device as SDL 1.2 gives it. The page plays what the game's callback mixes (web.js); as
// SDL's audio thread does, each buffer is filled with silence before the callback mixes into it,
// so a buffer never carries the sound of an earlier one. The page mixes ahead to play through
// stalls of its main thread, and keeps the callback's state as it was before each buffer mixed
// ahead: the state the game declares as the callback's own (sdl_web_mix_ahead_state), and nothing
// else of the program's memory. As the game takes the lock to change that state, the one before
// the first buffer not yet played is put back, and what follows is mixed anew.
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
Uint8 *ahead = NULL; // buffers mixed ahead, as web_audio_mix last gave them
int ahead_count = 0;
int locks = 0;

// What the game declares as the callback's own (sdl_web_mix_ahead_state).
void *state = NULL;
size_t state_size = 0;
const void *input = NULL;
size_t input_size = 0;
// The state before each of the last KEPT buffers mixed, buffer k's at (k % KEPT) × state_size:
// the page never holds more than a few seconds of sound ahead.
const int KEPT = 256;
Uint8 *kept = NULL;
Uint8 *input_mixed = NULL; // the input as the callback last read it
int mixed_to = 0;          // the buffers mixed so far; the state is that before buffer mixed_to

void forget_mixed() {
    std::free(ahead);
    ahead = NULL;
    ahead_count = 0;
    std::free(kept);
    kept = NULL;
    mixed_to = 0;
}

} // namespace

void sdl_web_mix_ahead_state(void *callback_state, size_t size, const void *callback_input,
                             size_t callback_input_size) {
    std::free(kept);
    kept = NULL;
    std::free(input_mixed);
    input_mixed = NULL;
    state = callback_state;
    state_size = size;
    input = callback_input;
    input_size = callback_input_size;
}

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
        web_audio_changed();
}

// The game runs on one thread and the page asks for sound only between its frames, so the
// callback never runs in the middle of a region the lock protects. The lock tells the page when
// the game changes its voices: the state is first put back as it was before the first buffer not
// yet played, and what the page holds to play from there is mixed anew after.
void SDL_LockAudio(void) {
    if (locks++ == 0 && device == WEB_AUDIO)
        web_audio_sync();
}

void SDL_UnlockAudio(void) {
    if (locks > 0 && --locks == 0 && device == WEB_AUDIO)
        web_audio_changed();
}

void sdl_web_audio_idle() {
    if (locks == 0 && device == WEB_AUDIO)
        web_audio_idle();
}

void SDL_CloseAudio(void) {
    if (device == WEB_AUDIO)
        web_audio_close();
    device = CLOSED;
    paused = true;
    forget_mixed();
    locks = 0;
}

EMSCRIPTEN_KEEPALIVE Uint8 *web_audio_mix(int count) {
    if (device != WEB_AUDIO || count <= 0 || locks > 0)
        return NULL;
    if (count > ahead_count) {
        std::free(ahead);
        ahead = static_cast<Uint8 *>(std::malloc(size_t(count) * spec.size));
        ahead_count = ahead ? count : 0;
    }
    if (state && !kept)
        kept = static_cast<Uint8 *>(std::malloc(KEPT * state_size));
    if (input && !input_mixed)
        input_mixed = static_cast<Uint8 *>(std::malloc(input_size));
    if (!ahead || (state && !kept) || (input && !input_mixed))
        return NULL;
    if (input)
        std::memcpy(input_mixed, input, input_size);
    for (int i = 0; i < count; ++i, ++mixed_to) {
        if (state)
            std::memcpy(kept + size_t(mixed_to % KEPT) * state_size, state, state_size);
        Uint8 *out = ahead + size_t(i) * spec.size;
        std::memset(out, spec.silence, spec.size);
        if (!paused)
            spec.callback(spec.userdata, out, int(spec.size));
    }
    return ahead;
}

EMSCRIPTEN_KEEPALIVE int web_audio_rewind(int to) {
    if (!state || !kept || to >= mixed_to)
        return mixed_to;
    if (mixed_to - to > KEPT)
        to = mixed_to - KEPT;
    std::memcpy(state, kept + size_t(to % KEPT) * state_size, state_size);
    mixed_to = to;
    return to;
}

EMSCRIPTEN_KEEPALIVE int web_audio_input_changed(void) {
    return input && input_mixed && std::memcmp(input_mixed, input, input_size) != 0;
}
