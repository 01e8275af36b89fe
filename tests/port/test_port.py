"""The port for ARM Linux handhelds, as tools/package-port made it: the archive holds what a device
needs and nothing else; its launcher picks the program for the device's CPU and hands it the
device's pad mapping; and each program, under qemu, plays to its first frames full screen over
sdl12-compat and SDL2, drawing exactly what the desktop's program draws.

Run by tools/run-handheld-tests, with QUARTONE_PORT_ZIP (the archive), QUARTONE_DESKTOP_GAME (the
desktop's program) and QUARTONE_SYSROOT_AARCH64 / QUARTONE_SYSROOT_ARMHF (tools/arm-sysroot)."""

import json
import signal
import os
import shutil
import stat
import subprocess
import sys
import tempfile
import time
import unittest
import zipfile

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
sys.path.insert(0, os.path.join(ROOT, "tests", "e2e"))

from first_frame import run_game  # noqa: E402
from harness import XServer  # noqa: E402
from imaging import WindowDump  # noqa: E402

ZIP = os.environ.get("QUARTONE_PORT_ZIP", "")
ARCHES = {  # the port's name for each: ELF machine, ELF class, tools/arm-sysroot's name
    "aarch64": (183, 2, "arm64"),
    "armhf": (40, 1, "armhf"),
}
EF_ARM_ABI_FLOAT_HARD = 0x400
LIBRARIES = ["libSDL-1.2.so.0", "libSDL_image-1.2.so.0"]


def elf(data):
    """(machine, class, flags) of an ELF file's bytes."""
    if data[:4] != b"\x7fELF":
        return None
    wide = data[4] == 2
    machine = int.from_bytes(data[18:20], "little")
    flags = int.from_bytes(data[48:52] if wide else data[36:40], "little")
    return machine, data[4], flags


def unpack(into):
    with zipfile.ZipFile(ZIP) as archive:
        archive.extractall(into)
        # zipfile drops the permissions: give back the ones the archive records.
        for info in archive.infolist():
            mode = info.external_attr >> 16
            if mode:
                os.chmod(os.path.join(into, info.filename), stat.S_IMODE(mode))


def under_qemu(unpacked, arch, *settings):
    """The command that runs the archive's program for `arch`, unpacked in `unpacked`, under qemu
    (tools/qemu-arm): the port's libraries first, as the launcher sets them, then the sysroot's
    (SDL2 and what it loads). `settings` are NAME=VALUE pairs of the program's environment."""
    sysroot = os.environ["QUARTONE_SYSROOT_" + arch.upper()]
    libs = os.path.join(unpacked, "quartone", "libs." + arch)
    command = [os.path.join(ROOT, "tools", "qemu-arm"), "--libs", libs, ARCHES[arch][2], sysroot]
    for setting in settings:
        command += ["-E", setting]
    return command + [os.path.join(unpacked, "quartone", "quartone." + arch)]


class Archive(unittest.TestCase):
    def test_holds_what_a_device_needs_and_nothing_else(self):
        with zipfile.ZipFile(ZIP) as archive:
            names = sorted(n for n in archive.namelist() if not n.endswith("/"))
            expected = ["Quartone.sh"] + ["quartone/" + n for n in [
                "LICENSE", "NOTICES", "README.md", "port.json", "screenshot.png",
                "quartone.aarch64", "quartone.armhf"]]
            expected += ["quartone/libs.%s/%s" % (a, lib) for a in ARCHES for lib in LIBRARIES]
            expected += ["quartone/data/" + n for n in os.listdir(os.path.join(ROOT, "data"))]
            self.assertEqual(names, sorted(expected))
            for name in ["Quartone.sh", "quartone/quartone.aarch64", "quartone/quartone.armhf"]:
                self.assertTrue(archive.getinfo(name).external_attr >> 16 & 0o111, name)
            for name in names:
                if name.startswith("quartone/data/"):
                    with open(os.path.join(ROOT, name[len("quartone/"):]), "rb") as f:
                        self.assertEqual(archive.read(name), f.read(), name)

    def test_programs_and_libraries_are_each_for_their_architecture(self):
        with zipfile.ZipFile(ZIP) as archive:
            for arch, (machine, elf_class, _) in ARCHES.items():
                for name in ["quartone/quartone." + arch] + [
                        "quartone/libs.%s/%s" % (arch, lib) for lib in LIBRARIES]:
                    found = elf(archive.read(name))
                    self.assertIsNotNone(found, name)
                    self.assertEqual(found[:2], (machine, elf_class), name)
                    if arch == "armhf":
                        self.assertTrue(found[2] & EF_ARM_ABI_FLOAT_HARD, name + " is not hard-float")

    def test_carries_the_licence_the_notices_and_the_metadata(self):
        with zipfile.ZipFile(ZIP) as archive:
            with open(os.path.join(ROOT, "LICENSE"), "rb") as f:
                self.assertEqual(archive.read("quartone/LICENSE"), f.read())
            notices = archive.read("quartone/NOTICES").decode()
            for name in ["sdl12-compat", "sdl_image", "puff"]:
                with open(os.path.join(ROOT, "dist", "notices", name + ".txt")) as f:
                    self.assertIn(f.read(), notices, name)
            port = json.loads(archive.read("quartone/port.json"))
            self.assertEqual(port["items"], ["Quartone.sh", "quartone"])
            attr = port["attr"]
            self.assertEqual(attr["title"], "Quartone")
            self.assertEqual(attr["arch"], ["aarch64", "armhf"])
            for key in ("desc", "inst", "genres"):
                self.assertTrue(attr[key], key)
            self.assertEqual(attr["image"]["screenshot"], "screenshot.png")
            with open(os.path.join(ROOT, "dist", "screenshot.png"), "rb") as f:
                self.assertEqual(archive.read("quartone/screenshot.png"), f.read())


