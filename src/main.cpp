#include "main.h"

#include "audio.h"
#include "board_layout.h"
#include "fatal.h"
#include "game.h"
#include "platform/platform.h"
#include "reports.h"
#include "timer.h"
#include "video.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <pthread.h>
#include <sys/time.h>
#include <time.h>
#include <unistd.h>

SDL_Joystick *joystick = NULL;
void *mem_map = NULL;
int32_t volume_step = 0;

namespace {

// Where the console goes when the game ends, and the memory window it maps. Set by the build;
// an empty launcher or device means there is none (a desktop).
const char *const LAUNCHER = QUARTONE_LAUNCHER;
const char *const LAUNCHER_DIR = QUARTONE_LAUNCHER_DIR;
const char *const MEMORY_DEVICE = QUARTONE_MEMORY_DEVICE;

const int32_t VOLUME_STEP = 5;
const int32_t VOLUME_MAX = 256;
const int32_t SPLASH_FRAMES = 10;
const int32_t BAR_FRAMES = 5;
// A fatal signal's exit chain takes milliseconds; this long without the launcher means it is stuck.
const unsigned CHAIN_SECONDS = 10;

pthread_t main_thread;
volatile sig_atomic_t main_parked = 0;

// Holds the main thread while another thread's fatal signal runs the exit chain, so that the
// main loop cannot draw or poll on an SDL that is being shut down. It runs with every signal
// blocked (park_main_thread sets its mask), so nothing wakes it: the launcher's exec, or the end
// of the process, ends it.
void park(int) {
    main_parked = 1;
    for (;;)
        pause();
}

// A fault on the audio thread: the main thread is parked first (waiting at most a second) and
// the chain then runs here, on the faulting thread.
void park_main_thread() {
    if (pthread_equal(pthread_self(), main_thread))
        return;
    struct sigaction action;
    std::memset(&action, 0, sizeof action);
    action.sa_handler = park;
    sigfillset(&action.sa_mask);
    sigaction(SIGUSR1, &action, NULL);
    if (pthread_kill(main_thread, SIGUSR1) != 0)
        return;
    const timespec pause_ms = {0, 1000000};
    for (int i = 0; i < 1000 && !main_parked; ++i)
        nanosleep(&pause_ms, NULL);
}

volatile sig_atomic_t fatal_number = 0;

// The exit chain did not end within CHAIN_SECONDS of a fatal signal: the fault came where the
// chain cannot run (inside the C library's allocator, whose lock the chain then waits for). The
// console is handed to the launcher all the same; without one the process ends as the chain
// would have ended it.
void chain_stuck(int) {
    static const char line[] = "Exit chain stuck: starting the launcher\n";
    if (write(STDERR_FILENO, line, sizeof line - 1) < 0) {
        // Nowhere to report it: the launcher matters more.
    }
    platform_run_launcher_now(LAUNCHER, LAUNCHER_DIR);
    _exit(-fatal_number);
}

// Started by a fatal signal; stopped just before the launcher replaces the process, which would
// otherwise inherit the alarm. The alarm reaches the thread that runs the chain, even the audio
// thread, which SDL starts with the alarm blocked.
void start_chain_watchdog(int sig) {
    fatal_number = sig;
    struct sigaction action;
    std::memset(&action, 0, sizeof action);
    action.sa_handler = chain_stuck;
    sigfillset(&action.sa_mask);
    sigaction(SIGALRM, &action, NULL);
    sigset_t alarm_only;
    sigemptyset(&alarm_only);
    sigaddset(&alarm_only, SIGALRM);
    pthread_sigmask(SIG_UNBLOCK, &alarm_only, NULL);
    alarm(CHAIN_SECONDS);
}

// Whether a signal is the fault of the thread that receives it (the kernel's, for an instruction
// that cannot go on), not one sent from outside (kill, raise) or a quit from the keyboard.
bool is_own_fault(int sig, const siginfo_t *info) {
    return (sig == SIGSEGV || sig == SIGBUS || sig == SIGFPE || sig == SIGILL) && info->si_code > 0;
}

volatile sig_atomic_t chain_started = 0;

// A crash still ends through the exit chain: report the signal, shut SDL down (the handlers
// then leave SDL alone) and exit with the negated signal number. The chain runs once. A fatal
// signal from outside while it runs is spent without effect; a fault of another thread's own
// ends the process the ordinary way (its instruction runs again with the default action), as
// does a fault inside the chain itself, whose thread blocks it.
void fatal_signal(int sig, siginfo_t *info, void *) {
    if (chain_started) {
        if (is_own_fault(sig, info))
            signal(sig, SIG_DFL);
        return;
    }
    chain_started = 1;
    start_chain_watchdog(sig);
    const char *name = "Unknown";
    switch (sig) {
    case SIGSEGV:
        name = "Segmentation Fault";
        break;
    case SIGBUS:
        name = "Bus Error";
        break;
    case SIGFPE:
        name = "Floating Point Exception";
        break;
    case SIGQUIT:
        name = "Keyboard Quit";
        break;
    case SIGABRT:
        name = "Aborted";
        break;
    case SIGILL:
        name = "Illegal Instruction";
        break;
    default:
        break;
    }
    std::fprintf(stderr, "Fatal signal: %s\n", name);
    park_main_thread();
    // A fault inside a region under SDL's audio lock (nested twice at most) would leave the lock
    // held, and SDL_Quit would wait for an audio thread that waits for the lock. Unlocking a lock
    // that this thread does not hold does nothing.
    if (SDL_WasInit(SDL_INIT_AUDIO)) {
        SDL_UnlockAudio();
        SDL_UnlockAudio();
    }
    SDL_Quit();
    std::exit(-sig);
}

void install_fatal_signals() {
    main_thread = pthread_self();
    struct sigaction action;
    std::memset(&action, 0, sizeof action);
    action.sa_sigaction = fatal_signal;
    action.sa_flags = SA_SIGINFO;
    // The thread that runs the chain blocks every other signal but the watchdog's alarm, so that
    // none can take it over (a stray user signal would park it, a second quit would end it).
    sigfillset(&action.sa_mask);
    sigdelset(&action.sa_mask, SIGALRM);
    const int signals[] = {SIGSEGV, SIGBUS, SIGFPE, SIGQUIT, SIGABRT, SIGILL};
    for (size_t i = 0; i < sizeof signals / sizeof signals[0]; ++i)
        sigaction(signals[i], &action, NULL);
}

// Signals that must not end the game outside its exit chain. A closed standard output (the game
// piped into a program that has ended) must not turn a report or a quit into a death by SIGPIPE:
// writes fail quietly instead. The user signals mean nothing to the game and are ignored, so a
// stray one cannot drop the console to a dead screen; SIGUSR1 is still the game's own for holding
// the main thread while a crash on the audio thread runs the chain (its handler is set then).
// The launcher gets them back as they were.
void ignore_signals() {
    signal(SIGPIPE, SIG_IGN);
    signal(SIGUSR1, SIG_IGN);
    signal(SIGUSR2, SIG_IGN);
}

// A hang-up ends the game as a termination does: once SDL's video runs, both become a quit event
// (before that, both end the process at once). A game started with hang-ups ignored (under
// nohup) keeps ignoring them.
void hang_up_as_terminate() {
    struct sigaction hup, term;
    if (sigaction(SIGHUP, NULL, &hup) == 0 && hup.sa_handler == SIG_IGN)
        return;
    if (sigaction(SIGTERM, NULL, &term) == 0)
        sigaction(SIGHUP, &term, NULL);
}

void show_splash(SDL_Surface *screen) {
    std::puts("Loading image: data/splash.png");
    SDL_Surface *splash = video_load_image("data/splash.png", 0, 0);
    SDL_UpperBlit(splash, NULL, screen, NULL);
    video_flip();
    std::puts("Free image: data/splash.png");
    SDL_FreeSurface(splash);
}

void seed_random() {
    timeval now = {0, 0};
    gettimeofday(&now, NULL);
    srand(static_cast<unsigned>(now.tv_sec | now.tv_usec));
}

// Holds the splash until ten frames have passed since pacing began; only a quit acts here.
void splash_wait() {
    int32_t splash_frames = SPLASH_FRAMES;
    SDL_Event event;
    while (splash_frames > 0) {
        while (platform_poll_event(&event))
            if (event.type == SDL_QUIT)
                std::exit(0);
        splash_frames -= timer_wait();
    }
}

// Folds one event into the frame's input; false when the program is to end.
bool handle_event(const SDL_Event &event, Input &input) {
    switch (event.type) {
    case SDL_JOYBUTTONDOWN:
        switch (event.jbutton.button) {
        case BUTTON_START:
            return false;
        case BUTTON_A:
            input |= INPUT_A;
            break;
        case BUTTON_B:
            input |= INPUT_B;
            break;
        case BUTTON_X:
            input |= INPUT_X;
            break;
        case BUTTON_Y:
            input |= INPUT_Y;
            break;
        case BUTTON_VOLUME_UP:
            volume_step = VOLUME_STEP;
            break;
        case BUTTON_VOLUME_DOWN:
            volume_step = -VOLUME_STEP;
            break;
        default:
            break;
        }
        break;
    case SDL_JOYBUTTONUP:
        if (event.jbutton.button == BUTTON_VOLUME_UP || event.jbutton.button == BUTTON_VOLUME_DOWN)
            volume_step = 0;
        break;
    case SDL_QUIT:
        return false;
    default:
        break;
    }
    return true;
}

void apply_volume_step(Input &input) {
    if (volume_step == 0)
        return;
    int32_t v = atomic16_load(&audio_volume) + volume_step;
    if (v < 0)
        v = 0;
    if (v > VOLUME_MAX)
        v = VOLUME_MAX;
    atomic16_store(&audio_volume, static_cast<uint16_t>(v));
    input |= INPUT_VOLUME;
}

// The volume bar: a black box with the level inside, green at low volume and red at full.
void draw_volume_bar(SDL_Surface *screen) {
    SDL_Rect box = {VOLUME_BAR_X, VOLUME_BAR_Y, VOLUME_BAR_WIDTH, VOLUME_BAR_HEIGHT};
    SDL_FillRect(screen, &box, 0);
    const uint16_t volume = atomic16_load(&audio_volume);
    SDL_Rect level = {static_cast<Sint16>(box.x + VOLUME_LEVEL_INSET),
                      static_cast<Sint16>(box.y + VOLUME_LEVEL_INSET), volume, VOLUME_LEVEL_HEIGHT};
    const Uint8 red = static_cast<Uint8>((volume * 255u) >> 8);
    const Uint8 green = static_cast<Uint8>(-red);
    SDL_FillRect(screen, &level, SDL_MapRGB(screen->format, red, green, 0));
}

} // namespace

