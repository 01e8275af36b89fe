// Replays the checked-in corpus of a fuzz target: every file in the directories given on the
// command line is passed once to the target's entry point. Built with the ordinary compiler and
// run as a test, so that what fuzzing found stays fixed.
#include <cstdint>
#include <cstdio>
#include <dirent.h>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size);
extern "C" __attribute__((weak)) int LLVMFuzzerInitialize(int *argc, char ***argv);

int main(int argc, char **argv) {
    if (LLVMFuzzerInitialize)
        LLVMFuzzerInitialize(&argc, &argv);
    size_t count = 0;
    for (int i = 1; i < argc; ++i) {
        DIR *dir = opendir(argv[i]);
        if (!dir) {
            std::perror(argv[i]);
            return 1;
        }
        while (dirent *entry = readdir(dir)) {
            if (entry->d_name[0] == '.')
                continue;
            const std::string path = std::string(argv[i]) + "/" + entry->d_name;
            FILE *f = std::fopen(path.c_str(), "rb");
            if (!f) {
                std::perror(path.c_str());
                return 1;
            }
            std::vector<uint8_t> bytes;
            uint8_t buffer[4096];
            while (size_t n = std::fread(buffer, 1, sizeof buffer, f))
                bytes.insert(bytes.end(), buffer, buffer + n);
            std::fclose(f);
            LLVMFuzzerTestOneInput(bytes.data(), bytes.size());
            ++count;
        }
        closedir(dir);
    }
    std::printf("%zu inputs replayed\n", count);
    return count == 0 ? 1 : 0;
}
