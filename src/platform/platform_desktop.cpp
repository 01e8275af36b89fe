// A desktop: keys (and a gamepad, if one is connected) arrive as the handheld's joystick buttons,
// as does a click on a lamp, and the game's 320x240 display is shown integer-scaled with sharp
// pixels in a window that F11 switches to full screen.
#include "platform/platform.h"
#include "platform/pointer.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <stdint.h>
#include <unistd.h>

const bool platform_joystick_required = false;

namespace {

const int DEFAULT_SCALE = 3;
const Uint8 NO_BUTTON = POINTER_MISS;

SDL_Surface *window = NULL; // what SDL shows
SDL_Surface *shadow = NULL; // the display the game draws on
int scale = 0;

// The main loop applies the volume step once per frame, after all of the frame's events, so a key
// that goes down and up within one frame (a normal tap) would change nothing; and a click's press
// and release often come together. The release of such a button pressed in this frame is held
// back and delivered first in the next one, so that every press is seen held for a frame.
struct HeldRelease {
    Uint8 button;
    bool pressed_this_frame;
    bool release_held; // released in the frame of its press
    bool release_due;  // to be delivered at the start of this frame
};
// The volume buttons, from keys and gamepads; then the lamps' buttons, from the pointer (a lamp
// key is not held back).
HeldRelease held[] = {
    {BUTTON_VOLUME_UP, false, false, false}, {BUTTON_VOLUME_DOWN, false, false, false},
    {BUTTON_A, false, false, false},         {BUTTON_B, false, false, false},
    {BUTTON_X, false, false, false},         {BUTTON_Y, false, false, false}};
const int HELD_COUNT = sizeof held / sizeof held[0];
HeldRelease *const volume_held = held;
const int VOLUME_HELD_COUNT = 2;
HeldRelease *const pointer_held = held + VOLUME_HELD_COUNT;
const int POINTER_HELD_COUNT = HELD_COUNT - VOLUME_HELD_COUNT;
bool frame_over = false; // the last poll found no event: the next one belongs to a new frame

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
    case SDLK_RETURN:
    case SDLK_KP_ENTER:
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

// A gamepad's buttons by position, as the common Linux pads number them: bottom, right, left,
// top face buttons, then the shoulders and Start.
Uint8 pad_button(Uint8 button) {
    switch (button) {
    case 0:
        return BUTTON_X; // bottom
    case 1:
        return BUTTON_B; // right
    case 2:
        return BUTTON_A; // left
    case 3:
        return BUTTON_Y; // top
    case 4:
        return BUTTON_VOLUME_DOWN;
    case 5:
        return BUTTON_VOLUME_UP;
    case 7:
        return BUTTON_START;
    default:
        return NO_BUTTON;
    }
}

int choose_scale(int w, int h) {
    // Before the first mode is set SDL reports the desktop's size (0 when the driver cannot).
    const SDL_VideoInfo *info = SDL_GetVideoInfo();
    int s = DEFAULT_SCALE;
    if (info && info->current_w > 0 && info->current_h > 0)
        s = std::min(s, std::min(info->current_w / w, info->current_h / h));
    return std::max(s, 1);
}

template <typename Pixel> void scale_pixels(const SDL_Surface *src, SDL_Surface *dst, int s) {
    const size_t out_bytes = static_cast<size_t>(src->w) * s * sizeof(Pixel);
    for (int y = 0; y < src->h; ++y) {
        const Pixel *in = reinterpret_cast<const Pixel *>(static_cast<const Uint8 *>(src->pixels) +
                                                          y * src->pitch);
        Uint8 *first = static_cast<Uint8 *>(dst->pixels) + y * s * dst->pitch;
        Pixel *out = reinterpret_cast<Pixel *>(first);
        if (s == 3) {
            for (int x = 0; x < src->w; ++x, out += 3) {
                const Pixel p = in[x];
                out[0] = p;
                out[1] = p;
                out[2] = p;
            }
        } else {
            for (int x = 0; x < src->w; ++x)
                for (int k = 0; k < s; ++k)
                    *out++ = in[x];
        }
        for (int k = 1; k < s; ++k)
            std::memcpy(first + k * dst->pitch, first, out_bytes);
    }
}

void scale_bytes(const SDL_Surface *src, SDL_Surface *dst, int s) {
    const int bpp = src->format->BytesPerPixel;
    const size_t out_bytes = static_cast<size_t>(src->w) * s * bpp;
    for (int y = 0; y < src->h; ++y) {
        const Uint8 *in = static_cast<const Uint8 *>(src->pixels) + y * src->pitch;
        Uint8 *first = static_cast<Uint8 *>(dst->pixels) + y * s * dst->pitch;
        Uint8 *out = first;
        for (int x = 0; x < src->w; ++x, in += bpp)
            for (int k = 0; k < s; ++k, out += bpp)
                std::memcpy(out, in, bpp);
        for (int k = 1; k < s; ++k)
            std::memcpy(first + k * dst->pitch, first, out_bytes);
    }
}

} // namespace

