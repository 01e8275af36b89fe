"""Faults from outside: signals in each phase of a run, no sound device, no display. Each ends in
its report (or a quiet quit), the exit handlers and the launcher."""

import ctypes
import itertools
import os
import shutil
import signal
import subprocess
import sys
import tempfile
import time
import unittest

sys.path.insert(0, os.path.dirname(__file__))
from harness import Game, XServer, env_path, free_lines, sound_files  # noqa: E402

NOTHING_BLOCKED = "blocked=0000000000000000\n"
CHAIN_STUCK = "Exit chain stuck: starting the launcher\n"
FATAL_NAMES = {signal.SIGSEGV: "Segmentation Fault", signal.SIGABRT: "Aborted",
               signal.SIGBUS: "Bus Error", signal.SIGFPE: "Floating Point Exception",
               signal.SIGILL: "Illegal Instruction"}


# Frames the stepped game is held at to send a signal: the splash shows frames 1 to 10, the main
# loop runs from frame 11.
SPLASH_FRAME = 5
PLAY_FRAME = 20


def signal_mask(launcher, which):
    """The launcher's mask of `which` ("blocked", "ignored") as a set of signal numbers."""
    for line in launcher.splitlines():
        if line.startswith(which + "="):
            bits = int(line.split("=")[1], 16)
            return {n for n in range(1, 65) if bits >> (n - 1) & 1}
    raise AssertionError("no %s mask in the launcher's log:\n%s" % (which, launcher))


def audio_thread(pid):
    tasks = [int(t) for t in os.listdir("/proc/%d/task" % pid)]
    audio = [t for t in tasks if t != pid]
    if len(audio) != 1:
        raise AssertionError("%d threads besides the main one" % len(audio))
    return audio[0]


def tgkill(pid, tid, sig):
    """Sends `sig` to thread `tid` of process `pid` through the C library's tgkill (glibc 2.30 and
    later), which knows the system call's number on the machine it runs on."""
    libc = ctypes.CDLL(None, use_errno=True)
    libc.tgkill.argtypes = (ctypes.c_int, ctypes.c_int, ctypes.c_int)
    if libc.tgkill(pid, tid, int(sig)) != 0:
        errno = ctypes.get_errno()
        raise OSError(errno, "tgkill: " + os.strerror(errno))


def start(test, env=None, exe=None, stepped=None, ignore=()):
    """The game (the SDL-watching build by default) with its standard output on a terminal, so
    that each line shows as it is written and a signal can be sent at a chosen line, its sound on
    SDL's own audio thread and the test launcher's log kept. The watching build is stepped
    (tests/builds/stepped_clock.cpp): `until_frame` holds it at a frame of its splash or its play,
    where the signal is then sent, and `release` lets it run on. Closed when the test ends."""
    if stepped is None:
        stepped = exe is None
    game = Game(exe or env_path("QUARTONE_WATCH_GAME"), None,
                extra_env=dict({"SDL_AUDIODRIVER": "dummy"}, **(env or {})),
                stdout_terminal=True, stepped=stepped, device_sound=True, first_report=False,
                signals_ignored=ignore, launcher_log=True)
    test.addCleanup(game.close)
    return game


def finish(game, timeout=120):
    """Lets the game run to its end: its status, the lines of its output, its standard error and
    the launcher's log."""
    status = game.finish(timeout)
    return status, game.stdout().splitlines(), game.stderr(), game.launcher_log()


