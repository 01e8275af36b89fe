// SDL 1.2 as the game uses it, for the web build: errors, time, files, software surfaces, WAV
// files, PNG images and the sound device. Surfaces live in the program's memory and are drawn
// exactly as SDL 1.2 draws them (colour keys, clipping, pixel formats); the page only receives
// finished frames (platform_web.cpp). Sound goes to Web Audio through web.js, which asks for each
// buffer as SDL's audio thread would.
#include "platform/web/sdl_web.h"

#include <emscripten.h>
#include <error.h>

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

Uint32 initialized = 0;
double start_ms = -1;
char error_text[1024];

} // namespace

// Errors.

void SDL_SetError(const char *fmt, ...) {
    va_list args;
    va_start(args, fmt);
    std::vsnprintf(error_text, sizeof error_text, fmt, args);
    va_end(args);
}

char *SDL_GetError(void) {
    return error_text;
}

void SDL_ClearError(void) {
    error_text[0] = '\0';
}

void SDL_Error(SDL_errorcode code) {
    switch (code) {
    case SDL_ENOMEM:
        SDL_SetError("Out of memory");
        break;
    case SDL_EFREAD:
        SDL_SetError("Error reading from datastream");
        break;
    case SDL_EFWRITE:
        SDL_SetError("Error writing to datastream");
        break;
    case SDL_EFSEEK:
        SDL_SetError("Error seeking in datastream");
        break;
    default:
        SDL_SetError("Unknown SDL error");
        break;
    }
}

void error_at_line(int status, int errnum, const char *filename, unsigned int linenum,
                   const char *format, ...) {
    std::fflush(stdout);
    std::fprintf(stderr, "quartone:%s:%u: ", filename, linenum);
    va_list args;
    va_start(args, format);
    std::vfprintf(stderr, format, args);
    va_end(args);
    if (errnum)
        std::fprintf(stderr, ": %s", std::strerror(errnum));
    std::fputc('\n', stderr);
    std::fflush(stderr);
    if (status)
        std::exit(status);
}

// Threads: the page runs the game on one thread, so there is no other thread to signal.
extern "C" int pthread_kill(pthread_t, int) {
    return ESRCH;
}

// Start-up and shut-down.

int SDL_Init(Uint32 flags) {
    if (start_ms < 0)
        start_ms = emscripten_get_now();
    return SDL_InitSubSystem(flags);
}

int SDL_InitSubSystem(Uint32 flags) {
    if (start_ms < 0)
        start_ms = emscripten_get_now();
    initialized |= flags & (SDL_INIT_TIMER | SDL_INIT_AUDIO | SDL_INIT_VIDEO | SDL_INIT_JOYSTICK);
    return 0;
}

void SDL_QuitSubSystem(Uint32 flags) {
    if (flags & initialized & SDL_INIT_AUDIO)
        SDL_CloseAudio();
    initialized &= ~flags;
}

Uint32 SDL_WasInit(Uint32 flags) {
    return initialized & flags;
}

void SDL_Quit(void) {
    SDL_QuitSubSystem(initialized);
}

// Time: the page's clock, and sleeps that hand the browser its thread back.

Uint32 SDL_GetTicks(void) {
    if (start_ms < 0)
        start_ms = emscripten_get_now();
    return static_cast<Uint32>(static_cast<unsigned long long>(emscripten_get_now() - start_ms));
}

void SDL_Delay(Uint32 ms) {
    emscripten_sleep(ms);
}

// Files: the page's file system, which holds the data files.

namespace {

FILE *stdio(SDL_RWops *context) {
    return static_cast<FILE *>(context->file);
}

int stdio_seek(SDL_RWops *context, int offset, int whence) {
    static const int origin[] = {SEEK_SET, SEEK_CUR, SEEK_END};
    if (whence < 0 || whence > 2 || std::fseek(stdio(context), offset, origin[whence]) != 0) {
        SDL_Error(SDL_EFSEEK);
        return -1;
    }
    return static_cast<int>(std::ftell(stdio(context)));
}

int stdio_read(SDL_RWops *context, void *ptr, int size, int maxnum) {
    if (size <= 0 || maxnum <= 0)
        return 0;
    const size_t n = std::fread(ptr, size, maxnum, stdio(context));
    if (n == 0 && std::ferror(stdio(context)))
        SDL_Error(SDL_EFREAD);
    return static_cast<int>(n);
}

int stdio_write(SDL_RWops *context, const void *ptr, int size, int num) {
    if (size <= 0 || num <= 0)
        return 0;
    const size_t n = std::fwrite(ptr, size, num, stdio(context));
    if (n == 0 && std::ferror(stdio(context)))
        SDL_Error(SDL_EFWRITE);
    return static_cast<int>(n);
}

int stdio_close(SDL_RWops *context) {
    std::fclose(stdio(context));
    std::free(context);
    return 0;
}

} // namespace

SDL_RWops *SDL_RWFromFile(const char *file, const char *mode) {
    if (!file || !*file || !mode || !*mode) {
        SDL_SetError("SDL_RWFromFile(): No file or no mode specified");
        return NULL;
    }
    FILE *fp = std::fopen(file, mode);
    if (!fp) {
        SDL_SetError("Couldn't open %s", file);
        return NULL;
    }
    SDL_RWops *context = static_cast<SDL_RWops *>(std::calloc(1, sizeof(SDL_RWops)));
    if (!context) {
        std::fclose(fp);
        SDL_Error(SDL_ENOMEM);
        return NULL;
    }
    context->seek = stdio_seek;
    context->read = stdio_read;
    context->write = stdio_write;
    context->close = stdio_close;
    context->file = fp;
    return context;
}
