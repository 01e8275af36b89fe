"""Runs the real game as a player would: in a window of its own X server (Xvfb), with keys and
clicks sent by xdotool, the screen read back with xwd and the sound recorded by SDL's disk driver."""

import array
import functools
import json
import math
import os
import pty
import select
import shutil
import signal
import subprocess
import tempfile
import time
import wave

from imaging import WindowDump, read_png

MAGENTA = (255, 0, 255)
RATE = 44100
TONES = {0: 392.00, 1: 220.00, 2: 293.66, 3: 440.00}
FRAME_SAMPLES = RATE // 10  # the sound of one frame at 10 frames per second


def env_path(name):
    value = os.environ.get(name)
    if not value:
        raise RuntimeError(name + " is not set (the tests are started by CTest)")
    return value


@functools.cache
def layout():
    """The board's geometry as the game has it (src/board_layout.h), by the header's names: the
    build writes it as JSON (cmake/board_layout.cmake)."""
    with open(env_path("QUARTONE_BOARD_LAYOUT")) as f:
        return json.load(f)


@functools.cache
def _sounds():
    """The game's sound files as src/game.cpp loads them, and which of them is the game-over
    sound: the build writes them as JSON (cmake/sound_files.cmake)."""
    with open(env_path("QUARTONE_SOUND_FILES")) as f:
        return json.load(f)


def sound_files():
    """The game's sound files in the order it loads them ("data/g4.wav", ...): the tone of each
    lamp, 0 to 3, then the game-over sound."""
    return list(_sounds()["SOUND_FILES"])


def game_over_sound():
    """The index of the game-over sound among sound_files()."""
    return _sounds()["GAME_OVER_SOUND"]


def cache_order(names):
    """The order in which the game's name cache (src/cache.h) visits `names`, added in that order,
    when it frees them: by bucket, the low four bits of h = h * 65599 + c over the name's bytes,
    and in each bucket from the last added to the first."""
    def bucket(name):
        h = 0
        for c in name.encode():
            h = (h * 65599 + c) & 0xFFFFFFFF
        return h & 15

    order = list(reversed(names))
    return sorted(order, key=bucket)  # stable: a bucket keeps the last added first


def free_lines():
    """The exit chain's listings once everything is loaded: the sounds, then the sprite sheets and
    the background image, each file on a tab-indented line."""
    return (["Free samples:"] + ["\t" + n for n in cache_order(sound_files())] +
            ["Free sprites:", "\tdata/numbers.png", "\tdata/lights.png",
             "Free images:", "\tdata/background.png"])


class XServer:
    """An Xvfb server on a display number that the server picks itself (-displayfd: the first
    free one, taken under the X server's own lock files), stopped by pid; its screen is `size`."""

    def __init__(self, size="1280x1024"):
        self.proc = None
        ready_read, ready_write = os.pipe()
        with os.fdopen(ready_read, "rb") as ready:
            try:
                self.proc = subprocess.Popen(
                    ["Xvfb", "-displayfd", str(ready_write), "-screen", "0", size + "x24",
                     "-nolisten", "tcp", "-noreset"],
                    stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                    pass_fds=(ready_write,))
            finally:
                os.close(ready_write)
            # The server writes its display number once it accepts connections; the pipe ends
            # empty when it exits first.
            number = b""
            deadline = time.time() + 60  # bounds a hang only
            while not number.endswith(b"\n"):
                left = deadline - time.time()
                if left <= 0 or not select.select([ready], [], [], left)[0]:
                    self.stop()
                    raise RuntimeError("Xvfb gave no display number within a minute")
                chunk = os.read(ready.fileno(), 64)
                if not chunk:
                    raise RuntimeError("Xvfb ended before it gave a display number (status %s)"
                                       % self.proc.wait(60))
                number += chunk
        self.display = ":%d" % int(number)

    def stop(self):
        if self.proc and self.proc.poll() is None:
            self.proc.terminate()
            self.proc.wait(10)


