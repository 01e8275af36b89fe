// What every target shares, the page included (where the memory window is empty and so does
// nothing): the standard streams, the memory window, the seed of the game's random numbers, a
// button as a joystick event, and playing on without a sound device.
#include "platform/platform_shared.h"
#include "platform/platform.h"

#include <cerrno>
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

} // namespace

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
