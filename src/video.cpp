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

// What libpng may read besides the image. It keeps every text chunk it reads and inflates the
// compressed ones (zTXt, compressed iTXt) and the colour profile (iCCP), up to 8 MB each, before
// the first row: a few KiB of zeros inflate to megabytes. Editors write a few hundred bytes of
// text and times, and profiles of 3 KiB or less compressed (sRGB's is about 2.6 KiB); 4 KiB of
// compressed metadata inflate to at most 4 MiB (deflate's best ratio is 1032 to 1).
const uint32_t PNG_MAX_METADATA = 0x10000;
const uint32_t PNG_MAX_PACKED_METADATA = 0x1000;
// libpng writes image data in chunks of 8 KiB: the largest image the game takes (2 M pixels of
// 16-bit RGBA, 16 MiB unpacked) needs about 2000 of them when its data do not compress at all.
const unsigned PNG_MAX_CHUNKS = 4096;

// The bytes of the image's unpacked rows, each with its filter byte, in all passes: what its
// compressed data inflate to. Adam7 interlacing stores seven reduced images one after another.
uint32_t image_data_bound(uint32_t w, uint32_t h, unsigned depth, unsigned colour_type,
                          bool interlaced) {
    // Values per pixel of each colour type: grey, -, RGB, palette, grey and alpha, -, RGBA.
    // Types libpng refuses are counted as the widest.
    static const unsigned VALUES[7] = {1, 4, 3, 1, 2, 4, 4};
    const uint32_t bits = (colour_type < 7 ? VALUES[colour_type] : 4) * (depth < 16 ? depth : 16);
    static const uint32_t X0[7] = {0, 4, 0, 2, 0, 1, 0}, DX[7] = {8, 8, 4, 4, 2, 2, 1};
    static const uint32_t Y0[7] = {0, 0, 4, 0, 2, 0, 1}, DY[7] = {8, 8, 8, 4, 4, 2, 2};
    uint32_t raw = 0, rows = 0;
    for (unsigned pass = 0; pass < (interlaced ? 7u : 1u); ++pass) {
        const uint32_t x0 = interlaced ? X0[pass] : 0, dx = interlaced ? DX[pass] : 1;
        const uint32_t y0 = interlaced ? Y0[pass] : 0, dy = interlaced ? DY[pass] : 1;
        const uint32_t pw = w > x0 ? (w - x0 + dx - 1) / dx : 0;
        const uint32_t ph = h > y0 ? (h - y0 + dy - 1) / dy : 0;
        if (pw == 0)
            continue;
        raw += ph * (1 + (pw * bits + 7) / 8);
        rows += ph;
    }
    // Deflate's worst case (zlib's compressBound: stored blocks of 16 KiB and the wrapper), an
    // empty block after every row for an encoder that flushes by rows, and a little more.
    return raw + (raw >> 12) + (raw >> 14) + (raw >> 25) + 13 + 5 * rows + 1024;
}

// Whether the ancillary chunk `type` of `length` bytes, whose data `file` is at, is compressed:
// zTXt and iCCP always, iTXt when the flag after its keyword says so.
bool packed(SDL_RWops *file, const Uint8 *type, uint32_t length) {
    if (std::memcmp(type, "zTXt", 4) == 0 || std::memcmp(type, "iCCP", 4) == 0)
        return true;
    if (std::memcmp(type, "iTXt", 4) != 0)
        return false;
    // A keyword of 1 to 79 bytes, its terminating zero, the flag.
    Uint8 start[81];
    const int read = SDL_RWread(file, start, 1, int(length < sizeof start ? length : sizeof start));
    const Uint8 *end =
        read > 0 ? static_cast<const Uint8 *>(std::memchr(start, 0, size_t(read))) : NULL;
    return !end || end + 1 >= start + read || end[1] != 0;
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
    // within the file. What libpng inflates or keeps is bounded too: the image data by what the
    // declared image needs, the metadata by PNG_MAX_METADATA and PNG_MAX_PACKED_METADATA.
    const int size = SDL_RWseek(file, 0, RW_SEEK_END);
    uint32_t pos = 8, image_data = 0, metadata = 0, packed_metadata = 0;
    uint32_t image_data_max = 0xFFFFFFFFu;
    for (unsigned chunks = 0;; ++chunks) {
        Uint8 chunk[8];
        if (size < 0 || uint32_t(size) - pos < 12 || SDL_RWseek(file, int(pos), RW_SEEK_SET) < 0 ||
            SDL_RWread(file, chunk, 1, 8) != 8 || big_endian32(chunk) > uint32_t(size) - pos - 12) {
            SDL_SetError("%s: a chunk runs past the end of the file", name);
            return false;
        }
        const uint32_t length = big_endian32(chunk);
        if (std::memcmp(chunk + 4, "IEND", 4) == 0)
            break;
        if (chunks >= PNG_MAX_CHUNKS) {
            SDL_SetError("%s: more than %u chunks", name, PNG_MAX_CHUNKS);
            return false;
        }
        Uint8 header[13];
        if (pos == 8 && length == sizeof header &&
            SDL_RWread(file, header, 1, sizeof header) == int(sizeof header))
            image_data_max = image_data_bound(w, h, header[8], header[9], header[12] != 0);
        if (std::memcmp(chunk + 4, "IDAT", 4) == 0) {
            image_data += length;
            if (image_data > image_data_max) {
                SDL_SetError("%s: more image data than %ux%u needs", name, unsigned(w),
                             unsigned(h));
                return false;
            }
        } else if (chunk[4] & 0x20) { // an ancillary chunk: text, profiles, times and the like
            metadata += length;
            if (metadata > PNG_MAX_METADATA) {
                SDL_SetError("%s: more than 64 KiB of metadata", name);
                return false;
            }
            if (packed(file, chunk + 4, length)) {
                packed_metadata += length;
                if (packed_metadata > PNG_MAX_PACKED_METADATA) {
                    SDL_SetError("%s: more than 4 KiB of compressed metadata", name);
                    return false;
                }
            }
        }
        pos += 12 + length;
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
