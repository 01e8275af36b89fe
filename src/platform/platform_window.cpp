// The presentation that a desktop and today's ARM Linux handhelds share, over an SDL that shows
// a window or a whole screen: the game's 320x240 display is shown with sharp pixels, enlarged by
// the largest whole factor that fits (platform_scale.cpp) and centred on black. What sets the
// targets apart is their WindowStyle (platform_window.h): a desktop shows a window that starts at
// 3x where the desktop has room and that its user can resize, or, after F11, full screen at the
// desktop's own resolution (9x on 3840x2160), and F11 switches back; a handheld is full screen
// from the start, without a pointer. The keys, the pad and the pointer are in
// platform_window_input.cpp, the sound device in platform_window_sound.cpp.
#include "platform/platform_window.h"
#include "platform/best_game.h"
#include "platform/platform.h"
#include "platform/window_icon.h"

#include <algorithm>

namespace {

SDL_Surface *window = NULL;       // what SDL shows
SDL_Surface *shadow = NULL;       // the display the game draws on
PlatformView view = {1, 0, 0};    // where the picture lies in the window
Uint32 border_black = 0;          // the pixel the borders were cleared with
int desktop_w = 0, desktop_h = 0; // 0 when unknown
int window_w = 0, window_h = 0;   // the size the window has, or has again after full screen
Uint32 mode_flags = 0; // the flags the game asked for, less those the desktop decides itself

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

} // namespace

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

} // namespace

bool window_event(const SDL_Event *event) {
    switch (event->type) {
    case SDL_KEYDOWN:
    case SDL_KEYUP:
        if (event->key.keysym.sym != SDLK_F11)
            return false;
        if (event->type == SDL_KEYDOWN)
            toggle_fullscreen();
        return true;
    case SDL_VIDEORESIZE:
        resize_window(event->resize.w, event->resize.h);
        return true;
    case SDL_VIDEOEXPOSE:
        if (shadow)
            platform_present(shadow);
        return true;
    default:
        return false;
    }
}

PlatformView window_view() {
    return view;
}
