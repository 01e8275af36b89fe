"""No test game outlives its harness (tests/builds/parent_death.cpp): each kind of test build that a
harness drives, held at a frame, let run on or playing by script, is gone once the harness that
started it is killed."""

import ctypes
import os
import shutil
import signal
import subprocess
import sys
import tempfile
import time
import unittest

from harness import env_path

PR_SET_CHILD_SUBREAPER = 36

# The harness, in a process of its own: starts the game as the suites do (harness.Game), brings it
# to where the case wants it (past its start-up: a harness that dies before the game's first
# instructions leaves it running, see parent_death.cpp), says the game's process id and waits to
# be killed.
HARNESS = r"""
import sys, time
from harness import Game
exe, how = sys.argv[1:3]
env = {"SDL_AUDIODRIVER": "dummy"}
if how == "scripted":
    game = Game(exe, extra_env=dict(env, QUARTONE_AUTOPLAY="20"))
    deadline = time.time() + 60  # bounds a hang only
    while "frame=" not in game.stderr() and time.time() < deadline:
        time.sleep(0.01)
else:
    game = Game(exe, stepped=True, extra_env=env)
    game.step(20)
    if how == "let run on":
        game.stepper.release()
print(game.proc.pid, flush=True)
time.sleep(3600)
"""


class Orphans(unittest.TestCase):
    # what | the build | how the harness leaves it
    CASES = [
        ("stepped, held at a frame", "QUARTONE_STEPPED_GAME", "held"),
        ("stepped, let run on", "QUARTONE_STEPPED_GAME", "let run on"),
        ("watched, with a launcher, held at a frame", "QUARTONE_WATCH_GAME", "held"),
        ("the handheld's, playing by script", "QUARTONE_GP2X_GAME", "scripted"),
    ]

    def setUp(self):
        # The games whose harness dies come to this process, which can then wait for them.
        libc = ctypes.CDLL(None, use_errno=True)
        if libc.prctl(PR_SET_CHILD_SUBREAPER, 1, 0, 0, 0) != 0:
            self.skipTest("no subreaper: %s" % os.strerror(ctypes.get_errno()))
        self.addCleanup(libc.prctl, PR_SET_CHILD_SUBREAPER, 0, 0, 0, 0)

    def test_a_game_ends_when_its_harness_is_killed(self):
        for what, build, how in self.CASES:
            with self.subTest(what):
                tmp = tempfile.mkdtemp(prefix="quartone-orphan-")
                self.addCleanup(shutil.rmtree, tmp, True)
                harness = subprocess.Popen(
                    [sys.executable, "-c", HARNESS, env_path(build), how],
                    cwd=os.path.dirname(os.path.abspath(__file__)),
                    env=dict(os.environ, TMPDIR=tmp), stdout=subprocess.PIPE)
                line = harness.stdout.readline()
                harness.stdout.close()
                if not line:
                    harness.wait()
                    self.fail("the harness ended before its game ran")
                game = int(line)
                harness.kill()
                harness.wait()
                # The game is this process's child now, running or ended. A minute only ends a
                # game that runs on; it ends within a second (see docs/tests.md, "No orphans").
                deadline = time.monotonic() + 60
                while True:
                    pid, status = os.waitpid(game, os.WNOHANG)
                    if pid or time.monotonic() > deadline:
                        break
                    time.sleep(0.01)
                if not pid:
                    os.kill(game, signal.SIGKILL)
                    os.waitpid(game, 0)
                    self.fail("the game still ran a minute after its harness was killed")
                self.assertEqual(os.waitstatus_to_exitcode(status), -signal.SIGKILL)


if __name__ == "__main__":
    unittest.main()
