// What the platform layers share among themselves, beside what platform.h offers the game
// (platform_shared.cpp).
#pragma once

#include <SDL.h>

// Makes `event` the press (or the release) of the handheld's `button` on joystick 0: how every
// layer hands the game a key, a pad button, a click or a tap.
void platform_button_event(SDL_Event *event, bool down, Uint8 button);

// For a layer whose sound device did not open: says so once on standard error ("No sound device:
// playing without sound") and opens SDL's dummy driver instead, so that the game plays on in
// silence (SDL 1.2's dummy driver takes the mixer's buffers at the device's pace). The driver the
// user chose is put back for anything started later. SDL_OpenAudio's result.
int platform_open_dummy_audio(SDL_AudioSpec *desired, SDL_AudioSpec *obtained);
