// Sprite sheets: images cut into frames of equal size, drawn one frame at a time or as text.
#include "video.h"

#include "fatal.h"
#include "reports.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

Cache *sprite_cache = NULL;

namespace {

bool sprites_registered = false; // video_free_sprites is in the exit-handler list

} // namespace

Sprites *video_load_sprites(const char *name, int32_t w, int32_t h, int32_t first) {
    if (sprite_cache) {
        if (void *found = cache_find(sprite_cache, name))
            return static_cast<Sprites *>(found);
    } else {
        sprite_cache = cache_new();
        if (!sprites_registered) {
            sprites_registered = true;
            std::atexit(video_free_sprites);
        }
    }
    std::printf("Loading sprites: %s\n", name);

    SDL_Surface *image = video_load_image(name, 0, 0);
    const Uint32 magenta = SDL_MapRGB(image->format, 255, 0, 255);
    errno = 0;
    if (SDL_SetColorKey(image, SDL_SRCCOLORKEY | SDL_RLEACCEL, magenta) != 0)
        fatal(REPORT_VIDEO, REPORT_VIDEO_COLORKEY);

    Sprites *sprites = static_cast<Sprites *>(std::malloc(sizeof(Sprites)));
    if (!sprites)
        fatal_oom(REPORT_VIDEO, REPORT_VIDEO_SPRITES);
    sprites->image = image;
    sprites->w = w;
    sprites->h = h;
    sprites->first = first;
    cache_add(sprite_cache, name, sprites);
    return sprites;
}

namespace {

// The source rectangle of frame `code`: frame number k starts k * w pixels along the sheet's
// rows. The product wraps in 32 bits rather than overflow; div truncates toward zero.
SDL_Rect frame_rect(const Sprites *sprites, int32_t code) {
    const int32_t n = int32_t(uint32_t(sprites->w) * (uint32_t(code) - uint32_t(sprites->first)));
    const div_t d = std::div(n, sprites->image->w);
    SDL_Rect r;
    r.x = Sint16(d.rem);
    r.y = Sint16(uint32_t(d.quot) * uint32_t(sprites->h));
    r.w = Uint16(sprites->w);
    r.h = Uint16(sprites->h);
    return r;
}

} // namespace

int video_draw_sprite(Sprites *sprites, int32_t frame, int16_t x, int16_t y, SDL_Surface *dest) {
    SDL_Rect from = frame_rect(sprites, frame);
    SDL_Rect to = {0, 0, 0, 0};
    to.x = x;
    to.y = y;
    return SDL_UpperBlit(sprites->image, &from, dest, &to);
}

void video_draw_text(Sprites *sprites, const char *text, int32_t x, int32_t y, SDL_Surface *dest) {
    const size_t len = std::strlen(text);
    uint32_t at = uint32_t(x);
    if (x < 0)
        at = at + uint32_t(dest->w) - uint32_t(len) * uint32_t(sprites->w);
    for (const unsigned char *p = reinterpret_cast<const unsigned char *>(text); *p; ++p) {
        video_draw_sprite(sprites, *p, int16_t(at), int16_t(y), dest);
        at += uint32_t(sprites->w);
    }
}

void video_free_sheet(const char *name, void *resource) {
    std::printf("\t%s\n", name);
    Sprites *sprites = static_cast<Sprites *>(resource);
    // After a fatal signal SDL is gone, and the surface may belong to a driver that no longer
    // exists: it is left to the process's end.
    if (SDL_WasInit(SDL_INIT_VIDEO))
        SDL_FreeSurface(sprites->image);
    std::free(sprites);
}

void video_free_sprites() {
    std::puts("Free sprites:");
    if (sprite_cache) {
        cache_free(sprite_cache, video_free_sheet);
        sprite_cache = NULL;
    }
}
