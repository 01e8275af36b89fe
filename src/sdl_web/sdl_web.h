// What the web build's own SDL and the page's script (src/platform/web/web.js), which plays the
// sound, say to each other, and what the library's files say to each other. Private to the
// library (src/sdl_web).
#pragma once

#include <SDL.h>

#ifdef __cplusplus
extern "C" {
#endif

// Provided by web.js.
// Opens Web Audio at `freq` frames a second, `channels` 16-bit channels, asking for `samples`
// frames at a time; returns the rate it runs at, or 0 when the browser has no sound.
int web_audio_open(int freq, int channels, int samples);
void web_audio_close(void);
// Called as the game takes SDL's audio lock: the callback's state goes back to where the sound not
// yet played begins (web_audio_rewind).
void web_audio_sync(void);
// Called as the game lets go of SDL's audio lock or pauses or resumes the sound: what the page
// holds to play is mixed anew from the game's state.
void web_audio_changed(void);
// Called as the game goes to sleep (SDL_Delay), as SDL's audio thread would run meanwhile: the
// page tops up what the player holds, or mixes it anew after a change of the callback's input.
void web_audio_idle(void);

// Called by web.js. Buffers are counted from the first the device mixed, and each is
// SDL_AudioSpec.size bytes.
// Mixes the next `count` buffers into one block and returns it, keeping the callback's state as it
// was before each of them. Null when no sound device is open, while the lock is held, or without
// memory for them.
Uint8 *web_audio_mix(int count);
// Puts back the callback's state as it was before buffer `to` of those mixed, so that the next
// buffer mixed is `to`; returns the buffer the next mix gives, which is the one after the last
// mixed when the state cannot go back (no state declared, or `to` not mixed yet).
int web_audio_rewind(int to);
// 1 when the callback's input has changed since the last mix, else 0.
int web_audio_input_changed(void);

#ifdef __cplusplus
}
#endif

// Within the library (sdl_web_audio.cpp): SDL_InitSubSystem(SDL_INIT_AUDIO) picks the sound's
// driver as SDL_AUDIODRIVER names it, and SDL_QuitSubSystem(SDL_INIT_AUDIO) closes the device
// and forgets the driver.
void sdl_web_audio_init();
void sdl_web_audio_quit();
// Within the library (sdl_web_system.cpp): SDL_Delay calls it before the game sleeps.
void sdl_web_audio_idle();
