// A web page: the game's 320x240 display is drawn into the page's canvas, which the page enlarges
// with sharp pixels; keys, taps and clicks on the lamps and the page's own buttons arrive from the
// page's script (web/web.js) as the handheld's buttons.
#include "platform/platform.h"
#include "platform/platform_shared.h"

#include "platform/pointer.h"

#include <emscripten.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

// What the page's script (web/web.js) does for this layer, and calls in it.
extern "C" {
// Sizes the page's canvas to the game's display.
void web_video_size(int width, int height);
// Shows a frame: `width` x `height` pixels of 4 bytes each, red, green, blue, alpha, of which
// only the rectangle of `w` x `h` pixels at (`x`, `y`) differs from the frame shown before (none
// when it is empty). The page reads the pixels where they lie, so they must stay there until the
// next call.
void web_video_present(const Uint8 *rgba, int width, int height, int x, int y, int w, int h);
// Whether the browser has painted the frame last put on the canvas (always, while the page is
// hidden: it paints nothing then).
int web_video_painted(void);
// Returns once it has; other events of the page are handled meanwhile.
void web_video_wait(void);
// The master volume the page carries over from the game before (0 to 256), or -1 for none.
int web_volume_kept(void);
// Called as the game's exit chain begins, with the master volume it ends with.
void web_game_ending(int volume);
// Called when the game changes as the player sees it: what it is doing ("idle", "showing" or
// "repeating"), the two counters, and the steps repeated in a game that has just ended (-1 in
// every other call). The page keeps the best game and puts the changes into words.
void web_progress(const char *doing, int how_far, int how_long, int ended_with);
// Called by web.js: a button of the handheld's numbering went down (1) or up (0).
void web_button(int button, int down);
// Called by web.js: the pointer went down (1) or up (0) at (x, y) on the game's display.
void web_pointer(int x, int y, int down);
}

const bool platform_joystick_required = false;
const bool platform_counts_taps = true;

namespace {

SDL_Surface *screen = NULL;
Uint8 *rgba = NULL; // the frame as the canvas takes it, the last one shown
bool shown = false; // the canvas shows what rgba holds (not so after its size is set)

// Button events from the page, in order, kept until the main loop polls for them.
struct ButtonEvent {
    Uint8 button;
    bool down;
};
const int QUEUE_SIZE = 64;
ButtonEvent queue[QUEUE_SIZE];
int queue_head = 0, queue_count = 0;
Uint32 held = 0;                     // one bit per button down once the queue has been played out
Uint8 pointer_button = POINTER_MISS; // the button the pointer holds down
bool exiting = false;                // the exit chain has begun

// The game as the page last heard of it: main reports it after every update, and the page hears
// only of changes.
int told_doing = -1;
int32_t told_far = -1, told_long = -1;

int count_bits(Uint32 bits) {
    int n = 0;
    for (; bits; bits &= bits - 1)
        ++n;
    return n;
}

// A lost press is a key that did nothing; a lost release holds a button down for ever (the volume
// runs to its end). So the queue keeps room for the release of every button held: a press that
// would take that room is dropped, and with it the release that belongs to it.
void push(Uint8 button, bool down) {
    const Uint32 bit = 1u << button;
    if (down) {
        if (queue_count + 1 + count_bits(held | bit) > QUEUE_SIZE)
            return;
        held |= bit;
    } else {
        // Its press was dropped, or it was never pressed. (A full queue cannot be written past;
        // the room kept above means a release never finds it full.)
        if (!(held & bit) || queue_count == QUEUE_SIZE)
            return;
        held &= ~bit;
    }
    ButtonEvent &e = queue[(queue_head + queue_count) % QUEUE_SIZE];
    e.button = button;
    e.down = down;
    ++queue_count;
}

// The exit chain has begun: the page keeps the last frame on the canvas (the chain's black
// frames are not shown) under "Play again".
void chain_begun() {
    exiting = true;
}

// Brings rgba up to the display's frame and gives the rectangle in which it changed (empty when
// nothing did). The display's pixels lie in memory as the canvas takes them, red first; only the
// alpha byte, which the display leaves unused, must be made opaque. Most frames change a lamp,
// a counter or nothing: a row is only compared up to its first and from its last change, and
// only what lies between is written.
void take_frame(SDL_Rect *changed) {
    const int w = screen->w, h = screen->h;
    int left = w, right = 0, top = h, bottom = 0;
    for (int y = 0; y < h; ++y) {
        const Uint32 *in = reinterpret_cast<const Uint32 *>(
            static_cast<const Uint8 *>(screen->pixels) + y * screen->pitch);
        Uint32 *out = reinterpret_cast<Uint32 *>(rgba) + y * w;
        int first = 0, last = w;
        if (shown) {
            while (first < w && out[first] == (in[first] | 0xFF000000u))
                ++first;
            if (first == w)
                continue;
            while (out[last - 1] == (in[last - 1] | 0xFF000000u))
                --last;
        }
        for (int x = first; x < last; ++x)
            out[x] = in[x] | 0xFF000000u;
        if (first < left)
            left = first;
        if (last > right)
            right = last;
        if (y < top)
            top = y;
        bottom = y + 1;
    }
    shown = true;
    changed->x = Sint16(bottom > top ? left : 0);
    changed->y = Sint16(bottom > top ? top : 0);
    changed->w = Uint16(bottom > top ? right - left : 0);
    changed->h = Uint16(bottom > top ? bottom - top : 0);
}

} // namespace

