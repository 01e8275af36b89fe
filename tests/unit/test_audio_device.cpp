// The sound module with a real SDL audio device: SDL's disk driver records what the mixer wrote,
// and the device's failures end in their reports (the handheld's way; a desktop plays on in
// silence, tested with the desktop's platform layer). Each test
// opens the device in a child process.
#include "audio.h"
#include "support.h"

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <errno.h>
#include <gtest/gtest.h>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

std::string prog() {
    return program_invocation_name;
}

TEST(AudioDevice, DiskDriverRecordsTheMixAtTheMasterVolume) {
    ScratchDir dir;
    const std::string file = dir.path + "/out.raw";
    std::vector<int16_t> frames(3000);
    for (size_t i = 0; i < frames.size(); ++i)
        frames[i] = static_cast<int16_t>(int((i * 7919) % 65536) - 32768);
    frames[0] = 1001; // the first mixed frame must not look like silence
    frames[1] = -3;
    frames[2] = 32767;
    const ChildResult r = run_child(
        [&] {
            setenv("SDL_AUDIODRIVER", "disk", 1);
            setenv("SDL_DISKAUDIOFILE", file.c_str(), 1);
            setenv("SDL_DISKAUDIODELAY", "23", 1);
            audio_init();
            audio_volume = 128;
            const Sample s{frames.data(), uint32_t(frames.size()), 256};
            audio_play(&s, 256, 0x10000, 0);
            if (!wait_until_silent())
                std::exit(3);
            // Closing joins the audio thread, which writes every buffer it has mixed, the one
            // that ended the voice included, and closes the file.
            SDL_CloseAudio();
            std::exit(0);
        },
        true);
    ASSERT_EQ(r.status, 0) << r.err;
    const std::string raw = read_file(file);
    ASSERT_EQ(raw.size() % 2048, 0u);
    std::vector<int16_t> out(raw.size() / 2);
    std::memcpy(out.data(), raw.data(), raw.size());
    size_t first = 0;
    while (first < out.size() && out[first] == 0)
        ++first;
    ASSERT_LT(first, out.size());
    EXPECT_EQ(first % 1024, 0u) << "mixing starts with a buffer";
    ASSERT_GE(out.size() - first, frames.size());
    for (size_t i = 0; i < frames.size(); ++i)
        ASSERT_EQ(out[first + i], (frames[i] * 128) >> 8) << "frame " << i;
    for (size_t i = first + frames.size(); i < out.size(); ++i)
        ASSERT_EQ(out[i], 0) << "frame " << i;
    EXPECT_EQ(out[first + 1], -2); // floor rounding at half volume
}

TEST(AudioDevice, FailuresToOpenAreReportedAtTheirLines) {
    ScratchDir dir;
    struct Case {
        const char *driver;
        std::string file; // SDL_DISKAUDIOFILE
        std::string err;  // after the program name
    };
    const Case cases[] = {
        // SDL 1.2 starts its audio subsystem without a driver; opening the device fails.
        {"no-such-driver", "", ":src/audio:117: No available audio device\n"},
        {"disk", dir.path + "/missing/out.raw",
         ":src/audio:117: Couldn't open " + dir.path +
             "/missing/out.raw: No such file or directory\n"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.driver);
        const ChildResult r = run_child(
            [&] {
                setenv("SDL_AUDIODRIVER", c.driver, 1);
                setenv("SDL_DISKAUDIOFILE", c.file.c_str(), 1);
                errno = 0;
                audio_init();
                std::exit(0);
            },
            true);
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.err, prog() + c.err);
    }
}

// Invalid voice indices return before the audio lock: with another thread holding it they still
// return at once.
TEST(AudioDevice, InvalidIndicesDoNotTakeTheLock) {
    const ChildResult r = run_child([] {
        setenv("SDL_AUDIODRIVER", "dummy", 1);
        audio_init();
        std::atomic<int> stage{0};
        std::thread holder([&] {
            SDL_LockAudio();
            stage = 1;
            while (stage != 2)
                SDL_Delay(1);
            SDL_UnlockAudio();
        });
        while (stage != 1)
            SDL_Delay(1);
        alarm(5); // a call that waits for the lock ends the child with SIGALRM
        const Sample s{nullptr, 0, 256};
        audio_stop(-1);
        audio_stop(2);
        audio_set(-1, &s, 1, 1, 1);
        audio_set(2, &s, 1, 1, 1);
        alarm(0);
        stage = 2;
        holder.join();
        std::exit(0);
    });
    EXPECT_EQ(r.signal, 0);
    EXPECT_EQ(r.status, 0);
}

} // namespace
