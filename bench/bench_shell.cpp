// Yardsticks for the application shell, run under callgrind by bench/shell-figures:
//   bench_shell startup DATA_DIR   a bare SDL program doing the game's start-up work: the display,
//                                  the audio device, four PNG images in display format, five WAVs
//   bench_shell frame DATA_DIR     the same, then 100 frames of the bare drawing work (background
//                                  blit, one colour-keyed lamp overlay, five glyphs, flip),
//                                  counted alone
//   bench_shell idle DATA_DIR SECONDS  the bare drawing work at 10 frames per second, for CPU use
//   bench_shell scale BPP          the desktop presentation: 320x240 enlarged 3x, counted alone
// Each counted part is between callgrind toggles; the program prints what it counted.
#include "board_layout.h"
#include "platform/platform.h"
#include "platform/platform_window.h"

#include <SDL.h>
#include <SDL_image.h>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <valgrind/callgrind.h>

namespace {

constexpr int FRAMES = 100;

void silence(void *, Uint8 *stream, int len) {
    std::memset(stream, 0, len);
}

SDL_Surface *load(const std::string &dir, const char *name) {
    SDL_Surface *raw = IMG_Load((dir + "/" + name).c_str());
    if (!raw) {
        std::fprintf(stderr, "%s\n", SDL_GetError());
        std::exit(1);
    }
    SDL_Surface *converted = SDL_DisplayFormat(raw);
    SDL_FreeSurface(raw);
    return converted;
}

struct Bare {
    SDL_Surface *screen, *background, *lights, *numbers;
};

Bare start(const std::string &dir) {
    SDL_Init(SDL_INIT_VIDEO | SDL_INIT_AUDIO);
    Bare b{};
    b.screen = SDL_SetVideoMode(320, 240, 16, SDL_HWSURFACE | SDL_DOUBLEBUF);
    SDL_AudioSpec want{};
    want.freq = 44100;
    want.format = AUDIO_S16LSB;
    want.channels = 1;
    want.samples = 1024;
    want.callback = silence;
    SDL_OpenAudio(&want, nullptr);
    SDL_PauseAudio(0);
    SDL_Surface *splash = load(dir, "splash.png");
    SDL_BlitSurface(splash, nullptr, b.screen, nullptr);
    SDL_Flip(b.screen);
    SDL_FreeSurface(splash);
    b.background = load(dir, "background.png");
    b.lights = load(dir, "lights.png");
    b.numbers = load(dir, "numbers.png");
    const Uint32 key = SDL_MapRGB(b.screen->format, 255, 0, 255);
    SDL_SetColorKey(b.lights, SDL_SRCCOLORKEY | SDL_RLEACCEL, key);
    SDL_SetColorKey(b.numbers, SDL_SRCCOLORKEY | SDL_RLEACCEL, key);
    for (const char *wav : {"g4.wav", "a3.wav", "d4.wav", "a4.wav", "gameover.wav"}) {
        SDL_AudioSpec spec;
        Uint8 *data = nullptr;
        Uint32 len = 0;
        if (!SDL_LoadWAV((dir + "/" + wav).c_str(), &spec, &data, &len))
            std::exit(1);
    }
    return b;
}

void draw(const Bare &b, int frame) {
    SDL_BlitSurface(b.background, nullptr, b.screen, nullptr);
    SDL_Rect lamp{static_cast<Sint16>(320 * (frame & 3)), 0, 320, 240};
    SDL_Rect origin{0, 0, 0, 0};
    SDL_BlitSurface(b.lights, &lamp, b.screen, &origin);
    for (int i = 0; i < COUNTER_CELLS; ++i) {
        SDL_Rect glyph{static_cast<Sint16>(DIGIT_WIDTH * ((frame + i) % DIGIT_GLYPHS)), 0,
                       DIGIT_WIDTH, DIGIT_HEIGHT};
        SDL_Rect at{static_cast<Sint16>(COUNTER_POSITION_X + DIGIT_WIDTH * i), COUNTERS_Y, 0, 0};
        SDL_BlitSurface(b.numbers, &glyph, b.screen, &at);
    }
    SDL_Flip(b.screen);
}

} // namespace

int main(int argc, char **argv) {
    const std::string mode = argc > 1 ? argv[1] : "";
    if (mode == "startup" && argc == 3) {
        draw(start(argv[2]), 0);
        std::printf("startup\n");
        return 0;
    }
    if (mode == "frame" && argc == 3) {
        const Bare b = start(argv[2]);
        draw(b, 0); // warm-up: RLE encoding and first-call set-up are not counted
        CALLGRIND_TOGGLE_COLLECT;
        for (int f = 1; f <= FRAMES; ++f)
            draw(b, f);
        CALLGRIND_TOGGLE_COLLECT;
        std::printf("frames %d\n", FRAMES);
        return 0;
    }
    if (mode == "idle" && argc == 4) {
        const Bare b = start(argv[2]);
        const int frames = 10 * std::atoi(argv[3]);
        for (int f = 0; f < frames; ++f) {
            draw(b, f);
            SDL_Delay(100);
        }
        return 0;
    }
    if (mode == "scale" && argc == 3) {
        const int bpp = std::atoi(argv[2]);
        SDL_Init(0);
        SDL_Surface *src = SDL_CreateRGBSurface(SDL_SWSURFACE, 320, 240, bpp, 0, 0, 0, 0);
        SDL_Surface *dst = SDL_CreateRGBSurface(SDL_SWSURFACE, 960, 720, bpp, 0, 0, 0, 0);
        platform_scale(src, dst, 3, 0, 0);
        CALLGRIND_TOGGLE_COLLECT;
        for (int f = 0; f < 10; ++f)
            platform_scale(src, dst, 3, 0, 0);
        CALLGRIND_TOGGLE_COLLECT;
        std::printf("pixels %d\n", 10 * 960 * 720);
        return 0;
    }
    std::fprintf(stderr, "usage: bench_shell startup|frame DATA_DIR | idle DATA_DIR SECONDS | "
                         "scale BPP\n");
    return 2;
}
