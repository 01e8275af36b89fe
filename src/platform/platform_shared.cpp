// What every target shares, the page included (where the launcher and the memory window are
// empty and so do nothing): the standard streams, the memory window, the hand-over to the
// launcher, the seed of the game's random numbers, and playing on without a sound device.
#include "platform/platform_shared.h"
#include "platform/platform.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/time.h>
#include <unistd.h>

namespace {

const size_t MEM_SIZE = 0x10000;
const off_t MEM_OFFSET = 0xC0000000;

// The signals the game was started with ignored (platform_note_inherited_signals).
bool started_ignored[NSIG];

// Stands in for every signal while the launcher is being started. exec sets a caught signal back
// to its default action, so the launcher starts with the defaults all the same, but a signal that
// arrives meanwhile (a second one from outside, or one held back while the exit chain ran) is
// spent here instead of ending the process before the launcher starts.
void until_exec(int) {}

struct sigaction before_exec[NSIG];

// Only calls that are safe in a signal handler.
void start_launcher(const char *launcher, const char *dir) {
    if (chdir(dir) != 0) {
        // The launcher's path is absolute: it is tried all the same.
    }
    struct sigaction quiet;
    std::memset(&quiet, 0, sizeof quiet);
    quiet.sa_handler = until_exec;
    sigemptyset(&quiet.sa_mask);
    quiet.sa_flags = SA_RESTART;
    bool caught[NSIG];
    for (int sig = 1; sig < NSIG; ++sig) {
        caught[sig] = false;
        // Signals the game was started with ignored (a hang-up under nohup) stay ignored; any
        // other that the game or a library ignores goes back to its default action.
        if (sig == SIGKILL || sig == SIGSTOP || sigaction(sig, NULL, &before_exec[sig]) != 0 ||
            (before_exec[sig].sa_handler == SIG_IGN && started_ignored[sig]))
            continue;
        caught[sig] = sigaction(sig, &quiet, NULL) == 0;
    }
    // The exit chain of a fatal signal runs with every other signal blocked, and exec would hand
    // that mask on: the launcher starts with none blocked.
    sigset_t none, blocked;
    sigemptyset(&none);
    sigprocmask(SIG_SETMASK, &none, &blocked);
    execl(launcher, launcher, static_cast<char *>(NULL));
    // Not started: the game ends as it would have without a launcher.
    sigprocmask(SIG_SETMASK, &blocked, NULL);
    for (int sig = 1; sig < NSIG; ++sig)
        if (caught[sig])
            sigaction(sig, &before_exec[sig], NULL);
}

} // namespace

void platform_note_inherited_signals() {
    for (int sig = 1; sig < NSIG; ++sig) {
        struct sigaction action;
        started_ignored[sig] = sigaction(sig, NULL, &action) == 0 && action.sa_handler == SIG_IGN;
    }
}

void platform_keep_standard_streams() {
    // The lowest free descriptor is the one that open takes, so each closed stream gets its own
    // number back, in order.
    for (int fd = 0; fd <= 2; ++fd)
        if (fcntl(fd, F_GETFD) == -1 && errno == EBADF && open("/dev/null", O_RDWR) != fd) {
            // No /dev/null: the stream stays closed.
        }
}

void *platform_map_memory(const char *device) {
    if (!*device)
        return NULL;
    const int fd = open(device, O_RDWR);
    if (fd == -1) {
        char text[256];
        std::snprintf(text, sizeof text, "Open %s: ", device);
        std::perror(text);
        std::exit(1);
    }
    void *window = mmap(NULL, MEM_SIZE, PROT_READ | PROT_WRITE, MAP_SHARED, fd, MEM_OFFSET);
    close(fd);
    return window;
}

void platform_unmap_memory(void *window) {
    if (window)
        munmap(window, MEM_SIZE);
}

void platform_run_launcher(const char *launcher, const char *dir) {
    alarm(0); // a fatal signal's watchdog, if any: the launcher would inherit it
    if (!*launcher)
        return;
    // The launcher replaces the process before exit could flush what is still buffered.
    std::fflush(NULL);
    start_launcher(launcher, dir);
}

void platform_run_launcher_now(const char *launcher, const char *dir) {
    if (*launcher)
        start_launcher(launcher, dir);
}

unsigned platform_random_seed() {
    timeval now = {0, 0};
    gettimeofday(&now, NULL);
    return static_cast<unsigned>(now.tv_sec | now.tv_usec);
}

void platform_button_event(SDL_Event *event, bool down, Uint8 button) {
    event->jbutton.type = down ? SDL_JOYBUTTONDOWN : SDL_JOYBUTTONUP;
    event->jbutton.which = 0;
    event->jbutton.button = button;
    event->jbutton.state = down ? SDL_PRESSED : SDL_RELEASED;
}

int platform_open_dummy_audio(SDL_AudioSpec *desired, SDL_AudioSpec *obtained) {
    std::fputs("No sound device: playing without sound\n", stderr);
    const char *chosen = std::getenv("SDL_AUDIODRIVER");
    char *before = chosen ? strdup(chosen) : 0;
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    int result = SDL_InitSubSystem(SDL_INIT_AUDIO);
    if (result == 0)
        result = SDL_OpenAudio(desired, obtained);
    if (before)
        setenv("SDL_AUDIODRIVER", before, 1);
    else
        unsetenv("SDL_AUDIODRIVER");
    std::free(before);
    return result;
}
