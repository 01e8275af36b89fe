"""The port for ARM Linux handhelds, as tools/package-port made it: the archive and the pull
request's folder hold what a device and PortMaster need and nothing else; every program and
library in them asks only for what old and new firmwares have; the metadata follows PortMaster's
rules; the launcher finds its folder and picks the program in each firmware's layout, whatever the
folder is called; and each program, under qemu over a Debian 11 and a Debian 12 userland, plays to
its first frames full screen over sdl12-compat and SDL2, drawing exactly what the desktop's program
draws.

Run by tools/run-handheld-tests, with QUARTONE_PORT_ZIP (the archive), QUARTONE_PORT_TREE (the
pull request's folder), QUARTONE_DESKTOP_GAME (the desktop's program), QUARTONE_SYSROOT_AARCH64 /
QUARTONE_SYSROOT_ARMHF (the Debian 11 userlands, tools/arm-sysroot) and QUARTONE_DEBIAN12_AARCH64 /
QUARTONE_DEBIAN12_ARMHF (the Debian 12 ones)."""

import json
import re
import signal
import os
import shutil
import stat
import subprocess
import sys
import tempfile
import time
import unittest
import xml.etree.ElementTree as ElementTree
import zipfile

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
sys.path.insert(0, os.path.join(ROOT, "tests", "e2e"))

from first_frame import run_game  # noqa: E402
from harness import XServer  # noqa: E402
from imaging import WindowDump  # noqa: E402

ZIP = os.environ.get("QUARTONE_PORT_ZIP", "")
TREE = os.environ.get("QUARTONE_PORT_TREE", "")
ARCHES = {  # the port's name for each: ELF machine, ELF class, tools/arm-sysroot's name, triplet
    "aarch64": (183, 2, "arm64", "aarch64-linux-gnu"),
    "armhf": (40, 1, "armhf", "arm-linux-gnueabihf"),
}
USERLANDS = {  # the environment variable naming each userland's folder, by architecture
    "Debian 11": "QUARTONE_SYSROOT_",
    "Debian 12": "QUARTONE_DEBIAN12_",
}
EF_ARM_ABI_FLOAT_HARD = 0x400
CARRIED = ["libSDL-1.2.so.0"]  # in libs.<arch>/
# What every firmware has: the C library's parts, libgcc's unwinder, libpng and zlib.
FIRMWARE_LIBRARIES = {"libc.so.6", "libm.so.6", "libdl.so.2", "libpthread.so.0", "librt.so.1",
                      "libgcc_s.so.1", "ld-linux-aarch64.so.1", "ld-linux-armhf.so.3",
                      "libpng16.so.16", "libz.so.1"}
GLIBC_FLOOR = (2, 30)
LICENCES = ["quartone", "quartone-data", "sdl12-compat", "SDL_image"]
# PortMaster's genres, and the attributes of a version 4 port.json.
GENRES = {"action", "adventure", "arcade", "casino/card", "fps", "platformer", "puzzle", "racing",
          "rhythm", "rpg", "simulation", "sports", "strategy", "visual novel", "other"}
PORT_ATTRIBUTES = {"title", "porter", "desc", "desc_md", "inst", "inst_md", "genres", "image",
                   "rtr", "exp", "runtime", "store", "availability", "reqs", "arch", "min_glibc"}
GAMEINFO_TAGS = {"path", "name", "desc", "releasedate", "developer", "publisher", "genre",
                 "players", "image"}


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


def files_under(folder):
    return sorted(os.path.relpath(os.path.join(d, f), folder)
                  for d, _, names in os.walk(folder) for f in names)


def png_size(data):
    return int.from_bytes(data[16:20], "big"), int.from_bytes(data[20:24], "big")


