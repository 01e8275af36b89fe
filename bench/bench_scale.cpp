// The rescaler against the other ways of resizing a decoded image into the display's format:
// SDL_gfx's zoomSurface (smoothing on) followed by conversion, and conversion followed by SDL's
// SDL_SoftStretch; and against the same rescaler written plainly, one accessor call per sample.
//
//   bench_scale [benchmark flags]      times every case (ns per destination pixel)
//   bench_scale --once CASE            counted by callgrind (bench/once.h, bench/instructions)
#include "once.h"
#include "video.h"

#include <SDL.h>
#include <SDL_rotozoom.h>
#include <benchmark/benchmark.h>
#include <memory>
#include <string>

namespace {

// A 320x240 image as IMG_Load gives a PNG without alpha: 24 bits, red in the first byte.
SDL_Surface *make_source() {
    SDL_Surface *s =
        SDL_CreateRGBSurface(SDL_SWSURFACE, 320, 240, 24, 0x0000FF, 0x00FF00, 0xFF0000, 0);
    auto *p = static_cast<uint8_t *>(s->pixels);
    uint32_t x = 12345;
    for (int i = 0; i < s->pitch * s->h; ++i) {
        x = x * 1664525u + 1013904223u;
        p[i] = uint8_t(x >> 24);
    }
    return s;
}

SDL_Surface *make_565(int w, int h) {
    return SDL_CreateRGBSurface(SDL_SWSURFACE, w, h, 16, 0xF800, 0x07E0, 0x001F, 0);
}

// The rescaler done the plain way: the accessors for every sample, 16.16 positions.
void plain_scale(SDL_Surface *src, SDL_Surface *dst) {
    const GetPixelFunc get = video_getpixel_func(src);
    const PutPixelFunc put = video_putpixel_func(dst);
    const int32_t xstep = (src->w << 16) / dst->w, ystep = (src->h << 16) / dst->h;
    const bool xshrink = src->w > dst->w, yshrink = src->h > dst->h;
    uint32_t yacc = 0;
    for (int32_t y = 0; y < dst->h; ++y, yacc += uint32_t(ystep)) {
        const int32_t sy = int32_t(yacc >> 16), y2 = int32_t((yacc + (ystep >> 1)) >> 16);
        uint32_t xacc = 0;
        for (int32_t x = 0; x < dst->w; ++x, xacc += uint32_t(xstep)) {
            const int32_t sx = int32_t(xacc >> 16), x2 = int32_t((xacc + (xstep >> 1)) >> 16);
            SDL_Color c = get(src, sx, sy);
            if (xshrink && yshrink) {
                const SDL_Color a = get(src, sx, y2), b = get(src, x2, sy), d = get(src, x2, y2);
                c.r = Uint8((c.r + a.r + b.r + d.r) >> 2);
                c.g = Uint8((c.g + a.g + b.g + d.g) >> 2);
                c.b = Uint8((c.b + a.b + b.b + d.b) >> 2);
            } else if (xshrink || yshrink) {
                const SDL_Color a = xshrink ? get(src, x2, sy) : get(src, sx, y2);
                c.r = Uint8((c.r + a.r) >> 1);
                c.g = Uint8((c.g + a.g) >> 1);
                c.b = Uint8((c.b + a.b) >> 1);
            }
            put(dst, x, y, c);
        }
    }
}

struct Size {
    const char *name;
    int w, h;
};
const Size SIZES[] = {{"160x120", 160, 120}, {"213x160", 213, 160}, {"640x480", 640, 480}};

// One way of resizing: fills (or makes) a 565 image of the destination size from the source.
struct Method {
    const char *name;
    void (*run)(SDL_Surface *src, SDL_Surface *dst);
};

void run_video_scale(SDL_Surface *src, SDL_Surface *dst) {
    video_scale(src, dst);
}

void run_zoom_convert(SDL_Surface *src, SDL_Surface *dst) {
    SDL_Surface *zoomed =
        zoomSurface(src, double(dst->w) / src->w, double(dst->h) / src->h, SMOOTHING_ON);
    SDL_Surface *converted = SDL_ConvertSurface(zoomed, dst->format, SDL_SWSURFACE);
    benchmark::DoNotOptimize(converted->pixels);
    SDL_FreeSurface(converted);
    SDL_FreeSurface(zoomed);
}

void run_convert_stretch(SDL_Surface *src, SDL_Surface *dst) {
    SDL_Surface *converted = SDL_ConvertSurface(src, dst->format, SDL_SWSURFACE);
    SDL_SoftStretch(converted, nullptr, dst, nullptr);
    SDL_FreeSurface(converted);
}

const Method METHODS[] = {{"video_scale", run_video_scale},
                          {"zoomSurface+convert", run_zoom_convert},
                          {"convert+SoftStretch", run_convert_stretch},
                          {"plain", plain_scale}};

void bench(benchmark::State &state, const Method *m, const Size *z) {
    SDL_Surface *src = make_source();
    SDL_Surface *dst = make_565(z->w, z->h);
    for (auto _ : state) {
        m->run(src, dst);
        benchmark::DoNotOptimize(dst->pixels);
        benchmark::ClobberMemory();
    }
    state.counters["per_pixel"] =
        benchmark::Counter(double(z->w) * z->h, benchmark::Counter::kIsIterationInvariantRate |
                                                    benchmark::Counter::kInvert);
    SDL_FreeSurface(src);
    SDL_FreeSurface(dst);
}

OnceCase find_case(const std::string &name) {
    for (const Method &m : METHODS)
        for (const Size &z : SIZES) {
            if (name != std::string(m.name) + "/" + z.name)
                continue;
            const std::shared_ptr<SDL_Surface> src(make_source(), SDL_FreeSurface);
            const std::shared_ptr<SDL_Surface> dst(make_565(z.w, z.h), SDL_FreeSurface);
            const auto run = m.run;
            return {[run, src, dst] { run(src.get(), dst.get()); }, double(z.w) * z.h};
        }
    return {};
}

void register_all() {
    for (const Size &z : SIZES)
        for (const Method &m : METHODS)
            benchmark::RegisterBenchmark((std::string(m.name) + "/" + z.name).c_str(), bench, &m,
                                         &z);
}

} // namespace

int main(int argc, char **argv) {
    return bench_main(argc, argv, register_all, find_case);
}