SDL_Surface *platform_set_mode(int width, int height, int bpp, Uint32 flags) {
    (void)bpp;
    (void)flags;
    // Registered after video_free, which video_init registers before it sets the mode, and so run
    // before it.
    static bool registered = false;
    if (!registered) {
        registered = true;
        std::atexit(chain_begun);
    }
    // The page shows 8 bits a channel: the game draws as on a desktop's 32-bit display, with the
    // channels in the canvas's order.
    if (screen && (screen->w != width || screen->h != height)) {
        SDL_FreeSurface(screen);
        screen = NULL;
    }
    if (!screen) {
        screen = SDL_CreateRGBSurface(SDL_SWSURFACE, width, height, 32, 0xFF, 0xFF00, 0xFF0000, 0);
        std::free(rgba);
        rgba = screen ? static_cast<Uint8 *>(std::malloc(size_t(width) * height * 4)) : NULL;
        if (screen && !rgba) {
            SDL_FreeSurface(screen);
            screen = NULL;
            SDL_Error(SDL_ENOMEM);
        }
        if (!screen)
            return NULL;
    }
    web_video_size(width, height);
    shown = false;
    return screen;
}

int platform_present(SDL_Surface *surface) {
    if (surface != screen || !rgba)
        return -1;
    // On the way out the canvas keeps the game's last frame, its counters with it, under the
    // page's "Play again"; the handheld and the desktop blank their screens then.
    if (exiting)
        return 0;
    SDL_Rect changed;
    take_frame(&changed);
    // The desktop shows every frame it draws: the page puts a frame on the canvas only once the
    // browser has painted the one before. That wait comes here rather than after each frame, so
    // that it falls into the game's sleep between frames and a frame that keeps pace never waits.
    if (!web_video_painted())
        web_video_wait();
    web_video_present(rgba, screen->w, screen->h, changed.x, changed.y, changed.w, changed.h);
    return 0;
}

int platform_start_audio() {
    return SDL_InitSubSystem(SDL_INIT_AUDIO);
}

// A browser without Web Audio plays on in silence, as a desktop without a sound device does (the
// page's dummy driver never asks the game for its sound).
int platform_open_audio(SDL_AudioSpec *desired, SDL_AudioSpec *obtained) {
    if (SDL_OpenAudio(desired, obtained) == 0)
        return 0;
    return platform_open_dummy_audio(desired, obtained);
}

void platform_mixer_state(void *state, size_t size, const Uint16 *volume) {
    sdl_web_mix_ahead_state(state, size, volume, sizeof *volume);
}

SDL_Joystick *platform_open_joystick() {
    return NULL;
}

// The page runs on one thread of the browser's, which sends it no signals, and has no launcher:
// "Play again" reloads it.
void platform_ignore_stray_signals() {}

void platform_handle_faults(const char *, const char *) {}

void platform_end_signals_as_quit() {}

void platform_run_launcher(const char *, const char *) {}

void platform_run_launcher_now(const char *, const char *) {}

// The C library's line, with the program's name as the other targets print it.
void platform_report(int errnum, const char *file, unsigned line, const char *name,
                     const char *text) {
    std::fflush(stdout);
    std::fprintf(stderr, "quartone:%s:%u: ", file, line);
    if (name)
        std::fprintf(stderr, "%s: ", name);
    std::fputs(text, stderr);
    if (errnum)
        std::fprintf(stderr, ": %s", std::strerror(errnum));
    std::fputc('\n', stderr);
    std::fflush(stderr);
}

// The master volume of the game before "Play again", which the page keeps for the tab.
int platform_kept_volume() {
    return web_volume_kept();
}

void platform_keep_volume(int volume) {
    web_game_ending(volume);
}

int platform_poll_event(SDL_Event *event) {
    if (queue_count > 0) {
        const ButtonEvent e = queue[queue_head];
        queue_head = (queue_head + 1) % QUEUE_SIZE;
        --queue_count;
        platform_button_event(event, e.down, e.button);
        return 1;
    }
    return 0;
}

EMSCRIPTEN_KEEPALIVE void web_button(int button, int down) {
    if (button >= 0 && button < 32)
        push(Uint8(button), down != 0);
}

EMSCRIPTEN_KEEPALIVE void web_pointer(int x, int y, int down) {
    if (down) {
        if (pointer_button != POINTER_MISS)
            return;
        pointer_button = platform_button_at(x, y);
        if (pointer_button != POINTER_MISS)
            push(pointer_button, true);
    } else if (pointer_button != POINTER_MISS) {
        push(pointer_button, false);
        pointer_button = POINTER_MISS;
    }
}

void platform_take_arguments(int, char **) {}

void platform_progress(int doing, int32_t how_far, int32_t how_long, int32_t ended_with) {
    if (doing == told_doing && how_far == told_far && how_long == told_long && ended_with < 0)
        return;
    told_doing = doing;
    told_far = how_far;
    told_long = how_long;
    const char *const name = doing == PROGRESS_SHOWING     ? "showing"
                             : doing == PROGRESS_REPEATING ? "repeating"
                                                           : "idle";
    web_progress(name, how_far, how_long, ended_with);
}