# A stand-in for the program: says which one ran and what it was given.
STUB_PROGRAM = """#!/bin/sh
{ echo "ran=$(basename "$0")"; echo "cwd=$(pwd)"; echo "libs=$LD_LIBRARY_PATH";
  echo "mapping=$SDL_GAMECONTROLLERCONFIG"; echo "controllers=$SDL12COMPAT_USE_GAME_CONTROLLERS"
} >"$RECORD"
echo "the game's own line"
exit 0
"""
# PortMaster's control.txt as the launcher uses it, with each command recording its call.
STUB_CONTROL = """CFW_NAME=TestOS
GPTOKEYB="$RECORD_DIR/gptokeyb"
get_controls() { sdl_controllerconfig="03000000-device-mapping,Test Pad,a:b0,b:b1"; }
pm_finish() { echo finished >"$RECORD_DIR/finished"; }
"""


class Launcher(unittest.TestCase):
    """Quartone.sh in a folder laid out like a device's ports folder, with PortMaster's control
    file stubbed and uname answering for the device."""

    def setUp(self):
        self.scratch = tempfile.mkdtemp(prefix="quartone-port-")
        self.ports = os.path.join(self.scratch, "roms", "ports")
        os.makedirs(self.ports)
        unpack(self.ports)
        self.records = os.path.join(self.scratch, "records")
        os.makedirs(self.records)
        for arch in ARCHES:
            self.write(os.path.join(self.ports, "quartone", "quartone." + arch), STUB_PROGRAM)
        self.write(os.path.join(self.ports, "PortMaster", "control.txt"), STUB_CONTROL)
        self.write(os.path.join(self.records, "gptokeyb"),
                   "#!/bin/sh\necho started >\"$RECORD_DIR/gptokeyb-started\"\n")
        self.bin = os.path.join(self.scratch, "bin")

    def tearDown(self):
        shutil.rmtree(self.scratch, ignore_errors=True)

    @staticmethod
    def write(path, text):
        os.makedirs(os.path.dirname(path), exist_ok=True)
        with open(path, "w") as f:
            f.write(text)
        os.chmod(path, 0o755)

    def launch(self, machine):
        self.write(os.path.join(self.bin, "uname"),
                   '#!/bin/sh\n[ "$1" = -m ] && echo %s || exec /bin/uname "$@"\n' % machine)
        env = {"PATH": self.bin + ":/usr/bin:/bin", "HOME": os.path.join(self.scratch, "home"),
               "RECORD": os.path.join(self.records, "program"), "RECORD_DIR": self.records}
        return subprocess.run(["bash", os.path.join(self.ports, "Quartone.sh")], env=env,
                              cwd=self.scratch, capture_output=True, text=True, timeout=60)

    def record(self):
        with open(os.path.join(self.records, "program")) as f:
            return dict(line.split("=", 1) for line in f.read().splitlines())

    def test_picks_the_program_for_the_cpu(self):
        game = os.path.join(self.ports, "quartone")
        for machine, arch in [("aarch64", "aarch64"), ("armv7l", "armhf")]:
            with self.subTest(machine=machine):
                for name in ("program", "finished"):
                    if os.path.exists(os.path.join(self.records, name)):
                        os.remove(os.path.join(self.records, name))
                done = self.launch(machine)
                self.assertEqual(done.returncode, 0, done.stderr)
                record = self.record()
                self.assertEqual(record["ran"], "quartone." + arch)
                self.assertEqual(record["cwd"], game)
                self.assertEqual(record["libs"].split(":")[0], os.path.join(game, "libs." + arch))
                self.assertEqual(record["mapping"], "03000000-device-mapping,Test Pad,a:b0,b:b1")
                self.assertEqual(record["controllers"], "1")
                # Back to the front end; the game reads the pad itself, so no pad-to-key helper.
                self.assertTrue(os.path.exists(os.path.join(self.records, "finished")))
                self.assertFalse(os.path.exists(os.path.join(self.records, "gptokeyb-started")))
                with open(os.path.join(game, "log.txt")) as f:
                    self.assertIn("the game's own line", f.read())

    def test_refuses_a_cpu_it_has_no_program_for(self):
        done = self.launch("x86_64")
        self.assertNotEqual(done.returncode, 0)
        self.assertIn("not on x86_64", done.stderr)
        self.assertFalse(os.path.exists(os.path.join(self.records, "program")))


