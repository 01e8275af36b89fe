// SDL 1.2's errors and files, for the web build's own SDL (see include/SDL.h): the parts that
// need nothing of the browser.
#include <SDL.h>

#include <cstdarg>
#include <cstdio>
#include <cstdlib>

namespace {

char error_text[1024];

} // namespace

const SDL_version *SDL_Linked_Version(void) {
    static const SDL_version version = {1, 2, 15};
    return &version;
}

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

void SDL_Error(SDL_errorcode code) {
    switch (code) {
    case SDL_ENOMEM:
        SDL_SetError("Out of memory");
        break;
    case SDL_EFREAD:
        SDL_SetError("Error reading from datastream");
        break;
    case SDL_EFSEEK:
        SDL_SetError("Error seeking in datastream");
        break;
    default:
        SDL_SetError("Unknown SDL error");
        break;
    }
}

// Files: the page's file system, which holds the data files, read through files the game opens.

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

int stdio_close(SDL_RWops *context) {
    std::fclose(stdio(context));
    std::free(context);
    return 0;
}

int stdio_free(SDL_RWops *context) {
    std::free(context);
    return 0;
}

} // namespace

SDL_RWops *SDL_RWFromFP(FILE *fp, int autoclose) {
    SDL_RWops *context = static_cast<SDL_RWops *>(std::calloc(1, sizeof(SDL_RWops)));
    if (!context) {
        SDL_Error(SDL_ENOMEM);
        return NULL;
    }
    context->seek = stdio_seek;
    context->read = stdio_read;
    // No writing: the game only reads its files.
    context->close = autoclose ? stdio_close : stdio_free;
    context->file = fp;
    return context;
}