void main_exit_to_menu() {
    alarm(0); // a fatal signal's watchdog, if any
    platform_unmap_memory(mem_map);
    mem_map = NULL;
    platform_run_launcher(LAUNCHER, LAUNCHER_DIR);
}

void main_close_joystick() {
    // After a fatal signal SDL's joystick bookkeeping is gone with the rest of SDL.
    if (joystick && SDL_WasInit(SDL_INIT_JOYSTICK))
        SDL_JoystickClose(joystick);
    joystick = NULL;
}

int main() {
    platform_keep_standard_streams();
    ignore_signals();
    std::puts("Quartone - repeat the lamps, one step longer every round");
    if (std::atexit(main_exit_to_menu) != 0)
        main_exit_to_menu();
    mem_map = platform_map_memory(MEMORY_DEVICE);

    if (SDL_Init(SDL_INIT_JOYSTICK) != 0)
        fatal(REPORT_MAIN, REPORT_MAIN_SDL_INIT);
    install_fatal_signals();
    joystick = platform_open_joystick();
    if (!joystick && platform_joystick_required)
        fatal(REPORT_MAIN, REPORT_MAIN_JOYSTICK);
    std::atexit(main_close_joystick);

    SDL_Surface *screen = video_init(1);
    hang_up_as_terminate();
    SDL_ShowCursor(0);
    show_splash(screen);

    timer_set_fps(10);
    audio_init();
    game_init();
    seed_random();
    splash_wait();

    Input input = 0; // every flag, bit 4 included, starts clear
    int32_t bar_frames = 0;
    SDL_Event event;
    for (;;) {
        input &= static_cast<Input>(
            ~(INPUT_VOLUME | INPUT_SPARE5 | INPUT_Y | INPUT_X | INPUT_B | INPUT_A));
        while (platform_poll_event(&event))
            if (!handle_event(event, input))
                return 0;
        apply_volume_step(input);

        const int32_t frames = timer_wait();
        game_update(&input, frames);
        game_draw(screen);
        if (input & INPUT_VOLUME) {
            bar_frames = BAR_FRAMES - frames;
            draw_volume_bar(screen);
        } else if (bar_frames > 0) {
            bar_frames -= frames;
            draw_volume_bar(screen);
        }
        video_flip();
    }
}
