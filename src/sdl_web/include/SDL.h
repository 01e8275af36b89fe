// The part of SDL 1.2's interface that the game uses, for the web build, where the browser gives
// no SDL 1.2: the same types, layouts and values as SDL 1.2, implemented in ../sdl_web*.cpp in the
// program's memory and over the page's clock, files and Web Audio. The canvas and the page's input
// are the game's platform layer's (src/platform/platform_web.cpp), not SDL's. Nothing here exists
// beyond what the game calls, and a call does only what the game asks of it in the page; where
// that is less than SDL 1.2 does, the declaration says so.
#pragma once

#include <stddef.h>
#include <stdint.h>
#include <stdio.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef uint8_t Uint8;
typedef uint16_t Uint16;
typedef int16_t Sint16;
typedef uint32_t Uint32;

#define SDL_LIL_ENDIAN 1234
#define SDL_BYTEORDER SDL_LIL_ENDIAN

// Start-up and shut-down.
#define SDL_INIT_AUDIO 0x00000010
#define SDL_INIT_VIDEO 0x00000020
#define SDL_INIT_JOYSTICK 0x00000200
int SDL_Init(Uint32 flags);
int SDL_InitSubSystem(Uint32 flags);
void SDL_QuitSubSystem(Uint32 flags);
Uint32 SDL_WasInit(Uint32 flags);
void SDL_Quit(void);

// The version: that of SDL 1.2 whose behaviour this library follows, 1.2.15 (its WAV reader, for
// one, does not skip RIFF's pad bytes).
typedef struct SDL_version {
    Uint8 major;
    Uint8 minor;
    Uint8 patch;
} SDL_version;
#define SDL_VERSIONNUM(X, Y, Z) ((X)*1000 + (Y)*100 + (Z))
const SDL_version *SDL_Linked_Version(void);

// Errors.
typedef enum { SDL_ENOMEM = 0, SDL_EFREAD = 1, SDL_EFSEEK = 3 } SDL_errorcode;
void SDL_SetError(const char *fmt, ...);
char *SDL_GetError(void);
void SDL_Error(SDL_errorcode code);

// Time.
Uint32 SDL_GetTicks(void);
void SDL_Delay(Uint32 ms);

// Files: read only (`write` is null), from a file the game has opened.
#define RW_SEEK_SET 0
#define RW_SEEK_CUR 1
#define RW_SEEK_END 2
typedef struct SDL_RWops {
    int (*seek)(struct SDL_RWops *context, int offset, int whence);
    int (*read)(struct SDL_RWops *context, void *ptr, int size, int maxnum);
    int (*write)(struct SDL_RWops *context, const void *ptr, int size, int num);
    int (*close)(struct SDL_RWops *context);
    Uint32 type;
    void *file; // a FILE
} SDL_RWops;
SDL_RWops *SDL_RWFromFP(FILE *fp, int autoclose);
#define SDL_RWseek(ctx, offset, whence) (ctx)->seek(ctx, offset, whence)
#define SDL_RWread(ctx, ptr, size, n) (ctx)->read(ctx, ptr, size, n)
#define SDL_RWclose(ctx) (ctx)->close(ctx)

// Surfaces: software surfaces of 24 and 32 bits, as the page's display and SDL_image's images are;
// no palettes (format->palette is null), and an alpha channel is kept but never blended.
typedef struct SDL_Rect {
    Sint16 x, y;
    Uint16 w, h;
} SDL_Rect;
typedef struct SDL_Color {
    Uint8 r, g, b, unused;
} SDL_Color;
typedef struct SDL_Palette {
    int ncolors;
    SDL_Color *colors;
} SDL_Palette;
typedef struct SDL_PixelFormat {
    SDL_Palette *palette;
    Uint8 BitsPerPixel;
    Uint8 BytesPerPixel;
    Uint8 Rloss, Gloss, Bloss, Aloss;
    Uint8 Rshift, Gshift, Bshift, Ashift;
    Uint32 Rmask, Gmask, Bmask, Amask;
    Uint32 colorkey;
    Uint8 alpha;
} SDL_PixelFormat;
typedef struct SDL_Surface {
    Uint32 flags;
    SDL_PixelFormat *format;
    int w, h;
    Uint16 pitch;
    void *pixels;
    int offset;
    void *hwdata;
    SDL_Rect clip_rect;
    Uint32 unused1;
    Uint32 locked;
    void *map;
    unsigned int format_version;
    int refcount;
} SDL_Surface;

#define SDL_SWSURFACE 0x00000000
#define SDL_HWSURFACE 0x00000001
#define SDL_ASYNCBLIT 0x00000004
#define SDL_ANYFORMAT 0x10000000
#define SDL_DOUBLEBUF 0x40000000
#define SDL_FULLSCREEN 0x80000000
#define SDL_SRCCOLORKEY 0x00001000
#define SDL_RLEACCEL 0x00004000
#define SDL_MUSTLOCK(surface)                                                                      \
    ((surface)->offset ||                                                                          \
     (((surface)->flags & (SDL_HWSURFACE | SDL_ASYNCBLIT | SDL_RLEACCEL)) != 0))

