// Fuzz target: arbitrary bytes as an image file, loaded with `video_load_image` at its own size
// and rescaled to a size taken from the input's first byte, into a 16-bit dummy display. Bytes
// that are not a PNG image of a size the game holds, or that SDL_image cannot decode, end the
// program at the load's report by design (the bad-file tests show it) and are skipped here.
#include "video.h"

#include <SDL.h>
#include <SDL_image.h>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unistd.h>

namespace {

std::string file_name;

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
    setenv("SDL_VIDEODRIVER", "dummy", 1);
    if (SDL_Init(0) != 0 || !video_init(0))
        std::abort();
    file_name = "/tmp/quartone-fuzz-image-" + std::to_string(getpid());
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    if (size < 1)
        return 0;
    // What the loader refuses before decoding ends the program by design.
    SDL_RWops *rw = SDL_RWFromConstMem(data + 1, int(size - 1));
    if (!video_png_ok(rw, "fuzz.png")) {
        SDL_RWclose(rw);
        return 0;
    }
    SDL_Surface *probe = IMG_LoadPNG_RW(rw);
    SDL_RWclose(rw);
    if (!probe)
        return 0;
    const bool too_big = probe->w > 4096 || probe->h > 4096 || probe->w * probe->h > (1 << 20);
    SDL_FreeSurface(probe);
    if (too_big)
        return 0;
    FILE *f = std::fopen(file_name.c_str(), "wb");
    if (!f || std::fwrite(data + 1, 1, size - 1, f) != size - 1 || std::fclose(f) != 0)
        std::abort();
    SDL_Surface *own = video_load_image(file_name.c_str(), 0, 0);
    SDL_FreeSurface(own);
    const int w = 1 + (data[0] & 0x3F), h = 1 + (data[0] >> 6) * 20;
    SDL_Surface *scaled = video_load_image(file_name.c_str(), w, h);
    if (scaled->w != w || scaled->h != h)
        std::abort();
    SDL_FreeSurface(scaled);
    std::remove(file_name.c_str());
    return 0;
}
