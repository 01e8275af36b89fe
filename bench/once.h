// The main of a benchmark program whose cases callgrind can also count one at a time:
//   PROGRAM [benchmark flags]    times every case with Google Benchmark
//   PROGRAM --once CASE          makes CASE ready, runs it once uncounted (first touches of the
//                                pages, lazy set-up), then once more with callgrind collecting
//                                only around it, and prints "CASE PIXELS" (for bench/instructions,
//                                or a profile of one case)
#pragma once

#include <functional>
#include <string>

// A case made ready to run: `run` does one pass over data it keeps alive; `pixels` is the number
// of output pixels of one pass.
struct OnceCase {
    std::function<void()> run;
    double pixels = 0;
};

// Makes the case called `name` ready; a case with an empty `run` when there is none.
using FindCase = std::function<OnceCase(const std::string &name)>;

// Starts SDL (no subsystem), then with `--once CASE` runs that case as above, and otherwise calls
// `register_all` and runs Google Benchmark with the command line's flags. Returns main's status:
// 2, with "no case CASE" on standard error, when `find` knows no such case.
int bench_main(int argc, char **argv, const std::function<void()> &register_all,
               const FindCase &find);
