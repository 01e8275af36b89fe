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

// Whether every pixel of a palette image loaded by SDL_image indexes a colour of its palette.
// libpng loads indices beyond the palette without a word, and the colours they then show are
// whatever each reader and SDL make of them, not anything the file says.
bool palette_indices_ok(const SDL_Surface *image, const char *name) {
    const SDL_Palette *palette = image->format->palette;
    if (image->format->BytesPerPixel != 1 || !palette || palette->ncolors >= 256)
        return true;
    for (int y = 0; y < image->h; ++y) {
        const Uint8 *row = static_cast<const Uint8 *>(image->pixels) + y * image->pitch;
        for (int x = 0; x < image->w; ++x)
            if (row[x] >= palette->ncolors) {
                SDL_SetError("%s: palette index %u beyond its %d colours", name, unsigned(row[x]),
                             palette->ncolors);
                return false;
            }
    }
    return true;
}

} // namespace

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
    if (!palette_indices_ok(image, name)) {
        SDL_FreeSurface(image);
        errno = 0;
        fatal(REPORT_VIDEO, REPORT_VIDEO_LOAD);
    }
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
