// What every Unix target shares: the memory window and the hand-over to the launcher.
#include "platform/platform.h"

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

namespace {

const size_t MEM_SIZE = 0x10000;
const off_t MEM_OFFSET = 0xC0000000;

// Only calls that are safe in a signal handler.
void start_launcher(const char *launcher, const char *dir) {
    if (chdir(dir) != 0) {
        // The launcher's path is absolute: it is tried all the same.
    }
    // The launcher gets the signals that the game ignores back as they are by default.
    signal(SIGPIPE, SIG_DFL);
    signal(SIGUSR1, SIG_DFL);
    signal(SIGUSR2, SIG_DFL);
    execl(launcher, launcher, static_cast<char *>(NULL));
}

} // namespace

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
