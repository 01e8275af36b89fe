// A test build of the game whose frames are stepped by the end-to-end harness, so that what the
// harness sees and sends lands in a known frame however busy the machine is.
//
// The harness passes two pipe ends in QUARTONE_STEP_FDS="<commands>,<reports>". The game's clock
// (its SDL_GetTicks and SDL_Delay; SDL's own threads keep the real ones) is virtual: a wait moves
// it on at once. At the first poll for events after each wait, that is once the splash or a frame
// has been drawn and flipped, the game makes sure the picture has reached the X server, reports
//   wait frame=<n> state=<s> position=<p> length=<l>
// and blocks until the harness answers with one line
//   step <inputs>
// The polls of this round then do not run dry before <inputs> more input events (presses and
// releases of keys and of mouse buttons) have come from the X server, so the keys and clicks that
// the harness sent while the game waited all land in the frame that follows. A harness that closes
// its end lets the game run on at full speed; a harness that dies takes the game with it
// (parent_death.cpp, linked into every stepped build). Without QUARTONE_STEP_FDS the game never
// blocks.
//
// With QUARTONE_STEP_SOUND=<file> the sound is stepped too: the device SDL opens gets a callback
// that leaves its buffers silent, and at each wait the game's own fill function (audio_mix, under
// the audio lock, into a cleared buffer as SDL's audio thread does) mixes the sound of the frame
// just drawn and appends it to <file>. Frame n's sound is samples n x rate / fps to
// (n + 1) x rate / fps of the recording (4410 frames at 44.1 kHz and 10 fps); the frames before the
// device opened are silence. So a sound started in frame n begins exactly at sample n x 4410 and
// is mixed at that frame's master volume, however the machine is loaded. The report then also
// gives
//   volume=<master volume> started=<sounds started in this frame, by index, or ->
// The audio device's own thread, the real path, is what runs without QUARTONE_STEP_SOUND.
#include "audio.h"
#include "game.h"
#include "timer.h"

#include <SDL.h>
#include <SDL_syswm.h>
#include <X11/Xlib.h>
#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <time.h>
#include <unistd.h>
#include <vector>

namespace {

int command_fd = -1;
int report_fd = -1;
Uint32 virtual_ms = 0;
bool waited = false; // a wait has passed since the harness last stepped
long inputs_expected = 0;
long inputs_seen = 0;

void open_pipes() {
    const char *fds = std::getenv("QUARTONE_STEP_FDS");
    if (!fds || std::sscanf(fds, "%d,%d", &command_fd, &report_fd) != 2) {
        command_fd = report_fd = -1;
        return;
    }
    // The launcher that may replace the game must not hold the harness's pipes open.
    fcntl(command_fd, F_SETFD, FD_CLOEXEC);
    fcntl(report_fd, F_SETFD, FD_CLOEXEC);
}

// At start-up, so that a launcher started before the first frame does not inherit them either.
const bool pipes_open = (open_pipes(), true);

int sound_fd = -1;
bool sound_open = false;    // the device is open, so the game's mixer is ready to fill
SDL_AudioSpec sound_spec;   // the format the game mixes in, with its fill function
uint64_t sound_written = 0; // sample frames in the recording

void open_sound() {
    const char *file = std::getenv("QUARTONE_STEP_SOUND");
    if (!file)
        return;
    sound_fd = open(file, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (sound_fd < 0) {
        std::perror(file);
        std::exit(99);
    }
}

const bool sound_ready = (open_sound(), true);

void leave_silent(void *, Uint8 *, int) {
    // SDL has filled the buffer with silence before calling.
}

void write_all(const Uint8 *data, size_t size) {
    while (size > 0) {
        const ssize_t n = write(sound_fd, data, size);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            std::perror("stepped clock: the recording");
            std::exit(99);
        }
        data += n;
        size -= static_cast<size_t>(n);
    }
}

// The sounds the game started since the last mix: voices still at their first frame.
void started_sounds(char *out, size_t size) {
    std::snprintf(out, size, "-");
    if (!sound_open)
        return;
    size_t used = 0;
    SDL_LockAudio();
    for (int v = 0; v < 2; ++v) {
        if (voices[v].len == 0 || voices[v].pos != 0)
            continue;
        for (int k = 0; k < GAME_SOUNDS; ++k) {
            if (sounds[k] && sounds[k]->buf == voices[v].buf) {
                const int n = std::snprintf(out + used, size - used, "%s%d", used ? "," : "", k);
                if (n > 0)
                    used += static_cast<size_t>(n);
                break;
            }
        }
    }
    SDL_UnlockAudio();
}

// Brings the recording up to the end of the frame just drawn, timer_frame.
void record_frame() {
    if (sound_fd < 0 || !sound_open || timer_period <= 0)
        return;
    const uint64_t rate = static_cast<uint64_t>(sound_spec.freq);
    const uint64_t end = (static_cast<uint64_t>(timer_frame) + 1) * rate *
                         static_cast<uint64_t>(timer_period) / 1000;
    const size_t frame_bytes = (sound_spec.format & 0xFF) / 8 * sound_spec.channels;
    static std::vector<Uint8> buffer;
    while (sound_written < end) {
        const uint64_t frames = std::min<uint64_t>(end - sound_written, 4096);
        const size_t bytes = static_cast<size_t>(frames) * frame_bytes;
        buffer.assign(bytes, sound_spec.silence);
        SDL_LockAudio();
        sound_spec.callback(sound_spec.userdata, buffer.data(), static_cast<int>(bytes));
        SDL_UnlockAudio();
        write_all(buffer.data(), bytes);
        sound_written += frames;
    }
}

// What was drawn has been sent to the X server; a round trip makes sure it has been done there
// before the harness reads the window back.
void sync_display() {
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (SDL_GetWMInfo(&info) <= 0 || info.subsystem != SDL_SYSWM_X11)
        return;
    if (info.info.x11.lock_func)
        info.info.x11.lock_func();
    if (info.info.x11.gfxdisplay)
        XSync(info.info.x11.gfxdisplay, False);
    if (info.info.x11.display && info.info.x11.display != info.info.x11.gfxdisplay)
        XSync(info.info.x11.display, False);
    if (info.info.x11.unlock_func)
        info.info.x11.unlock_func();
}

bool read_line(char *line, size_t size) {
    size_t n = 0;
    while (n + 1 < size) {
        char c;
        const ssize_t got = read(command_fd, &c, 1);
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            return false;
        if (c == '\n')
            break;
        line[n++] = c;
    }
    line[n] = '\0';
    return true;
}

double monotonic_seconds() {
    timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    return double(now.tv_sec) + double(now.tv_nsec) / 1e9;
}

void close_pipes() {
    close(command_fd);
    close(report_fd);
    command_fd = report_fd = -1;
}

void wait_for_step(const char *started) {
    if (command_fd < 0)
        return;
    sync_display();
    char sound[64] = "";
    if (sound_fd >= 0)
        std::snprintf(sound, sizeof sound, " volume=%u started=%s",
                      unsigned(atomic16_load(&audio_volume)), started);
    char report[192];
    const int n =
        std::snprintf(report, sizeof report, "wait frame=%d state=%d position=%d length=%d%s\n",
                      timer_frame, state, position, length, sound);
    if (write(report_fd, report, static_cast<size_t>(n)) != n) {
        close_pipes();
        return;
    }
    char line[64];
    long inputs = 0;
    if (!read_line(line, sizeof line) || std::sscanf(line, "step %ld", &inputs) != 1) {
        close_pipes();
        return;
    }
    inputs_expected += inputs;
}

} // namespace

