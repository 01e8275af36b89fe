// What the handheld provides and a desktop lacks, as the game's core calls it: the display mode
// and how a frame reaches the screen, the sound device, the keys as the handheld's buttons, the
// memory window and the launcher, the process's signals and the report line. One file per target
// (platform_<target>.cpp), with platform_shared.cpp for what every target shares and
// platform_unix.cpp for what every target but the page shares, picked by CMake. The platform code
// calls SDL and the C library only, never a module of the game.
#pragma once

#include "platform/buttons.h" // the handheld's buttons that the game reacts to, BUTTON_*

#include <SDL.h>
#include <stddef.h>
#include <stdint.h>

// The command line, first thing. On a desktop "--help" and "--version" print and end the program
// with status 0, any other argument prints the usage on standard error and ends it with status 2,
// and where there is no display to open (neither DISPLAY nor WAYLAND_DISPLAY, and no
// SDL_VIDEODRIVER of the user's) one line says so and the program ends with status 1, rather
// than letting SDL draw into the terminal. The handhelds and the page ignore it.
void platform_take_arguments(int argc, char **argv);

// What the game is doing, for platform_progress.
static const int PROGRESS_IDLE = 0;      // no game: a lamp starts one
static const int PROGRESS_SHOWING = 1;   // the sequence is shown
static const int PROGRESS_REPEATING = 2; // the player repeats it

// The game as the player sees it, handed over by main after every update: what it is doing, the
// two counters (how far, how long), and in the update that ends a game the steps repeated in full
// in it (-1 in every other). A desktop and the ARM Linux handhelds keep the best game for each
// user and show it in the window's title (best_game.h); the page keeps it in the browser's
// storage and announces the game's changes in words; the handheld does nothing.
void platform_progress(int doing, int32_t how_far, int32_t how_long, int32_t ended_with);

// The display. Sets the mode as SDL_SetVideoMode does and returns the surface the game draws on:
// the handheld's display itself, or on a desktop a surface of the asked size that is shown
// enlarged in a window. Null on failure, with SDL's error set.
SDL_Surface *platform_set_mode(int width, int height, int bpp, Uint32 flags);

// Shows the frame drawn on the surface that platform_set_mode returned (SDL_Flip on the
// handheld): 0 on success, -1 on failure.
int platform_present(SDL_Surface *screen);

// The sound device. Starts SDL's audio subsystem; SDL_InitSubSystem's result.
int platform_start_audio();

// Opens the sound device as SDL_OpenAudio does, with its result. The handheld always has sound.
// A desktop without a usable device says so once on standard error and opens SDL's dummy
// driver instead, so that the game plays on in silence.
int platform_open_audio(SDL_AudioSpec *desired, SDL_AudioSpec *obtained);

// For a sound device that mixes ahead of what it plays (the page's): the mixer's state, `size`
// bytes at `state` that only the callback and the game under SDL's audio lock change, and the
// master volume, which the callback reads and the game changes without the lock. The page keeps
// the state as it was before each buffer it mixes ahead, puts it back before the game changes the
// voices, and mixes anew when the volume changes. Elsewhere nothing. Called once, by `audio_init`.
void platform_mixer_state(void *state, size_t size, const Uint16 *volume);

// The keys. Whether the game cannot run without joystick 0 (the handheld's keys are joystick 0).
extern const bool platform_joystick_required;

// Opens the joystick that carries the keys, or returns null when there is none.
SDL_Joystick *platform_open_joystick();

// Whether the main loop takes a press and a release of a volume button within one frame as a tap,
// one step of the volume (input.h has the rule). True where keys, clicks and touches often go down
// and up between two frames; false on the handheld, where such a press and release changes
// nothing, as it always has.
extern const bool platform_counts_taps;

// SDL_PollEvent as the game sees it: every key arrives as a joystick button event with the
// handheld's numbering, and on a desktop so does a press of the left mouse button on a lamp (the
// lamp's face button, released with the mouse button; other clicks are dropped). Presses and
// releases arrive as they come, in order, none held back for a later frame. Events that only
// concern the presentation are handled here and not passed on; on a desktop moving the mouse
// shows the pointer. The main loop calls it until it returns 0, once per frame.
int platform_poll_event(SDL_Event *event);

// The standard streams: each of descriptors 0 to 2 that the game was started without is opened on
// /dev/null, before anything else can take its number (the X server's connection would then
// receive the game's reports, and wait for ever for the answers to them).
void platform_keep_standard_streams();

// The memory window: maps 64 KiB at offset 0xC0000000 of `device` and returns it, or returns null
// when `device` is empty (there is none). A device that cannot be opened is reported by perror as
// "Open <device>: " and ends the program with status 1.
void *platform_map_memory(const char *device);

// Unmaps a window that platform_map_memory returned; does nothing for null.
void platform_unmap_memory(void *window);

// Stops a fatal signal's watchdog, if one runs, then replaces the process with `launcher`,
// started in directory `dir`, once everything buffered has been written. The launcher starts with
// no signal blocked, and with every signal at its default action except those the game was started
// with ignored. Returns only when `launcher` is empty (there is none) or cannot be started.
// Nothing on the page, which has no launcher.
void platform_run_launcher(const char *launcher, const char *dir);

// The same from a signal handler, when the exit chain cannot finish: only calls that are safe
// there, and nothing buffered is written. Returns only when `launcher` is empty or cannot be
// started. Nothing on the page.
void platform_run_launcher_now(const char *launcher, const char *dir);

// The signals that must not end the game outside its exit chain, set first thing. A closed
// standard output (the game piped into a program that has ended) must not turn a report or a quit
// into a death by SIGPIPE: writes fail quietly instead. The user signals are ignored. Nothing on
// the page.
void platform_ignore_stray_signals();

// The faults: from here on a crash (SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGTRAP, SIGSYS, SIGXFSZ,
// SIGSTKFLT), a quit from the keyboard (SIGQUIT) or an abort prints "Fatal signal: <name>" on
// standard error and ends through the exit chain (the exit handlers, `launcher` last in `dir` as
// platform_run_launcher starts it) with the negated signal number, once; a chain still running ten
// seconds later prints "Exit chain stuck: starting the launcher" and starts it all the same.
// Called once SDL has started, whose own handlers these replace. Nothing on the page.
void platform_handle_faults(const char *launcher, const char *dir);

// Every other signal whose default action would end the game outside its exit chain (a hang-up,
// the CPU time limit, the virtual, profiling and alarm timers, a power failure, input ready, the
// real-time signals) ends it as a termination does: called once SDL's video runs, which makes a
// termination a quit event. A signal the game was started with ignored (a hang-up under nohup)
// stays ignored. Nothing on the page.
void platform_end_signals_as_quit();

// The report line of a failure: flushes standard output, then writes "prog:file:line: text" to
// standard error, or "prog:file:line: name: text" when `name` is not null, followed by ": <the
// text of errnum>" when `errnum` is not 0 (as the C library's error_at_line).
void platform_report(int errnum, const char *file, unsigned line, const char *name,
                     const char *text);

// The master volume to start at: on the page the one the game ended with before "Play again"
// reloaded it, 0 to 256; -1 when there is none (always, but on the page).
int platform_kept_volume();

// The master volume the game ends with, handed over as the exit chain begins (the page keeps it
// for "Play again"; elsewhere nothing).
void platform_keep_volume(int volume);

// A seed for the game's random numbers that differs from run to run: the time of day.
unsigned platform_random_seed();
