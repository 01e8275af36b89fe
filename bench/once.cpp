/*
 * Chooses between counting one case and timing them all. The --once check comes before Google
 * Benchmark sees the arguments, so that path registers nothing.
 */
#include "once.h"

#include <SDL.h>
#include <benchmark/benchmark.h>
#include <cstdio>
#include <cstring>
#include <valgrind/callgrind.h>

namespace {

int run_once(const std::string &name, const FindCase &find) {
    const OnceCase c = find(name);
    if (!c.run) {
        std::fprintf(stderr, "no case %s\n", name.c_str());
        return 2;
    }
    c.run(); // warm-up: first touches and lazy set-up are not counted
    // The toggle flips the current state, so callgrind must be started with collection off for
    // this run alone to be counted.
    CALLGRIND_TOGGLE_COLLECT;
    c.run();
    CALLGRIND_TOGGLE_COLLECT;
    std::printf("%s %.0f\n", name.c_str(), c.pixels);
    return 0;
}

} // namespace

int bench_main(int argc, char **argv, const std::function<void()> &register_all,
               const FindCase &find) {
    SDL_Init(0);
    if (argc == 3 && std::strcmp(argv[1], "--once") == 0)
        return run_once(argv[2], find);
    register_all();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
