// Helpers shared by the graphics tests: surfaces of any pixel format filled with known or
// pseudo-random pixels, raw pixel access, and the rescaler written the plain way.
#pragma once

#include <SDL.h>
#include <cstdint>
#include <string>

// A pixel format to build test surfaces in. Formats of 8 bits get `palette`: the 3-3-2 palette
// or, with `random_palette`, 256 pseudo-random colours.
struct PixelFormat {
    const char *name;
    int bpp;
    Uint32 r, g, b, a;
    bool random_palette = false;
};

// A software surface of w x h in `f`; never null.
SDL_Surface *make_surface(int w, int h, const PixelFormat &f);

// Every byte of every row (padding and unused bits included) from a generator seeded with
// `seed`; for 8-bit surfaces only indices the palette holds.
void fill_random(SDL_Surface *s, uint32_t seed);

// The raw value of the pixel at (x, y): 1 to 4 bytes as the surface stores them, 3 bytes read
// least significant first.
uint32_t raw_pixel(SDL_Surface *s, int x, int y);
void set_raw_pixel(SDL_Surface *s, int x, int y, uint32_t value);

// Stores the colour (r, g, b) at (x, y) through SDL_MapRGB.
void put_rgb(SDL_Surface *s, int x, int y, Uint8 r, Uint8 g, Uint8 b);

// The colour at (x, y) through SDL_GetRGB.
SDL_Color rgb_at(SDL_Surface *s, int x, int y);

// Writes `s` as an 8-bit RGB PNG file (colours through SDL_GetRGB); false when it cannot.
bool save_png(SDL_Surface *s, const std::string &path);

// The rescaler done the straightforward way: 16.16 steps and positions (held in 64 bits),
// SDL_GetRGB for every sample, truncating averages, SDL_MapRGB for every pixel. Sizes differ.
void reference_scale(SDL_Surface *src, SDL_Surface *dst);

// The first pixel where a and b (same size and format) differ, as "(x, y): a vs b", or "" when
// every pixel is the same.
std::string first_difference(SDL_Surface *a, SDL_Surface *b);

// A tiny deterministic generator for fixtures.
struct Lcg {
    uint32_t state;
    uint32_t next() {
        state = state * 1664525u + 1013904223u;
        return state >> 8;
    }
};
