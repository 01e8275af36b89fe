/*
 * Checks how the program ends on an error: the text of the report, the exit status and the stream
 * each piece goes to. The fatal calls end the process, so each runs in a child through run_child,
 * whose result carries the status and what was written. A child sets SDL's error text, then errno,
 * then makes the call under test. With true as the second argument the two streams come back
 * apart, in err and out; without it they come back together in output. The last test compares the
 * places named in reports and needs no child.
 */
#include "fatal.h"
#include "reports.h"
#include "support.h"

#include <SDL.h>
#include <cerrno>
#include <cstdio>
#include <errno.h>
#include <gtest/gtest.h>
#include <string>

namespace {

// Every report begins with the name the program was started under, so the expected text is built
// at run time and the tables hold only what follows it.
std::string prog() {
    return program_invocation_name;
}

// One call of fatal and its outcome: err is the errno at the call, where 0 means no suffix, and
// expected_tail is the report after the program's name.
struct FatalCase {
    const char *file;
    unsigned line;
    int status;
    int err;
    const char *sdl_text;
    std::string expected_tail;
};

TEST(Fatal, ReportFormStatusAndErrnoSuffix) {
    const FatalCase cases[] = {
        {"src/audio", 117, 1, ENOENT, "No available audio device",
         ":src/audio:117: No available audio device: No such file or directory\n"},
        {"src/main", 219, 1, 0, "Joystick 0 unavailable",
         ":src/main:219: Joystick 0 unavailable\n"},
        // SDL's text is a message, never a format: conversion specifiers come out as they are.
        {"src/video", 80, 255, 0, "100%s %d %n", ":src/video:80: 100%s %d %n\n"},
    };
    for (const FatalCase &c : cases) {
        SCOPED_TRACE(c.expected_tail);
        const ChildResult r = run_child(
            [&] {
                // The text goes through "%s" so that SDL stores the specifiers in it unexpanded;
                // otherwise the third case would test nothing about fatal.
                SDL_SetError("%s", c.sdl_text);
                // Set last, since a library call before it may change errno, and a stray value
                // would add a suffix to the report.
                errno = c.err;
                fatal(c.file, c.line, c.status);
            },
            true);
        // The 255 case is the largest status a parent can see, as only the low eight bits of an
        // exit status reach it.
        EXPECT_EQ(r.status, c.status);
        EXPECT_EQ(r.err, prog() + c.expected_tail);
        EXPECT_EQ(r.out, "");
    }
}

// fatal_in takes no status and ends with 1. The order is place, name, SDL's text, errno's text:
// with EIO the second case ends in "Error reading the PNG file.: Input/output error".
TEST(Fatal, InAFileNamesItBeforeTheLibrarysText) {
    struct Case {
        const char *name;
        const char *file;
        unsigned line;
        int err;
        const char *sdl_text;
        std::string expected_tail;
    };
    const Case cases[] = {
        {"data/g4.wav", "src/audio", 198, 0, "Unknown 24-bit PCM data format",
         ":src/audio:198: data/g4.wav: Unknown 24-bit PCM data format\n"},
        {"data/splash.png", "src/video", 80, EIO, "Error reading the PNG file.",
         ":src/video:80: data/splash.png: Error reading the PNG file.: Input/output error\n"},
        // Neither the name nor SDL's text is a format.
        {"data/%s.png", "src/video", 80, 0, "100%n", ":src/video:80: data/%s.png: 100%n\n"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.expected_tail);
        const ChildResult r = run_child(
            [&] {
                SDL_SetError("%s", c.sdl_text);
                errno = c.err;
                fatal_in(c.name, c.file, c.line);
            },
            true);
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.err, prog() + c.expected_tail);
        EXPECT_EQ(r.out, "");
    }
}

