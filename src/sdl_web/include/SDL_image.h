// SDL_image's PNG reader, for the web build (see SDL.h beside this file).
#pragma once

#include "SDL.h"

#ifdef __cplusplus
extern "C" {
#endif

SDL_Surface *IMG_LoadPNG_RW(SDL_RWops *src);

#ifdef __cplusplus
}
#endif
