// Stands in for the handheld's launcher in tests: records how it was started (its arguments, its
// working directory, and the seconds left of an alarm the game would have handed it) to the file
// named by QUARTONE_LAUNCHER_LOG, says so on standard output, and exits with status 0.
#include <cstdio>
#include <cstdlib>
#include <unistd.h>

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
            std::fclose(f);
        }
    }
    std::puts("launcher started");
    return 0;
}
