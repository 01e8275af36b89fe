// The time of one frame of the game's main loop: a scripted game updated, drawn and presented, as
// the main loop does, but with no wait between frames, nor, in the page, for the browser's paint.
// Built for the desktop (bench/CMakeLists.txt) and for the web page (cmake/web.cmake) from this one
// source and timed by the same clock, so that bench/web-budgets can set the two side by side. Both
// leave the sound's mixing out, as the desktop's SDL mixes on a thread of its own: the desktop's
// runs on SDL's dummy drivers, and the page's on its own SDL's dummy sound driver (the page's
// sound on the main thread is a figure of its own in bench/web-budgets, over real play).
//   frame_cost [frames]    prints "frame: <microseconds> us, draw: <microseconds> us"
#include "audio.h"
#include "game.h"
#include "video.h"

#include <cstdio>
#include <cstdlib>

#ifdef __EMSCRIPTEN__
#include <emscripten.h>
// The time the page has waited for the browser to paint its frames (web.js), which is not the
// frame's own work.
EM_JS(double, paint_wait_ms, (), { return Module['paintWaitMs'] || 0; });
static void leave_sound_out() {
    setenv("SDL_AUDIODRIVER", "dummy", 1);
}
#else
// The desktop's is left out by the command that runs it (SDL_AUDIODRIVER=dummy).
static void leave_sound_out() {}
static double paint_wait_ms() {
    return 0;
}
#endif

namespace {

// The face button pressed in frame i, if any: one press every twelve frames, going round the
// lamps, so the game starts, plays, ends and starts again.
Input scripted(long i) {
    return i % 12 == 0 ? Input(INPUT_A << ((i / 12) & 3)) : Input(0);
}

// The microseconds of one frame's own work: the page's waits for the paint are left out.
double run(SDL_Surface *screen, long first, long count, bool present) {
    const Uint32 start = SDL_GetTicks();
    const double waited = paint_wait_ms();
    for (long i = first; i < first + count; ++i) {
        Input input = scripted(i);
        game_update(&input, 1);
        game_draw(screen);
        if (present)
            video_flip();
    }
    return ((SDL_GetTicks() - start) - (paint_wait_ms() - waited)) * 1000.0 / count;
}

} // namespace

int main(int argc, char **argv) {
    const long frames = argc > 1 ? std::atol(argv[1]) : 4000;
    leave_sound_out();
    SDL_Surface *screen = video_init(1);
    audio_init();
    game_init();
    std::srand(1);
    run(screen, 0, 200, true); // warm-up
    const double frame = run(screen, 200, frames, true);
    const double draw = run(screen, 200 + frames, frames, false);
    std::printf("frame: %.1f us, draw: %.1f us\n", frame, draw);
    return 0;
}