def read_bmp(path):
    """(width, height, rows of (r, g, b)) of a 24-bit BMP as SDL_SaveBMP writes it."""
    with open(path, "rb") as f:
        data = f.read()
    offset = int.from_bytes(data[10:14], "little")
    width = int.from_bytes(data[18:22], "little")
    height = int.from_bytes(data[22:26], "little", signed=True)
    stride = (width * 3 + 3) & ~3
    rows = []
    for y in range(abs(height)):
        row = data[offset + y * stride:offset + y * stride + width * 3]
        rows.append([(row[x + 2], row[x + 1], row[x]) for x in range(0, width * 3, 3)])
    if height > 0:
        rows.reverse()
    return width, height, rows


class Programs(unittest.TestCase):
    """Each program from the archive under qemu, over the sysroot's sdl12-compat and SDL2 with
    SDL2's dummy video, which saves every presented frame as a BMP file and reports a 1024x768
    display (full screen there is the 320x240 screen at 3x, centred), and its disk audio."""

    @classmethod
    def setUpClass(cls):
        cls.scratch = tempfile.mkdtemp(prefix="quartone-port-run-")
        unpack(cls.scratch)
        cls.desktop = cls.frames(None, [os.environ["QUARTONE_DESKTOP_GAME"]], {
            "LD_LIBRARY_PATH": os.environ["QUARTONE_SDL12_COMPAT"]})

    @classmethod
    def tearDownClass(cls):
        shutil.rmtree(cls.scratch, ignore_errors=True)

    @classmethod
    def frames(cls, name, command, env):
        """Runs `command` in a folder of its own with the port's data/ and returns the frames it
        presented, as files in that folder, in order."""
        where = os.path.join(cls.scratch, "run-" + (name or "desktop"))
        os.makedirs(where)
        os.symlink(os.path.join(cls.scratch, "quartone", "data"), os.path.join(where, "data"))
        status, output, errors, problem = run_game(command, cwd=where, extra_env=dict(
            env, SDL_VIDEO_DUMMY_SAVE_FRAMES="1"))
        if problem:
            raise AssertionError("%s: %s\n%s%s" % (name or "desktop", problem, output, errors))
        return sorted(os.path.join(where, f) for f in os.listdir(where) if f.endswith(".bmp"))

    @staticmethod
    def first_picture(frames):
        """The first frame that is not all black (the splash), as (width, height, rows)."""
        for path in frames:
            picture = read_bmp(path)
            if any(p != (0, 0, 0) for row in picture[2] for p in row):
                return picture
        raise AssertionError("no frame showed anything")

    def test_each_program_draws_the_splash_as_the_desktop_does_full_screen_at_3x(self):
        # The desktop's window is the picture alone, at 3x.
        width, height, desktop = self.first_picture(self.desktop)
        self.assertEqual((width, height), (960, 720))
        for arch in ARCHES:
            with self.subTest(arch=arch):
                frames = self.frames(arch, under_qemu(
                    self.scratch, arch, "SDL_VIDEODRIVER=dummy", "SDL_VIDEO_DUMMY_SAVE_FRAMES=1",
                    "SDL_AUDIODRIVER=disk", "SDL_DISKAUDIOFILE=audio.raw"), {})
                # The sound device opened: SDL2's disk driver wrote what the mixer gave it.
                audio = os.path.join(os.path.dirname(frames[0]), "audio.raw")
                self.assertGreater(os.path.getsize(audio), 0)
                width, height, rows = self.first_picture(frames)
                # Full screen: the whole display, the picture at 3x in its middle, black around.
                self.assertEqual((width, height), (1024, 768))
                for y in range(720):
                    self.assertEqual(rows[24 + y][32:992], desktop[y], "row %d" % y)
                border = [p for y in range(768) for x in range(1024)
                          if not (24 <= y < 744 and 32 <= x < 992) for p in [rows[y][x]]]
                self.assertEqual(set(border), {(0, 0, 0)})