// Of depth 24 or 32, with the masks given (SDL's own for masks of 0 are not chosen).
SDL_Surface *SDL_CreateRGBSurface(Uint32 flags, int width, int height, int depth, Uint32 Rmask,
                                  Uint32 Gmask, Uint32 Bmask, Uint32 Amask);
// Of an image as SDL_image gives it, to the display's format: the colours are copied and the
// alpha channel left behind, as SDL 1.2 does; a colour key is not carried over (the game sets
// its key on the converted image).
SDL_Surface *SDL_ConvertSurface(SDL_Surface *src, SDL_PixelFormat *fmt, Uint32 flags);
void SDL_FreeSurface(SDL_Surface *surface);
int SDL_LockSurface(SDL_Surface *surface);
void SDL_UnlockSurface(SDL_Surface *surface);
int SDL_SetColorKey(SDL_Surface *surface, Uint32 flag, Uint32 key);
// Returns 0, as SDL 1.2 does for a surface without a palette.
int SDL_SetColors(SDL_Surface *surface, SDL_Color *colors, int firstcolor, int ncolors);
Uint32 SDL_MapRGB(const SDL_PixelFormat *format, Uint8 r, Uint8 g, Uint8 b);
void SDL_GetRGB(Uint32 pixel, const SDL_PixelFormat *format, Uint8 *r, Uint8 *g, Uint8 *b);
int SDL_UpperBlit(SDL_Surface *src, SDL_Rect *srcrect, SDL_Surface *dst, SDL_Rect *dstrect);
int SDL_FillRect(SDL_Surface *dst, SDL_Rect *dstrect, Uint32 color);
// The page keeps its pointer shown: returns 1 (SDL_ENABLE) whatever is asked.
int SDL_ShowCursor(int toggle);

// Sound: the page's Web Audio, or SDL's dummy driver when SDL_AUDIODRIVER is "dummy" as the audio
// subsystem starts; that one plays nothing and, unlike SDL 1.2's, never calls the callback.
#define AUDIO_U8 0x0008
#define AUDIO_S8 0x8008
#define AUDIO_U16LSB 0x0010
#define AUDIO_S16LSB 0x8010
#define AUDIO_U16MSB 0x1010
#define AUDIO_S16MSB 0x9010
#define AUDIO_S16SYS AUDIO_S16LSB
typedef struct SDL_AudioSpec {
    int freq;
    Uint16 format;
    Uint8 channels;
    Uint8 silence;
    Uint16 samples;
    Uint16 padding;
    Uint32 size;
    void (*callback)(void *userdata, Uint8 *stream, int len);
    void *userdata;
} SDL_AudioSpec;
int SDL_OpenAudio(SDL_AudioSpec *desired, SDL_AudioSpec *obtained);
void SDL_PauseAudio(int pause_on);
void SDL_LockAudio(void);
void SDL_UnlockAudio(void);
void SDL_CloseAudio(void);
// The page's own, not SDL 1.2's: the page mixes ahead of what it plays, to play on through a
// stall of its main thread, and so keeps the callback's state between buffers: the `size` bytes
// at `state`, which only the callback and the game under the lock change, kept as they were
// before each buffer mixed ahead and put back as the game takes the lock; and the `input_size`
// bytes at `input`, which the callback reads and the game changes without the lock (a change of
// them mixes anew what is queued). Without it the page mixes nothing ahead of what is played.
void sdl_web_mix_ahead_state(void *state, size_t size, const void *input, size_t input_size);
SDL_AudioSpec *SDL_LoadWAV_RW(SDL_RWops *src, int freesrc, SDL_AudioSpec *spec, Uint8 **audio_buf,
                              Uint32 *audio_len);
void SDL_FreeWAV(Uint8 *audio_buf);

// Events: the game sees its keys as joystick buttons, and a quit.
#define SDL_RELEASED 0
#define SDL_PRESSED 1
enum { SDL_JOYBUTTONDOWN = 10, SDL_JOYBUTTONUP = 11, SDL_QUIT = 12 };
typedef struct SDL_JoyButtonEvent {
    Uint8 type;
    Uint8 which;
    Uint8 button;
    Uint8 state;
} SDL_JoyButtonEvent;
typedef union SDL_Event {
    Uint8 type;
    SDL_JoyButtonEvent jbutton;
    Uint8 padding[24];
} SDL_Event;

// Keys: the page's arrive as the handheld's buttons, but the game's table of buttons
// (platform/buttons.h) names a desktop's keys beside the page's, so the keys it names are here,
// at SDL 1.2's values.
typedef enum {
    SDLK_UNKNOWN = 0,
    SDLK_ESCAPE = 27,
    SDLK_PLUS = 43,
    SDLK_MINUS = 45,
    SDLK_EQUALS = 61,
    SDLK_a = 97,
    SDLK_b = 98,
    SDLK_x = 120,
    SDLK_y = 121,
    SDLK_KP_MINUS = 269,
    SDLK_KP_PLUS = 270,
    SDLK_UP = 273,
    SDLK_DOWN = 274,
    SDLK_RIGHT = 275,
    SDLK_LEFT = 276
} SDLKey;

// Joysticks: the page opens none; its keys arrive as the handheld's buttons.
typedef struct _SDL_Joystick SDL_Joystick;
void SDL_JoystickClose(SDL_Joystick *joystick);

#ifdef __cplusplus
}
#endif