class Signals(unittest.TestCase):
    @staticmethod
    def phases():
        """Each phase, the line at which the signal is sent, the frame the game is then held at
        (None: the signal is sent as soon as the line shows)."""
        last_sound = "Loading sample: " + sound_files()[-1]
        return [
            ("loading", "Loading image: data/background.png", None),
            ("splash", last_sound, SPLASH_FRAME),
            ("play", last_sound, PLAY_FRAME),
        ]

    def test_interrupt_and_termination_quit_through_the_whole_chain(self):
        for sig in (signal.SIGTERM, signal.SIGINT):
            for phase, line, frame in self.phases():
                with self.subTest(signal=sig.name, phase=phase):
                    run = start(self)
                    run.read_until(line)
                    if frame is not None:
                        run.until_frame(frame)
                    run.proc.send_signal(sig)
                    status, out, err, launcher = finish(run)
                    self.assertEqual(err, "")
                    self.assertEqual(out[-len(free_lines()) - 1:],
                                     free_lines() + ["launcher started"])
                    self.assertEqual(status, 0)
                    self.assertIn("argv[0]=" + env_path("QUARTONE_LAUNCHER"), launcher)

    def test_fatal_signals_in_play_end_at_the_launcher_without_sdl_calls(self):
        for sig in FATAL_NAMES:
            with self.subTest(signal=sig.name):
                run = start(self)
                run.until_frame(PLAY_FRAME)
                run.proc.send_signal(sig)
                status, out, err, launcher = finish(run)
                # The report, and no SDL call from the chain after SDL_Quit.
                self.assertEqual(err, "Fatal signal: %s\n" % FATAL_NAMES[sig])
                self.assertEqual(out[-len(free_lines()) - 1:], free_lines() + ["launcher started"])
                self.assertEqual(status, 0)
                self.assertIn("argv[0]=" + env_path("QUARTONE_LAUNCHER"), launcher)
                # The chain's watchdog was stopped before the launcher started, and the signals
                # that the chain blocked are not blocked in the launcher.
                self.assertIn("alarm=0\n", launcher)
                self.assertIn(NOTHING_BLOCKED, launcher)

    # Every other signal whose default action ends a process: those that are no fault of the
    # game's end it as a termination does (no report); the faults as a crash does. One of each
    # in every phase, the rest in play. (SIGALRM is left out: on this desktop a library below the
    # game ignores it, so it ends nothing.)
    OTHER_ENDINGS = [
        (signal.SIGXCPU, ""), (signal.SIGVTALRM, ""), (signal.SIGPROF, ""), (signal.SIGPWR, ""),
        (signal.SIGIO, ""), (signal.SIGRTMIN, ""), (signal.SIGRTMAX, ""),
        (signal.SIGSYS, "Fatal signal: Bad System Call\n"),
        (signal.SIGSTKFLT, "Fatal signal: Stack Fault\n"),
        (signal.SIGTRAP, "Fatal signal: Trace Trap\n"),
        (signal.SIGXFSZ, "Fatal signal: File Size Limit Exceeded\n"),
    ]

    def test_every_signal_that_would_end_the_game_ends_through_the_chain(self):
        for sig, report in self.OTHER_ENDINGS:
            phases = self.phases()
            if sig not in (signal.SIGXCPU, signal.SIGSYS):
                phases = phases[-1:]
            for phase, line, frame in phases:
                with self.subTest(signal=signal.Signals(sig).name, phase=phase):
                    run = start(self)
                    run.read_until(line)
                    if frame is not None:
                        run.until_frame(frame)
                    run.proc.send_signal(sig)
                    status, out, err, launcher = finish(run)
                    if frame is None and report and err == report + CHAIN_STUCK:
                        # The fault came inside the allocator, whose lock the chain waited for
                        # (see test_fatal_signal_while_loading_runs_the_handlers_registered_so_far).
                        self.assertEqual(out[-1], "launcher started")
                        continue
                    self.assertEqual(err, report)
                    # A quit while loading is taken once the splash waits, every handler
                    # registered; a fault runs those registered so far.
                    chain = free_lines() if frame is not None or not report else []
                    self.assertEqual(out[-len(chain) - 1:], chain + ["launcher started"])
                    self.assertEqual(status, 0)
                    self.assertIn("argv[0]=" + env_path("QUARTONE_LAUNCHER"), launcher)
                    self.assertIn(NOTHING_BLOCKED, launcher)
                    self.assertEqual(signal_mask(launcher, "ignored"), set())

    def test_fatal_signal_while_loading_runs_the_handlers_registered_so_far(self):
        run = start(self)
        run.read_until("Loading sprites: data/lights.png")
        run.proc.send_signal(signal.SIGSEGV)
        status, out, err, launcher = finish(run)
        self.assertEqual(out[-1], "launcher started")
        self.assertEqual(status, 0)
        if err == "Fatal signal: Segmentation Fault\n" + CHAIN_STUCK:
            # The signal came inside the allocator (the images are being read), whose lock the
            # chain then waited for: its watchdog started the launcher (see the test below).
            return
        self.assertEqual(err, "Fatal signal: Segmentation Fault\n")
        # game_free and video_free_sprites were registered before the signal could arrive.
        self.assertIn("Free sprites:", out)
        self.assertIn("Free images:", out)
        self.assertEqual(status, 0)

    def test_a_stuck_chain_still_reaches_the_launcher(self):
        # The chain of a fatal signal waits for ever (the test build's SDL_Quit never returns, as
        # when the fault came inside the allocator and left its lock held): ten seconds on, the
        # watchdog reports it and starts the launcher, which gets no alarm of its own.
        run = start(self, {"QUARTONE_CHAIN_HANGS": "1"})
        run.until_frame(PLAY_FRAME)
        run.proc.send_signal(signal.SIGSEGV)
        status, out, err, launcher = finish(run)
        self.assertEqual(err, "Fatal signal: Segmentation Fault\n" + CHAIN_STUCK)
        self.assertEqual(out[-1], "launcher started")
        self.assertNotIn("Free samples:", out)
        self.assertEqual(status, 0)
        self.assertIn("argv[0]=" + env_path("QUARTONE_LAUNCHER"), launcher)

    def test_fatal_signal_in_the_audio_thread(self):
        # A fault inside the mixer is handled on the audio thread; the chain must still run once
        # and reach the launcher.
        run = start(self)
        run.until_frame(PLAY_FRAME)
        tgkill(run.proc.pid, audio_thread(run.proc.pid), signal.SIGSEGV)
        status, out, err, launcher = finish(run)
        self.assertEqual(err, "Fatal signal: Segmentation Fault\n")
        self.assertEqual(out[-len(free_lines()) - 1:], free_lines() + ["launcher started"])
        self.assertEqual(status, 0)
        # The audio thread runs with SDL's signals blocked; the launcher gets none of them.
        self.assertIn(NOTHING_BLOCKED, launcher)


    def test_fault_while_the_audio_lock_is_held(self):
        # The chain's own sound clean-up faults with SDL's audio lock held (the test build raises
        # SIGSEGV inside it): shutting SDL down must not wait for an audio thread that waits for
        # the lock, and the chain goes on to the launcher.
        run = start(self, {"QUARTONE_FAULT_UNDER_AUDIO_LOCK": "1"})
        run.until_frame(PLAY_FRAME)
        run.proc.send_signal(signal.SIGTERM)
        status, out, err, launcher = finish(run)
        self.assertEqual(err, "Fatal signal: Segmentation Fault\n")
        self.assertEqual(out[-1], "launcher started")
        self.assertIn("Free sprites:", out)
        self.assertEqual(status, 0)
        self.assertIn("argv[0]=" + env_path("QUARTONE_LAUNCHER"), launcher)

    # A second signal, or stray user signals, while the first one's chain runs: the chain of a
    # fatal signal is held at its SDL_Quit (QUARTONE_CHAIN_GATE) until the rest have been sent and
    # have had time to arrive. Each case: the signals, whether the first goes to the audio thread,
    # the report (none: a quit, whose chain has no SDL_Quit to hold it at).
    PAIRS = [
        ("fault on the audio thread, then three stray USR1",
         [signal.SIGSEGV, signal.SIGUSR1, signal.SIGUSR1, signal.SIGUSR1], True,
         "Fatal signal: Segmentation Fault\n"),
        ("two quits", [signal.SIGQUIT, signal.SIGQUIT], False, "Fatal signal: Keyboard Quit\n"),
        ("two segmentation faults", [signal.SIGSEGV, signal.SIGSEGV], False,
         "Fatal signal: Segmentation Fault\n"),
        ("termination, then a hang-up", [signal.SIGTERM, signal.SIGHUP], False, ""),
    ]

    def send_pair(self, exe, signals, to_audio_thread, fatal):
        gate = tempfile.mkdtemp(prefix="quartone-gate-")
        self.addCleanup(shutil.rmtree, gate)
        run = start(self, {"QUARTONE_CHAIN_GATE": gate}, exe, stepped=True)
        run.until_frame(PLAY_FRAME)
        first, rest = signals[0], signals[1:]
        if to_audio_thread:
            tgkill(run.proc.pid, audio_thread(run.proc.pid), first)
        else:
            run.proc.send_signal(first)
        if fatal:
            run.release()
            while not os.path.exists(os.path.join(gate, "held")):
                self.assertIsNone(run.proc.poll(), "the game ended before its chain was held")
                time.sleep(0.01)
        for sig in rest:
            run.proc.send_signal(sig)
        if fatal:
            # The signals are sent; a process that they end dies at once. Half a second lets
            # them arrive on a busy machine (the verdict does not depend on it: later, they
            # would only be spent later).
            try:
                run.proc.wait(0.5)
            except subprocess.TimeoutExpired:
                pass
            with open(os.path.join(gate, "open"), "w"):
                pass
        return finish(run)

    def test_a_second_signal_does_not_stop_the_chain(self):
        for name, signals, to_audio_thread, report in self.PAIRS:
            with self.subTest(name, build="launcher"):
                status, out, err, launcher = self.send_pair(
                    env_path("QUARTONE_WATCH_GAME"), signals, to_audio_thread, bool(report))
                self.assertEqual(err, report)
                self.assertEqual(out[-len(free_lines()) - 1:], free_lines() + ["launcher started"])
                self.assertEqual(status, 0)
                self.assertIn("argv[0]=" + env_path("QUARTONE_LAUNCHER"), launcher)
                self.assertIn(NOTHING_BLOCKED, launcher)
                # The game's own ignored signals are the launcher's to decide again.
                self.assertFalse(signal_mask(launcher, "ignored") &
                                 {signal.SIGUSR1, signal.SIGUSR2, signal.SIGPIPE})
            with self.subTest(name, build="plain"):
                # Without a launcher the chain ends in exit with the negated signal number (a
                # quit in 0), never in a death by the second signal.
                status, out, err, _ = self.send_pair(
                    env_path("QUARTONE_WATCH_PLAIN_GAME"), signals, to_audio_thread, bool(report))
                self.assertEqual(err, report)
                self.assertEqual(out[-len(free_lines()):], free_lines())
                self.assertEqual(status, -signals[0] & 0xFF if report else 0)

    def test_a_hang_up_ignored_from_the_start_stays_ignored(self):
        # Under nohup the game plays on through a hang-up, and the launcher inherits the ignore.
        for build, launcher_line in (("QUARTONE_WATCH_GAME", ["launcher started"]),
                                     ("QUARTONE_WATCH_PLAIN_GAME", [])):
            with self.subTest(build):
                run = start(self, exe=env_path(build), stepped=True, ignore=[signal.SIGHUP])
                run.until_frame(PLAY_FRAME)
                run.proc.send_signal(signal.SIGHUP)
                run.until_frame(PLAY_FRAME + 3)
                run.proc.send_signal(signal.SIGTERM)
                status, out, err, launcher = finish(run)
                self.assertEqual(err, "")
                self.assertEqual(out[-len(free_lines()) - len(launcher_line):],
                                 free_lines() + launcher_line)
                self.assertEqual(status, 0)
                if launcher_line:
                    self.assertIn(signal.SIGHUP, signal_mask(launcher, "ignored"))

    def test_a_hang_up_quits_when_not_ignored(self):
        run = start(self)
        run.until_frame(PLAY_FRAME)
        run.proc.send_signal(signal.SIGHUP)
        status, out, err, launcher = finish(run)
        self.assertEqual(err, "")
        self.assertEqual(out[-len(free_lines()) - 1:], free_lines() + ["launcher started"])
        self.assertEqual(status, 0)
        self.assertNotIn(signal.SIGHUP, signal_mask(launcher, "ignored"))


