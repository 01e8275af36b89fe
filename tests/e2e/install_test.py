#!/usr/bin/env python3
"""Installs the game into a scratch prefix with `cmake --install` and checks what a desktop gets:
the game and data/ together under lib/quartone, bin/quartone a relative link to it, the menu entry
and the icon. Then runs the installed game through the link, from a folder without data/, under
SDL's dummy drivers: it must load everything, turn SIGTERM into a quit and end through its exit
chain with status 0.

Usage: install_test.py CMAKE BUILD_DIR"""

import os
import subprocess
import sys
import tempfile

from first_frame import run_game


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


def main():
    cmake, build = sys.argv[1], sys.argv[2]
    source_data = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "data")
    with tempfile.TemporaryDirectory() as prefix, tempfile.TemporaryDirectory() as elsewhere:
        installed = subprocess.run([cmake, "--install", build, "--prefix", prefix],
                                   capture_output=True, text=True)
        if installed.returncode != 0:
            fail("cmake --install failed", installed.stdout + installed.stderr)
        link = check_tree(prefix, source_data)
        status, output, errors, problem = run_game([link], cwd=elsewhere)
        if problem:
            fail(f"installed: {problem}", f"--- stdout\n{output}--- stderr\n{errors}")
    print("install test: installed, found its data through bin/quartone, quit on SIGTERM")


if __name__ == "__main__":
    main()
