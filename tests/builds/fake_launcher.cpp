// Stands in for the handheld's launcher in tests: records how it was started (its arguments, its
// working directory, the seconds left of an alarm the game would have handed it, and the signals
// it was started with blocked and ignored, as the kernel's hexadecimal masks) to the file named by
// QUARTONE_LAUNCHER_LOG, says so on standard output, and exits with status 0.
#include <cstdio>
#include <cstdlib>
#include <unistd.h>

namespace {

// The masks of /proc/self/status: "SigBlk:\t0000000000000000" as "blocked=0000000000000000".
void copy_masks(FILE *log) {
    FILE *status = std::fopen("/proc/self/status", "r");
    if (!status)
        return;
    char line[256], mask[64];
    while (std::fgets(line, sizeof line, status)) {
        if (std::sscanf(line, "SigBlk: %63s", mask) == 1)
            std::fprintf(log, "blocked=%s\n", mask);
        else if (std::sscanf(line, "SigIgn: %63s", mask) == 1)
            std::fprintf(log, "ignored=%s\n", mask);
    }
    std::fclose(status);
}

} // namespace

int main(int argc, char **argv) {
    const unsigned alarm_left = alarm(0);
    const char *log = std::getenv("QUARTONE_LAUNCHER_LOG");
    if (log) {
        if (FILE *f = std::fopen(log, "w")) {
            char cwd[4096];
            std::fprintf(f, "cwd=%s\n", getcwd(cwd, sizeof cwd) ? cwd : "?");
            for (int i = 0; i < argc; ++i)
                std::fprintf(f, "argv[%d]=%s\n", i, argv[i]);
            std::fprintf(f, "alarm=%u\n", alarm_left);
            copy_masks(f);
            std::fclose(f);
        }
    }
    std::puts("launcher started");
    return 0;
}
