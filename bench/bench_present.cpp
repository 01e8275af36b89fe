// The desktop presentation: the game's 320x240 screen enlarged into the window by platform_scale
// at each whole scale from 1 to 9, at 16 and 32 bits, beside a memset of the same bytes (the
// floor it is judged against, by CPU time: bench/present-ratios) and the enlarging loop the
// desktop layer had before (one store per output pixel, a loop of its own for 3x only).
//
//   bench_present [benchmark flags]    times every case (ns per output pixel)
//   bench_present --once CASE          runs CASE once more after a warm-up run, with callgrind
//                                      collecting only around it (bench/once.h), for a profile
// Cases are named METHOD/BPP/SCALE, e.g. platform_scale/16/3, memset/16/3 or former/32/2.
#include "once.h"
#include "platform/platform.h"
#include "platform/platform_window.h"

#include <SDL.h>
#include <benchmark/benchmark.h>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>

namespace {

// The enlarging loop as the desktop layer had it, for 16 and 32 bits.
template <typename Pixel> void former_pixels(const SDL_Surface *src, SDL_Surface *dst, int s) {
    const size_t out_bytes = static_cast<size_t>(src->w) * s * sizeof(Pixel);
    for (int y = 0; y < src->h; ++y) {
        const Pixel *in = reinterpret_cast<const Pixel *>(static_cast<const Uint8 *>(src->pixels) +
                                                          y * src->pitch);
        Uint8 *first = static_cast<Uint8 *>(dst->pixels) + y * s * dst->pitch;
        Pixel *out = reinterpret_cast<Pixel *>(first);
        if (s == 3) {
            for (int x = 0; x < src->w; ++x, out += 3) {
                const Pixel p = in[x];
                out[0] = p;
                out[1] = p;
                out[2] = p;
            }
        } else {
            for (int x = 0; x < src->w; ++x)
                for (int k = 0; k < s; ++k)
                    *out++ = in[x];
        }
        for (int k = 1; k < s; ++k)
            std::memcpy(first + k * dst->pitch, first, out_bytes);
    }
}

void former(const SDL_Surface *src, SDL_Surface *dst, int s) {
    if (src->format->BytesPerPixel == 2)
        former_pixels<uint16_t>(src, dst, s);
    else
        former_pixels<uint32_t>(src, dst, s);
}

void current(const SDL_Surface *src, SDL_Surface *dst, int s) {
    platform_scale(src, dst, s, 0, 0);
}

// The floor: a memset of the enlarged picture's bytes, as many as platform_scale writes. The
// enlarger is judged by its time beside this one's, at the same depth and scale, in one run.
void fill(const SDL_Surface *, SDL_Surface *dst, int) {
    std::memset(dst->pixels, 0x5A, size_t(dst->pitch) * dst->h);
}

struct Method {
    const char *name;
    void (*run)(const SDL_Surface *src, SDL_Surface *dst, int s);
};
const Method METHODS[] = {{"platform_scale", current}, {"former", former}, {"memset", fill}};
const int DEPTHS[] = {16, 32};
const int MAX_SCALE = 9;

struct Case {
    const Method *method;
    int bpp, scale;
    std::string name() const {
        return std::string(method->name) + "/" + std::to_string(bpp) + "/" + std::to_string(scale);
    }
};

// A 320x240 screen of noise, and a window of exactly the enlarged size.
struct Surfaces {
    SDL_Surface *src, *dst;
    explicit Surfaces(const Case &c)
        : src(SDL_CreateRGBSurface(SDL_SWSURFACE, 320, 240, c.bpp, 0, 0, 0, 0)),
          dst(SDL_CreateRGBSurface(SDL_SWSURFACE, 320 * c.scale, 240 * c.scale, c.bpp, 0, 0, 0,
                                   0)) {
        auto *p = static_cast<uint8_t *>(src->pixels);
        uint32_t x = 12345;
        for (int i = 0; i < src->pitch * src->h; ++i) {
            x = x * 1664525u + 1013904223u;
            p[i] = uint8_t(x >> 24);
        }
    }
    ~Surfaces() {
        SDL_FreeSurface(src);
        SDL_FreeSurface(dst);
    }
    double output_pixels() const { return double(dst->w) * dst->h; }
};

void bench(benchmark::State &state, Case c) {
    Surfaces z(c);
    for (auto _ : state) {
        c.method->run(z.src, z.dst, c.scale);
        benchmark::DoNotOptimize(z.dst->pixels);
        benchmark::ClobberMemory();
    }
    state.counters["per_pixel"] =
        benchmark::Counter(z.output_pixels(), benchmark::Counter::kIsIterationInvariantRate |
                                                  benchmark::Counter::kInvert);
}

std::vector<Case> cases() {
    std::vector<Case> all;
    for (const Method &m : METHODS)
        for (int bpp : DEPTHS)
            for (int s = 1; s <= MAX_SCALE; ++s)
                all.push_back({&m, bpp, s});
    return all;
}

OnceCase find_case(const std::string &name) {
    for (const Case &c : cases()) {
        if (c.name() != name)
            continue;
        const auto z = std::make_shared<Surfaces>(c);
        return {[c, z] { c.method->run(z->src, z->dst, c.scale); }, z->output_pixels()};
    }
    return {};
}

void register_all() {
    for (const Case &c : cases())
        benchmark::RegisterBenchmark(c.name().c_str(), bench, c);
}

} // namespace

int main(int argc, char **argv) {
    return bench_main(argc, argv, register_all, find_case);
}
