// The mixer and the voice operations, called directly without an audio device (SDL's audio lock
// is then a no-op), against worked examples and against a frame-by-frame reference mixer.
#include "audio.h"
#include "mix_reference.h"

#include <cstring>
#include <gtest/gtest.h>
#include <random>
#include <string>
#include <vector>

namespace {

constexpr int16_t SILENCE = 0x5A5A; // what the buffers hold before mixing, to see untouched frames

// Runs one buffer through audio_mix and returns it. The mixer takes its length in bytes, two for
// each mono frame. Because the buffer starts filled with SILENCE, a result of zeros means the
// mixer wrote silence, while SILENCE means it left the buffer alone.
std::vector<int16_t> mix(int frames) {
    std::vector<int16_t> out(size_t(frames), SILENCE);
    audio_mix(nullptr, reinterpret_cast<Uint8 *>(out.data()), frames * 2);
    return out;
}

// audio_stop_all also clears audio_active, but a stopped voice keeps its pos, step, vol and loop,
// so both voices are then overwritten whole. The master is left at half volume (256 is unity); a
// test that needs another level must set it after this call.
void reset_voices() {
    audio_stop_all();
    voices[0] = voices[1] = Voice{};
    audio_volume = 128;
}

// The Sample only points into `frames`, so the vector must outlive every voice that plays it and
// must not be resized meanwhile. `step` is a speed factor in 1/256ths that audio_play multiplies
// into the caller's step: 256 leaves that step unchanged.
Sample sample_of(std::vector<int16_t> &frames, uint16_t step = 256) {
    return Sample{frames.data(), uint32_t(frames.size()), step};
}

struct VoiceSetup {
    std::vector<int16_t> frames;
    uint16_t vol;
    // Frames to advance for each output frame, in 16.16 fixed point: 0x10000 is normal speed,
    // 0x8000 plays every frame twice.
    uint32_t step;
    uint8_t loop;
};

struct MixCase {
    const char *what;
    std::vector<VoiceSetup> setups; // started with audio_play in order: voice 0, then voice 1
    uint16_t master;
    std::vector<std::vector<int16_t>> buffers; // expected output of successive buffers
    // Also 16.16, and for a looping voice not always reduced to within the sample. With 3 frames
    // and buffers of 10, the stored position is 7 and then 14 frames: 7 mod 3 is 1, so the second
    // buffer rightly starts at the second frame, value 2.
    std::vector<uint32_t> pos_after;           // stored pos of voice 0 after each buffer
    uint8_t active_after;
};

// Scaling rounds towards minus infinity, not towards zero: -3 at 128/256 is -1.5 and gives -2,
// while 3 gives 1. In "clip high" the second frame, 16384 + 16383, reaches 32767 exactly without
// clipping; in "clip low" the second, -32768 - 1, is one below the range.
TEST(AudioMix, WorkedExamples) {
    const std::vector<int16_t> silent(4, SILENCE);
    const MixCase cases[] = {
        {"unity",
         {{{32767, -32768, 5, -5}, 256, 0x10000, 1}},
         256,
         {{32767, -32768, 5, -5}},
         {0},
         1},
        {"master 128 floors", {{{-3, 3, -1, 1}, 256, 0x10000, 1}}, 128, {{-2, 1, -1, 0}}, {0}, 1},
        {"voice 128 floors", {{{-3, 3, -1, 1}, 128, 0x10000, 1}}, 256, {{-2, 1, -1, 0}}, {0}, 1},
        {"master 0 silences, voices go on",
         {{{1, 2, 3, 4, 5, 6}, 256, 0x10000, 0}},
         0,
         {{0, 0, 0, 0}},
         {0x40000},
         1},
        {"clip high",
         {{{32767, 16384}, 256, 0x10000, 1}, {{32767, 16383}, 256, 0x10000, 1}},
         256,
         {{32767, 32767}},
         {0},
         1},
        {"clip low",
         {{{-32768, -32768}, 256, 0x10000, 1}, {{-32768, -1}, 256, 0x10000, 1}},
         256,
         {{-32768, -32768}},
         {0},
         1},
        {"8 frames looping",
         {{{1, 2, 3, 4, 5, 6, 7, 32767}, 256, 0x10000, 1}},
         256,
         {{1, 2, 3, 4, 5, 6, 7, 32767, 1, 2, 3, 4}},
         {0x40000},
         1},
        {"8 frames once",
         {{{1, 2, 3, 4, 5, 6, 7, 32767}, 256, 0x10000, 0}},
         256,
         {{1, 2, 3, 4, 5, 6, 7, 32767, 0, 0, 0, 0}, silent},
         {0, 0},
         0},
        {"3 frames looping over buffers of 10",
         {{{1, 2, 3}, 256, 0x10000, 1}},
         256,
         {{1, 2, 3, 1, 2, 3, 1, 2, 3, 1}, {2, 3, 1, 2, 3, 1, 2, 3, 1, 2}},
         {0x70000, 0xE0000},
         1},
        {"half speed", {{{7, 8, 9, 10}, 256, 0x8000, 0}}, 256, {{7, 7, 8, 8, 9, 9}}, {0x30000}, 1},
        {"one voice ends mid-buffer, the other goes on",
         {{{100, 200}, 256, 0x10000, 0}, {{1, 2, 3, 4, 5}, 256, 0x10000, 0}},
         256,
         {{101, 202, 3, 4}, {5, 0, 0, 0}, silent},
         {0, 0, 0},
         0},
    };
    for (const MixCase &c : cases) {
        SCOPED_TRACE(c.what);
        reset_voices();
        // The voices point into these copies while the buffers are mixed, so they live until the
        // end of the case.
        std::vector<std::vector<int16_t>> data;
        std::vector<Sample> samples;
        for (const VoiceSetup &s : c.setups)
            data.push_back(s.frames);
        for (auto &d : data)
            samples.push_back(sample_of(d));
        // With both voices free, audio_play takes voice 0 first and then voice 1, so the index it
        // returns matches the order of the setups.
        for (size_t k = 0; k < c.setups.size(); ++k)
            EXPECT_EQ(audio_play(&samples[k], c.setups[k].vol, c.setups[k].step, c.setups[k].loop),
                      int(k));
        audio_volume = c.master;
        // The voices are not reset between buffers: each one carries on from the position the last
        // one stored.
        for (size_t b = 0; b < c.buffers.size(); ++b) {
            EXPECT_EQ(mix(int(c.buffers[b].size())), c.buffers[b]) << "buffer " << b;
            EXPECT_EQ(voices[0].pos, c.pos_after[b]) << "buffer " << b;
        }
        EXPECT_EQ(audio_active, c.active_after);
        if (!c.active_after) {
            EXPECT_EQ(voices[0].buf, nullptr);
        }
    }
}

TEST(AudioMix, StopLeavesActiveUntilTheNextBuffer) {
    reset_voices();
    std::vector<int16_t> frames = {9, 9, 9, 9};
    const Sample s = sample_of(frames);
    audio_volume = 256;
    audio_play(&s, 256, 0x10000, 1);
    audio_stop(0);
    EXPECT_EQ(audio_active, 1);
    EXPECT_EQ(voices[0].step, 0x10000u); // stopping keeps pos, step, vol and loop
    EXPECT_EQ(voices[0].loop, 1);
    // The flag is still set, so this buffer is overwritten with zeros, and only then does the
    // mixer clear the flag. The next buffer is not touched at all.
    EXPECT_EQ(mix(4), std::vector<int16_t>(4, 0));
    EXPECT_EQ(audio_active, 0);
    EXPECT_EQ(mix(4), std::vector<int16_t>(4, SILENCE));
}

// The mixer against the reference over random voices: speeds from far below to far above one
// frame per frame, short loops that wrap many times in a buffer, positions past the end, 32-bit
// position wrap, large volumes, odd and empty buffers, a master volume that moves.
// The program runs the mixer it was built for: mixer_scalar_tests the scalar one, whatever the CPU.
TEST(AudioMix, IsTheMixerOfThisBuild) {
#if defined(QUARTONE_EXPECT_MIXER)
    // Tested before __SSE2__ because a scalar build for a CPU with SSE2 may have that macro
    // defined as well.
    EXPECT_STREQ(audio_mixer, QUARTONE_EXPECT_MIXER);
#elif defined(__SSE2__)
    EXPECT_STREQ(audio_mixer, "sse2");
#else
    EXPECT_STREQ(audio_mixer, "scalar");
#endif
}

TEST(AudioMix, MatchesTheReferenceOnRandomVoices) {
    // The fixed seed makes a failing config number repeatable with the same standard library; the
    // distributions may give other values with another one.
    std::mt19937 rng(20261216);
    auto pick = [&](uint32_t lo, uint32_t hi) {
        return std::uniform_int_distribution<uint32_t>(lo, hi)(rng);
    };
    // Longer than the longest voice (65535 frames), so the start offset picked below can't
    // underflow and each voice stays inside the pool.
    std::vector<int16_t> pool(70000);
    for (int16_t &f : pool)
        f = static_cast<int16_t>(pick(0, 0xFFFF));
    for (int config = 0; config < 3000; ++config) {
        Voice v[2];
        for (Voice &w : v) {
            const uint32_t frames = pick(0, 4) == 0 ? pick(1, 3) : pick(1, 0xFFFF);
            w.buf = pool.data() + pick(0, uint32_t(pool.size()) - frames);
            // One voice in eight is empty. The longest length, 0xFFFF << 16, just fits in 32 bits.
            w.len = pick(0, 7) == 0 ? 0 : frames << 16;
            switch (pick(0, 6)) {
            case 0:
                w.step = 0x10000;
                break;
            case 6: // a whole number of frames, 0 to 3 (the mixer walks these with a pointer)
                w.step = pick(0, 3) << 16;
                break;
            case 1:
                w.step = 0x8000;
                break;
            case 2:
                w.step = pick(0, 0x30000);
                break;
            case 3:
                w.step = pick(0, 0xFFFFFFFF);
                break;
            default:
                w.step = pick(0x100, 0x40000);
                break;
            }
            w.loop = uint8_t(pick(0, 1));
            // One time in four any 32-bit position, perhaps past the end; otherwise one inside the
            // sample. The test of w.len keeps `w.len - 1` from wrapping for an empty voice.
            w.pos = pick(0, 3) == 0 ? pick(0, 0xFFFFFFFF) : w.len ? pick(0, w.len - 1) : 0;
            // Unity (256) often, as the game plays every sound.
            w.vol = pick(0, 9) == 0   ? uint16_t(pick(0, 0xFFFF))
                    : pick(0, 2) == 0 ? uint16_t(256)
                                      : uint16_t(pick(0, 512));
            if (w.len == 0)
                w.buf = nullptr;
        }
        const uint16_t master =
            pick(0, 9) == 0 ? uint16_t(pick(0, 0xFFFF)) : uint16_t(pick(0, 256));
        // The reference advances its own copies, so a wrong position in the mixer can't leak into
        // the expected output.
        Voice expected[2] = {v[0], v[1]};
        uint8_t expected_active = 1;
        voices[0] = v[0];
        voices[1] = v[1];
        audio_active = 1;
        audio_volume = master;
        for (int buffer = 0; buffer < 3; ++buffer) {
            const int len = pick(0, 3) == 0 ? int(pick(0, 300)) : int(pick(0, 4200));
            // `len` counts bytes and may be odd, so the size is rounded up: 5 bytes need 3 frames.
            // Both buffers start with the same fill, so whatever neither mixer writes compares
            // equal.
            std::vector<int16_t> got(size_t(len + 1) / 2, SILENCE), want = got;
            audio_mix(nullptr, reinterpret_cast<Uint8 *>(got.data()), len);
            reference_mix(expected, expected_active, want.data(), len, master);
            ASSERT_EQ(got, want) << "config " << config << " buffer " << buffer;
            // The stored state is compared after each buffer too, which catches a wrong position
            // before it is heard in the output.
            for (int k = 0; k < 2; ++k) {
                ASSERT_EQ(voices[k].buf, expected[k].buf) << config;
                ASSERT_EQ(voices[k].len, expected[k].len) << config;
                ASSERT_EQ(voices[k].pos, expected[k].pos) << config;
            }
            ASSERT_EQ(audio_active, expected_active) << config;
        }
    }
}

struct BusyVoice {
    uint32_t frames_left;
    uint32_t step;
    uint8_t loop;
};

// With both voices busy, the one with the least playing time left is cut, not the one with the
// fewest frames: 30 frames at speed 4.0 last 7.5 output frames and lose to 20 at 1.0. A looping
// voice is never cut; if both loop, audio_play returns -1.
TEST(AudioPlay, VoiceChoice) {
    struct Case {
        const char *what;
        std::vector<BusyVoice> busy; // voices 0.. made busy first
        int chosen;
    };
    const Case cases[] = {
        {"both free", {}, 0},
        {"voice 0 busy", {{10, 0x10000, 0}}, 1},
        {"nearer the end is cut", {{30, 0x10000, 0}, {20, 0x10000, 0}}, 1},
        {"equal weights take voice 0", {{20, 0x10000, 0}, {20, 0x10000, 0}}, 0},
        {"faster counts as nearer", {{20, 0x10000, 0}, {30, 0x40000, 0}}, 1},
        {"voice 0 loops", {{1, 0x10000, 1}, {50, 0x10000, 0}}, 1},
        {"voice 1 loops", {{50, 0x10000, 0}, {1, 0x10000, 1}}, 0},
        {"both loop", {{5, 0x10000, 1}, {5, 0x10000, 1}}, -1},
        // Speeds of 8.0 and above: no negative factor, the voice counts as at its end.
        {"above 8.0 is cut first", {{1, 0x10000, 0}, {60000, 0x90000, 0}}, 1},
        {"both above 8.0, voice 0", {{60000, 0xFFFFFFFF, 0}, {1, 0x80000, 0}}, 0},
    };
    std::vector<int16_t> frames(65535, 1), other(4, 2);
    const Sample next = sample_of(other, 278);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        reset_voices();
        // The voices are filled in directly, at a position frames_left before the end.
        // audio_active therefore stays 0, and the check at the end can tell whether audio_play set
        // it.
        for (size_t k = 0; k < c.busy.size(); ++k) {
            voices[k] = Voice{frames.data(),  65535u << 16, (65535u - c.busy[k].frames_left) << 16,
                              c.busy[k].step, 256,          c.busy[k].loop};
        }
        const Voice before[2] = {voices[0], voices[1]};
        EXPECT_EQ(audio_play(&next, 300, 0x10000, 0), c.chosen);
        for (int k = 0; k < 2; ++k) {
            if (k == c.chosen) {
                EXPECT_EQ(voices[k].buf, other.data());
                EXPECT_EQ(voices[k].len, 4u << 16);
                EXPECT_EQ(voices[k].pos, 0u);
                // The requested 0x10000 times the sample's own 278/256.
                EXPECT_EQ(voices[k].step, 0x11600u);
                EXPECT_EQ(voices[k].vol, 300);
            } else {
                EXPECT_EQ(std::memcmp(&voices[k], &before[k], sizeof(Voice)), 0) << k;
            }
        }
        EXPECT_EQ(audio_active, c.chosen < 0 ? 0 : 1);
    }
}

