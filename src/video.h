// Graphics: the display surface, images loaded into the display's pixel format (rescaled on
// request), and sprite sheets drawn frame by frame or as text.
#pragma once

#include "cache.h"

#include <SDL.h>
#include <stdint.h>

// The display surface, owned by SDL; null until `video_init` succeeds and again after `video_free`.
extern SDL_Surface *video_screen;

// How the display mode is set: the platform layer's `platform_set_mode` (which may show the
// display some other way, for instance scaled into a bigger window). `video_init` sets the mode
// only through it; tests point it at their own.
extern SDL_Surface *(*video_set_mode)(int width, int height, int bpp, Uint32 flags);

// How a finished frame is shown: the platform layer's `platform_present`. `video_flip` and
// `video_free` show the display only through it; tests point it at their own.
extern int (*video_present)(SDL_Surface *screen);

// Opens the 320x240 display, 16 bits per pixel requested, full screen when `fullscreen` is not
// zero; starts SDL's video subsystem (and registers `video_free` at exit) when it is not running.
// Never returns null: failures are fatal.
SDL_Surface *video_init(uint8_t fullscreen);

// Shows the frame drawn on `video_screen`; 0 on success, -1 on failure.
int video_flip();

// Exit handler: blanks both buffers of the display and forgets it. Does nothing without a display,
// and touches no SDL state once SDL's video subsystem is gone (after a fatal signal).
void video_free();

// Gives `surface` the 3-3-2 palette: red in the top three bits, green in the next three, blue in
// the bottom two, each level spread over 0..255.
void video_set_palette(SDL_Surface *surface);

// Loads the data file `name` into a new surface in the display's pixel format, `w` x `h` pixels
// (a size <= 0 keeps the image's own size in that direction). The caller owns and frees the
// result. Never returns null: failures are fatal. Needs `video_init` first.
SDL_Surface *video_load_image(const char *name, int w, int h);

// Checks the data image `file` before it is decoded: a PNG (SDL_image would hand any other
// format to another decoder) of at most 16 383 pixels a side and 2 M pixels, whose chunks up to
// IEND all lie within the file (SDL_image's reader does not notice the end of a file), at most
// 4096 of them, with no more compressed image data than the declared image needs, inflating to no
// more than its rows (libpng would inflate on past the last row), and at most 64 KiB of
// metadata, 4 KiB of it compressed.
// False with SDL's error naming `name`; true with `file` back at its start.
bool video_png_ok(SDL_RWops *file, const char *name);

// What counting a PNG's compressed image data found: they inflate to at most the limit, to more,
// or they are not a stream zlib reads to its end (zlib stops where counting stops, and libpng
// reports why).
enum VideoInflate { VIDEO_INFLATE_WITHIN, VIDEO_INFLATE_MORE, VIDEO_INFLATE_UNREADABLE };

// The counter of `video_png_ok`: what the image data chunks of `file` (`size` bytes), from the
// chunk at `pos` on for as long as image data chunks follow, inflate to as zlib inflates them,
// without writing any of it; counting stops once past `limit`. The same counter in every build,
// the page's included (video_inflate.cpp). Leaves `file` anywhere; allocates nothing.
VideoInflate video_inflate_count(SDL_RWops *file, uint32_t size, uint32_t pos, uint32_t limit);

// Pixel readers and writers for one surface format, one pair per pixel size. They neither lock
// nor check bounds: the caller holds the lock and passes positions inside the surface.
typedef SDL_Color (*GetPixelFunc)(SDL_Surface *surface, int32_t x, int32_t y);
typedef void (*PutPixelFunc)(SDL_Surface *surface, int32_t x, int32_t y, SDL_Color color);

// Red, green and blue of the pixel at (x, y) through `SDL_GetRGB`; the fourth byte is 0.
SDL_Color video_getpixel8(SDL_Surface *surface, int32_t x, int32_t y);
SDL_Color video_getpixel16(SDL_Surface *surface, int32_t x, int32_t y);
SDL_Color video_getpixel24(SDL_Surface *surface, int32_t x, int32_t y);
SDL_Color video_getpixel32(SDL_Surface *surface, int32_t x, int32_t y);

// Stores `color` at (x, y), mapped with `SDL_MapRGB` (alpha bits of the format set).
void video_putpixel8(SDL_Surface *surface, int32_t x, int32_t y, SDL_Color color);
void video_putpixel16(SDL_Surface *surface, int32_t x, int32_t y, SDL_Color color);
void video_putpixel24(SDL_Surface *surface, int32_t x, int32_t y, SDL_Color color);
void video_putpixel32(SDL_Surface *surface, int32_t x, int32_t y, SDL_Color color);

// The reader and the writer for the surface's BytesPerPixel. Any size but 1 to 4 is fatal
// ("Invalid BytesPerPixel", status 255).
GetPixelFunc video_getpixel_func(SDL_Surface *surface);
PutPixelFunc video_putpixel_func(SDL_Surface *surface);

// Fills `dst` with `src` at dst's size, converting the pixel format on the way: a direction that
// grows takes the nearest pixel, one that shrinks averages two pixels (four when both shrink).
// Equal sizes are a plain blit. `src` and `dst` are distinct; dst is at least 1x1.
void video_scale(SDL_Surface *src, SDL_Surface *dst);

// A sprite sheet: one image cut into frames of w x h, laid out left to right and wrapping at the
// image's width. Frame code c is frame number c - first. Owned by `sprite_cache`.
struct Sprites {
    SDL_Surface *image; // display pixel format, magenta colour-keyed, owned by the record
    int32_t w;
    int32_t h;
    int32_t first;
};

// The sheets loaded so far, by the name passed to `video_load_sprites`; null until the first load
// and again after `video_free_sprites`.
extern Cache *sprite_cache;

// The sheet of data file `name`, loaded on its first request (and `video_free_sprites` registered
// at exit on the very first); later requests return the same record whatever w, h and first they
// pass. Never returns null: failures are fatal.
Sprites *video_load_sprites(const char *name, int32_t w, int32_t h, int32_t first);

// Blits frame code `frame` of `sprites` with its top-left corner at (x, y) on `dest`, clipped to
// the sheet and to dest; the blit's result (0 on success).
int video_draw_sprite(Sprites *sprites, int32_t frame, int16_t x, int16_t y, SDL_Surface *dest);

// Draws each byte of `text` as the frame of that code, left to right from x, w pixels apart. A
// negative x aligns the string's end -x pixels left of dest's right edge.
void video_draw_text(Sprites *sprites, const char *text, int32_t x, int32_t y, SDL_Surface *dest);

// Exit handler: prints "Free sprites:" and frees every sheet, listing each name.
void video_free_sprites();

// The cache callback of `video_free_sprites`: lists `name` and frees the sheet `sprites`.
void video_free_sheet(const char *name, void *sprites);
