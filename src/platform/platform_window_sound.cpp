// The sound device that a desktop and today's ARM Linux handhelds share: SDL's own, with the
// sound libraries' complaints kept off standard error while SDL looks for one, and playing on in
// silence without one.
#include "platform/platform.h"
#include "platform/platform_shared.h"

#include <cstdio>
#include <fcntl.h>
#include <unistd.h>

namespace {

// Sound libraries print their own complaints while SDL looks for a device (ALSA's run to eight
// lines when there is no sound card). SDL's error text keeps what matters, so standard error is
// sent to /dev/null while SDL looks, and put back before anything is reported.
int quiet_stderr() {
    std::fflush(stderr);
    const int null = open("/dev/null", O_WRONLY | O_CLOEXEC);
    if (null < 0)
        return -1;
    const int saved = fcntl(2, F_DUPFD_CLOEXEC, 3);
    if (saved >= 0)
        dup2(null, 2);
    close(null);
    return saved;
}

void restore_stderr(int saved) {
    if (saved < 0)
        return;
    std::fflush(stderr);
    dup2(saved, 2);
    close(saved);
}

} // namespace

int platform_start_audio() {
    const int saved = quiet_stderr();
    const int result = SDL_InitSubSystem(SDL_INIT_AUDIO);
    restore_stderr(saved);
    return result;
}

// A desktop without a usable sound device plays on without sound: it says so once, and SDL's
// dummy driver then takes the mixer's buffers at the device's pace, so the game runs as it would
// with sound. The user's choice of driver is put back for anything started later.
int platform_open_audio(SDL_AudioSpec *desired, SDL_AudioSpec *obtained) {
    const int saved = quiet_stderr();
    const int result = SDL_OpenAudio(desired, obtained);
    restore_stderr(saved);
    if (result == 0)
        return 0;
    return platform_open_dummy_audio(desired, obtained);
}
