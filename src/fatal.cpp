#include "fatal.h"

#include <SDL.h>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <error.h>

void fatal(const char *file, unsigned line, int status) {
    // errno is read first: flushing or asking SDL for its text may change it.
    const int err = errno;
    std::fflush(stdout);
    error_at_line(status, err, file, line, "%s", SDL_GetError());
    // error_at_line only returns for status 0, which no caller passes.
    std::exit(status);
}

void fatal_in(const char *name, const char *file, unsigned line) {
    const int err = errno;
    std::fflush(stdout);
    error_at_line(1, err, file, line, "%s: %s", name, SDL_GetError());
    std::exit(1);
}

void fatal_oom(const char *file, unsigned line) {
    const int err = errno;
    SDL_Error(SDL_ENOMEM);
    errno = err;
    fatal(file, line, 1);
}
