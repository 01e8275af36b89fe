// Allocation failures of the modules. This binary is linked with malloc and calloc wrapped:
// `fail_at` makes the n-th call from now fail the way the C library does (null, errno ENOMEM).
#include "audio.h"
#include "cache.h"
#include "support.h"
#include "video.h"
#include "video_support.h"

#include <cerrno>
#include <cstdlib>
#include <errno.h>
#include <gtest/gtest.h>
#include <vector>

extern "C" {
void *__real_malloc(size_t size);
void *__real_calloc(size_t n, size_t size);
}

namespace {

int calls_until_failure = 0; // 0: never fail

bool should_fail() {
    if (calls_until_failure == 0)
        return false;
    return --calls_until_failure == 0;
}

void fail_at(int n) {
    calls_until_failure = n;
}

} // namespace

extern "C" void *__wrap_malloc(size_t size) {
    if (should_fail()) {
        errno = ENOMEM;
        return nullptr;
    }
    return __real_malloc(size);
}

extern "C" void *__wrap_calloc(size_t n, size_t size) {
    if (should_fail()) {
        errno = ENOMEM;
        return nullptr;
    }
    return __real_calloc(n, size);
}

namespace {

TEST(CacheAllocation, EachFailedAllocationReportsItsLine) {
    struct Case {
        int failing_call; // counted from the first allocation of the cache
        unsigned line;
    };
    // cache_new allocates the table; cache_add the entry and then the copy of the name.
    for (const Case c : {Case{1, 51}, Case{2, 78}, Case{3, 81}}) {
        const ChildResult r = run_child(
            [&] {
                fail_at(c.failing_call);
                Cache *cache = cache_new();
                cache_add(cache, "data/g4.wav", nullptr);
                fail_at(0);
                std::exit(0);
            },
            true);
        EXPECT_EQ(r.status, 1) << c.line;
        EXPECT_EQ(r.err, std::string(program_invocation_name) + ":src/cache:" +
                             std::to_string(c.line) + ": Out of memory: Cannot allocate memory\n");
    }
}

TEST(AudioAllocation, SampleRecordOrFramesReportMallocFailed) {
    struct Case {
        std::vector<uint8_t> data;
        int failing_call; // audio_convert allocates the record, then the frames
        int status;
        const char *err;
    };
    const Case cases[] = {
        {{1, 0, 2, 0, 3, 0}, 1, 1, "malloc failed.\n"},
        {{1, 0, 2, 0, 3, 0}, 2, 1, "malloc failed.\n"},
        // No frames: a null result of the empty allocation is not a failure.
        {{}, 2, 0, ""},
    };
    SDL_AudioSpec file{};
    file.format = AUDIO_S16LSB;
    file.channels = 1;
    file.freq = 22050;
    for (const Case &c : cases) {
        const ChildResult r = run_child(
            [&] {
                fail_at(c.failing_call);
                Sample *s = audio_convert("data/g4.wav", file, c.data.data(), c.data.size());
                fail_at(0);
                std::free(s->buf);
                std::free(s);
                std::exit(0);
            },
            true);
        EXPECT_EQ(r.status, c.status) << c.failing_call;
        EXPECT_EQ(r.err, c.err) << c.failing_call;
    }
}

} // namespace

namespace {

TEST(SpritesAllocation, TheRecordReportsLine149) {
    ScratchDir dir;
    const std::string file = dir.path + "/sheet.png";
    const ChildResult r = run_child(
        [&] {
            video_init(0);
            SDL_Surface *s =
                SDL_CreateRGBSurface(SDL_SWSURFACE, 32, 20, 24, 0xFF0000, 0xFF00, 0xFF, 0);
            if (!save_png(s, file))
                std::exit(3);
            // The first load allocates the cache's table, then the sheet's record.
            fail_at(2);
            video_load_sprites(file.c_str(), 16, 20, 0);
            fail_at(0);
            std::exit(0);
        },
        true);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "Loading sprites: " + file + "\nFree sprites:\n");
    EXPECT_EQ(r.err, std::string(program_invocation_name) +
                         ":src/video:149: Out of memory: Cannot allocate memory\n");
}

} // namespace
