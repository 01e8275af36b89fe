// The image formats the game never loads, for a build that links SDL_image's static library in
// (the port for ARM Linux handhelds): defining them here keeps SDL_image's own JPEG, TIFF and WebP
// loaders, and the libraries they need, out of the program. Each behaves as SDL_image does when
// built without that format: not recognised, not loaded.
#include <SDL.h>

namespace {

int not_supported(const char *format) {
    SDL_SetError("%s images are not supported", format);
    return -1;
}

} // namespace

extern "C" {

int IMG_InitJPG() {
    return not_supported("JPEG");
}
void IMG_QuitJPG() {}
int IMG_isJPG(SDL_RWops *) {
    return 0;
}
SDL_Surface *IMG_LoadJPG_RW(SDL_RWops *) {
    return NULL;
}

int IMG_InitTIF() {
    return not_supported("TIFF");
}
void IMG_QuitTIF() {}
int IMG_isTIF(SDL_RWops *) {
    return 0;
}
SDL_Surface *IMG_LoadTIF_RW(SDL_RWops *) {
    return NULL;
}

int IMG_InitWEBP() {
    return not_supported("WEBP");
}
void IMG_QuitWEBP() {}
int IMG_isWEBP(SDL_RWops *) {
    return 0;
}
SDL_Surface *IMG_LoadWEBP_RW(SDL_RWops *) {
    return NULL;
}
}