TEST(Fatal, StandardOutputIsFlushedBeforeTheReport) {
    // Both streams share one file, which makes standard output fully buffered: without the flush
    // the report would come first.
    const ChildResult r = run_child([] {
        std::printf("Loading sample: data/g4.wav\n");
        SDL_SetError("Couldn't open data/g4.wav");
        // Cleared after printf and SDL_SetError, either of which may leave errno set; the expected
        // report has no suffix.
        errno = 0;
        fatal("src/audio", 198);
    });
    // No status was passed to fatal here, and it ends with 1.
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.output, "Loading sample: data/g4.wav\n" + prog() +
                            ":src/audio:198: Couldn't open data/g4.wav\n");
}

TEST(Fatal, OutOfMemoryKeepsTheAllocationsErrno) {
    const ChildResult r = run_child(
        [] {
            // An SDL error left from earlier must not show: the report says "Out of memory"
            // instead, and only the suffix comes from errno.
            SDL_SetError("an older error");
            errno = ENOMEM;
            fatal_oom("src/cache", 51);
        },
        true);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, prog() + ":src/cache:51: Out of memory: Cannot allocate memory\n");
}

// Shows that fatal ends through exit, as _exit or abort would skip the handler and its line would
// be missing.
TEST(Fatal, ExitHandlersRegisteredSoFarRun) {
    const ChildResult r = run_child([] {
        std::atexit([] { std::puts("handler ran"); });
        SDL_SetError("boom");
        errno = 0;
        fatal("src/video", 55);
    });
    EXPECT_EQ(r.status, 1);
    // Searches for the line instead of comparing the whole output, because the report is in there
    // too.
    EXPECT_NE(r.output.find("handler ran\n"), std::string::npos) << r.output;
}

// The reports as players and scripts know them: a renumbered report is a changed output.
TEST(Reports, KeepTheirPublishedPlaces) {
    // The inner parentheses make a std::string first, so the outer + also works where the place is
    // a plain string literal; two literals cannot be added.
    const std::pair<std::string, std::string> cases[] = {
        {REPORT_MAIN + (":" + std::to_string(REPORT_MAIN_SDL_INIT)), "src/main:217"},
        {REPORT_MAIN + (":" + std::to_string(REPORT_MAIN_JOYSTICK)), "src/main:219"},
        {REPORT_AUDIO + (":" + std::to_string(REPORT_AUDIO_INIT)), "src/audio:107"},
        {REPORT_AUDIO + (":" + std::to_string(REPORT_AUDIO_OPEN)), "src/audio:117"},
        {REPORT_AUDIO + (":" + std::to_string(REPORT_AUDIO_LOAD)), "src/audio:198"},
        {REPORT_VIDEO + (":" + std::to_string(REPORT_VIDEO_INIT)), "src/video:55"},
        {REPORT_VIDEO + (":" + std::to_string(REPORT_VIDEO_MODE)), "src/video:65"},
        {REPORT_VIDEO + (":" + std::to_string(REPORT_VIDEO_LOAD)), "src/video:80"},
        {REPORT_VIDEO + (":" + std::to_string(REPORT_VIDEO_CREATE)), "src/video:94"},
        {REPORT_VIDEO + (":" + std::to_string(REPORT_VIDEO_CONVERT)), "src/video:99"},
        {REPORT_VIDEO + (":" + std::to_string(REPORT_VIDEO_COLORKEY)), "src/video:145"},
        {REPORT_VIDEO + (":" + std::to_string(REPORT_VIDEO_SPRITES)), "src/video:149"},
        {REPORT_VIDEO + (":" + std::to_string(REPORT_VIDEO_PUTPIXEL)), "src/video:258"},
        {REPORT_VIDEO + (":" + std::to_string(REPORT_VIDEO_GETPIXEL)), "src/video:274"},
        {REPORT_CACHE + (":" + std::to_string(REPORT_CACHE_TABLE)), "src/cache:51"},
        {REPORT_CACHE + (":" + std::to_string(REPORT_CACHE_ENTRY)), "src/cache:78"},
        {REPORT_CACHE + (":" + std::to_string(REPORT_CACHE_NAME)), "src/cache:81"},
    };
    for (const auto &[named, published] : cases)
        EXPECT_EQ(named, published);
    // The status is pinned as well, since a script can tell this ending from the usual 1.
    EXPECT_EQ(REPORT_STATUS_BAD_DEPTH, 255);
}

} // namespace
