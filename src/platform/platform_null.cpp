// No platform: every function of platform.h in the plainest way over SDL, for the programs that
// test the core apart from any target (the unit tests, the fuzz targets). A change to a target's
// own layer then changes only that target's tests. What a target adds is left out: no joystick
// is needed or opened, no memory window is mapped, no launcher is started, the standard streams
// are left as they are, the signals are left as they are (only main sets them), SDL's events come
// as SDL gives them (no taps counted), no volume is kept and there is no enlarging
// (platform_scale, platform_fit: the desktop layer's own). The report line is the Unix targets'
// (platform_report.cpp), so that the core's tests check the lines the games print.
//
// It lies beside the targets' layers, although no game is built with it, because it stands in
// for them: it keeps to the same header and dialect (the C++98 checks read src/platform/), and the
// fuzz targets, configured without tests/ (tools/fuzz), link it too. A function added to
// platform.h gets its plainest form here.
#include "platform/platform.h"

#include <cstddef>

const bool platform_joystick_required = false;
const bool platform_counts_taps = false;

SDL_Surface *platform_set_mode(int width, int height, int bpp, Uint32 flags) {
    return SDL_SetVideoMode(width, height, bpp, flags);
}

int platform_present(SDL_Surface *screen) {
    return SDL_Flip(screen);
}

int platform_start_audio() {
    return SDL_InitSubSystem(SDL_INIT_AUDIO);
}

int platform_open_audio(SDL_AudioSpec *desired, SDL_AudioSpec *obtained) {
    return SDL_OpenAudio(desired, obtained);
}

SDL_Joystick *platform_open_joystick() {
    return NULL;
}

int platform_poll_event(SDL_Event *event) {
    return SDL_PollEvent(event);
}

void platform_keep_standard_streams() {}

void *platform_map_memory(const char *) {
    return NULL;
}

void platform_unmap_memory(void *) {}

void platform_run_launcher(const char *, const char *) {}

void platform_run_launcher_now(const char *, const char *) {}

void platform_ignore_stray_signals() {}

void platform_handle_faults(const char *, const char *) {}

void platform_end_signals_as_quit() {}

int platform_kept_volume() {
    return -1;
}

void platform_keep_volume(int) {}

void platform_mixer_state(void *, size_t, const Uint16 *) {}

unsigned platform_random_seed() {
    return 0;
}

void platform_take_arguments(int, char **) {}

void platform_progress(int, int32_t, int32_t, int32_t) {}