def under_qemu(unpacked, arch, userland, *settings):
    """The command that runs the archive's program for `arch`, unpacked in `unpacked`, under qemu
    (tools/qemu-arm) over `userland` (a key of USERLANDS): the port's libraries first, as the
    launcher sets them, then the userland's (its C library, SDL2 and what SDL2 loads).
    `settings` are NAME=VALUE pairs of the program's environment."""
    sysroot = os.environ[USERLANDS[userland] + arch.upper()]
    libs = os.path.join(unpacked, "quartone", "libs." + arch)
    command = [os.path.join(ROOT, "tools", "qemu-arm"), "--libs", libs, ARCHES[arch][2], sysroot]
    for setting in settings:
        command += ["-E", setting]
    return command + [os.path.join(unpacked, "quartone", "quartone." + arch)]


def elf_files(archive):
    """{name: bytes} of every ELF file in the archive."""
    return {n: archive.read(n) for n in archive.namelist()
            if not n.endswith("/") and elf(archive.read(n)[:64])}


def glibc_versions(triplet, path):
    """The glibc versions a file asks for, as objdump -T lists them."""
    symbols = subprocess.run([triplet + "-objdump", "-T", path], capture_output=True, text=True,
                             check=True).stdout
    return {tuple(int(n) for n in v.split(".")) for v in re.findall(r"GLIBC_([0-9.]+)", symbols)}


def needed(triplet, path):
    dynamic = subprocess.run([triplet + "-readelf", "-d", path], capture_output=True, text=True,
                             check=True).stdout
    return set(re.findall(r"\(NEEDED\)\s+Shared library: \[(.*)\]", dynamic))


