/*
 * Runs test code in a forked child and hands its end back to the parent. The child's output goes
 * to files in a scratch directory; the parent waits for the child, reads the files and only then
 * lets the directory go. A separate wait polls the mixer's flag under SDL's audio lock.
 */
#include "support.h"

#include "audio.h"

#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <sys/wait.h>
#include <unistd.h>

namespace fs = std::filesystem;

std::string read_file(const std::string &path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

void write_file(const std::string &path, const std::string &bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    if (!out)
        throw std::runtime_error("cannot write " + path);
}

ScratchDir::ScratchDir() {
    // mkdtemp writes the chosen name over the six X's in place, so it needs a writable string.
    std::string templ = (fs::temp_directory_path() / "quartone-XXXXXX").string();
    if (!mkdtemp(templ.data()))
        throw std::runtime_error("mkdtemp failed");
    path = fs::canonical(templ).string();
}

ScratchDir::~ScratchDir() {
    std::error_code ec;
    // The error_code form does not throw on a failed removal, which would end the program from a
    // destructor.
    fs::remove_all(path, ec);
}

ChildResult run_child(const std::function<void()> &body, bool separate) {
    ScratchDir dir;
    const std::string both = dir.path + "/both", out = dir.path + "/out", err = dir.path + "/err";
    // Text still buffered at the fork would be copied into the child and turn up in its captured
    // output.
    std::fflush(stdout);
    std::fflush(stderr);
    const pid_t pid = fork();
    if (pid < 0)
        throw std::runtime_error("fork failed");
    if (pid == 0) {
        const int o =
            open(separate ? out.c_str() : both.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        // Sharing one descriptor shares one file offset; two separate opens would overwrite each
        // other.
        const int e = separate ? open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600) : o;
        dup2(o, 1);
        dup2(e, 2);
        body();
        // Ends the child without unwinding, so its copy of `dir` does not delete the files before
        // the parent reads them.
        std::exit(0);
    }
    int wstatus = 0;
    waitpid(pid, &wstatus, 0);
    ChildResult r;
    if (WIFEXITED(wstatus))
        r.status = WEXITSTATUS(wstatus);
    if (WIFSIGNALED(wstatus))
        r.signal = WTERMSIG(wstatus);
    if (separate) {
        r.out = read_file(out);
        r.err = read_file(err);
        r.output = r.out + r.err;
    } else {
        r.output = read_file(both);
    }
    return r;
}

bool wait_until_silent() {
    // A minute only bounds a hang: an audio thread that a busy machine schedules late still
    // gets there.
    const Uint32 start = SDL_GetTicks();
    // The unsigned difference stays right when the tick counter wraps.
    while (SDL_GetTicks() - start < 60000) {
        SDL_LockAudio();
        const bool active = audio_active;
        SDL_UnlockAudio();
        if (!active)
            return true;
        SDL_Delay(10);
    }
    return false;
}
