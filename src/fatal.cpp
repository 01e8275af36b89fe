#include "fatal.h"

#include "platform/platform.h"

#include <SDL.h>
#include <cerrno>
#include <cstdio>
#include <cstdlib>

void fatal(const char *file, unsigned line, int status) {
    // errno is read first: flushing or asking SDL for its text may change it.
    const int err = errno;
    platform_report(err, file, line, NULL, SDL_GetError());
    std::exit(status);
}

void fatal_in(const char *name, const char *file, unsigned line) {
    const int err = errno;
    platform_report(err, file, line, name, SDL_GetError());
    std::exit(1);
}

void fatal_oom(const char *file, unsigned line) {
    const int err = errno;
    SDL_Error(SDL_ENOMEM);
    errno = err;
    fatal(file, line, 1);
}