class ClosedStreams(unittest.TestCase):
    """The game started with some of its standard streams closed, under X11, and one sound
    missing: whatever is closed, the report goes where standard error is (or nowhere) and the
    run ends at the launcher, or in exit status 1 without one. (The X server's connection would
    otherwise take descriptor 1 or 2, and the report and the flushed output would go into it.)"""

    @classmethod
    def setUpClass(cls):
        cls.xserver = XServer()

    @classmethod
    def tearDownClass(cls):
        cls.xserver.stop()

    def game_dir(self, exe):
        where = os.path.realpath(tempfile.mkdtemp(prefix="quartone-streams-"))
        self.addCleanup(shutil.rmtree, where)
        shutil.copy(exe, os.path.join(where, "quartone"))
        shutil.copytree(env_path("QUARTONE_DATA"), os.path.join(where, "data"))
        os.unlink(os.path.join(where, "data", "g4.wav"))
        return where

    def test_every_combination_of_closed_streams_ends(self):
        combinations = [c for n in (1, 2, 3) for c in itertools.combinations((0, 1, 2), n)]
        for build in ("QUARTONE_LAUNCHER_GAME", "QUARTONE_GAME"):
            for closed in combinations:
                with self.subTest(build=build, closed=closed):
                    where = self.game_dir(env_path(build))
                    log = os.path.join(where, "launcher.log")
                    env = dict(os.environ, SDL_VIDEODRIVER="x11", DISPLAY=self.xserver.display,
                               SDL_AUDIODRIVER="dummy", QUARTONE_LAUNCHER_LOG=log)
                    paths = [os.path.join(where, n) for n in ("stdin", "stdout", "stderr")]
                    with open(paths[0], "wb"), open(paths[1], "wb") as out, \
                            open(paths[2], "wb") as err:
                        proc = subprocess.Popen(
                            [os.path.join(where, "quartone")], cwd=where, env=env,
                            stdin=subprocess.DEVNULL, stdout=out, stderr=err,
                            preexec_fn=lambda: [os.close(fd) for fd in closed])
                    try:
                        status = proc.wait(300)  # bounds a hang only
                    except subprocess.TimeoutExpired:
                        proc.kill()
                        proc.wait()
                        self.fail("the game did not end")
                    with open(paths[2]) as f:
                        err = f.read()
                    report = ("%s/quartone:src/audio:198: Couldn't open %s/data/g4.wav: "
                              "No such file or directory\n" % (where, where))
                    self.assertEqual(err, "" if 2 in closed else report)
                    if build == "QUARTONE_GAME":
                        self.assertEqual(status, 1)
                        continue
                    self.assertEqual(status, 0)
                    with open(log) as f:
                        self.assertIn("argv[0]=" + env_path("QUARTONE_LAUNCHER"), f.read())
                    if 1 not in closed:
                        with open(paths[1]) as f:
                            self.assertEqual(f.read().splitlines()[-1], "launcher started")


