"""The handheld's build of the game loop, with joystick 0's button events from a script."""

import os
import re
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.dirname(__file__))
from harness import Game, env_path  # noqa: E402


class HandheldButtons(unittest.TestCase):
    def run_script(self, script, env=None):
        path = tempfile.NamedTemporaryFile("w", delete=False, suffix=".script")
        path.write(script)
        path.close()
        log = tempfile.NamedTemporaryFile(delete=False)
        self.addCleanup(os.unlink, path.name)
        self.addCleanup(os.unlink, log.name)
        game = Game(env_path("QUARTONE_GP2X_GAME"), None,
                    extra_env={"QUARTONE_JOYSTICK_SCRIPT": path.name,
                               "QUARTONE_LAUNCHER_LOG": log.name, **(env or {})})
        self.addCleanup(game.close)
        status = game.wait(600)
        frames = {}
        for m in re.finditer(r"frame=(\d+) state=(\d+) position=(\d+) length=(\d+) volume=(\d+)"
                             r" ms=(\d+)", game.stderr()):
            frames[int(m.group(1))] = tuple(int(g) for g in m.groups()[1:])
        with open(log.name) as f:
            return status, frames, game, f.read()

    def test_buttons_of_the_event_table(self):
        ignored = [0, 1, 2, 3, 4, 5, 6, 7, 9, 10, 11, 18]
        script = "\n".join(
            ["3 down 8", "4 up 8"] +  # Start during the splash is dropped
            ["20 down 16", "23 up 16"] +  # volume up held for three frames
            ["26 down 17", "26 up 17"] +  # pressed and released within one frame: nothing
            ["28 down 17", "29 down 16", "30 up 17", "31 up 16"] +  # reversed, then released
            ["33 down %d" % b for b in ignored] + ["34 up %d" % b for b in ignored] +
            ["40 down 13", "41 up 13"] +  # B starts a game
            ["60 down 8"]) + "\n"
        status, frames, game, launcher = self.run_script(script)
        self.assertEqual(status, 0)
        volume = {f: v[3] for f, v in frames.items()}
        self.assertEqual([volume[f] for f in range(20, 25)], [128, 133, 138, 143, 143])
        self.assertEqual(volume[27], 143)
        # 28: down (-5); 29: up (+5) reverses at once; 30: releasing either stops the change
        self.assertEqual([volume[f] for f in range(28, 32)], [143, 138, 143, 143])
        self.assertEqual({frames[f][:4] for f in range(32, 41)}, {(0, 0, 0, 143)})
        self.assertEqual(frames[41][:3], (1, 0, 1))  # playing back a one-step game
        self.assertNotIn(61, frames)  # Start ends the program in its frame
        self.assertIn("joystick closed: yes", game.stderr())
        self.assertIn("argv[0]=" + env_path("QUARTONE_LAUNCHER"), launcher)

    def test_ten_minutes_idle_then_played_without_growth_or_drift(self):
        # Five minutes of frame time in the idle twinkle, five minutes of a player, then Start.
        status, frames, game, launcher = self.run_script("6000 down 8\n",
                                                         {"QUARTONE_AUTOPLAY": "3000"})
        self.assertEqual(status, 0)
        self.assertIn("argv[0]=" + env_path("QUARTONE_LAUNCHER"), launcher)
        # Every frame of the main loop came once, each 100 ms of frame time after the one before.
        first = min(frames)
        self.assertEqual(sorted(frames), list(range(first, 6001)))
        self.assertLess(first, 15)
        # (The first frame is counted as loading ends, with no wait: the load took no frame time.)
        base = first + 1
        for f in range(base, 6001):
            self.assertEqual(frames[f][4] - frames[base][4], (f - base) * 100, "frame %d" % f)
        self.assertEqual({frames[f][0] for f in range(first, 3000)}, {0})
        # The player played: games over (playing, then the idle board) and rounds of 10 steps and more.
        overs = sum(1 for f in range(3000, 6000) if frames[f][0] == 2 and frames[f + 1][0] == 0)
        self.assertGreaterEqual(overs, 5)
        self.assertGreaterEqual(max(v[2] for v in frames.values()), 10)
        # The heap in use is the same at every thousandth frame.
        heap = [int(b) for b in re.findall(r"heap frame=\d+ bytes=(\d+)", game.stderr())]
        self.assertEqual(len(heap), 6)
        self.assertEqual(set(heap), {heap[0]})

    def test_quit_event(self):
        status, frames, game, launcher = self.run_script("25 quit\n")
        self.assertEqual(status, 0)
        self.assertNotIn(26, frames)
        self.assertIn("Free images:", game.stdout())
        self.assertIn("cwd=" + env_path("QUARTONE_LAUNCHER_DIR"), launcher)


if __name__ == "__main__":
    unittest.main()
