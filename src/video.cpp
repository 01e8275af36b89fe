// The display and image loading: the 320x240 display surface, its presentation, and data images
// loaded into its pixel format.
#include "video.h"

#include "fatal.h"
#include "path.h"
#include "platform/platform.h"
#include "reports.h"

#include <SDL_image.h>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

SDL_Surface *video_screen = NULL;
SDL_Surface *(*video_set_mode)(int width, int height, int bpp, Uint32 flags) = platform_set_mode;
int (*video_present)(SDL_Surface *screen) = platform_present;

namespace {

const int SCREEN_WIDTH = 320;
const int SCREEN_HEIGHT = 240;
const int SCREEN_BPP = 16;
const Uint32 MODE_FLAGS = SDL_HWSURFACE | SDL_ANYFORMAT | SDL_DOUBLEBUF;
// The flag values the display is known by, checked when compiling (a negative array size stops
// the build).
typedef char mode_flags_check[MODE_FLAGS == 0x50000001 ? 1 : -1];
typedef char fullscreen_flags_check[(MODE_FLAGS | SDL_FULLSCREEN) == 0xD0000001 ? 1 : -1];
typedef char colorkey_flags_check[(SDL_SRCCOLORKEY | SDL_RLEACCEL) == 0x5000 ? 1 : -1];

bool display_registered = false; // video_free is in the exit-handler list

// The largest image the game loads: SDL 1.2 keeps a surface's pitch in 16 bits, so 16 383 pixels
// of 4 bytes is the widest row, and 2 M pixels (8 MiB decoded at 4 bytes a pixel, 4 MiB on the
// display) keep a whole sheet well within the handheld's 64 MiB.
const uint32_t IMAGE_MAX_SIDE = 16383;
const uint32_t IMAGE_MAX_PIXELS = 1u << 21;

uint32_t big_endian32(const Uint8 *p) {
    return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3];
}

} // namespace

bool video_png_ok(SDL_RWops *file, const char *name) {
    static const Uint8 SIGNATURE[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    // The signature, then the header chunk: length, "IHDR", width, height.
    Uint8 start[24];
    if (SDL_RWread(file, start, 1, sizeof start) != int(sizeof start) ||
        std::memcmp(start, SIGNATURE, sizeof SIGNATURE) != 0 ||
        std::memcmp(start + 12, "IHDR", 4) != 0) {
        SDL_SetError("%s: not a PNG image", name);
        return false;
    }
    const uint32_t w = big_endian32(start + 16), h = big_endian32(start + 20);
    if (w > IMAGE_MAX_SIDE || h > IMAGE_MAX_SIDE || uint64_t(w) * h > IMAGE_MAX_PIXELS) {
        SDL_SetError("%s: %ux%u is too large", name, unsigned(w), unsigned(h));
        return false;
    }
    // SDL_image's reader does not notice the end of the file: libpng would go on reading a chunk
    // that runs past it, or past a missing last chunk, for ever. Every chunk up to IEND must lie
    // within the file.
    const int size = SDL_RWseek(file, 0, RW_SEEK_END);
    uint32_t pos = 8;
    for (;;) {
        Uint8 chunk[8];
        if (size < 0 || uint32_t(size) - pos < 12 || SDL_RWseek(file, int(pos), RW_SEEK_SET) < 0 ||
            SDL_RWread(file, chunk, 1, 8) != 8 || big_endian32(chunk) > uint32_t(size) - pos - 12) {
            SDL_SetError("%s: a chunk runs past the end of the file", name);
            return false;
        }
        if (std::memcmp(chunk + 4, "IEND", 4) == 0)
            break;
        pos += 12 + big_endian32(chunk);
    }
    return SDL_RWseek(file, 0, RW_SEEK_SET) == 0;
}

void video_set_palette(SDL_Surface *surface) {
    SDL_Color colors[256];
    for (unsigned i = 0; i < 256; ++i) {
        const unsigned r3 = i >> 5, g3 = (i >> 2) & 7, b2 = i & 3;
        colors[i].r = uint8_t(r3 * 36 + (r3 >> 1));
        colors[i].g = uint8_t(g3 * 36 + (g3 >> 1));
        colors[i].b = uint8_t(b2 * 85);
    }
    SDL_SetColors(surface, colors, 0, 256);
}

SDL_Surface *video_init(uint8_t fullscreen) {
    if (SDL_WasInit(SDL_INIT_VIDEO) == 0) {
        errno = 0;
        if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0)
            fatal(REPORT_VIDEO, REPORT_VIDEO_INIT);
        if (!display_registered) {
            display_registered = true;
            std::atexit(video_free);
        }
    }
    const Uint32 flags = fullscreen ? MODE_FLAGS | SDL_FULLSCREEN : MODE_FLAGS;
    errno = 0;
    video_screen = video_set_mode(SCREEN_WIDTH, SCREEN_HEIGHT, SCREEN_BPP, flags);
    if (!video_screen)
        fatal(REPORT_VIDEO, REPORT_VIDEO_MODE);
    if (video_screen->format->BytesPerPixel == 1)
        video_set_palette(video_screen);
    return video_screen;
}

int video_flip() {
    return video_present(video_screen);
}

void video_free() {
    if (!video_screen)
        return;
    // After a fatal signal SDL has already shut down and released the display surface.
    if (SDL_WasInit(SDL_INIT_VIDEO)) {
        SDL_FillRect(video_screen, NULL, 0);
        video_present(video_screen);
        SDL_FillRect(video_screen, NULL, 0);
        video_present(video_screen);
    }
    video_screen = NULL;
}

SDL_Surface *video_load_image(const char *name, int w, int h) {
    const char *path = data_path(name);
    SDL_RWops *file = path ? data_open(path, name) : NULL;
    if (!file)
        fatal(REPORT_VIDEO, REPORT_VIDEO_LOAD);
    if (!video_png_ok(file, name)) {
        SDL_RWclose(file);
        errno = 0;
        fatal(REPORT_VIDEO, REPORT_VIDEO_LOAD);
    }
    errno = 0;
    SDL_Surface *image = IMG_LoadPNG_RW(file);
    SDL_RWclose(file);
    // SDL_image says what is wrong, not with which file.
    if (!image)
        fatal_in(name, REPORT_VIDEO, REPORT_VIDEO_LOAD);
    if (w <= 0)
        w = image->w;
    if (h <= 0)
        h = image->h;

    SDL_PixelFormat *format = video_screen->format;
    SDL_Surface *result;
    if (w == image->w && h == image->h) {
        errno = 0;
        result = SDL_ConvertSurface(image, format, SDL_HWSURFACE);
        if (!result)
            fatal(REPORT_VIDEO, REPORT_VIDEO_CONVERT);
    } else {
        errno = 0;
        result = SDL_CreateRGBSurface(SDL_HWSURFACE, w, h, format->BitsPerPixel, format->Rmask,
                                      format->Gmask, format->Bmask, format->Amask);
        if (!result)
            fatal(REPORT_VIDEO, REPORT_VIDEO_CREATE);
        // A palettized surface starts with an all-black palette; without the display's colours
        // every pixel would map to black.
        if (format->palette)
            SDL_SetColors(result, format->palette->colors, 0, format->palette->ncolors);
        video_scale(image, result);
    }
    SDL_FreeSurface(image);
    return result;
}
