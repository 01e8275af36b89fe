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
// Called as the game takes SDL's audio lock: the game's mixer catches up with what has been played.
void web_audio_sync(void);
// Called as the game lets go of SDL's audio lock or pauses or resumes the sound (`change` 1): what
// the page holds to play is mixed anew from the game's state.
void web_audio_changed(int change);

// Called by web.js.
// The next buffer of sound, SDL_AudioSpec.size bytes, or null when no sound device is open.
Uint8 *web_audio_fill(void);
// The next `count` buffers of sound, mixed ahead without changing the game's state: the game's
// callback runs on as it would, then the program's static data, where the mixer keeps its voices,
// is put back as it was. Null when no sound device is open or without memory for them.
Uint8 *web_audio_mix_ahead(int count);

#ifdef __cplusplus
}
#endif

// Within the library (sdl_web_audio.cpp): SDL_InitSubSystem(SDL_INIT_AUDIO) picks the sound's
// driver as SDL_AUDIODRIVER names it, and SDL_QuitSubSystem(SDL_INIT_AUDIO) closes the device
// and forgets the driver.
void sdl_web_audio_init();
void sdl_web_audio_quit();
