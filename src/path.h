// Data path resolution: finds the game's data files beside the executable, wherever it was
// started from and whatever the current directory is.
#pragma once

#include <SDL.h>
#include <cstddef>

// Longest joined path, in characters, that the shared result buffer holds (plus its NUL).
static const size_t PATH_JOIN_MAX = 4096;

// The link read to find the executable; "/proc/self/exe". Tests point it at links of their own.
extern const char *path_exe_link;

// The canonical directory of the executable followed by "/", computed on the first call with a
// relative name; null while unknown. Never freed.
extern char *path_base;

// The shared result buffer of PATH_JOIN_MAX + 1 bytes; null until the first relative name.
extern char *path_buffer;

// Turns a data file name into the path to open. An absolute name comes back as the same pointer.
// A relative name comes back joined to `path_base` in `path_buffer`, which the next call
// overwrites, or unchanged when the base directory cannot be found. When the join would not fit
// the buffer the result is null, with SDL's error text naming the file and errno ENAMETOOLONG,
// so the caller's load fails with a report instead of opening some other file.
const char *data_path(const char *name);

// Opens `path` (the data file `name`) for reading, or returns null with SDL's error set. A file
// that cannot be opened is reported as SDL_RWFromFile reports it ("Couldn't open <path>", with
// errno); one that is not a regular file (a named pipe, a device, a directory) as "<name> is not
// a regular file", with errno 0. Neither the open nor the check waits, and the check is made on
// the file that was opened.
SDL_RWops *data_open(const char *path, const char *name);