class Archive(unittest.TestCase):
    def test_holds_what_a_device_needs_and_nothing_else(self):
        self.assertEqual(os.path.basename(ZIP), "quartone.zip")
        with zipfile.ZipFile(ZIP) as archive:
            names = sorted(n for n in archive.namelist() if not n.endswith("/"))
            expected = ["Quartone.sh"] + ["quartone/" + n for n in [
                "port.json", "gameinfo.xml", "screenshot.png", "quartone.md",
                "quartone.aarch64", "quartone.armhf"]]
            expected += ["quartone/libs.%s/%s" % (a, lib) for a in ARCHES for lib in CARRIED]
            expected += ["quartone/licenses/LICENSE.%s.txt" % n for n in LICENCES]
            expected += ["quartone/data/" + n for n in os.listdir(os.path.join(ROOT, "data"))]
            self.assertEqual(names, sorted(expected))
            for name in ["Quartone.sh", "quartone/quartone.aarch64", "quartone/quartone.armhf"]:
                self.assertTrue(archive.getinfo(name).external_attr >> 16 & 0o111, name)
            for name in names:
                if name.startswith("quartone/data/"):
                    with open(os.path.join(ROOT, name[len("quartone/"):]), "rb") as f:
                        self.assertEqual(archive.read(name), f.read(), name)
            # The pull request's folder holds the same files, the metadata beside the script.
            tree = {n: archive.read(n) for n in names if n != "quartone/quartone.md" and not (
                n.startswith("quartone/") and n.count("/") == 1 and not n.startswith(
                    "quartone/quartone."))}
            for name, data in tree.items():
                with open(os.path.join(TREE, name), "rb") as f:
                    self.assertEqual(f.read(), data, name)
            for name in ["port.json", "gameinfo.xml", "screenshot.png"]:
                with open(os.path.join(TREE, name), "rb") as f:
                    self.assertEqual(archive.read("quartone/" + name), f.read(), name)
            with open(os.path.join(TREE, "README.md"), "rb") as f:
                self.assertEqual(archive.read("quartone/quartone.md"), f.read())

    def test_every_program_and_library_runs_on_old_and_new_firmwares(self):
        """Each for its architecture, asking for no glibc newer than the floor and for no library
        beyond what firmwares carry and the port brings; port.json's min_glibc is what they ask."""
        newest = (0,)
        with tempfile.TemporaryDirectory() as scratch, zipfile.ZipFile(ZIP) as archive:
            found = elf_files(archive)
            self.assertEqual(sorted(found), sorted(
                ["quartone/quartone." + a for a in ARCHES] +
                ["quartone/libs.%s/%s" % (a, lib) for a in ARCHES for lib in CARRIED]))
            for name, data in found.items():
                arch = next(a for a in ARCHES if name.endswith("." + a) or "libs.%s/" % a in name)
                machine, elf_class, _, triplet = ARCHES[arch]
                with self.subTest(name=name):
                    self.assertEqual(elf(data)[:2], (machine, elf_class))
                    if arch == "armhf":
                        self.assertTrue(elf(data)[2] & EF_ARM_ABI_FLOAT_HARD, "not hard-float")
                    path = os.path.join(scratch, os.path.basename(name))
                    with open(path, "wb") as f:
                        f.write(data)
                    versions = glibc_versions(triplet, path)
                    self.assertTrue(versions)
                    self.assertLessEqual(max(versions), GLIBC_FLOOR, sorted(versions)[-3:])
                    newest = max([newest] + list(versions))
                    libraries = needed(triplet, path)
                    self.assertLessEqual(libraries, FIRMWARE_LIBRARIES | set(CARRIED))
                    self.assertFalse([n for n in libraries if "stdc++" in n or "SDL2" in n])
            port = json.loads(archive.read("quartone/port.json"))
            self.assertEqual(port["attr"]["min_glibc"], ".".join(str(n) for n in newest))
            readme = archive.read("quartone/quartone.md").decode()
            self.assertIn("glibc %s or newer" % port["attr"]["min_glibc"], readme)

    def test_metadata_follows_portmasters_rules(self):
        with zipfile.ZipFile(ZIP) as archive:
            port = json.loads(archive.read("quartone/port.json"))
            top = sorted({n.split("/")[0] for n in archive.namelist()})
            gameinfo = ElementTree.fromstring(archive.read("quartone/gameinfo.xml"))
            readme = archive.read("quartone/quartone.md").decode()
            screenshot = archive.read("quartone/screenshot.png")
        self.assertEqual(port["version"], 4)
        self.assertEqual(port["name"], os.path.basename(ZIP))
        self.assertEqual(sorted(port["items"]), top)
        self.assertIn(port["items_opt"], ([], None))
        attr = port["attr"]
        self.assertEqual(set(attr), PORT_ATTRIBUTES)
        for key in ("title", "porter", "desc", "inst", "genres"):
            self.assertTrue(attr[key], key)
        for key in ("desc", "inst"):
            self.assertNotIn("\n", attr[key])
        self.assertIsInstance(attr["porter"], list)
        self.assertLessEqual(set(attr["genres"]), GENRES)
        self.assertEqual(attr["runtime"], [])
        self.assertEqual(attr["arch"], ["aarch64", "armhf"])
        self.assertTrue(attr["rtr"])
        self.assertFalse(attr["exp"])
        self.assertEqual(attr["availability"], "full")
        self.assertRegex(attr["min_glibc"], r"^2\.[0-9]+$")
        # gameinfo.xml: the games of the port's scripts, each with its picture in the game folder.
        self.assertEqual(gameinfo.tag, "gameList")
        games = list(gameinfo)
        self.assertEqual([g.tag for g in games], ["game"])
        tags = {child.tag: child.text for child in games[0]}
        self.assertLessEqual(set(tags), GAMEINFO_TAGS)
        self.assertEqual(tags["path"], "./Quartone.sh")
        self.assertEqual(tags["name"], attr["title"])
        self.assertEqual(tags["image"], "./quartone/screenshot.png")
        self.assertRegex(tags["releasedate"], r"^[0-9]{8}T000000$")
        self.assertTrue(tags["desc"])
        self.assertEqual(png_size(screenshot), (640, 480))
        with open(os.path.join(ROOT, "dist", "screenshot.png"), "rb") as f:
            self.assertEqual(screenshot, f.read())
        # The README's sections, its Compile naming the one command that builds the port.
        sections = re.findall(r"^## (.*)$", readme, re.M)
        self.assertEqual(sections, ["Notes", "Controls", "Compile"])
        self.assertIn("./tools/package-port", readme.split("## Compile")[1])
        self.assertIn("| Button | Action |", readme)

    def test_carries_one_licence_a_part(self):
        with open(os.path.join(ROOT, "LICENSE")) as f:
            licence = f.read()
        with zipfile.ZipFile(ZIP) as archive:
            def read(part):
                return archive.read("quartone/licenses/LICENSE.%s.txt" % part).decode()
            # The game's code and its data, each its own part of LICENSE.
            code, data = read("quartone"), read("quartone-data")
            self.assertTrue(licence.startswith(code + data))
            self.assertIn("MIT License", code)
            self.assertNotIn("Creative Commons", code)
            self.assertIn("Creative Commons Attribution 4.0", data)
            self.assertNotIn("MIT", data)
            for part, notice in [("sdl12-compat", "sdl12-compat"), ("SDL_image", "sdl_image")]:
                with open(os.path.join(ROOT, "dist", "notices", notice + ".txt")) as f:
                    self.assertEqual(read(part), f.read(), part)

    def test_launcher_is_clean_shell(self):
        with zipfile.ZipFile(ZIP) as archive:
            script = archive.read("Quartone.sh")
        self.assertTrue(script.startswith(b"#!/bin/bash\n"))
        self.assertNotIn(b"\r", script)
        done = subprocess.run(["shellcheck", "-s", "bash", "-"], input=script,
                              capture_output=True)
        self.assertEqual(done.returncode, 0, done.stdout.decode())


