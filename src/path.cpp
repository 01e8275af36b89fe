/*
 * Turns data file names into paths beside the executable and opens them as SDL streams. The first
 * relative name makes data_path work out the base directory and allocate the join buffer; later
 * calls reuse both. Its result then goes to data_open, which hands over a descriptor, a FILE and
 * an SDL_RWops in turn. The shared state has no lock.
 */
#include "path.h"

#include <SDL.h>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <libgen.h>
#include <sys/stat.h>
#include <unistd.h>

const char *path_exe_link = "/proc/self/exe";
char *path_base = NULL;
char *path_buffer = NULL;

namespace {

void find_base() {
    char dir[PATH_JOIN_MAX + 1];
    // readlink adds no NUL, so the array keeps one byte spare for it.
    const ssize_t n = readlink(path_exe_link, dir, PATH_JOIN_MAX);
    if (n <= 0) {
        // An unreadable link falls back to the current directory, which realpath makes absolute.
        std::strcpy(dir, ".");
    } else {
        dir[n] = '\0';
        // dirname may hand back a static "." or "/" instead of cutting the buffer.
        const char *parent = dirname(dir);
        if (parent != dir)
            std::memmove(dir, parent, std::strlen(parent) + 1);
    }
    char *canonical = realpath(dir, NULL);
    if (!canonical)
        return;
    const size_t len = std::strlen(canonical);
    // Two more bytes, for the slash and the NUL: "/opt/game" (9 characters) takes 11 and becomes
    // "/opt/game/".
    char *base = static_cast<char *>(std::realloc(canonical, len + 2));
    if (!base) {
        std::free(canonical);
        return;
    }
    base[len] = '/';
    base[len + 1] = '\0';
    path_base = base;
}

} // namespace

const char *data_path(const char *name) {
    if (name[0] == '/')
        return name;
    // A failed search leaves this null, so the next relative name tries again.
    if (!path_base)
        find_base();
    if (!path_buffer)
        path_buffer = static_cast<char *>(std::malloc(PATH_JOIN_MAX + 1));
    if (!path_base || !path_buffer)
        return name;
    const size_t base_len = std::strlen(path_base);
    const size_t name_len = std::strlen(name);
    // The NUL is not counted: after a 10-character base, a name of 4086 characters still fits.
    if (base_len + name_len > PATH_JOIN_MAX) {
        SDL_SetError("Path of %s under the game's directory is too long", name);
        errno = ENAMETOOLONG;
        return NULL;
    }
    std::memcpy(path_buffer, path_base, base_len);
    std::memcpy(path_buffer + base_len, name, name_len + 1);
    return path_buffer;
}

SDL_RWops *data_open(const char *path, const char *name) {
    // Opened without waiting (a named pipe would hold the open until a writer came), then checked
    // on the descriptor itself, so that what is read is the file that was checked.
    const int fd = open(path, O_RDONLY | O_NONBLOCK | O_NOCTTY);
    if (fd == -1) {
        // Saved because the calls before the return may change errno.
        const int error = errno;
        SDL_SetError("Couldn't open %s", path);
        errno = error;
        return NULL;
    }
    struct stat st;
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        close(fd);
        SDL_SetError("%s is not a regular file", name);
        errno = 0;
        return NULL;
    }
    FILE *file = NULL;
    const int flags = fcntl(fd, F_GETFL);
    // The descriptor goes back to blocking mode before stdio reads from it.
    if (flags != -1 && fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) == 0)
        file = fdopen(fd, "rb");
    if (!file) {
        const int error = errno;
        close(fd);
        SDL_SetError("Couldn't open %s", path);
        errno = error;
        return NULL;
    }
    // The 1 makes closing the stream close the file too; on failure the file is still ours to
    // close.
    SDL_RWops *rw = SDL_RWFromFP(file, 1);
    if (!rw)
        std::fclose(file);
    return rw;
}
