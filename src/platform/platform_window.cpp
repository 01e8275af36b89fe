// The presentation that a desktop and today's ARM Linux handhelds share, over an SDL that shows
// a window or a whole screen: keys (and a gamepad, if one is connected) arrive as the handheld's
// joystick buttons, as does a click on a lamp where there is a pointer, and the game's 320x240
// display is shown with sharp pixels, enlarged by the largest whole factor that fits and centred
// on black. What sets the targets apart is their WindowStyle (platform_window.h): a desktop shows
// a window that starts at 3x where the desktop has room and that its user can resize, or, after
// F11, full screen at the desktop's own resolution (9x on 3840x2160), and F11 switches back; a
// handheld is full screen from the start, without a pointer.
//
// Enlarging is the presentation's whole cost, so platform_scale has a loop for each scale up to
// 9 and each of 16 and 32 bits: the first row of a block is written with the pixel repeated in
// 64-bit words, the others are copies of it (bench/bench_present measures each scale).
#include "platform/platform_window.h"
#include "platform/best_game.h"
#include "platform/platform.h"
#include "platform/platform_shared.h"
#include "platform/pointer.h"
#include "platform/window_icon.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <stdint.h>
#include <unistd.h>

namespace {

const Uint8 NO_BUTTON = POINTER_MISS;

SDL_Surface *window = NULL;       // what SDL shows
SDL_Surface *shadow = NULL;       // the display the game draws on
PlatformView view = {1, 0, 0};    // where the picture lies in the window
Uint32 border_black = 0;          // the pixel the borders were cleared with
int desktop_w = 0, desktop_h = 0; // 0 when unknown
int window_w = 0, window_h = 0;   // the size the window has, or has again after full screen
Uint32 mode_flags = 0; // the flags the game asked for, less those the desktop decides itself

Uint8 pointer_button = NO_BUTTON; // the lamp's button that the pointer holds down

Uint8 key_button(SDLKey key) {
    switch (key) {
    case SDLK_LEFT:
    case SDLK_a:
        return BUTTON_A;
    case SDLK_RIGHT:
    case SDLK_b:
        return BUTTON_B;
    case SDLK_DOWN:
    case SDLK_x:
        return BUTTON_X;
    case SDLK_UP:
    case SDLK_y:
        return BUTTON_Y;
    case SDLK_ESCAPE:
        return BUTTON_START;
    case SDLK_PLUS:
    case SDLK_EQUALS:
    case SDLK_KP_PLUS:
        return BUTTON_VOLUME_UP;
    case SDLK_MINUS:
    case SDLK_KP_MINUS:
        return BUTTON_VOLUME_DOWN;
    default:
        return NO_BUTTON;
    }
}

// A gamepad's button as the handheld's, by the style's table.
Uint8 pad_button(Uint8 button) {
    return button < window_style.pad_button_count ? window_style.pad_buttons[button] : NO_BUTTON;
}

// The scale the window starts at, where the desktop has room for it.
const int WINDOW_START_SCALE = 3;

// The largest window or full screen the presentation takes, whatever the window manager or the
// display asks for: SDL 1.2 keeps a surface's pitch in 16 bits and X refuses an image of 16 384
// pixels of 4 bytes a row, and the window's surface (with the X server's copy of it) would cost
// memory without bound. 8192 pixels a side and no more pixels than an 8K display's 7680x4320 (127
// MiB at 4 bytes a pixel) hold the picture at 16x (5120x3840) and more. Above it the picture
// stays at the largest whole scale within, centred on black.
const int MODE_MAX_SIDE = 8192;
const long MODE_MAX_PIXELS = 7680L * 4320;

void bound_mode(int *w, int *h) {
    *w = std::min(*w, MODE_MAX_SIDE);
    *h = std::min(*h, MODE_MAX_SIDE);
    if (long(*w) * *h > MODE_MAX_PIXELS)
        *h = int(MODE_MAX_PIXELS / *w);
}

// Pixels read and written through memcpy: rows of a surface need not be aligned for wider words,
// and memcpy keeps to the aliasing rules; compilers turn each call into one move.
inline uint64_t load16(const Uint8 *p) {
    uint16_t v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

inline uint64_t load32(const Uint8 *p) {
    uint32_t v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

inline void store16(Uint8 *p, uint16_t v) {
    std::memcpy(p, &v, sizeof v);
}

inline void store32(Uint8 *p, uint32_t v) {
    std::memcpy(p, &v, sizeof v);
}

inline void store64(Uint8 *p, uint64_t v) {
    std::memcpy(p, &v, sizeof v);
}

// A pixel of B bytes (2 or 4) read as a number: multiplied by ones<B>() it fills 64 bits with
// copies of itself, so that every half and quarter of the word holds whole copies too, in either
// byte order.
template <int B> inline uint64_t load(const Uint8 *p);
template <> inline uint64_t load<2>(const Uint8 *p) {
    return load16(p);
}
template <> inline uint64_t load<4>(const Uint8 *p) {
    return load32(p);
}

template <int B> inline uint64_t ones() {
    const uint64_t one = B == 2 ? 0x10001 : 1;
    return (one << 32) | one;
}

// Writes N bytes of the pattern `w` (N a multiple of the pixel's size): the widest stores first.
template <int N> inline void store_repeated(Uint8 *out, uint64_t w) {
    for (int k = 0; k + 8 <= N; k += 8)
        store64(out + k, w);
    if (N % 8 >= 4)
        store32(out + N / 8 * 8, uint32_t(w));
    if (N % 4 >= 2)
        store16(out + N / 4 * 4, uint16_t(w));
}

// The same with n known only at run time, for scales past the unrolled ones.
inline void store_repeated(Uint8 *out, uint64_t w, size_t n) {
    size_t k = 0;
    for (; k + 8 <= n; k += 8)
        store64(out + k, w);
    if (n - k >= 4) {
        store32(out + k, uint32_t(w));
        k += 4;
    }
    if (n - k >= 2)
        store16(out + k, uint16_t(w));
}

// One row of `n` pixels of B bytes, each written S times side by side (s times for S = 0); four
// pixels a turn. `times` is ones<B>(), passed in a register: a compiler that sees the constant
// multiplies by shifts and adds, three instructions where one multiplication does.
template <int S, int B>
void enlarge_row(const Uint8 *in, Uint8 *out, int n, int s, uint64_t times) {
    const Uint8 *const end = in + n * B;
    if (S == 0) {
        const size_t block = static_cast<size_t>(s) * B;
        for (; in < end; in += B, out += block)
            store_repeated(out, load<B>(in) * times, block);
        return;
    }
    for (; end - in >= 4 * B; in += 4 * B, out += 4 * S * B) {
        store_repeated<S * B>(out, load<B>(in) * times);
        store_repeated<S * B>(out + S * B, load<B>(in + B) * times);
        store_repeated<S * B>(out + 2 * S * B, load<B>(in + 2 * B) * times);
        store_repeated<S * B>(out + 3 * S * B, load<B>(in + 3 * B) * times);
    }
    for (; in < end; in += B, out += S * B)
        store_repeated<S * B>(out, load<B>(in) * times);
}

// Copies a row of `n` bytes, in pieces under 2 KiB: glibc copies large blocks (from 2 to 16 KiB
// on, by the processor's features) with `rep movsb`, which callgrind counts as an instruction a
// byte, and below that with vector moves; so bench/present-instructions compares like with like
// at every scale.
inline void copy_row(Uint8 *to, const Uint8 *from, size_t n) {
    const size_t PIECE = 2016;
    for (; n > PIECE; n -= PIECE, to += PIECE, from += PIECE)
        std::memcpy(to, from, PIECE);
    std::memcpy(to, from, n);
}

// The first row of each block of s rows is enlarged; the other s - 1 are copies of it. S is s
// where a loop is unrolled for it, else 0.
template <int S, int B>
void scale_pixels(const SDL_Surface *src, SDL_Surface *dst, int s, int x, int y) {
    uint64_t times = ones<B>();
#if defined(__GNUC__)
    __asm__("" : "+r"(times)); // the compiler no longer knows the value
#endif
    const size_t row_bytes = static_cast<size_t>(src->w) * s * B;
    Uint8 *first = static_cast<Uint8 *>(dst->pixels) + y * dst->pitch + x * B;
    const Uint8 *in = static_cast<const Uint8 *>(src->pixels);
    for (int r = 0; r < src->h; ++r, in += src->pitch, first += s * dst->pitch) {
        if (S == 1) {
            copy_row(first, in, row_bytes);
            continue;
        }
        enlarge_row<S, B>(in, first, src->w, s, times);
        for (int k = 1; k < s; ++k)
            copy_row(first + k * dst->pitch, first, row_bytes);
    }
}

// Pixels of any size, a byte at a time.
void scale_bytes(const SDL_Surface *src, SDL_Surface *dst, int s, int x, int y) {
    const int bpp = src->format->BytesPerPixel;
    const size_t out_bytes = static_cast<size_t>(src->w) * s * bpp;
    for (int r = 0; r < src->h; ++r) {
        const Uint8 *in = static_cast<const Uint8 *>(src->pixels) + r * src->pitch;
        Uint8 *first = static_cast<Uint8 *>(dst->pixels) + (y + r * s) * dst->pitch + x * bpp;
        Uint8 *out = first;
        for (int i = 0; i < src->w; ++i, in += bpp)
            for (int k = 0; k < s; ++k, out += bpp)
                std::memcpy(out, in, bpp);
        for (int k = 1; k < s; ++k)
            std::memcpy(first + k * dst->pitch, first, out_bytes);
    }
}

typedef void (*Scaler)(const SDL_Surface *src, SDL_Surface *dst, int s, int x, int y);

// By scale, 0 for the scales past 9.
template <int B> Scaler pixel_scaler(int s) {
    static const Scaler scalers[] = {scale_pixels<0, B>, scale_pixels<1, B>, scale_pixels<2, B>,
                                     scale_pixels<3, B>, scale_pixels<4, B>, scale_pixels<5, B>,
                                     scale_pixels<6, B>, scale_pixels<7, B>, scale_pixels<8, B>,
                                     scale_pixels<9, B>};
    return scalers[s < 10 ? s : 0];
}

} // namespace

void platform_scale(const SDL_Surface *src, SDL_Surface *dst, int s, int x, int y) {
    switch (src->format->BytesPerPixel) {
    case 2:
        pixel_scaler<2>(s)(src, dst, s, x, y);
        break;
    case 4:
        pixel_scaler<4>(s)(src, dst, s, x, y);
        break;
    default:
        scale_bytes(src, dst, s, x, y);
        break;
    }
}

PlatformView platform_fit(int w, int h, int area_w, int area_h) {
    PlatformView v;
    v.scale = std::max(1, std::min(area_w / w, area_h / h));
    v.x = std::max(0, (area_w - w * v.scale) / 2);
    v.y = std::max(0, (area_h - h * v.scale) / 2);
    return v;
}

namespace {

// The size full screen takes: the desktop's own where SDL told it before the first mode, else
// the largest mode SDL lists, else the window's size.
void full_screen_size(int *w, int *h) {
    if (desktop_w > 0 && desktop_h > 0) {
        *w = desktop_w;
        *h = desktop_h;
        return;
    }
    SDL_Rect **modes = SDL_ListModes(NULL, SDL_FULLSCREEN);
    if (modes && modes != reinterpret_cast<SDL_Rect **>(-1) && modes[0]) {
        *w = modes[0]->w;
        *h = modes[0]->h;
        return;
    }
    *w = window_w;
    *h = window_h;
}

// After every new mode: where the picture goes, and everything around it black. Only
// platform_scale writes to the window afterwards, inside the picture, so the borders stay black
// until the next mode; with a palette, until black's index changes (platform_present).
void show_view() {
    view = platform_fit(shadow->w, shadow->h, window->w, window->h);
    border_black = SDL_MapRGB(window->format, 0, 0, 0);
    SDL_FillRect(window, NULL, border_black);
}

// The flags of a mode: the game's, with full screen or a window that its user can resize.
Uint32 flags_for(bool full) {
    return mode_flags | (full ? SDL_FULLSCREEN : SDL_RESIZABLE);
}

// Sets the mode again at w x h, full screen or in a window; false when SDL cannot (the window may
// then be gone: SDL's current surface, if any, is kept).
bool set_window_mode(int w, int h, bool full) {
    SDL_Surface *again = SDL_SetVideoMode(w, h, window->format->BitsPerPixel, flags_for(full));
    window = again ? again : SDL_GetVideoSurface();
    if (window && shadow)
        show_view();
    return again != NULL;
}

// Hands SDL the window's icon (window_icon.h, made by the asset generator), which SDL takes only
// before the first mode of a window. SDL keeps its own copy: X11 makes its pictures of it at once,
// SDL2 under sdl12-compat copies it. A window without its icon still plays, so a failure here is
// no report.
void set_window_icon() {
    SDL_Surface *icon = SDL_CreateRGBSurfaceFrom(
        const_cast<uint32_t *>(window_icon_pixels), WINDOW_ICON_SIZE, WINDOW_ICON_SIZE, 32,
        WINDOW_ICON_SIZE * 4, 0x00ff0000, 0x0000ff00, 0x000000ff, 0xff000000);
    if (!icon)
        return;
    SDL_WM_SetIcon(icon, NULL);
    SDL_FreeSurface(icon);
}

} // namespace

SDL_Surface *platform_set_mode(int w, int h, int bpp, Uint32 flags) {
    // Before the first mode SDL reports the desktop's size (0 when the driver cannot); when SDL's
    // video has been shut down and started again in between (tests do), the old window is gone.
    const SDL_Surface *shown = SDL_GetVideoSurface();
    if (!shown) {
        const SDL_VideoInfo *info = SDL_GetVideoInfo();
        desktop_w = info ? info->current_w : 0;
        desktop_h = info ? info->current_h : 0;
        set_window_icon();
    }
    if (window_w == 0) {
        int s = WINDOW_START_SCALE;
        if (desktop_w > 0 && desktop_h > 0)
            s = std::min(s, platform_fit(w, h, desktop_w, desktop_h).scale);
        window_w = w * s;
        window_h = h * s;
    }
    // The game asks for full screen; on a desktop it starts in a window and F11 switches. Whether
    // it is full screen now is read from the surface SDL shows.
    const bool full = window_style.full_screen_only || (shown && (shown->flags & SDL_FULLSCREEN));
    int mode_w = window_w, mode_h = window_h;
    if (full)
        full_screen_size(&mode_w, &mode_h);
    bound_mode(&mode_w, &mode_h);
    mode_flags = flags & ~(SDL_FULLSCREEN | SDL_RESIZABLE | SDL_HWSURFACE | SDL_DOUBLEBUF);
    window = SDL_SetVideoMode(std::max(mode_w, w), std::max(mode_h, h), bpp, flags_for(full));
    if (!window)
        return NULL;
    SDL_WM_SetCaption(best_game_title(), "Quartone");
    if (!window_style.pointer)
        SDL_ShowCursor(SDL_DISABLE);
    const SDL_PixelFormat *f = window->format;
    if (shadow &&
        (shadow->w != w || shadow->h != h || shadow->format->BitsPerPixel != f->BitsPerPixel)) {
        SDL_FreeSurface(shadow);
        shadow = NULL;
    }
    if (!shadow)
        shadow = SDL_CreateRGBSurface(SDL_SWSURFACE, w, h, f->BitsPerPixel, f->Rmask, f->Gmask,
                                      f->Bmask, f->Amask);
    if (shadow)
        show_view();
    return shadow;
}

int platform_present(SDL_Surface *screen) {
    if (screen != shadow || !window)
        return SDL_Flip(screen);
    if (shadow->format->BytesPerPixel == 1 && shadow->format->palette) {
        SDL_SetColors(window, shadow->format->palette->colors, 0, shadow->format->palette->ncolors);
        if (SDL_MapRGB(window->format, 0, 0, 0) != border_black)
            show_view();
    }
    if (SDL_MUSTLOCK(window) && SDL_LockSurface(window) < 0)
        return -1;
    platform_scale(shadow, window, view.scale, view.x, view.y);
    if (SDL_MUSTLOCK(window))
        SDL_UnlockSurface(window);
    return SDL_Flip(window);
}

namespace {

// Full screen takes the whole display, the picture as large as it fits; the window comes back
// at the size it had. Where the driver can switch in place at the same size it does.
void toggle_fullscreen() {
    if (!window || !shadow || window_style.full_screen_only)
        return;
    const bool to_full = !(window->flags & SDL_FULLSCREEN);
    int w = window_w, h = window_h;
    if (to_full)
        full_screen_size(&w, &h);
    w = std::max(w, shadow->w);
    h = std::max(h, shadow->h);
    bound_mode(&w, &h);
    if (w == window->w && h == window->h && SDL_WM_ToggleFullScreen(window))
        show_view();
    else if (!set_window_mode(w, h, to_full))
        return;
    platform_present(shadow);
}

// The window resized by its user: the mode is set again at the new size, never smaller than the
// game's screen.
void resize_window(int w, int h) {
    if (!window || !shadow || (window->flags & SDL_FULLSCREEN) || window_style.full_screen_only)
        return;
    window_w = std::max(w, shadow->w);
    window_h = std::max(h, shadow->h);
    bound_mode(&window_w, &window_h);
    if (set_window_mode(window_w, window_h, false))
        platform_present(shadow);
}

// Sound libraries print their own complaints while SDL looks for a device (ALSA's run to eight
// lines when there is no sound card). SDL's error text keeps what matters, so standard error is
// sent to /dev/null while SDL looks, and put back before anything is reported.
int quiet_stderr() {
    std::fflush(stderr);
    const int null = open("/dev/null", O_WRONLY | O_CLOEXEC);
    if (null < 0)
        return -1;
    const int saved = fcntl(2, F_DUPFD_CLOEXEC, 3);
    if (saved >= 0)
        dup2(null, 2);
    close(null);
    return saved;
}

void restore_stderr(int saved) {
    if (saved < 0)
        return;
    std::fflush(stderr);
    dup2(saved, 2);
    close(saved);
}

} // namespace

int platform_start_audio() {
    const int saved = quiet_stderr();
    const int result = SDL_InitSubSystem(SDL_INIT_AUDIO);
    restore_stderr(saved);
    return result;
}

// A desktop without a usable sound device plays on without sound: it says so once, and SDL's
// dummy driver then takes the mixer's buffers at the device's pace, so the game runs as it would
// with sound. The user's choice of driver is put back for anything started later.
int platform_open_audio(SDL_AudioSpec *desired, SDL_AudioSpec *obtained) {
    const int saved = quiet_stderr();
    const int result = SDL_OpenAudio(desired, obtained);
    restore_stderr(saved);
    if (result == 0)
        return 0;
    return platform_open_dummy_audio(desired, obtained);
}

SDL_Joystick *platform_open_joystick() {
    return SDL_NumJoysticks() > 0 ? SDL_JoystickOpen(0) : NULL;
}

namespace {

// The handheld's button for a key or a gamepad button, NO_BUTTON for an event that is not one.
// Keys that only concern the presentation are acted on here.
Uint8 event_button(const SDL_Event *event) {
    switch (event->type) {
    case SDL_KEYDOWN:
    case SDL_KEYUP:
        if (event->key.keysym.sym == SDLK_F11) {
            if (event->type == SDL_KEYDOWN)
                toggle_fullscreen();
            return NO_BUTTON;
        }
        return key_button(event->key.keysym.sym);
    default:
        return pad_button(event->jbutton.button);
    }
}

// A window coordinate as one of the game's screen: -1 for every point before the picture (in
// the border), which division alone would round to the first row or column.
int screen_point(int at, int offset) {
    const int d = at - offset;
    return d < 0 ? -1 : d / view.scale;
}

// The button of the left mouse button's press or release at window coordinates (x, y), NO_BUTTON
// for one that hits no lamp. The release is the one of the button that was pressed, wherever the
// pointer has gone since.
Uint8 pointer_event_button(bool down, int x, int y) {
    if (!down) {
        const Uint8 released = pointer_button;
        pointer_button = NO_BUTTON;
        return released;
    }
    pointer_button = platform_button_at(screen_point(x, view.x), screen_point(y, view.y));
    return pointer_button;
}

} // namespace

int platform_poll_event(SDL_Event *event) {
    while (SDL_PollEvent(event)) {
        switch (event->type) {
        case SDL_KEYDOWN:
        case SDL_KEYUP:
        case SDL_JOYBUTTONDOWN:
        case SDL_JOYBUTTONUP: {
            const Uint8 button = event_button(event);
            const bool down = event->type == SDL_KEYDOWN || event->type == SDL_JOYBUTTONDOWN;
            if (button == NO_BUTTON)
                continue;
            platform_button_event(event, down, button);
            return 1;
        }
        case SDL_MOUSEBUTTONDOWN:
        case SDL_MOUSEBUTTONUP: {
            if (!window_style.pointer)
                continue;
            // The left button alone; the wheel and the other buttons press nothing.
            if (event->button.button != SDL_BUTTON_LEFT)
                continue;
            const bool down = event->type == SDL_MOUSEBUTTONDOWN;
            const Uint8 button = pointer_event_button(down, event->button.x, event->button.y);
            if (button == NO_BUTTON)
                continue;
            platform_button_event(event, down, button);
            return 1;
        }
        case SDL_MOUSEMOTION:
            // The game hides the pointer; where there is one it shows again once the mouse moves
            // over the window, since the lamps can be clicked.
            if (window_style.pointer)
                SDL_ShowCursor(SDL_ENABLE);
            continue;
        case SDL_VIDEORESIZE:
            resize_window(event->resize.w, event->resize.h);
            continue;
        case SDL_VIDEOEXPOSE:
            if (shadow)
                platform_present(shadow);
            continue;
        default:
            return 1;
        }
    }
    return 0;
}
