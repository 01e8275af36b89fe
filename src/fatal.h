// The one fatal path: every failure the game cannot run without ends here.
#pragma once

// Marks a function that never returns (the handheld's GCC 4.x knows only the attribute).
#define QUARTONE_NORETURN __attribute__((noreturn))

// Flushes standard output, then writes "prog:file:line: <SDL's error text>[: <errno text>]" to
// standard error and exits with `status`. SDL's text is printed verbatim, never used as a format.
// The exit handlers registered so far run.
QUARTONE_NORETURN void fatal(const char *file, unsigned line, int status = 1);

// For a failure inside a library's reader, whose text does not say which file it read: reports
// "prog:file:line: <name>: <SDL's error text>[: <errno text>]" as `fatal` does, with status 1.
QUARTONE_NORETURN void fatal_in(const char *name, const char *file, unsigned line);

// For a failed allocation: sets SDL's out-of-memory error ("Out of memory"), keeps the errno that
// the failed allocation left, and reports as `fatal` does with status 1.
QUARTONE_NORETURN void fatal_oom(const char *file, unsigned line);
