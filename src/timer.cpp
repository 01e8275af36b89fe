#include "timer.h"

#include <SDL.h>

int32_t timer_period = 0;
uint32_t timer_origin = 0;
int32_t timer_frame = 0;
int32_t timer_watch_start = 0;
int32_t timer_watch_stop = 0;

namespace {

uint32_t sdl_clock() {
    return SDL_GetTicks();
}
void sdl_sleep(uint32_t ms) {
    SDL_Delay(ms);
}

// All schedule arithmetic wraps at 32 bits; it is done unsigned and read back as signed.
int32_t frame_time() {
    return static_cast<int32_t>(static_cast<uint32_t>(timer_frame) *
                                static_cast<uint32_t>(timer_period));
}

} // namespace

uint32_t (*timer_clock)() = sdl_clock;
void (*timer_sleep)(uint32_t ms) = sdl_sleep;

void timer_set_fps(int32_t fps) {
    if (fps <= 0)
        timer_period = 1000;
    else
        timer_period = 1000 / (fps > 60 ? 60 : fps);
    timer_origin = timer_clock();
    timer_frame = 1;
    timer_sleep(static_cast<uint32_t>(timer_period));
}

int32_t timer_wait() {
    const uint32_t now = timer_clock();
    const uint32_t due = static_cast<uint32_t>(frame_time());
    const int32_t remaining = static_cast<int32_t>(due - (now - timer_origin));
    uint32_t frames = 1;
    if (remaining > 0) {
        timer_sleep(static_cast<uint32_t>(remaining));
    } else if (remaining < 0) {
        // The frame that was due plus every due time up to the first one at or after now:
        // 1 + ceil(late / period). Division gives the same count as adding the period
        // step by step, without a long loop after a long stall.
        const uint32_t late = 0u - static_cast<uint32_t>(remaining);
        const uint32_t period = static_cast<uint32_t>(timer_period);
        frames = 1 + (late - 1) / period + 1;
    }
    timer_frame = static_cast<int32_t>(static_cast<uint32_t>(timer_frame) + frames);
    return static_cast<int32_t>(frames);
}

void timer_start() {
    timer_watch_start = frame_time();
    timer_watch_stop = 0;
}

void timer_stop() {
    if (timer_watch_stop == 0)
        timer_watch_stop = frame_time();
}

void timer_clear() {
    timer_watch_start = 0;
    timer_watch_stop = 0;
}

int32_t timer_elapsed() {
    if (timer_watch_stop != 0)
        return static_cast<int32_t>(static_cast<uint32_t>(timer_watch_stop) -
                                    static_cast<uint32_t>(timer_watch_start));
    if (timer_watch_start == 0)
        return 0;
    return static_cast<int32_t>(static_cast<uint32_t>(frame_time()) -
                                static_cast<uint32_t>(timer_watch_start));
}
