// What the platform layers share among themselves, beside what platform.h offers the game
// (platform_shared.cpp).
#pragma once

#include <SDL.h>
#include <csignal>

// The signals the game ignores itself (platform_ignore_stray_signals, on every target but the
// page); the launcher gets them back at their default actions.
static const int PLATFORM_IGNORED_SIGNALS[] = {SIGPIPE, SIGUSR1, SIGUSR2};
static const int PLATFORM_IGNORED_SIGNAL_COUNT =
    sizeof PLATFORM_IGNORED_SIGNALS / sizeof PLATFORM_IGNORED_SIGNALS[0];

// Notes which signals the game was started with ignored, before it changes any: those alone stay
// ignored in the launcher (a hang-up under nohup); every other signal starts there at its default
// action, whatever the game or a library set meanwhile. Called first thing (on every target but
// the page, by platform_ignore_stray_signals).
void platform_note_inherited_signals();

// Makes `event` the press (or the release) of the handheld's `button` on joystick 0: how every
// layer hands the game a key, a pad button, a click or a tap.
void platform_button_event(SDL_Event *event, bool down, Uint8 button);

// For a layer whose sound device did not open: says so once on standard error ("No sound device:
// playing without sound") and opens SDL's dummy driver instead, so that the game plays on in
// silence (SDL 1.2's dummy driver takes the mixer's buffers at the device's pace). The driver the
// user chose is put back for anything started later. SDL_OpenAudio's result.
int platform_open_dummy_audio(SDL_AudioSpec *desired, SDL_AudioSpec *obtained);
