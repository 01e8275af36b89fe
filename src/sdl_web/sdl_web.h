// What the web build's own SDL (sdl_web*.cpp), its platform layer (../platform_web.cpp) and the
// page's script (web.js) say to each other.
#pragma once

#include <SDL.h>
#include <pthread.h>

#ifdef __cplusplus
extern "C" {
#endif

// Provided by web.js.
// Sizes the page's canvas to the game's display.
void web_video_size(int width, int height);
// Shows a frame: `width` x `height` pixels of 4 bytes each, red, green, blue, alpha.
void web_video_present(const Uint8 *rgba, int width, int height);
// Returns once the browser has painted the canvas (at once while the page is hidden); other
// events of the page are handled meanwhile.
void web_video_wait(void);
// Opens Web Audio at `freq` frames a second, `channels` 16-bit channels, asking for `samples`
// frames at a time; returns the rate it runs at, or 0 when the browser has no sound.
int web_audio_open(int freq, int channels, int samples);
void web_audio_close(void);
// Called as the game takes SDL's audio lock: the game's mixer catches up with what has been played.
void web_audio_sync(void);
// Called as the game lets go of SDL's audio lock or pauses or resumes the sound (`change` 1): what
// the page holds to play is mixed anew from the game's state.
void web_audio_changed(int change);
// The master volume the page carries over from the game before (0 to 256), or -1 for none.
int web_volume_kept(void);
// Called as the game's exit chain begins, with the master volume it ends with.
void web_game_ending(int volume);

// Called by web.js.
// The next buffer of sound, SDL_AudioSpec.size bytes, or null when no sound device is open.
Uint8 *web_audio_fill(void);
// The next `count` buffers of sound, mixed ahead without changing the game's state: the game's
// callback runs on as it would, then the program's static data, where the mixer keeps its voices,
// is put back as it was. Null when no sound device is open or without memory for them.
Uint8 *web_audio_mix_ahead(int count);
// A button of the handheld's numbering went down (1) or up (0).
void web_button(int button, int down);
// The pointer went down (1) or up (0) at (x, y) on the game's display.
void web_pointer(int x, int y, int down);

// Opens a silent sound device: the game's sound callback is never called. For a page whose
// browser has no Web Audio.
int web_open_silent_audio(SDL_AudioSpec *desired, SDL_AudioSpec *obtained);

#ifdef __cplusplus
}
#endif
