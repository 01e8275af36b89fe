#!/usr/bin/env python3
"""Installs the game into a scratch prefix with `cmake --install` and checks what a desktop gets:
the game and data/ together under lib/quartone, bin/quartone a relative link to it, the menu entry
and the icon. Then runs the installed game through the link, from a folder without data/, under
SDL's dummy drivers: it must load everything, turn SIGTERM into a quit and end through its exit
chain with status 0.

Usage: install_test.py CMAKE BUILD_DIR"""

import os
import pty
import select
import signal
import subprocess
import sys
import tempfile
import time

LOADED = "Loading image: data/splash.png"  # printed once the display is open
RUN_SECONDS = 2.0


def fail(message, output=""):
    sys.stderr.write(f"install test: {message}\n{output}")
    sys.exit(1)


def check_tree(prefix, source_data):
    link = os.path.join(prefix, "bin", "quartone")
    if not os.path.islink(link):
        fail(f"{link} is not a symbolic link")
    if os.readlink(link) != "../lib/quartone/quartone":
        fail(f"{link} points at {os.readlink(link)}")
    game = os.path.join(prefix, "lib", "quartone", "quartone")
    if not os.access(game, os.X_OK):
        fail(f"{game} is not executable")
    for name in sorted(os.listdir(source_data)):
        installed = os.path.join(prefix, "lib", "quartone", "data", name)
        with open(os.path.join(source_data, name), "rb") as a, open(installed, "rb") as b:
            if a.read() != b.read():
                fail(f"{installed} differs from data/{name}")
    desktop = os.path.join(prefix, "share", "applications", "quartone.desktop")
    with open(desktop) as f:
        entry = f.read().splitlines()
    for line in ("[Desktop Entry]", "Exec=quartone", "Icon=quartone", "Type=Application"):
        if line not in entry:
            fail(f"{desktop} lacks the line {line!r}")
    icon = os.path.join(prefix, "share", "icons", "hicolor", "32x32", "apps", "quartone.png")
    with open(icon, "rb") as f:
        head = f.read(24)
    if head[:8] != b"\x89PNG\r\n\x1a\n" or head[16:24] != (32).to_bytes(4, "big") * 2:
        fail(f"{icon} is not a 32x32 PNG")
    return link


def run_game(link, cwd):
    # A terminal for standard output, so the game's lines arrive as they are written.
    master, slave = pty.openpty()
    env = dict(os.environ, SDL_VIDEODRIVER="dummy", SDL_AUDIODRIVER="dummy")
    game = subprocess.Popen([link], cwd=cwd, env=env, stdin=subprocess.DEVNULL, stdout=slave,
                            stderr=subprocess.PIPE)
    os.close(slave)
    output = b""
    loaded_at = None
    deadline = time.monotonic() + 60
    while True:
        now = time.monotonic()
        if loaded_at is not None and now - loaded_at >= RUN_SECONDS and game.poll() is None:
            game.send_signal(signal.SIGTERM)
            loaded_at = float("inf")
        if now > deadline:
            game.kill()
            fail("the installed game did not end", output.decode(errors="replace"))
        ready, _, _ = select.select([master], [], [], 0.1)
        if ready:
            try:
                chunk = os.read(master, 4096)
            except OSError:  # the game closed its end
                chunk = b""
            if not chunk:
                break
            output += chunk
            if loaded_at is None and LOADED.encode() in output:
                loaded_at = time.monotonic()
    status = game.wait()
    errors = game.stderr.read().decode(errors="replace")
    os.close(master)
    return status, output.decode(errors="replace").replace("\r\n", "\n"), errors


def main():
    cmake, build = sys.argv[1], sys.argv[2]
    source_data = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "data")
    with tempfile.TemporaryDirectory() as prefix, tempfile.TemporaryDirectory() as elsewhere:
        installed = subprocess.run([cmake, "--install", build, "--prefix", prefix],
                                   capture_output=True, text=True)
        if installed.returncode != 0:
            fail("cmake --install failed", installed.stdout + installed.stderr)
        link = check_tree(prefix, source_data)
        status, output, errors = run_game(link, elsewhere)
        report = f"--- stdout\n{output}--- stderr\n{errors}"
        if LOADED not in output:
            fail("the installed game did not load its splash image", report)
        if status != 0:
            fail(f"the installed game ended with status {status}", report)
        lines = output.splitlines()
        if "Free images:" not in lines or "\tdata/background.png" not in lines:
            fail("the installed game did not end through its exit chain", report)
    print("install test: installed, found its data through bin/quartone, quit on SIGTERM")


if __name__ == "__main__":
    main()
