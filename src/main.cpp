#include "main.h"

#include "audio.h"
#include "board_layout.h"
#include "fatal.h"
#include "game.h"
#include "input.h"
#include "platform/platform.h"
#include "reports.h"
#include "timer.h"
#include "video.h"

#include <cstdio>
#include <cstdlib>

SDL_Joystick *joystick = NULL;
void *mem_map = NULL;

namespace {

// Where the console goes when the game ends, and the memory window it maps. Set by the build;
// an empty launcher or device means there is none (a desktop).
const char *const LAUNCHER = QUARTONE_LAUNCHER;
const char *const LAUNCHER_DIR = QUARTONE_LAUNCHER_DIR;
const char *const MEMORY_DEVICE = QUARTONE_MEMORY_DEVICE;

const int32_t SPLASH_FRAMES = 10;
const int32_t BAR_FRAMES = 5;

void show_splash(SDL_Surface *screen) {
    std::puts("Loading image: data/splash.png");
    SDL_Surface *splash = video_load_image("data/splash.png", 0, 0);
    SDL_UpperBlit(splash, NULL, screen, NULL);
    video_flip();
    std::puts("Free image: data/splash.png");
    SDL_FreeSurface(splash);
}

// The master volume starts where the page's "Play again" left it, and is handed back as the
// game ends; elsewhere it starts at its default.
void restore_volume() {
    const int kept = platform_kept_volume();
    if (kept >= 0 && kept <= INPUT_VOLUME_MAX)
        atomic16_store(&audio_volume, static_cast<uint16_t>(kept));
}

void keep_volume() {
    platform_keep_volume(atomic16_load(&audio_volume));
}

// Holds the splash until ten frames have passed since pacing began; only a quit acts here.
void splash_wait() {
    int32_t splash_frames = SPLASH_FRAMES;
    SDL_Event event;
    while (splash_frames > 0) {
        while (platform_poll_event(&event))
            if (event.type == SDL_QUIT)
                std::exit(0);
        splash_frames -= timer_wait();
    }
}

// The volume bar: a black box with the level inside, green at low volume and red at full.
void draw_volume_bar(SDL_Surface *screen) {
    SDL_Rect box = {VOLUME_BAR_X, VOLUME_BAR_Y, VOLUME_BAR_WIDTH, VOLUME_BAR_HEIGHT};
    SDL_FillRect(screen, &box, 0);
    const uint16_t volume = atomic16_load(&audio_volume);
    SDL_Rect level = {static_cast<Sint16>(box.x + VOLUME_LEVEL_INSET),
                      static_cast<Sint16>(box.y + VOLUME_LEVEL_INSET), volume, VOLUME_LEVEL_HEIGHT};
    const Uint8 red = static_cast<Uint8>((volume * 255u) >> 8);
    const Uint8 green = static_cast<Uint8>(-red);
    SDL_FillRect(screen, &level, SDL_MapRGB(screen->format, red, green, 0));
}

// The game's progress for the platform: what it is doing, the counters, and the steps repeated
// in a game that has just ended.
void report_progress(int32_t was) {
    const int doing = state == STATE_IDLE       ? PROGRESS_IDLE
                      : state == STATE_PLAYBACK ? PROGRESS_SHOWING
                                                : PROGRESS_REPEATING;
    const bool ended = was != STATE_IDLE && state == STATE_IDLE;
    platform_progress(doing, position, length, ended ? game_repeated() : -1);
}

} // namespace

void main_exit_to_menu() {
    platform_unmap_memory(mem_map);
    mem_map = NULL;
    platform_run_launcher(LAUNCHER, LAUNCHER_DIR);
}

void main_close_joystick() {
    // After a fatal signal SDL's joystick bookkeeping is gone with the rest of SDL.
    if (joystick && SDL_WasInit(SDL_INIT_JOYSTICK))
        SDL_JoystickClose(joystick);
    joystick = NULL;
}

int main(int argc, char **argv) {
    platform_keep_standard_streams();
    platform_take_arguments(argc, argv);
    platform_ignore_stray_signals();
    std::puts("Quartone - repeat the lamps, one step longer every round");
    if (std::atexit(main_exit_to_menu) != 0)
        main_exit_to_menu();
    mem_map = platform_map_memory(MEMORY_DEVICE);

    if (SDL_Init(SDL_INIT_JOYSTICK) != 0)
        fatal(REPORT_MAIN, REPORT_MAIN_SDL_INIT);
    platform_handle_faults(LAUNCHER, LAUNCHER_DIR);
    joystick = platform_open_joystick();
    if (!joystick && platform_joystick_required)
        fatal(REPORT_MAIN, REPORT_MAIN_JOYSTICK);
    std::atexit(main_close_joystick);

    SDL_Surface *screen = video_init(1);
    platform_end_signals_as_quit();
    SDL_ShowCursor(0);
    show_splash(screen);

    timer_set_fps(10);
    restore_volume();
    audio_init();
    std::atexit(keep_volume);
    game_init();
    srand(platform_random_seed());
    splash_wait();

    InputState controls;
    input_reset(&controls, platform_counts_taps);
    int32_t bar_frames = 0;
    SDL_Event event;
    for (;;) {
        input_begin_frame(&controls);
        while (platform_poll_event(&event))
            if (!input_event(&controls, &event))
                return 0;
        input_end_frame(&controls);

        const int32_t frames = timer_wait();
        const int32_t was = state;
        game_update(&controls.input, frames);
        report_progress(was);
        game_draw(screen);
        if (controls.input & INPUT_VOLUME) {
            bar_frames = BAR_FRAMES - frames;
            draw_volume_bar(screen);
        } else if (bar_frames > 0) {
            bar_frames -= frames;
            draw_volume_bar(screen);
        }
        video_flip();
    }
}
