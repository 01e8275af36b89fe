// Frame pacing: an absolute schedule of frames at a fixed rate, so sleeps never add up drift and
// a late frame is made good by reporting several frames at once. Also a stopwatch in frame time.
#pragma once

#include <stdint.h>

// Frame k is due at timer_origin + k * timer_period (milliseconds, wrapping 32-bit arithmetic).
extern int32_t timer_period;
extern uint32_t timer_origin;
extern int32_t timer_frame;
// Stopwatch, in frame time: start 0 means not started, stop 0 means running (or not started).
extern int32_t timer_watch_start;
extern int32_t timer_watch_stop;

// The clock and the sleep the schedule runs on: SDL_GetTicks and SDL_Delay. Tests and test builds
// point them at a clock of their own so frames pass without real sleeping.
extern uint32_t (*timer_clock)();
extern void (*timer_sleep)(uint32_t ms);

// Sets the rate (fps <= 0: one frame a second; above 60: a 16 ms period), restarts the schedule
// at frame 1 from now and sleeps one period. Called once by the main loop before loading.
void timer_set_fps(int32_t fps);

// Sleeps until the next frame is due, if it is still ahead, and returns the frames that have
// passed: 1 when the caller keeps pace, more after a stall.
int32_t timer_wait();

// Starts the stopwatch at the present frame time.
void timer_start();
// Stops the stopwatch; a second stop keeps the first stop time.
void timer_stop();
// Resets the stopwatch to not started.
void timer_clear();
// Milliseconds of frame time on the stopwatch.
int32_t timer_elapsed();
