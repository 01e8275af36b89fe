"""tools/shell-scripts, which names the scripts tools/run-tests passes to shellcheck: a scratch
tree holds files of every kind of first line, and exactly the shell scripts are named."""

import os
import shutil
import subprocess
import tempfile
import unittest

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))

# Each file of the scratch tree: its path, its first line, and whether it is a shell script.
FILES = [
    ("tools/run-something", "#!/usr/bin/env bash", True),
    ("tools/by-path", "#!/bin/bash", True),
    ("tools/with-option", "#!/bin/sh -e", True),
    ("tests/e2e/plain-sh.sh", "#!/bin/sh", True),
    ("bench/dash", "#!/usr/bin/dash", True),
    ("bench/ksh", "#!/bin/ksh", True),
    (".ci/run", "#!/usr/bin/env bash", True),
    ("dist/port/Launcher.sh", "#!/bin/bash", True),
    ("tools/program.py", "#!/usr/bin/env python3", False),
    ("tools/node-script", "#!/usr/bin/env node", False),
    ("tools/zsh-script", "#!/bin/zsh", False),
    ("tools/no-first-line.sh", "echo a shell file without its first line", False),
    ("tools/shebang-later", "# not a first line\n#!/bin/bash", False),
    ("tools/sharp", "#!/usr/bin/sharp", False),
    ("tools/empty", "", False),
    ("tests/web/node_modules/pkg/run", "#!/bin/sh", False),
    ("src/not-searched", "#!/bin/bash", False),
]


class ShellScripts(unittest.TestCase):
    def test_names_exactly_the_shell_scripts(self):
        where = tempfile.mkdtemp(prefix="quartone-shell-scripts-")
        self.addCleanup(shutil.rmtree, where)
        os.makedirs(os.path.join(where, "tools"))
        shutil.copy(os.path.join(ROOT, "tools", "shell-scripts"), os.path.join(where, "tools"))
        for path, first, _ in FILES:
            os.makedirs(os.path.dirname(os.path.join(where, path)), exist_ok=True)
            with open(os.path.join(where, path), "w") as f:
                f.write(first + "\n" if first else "")
        with open(os.path.join(where, "tools", "binary"), "wb") as f:
            f.write(bytes(range(256)))
        done = subprocess.run([os.path.join(where, "tools", "shell-scripts")], cwd="/",
                              capture_output=True, text=True)
        self.assertEqual(done.returncode, 0, done.stderr)
        self.assertEqual(sorted(done.stdout.splitlines()),
                         sorted([p for p, _, shell in FILES if shell] + ["tools/shell-scripts"]))

    def test_names_this_projects_scripts(self):
        # The project's own: run-tests is among them, and no script is named twice.
        done = subprocess.run([os.path.join(ROOT, "tools", "shell-scripts")],
                              capture_output=True, text=True, check=True)
        names = done.stdout.splitlines()
        self.assertIn("tools/run-tests", names)
        self.assertEqual(len(names), len(set(names)))


if __name__ == "__main__":
    unittest.main()
