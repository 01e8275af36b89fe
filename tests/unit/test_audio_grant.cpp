// Devices that grant another format than the one asked for, and a subsystem that fails to start.
// This binary is linked with SDL_OpenAudio and SDL_InitSubSystem wrapped: the wrappers play the
// device, passing on to SDL's dummy driver so the audio thread still runs the mixer.
#include "audio.h"
#include "support.h"

#include <cstdio>
#include <cstdlib>
#include <errno.h>
#include <gtest/gtest.h>
#include <string>
#include <vector>

extern "C" {
// The linker's wrap option sends the audio module's calls to SDL_InitSubSystem and SDL_OpenAudio
// to the __wrap_ functions below, which reach SDL through these __real_ names. The wrappers share
// one global, device: a test fills in its failures and grant, then open_and_play starts the audio
// module, and each open is logged there on its way to SDL. The settings must be in place before
// audio_init runs. What the child prints, or the error it ends with, is compared with the text
// each case expects.
int __real_SDL_OpenAudio(SDL_AudioSpec *desired, SDL_AudioSpec *obtained);
int __real_SDL_InitSubSystem(Uint32 flags);
}

namespace {

// Settings and log in one global, since the wrappers have SDL's signatures and can take no further
// arguments. The cases set it inside run_child, and their expected output lists the opens of that
// one run.
struct Device {
    bool fail_init = false;
    SDL_AudioSpec grant{}; // what the first open reports as obtained; format 0: what was asked
    bool fail_reopen = false;
    std::vector<std::string> opens; // one line per SDL_OpenAudio call
} device;

std::string describe(const SDL_AudioSpec &s) {
    char line[128];
    std::snprintf(line, sizeof line, "%d Hz format 0x%04X channels %d samples %d", s.freq, s.format,
                  s.channels, s.samples);
    return line;
}

} // namespace

extern "C" int __wrap_SDL_InitSubSystem(Uint32 flags) {
    if (device.fail_init) {
        SDL_SetError("Audio subsystem refused");
        return -1;
    }
    return __real_SDL_InitSubSystem(flags);
}

extern "C" int __wrap_SDL_OpenAudio(SDL_AudioSpec *desired, SDL_AudioSpec *obtained) {
    // Logged before any failure or forwarding, so a refused open is listed too. A null obtained is
    // written as "converted": SDL then delivers the desired format itself, whatever the device
    // takes.
    device.opens.push_back(describe(*desired) + (obtained ? ", obtained" : ", converted") +
                           (desired->callback == audio_mix ? ", audio_mix" : ""));
    // Only an open without obtained can fail here, which tells the second open from the first
    // without a counter.
    if (!obtained && device.fail_reopen) {
        SDL_SetError("Device busy");
        return -1;
    }
    const int result = __real_SDL_OpenAudio(desired, obtained);
    // The real open runs first, so the dummy driver works in the format asked for and only the
    // report differs. The sample count is left as SDL gave it, which is why the mixer lines still
    // say 1024.
    if (result == 0 && obtained && device.grant.format != 0) {
        obtained->freq = device.grant.freq;
        obtained->format = device.grant.format;
        obtained->channels = device.grant.channels;
    }
    return result;
}

namespace {

// Opens the device, reports the opens and the format the mixer works in, plays a sample to its end
// through the audio thread and reports the step a 44 100 Hz file gets.
void open_and_play() {
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    audio_init();
    for (const std::string &line : device.opens)
        std::printf("open: %s\n", line.c_str());
    std::printf("mixer: %s\n", describe(audio_spec).c_str());
    // The audio thread reads these frames while the voice plays. They stay valid to the end
    // because std::exit does not destroy locals.
    std::vector<int16_t> frames(2000, 100);
    const Sample s{frames.data(), uint32_t(frames.size()), 256};
    audio_play(&s, 256, 0x10000, 0);
    std::printf("played: %s\n", wait_until_silent() ? "yes" : "no");
    // Two little-endian 16-bit frames, 1 and 2. The step is 256 * 44100 / device rate, rounded
    // down: 235 at 48000 Hz and 512 at 22050 Hz.
    const std::vector<uint8_t> data = {1, 0, 2, 0};
    SDL_AudioSpec file{};
    file.freq = 44100;
    file.format = AUDIO_S16LSB;
    file.channels = 1;
    Sample *loaded = audio_convert("x.wav", file, data.data(), data.size());
    std::printf("step %d: %d %d\n", loaded->step, loaded->buf[0], loaded->buf[1]);
    std::exit(0);
}

TEST(AudioGrant, AnotherFormatOrChannelCountIsConvertedBySDL) {
    struct Case {
        const char *what;
        SDL_AudioSpec grant;
        std::string out;
    };
    const std::string asked = "open: 44100 Hz format 0x8010 channels 1 samples 1024, obtained, "
                              "audio_mix\n";
    // A different rate alone needs no second open, as the step makes up for it. A different sample
    // format or channel count makes the module open again at the granted rate with its own format,
    // leaving the rest to SDL.
    const Case cases[] = {
        {"the format asked for",
         {},
         asked + "mixer: 44100 Hz format 0x8010 channels 1 samples 1024\n"
                 "played: yes\nstep 256: 1 2\n"},
        {"another rate only",
         {48000, AUDIO_S16LSB, 1, 0, 0, 0, 0, nullptr, nullptr},
         asked + "mixer: 48000 Hz format 0x8010 channels 1 samples 1024\nplayed: yes\n"
                 "step 235: 1 2\n"},
        {"unsigned 8-bit stereo at 22 050 Hz",
         {22050, AUDIO_U8, 2, 0, 0, 0, 0, nullptr, nullptr},
         asked + "open: 22050 Hz format 0x8010 channels 1 samples 1024, converted, audio_mix\n"
                 "mixer: 22050 Hz format 0x8010 channels 1 samples 1024\nplayed: yes\n"
                 "step 512: 1 2\n"},
        {"big-endian mono",
         {44100, AUDIO_S16MSB, 1, 0, 0, 0, 0, nullptr, nullptr},
         asked + "open: 44100 Hz format 0x8010 channels 1 samples 1024, converted, audio_mix\n"
                 "mixer: 44100 Hz format 0x8010 channels 1 samples 1024\nplayed: yes\n"
                 "step 256: 1 2\n"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        const ChildResult r = run_child(
            [&] {
                device.grant = c.grant;
                open_and_play();
            },
            true);
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.out, c.out);
    }
}

TEST(AudioGrant, FailuresReportTheirLines) {
    struct Case {
        const char *what;
        bool fail_init;
        bool fail_reopen;
        std::string err;
    };
    const Case cases[] = {
        {"subsystem", true, false, ":src/audio:107: Audio subsystem refused\n"},
        {"reopen", false, true, ":src/audio:117: Device busy\n"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        const ChildResult r = run_child(
            [&] {
                device.fail_init = c.fail_init;
                device.fail_reopen = c.fail_reopen;
                // A grant the mixer cannot work in, so that the reopen case gets as far as a
                // second open.
                device.grant = {22050, AUDIO_U8, 2, 0, 0, 0, 0, nullptr, nullptr};
                // The expected reports hold only SDL's text, so no earlier error number may be
                // left to add to them.
                errno = 0;
                open_and_play();
            },
            true);
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.err, program_invocation_name + c.err);
    }
}

} // namespace
