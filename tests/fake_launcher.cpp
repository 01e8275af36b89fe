// Stands in for the handheld's launcher in tests: records how it was started (its arguments, its
// working directory) to the file named by QUARTONE_LAUNCHER_LOG, says so on standard output, and
// exits with status 0.
#include <cstdio>
#include <cstdlib>
#include <unistd.h>

int main(int argc, char **argv) {
    const char *log = std::getenv("QUARTONE_LAUNCHER_LOG");
    if (log) {
        if (FILE *f = std::fopen(log, "w")) {
            char cwd[4096];
            std::fprintf(f, "cwd=%s\n", getcwd(cwd, sizeof cwd) ? cwd : "?");
            for (int i = 0; i < argc; ++i)
                std::fprintf(f, "argv[%d]=%s\n", i, argv[i]);
            std::fclose(f);
        }
    }
    std::puts("launcher started");
    return 0;
}
