#include "timer.h"

#include <cstdint>
#include <gtest/gtest.h>
#include <vector>

namespace {

// A clock that moves only when the timer sleeps or a test moves it.
uint32_t now_ms = 0;
std::vector<uint32_t> sleeps;

uint32_t fake_clock() {
    return now_ms;
}
void fake_sleep(uint32_t ms) {
    sleeps.push_back(ms);
    now_ms += ms;
}

class Timer : public ::testing::Test {
  protected:
    void SetUp() override {
        timer_clock = fake_clock;
        timer_sleep = fake_sleep;
        now_ms = 0;
        sleeps.clear();
        timer_period = 0;
        timer_origin = 0;
        timer_frame = 0;
        timer_clear();
    }

    // The schedule of the worked examples: period 100, origin 0, aiming at frame 5.
    static void at_frame_5() {
        timer_period = 100;
        timer_origin = 0;
        timer_frame = 5;
    }
};

TEST_F(Timer, RateSetsPeriodRestartsScheduleAndSleepsOnePeriod) {
    const std::pair<int32_t, int32_t> cases[] = {{0, 1000}, {-3, 1000}, {1, 1000}, {7, 142},
                                                 {10, 100}, {60, 16},   {61, 16},  {1000, 16}};
    for (const auto &[fps, period] : cases) {
        now_ms = 12345;
        sleeps.clear();
        timer_frame = 99;
        timer_set_fps(fps);
        EXPECT_EQ(timer_period, period) << fps;
        EXPECT_EQ(timer_origin, 12345u) << fps;
        EXPECT_EQ(timer_frame, 1) << fps;
        EXPECT_EQ(sleeps, std::vector<uint32_t>{static_cast<uint32_t>(period)}) << fps;
    }
}

TEST_F(Timer, WaitCountsFramesAndSleepsOnlyWhenAhead) {
    struct Case {
        uint32_t now;
        int32_t frames;
        uint32_t slept; // 0: no sleep
        int32_t next_frame;
    };
    const Case cases[] = {
        {450, 1, 50, 6}, // early: sleeps to the due time
        {500, 1, 0, 6},  // exactly due
        {501, 2, 0, 7},  // 1 ms late
        {600, 2, 0, 7},  // one period late
        {601, 3, 0, 8},  // one period and 1 ms late
        {1450, 11, 0, 16},
    };
    for (const Case &c : cases) {
        at_frame_5();
        now_ms = c.now;
        sleeps.clear();
        EXPECT_EQ(timer_wait(), c.frames) << c.now;
        EXPECT_EQ(timer_frame, c.next_frame) << c.now;
        EXPECT_EQ(sleeps, c.slept ? std::vector<uint32_t>{c.slept} : std::vector<uint32_t>{})
            << c.now;
    }
}

TEST_F(Timer, AfterALateFrameTheNextWaitSleepsAWholePeriod) {
    at_frame_5();
    now_ms = 501;
    EXPECT_EQ(timer_wait(), 2);
    now_ms += 10; // the caller's own work
    sleeps.clear();
    EXPECT_EQ(timer_wait(), 1);
    EXPECT_EQ(sleeps, std::vector<uint32_t>{189});
}

TEST_F(Timer, ScheduleHoldsAcrossTheTickCounterWrap) {
    now_ms = 0xFFFFFF00u; // 256 ms before SDL's millisecond counter wraps
    timer_set_fps(10);
    for (int i = 0; i < 10; ++i)
        EXPECT_EQ(timer_wait(), 1);
    EXPECT_EQ(now_ms, 0xFFFFFF00u + 1000u); // wrapped, and still exactly on schedule
    EXPECT_LT(now_ms, 0x1000u);
    now_ms += 250; // frame 11 was due at +1100: 150 ms late
    EXPECT_EQ(timer_wait(), 3);
}

TEST_F(Timer, ScheduleHoldsBeyond2To31MillisecondsOfFrameTime) {
    timer_period = 16;
    timer_origin = 1000;
    timer_frame = 0x7FFFFFF0 / 16; // frame time just below 2^31
    now_ms = timer_origin + static_cast<uint32_t>(timer_frame) * 16u;
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(timer_wait(), 1);
        now_ms += 16;
    }
    EXPECT_EQ(timer_frame, 0x7FFFFFF0 / 16 + 4);
    EXPECT_GT(static_cast<uint32_t>(timer_frame) * 16u, 0x80000000u);
    // frame time is now past 2^31: the wait still finds its frame due on time
    now_ms = timer_origin + static_cast<uint32_t>(timer_frame) * 16u - 5;
    sleeps.clear();
    EXPECT_EQ(timer_wait(), 1);
    EXPECT_EQ(sleeps, std::vector<uint32_t>{5});
}

TEST_F(Timer, StopwatchStates) {
    // Started before any rate is set: frame time 0, so it reads as not started.
    timer_start();
    EXPECT_EQ(timer_elapsed(), 0);

    timer_set_fps(10); // frame time 100
    EXPECT_EQ(timer_elapsed(), 0);
    timer_start();
    EXPECT_EQ(timer_elapsed(), 0);
    EXPECT_EQ(timer_wait(), 1);
    EXPECT_EQ(timer_elapsed(), 100);
    now_ms += 250; // a late frame reports three frames at once
    EXPECT_EQ(timer_wait(), 3);
    EXPECT_EQ(timer_elapsed(), 400);
    timer_stop();
    EXPECT_EQ(timer_wait(), 1);
    EXPECT_EQ(timer_elapsed(), 400);
    timer_stop();
    EXPECT_EQ(timer_elapsed(), 400);
    timer_clear();
    EXPECT_EQ(timer_elapsed(), 0);

    // Stopped without a start: the whole frame time.
    timer_stop();
    EXPECT_EQ(timer_elapsed(), timer_frame * timer_period);
}

} // namespace
