"""The Debian package as a player gets it: tools/package-deb builds it, lintian finds nothing to
report, it holds what a desktop needs (the program, data/, the menu entry, the icons, the
software centre's entry, the licence and a manual page) with dependencies that dpkg-shlibdeps
found, its menu entry and metainfo validate, and the game unpacked from it starts under Xvfb and
shows its first frame."""

import gzip
import os
import shutil
import subprocess
import tempfile
import time
import unittest

from harness import Game, XServer, env_path
from imaging import read_png

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
ICON_SIZES = [16, 24, 32, 48, 64, 128, 256]
# lintian's tags that are kept on purpose, with the reason for each (none yet).
KEPT_LINTIAN_TAGS = {}


def run(*command, **kwargs):
    return subprocess.run(command, capture_output=True, text=True, timeout=1800, **kwargs)


class DebianPackage(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.scratch = tempfile.mkdtemp(prefix="quartone-deb-")
        made = run(os.path.join(ROOT, "tools", "package-deb"), os.path.join(cls.scratch, "build"))
        if made.returncode != 0:
            shutil.rmtree(cls.scratch)
            raise RuntimeError("tools/package-deb failed:\n" + made.stdout + made.stderr)
        cls.deb = made.stdout.strip().splitlines()[-1]
        cls.root = os.path.join(cls.scratch, "root")
        unpacked = run("dpkg-deb", "-x", cls.deb, cls.root)
        if unpacked.returncode != 0:
            raise RuntimeError("dpkg-deb -x failed:\n" + unpacked.stderr)

    @classmethod
    def tearDownClass(cls):
        shutil.rmtree(cls.scratch, ignore_errors=True)

    def path(self, name):
        return os.path.join(self.root, name)

    def test_is_named_for_its_version_and_architecture(self):
        arch = run("dpkg", "--print-architecture").stdout.strip()
        self.assertEqual(os.path.basename(self.deb), "quartone_0.1.0_%s.deb" % arch)

    def test_lintian_reports_nothing(self):
        report = run("lintian", "--fail-on", "none", self.deb).stdout
        tags = [line for line in report.splitlines() if line[:2] in ("E:", "W:")]
        self.assertEqual([t for t in tags if t.split()[2] not in KEPT_LINTIAN_TAGS], [], report)

    def test_depends_on_what_the_program_links(self):
        depends = run("dpkg-deb", "-f", self.deb, "Depends").stdout
        for library in ("libc6", "libsdl1.2debian", "libsdl-image1.2"):
            self.assertIn(library + " (>= ", depends)

    def test_holds_what_a_desktop_needs(self):
        self.assertEqual(os.readlink(self.path("usr/games/quartone")), "../lib/quartone/quartone")
        self.assertTrue(os.access(self.path("usr/lib/quartone/quartone"), os.X_OK))
        data = os.path.join(ROOT, "data")
        self.assertEqual(sorted(os.listdir(self.path("usr/lib/quartone/data"))),
                         sorted(os.listdir(data)))
        for name in os.listdir(data):
            with open(os.path.join(data, name), "rb") as a, \
                    open(self.path("usr/lib/quartone/data/" + name), "rb") as b:
                self.assertEqual(a.read(), b.read(), name)
        for size in ICON_SIZES:
            icon = read_png(self.path("usr/share/icons/hicolor/%dx%d/apps/quartone.png"
                                      % (size, size)))
            self.assertEqual((icon.width, icon.height), (size, size))
        with gzip.open(self.path("usr/share/man/man6/quartone.6.gz"), "rt") as f:
            self.assertIn(".TH QUARTONE 6", f.read())
        with gzip.open(self.path("usr/share/doc/quartone/changelog.gz"), "rt") as f:
            self.assertTrue(f.read().startswith("quartone (0.1.0) "))

    def test_carries_the_licence_and_the_notices(self):
        with open(self.path("usr/share/doc/quartone/copyright")) as f:
            copyright = f.read()
        with open(os.path.join(ROOT, "LICENSE")) as f:
            self.assertIn(f.read(), copyright)

    def test_menu_entry_and_metainfo_validate(self):
        entry = run("desktop-file-validate", self.path("usr/share/applications/quartone.desktop"))
        self.assertEqual((entry.returncode, entry.stdout + entry.stderr), (0, ""))
        metainfo = self.path("usr/share/metainfo/io.github.quartone.quartone.metainfo.xml")
        checked = run("appstreamcli", "validate", "--no-net", "--pedantic", metainfo)
        self.assertEqual(checked.returncode, 0, checked.stdout + checked.stderr)
        with open(metainfo) as f:
            self.assertIn('<release version="0.1.0"', f.read())

    def test_installed_game_shows_its_first_frame(self):
        # Started as the menu starts it, through the link, from a folder without data/.
        splash = read_png(os.path.join(env_path("QUARTONE_DATA"), "splash.png"))
        board = read_png(os.path.join(env_path("QUARTONE_DATA"), "background.png"))
        xserver = XServer()
        game = Game(self.path("usr/games/quartone"), xserver=xserver)
        try:
            game.find_window()
            # The splash shows for a second, then the idle board: whichever is on the screen must
            # be there pixel for pixel (the board above its counters, where nothing else draws
            # while no lamp is lit).
            seen = None
            deadline = time.monotonic() + 120  # bounds a hang only
            while seen is None and time.monotonic() < deadline:
                screen = game.screen()
                points = [(x, y) for y in range(0, 240, 2) for x in range(0, 320, 2)]
                if all(screen.at(x, y) == splash.at(x, y) for x, y in points):
                    seen = "splash"
                elif all(screen.at(x, y) == board.at(x, y) for x, y in points if y < 200):
                    seen = "board"
                elif game.proc.poll() is not None:
                    break
            self.assertIsNotNone(seen, "the installed game showed neither its splash nor its "
                                 "board:\n" + game.stderr())
            game.proc.terminate()
            self.assertEqual(game.wait(), 0, game.stderr())
        finally:
            game.close()
            xserver.stop()


if __name__ == "__main__":
    unittest.main()
