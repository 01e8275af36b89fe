// What every Unix target shares and the page has not: the process's signals (faults end through
// the exit chain, stray signals are ignored, the other endings quit), the hand-over to the
// launcher by exec with every signal as the launcher must find it, and no master volume kept
// between runs. The report line is platform_report.cpp.
#include "platform/platform.h"

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <pthread.h>
#include <time.h>
#include <unistd.h>

namespace {

// The signals the game ignores itself (platform_ignore_stray_signals); the launcher gets them back
// at their default actions.
const int IGNORED_SIGNALS[] = {SIGPIPE, SIGUSR1, SIGUSR2};

// The signals the game was started with ignored (note_inherited_signals).
bool started_ignored[NSIG];

// Stands in for every signal while the launcher is being started. exec sets a caught signal back
// to its default action, so the launcher starts with the defaults all the same, but a signal that
// arrives meanwhile (a second one from outside, or one held back while the exit chain ran) is
// spent here instead of ending the process before the launcher starts.
void until_exec(int) {}

struct sigaction before_exec[NSIG];

// Only calls that are safe in a signal handler.
void start_launcher(const char *launcher, const char *dir) {
    if (chdir(dir) != 0) {
        // The launcher's path is absolute: it is tried all the same.
    }
    struct sigaction quiet;
    std::memset(&quiet, 0, sizeof quiet);
    quiet.sa_handler = until_exec;
    sigemptyset(&quiet.sa_mask);
    quiet.sa_flags = SA_RESTART;
    bool caught[NSIG];
    for (int sig = 1; sig < NSIG; ++sig) {
        caught[sig] = false;
        // Signals the game was started with ignored (a hang-up under nohup) stay ignored; any
        // other that the game or a library ignores goes back to its default action.
        if (sig == SIGKILL || sig == SIGSTOP || sigaction(sig, NULL, &before_exec[sig]) != 0 ||
            (before_exec[sig].sa_handler == SIG_IGN && started_ignored[sig]))
            continue;
        caught[sig] = sigaction(sig, &quiet, NULL) == 0;
    }
    // The exit chain of a fatal signal runs with every other signal blocked, and exec would hand
    // that mask on: the launcher starts with none blocked.
    sigset_t none, blocked;
    sigemptyset(&none);
    sigprocmask(SIG_SETMASK, &none, &blocked);
    execl(launcher, launcher, static_cast<char *>(NULL));
    // Not started: the game ends as it would have without a launcher.
    sigprocmask(SIG_SETMASK, &blocked, NULL);
    for (int sig = 1; sig < NSIG; ++sig)
        if (caught[sig])
            sigaction(sig, &before_exec[sig], NULL);
}

// Notes which signals the game was started with ignored, before it changes any: those alone stay
// ignored in the launcher (a hang-up under nohup); every other signal starts there at its default
// action, whatever the game or a library set meanwhile.
void note_inherited_signals() {
    for (int sig = 1; sig < NSIG; ++sig) {
        struct sigaction action;
        started_ignored[sig] = sigaction(sig, NULL, &action) == 0 && action.sa_handler == SIG_IGN;
    }
}

// A fatal signal's exit chain takes milliseconds; this long without the launcher means it is stuck.
const unsigned CHAIN_SECONDS = 10;

const char *chain_launcher = "";
const char *chain_launcher_dir = "";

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
    platform_run_launcher_now(chain_launcher, chain_launcher_dir);
    _exit(-fatal_number);
}

// Started by a fatal signal; stopped just before the launcher replaces the process, which would
// otherwise inherit the alarm (platform_run_launcher). The alarm reaches the thread that runs the
// chain, even the audio thread, which SDL starts with the alarm blocked.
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
    case SIGTRAP:
        name = "Trace Trap";
        break;
    case SIGSYS:
        name = "Bad System Call";
        break;
    case SIGXFSZ:
        name = "File Size Limit Exceeded";
        break;
#ifdef SIGSTKFLT
    case SIGSTKFLT:
        name = "Stack Fault";
        break;
#endif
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