class Assets:
    """What the board should look like, from the game's own data files."""

    def __init__(self, data_dir):
        self.background = read_png(os.path.join(data_dir, "background.png"))
        lights = read_png(os.path.join(data_dir, "lights.png"))
        numbers = read_png(os.path.join(data_dir, "numbers.png"))
        self.lamp_points = []
        self.lamp_centres = []  # where to click each lamp: the middle of its light
        for i in range(4):
            frame = self._frame(lights, 320, 240, i)
            points = []
            for y in range(0, 240, 3):
                for x in range(0, 320, 3):
                    lit = frame.at(x, y)
                    dark = self.background.at(x, y)
                    if lit != MAGENTA and _distance(lit, dark) > 60:
                        points.append((x, y, lit, dark))
            if not points:
                raise RuntimeError("lamp %d has no visible pixels" % i)
            self.lamp_points.append(points[:: max(1, len(points) // 40)])
            self.lamp_centres.append((round(sum(p[0] for p in points) / len(points)),
                                      round(sum(p[1] for p in points) / len(points))))
        self.glyphs = [self._frame(numbers, layout()["DIGIT_WIDTH"], layout()["DIGIT_HEIGHT"], g)
                       for g in range(layout()["DIGIT_GLYPHS"])]
        self.sounds = [read_wav(os.path.join(data_dir, os.path.basename(n)))
                       for n in sound_files()]

    @staticmethod
    def _frame(sheet, w, h, k):
        x = (k * w) % sheet.width
        y = (k * w) // sheet.width * h
        return sheet.crop(x, y, w, h)


def _distance(a, b):
    return sum(abs(p - q) for p, q in zip(a, b))


class Stepper:
    """The harness's end of a stepped game's two pipes (tests/builds/stepped_clock.cpp): reads the
    game's report after each frame and lets it draw the next one. With stepped sound it also keeps
    the master volume of every frame and the sounds started in it."""

    def __init__(self, env):
        command_read, self._commands = os.pipe()
        report_read, report_write = os.pipe()
        self._reports = os.fdopen(report_read, "rb")
        env["QUARTONE_STEP_FDS"] = "%d,%d" % (command_read, report_write)
        self.child_fds = (command_read, report_write)
        self.report = None
        self.last_frame = None  # the frame of the last report
        self.volumes = {}  # frame: the master volume of its sound
        self.started = []  # (frame, sound index) of every sound started, in order

    def started_game(self, wait=True):
        """Called once the game has been started with the pipes' other ends; waits for its first
        report unless `wait` is false."""
        for fd in self.child_fds:
            os.close(fd)
        if wait:
            self._read_report()

    def until_frame(self, frame):
        """Steps the game until it reports `frame` (the first report is read here when it has not
        been yet); false when the game ended first."""
        if self.last_frame is None:
            self._read_report()
        while self.report is not None and self.report["frame"] < frame:
            self.step(0)
        return self.report is not None and self.report["frame"] == frame

    def _read_report(self):
        """Reads the game's report once it waits after a frame: `report` becomes a dict of its
        numbers, or None once the game has ended."""
        line = self._reports.readline().decode()
        if not line:
            self.report = None
            return
        if not line.startswith("wait "):
            raise RuntimeError("unexpected report from the game: %r" % line)
        fields = dict(f.split("=") for f in line.split()[1:])
        started = fields.pop("started", None)
        self.report = {k: int(v) for k, v in fields.items()}
        frame = self.last_frame = self.report["frame"]
        if "volume" in self.report:
            self.volumes[frame] = self.report["volume"]
        if started not in (None, "-"):
            self.started += [(frame, int(k)) for k in started.split(",")]

    def step(self, inputs):
        """Lets the game draw one more frame, in which it takes `inputs` more input events."""
        os.write(self._commands, b"step %d\n" % inputs)
        self._read_report()

    def release(self):
        """Lets the game run on at full speed, unstepped."""
        try:
            os.close(self._commands)
        except OSError:
            pass

    def close(self):
        self._reports.close()
        self.release()


def _dispositions(ignore):
    """In the game's process before exec: the signals that quit it at their defaults, whatever the
    test runner was started with, and those of `ignore` ignored."""
    for sig in (signal.SIGHUP, signal.SIGINT, signal.SIGTERM):
        signal.signal(sig, signal.SIG_DFL)
    for sig in ignore:
        signal.signal(sig, signal.SIG_IGN)


class Game:
    """One run of the game binary. A stepped build (stepped=True) waits after each frame until the
    harness steps it; keys and clicks sent in between land in the next frame. Its sound is then
    stepped too (frame n's sound is samples n x 4410 to (n + 1) x 4410 of the recording) unless
    device_sound=True, which records what SDL's audio thread mixes through the disk driver.

    For signals sent at a chosen moment: stdout_terminal=True puts standard output on a terminal,
    so that each line shows as it is written (read_until); first_report=False starts a stepped
    game without waiting for its first frame, so that it can be caught while it loads;
    signals_ignored (a list, maybe empty) starts the game with the quitting signals at their
    defaults and those of the list ignored; launcher_log=True has the test launcher write its log
    where launcher_log() reads it."""

    def __init__(self, exe, xserver=None, cwd=None, extra_env=None, stdout_pipe=False,
                 stepped=False, device_sound=False, stdout_terminal=False, first_report=True,
                 signals_ignored=None, launcher_log=False):
        self.tmp = tempfile.mkdtemp(prefix="quartone-e2e-")
        self.launcher_log_path = os.path.join(self.tmp, "launcher.log")
        self.audio_path = os.path.join(self.tmp, "audio.raw")
        self.out_path = os.path.join(self.tmp, "stdout")
        self.err_path = os.path.join(self.tmp, "stderr")
        env = dict(os.environ)
        env.update({
            "SDL_VIDEODRIVER": "x11" if xserver else "dummy",
            "SDL_AUDIODRIVER": "disk",
            "SDL_DISKAUDIOFILE": self.audio_path,
            "SDL_DISKAUDIODELAY": "23",
            # The best game is kept in a folder of the game's own, never the user's.
            "XDG_DATA_HOME": os.path.join(self.tmp, "data-home"),
        })
        self.stepped_sound = stepped and not device_sound
        if self.stepped_sound:
            # The device still opens (and may fail, as on a desktop without sound), but plays
            # silence into a file of its own.
            env["QUARTONE_STEP_SOUND"] = self.audio_path
            env["SDL_DISKAUDIOFILE"] = os.path.join(self.tmp, "device.raw")
        if xserver:
            env["DISPLAY"] = xserver.display
        if launcher_log:
            env["QUARTONE_LAUNCHER_LOG"] = self.launcher_log_path
        env.update(extra_env or {})
        for name in [k for k, v in env.items() if v is None]:  # None: not set at all
            del env[name]
        self.xserver = xserver
        self.window = None
        self.scale = 1
        self.origin = (0, 0)  # the picture's top left corner in the window
        self.full_screen = False  # screen() reads the whole display, where SDL shows full screen
        self._inputs_sent = 0  # key and mouse button events since the last step
        self._recorded = None  # device sound: the recording's size when the last frame was let go
        self.stepper = Stepper(env) if stepped else None
        self.env = env
        self._err = open(self.err_path, "wb")
        self._out = None if stdout_pipe or stdout_terminal else open(self.out_path, "wb")
        self.stdout_terminal = stdout_terminal
        self._terminal = None  # the terminal's master end, with stdout_terminal
        self._terminal_out = b""  # what has been read from it
        terminal = None
        if stdout_terminal:
            self._terminal, terminal = pty.openpty()
        extra = {}
        if signals_ignored is not None:
            extra["preexec_fn"] = functools.partial(_dispositions, tuple(signals_ignored))
        try:
            self.proc = subprocess.Popen(
                [exe], cwd=cwd or self.tmp, env=env,
                stdout=terminal if stdout_terminal else
                subprocess.PIPE if stdout_pipe else self._out,
                stderr=self._err, stdin=subprocess.DEVNULL if stdout_terminal else None,
                pass_fds=self.stepper.child_fds if stepped else (), **extra)
        finally:
            if terminal is not None:
                os.close(terminal)
        if stepped:
            self.stepper.started_game(wait=first_report)

    @property
    def report(self):
        """The game's last report (stepped builds): a dict of its numbers, None once it ended."""
        return self.stepper.report

    def close(self):
        if self.proc.poll() is None:
            self.proc.kill()
            self.proc.wait()
        if self.stepper:
            self.stepper.close()
        if self.proc.stdout:
            self.proc.stdout.close()
        if self._terminal is not None:
            os.close(self._terminal)
            self._terminal = None
        self._err.close()
        if self._out:
            self._out.close()
        shutil.rmtree(self.tmp, ignore_errors=True)

    def wait(self, timeout=120):
        status = self.proc.wait(timeout)
        return status

    def until_frame(self, frame):
        """Steps the game, taking no input, until it waits after drawing `frame`; fails the test
        when the game ended first."""
        if not self.stepper.until_frame(frame):
            raise AssertionError("the game ended before frame %d:\n%s" % (frame, self.stderr()))

    def release(self):
        """Lets a stepped game run on unstepped, as it does when a signal has been sent."""
        if self.stepper:
            self.stepper.release()

    def finish(self, timeout=120):
        """Lets the game run on to its end and returns its status; with a terminal, what it wrote
        there is then read to the end."""
        self.release()
        status = self.proc.wait(timeout)
        if self._terminal is not None:
            while select.select([self._terminal], [], [], 0.2)[0] and self._read_terminal():
                pass
        return status

    def _read_terminal(self):
        """Adds what the terminal holds to the output; false once every writer has ended."""
        try:
            chunk = os.read(self._terminal, 4096)
        except OSError:  # the terminal closed: every writer has ended
            chunk = b""
        self._terminal_out += chunk
        return bool(chunk)

    def read_until(self, text, timeout=120):
        """Reads the game's terminal until `text` has been written there."""
        deadline = time.time() + timeout
        while text.encode() not in self._terminal_out:
            left = deadline - time.time()
            if left <= 0:
                raise AssertionError("no %r in the output:\n%s" % (text, self.stdout()))
            if select.select([self._terminal], [], [], left)[0] and not self._read_terminal():
                raise AssertionError("ended without %r:\n%s" % (text, self.stdout()))

    def stdout(self):
        if self.stdout_terminal:
            return self._terminal_out.decode().replace("\r\n", "\n")
        with open(self.out_path, "rb") as f:
            return f.read().decode()

    def launcher_log(self):
        """What the test launcher logged (launcher_log=True), or "" when it did not start."""
        if not os.path.exists(self.launcher_log_path):
            return ""
        with open(self.launcher_log_path) as f:
            return f.read()

    def stderr(self):
        with open(self.err_path, "rb") as f:
            return f.read().decode()

    def _x(self, *args, timeout=60):
        return subprocess.run(["xdotool"] + list(args), env=self.env, capture_output=True,
                              text=True, timeout=timeout)

    def window_name(self):
        """The window's title, as xdotool reads it."""
        return self._x("getwindowname", self.window).stdout.rstrip("\n")

    def find_window(self, timeout=120):
        deadline = time.time() + timeout
        while time.time() < deadline:
            # "Quartone", or "Quartone — best N" once a game has been won or lost.
            found = self._x("search", "--name", "^Quartone( |$)")
            ids = found.stdout.split()
            if ids:
                self.window = ids[0]
                geometry = self._x("getwindowgeometry", self.window).stdout
                size = geometry.split("Geometry:")[1].split()[0]
                self.scale = int(size.split("x")[0]) // 320
                return self.window
            if self.proc.poll() is not None:
                raise RuntimeError("the game ended before its window appeared:\n" + self.stderr())
            time.sleep(0.1)
        raise RuntimeError("no game window")

    def _pace_with_the_device(self):
        """With the device's sound, each frame is let go only once SDL's audio thread has recorded
        at least a frame's worth of sound (4410 sound frames, 8820 bytes) since the last one, so
        that sounds started frames apart are at least as far apart in the recording, however the
        threads are scheduled. The file is written through a stdio buffer: its size may lag what
        was mixed by up to 8 KiB, hence the allowance."""
        if self.stepped_sound or self.env.get("SDL_AUDIODRIVER") != "disk":
            return
        size = os.path.getsize(self.audio_path) if os.path.exists(self.audio_path) else 0
        if self._recorded is not None:
            needed = self._recorded + 8820 + 8192
            deadline = time.time() + 60  # bounds a hang only
            while size < needed:
                if time.time() > deadline or self.proc.poll() is not None:
                    raise RuntimeError("the sound stopped being recorded at %d bytes" % size)
                time.sleep(0.005)
                size = os.path.getsize(self.audio_path)
        self._recorded = size

    def step(self, frames=1):
        """Lets the game run `frames` frames; the keys and clicks sent since the last step are taken
        in the first. Returns the last report, None once the game has ended."""
        for _ in range(frames):
            if self.report is None:
                return None
            self._pace_with_the_device()
            self.stepper.step(self._inputs_sent)
            self._inputs_sent = 0
        return self.report

    def step_until(self, predicate, limit):
        """Steps one frame at a time until predicate() holds, at most `limit` frames; returns
        whether it held."""
        for _ in range(limit):
            if predicate():
                return True
            if self.step() is None:
                return False
        return bool(predicate())

    def key_down(self, key):
        self._x("keydown", "--window", self.window, key)
        self._inputs_sent += 1

    def key_up(self, key):
        self._x("keyup", "--window", self.window, key)
        self._inputs_sent += 1

    def press(self, key):
        self.key_down(key)
        self.key_up(key)

    def click(self, x, y):
        """A left click at (x, y) of the game's 320x240 screen, in the middle of that pixel as the
        window shows it enlarged: the pointer moves there (SDL takes a click's position from the
        pointer's last motion), then the button goes down and up, two events. The click is made at
        the pointer, not sent to the window: SDL takes the mouse from a window inside the one
        named Quartone, which an event sent to that one would not reach."""
        s, (ox, oy) = self.scale, self.origin
        self._x("mousemove", "--window", self.window, str(ox + x * s + s // 2),
                str(oy + y * s + s // 2), "click", "1")
        self._inputs_sent += 2

    def screen(self):
        which = ["-root"] if self.full_screen else ["-id", self.window]
        dump = subprocess.run(["xwd", "-silent"] + which, env=self.env,
                              capture_output=True, timeout=60, check=True).stdout
        return ScreenView(WindowDump(dump), self.scale, self.origin)

    def resize(self, width, height):
        """Resizes the window as its user would; the game sets its mode again when it next polls
        its events. From then on clicks and screen() expect the picture at the largest whole
        scale that fits, centred."""
        self._x("windowsize", "--sync", self.window, str(width), str(height))
        self.scale = max(1, min(width // 320, height // 240))
        self.origin = ((width - 320 * self.scale) // 2, (height - 240 * self.scale) // 2)

    def audio(self):
        samples = array.array("h")
        with open(self.audio_path, "rb") as f:
            samples.frombytes(f.read())
        return samples


class ScreenView:
    """The game's 320x240 picture as shown, read at the centre of each enlarged pixel."""

    def __init__(self, dump, scale, origin=(0, 0)):
        self.dump = dump
        self.scale = scale
        self.origin = origin

    def at(self, x, y):
        s, (ox, oy) = self.scale, self.origin
        return self.dump.at(ox + x * s + s // 2, oy + y * s + s // 2)

    def lamps(self, assets):
        lit = []
        for points in assets.lamp_points:
            votes = sum(1 if _distance(self.at(x, y), on) < _distance(self.at(x, y), off) else 0
                        for x, y, on, off in points)
            lit.append(votes * 2 > len(points))
        return lit

    def cell(self, assets, x0):
        """The glyph shown in the counter cell at x0, or None for a blank cell."""
        best, best_cost = None, None
        y0 = layout()["COUNTERS_Y"]
        for g in [None] + list(range(len(assets.glyphs))):
            cost = 0
            for y in range(layout()["DIGIT_HEIGHT"]):
                for x in range(layout()["DIGIT_WIDTH"]):
                    want = assets.background.at(x0 + x, y0 + y)
                    if g is not None:
                        p = assets.glyphs[g].at(x, y)
                        if p != MAGENTA:
                            want = p
                    cost += _distance(self.at(x0 + x, y0 + y), want)
            if best_cost is None or cost < best_cost:
                best, best_cost = g, cost
        return best

    def counters(self, assets):
        separator = layout()["DIGIT_SEPARATOR"]

        def number(tens):
            t = self.cell(assets, tens)
            u = self.cell(assets, tens + layout()["DIGIT_WIDTH"])
            if u is None or u == separator or t == separator:
                return None
            return (t or 0) * 10 + u

        return number(layout()["COUNTER_POSITION_X"]), number(layout()["COUNTER_LENGTH_X"])


def tone_level(samples, freq, start, count):
    """Goertzel magnitude of `freq` over `count` samples from `start`, normalised to 0..1."""
    coeff = 2 * math.cos(2 * math.pi * freq / RATE)
    s1 = s2 = 0.0
    for v in samples[start:start + count]:
        s1, s2 = v + coeff * s1 - s2, s1
    power = s1 * s1 + s2 * s2 - coeff * s1 * s2
    return math.sqrt(max(power, 0.0)) / (count * 32768 / 2)


def sounding_tones(samples, threshold=0.02):
    """The lamp tones heard, in order, as a list of lamp indices (one entry per note)."""
    window = 2048
    notes, current = [], None
    for start in range(0, len(samples) - window, window):
        levels = {lamp: tone_level(samples, f, start, window) for lamp, f in TONES.items()}
        lamp = max(levels, key=levels.get)
        heard = lamp if levels[lamp] > threshold else None
        if heard is not None and heard != current:
            notes.append(heard)
        current = heard
    return notes


def read_wav(path):
    """The mono 16-bit frames of a WAV file."""
    with wave.open(path, "rb") as w:
        if w.getnchannels() != 1 or w.getsampwidth() != 2 or w.getframerate() != RATE:
            raise RuntimeError("%s is not 44.1 kHz mono 16-bit" % path)
        frames = array.array("h")
        frames.frombytes(w.readframes(w.getnframes()))
        return frames


def stepped_sound(length, started, volumes, sounds):
    """What a stepped game must record in `length` samples: each sound (frame, index) from sample
    frame x 4410 on, the two voices summed and clipped to 16 bits, then at the master volume of
    each frame, (value x volume) >> 8, as the mixer does for voices at unity volume. (A third sound
    taking a voice is not modelled: no test starts one.)"""
    acc = [0] * length
    for frame, index in started:
        start = frame * FRAME_SAMPLES
        for i, v in enumerate(sounds[index][:max(0, length - start)]):
            acc[start + i] += v
    out = array.array("h", bytes(2 * length))
    for i, v in enumerate(acc):
        if v:
            v = -32768 if v < -32768 else 32767 if v > 32767 else v
            out[i] = (v * volumes.get(i // FRAME_SAMPLES, 0)) >> 8
    return out


def first_difference(got, want):
    """The first index at which two sample arrays differ (their common length when one is a prefix
    of the other), or None when they are equal."""
    if got == want:
        return None
    for i, (a, b) in enumerate(zip(got, want)):
        if a != b:
            return i
    return min(len(got), len(want))