extern "C" {
int __real_SDL_PollEvent(SDL_Event *event);
int __real_SDL_OpenAudio(SDL_AudioSpec *desired, SDL_AudioSpec *obtained);
void __real_SDL_CloseAudio();

// A build that also watches its polls (sdl_watch.cpp) defines this.
void stepped_poll_watch() __attribute__((weak));

int __wrap_SDL_OpenAudio(SDL_AudioSpec *desired, SDL_AudioSpec *obtained) {
    if (sound_fd < 0)
        return __real_SDL_OpenAudio(desired, obtained);
    SDL_AudioSpec device = *desired;
    device.callback = leave_silent;
    const int result = __real_SDL_OpenAudio(&device, obtained);
    if (result != 0)
        return result;
    void (*fill)(void *, Uint8 *, int) = desired->callback;
    void *userdata = desired->userdata;
    // Without `obtained` SDL converts from the format asked for, and completes that spec.
    SDL_AudioSpec *game = obtained ? obtained : desired;
    if (!obtained)
        *desired = device;
    game->callback = fill;
    game->userdata = userdata;
    sound_spec = *game;
    sound_open = true;
    return 0;
}

void __wrap_SDL_CloseAudio() {
    sound_open = false;
    __real_SDL_CloseAudio();
}

Uint32 __wrap_SDL_GetTicks() {
    return virtual_ms;
}

void __wrap_SDL_Delay(Uint32 ms) {
    virtual_ms += ms;
    waited = true;
}

int __wrap_SDL_PollEvent(SDL_Event *event) {
    if (stepped_poll_watch)
        stepped_poll_watch();
    if (waited) {
        waited = false;
        char started[32];
        started_sounds(started, sizeof started);
        record_frame();
        wait_for_step(started);
    }
    // A minute at most for input that the X server has not passed on yet: that only ends a hang.
    const double deadline = monotonic_seconds() + 60;
    while (monotonic_seconds() < deadline) {
        if (__real_SDL_PollEvent(event)) {
            if (event->type == SDL_KEYDOWN || event->type == SDL_KEYUP ||
                event->type == SDL_MOUSEBUTTONDOWN || event->type == SDL_MOUSEBUTTONUP)
                ++inputs_seen;
            return 1;
        }
        if (inputs_seen >= inputs_expected)
            return 0;
        const timespec ms{0, 1000000};
        nanosleep(&ms, nullptr);
    }
    std::fprintf(stderr, "stepped clock: %ld input events expected, %ld came\n", inputs_expected,
                 inputs_seen);
    inputs_seen = inputs_expected;
    return 0;
}
}
