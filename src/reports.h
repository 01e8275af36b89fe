// Where the fatal reports come from: each names a source ("src/audio") and a number, and players,
// scripts and the tests know every report by that pair. The numbers are part of the game's output
// as first published, not line numbers of today's code. A new report gets a number that no
// report of its source has used; a published number never changes.
#pragma once

static const char *const REPORT_MAIN = "src/main";
static const char *const REPORT_AUDIO = "src/audio";
static const char *const REPORT_VIDEO = "src/video";
static const char *const REPORT_CACHE = "src/cache";

enum ReportNumber {
    // src/main
    REPORT_MAIN_SDL_INIT = 217, // SDL's joystick subsystem does not start
    REPORT_MAIN_JOYSTICK = 219, // joystick 0, the handheld's keys, does not open
    // src/audio
    REPORT_AUDIO_INIT = 107, // SDL's audio subsystem does not start
    REPORT_AUDIO_OPEN = 117, // the sound device does not open
    REPORT_AUDIO_LOAD = 198, // a sound file cannot be read or played
    // src/video
    REPORT_VIDEO_INIT = 55,      // SDL's video subsystem does not start
    REPORT_VIDEO_MODE = 65,      // the display mode cannot be set
    REPORT_VIDEO_LOAD = 80,      // an image file cannot be read
    REPORT_VIDEO_CREATE = 94,    // a surface for a rescaled image cannot be made
    REPORT_VIDEO_CONVERT = 99,   // an image cannot be converted to the display's format
    REPORT_VIDEO_COLORKEY = 145, // a sprite sheet's colour key cannot be set
    REPORT_VIDEO_SPRITES = 149,  // no memory for a sprite sheet's record
    REPORT_VIDEO_PUTPIXEL = 258, // no pixel writer for a surface's pixel size
    REPORT_VIDEO_GETPIXEL = 274, // no pixel reader for a surface's pixel size
    // src/cache
    REPORT_CACHE_TABLE = 51, // no memory for a cache's table
    REPORT_CACHE_ENTRY = 78, // no memory for a cache entry
    REPORT_CACHE_NAME = 81   // no memory for the copy of an entry's name
};

// The exit status of "Invalid BytesPerPixel"; every other fatal report exits with 1.
static const int REPORT_STATUS_BAD_DEPTH = 255;
