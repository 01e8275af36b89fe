"""Runs the real game as a player would: in a window of its own X server (Xvfb), with keys and
clicks sent by xdotool, the screen read back with xwd and the sound recorded by SDL's disk driver."""

import array
import math
import os
import random
import shutil
import subprocess
import tempfile
import time

from imaging import WindowDump, read_png

MAGENTA = (255, 0, 255)
RATE = 44100
TONES = {0: 392.00, 1: 220.00, 2: 293.66, 3: 440.00}


def env_path(name):
    value = os.environ.get(name)
    if not value:
        raise RuntimeError(name + " is not set (the tests are started by CTest)")
    return value


class XServer:
    """An Xvfb server on a display number of its own, stopped by pid."""

    def __init__(self):
        self.proc = None
        for _ in range(50):
            number = random.randint(100, 900)
            if os.path.exists("/tmp/.X11-unix/X%d" % number) or os.path.exists(
                    "/tmp/.X%d-lock" % number):
                continue
            self.proc = subprocess.Popen(
                ["Xvfb", ":%d" % number, "-screen", "0", "1280x1024x24", "-nolisten", "tcp",
                 "-noreset"],
                stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
            deadline = time.time() + 10
            while time.time() < deadline and self.proc.poll() is None:
                probe = subprocess.run(["xdotool", "getdisplaygeometry"],
                                       env=dict(os.environ, DISPLAY=":%d" % number),
                                       capture_output=True)
                if probe.returncode == 0:
                    self.display = ":%d" % number
                    return
                time.sleep(0.1)
            self.stop()
        raise RuntimeError("could not start Xvfb")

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
        self.glyphs = [self._frame(numbers, 16, 20, g) for g in range(11)]

    @staticmethod
    def _frame(sheet, w, h, k):
        x = (k * w) % sheet.width
        y = (k * w) // sheet.width * h
        return sheet.crop(x, y, w, h)


def _distance(a, b):
    return sum(abs(p - q) for p, q in zip(a, b))


class Game:
    """One run of the game binary. A stepped build (stepped=True) waits after each frame until the
    harness steps it; keys and clicks sent in between land in the next frame."""

    def __init__(self, exe, xserver=None, cwd=None, extra_env=None, stdout_pipe=False,
                 stepped=False):
        self.tmp = tempfile.mkdtemp(prefix="quartone-e2e-")
        self.audio_path = os.path.join(self.tmp, "audio.raw")
        self.out_path = os.path.join(self.tmp, "stdout")
        self.err_path = os.path.join(self.tmp, "stderr")
        env = dict(os.environ)
        env.update({
            "SDL_VIDEODRIVER": "x11" if xserver else "dummy",
            "SDL_AUDIODRIVER": "disk",
            "SDL_DISKAUDIOFILE": self.audio_path,
            "SDL_DISKAUDIODELAY": "23",
        })
        if xserver:
            env["DISPLAY"] = xserver.display
        env.update(extra_env or {})
        for name in [k for k, v in env.items() if v is None]:  # None: not set at all
            del env[name]
        self.xserver = xserver
        self.window = None
        self.scale = 1
        self.report = None
        self._inputs_sent = 0  # key and mouse button events since the last step
        self._frames = 0
        self._audio_base = None
        pass_fds = ()
        if stepped:
            command_read, self._commands = os.pipe()
            report_read, report_write = os.pipe()
            self._reports = os.fdopen(report_read, "rb")
            env["QUARTONE_STEP_FDS"] = "%d,%d" % (command_read, report_write)
            pass_fds = (command_read, report_write)
        self.env = env
        self._err = open(self.err_path, "wb")
        self._out = None if stdout_pipe else open(self.out_path, "wb")
        self.proc = subprocess.Popen([exe], cwd=cwd or self.tmp, env=env,
                                     stdout=subprocess.PIPE if stdout_pipe else self._out,
                                     stderr=self._err, pass_fds=pass_fds)
        if stepped:
            os.close(command_read)
            os.close(report_write)
            self.report = self._read_report()

    def close(self):
        if self.proc.poll() is None:
            self.proc.kill()
            self.proc.wait()
        if hasattr(self, "_reports"):
            self._reports.close()
            try:
                os.close(self._commands)
            except OSError:
                pass
        if self.proc.stdout:
            self.proc.stdout.close()
        self._err.close()
        if self._out:
            self._out.close()
        shutil.rmtree(self.tmp, ignore_errors=True)

    def wait(self, timeout=20):
        status = self.proc.wait(timeout)
        return status

    def stdout(self):
        with open(self.out_path, "rb") as f:
            return f.read().decode()

    def stderr(self):
        with open(self.err_path, "rb") as f:
            return f.read().decode()

    def _x(self, *args, timeout=10):
        return subprocess.run(["xdotool"] + list(args), env=self.env, capture_output=True,
                              text=True, timeout=timeout)

    def find_window(self, timeout=15):
        deadline = time.time() + timeout
        while time.time() < deadline:
            found = self._x("search", "--name", "^Quartone$")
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

    def _read_report(self):
        """The game's report once it waits after a frame: a dict of its numbers, or None when the
        game has ended."""
        line = self._reports.readline().decode()
        if not line:
            return None
        if not line.startswith("wait "):
            raise RuntimeError("unexpected report from the game: %r" % line)
        return {k: int(v) for k, v in (f.split("=") for f in line.split()[1:])}

    def _pace_with_the_sound(self):
        """Frames are let go no faster than the sound is recorded (a frame is 4410 sound frames,
        8820 bytes), so that sounds started a number of frames apart are as far apart in the
        recording however slowly the audio thread is scheduled. The file is written through a
        stdio buffer, hence the allowance."""
        if self.env.get("SDL_AUDIODRIVER") != "disk":
            return
        size = os.path.getsize(self.audio_path) if os.path.exists(self.audio_path) else 0
        if self._audio_base is None:
            if size > 0:
                self._audio_base = (size, self._frames)
            return
        base_size, base_frames = self._audio_base
        needed = base_size + (self._frames - base_frames) * 8820 - 8192
        deadline = time.time() + 60
        while size < needed:
            if time.time() > deadline or self.proc.poll() is not None:
                raise RuntimeError("the sound stopped being recorded at %d bytes" % size)
            time.sleep(0.005)
            size = os.path.getsize(self.audio_path)

    def step(self, frames=1):
        """Lets the game run `frames` frames; the keys and clicks sent since the last step are taken
        in the first. Returns the last report, None once the game has ended."""
        for _ in range(frames):
            if self.report is None:
                return None
            self._pace_with_the_sound()
            os.write(self._commands, b"step %d\n" % self._inputs_sent)
            self._inputs_sent = 0
            self._frames += 1
            self.report = self._read_report()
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
        s = self.scale
        self._x("mousemove", "--window", self.window, str(x * s + s // 2), str(y * s + s // 2),
                "click", "1")
        self._inputs_sent += 2

    def screen(self):
        dump = subprocess.run(["xwd", "-silent", "-id", self.window], env=self.env,
                              capture_output=True, timeout=10, check=True).stdout
        return ScreenView(WindowDump(dump), self.scale)

    def audio(self):
        samples = array.array("h")
        with open(self.audio_path, "rb") as f:
            samples.frombytes(f.read())
        return samples


class ScreenView:
    """The game's 320x240 picture as shown, read at the centre of each enlarged pixel."""

    def __init__(self, dump, scale):
        self.dump = dump
        self.scale = scale

    def at(self, x, y):
        s = self.scale
        return self.dump.at(x * s + s // 2, y * s + s // 2)

    def lamps(self, assets):
        lit = []
        for points in assets.lamp_points:
            votes = sum(1 if _distance(self.at(x, y), on) < _distance(self.at(x, y), off) else 0
                        for x, y, on, off in points)
            lit.append(votes * 2 > len(points))
        return lit

    def cell(self, assets, x0):
        """The glyph shown in the 16x20 counter cell at x0, or None for a blank cell."""
        best, best_cost = None, None
        for g in [None] + list(range(11)):
            cost = 0
            for y in range(20):
                for x in range(16):
                    want = assets.background.at(x0 + x, 208 + y)
                    if g is not None:
                        p = assets.glyphs[g].at(x, y)
                        if p != MAGENTA:
                            want = p
                    cost += _distance(self.at(x0 + x, 208 + y), want)
            if best_cost is None or cost < best_cost:
                best, best_cost = g, cost
        return best

    def counters(self, assets):
        def number(tens, units):
            t, u = self.cell(assets, tens), self.cell(assets, units)
            if u is None or u == 10 or t == 10:
                return None
            return (t or 0) * 10 + u

        return number(20, 36), number(68, 84)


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
