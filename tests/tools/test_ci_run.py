""".ci/run, what CI runs, over a scratch tree whose steps are stand-ins: every step runs and
prints its time whatever another does, a failing step fails CI, the ARM steps run beside
tools/run-tests at a lower priority, and tests/web/mutants starts only once run-tests has ended."""

import os
import re
import shutil
import subprocess
import tempfile
import unittest

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))

STEPS = ["tools/run-tests", "tools/run-arm-tests", "tools/run-handheld-tests", "tests/web/mutants"]

# Each stand-in writes its niceness and the names of the steps it saw ended or running, then ends
# with the status it is given. run-tests waits (up to 20 s) for the ARM step to start, and the ARM
# step for run-tests to start, so that CI passes only when the two run at once.
STAND_IN = """#!/usr/bin/env bash
name={name}
echo "$name ran"
touch "$MARKS/$name.started"
wait_for() {{
    for _ in $(seq 200); do [[ -e $MARKS/$1 ]] && return 0; sleep 0.1; done
    echo "$name: $1 never came"
    return 1
}}
case $name in
run-tests) wait_for run-arm-tests.started || exit 9 ;;
run-arm-tests) wait_for run-tests.started || exit 9 ;;
esac
nice >"$MARKS/$name.nice"
ls "$MARKS" >"$MARKS/$name.seen"
touch "$MARKS/$name.ended"
exit {status}
"""


class CiRun(unittest.TestCase):
    def run_ci(self, failing):
        where = tempfile.mkdtemp(prefix="quartone-ci-run-")
        self.addCleanup(shutil.rmtree, where)
        marks = os.path.join(where, "marks")
        os.makedirs(marks)
        os.makedirs(os.path.join(where, ".ci"))
        shutil.copy(os.path.join(ROOT, ".ci", "run"), os.path.join(where, ".ci"))
        stand_ins = {"tools/install-deps": "#!/bin/sh\nexit 0\n"}
        for step in STEPS:
            name = os.path.basename(step)
            stand_ins[step] = STAND_IN.format(name=name, status=3 if step == failing else 0)
        for path, text in stand_ins.items():
            os.makedirs(os.path.dirname(os.path.join(where, path)), exist_ok=True)
            with open(os.path.join(where, path), "w") as f:
                f.write(text)
            os.chmod(os.path.join(where, path), 0o755)
        done = subprocess.run(["bash", os.path.join(where, ".ci", "run")], capture_output=True,
                              text=True, timeout=120, env=dict(os.environ, MARKS=marks))

        def read(name):
            with open(os.path.join(marks, name)) as f:
                return f.read()

        return done, read

    def test_every_step_runs_and_any_failure_fails_ci(self):
        for failing in STEPS + [None]:
            with self.subTest(failing=failing):
                done, read = self.run_ci(failing)
                out = done.stdout + done.stderr
                if failing:
                    self.assertNotEqual(done.returncode, 0, out)
                else:
                    self.assertEqual(done.returncode, 0, out)
                for step in STEPS:
                    self.assertIn(f"{os.path.basename(step)} ran\n", out)
                    self.assertRegex(out, rf"(?m)^CI: {re.escape(step)} took [0-9]+ s$")
                # The ARM steps ran at a lower priority than run-tests and mutants.
                for arm in ("run-arm-tests", "run-handheld-tests"):
                    for other in ("run-tests", "mutants"):
                        self.assertGreater(int(read(f"{arm}.nice")), int(read(f"{other}.nice")))
                # mutants started after run-tests had ended (it uses run-tests's web page), and
                # run-handheld-tests after run-arm-tests.
                self.assertIn("run-tests.ended", read("mutants.seen").split())
                self.assertIn("run-arm-tests.ended", read("run-handheld-tests.seen").split())


if __name__ == "__main__":
    unittest.main()
