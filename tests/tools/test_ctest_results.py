"""tools/ctest-results against CTest's own summary: a scratch project holds a test of each kind of
ending, and the counts and failed names read from the JUnit report must be those that CTest
prints for the same run."""

import os
import re
import shutil
import subprocess
import tempfile
import textwrap
import unittest

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
RESULTS = os.path.join(ROOT, "tools", "ctest-results")

# Each test of the scratch project: its name, its command, its properties, and the line that
# names it among the failures (None: it passes or is not counted).
CASES = [
    ("passes", "true", "", None),
    ("fails", "false", "", "fails (Failed)"),
    ("cannot start", "/nonexistent/program", "",
     "cannot start (Not Run: Unable to find executable)"),
    ("times out", "sleep 600", "TIMEOUT 1", "times out (Failed)"),
    ("disabled", "false", "DISABLED TRUE", None),
    ("skips by its code", "sh -c \"exit 77\"", "SKIP_RETURN_CODE 77", None),
    ("skips by its output", "sh -c \"echo skip-me\"", "SKIP_REGULAR_EXPRESSION skip-me", None),
    ("odd <&> name", "false", "", "odd <&> name (Failed)"),
    ("python failures",
     "sh -c \"echo 'FAIL: test_a (mod.Class.test_a) [case 1]'; echo 'ERROR: test_b (mod.C.test_b)';"
     " echo 'FAIL: not a unittest line'; exit 1\"", "",
     "python failures (Failed)\n  mod.Class.test_a [case 1] (FAIL)\n  mod.C.test_b (ERROR)"),
]


class CTestResults(unittest.TestCase):
    def setUp(self):
        self.where = tempfile.mkdtemp(prefix="quartone-ctest-results-")
        self.addCleanup(shutil.rmtree, self.where)

    def run_project(self, cases):
        """Runs a project of `cases`: CTest's summary counts (passed, failed, total), the names it
        lists as failed, and the report's path."""
        lines = ["cmake_minimum_required(VERSION 3.25)", "project(scratch NONE)",
                 "enable_testing()"]
        for name, command, properties, _ in cases:
            lines.append("add_test(NAME \"%s\" COMMAND %s)" % (name, command))
            if properties:
                lines.append("set_tests_properties(\"%s\" PROPERTIES %s)" % (name, properties))
        source, build = os.path.join(self.where, "source"), os.path.join(self.where, "build")
        os.mkdir(source)
        with open(os.path.join(source, "CMakeLists.txt"), "w") as f:
            f.write("\n".join(lines) + "\n")
        subprocess.run(["cmake", "-S", source, "-B", build], check=True, capture_output=True)
        junit = os.path.join(self.where, "junit.xml")
        log = subprocess.run(["ctest", "--test-dir", build, "--output-junit", junit],
                             capture_output=True, text=True).stdout
        summary = re.search(r"^\d+% tests passed, (\d+) tests? failed out of (\d+)$", log,
                            re.MULTILINE)
        self.assertIsNotNone(summary, log)
        failed, total = int(summary[1]), int(summary[2])
        listed = re.findall(r"^\s*\d+ - (.*) \([^()]*\)$",
                            log.split("The following tests FAILED:")[-1] if failed else "",
                            re.MULTILINE)
        return (total - failed, failed, total), listed, junit

    def results(self, junit):
        return subprocess.run([RESULTS, junit], capture_output=True, text=True)

    def test_counts_and_names_as_ctest_gives_them(self):
        counts, listed, junit = self.run_project(CASES)
        done = self.results(junit)
        self.assertEqual(done.returncode, 0, done.stderr)
        first, *rest = done.stdout.splitlines()
        self.assertEqual(tuple(int(n) for n in first.split()), counts)
        # Each failed test's line with the Python tests under it.
        blocks = []
        for line in rest:
            if line.startswith("  "):
                blocks[-1] += "\n" + line
            else:
                blocks.append(line)
        self.assertEqual(sorted(blocks), sorted(why for *_, why in CASES if why))
        self.assertEqual(sorted(b.split("\n")[0].rsplit(" (", 1)[0] for b in blocks),
                         sorted(listed))

    def test_every_test_passing(self):
        counts, _, junit = self.run_project(CASES[:1] + CASES[4:7])
        self.assertEqual(counts, (3, 0, 3))
        self.assertEqual(self.results(junit).stdout, "3 0 3\n")

    def test_no_report_or_no_test_is_an_error(self):
        empty = os.path.join(self.where, "empty.xml")
        with open(empty, "w") as f:
            f.write(textwrap.dedent("""\
                <?xml version="1.0" encoding="UTF-8"?>
                <testsuite name="scratch" tests="0" failures="0" disabled="0" skipped="0">
                </testsuite>
                """))
        other = os.path.join(self.where, "other.xml")
        with open(other, "w") as f:
            f.write("<html/>")
        for path in (os.path.join(self.where, "missing.xml"), empty, other):
            with self.subTest(os.path.basename(path)):
                done = self.results(path)
                self.assertEqual(done.returncode, 1)
                self.assertEqual(done.stdout, "")


if __name__ == "__main__":
    unittest.main()