// Playing an empty sample still returns a voice index and sets audio_active, so one buffer of
// zeros follows before the flag clears.
TEST(AudioPlay, EmptySampleLeavesTheVoiceFree) {
    reset_voices();
    const Sample empty{nullptr, 0, 256};
    EXPECT_EQ(audio_play(&empty, 256, 0x10000, 0), 0);
    EXPECT_EQ(voices[0].len, 0u);
    EXPECT_EQ(audio_active, 1);
    EXPECT_EQ(mix(4), std::vector<int16_t>(4, 0));
    EXPECT_EQ(audio_active, 0);
}

// Shifted left by 16, 70000 frames would overflow 32 bits and leave only 4464, so audio_play has
// to cap the length first.
TEST(AudioPlay, LengthNeverWraps) {
    reset_voices();
    std::vector<int16_t> frames(70000, 3);
    const Sample s = sample_of(frames);
    audio_play(&s, 256, 0x10000, 0);
    EXPECT_EQ(voices[0].len, AUDIO_MAX_FRAMES << 16);
}

// The voice is matched by its buffer, so a voice since taken by another sample is left alone. A
// volume or step of 0 keeps the current value, while loop is set either way. A new step is scaled
// by the sample's factor: 0x20000 * 128/256 gives 0x10000. The position does not move.
TEST(AudioSet, ChangesOnlyAVoiceThatStillPlaysTheSample) {
    std::vector<int16_t> a(100, 1), b(100, 2);
    const Sample sa = sample_of(a, 128), sb = sample_of(b);
    struct Case {
        const char *what;
        int voice;
        const Sample *sample;
        uint16_t vol;
        uint32_t step;
        uint8_t loop;
        Voice expected;
    };
    const Voice playing{a.data(), 100u << 16, 0x30000, 0x8000, 200, 0};
    const Case cases[] = {
        {"loop only", 0, &sa, 0, 0, 1, {a.data(), 100u << 16, 0x30000, 0x8000, 200, 1}},
        {"volume and speed",
         0,
         &sa,
         77,
         0x20000,
         0,
         {a.data(), 100u << 16, 0x30000, 0x10000, 77, 0}},
        {"another sample", 0, &sb, 77, 0x20000, 1, playing},
        {"index -1", -1, &sa, 77, 0x20000, 1, playing},
        {"index 2", 2, &sa, 77, 0x20000, 1, playing},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        reset_voices();
        voices[0] = playing;
        audio_set(c.voice, c.sample, c.vol, c.step, c.loop);
        EXPECT_EQ(std::memcmp(&voices[0], &c.expected, sizeof(Voice)), 0);
    }
}

TEST(AudioStop, OnlyValidIndicesStop) {
    std::vector<int16_t> a(10, 1);
    const Voice playing{a.data(), 10u << 16, 0x20000, 0x10000, 256, 1};
    // The invalid indices come just below and just above the valid range, and at the largest int.
    for (int index : {-1, 2, 0x7FFFFFFF, 0, 1}) {
        reset_voices();
        voices[0] = voices[1] = playing;
        audio_active = 1;
        audio_stop(index);
        for (int k = 0; k < 2; ++k) {
            const bool stopped = k == index;
            EXPECT_EQ(voices[k].len, stopped ? 0u : playing.len) << index;
            EXPECT_EQ(voices[k].buf, stopped ? nullptr : playing.buf) << index;
            EXPECT_EQ(voices[k].pos, playing.pos) << index;
        }
        EXPECT_EQ(audio_active, 1);
    }
    // Voice 0 is still playing here, since the last round stopped only voice 1. Unlike audio_stop,
    // this clears the flag at once, without waiting for a buffer.
    audio_stop_all();
    EXPECT_EQ(audio_active, 0);
    EXPECT_EQ(voices[0].len | voices[1].len, 0u);
}

} // namespace
