"""cmake/sound_files.cmake, which writes the game's sound files from src/game.cpp for the tests
that are not C++: what it makes of a table of sources, and that it stops on any it cannot read."""

import json
import os
import shutil
import subprocess
import tempfile
import unittest

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))

GOOD = """
const int GAME_OVER_SOUND = 2; // the buzz
const char *const SOUND_FILES[GAME_SOUNDS] = {"data/one.wav", // a comment
                                              "data/two.wav",
                                              "data/buzz.wav"};
"""

# Each case: its name, the source, and the JSON written (None: the script must stop, naming the
# problem in the words given).
CASES = [
    ("the game's layout", GOOD,
     {"SOUND_FILES": ["data/one.wav", "data/two.wav", "data/buzz.wav"], "GAME_OVER_SOUND": 2}),
    ("one sound", 'const int GAME_OVER_SOUND = 0;\nSOUND_FILES[GAME_SOUNDS] = {"a.wav"};',
     {"SOUND_FILES": ["a.wav"], "GAME_OVER_SOUND": 0}),
    ("a name that is not a literal", GOOD.replace('"data/two.wav"', "TWO"),
     "is not a plain string literal"),
    ("a literal with an escape", GOOD.replace('"data/two.wav"', '"data/t\\\\wo.wav"'),
     "is not a plain string literal"),
    ("no list", GOOD.replace("SOUND_FILES[GAME_SOUNDS]", "FILES[5]"),
     "no `SOUND_FILES[GAME_SOUNDS] = {...};`"),
    ("an empty list", 'const int GAME_OVER_SOUND = 0;\nSOUND_FILES[GAME_SOUNDS] = {};',
     "SOUND_FILES is empty"),
    ("no game-over index", GOOD.replace("GAME_OVER_SOUND = 2", "GAME_OVER = 2"),
     "no `GAME_OVER_SOUND = <number>;`"),
    ("a game-over index past the list", GOOD.replace("GAME_OVER_SOUND = 2", "GAME_OVER_SOUND = 3"),
     "GAME_OVER_SOUND 3 is not one of the 3 sounds"),
    ("the list only in a comment", "// SOUND_FILES[GAME_SOUNDS] = {\"a.wav\"};\n"
     "const int GAME_OVER_SOUND = 0;", "no `SOUND_FILES[GAME_SOUNDS] = {...};`"),
]


class SoundFiles(unittest.TestCase):
    def write(self, source):
        """Runs the script over `source`: (its status, the JSON it wrote or None, its stderr)."""
        where = tempfile.mkdtemp(prefix="quartone-sound-files-")
        self.addCleanup(shutil.rmtree, where)
        with open(os.path.join(where, "game.cpp"), "w") as f:
            f.write(source)
        output = os.path.join(where, "sound_files.json")
        done = subprocess.run(["cmake", "-DSOURCE=" + os.path.join(where, "game.cpp"),
                               "-DOUTPUT=" + output, "-P",
                               os.path.join(ROOT, "cmake", "sound_files.cmake")],
                              capture_output=True, text=True)
        written = None
        if os.path.exists(output):
            with open(output) as f:
                written = json.load(f)
        return done.returncode, written, done.stderr

    def test_sources(self):
        for name, source, want in CASES:
            with self.subTest(name):
                status, written, err = self.write(source)
                if isinstance(want, dict):
                    self.assertEqual(status, 0, err)
                    self.assertEqual(written, want)
                else:
                    self.assertNotEqual(status, 0)
                    self.assertIsNone(written)
                    self.assertIn(want, " ".join(err.split()))


if __name__ == "__main__":
    unittest.main()
