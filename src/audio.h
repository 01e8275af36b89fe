// Sound: the audio device, a two-voice software mixer with a master volume, and WAV files loaded
// once by name into the mixer's format (mono signed 16-bit frames played at any speed).
#pragma once

#include "atomic16.h"

#include <SDL.h>
#include <stddef.h>
#include <stdint.h>

// A loaded sound: `len` mono signed 16-bit frames in host byte order, and the file's rate against
// the device rate in 8.8 fixed point (256 = same rate). Owned by the sample cache until exit.
struct Sample {
    int16_t *buf;
    uint32_t len;
    uint16_t step;
};

// One mixer voice. Free exactly when `len` is 0. `len`, `pos` and `step` are 16.16 fixed-point
// frames; `vol` has 256 as unity; `loop` non-zero wraps to the start instead of stopping. The
// voice does not own `buf`.
struct Voice {
    int16_t *buf;
    uint32_t len;
    uint32_t pos;
    uint32_t step;
    uint16_t vol;
    uint8_t loop;
};

// The record's layout, checked when compiling (a negative array size stops the build).
typedef char voice_layout_check[offsetof(Voice, len) == sizeof(int16_t *) &&
                                        sizeof(static_cast<Voice *>(0)->loop) == 1
                                    ? 1
                                    : -1];

// Longest sample the 16.16 `len` of a voice can hold, in frames.
static const uint32_t AUDIO_MAX_FRAMES = 0xFFFF;

// Everything the mixer keeps from one buffer to the next, in one record: a sound device that
// mixes ahead of what it plays (the page's) keeps a copy of it at each buffer and puts one back
// before the game changes the voices (`audio_init` hands it over through the platform layer).
struct AudioMixerState {
    Voice voices[2];
    uint8_t active;
};
extern AudioMixerState audio_mixer_state;
// The two voices, all zero at start. Read and changed only under SDL's audio lock.
extern Voice (&voices)[2];
// 0 while no voice can be sounding (the mixer then returns at once). Under the audio lock.
extern uint8_t &audio_active;
// The master volume, 0 to 256 (256 = unity), initially 128. Written by the main loop, read by the
// mixer once per output frame, both through atomic16.h while the device runs.
extern uint16_t audio_volume;
// The device format. Holds the requested format (44 100 Hz, signed 16-bit mono) until
// `audio_init` opens the device, then the one the mixer writes: `freq` is the rate every step is
// computed against.
extern SDL_AudioSpec audio_spec;

// How `audio_init` starts SDL's audio subsystem and opens the device: the platform layer's
// `platform_start_audio` and `platform_open_audio` (a desktop without a sound device plays
// silently). Tests point them at their own.
extern int (*audio_start)();
extern int (*audio_open)(SDL_AudioSpec *desired, SDL_AudioSpec *obtained);

// Opens the audio device at 44 100 Hz mono signed 16-bit and starts the mixer; registers
// `audio_quit` with atexit. Called once at start-up, before any other operation of the module.
void audio_init();

// Which mixer this build has: "sse2" (blocks of eight frames) or "scalar" (the handheld's). Both
// give the same frames.
extern const char audio_mixer[];

// SDL's fill function, called by the audio thread with the audio lock held: mixes both voices
// into `len` bytes of `stream` at the master volume and advances them.
void audio_mix(void *userdata, Uint8 *stream, int len);

// Starts `sample` on a voice (a free one, else one that does not loop, the one nearest its end)
// at volume `vol` (256 = unity) and speed `step` (16.16, 0x10000 = the sample's own pitch).
// Returns the voice, 0 or 1, or -1 when both voices loop. Takes the audio lock.
int audio_play(const Sample *sample, uint16_t vol, uint32_t step, uint8_t loop);

// Changes voice `voice` if it still plays `sample`: a non-zero `vol` or `step` replaces the old
// one, `loop` is always applied. Other indices and voices that play something else are ignored.
void audio_set(int voice, const Sample *sample, uint16_t vol, uint32_t step, uint8_t loop);

// Stops voice 0 or 1; other indices are ignored.
void audio_stop(int voice);

// Stops both voices and clears `audio_active`.
void audio_stop_all();

// Exit handler registered by `audio_init`: closes the device and ends the audio thread. Makes no
// SDL call once SDL has been shut down (after a fatal signal).
void audio_quit();

// The sample for data file `name`, loaded on the first request and cached under the name as
// passed. Never null: every failure ends the process. Main thread only, after `audio_init`.
Sample *audio_load(const char *name);

// Converts the `size` bytes at `data`, in the file format `file`, into a new Sample (malloc'd
// record and frames): interleaved channels are averaged to mono, 8-bit and unsigned values become
// signed 16-bit, and `step` is the file's rate against `audio_spec.freq`. `name` is used in reports
// only. Ends the process on an unsupported format, no channels, more than AUDIO_MAX_FRAMES frames
// or no memory.
Sample *audio_convert(const char *name, const SDL_AudioSpec &file, const uint8_t *data,
                      size_t size);

// Checks the header of the WAV file `file` before SDL's reader sees it (SDL 1.2's reader
// allocates whatever a chunk declares, reads past a short fmt chunk, divides by a block align of
// 0 and decodes as many ADPCM samples as a block declares): RIFF/WAVE, every chunk up to the
// data within the file, at most 64 chunks of at most 64 KiB each before the data, a fmt chunk of
// 16 bytes or more first, with channels, rate and block align not 0 (ADPCM: its extension, at
// most 2 channels, blocks that hold their samples), then a data chunk of at most 4 MiB whose
// frames (PCM: by channels and sample size; ADPCM: by whole blocks) fit a voice. False with
// SDL's error naming `name`; true with `file` back at its start.
bool audio_wav_header_ok(SDL_RWops *file, const char *name);

// Exit handler registered by the first `audio_load`: stops every voice, then prints
// "Free samples:" and frees every loaded sample. Stops the voices only while SDL's audio runs.
void audio_free();

// The cache callback of `audio_free`: prints the name and frees `sample` (a Sample) and its frames.
void audio_free_sample(const char *name, void *sample);
