#!/usr/bin/env python3
"""Runs the game under SDL's dummy drivers until it has loaded everything and played for a
while, then sends SIGTERM, which the game turns into a quit once its display is open. A good run
ends with status 0 through the exit chain, whose last lines free the background image.

As a program: first_frame.py COMMAND... (for instance the game under qemu-arm); prints what the
game wrote and exits non-zero on a bad run."""

import json
import os
import pty
import select
import signal
import subprocess
import sys
import tempfile
import time

RUN_SECONDS = 2.0
TIMEOUT_SECONDS = 120
ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))


def loaded_line():
    """The line of the last file the game loads before its splash wait (the main loop follows
    within a second): its last sound file, read from src/game.cpp by the build's own script
    (cmake/sound_files.cmake), so that this program needs no build of the host's."""
    with tempfile.TemporaryDirectory(prefix="quartone-sounds-") as where:
        output = os.path.join(where, "sound_files.json")
        subprocess.run(["cmake", "-DSOURCE=" + os.path.join(ROOT, "src", "game.cpp"),
                        "-DOUTPUT=" + output, "-P",
                        os.path.join(ROOT, "cmake", "sound_files.cmake")],
                       check=True, stdout=subprocess.DEVNULL)
        with open(output) as f:
            return "Loading sample: " + json.load(f)["SOUND_FILES"][-1]


def run_game(command, cwd=None, extra_env=None):
    """Runs `command` to its first frames and ends it; returns (status, stdout, stderr, problem)
    where `problem` is None for a good run."""
    loaded = loaded_line()
    # A terminal for standard output, so the game's lines arrive as they are written.
    master, slave = pty.openpty()
    env = dict(os.environ, SDL_VIDEODRIVER="dummy", SDL_AUDIODRIVER="dummy", **(extra_env or {}))
    game = subprocess.Popen(command, cwd=cwd, env=env, stdin=subprocess.DEVNULL, stdout=slave,
                            stderr=subprocess.PIPE)
    os.close(slave)
    output = b""
    loaded_at = None
    signalled = False
    deadline = time.monotonic() + TIMEOUT_SECONDS
    while True:
        now = time.monotonic()
        if loaded_at is not None and not signalled and now - loaded_at >= RUN_SECONDS:
            game.send_signal(signal.SIGTERM)
            signalled = True
        if now > deadline:
            game.kill()
            break
        ready, _, _ = select.select([master], [], [], 0.1)
        if not ready:
            continue
        try:
            chunk = os.read(master, 4096)
        except OSError:  # the game closed its end
            chunk = b""
        if not chunk:
            break
        output += chunk
        if loaded_at is None and loaded.encode() in output:
            loaded_at = time.monotonic()
    status = game.wait()
    errors = game.stderr.read().decode(errors="replace")
    game.stderr.close()
    os.close(master)
    text = output.decode(errors="replace").replace("\r\n", "\n")
    lines = text.splitlines()
    if loaded not in lines:
        problem = "the game did not load all its files"
    elif not signalled:
        problem = "the game ended before it was sent SIGTERM"
    elif status != 0:
        problem = f"the game ended with status {status}"
    elif "Free images:" not in lines or "\tdata/background.png" not in lines:
        problem = "the game did not end through its exit chain"
    else:
        problem = None
    return status, text, errors, problem


def main():
    status, output, errors, problem = run_game(sys.argv[1:])
    sys.stdout.write(output)
    sys.stderr.write(errors)
    if problem:
        print(f"first frame: {problem}", file=sys.stderr)
        sys.exit(1)
    print("first frame: loaded, ran, quit on SIGTERM with status 0")


if __name__ == "__main__":
    main()
