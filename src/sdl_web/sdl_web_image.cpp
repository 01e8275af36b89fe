// SDL_image's PNG reader for the web build's own SDL: the file decoded by emscripten's stb_image
// into a surface of the format SDL_image gives.
#include <SDL.h>
#include <SDL_image.h>
#include <cstdlib>
#include <cstring>
// The declarations only: -sSTB_IMAGE=1 links emscripten's build of the decoder.
#include <stb_image.h>

SDL_Surface *IMG_LoadPNG_RW(SDL_RWops *src) {
    if (!src)
        return NULL;
    const int start = SDL_RWseek(src, 0, RW_SEEK_CUR);
    const int end = SDL_RWseek(src, 0, RW_SEEK_END);
    if (start < 0 || end < start || SDL_RWseek(src, start, RW_SEEK_SET) < 0)
        return NULL;
    const int size = end - start;
    unsigned char *file = static_cast<unsigned char *>(std::malloc(size ? size : 1));
    if (!file) {
        SDL_Error(SDL_ENOMEM);
        return NULL;
    }
    if (SDL_RWread(src, file, 1, size) != size) {
        std::free(file);
        SDL_Error(SDL_EFREAD);
        return NULL;
    }
    int w = 0, h = 0, channels = 0;
    unsigned char *rgba = stbi_load_from_memory(file, size, &w, &h, &channels, 4);
    std::free(file);
    if (!rgba) {
        SDL_SetError("Error reading the PNG file: %s", stbi_failure_reason());
        return NULL;
    }
    // As SDL_image gives them: 24-bit RGB, or 32-bit RGBA when the image has an alpha channel.
    const bool alpha = channels == 2 || channels == 4;
    SDL_Surface *image =
        alpha ? SDL_CreateRGBSurface(SDL_SWSURFACE, w, h, 32, 0xFF, 0xFF00, 0xFF0000, 0xFF000000)
              : SDL_CreateRGBSurface(SDL_SWSURFACE, w, h, 24, 0xFF, 0xFF00, 0xFF0000, 0);
    if (image) {
        const int bpp = alpha ? 4 : 3;
        for (int y = 0; y < h; ++y) {
            const unsigned char *in = rgba + size_t(y) * w * 4;
            Uint8 *out = static_cast<Uint8 *>(image->pixels) + y * image->pitch;
            for (int x = 0; x < w; ++x, in += 4, out += bpp)
                std::memcpy(out, in, bpp);
        }
    }
    stbi_image_free(rgba);
    return image;
}