class Panels(unittest.TestCase):
    """Each program from the archive under qemu, shown by SDL2 on an X server whose screen is a
    handheld's panel: full screen, the picture at the largest whole scale the panel allows,
    centred on black, each game pixel a sharp block."""

    PANELS = [  # width, height, scale, the picture's corner
        (640, 480, 2, 0, 0),
        (720, 720, 2, 40, 120),
        (960, 720, 3, 0, 0),
        (1280, 720, 3, 160, 0),
    ]

    def setUp(self):
        self.scratch = tempfile.mkdtemp(prefix="quartone-panel-")
        unpack(self.scratch)

    def tearDown(self):
        shutil.rmtree(self.scratch, ignore_errors=True)

    def shown(self, arch, width, height):
        """The X server's screen once the game has drawn its splash or its board on it."""
        xserver = XServer("%dx%d" % (width, height))
        env = dict(os.environ, DISPLAY=xserver.display)
        out = open(os.path.join(self.scratch, "out-%s-%d" % (arch, width)), "w+")
        game = subprocess.Popen(
            under_qemu(self.scratch, arch, "DISPLAY=" + xserver.display, "SDL_VIDEODRIVER=x11",
                       "SDL_AUDIODRIVER=dummy"),
            cwd=os.path.join(self.scratch, "quartone"), stdout=out, stderr=subprocess.STDOUT,
            env=env)
        try:
            deadline = time.monotonic() + 300  # bounds a hang only
            # The game's window first: before it, the screen shows the server's own background.
            while time.monotonic() < deadline and game.poll() is None and not subprocess.run(
                    ["xdotool", "search", "--name", "^Quartone"], env=env,
                    capture_output=True).stdout.strip():
                time.sleep(0.2)
            while time.monotonic() < deadline and game.poll() is None:
                dump = WindowDump(subprocess.run(["xwd", "-root", "-silent"], env=env,
                                                 capture_output=True, check=True,
                                                 timeout=60).stdout)
                # Drawn once the middle of the screen is no longer black.
                if dump.at(width // 2, height // 2) != (0, 0, 0):
                    return dump
                time.sleep(0.2)
            out.seek(0)
            raise AssertionError("nothing drawn on %dx%d:\n%s" % (width, height, out.read()))
        finally:
            if game.poll() is None:
                game.send_signal(signal.SIGTERM)
                game.wait(120)
            out.close()
            xserver.stop()

    def test_each_panel_shows_the_largest_whole_scale_centred(self):
        for arch in ARCHES:
            for width, height, scale, left, top in self.PANELS:
                with self.subTest(arch=arch, panel="%dx%d" % (width, height)):
                    dump = self.shown(arch, width, height)
                    self.assertEqual((dump.width, dump.height), (width, height))
                    right, bottom = left + 320 * scale, top + 240 * scale
                    # Black all around the picture.
                    for y in range(0, height, 4):
                        for x in list(range(0, left)) + list(range(right, width)):
                            self.assertEqual(dump.at(x, y), (0, 0, 0), (x, y))
                    for x in range(0, width, 4):
                        for y in list(range(0, top)) + list(range(bottom, height)):
                            self.assertEqual(dump.at(x, y), (0, 0, 0), (x, y))
                    # The picture fills its place, each game pixel a block of one colour: along
                    # a row and a column through the middle, and at its four corners.
                    corners = [dump.at(x, y) for x in (left, right - 1) for y in (top, bottom - 1)]
                    self.assertTrue(any(p != (0, 0, 0) for p in corners))
                    for x in range(left, right, scale):
                        row = [dump.at(x + i, top + 120 * scale + j)
                               for i in range(scale) for j in range(scale)]
                        self.assertEqual(len(set(row)), 1, (x, "row"))
                    for y in range(top, bottom, scale):
                        column = [dump.at(left + 160 * scale + i, y + j)
                                  for i in range(scale) for j in range(scale)]
                        self.assertEqual(len(set(column)), 1, (y, "column"))


if __name__ == "__main__":
    unittest.main()