class SubmissionTree(unittest.TestCase):
    def test_holds_the_files_a_pull_request_wants(self):
        top = sorted(os.listdir(TREE))
        self.assertEqual(top, sorted(["port.json", "README.md", "screenshot.png", "gameinfo.xml",
                                      "Quartone.sh", "quartone"]))
        self.assertEqual(files_under(os.path.join(TREE, "quartone")), sorted(
            ["quartone.aarch64", "quartone.armhf"] +
            ["libs.%s/%s" % (a, lib) for a in ARCHES for lib in CARRIED] +
            ["licenses/LICENSE.%s.txt" % n for n in LICENCES] +
            ["data/" + n for n in os.listdir(os.path.join(ROOT, "data"))]))
        # The ports repository keeps scripts without the exec bit, and no links at all.
        self.assertFalse(os.stat(os.path.join(TREE, "Quartone.sh")).st_mode & 0o111)
        self.assertFalse([n for d, _, f in os.walk(TREE) for n in f
                          if os.path.islink(os.path.join(d, n))])
        # gameinfo.xml's picture: its folder in the tree, the file at the top.
        gameinfo = ElementTree.parse(os.path.join(TREE, "gameinfo.xml")).getroot()
        image = gameinfo.find("game/image").text
        self.assertTrue(os.path.isdir(os.path.join(TREE, os.path.dirname(image))))
        self.assertTrue(os.path.isfile(os.path.join(TREE, os.path.basename(image))))


