// The report line of every Unix target, and of the null platform, so that the core's tests check
// the lines the games print: the C library's error_at_line. (The page writes its own line,
// platform_web.cpp: its C library has none.)
#include "platform/platform.h"

#include <cstdio>
#include <error.h>

void platform_report(int errnum, const char *file, unsigned line, const char *name,
                     const char *text) {
    std::fflush(stdout);
    if (name)
        error_at_line(0, errnum, file, line, "%s: %s", name, text);
    else
        error_at_line(0, errnum, file, line, "%s", text);
}
