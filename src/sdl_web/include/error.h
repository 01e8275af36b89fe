// The C library's error_at_line, which the browser's C library lacks (see ../sdl_web_system.cpp).
#pragma once

#ifdef __cplusplus
extern "C" {
#endif

void error_at_line(int status, int errnum, const char *filename, unsigned int linenum,
                   const char *format, ...);

#ifdef __cplusplus
}
#endif