class GlibcFloor(unittest.TestCase):
    """tools/glibc-floor on libraries built against the cross compiler's glibc 2.36: one that
    asks only for the dynamic loader's functions at 2.34 is lowered and then loads, with a
    program that names libdl, on Debian 11's glibc; one that asks for anything else at 2.34 is
    refused and left as it was."""

    def build(self, folder, name, source, *flags):
        path = os.path.join(folder, name)
        with open(path + ".c", "w") as f:
            f.write(source)
        subprocess.run(["aarch64-linux-gnu-gcc", "-o", path, path + ".c"] + list(flags),
                       check=True)
        return path

    def test_lowers_the_loader_functions_alone(self):
        tool = os.path.join(ROOT, "tools", "glibc-floor")
        with tempfile.TemporaryDirectory() as scratch:
            loader = self.build(scratch, "libloader.so", """#include <dlfcn.h>
int loads(void) { void *h = dlopen("libz.so.1", RTLD_NOW); return h && dlsym(h, "zlibVersion"); }
""", "-shared", "-fPIC")
            threads = self.build(scratch, "libthreads.so", """#include <pthread.h>
static void *run(void *p) { return p; }
int starts(void) { pthread_t t; return pthread_create(&t, 0, run, 0) == 0; }
""", "-shared", "-fPIC")
            self.assertEqual(max(glibc_versions("aarch64-linux-gnu", loader)), (2, 34))
            done = subprocess.run([tool, loader], capture_output=True, text=True)
            self.assertEqual(done.returncode, 0, done.stderr)
            self.assertEqual(max(glibc_versions("aarch64-linux-gnu", loader)), (2, 17))
            self.assertEqual(subprocess.run([tool, "--newest", loader], capture_output=True,
                                            text=True).stdout, "2.17\n")
            with open(threads, "rb") as f:
                before = f.read()
            done = subprocess.run([tool, threads], capture_output=True, text=True)
            self.assertEqual(done.returncode, 1)
            self.assertIn("pthread_create", done.stderr)
            with open(threads, "rb") as f:
                self.assertEqual(f.read(), before)
            # A program of Debian 11's that names libdl loads the lowered library and calls it.
            program = os.path.join(scratch, "program")
            with open(program + ".c", "w") as f:
                f.write("int loads(void);\nint main(void) { return loads() ? 0 : 3; }\n")
            sysroot = os.environ["QUARTONE_SYSROOT_AARCH64"]
            lib = os.path.join(sysroot, "usr", "lib", "aarch64-linux-gnu")
            subprocess.run(["aarch64-linux-gnu-gcc", "--sysroot=" + sysroot, "-nostdinc",
                            "-isystem", os.path.join(sysroot, "usr", "include"), "-B", lib + "/",
                            "-L", os.path.join(sysroot, "lib", "aarch64-linux-gnu"), "-L", lib,
                            "-o", program, program + ".c", "-L", scratch, "-lloader",
                            "-Wl,--no-as-needed", "-ldl"], check=True)
            ran = subprocess.run([os.path.join(ROOT, "tools", "qemu-arm"), "--libs", scratch,
                                  "arm64", sysroot, program], capture_output=True, text=True)
            self.assertEqual(ran.returncode, 0, ran.stderr)


# A stand-in for the program: records, NUL-separated, which one ran and what it was given.
STUB_PROGRAM = """#!/bin/sh
printf '%s\\0' "ran=${0##*/}" "cwd=$PWD" "libs=$LD_LIBRARY_PATH" \\
  "mapping=$SDL_GAMECONTROLLERCONFIG" "controllers=$SDL12COMPAT_USE_GAME_CONTROLLERS" >"$RECORD"
echo "the game's own line"
exit 0
"""
# PortMaster's control.txt and a firmware's mod file, as the launcher uses them, each command
# recording its call. The ports' folder comes from the test's environment.
STUB_CONTROL = """directory=$TEST_DIRECTORY
CFW_NAME=TestOS
ESUDO=
GPTOKEYB="$ESUDO $controlfolder/gptokeyb -1"
get_controls() { sdl_controllerconfig="03000000-device-mapping,Test Pad,a:b0,b:b1"; }
pm_finish() { echo finished >"$RECORD_DIR/finished"; }
"""
STUB_MOD = """pm_platform_helper() { printf '%s' "$1" >"$RECORD_DIR/helper"; }
"""
STUB_GPTOKEYB = """#!/bin/sh
printf '%s\\0' "$@" >"$RECORD_DIR/gptokeyb"
"""
# A folder name that a careless script would split, expand or run, ending in a newline.
HOSTILE = "Ports \"'$(touch PWNED)`touch PWNED`${HOME}é\n"