void platform_scale(const SDL_Surface *src, SDL_Surface *dst, int s) {
    switch (src->format->BytesPerPixel) {
    case 2:
        scale_pixels<uint16_t>(src, dst, s);
        break;
    case 4:
        scale_pixels<uint32_t>(src, dst, s);
        break;
    default:
        scale_bytes(src, dst, s);
        break;
    }
}

SDL_Surface *platform_set_mode(int w, int h, int bpp, Uint32 flags) {
    if (scale == 0)
        scale = choose_scale(w, h);
    // The game asks for full screen; on a desktop it starts in a window and F11 switches. Whether
    // it is full screen now is read from the surface SDL shows: when SDL's video has been shut
    // down and started again in between (tests do), the old window is gone.
    const SDL_Surface *shown = SDL_GetVideoSurface();
    const Uint32 window_flags = (flags & ~(SDL_FULLSCREEN | SDL_HWSURFACE | SDL_DOUBLEBUF)) |
                                (shown ? shown->flags & SDL_FULLSCREEN : 0);
    window = SDL_SetVideoMode(w * scale, h * scale, bpp, window_flags);
    if (!window)
        return NULL;
    SDL_WM_SetCaption("Quartone", "Quartone");
    const SDL_PixelFormat *f = window->format;
    if (shadow &&
        (shadow->w != w || shadow->h != h || shadow->format->BitsPerPixel != f->BitsPerPixel)) {
        SDL_FreeSurface(shadow);
        shadow = NULL;
    }
    if (!shadow)
        shadow = SDL_CreateRGBSurface(SDL_SWSURFACE, w, h, f->BitsPerPixel, f->Rmask, f->Gmask,
                                      f->Bmask, f->Amask);
    return shadow;
}

int platform_present(SDL_Surface *screen) {
    if (screen != shadow || !window)
        return SDL_Flip(screen);
    if (shadow->format->BytesPerPixel == 1 && shadow->format->palette)
        SDL_SetColors(window, shadow->format->palette->colors, 0, shadow->format->palette->ncolors);
    if (SDL_MUSTLOCK(window) && SDL_LockSurface(window) < 0)
        return -1;
    platform_scale(shadow, window, scale);
    if (SDL_MUSTLOCK(window))
        SDL_UnlockSurface(window);
    return SDL_Flip(window);
}