class Devices(unittest.TestCase):
    # The handheld always has sound: without a device its build ends in the report. (A desktop
    # plays on without sound: test_game.NoSoundDevice.) The handheld's test build reports the
    # closing of its scripted joystick on standard error.
    def test_no_sound_device_on_the_handheld(self):
        exe = env_path("QUARTONE_GP2X_GAME")
        cases = [
            # A driver that cannot open: the disk driver writing into a directory that is not
            # there.
            ({"SDL_AUDIODRIVER": "disk", "SDL_DISKAUDIOFILE": "/nonexistent-dir/audio.raw"},
             "Couldn't open /nonexistent-dir/audio.raw: No such file or directory"),
            # SDL starts its audio subsystem without a driver; the open fails.
            ({"SDL_AUDIODRIVER": "no-such-driver"}, "No available audio device"),
        ]
        for env, message in cases:
            with self.subTest(env=env):
                run = start(self, env, exe)
                status, out, err, launcher = finish(run)
                self.assertEqual(err, "%s:src/audio:117: %s\njoystick closed: yes\n" %
                                 (exe, message))
                # The splash was shown and freed; no sound or image of the game had been loaded.
                self.assertEqual(out[-3:], ["Loading image: data/splash.png",
                                            "Free image: data/splash.png", "launcher started"])
                self.assertEqual(status, 0)
                self.assertIn("argv[0]=" + env_path("QUARTONE_LAUNCHER"), launcher)

    def test_no_display(self):
        exe = env_path("QUARTONE_WATCH_GAME")
        cases = [
            # The X11 driver with no X server to talk to: the failed connection's error number.
            ({"SDL_VIDEODRIVER": "x11", "DISPLAY": ":4095"},
             "No available video device: Connection refused"),
            ({"SDL_VIDEODRIVER": "no-such-driver"}, "No available video device"),
        ]
        for env, message in cases:
            with self.subTest(env=env):
                run = start(self, env)
                status, out, err, launcher = finish(run)
                self.assertEqual(err, "%s:src/video:55: %s\n" % (exe, message))
                # Only the joystick's handler and the launcher's had been registered.
                self.assertEqual(out[-2:], ["Quartone - repeat the lamps, one step longer every "
                                            "round", "launcher started"])
                self.assertEqual(status, 0)
                self.assertIn("argv[0]=" + env_path("QUARTONE_LAUNCHER"), launcher)


if __name__ == "__main__":
    unittest.main()
