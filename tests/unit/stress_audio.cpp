// The main thread starts, changes and stops voices and moves the master volume while SDL's audio
// thread mixes as fast as the disk driver lets it (no delay, written to /dev/null). Meant to run
// under ThreadSanitizer (tools/run-tests builds it in build/tsan): any unlocked access to the
// voices is a report, and a report fails the run. Between changes the voices are read under the
// lock and must never be torn (frames of one sample with the length of another).
#include "audio.h"

#include <cstdlib>
#include <gtest/gtest.h>
#include <random>
#include <vector>

namespace {

TEST(AudioStress, VoicesChangeWhileTheDeviceMixes) {
    setenv("SDL_AUDIODRIVER", "disk", 1);
    setenv("SDL_DISKAUDIOFILE", "/dev/null", 1);
    setenv("SDL_DISKAUDIODELAY", "0", 1);
    audio_init();

    std::vector<std::vector<int16_t>> frames;
    for (uint32_t len : {1u, 3u, 100u, 2000u, 65535u})
        frames.emplace_back(len, int16_t(len));
    std::vector<Sample> samples;
    for (auto &f : frames)
        samples.push_back({f.data(), uint32_t(f.size()), uint16_t(128 + f.size() % 200)});

    std::mt19937 rng(7);
    auto pick = [&](int n) { return int(rng() % unsigned(n)); };
    const uint32_t start = SDL_GetTicks();
    uint32_t moved = 0; // voice positions seen to change: the mixer ran in between
    uint32_t last_pos[2] = {0, 0};
    uint32_t torn = 0;
    while (SDL_GetTicks() - start < 600) {
        const Sample &s = samples[size_t(pick(int(samples.size())))];
        switch (pick(6)) {
        case 0:
        case 1:
            audio_play(&s, uint16_t(pick(300)), uint32_t(0x4000 + pick(0x40000)), uint8_t(pick(2)));
            break;
        case 2:
            audio_set(pick(3) - 1, &s, uint16_t(pick(300)), uint32_t(pick(0x20000)),
                      uint8_t(pick(2)));
            break;
        case 3:
            audio_stop(pick(3));
            break;
        case 4:
            if (pick(20) == 0)
                audio_stop_all();
            break;
        default:
            atomic16_store(&audio_volume, uint16_t(pick(257)));
            break;
        }
        SDL_LockAudio();
        for (int k = 0; k < 2; ++k) {
            const Voice &v = voices[k];
            moved += v.len != 0 && v.pos != last_pos[k];
            last_pos[k] = v.pos;
            // No torn voice: a playing voice holds one sample's frames with that sample's length;
            // a free voice holds nothing.
            if (v.len == 0) {
                torn += v.buf != nullptr;
                continue;
            }
            const Sample *owner = nullptr;
            for (const Sample &t : samples)
                if (t.buf == v.buf)
                    owner = &t;
            // (A looping voice may hold a position past its end: the mixer wraps it when read.)
            torn += !owner || v.len != owner->len << 16;
        }
        SDL_UnlockAudio();
        ASSERT_EQ(torn, 0u);
        if (pick(50) == 0)
            SDL_Delay(1);
    }
    audio_stop_all();
    EXPECT_GT(moved, 10u);
}

} // namespace
