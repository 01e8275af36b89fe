// The best game on a desktop and today's ARM Linux handhelds: read once, written when beaten
// (best_game.h), and shown in the window's title.
#include "platform/best_game.h"
#include "platform/platform.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

const int BEST_MAX = 99;
// A best file holds at most two digits and a line end; anything longer is not one.
const off_t FILE_MAX = 4;

bool loaded = false;
bool told = false; // a failure to write is said once
int best = 0;
char title[32] = "Quartone";

// The folder and the file, or false when there is no home to keep them in.
bool paths(char *folder, char *file, size_t size) {
    const char *data = std::getenv("XDG_DATA_HOME");
    int n;
    if (data && data[0] == '/') {
        n = std::snprintf(folder, size, "%s/quartone", data);
    } else {
        const char *home = std::getenv("HOME");
        if (!home || home[0] != '/')
            return false;
        n = std::snprintf(folder, size, "%s/.local/share/quartone", home);
    }
    if (n < 0 || static_cast<size_t>(n) + sizeof "/best.XXXXXX" > size)
        return false;
    std::snprintf(file, size, "%s/best", folder);
    return true;
}

void say(const char *what, const char *where, const char *why) {
    std::fprintf(stderr, "Quartone: %s %s: %s\n", what, where, why);
}

// The best written in `file`: 0 to 99, 0 when there is no file, or -1 (said why) when it is not
// a best file.
int read_best(const char *file) {
    // Never through a link, never waiting on a FIFO: only a plain file is read.
    const int fd = open(file, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY);
    if (fd < 0) {
        // Nothing kept yet (a file where the folder should be is said when a best is written).
        if (errno == ENOENT || errno == ENOTDIR)
            return 0;
        say("best game not read from", file,
            errno == ELOOP ? "a link, not a plain file" : std::strerror(errno));
        return -1;
    }
    struct stat st;
    const bool plain = fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
    char text[FILE_MAX + 1];
    const ssize_t got = plain && st.st_size <= FILE_MAX ? read(fd, text, sizeof text) : -1;
    close(fd);
    // One or two digits, and a line end or not.
    int value = 0;
    ssize_t digits = 0;
    while (digits < got && digits < 2 && text[digits] >= '0' && text[digits] <= '9')
        value = value * 10 + (text[digits++] - '0');
    const ssize_t end = digits < got && text[digits] == '\n' ? digits + 1 : digits;
    if (digits == 0 || end != got) {
        say("best game not read from", file, plain ? "damaged" : "not a plain file");
        return -1;
    }
    return value;
}

// Makes `folder` and the folders above it that are missing.
bool make_folder(char *folder) {
    for (char *p = folder + 1; *p; ++p) {
        if (*p != '/')
            continue;
        *p = '\0';
        const bool made = mkdir(folder, 0700) == 0 || errno == EEXIST;
        *p = '/';
        if (!made)
            return false;
    }
    return mkdir(folder, 0700) == 0 || errno == EEXIST;
}

bool write_best(char *folder, const char *file, int value) {
    if (!make_folder(folder))
        return false;
    char temporary[PATH_MAX];
    std::snprintf(temporary, sizeof temporary, "%s/best.XXXXXX", folder);
    const int fd = mkstemp(temporary);
    if (fd < 0)
        return false;
    char text[8];
    const int n = std::snprintf(text, sizeof text, "%d\n", value);
    const bool written = write(fd, text, n) == n && fsync(fd) == 0;
    const int error = errno;
    if (close(fd) != 0 || !written || rename(temporary, file) != 0) {
        const int why = written ? errno : error;
        unlink(temporary);
        errno = why;
        return false;
    }
    return true;
}

// An ASCII title: SDL 1.2, its own or over SDL2, hands titles to the window system in the C
// locale the game runs in, where a dash outside ASCII comes out garbled or not at all.
void set_title() {
    if (best > 0)
        std::snprintf(title, sizeof title, "Quartone - best %d", best);
    else
        std::snprintf(title, sizeof title, "Quartone");
}

} // namespace

int best_game() {
    if (!loaded) {
        loaded = true;
        char folder[PATH_MAX], file[PATH_MAX];
        if (paths(folder, file, sizeof folder)) {
            const int value = read_best(file);
            best = value > 0 ? value : 0;
        }
        set_title();
    }
    return best;
}

void best_game_record(int score) {
    if (score <= best_game() || score > BEST_MAX)
        return;
    best = score;
    set_title();
    char folder[PATH_MAX], file[PATH_MAX];
    if (!paths(folder, file, sizeof folder)) {
        if (!told)
            say("best game not kept:", "no folder", "neither XDG_DATA_HOME nor HOME is set");
        told = true;
        return;
    }
    if (!write_best(folder, file, best) && !told) {
        say("best game not kept in", folder, std::strerror(errno));
        told = true;
    }
}

const char *best_game_title() {
    best_game();
    return title;
}

void platform_progress(int, int32_t, int32_t, int32_t game_score) {
    if (game_score < 0)
        return;
    best_game_record(game_score);
    if (SDL_WasInit(SDL_INIT_VIDEO))
        SDL_WM_SetCaption(best_game_title(), "Quartone");
}
