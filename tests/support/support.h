// Helpers shared by the unit tests: running code that ends the process in a child and reading
// what it wrote, and scratch directories.
#pragma once

#include <functional>
#include <string>

struct ChildResult {
    int status = -1;    // exit status, or -1 when the child did not exit normally
    int signal = 0;     // the signal that ended the child, 0 when it exited
    std::string output; // standard output and standard error, interleaved as written
    std::string out;    // standard output alone (empty when `separate` was false)
    std::string err;    // standard error alone (empty when `separate` was false)
};

// Runs `body` in a forked child and returns how it ended. With `separate` false both streams go
// to one file, so the order of writes between them is kept; with true they are kept apart.
ChildResult run_child(const std::function<void()> &body, bool separate = false);

// A fresh directory under the system's temporary directory, removed with its contents when the
// object goes away. `path` is canonical (no symbolic links).
struct ScratchDir {
    std::string path;
    ScratchDir();
    ~ScratchDir();
    ScratchDir(const ScratchDir &) = delete;
    ScratchDir &operator=(const ScratchDir &) = delete;
};

std::string read_file(const std::string &path);

// Waits until the mixer has let both voices go; false if it never did within a minute.
bool wait_until_silent();
void write_file(const std::string &path, const std::string &bytes);