namespace {

void toggle_fullscreen() {
    if (!window || SDL_WM_ToggleFullScreen(window))
        return;
    // The driver cannot switch in place: set the mode again with the other flag.
    const Uint32 flags = window->flags ^ SDL_FULLSCREEN;
    SDL_Surface *again = SDL_SetVideoMode(window->w, window->h, window->format->BitsPerPixel,
                                          flags & ~(SDL_HWSURFACE | SDL_DOUBLEBUF));
    if (again)
        window = again;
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
    int result = SDL_OpenAudio(desired, obtained);
    restore_stderr(saved);
    if (result == 0)
        return 0;
    std::fputs("No sound device: playing without sound\n", stderr);
    const char *chosen = std::getenv("SDL_AUDIODRIVER");
    char *before = chosen ? strdup(chosen) : 0;
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    result = SDL_InitSubSystem(SDL_INIT_AUDIO);
    if (result == 0)
        result = SDL_OpenAudio(desired, obtained);
    if (before)
        setenv("SDL_AUDIODRIVER", before, 1);
    else
        unsetenv("SDL_AUDIODRIVER");
    std::free(before);
    return result;
}

SDL_Joystick *platform_open_joystick() {
    return SDL_NumJoysticks() > 0 ? SDL_JoystickOpen(0) : NULL;
}

namespace {

void button_event(SDL_Event *event, bool down, Uint8 button) {
    event->jbutton.type = down ? SDL_JOYBUTTONDOWN : SDL_JOYBUTTONUP;
    event->jbutton.which = 0;
    event->jbutton.button = button;
    event->jbutton.state = down ? SDL_PRESSED : SDL_RELEASED;
}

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

// False when the event is the release of one of the `count` buttons from `first` that waits for
// the next frame; any other event passes.
bool pass_release(HeldRelease *first, int count, Uint8 button, bool down) {
    for (HeldRelease *h = first; h < first + count; ++h) {
        if (h->button != button)
            continue;
        if (down) {
            h->pressed_this_frame = true;
        } else if (h->pressed_this_frame) {
            h->release_held = true;
            return false;
        }
    }
    return true;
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
    const int s = scale > 0 ? scale : 1;
    pointer_button = platform_button_at(x / s, y / s);
    return pointer_button;
}

} // namespace

int platform_poll_event(SDL_Event *event) {
    if (frame_over) {
        frame_over = false;
        for (int i = 0; i < HELD_COUNT; ++i) {
            held[i].pressed_this_frame = false;
            held[i].release_due = held[i].release_held;
            held[i].release_held = false;
        }
    }
    for (int i = 0; i < HELD_COUNT; ++i) {
        if (held[i].release_due) {
            held[i].release_due = false;
            button_event(event, false, held[i].button);
            return 1;
        }
    }
    while (SDL_PollEvent(event)) {
        switch (event->type) {
        case SDL_KEYDOWN:
        case SDL_KEYUP:
        case SDL_JOYBUTTONDOWN:
        case SDL_JOYBUTTONUP: {
            const Uint8 button = event_button(event);
            const bool down = event->type == SDL_KEYDOWN || event->type == SDL_JOYBUTTONDOWN;
            if (button == NO_BUTTON || !pass_release(volume_held, VOLUME_HELD_COUNT, button, down))
                continue;
            button_event(event, down, button);
            return 1;
        }
        case SDL_MOUSEBUTTONDOWN:
        case SDL_MOUSEBUTTONUP: {
            // The left button alone; the wheel and the other buttons press nothing.
            if (event->button.button != SDL_BUTTON_LEFT)
                continue;
            const bool down = event->type == SDL_MOUSEBUTTONDOWN;
            const Uint8 button = pointer_event_button(down, event->button.x, event->button.y);
            if (button == NO_BUTTON ||
                !pass_release(pointer_held, POINTER_HELD_COUNT, button, down))
                continue;
            button_event(event, down, button);
            return 1;
        }
        case SDL_MOUSEMOTION:
            // The game hides the pointer; on a desktop it shows again once the mouse moves over
            // the window, since the lamps can be clicked.
            SDL_ShowCursor(SDL_ENABLE);
            continue;
        case SDL_VIDEOEXPOSE:
            if (shadow)
                platform_present(shadow);
            continue;
        default:
            return 1;
        }
    }
    frame_over = true;
    return 0;
}