class Launcher(unittest.TestCase):
    """Quartone.sh in a device's folders, laid out as each kind of firmware lays them out, with
    PortMaster's control file stubbed and uname answering for the device."""

    # Where the script and the game's folder go, under the device's root, and whether
    # PortMaster is there: ArkOS and ROCKNIX keep them together, muOS apart.
    LAYOUTS = {
        "together": ("roms/ports", "roms/ports", True),
        "apart": ("mnt/mmc/ROMS/Ports", "mnt/mmc/ports", True),
        "no PortMaster": ("games", "games", False),
    }

    def setUp(self):
        self.scratch = tempfile.mkdtemp(prefix="quartone-port-")
        self.records = os.path.join(self.scratch, "records")
        self.bin = os.path.join(self.scratch, "bin")
        os.makedirs(self.records)
        for place in ("/opt/system/Tools/PortMaster", "/opt/tools/PortMaster",
                      "/roms/ports/PortMaster"):
            self.assertFalse(os.path.exists(place), "this machine has PortMaster at " + place)

    def tearDown(self):
        shutil.rmtree(self.scratch, ignore_errors=True)

    @staticmethod
    def write(path, text, mode=0o755):
        os.makedirs(os.path.dirname(path), exist_ok=True)
        with open(path, "w") as f:
            f.write(text)
        os.chmod(path, mode)

    def device(self, layout, name):
        """Lays the port out on a device whose root is a folder called `name`; returns the
        script's path, the game's folder and the environment to launch it in."""
        root = os.path.join(self.scratch, name)
        scripts, ports, portmaster = self.LAYOUTS[layout]
        staged = os.path.join(self.scratch, "unzipped")
        unpack(staged)
        script = os.path.join(root, scripts, "Quartone.sh")
        game = os.path.join(root, ports, "quartone")
        os.makedirs(os.path.dirname(script), exist_ok=True)
        os.makedirs(os.path.dirname(game), exist_ok=True)
        shutil.move(os.path.join(staged, "Quartone.sh"), script)
        shutil.move(os.path.join(staged, "quartone"), game)
        for arch in ARCHES:
            # Unzipping may drop the exec bit: the launcher gives it back.
            self.write(os.path.join(game, "quartone." + arch), STUB_PROGRAM, 0o644)
        xdg = os.path.join(self.scratch, "xdg")
        shutil.rmtree(xdg, ignore_errors=True)
        os.makedirs(xdg)
        if portmaster:
            control = os.path.join(xdg, "PortMaster")
            self.write(os.path.join(control, "control.txt"), STUB_CONTROL)
            self.write(os.path.join(control, "mod_TestOS.txt"), STUB_MOD)
            self.write(os.path.join(control, "gptokeyb"), STUB_GPTOKEYB)
        env = {"PATH": self.bin + ":/usr/bin:/bin", "HOME": os.path.join(self.scratch, "home"),
               "XDG_DATA_HOME": xdg, "RECORD": os.path.join(self.records, "program"),
               "RECORD_DIR": self.records, "TEST_DIRECTORY": os.path.join(root, ports)[1:-6]}
        return script, game, env

    def launch(self, script, env, machine, **extra):
        self.write(os.path.join(self.bin, "uname"),
                   '#!/bin/sh\n[ "$1" = -m ] && echo %s || exec /bin/uname "$@"\n' % machine)
        return subprocess.run(["bash", script], env=dict(env, **extra), cwd=self.scratch,
                              capture_output=True, timeout=60)

    def record(self, name, wait=False):
        """What the stand-in `name` recorded; with `wait`, once it has (it runs in the
        background)."""
        path = os.path.join(self.records, name)
        deadline = time.monotonic() + 30
        while wait and not os.path.exists(path) and time.monotonic() < deadline:
            time.sleep(0.05)
        if not os.path.exists(path):
            return None
        with open(path, "rb") as f:
            return f.read().decode()

    def log(self, game):
        """log.txt once the launcher's copy of its output has reached it (tee ends after the
        script)."""
        deadline = time.monotonic() + 30
        while True:
            with open(os.path.join(game, "log.txt")) as f:
                text = f.read()
            if "the game's own line" in text or "not on" in text or time.monotonic() > deadline:
                return text
            time.sleep(0.05)

    def test_finds_its_folder_in_every_layout_whatever_the_folder_is_called(self):
        for layout, (_, _, portmaster) in self.LAYOUTS.items():
            for name in ("device", HOSTILE):
                with self.subTest(layout=layout, name=name):
                    shutil.rmtree(os.path.join(self.scratch, "device"), ignore_errors=True)
                    shutil.rmtree(os.path.join(self.scratch, HOSTILE), ignore_errors=True)
                    for f in os.listdir(self.records):
                        os.remove(os.path.join(self.records, f))
                    script, game, env = self.device(layout, name)
                    done = self.launch(script, env, "aarch64")
                    self.assertEqual(done.returncode, 0, done.stderr)
                    record = dict(item.split("=", 1)
                                  for item in self.record("program").split("\0") if item)
                    self.assertEqual(record["ran"], "quartone.aarch64")
                    self.assertEqual(record["cwd"], game)
                    self.assertEqual(record["libs"].split(":")[0],
                                     os.path.join(game, "libs.aarch64"))
                    self.assertEqual(record["controllers"], "1")
                    self.assertIn("the game's own line", self.log(game))
                    # Nothing in the name ran.
                    self.assertFalse([f for _, _, names in os.walk(self.scratch) for f in names
                                      if f == "PWNED"])
                    if portmaster:
                        self.assertEqual(record["mapping"],
                                         "03000000-device-mapping,Test Pad,a:b0,b:b1")
                        # The hotkey exit watches the program; no keys mapped.
                        self.assertEqual(self.record("gptokeyb", wait=True),
                                         "-1\0quartone.aarch64\0")
                        self.assertEqual(self.record("helper"),
                                         os.path.join(game, "quartone.aarch64"))
                        self.assertEqual(self.record("finished"), "finished\n")
                    else:
                        self.assertEqual(record["mapping"], "")
                        self.assertIsNone(self.record("gptokeyb"))

    def test_picks_the_program_for_the_userland(self):
        script, game, env = self.device("together", "device")
        for machine, device_arch, arch in [("aarch64", None, "aarch64"), ("armv7l", None, "armhf"),
                                           ("aarch64", "armhf", "armhf"),
                                           ("aarch64", "aarch64", "aarch64")]:
            with self.subTest(machine=machine, device_arch=device_arch):
                # PortMaster's device_info.txt names the userland's architecture where the
                # kernel's differs (a 64-bit kernel under a 32-bit userland).
                extra = {"DEVICE_ARCH": device_arch} if device_arch else {}
                done = self.launch(script, env, machine, **extra)
                self.assertEqual(done.returncode, 0, done.stderr)
                self.assertIn("ran=quartone.%s\0" % arch, self.record("program"))

    def test_refuses_a_cpu_it_has_no_program_for(self):
        script, game, env = self.device("no PortMaster", "device")
        done = self.launch(script, env, "x86_64")
        self.assertNotEqual(done.returncode, 0)
        self.assertIn("not on x86_64", self.log(game))
        self.assertIsNone(self.record("program"))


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
    """Each program from the archive under qemu, over its sdl12-compat and a Debian 11 or 12
    userland's C library and SDL2, with SDL2's dummy video, which saves every presented frame as
    a BMP file and reports a 1024x768 display (full screen there is the 320x240 screen at 3x,
    centred), and its disk audio."""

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
            for userland in USERLANDS:
                with self.subTest(arch=arch, userland=userland):
                    self.splash_at_3x(arch, userland, desktop)

    def splash_at_3x(self, arch, userland, desktop):
        """The program's first picture over `userland`, at 3x in the middle of the display."""
        frames = self.frames(arch + "-" + userland.replace(" ", ""), under_qemu(
            self.scratch, arch, userland, "SDL_VIDEODRIVER=dummy",
            "SDL_VIDEO_DUMMY_SAVE_FRAMES=1", "SDL_AUDIODRIVER=disk",
            "SDL_DISKAUDIOFILE=audio.raw"), {})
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
            under_qemu(self.scratch, arch, "Debian 11", "DISPLAY=" + xserver.display,
                       "SDL_VIDEODRIVER=x11", "SDL_AUDIODRIVER=dummy"),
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