// Every signal whose default action ends the process with a core dump, a fault of the program's
// own or a quit from the keyboard: each ends as a crash does (fatal_signal).
const int FAULTS[] = {SIGSEGV,
                      SIGBUS,
                      SIGFPE,
                      SIGQUIT,
                      SIGABRT,
                      SIGILL,
                      SIGTRAP,
                      SIGSYS,
                      SIGXFSZ
#ifdef SIGSTKFLT
                      ,
                      SIGSTKFLT
#endif
};

// The signals whose default action ends the process without a fault: a termination, an interrupt
// and a hang-up, the limits and timers that run out (CPU time, the virtual and profiling timers,
// the alarm), a failing power supply, input ready and the real-time signals. Those that the game
// does not ignore itself end it as a termination does.
bool ends_like_termination(int sig) {
    switch (sig) {
    case SIGHUP:
    case SIGXCPU:
    case SIGVTALRM:
    case SIGPROF:
    case SIGALRM:
    case SIGIO:
#ifdef SIGPWR
    case SIGPWR:
#endif
        return true;
    default:
        return sig >= SIGRTMIN && sig <= SIGRTMAX;
    }
}

// Hands the signal on as a termination, which SDL's video makes a quit event: SDL's own handler
// (SDL2's under sdl12-compat too) acts on a termination alone. Sent to the process, so that a
// thread which blocks terminations (SDL's audio thread) passes it on to one that takes it.
void as_termination(int) {
    kill(getpid(), SIGTERM);
}

} // namespace

// The user signals mean nothing to the game and are ignored, so a stray one cannot drop the
// console to a dead screen; SIGUSR1 is still the platform's own for holding the main thread while
// a crash on the audio thread runs the chain (its handler is set then). The launcher gets them
// back as they were (start_launcher).
void platform_ignore_stray_signals() {
    note_inherited_signals();
    for (size_t i = 0; i < sizeof IGNORED_SIGNALS / sizeof IGNORED_SIGNALS[0]; ++i)
        signal(IGNORED_SIGNALS[i], SIG_IGN);
}

void platform_handle_faults(const char *launcher, const char *dir) {
    chain_launcher = launcher;
    chain_launcher_dir = dir;
    main_thread = pthread_self();
    struct sigaction action;
    std::memset(&action, 0, sizeof action);
    action.sa_sigaction = fatal_signal;
    action.sa_flags = SA_SIGINFO;
    // The thread that runs the chain blocks every other signal but the watchdog's alarm, so that
    // none can take it over (a stray user signal would park it, a second quit would end it).
    sigfillset(&action.sa_mask);
    sigdelset(&action.sa_mask, SIGALRM);
    for (size_t i = 0; i < sizeof FAULTS / sizeof FAULTS[0]; ++i)
        sigaction(FAULTS[i], &action, NULL);
}

void platform_end_signals_as_quit() {
    struct sigaction relay;
    std::memset(&relay, 0, sizeof relay);
    relay.sa_handler = as_termination;
    sigemptyset(&relay.sa_mask);
    relay.sa_flags = SA_RESTART;
    for (int sig = 1; sig < NSIG; ++sig) {
        struct sigaction now;
        // Ignored from the start, or taken by SDL or a library below it: left as it is.
        if (!ends_like_termination(sig) || sigaction(sig, NULL, &now) != 0 ||
            now.sa_handler != SIG_DFL)
            continue;
        sigaction(sig, &relay, NULL);
    }
}

void platform_run_launcher(const char *launcher, const char *dir) {
    alarm(0); // a fatal signal's watchdog, if any: the launcher would inherit it
    if (!*launcher)
        return;
    // The launcher replaces the process before exit could flush what is still buffered.
    std::fflush(NULL);
    start_launcher(launcher, dir);
}

void platform_run_launcher_now(const char *launcher, const char *dir) {
    if (*launcher)
        start_launcher(launcher, dir);
}

int platform_kept_volume() {
    return -1;
}

void platform_keep_volume(int) {}

// SDL's own audio thread mixes each buffer as it is played.
void platform_mixer_state(void *, size_t, const Uint16 *) {}
