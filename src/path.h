// Data path resolution: finds the game's data files beside the executable, wherever it was
// started from and whatever the current directory is.
#pragma once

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

// Whether `path` (the data file `name`) may be opened: false, with SDL's error naming `name` and
// errno 0, when it exists and is not a regular file (a FIFO would block the open forever, and a
// device or a directory is no data file). A path that does not exist passes: opening it then
// reports that.
bool data_is_file(const char *path, const char *name);
