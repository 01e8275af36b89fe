"""tools/check-docs: it names each missing path of a document, and passes the tree's own."""
import os
import subprocess
import sys
import tempfile
import unittest

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
CHECK = os.path.join(ROOT, 'tools', 'check-docs')


def check(*args):
    out = subprocess.run([sys.executable, CHECK, *args], capture_output=True, text=True)
    return out.returncode, out.stdout


class CheckDocs(unittest.TestCase):
    def test_the_tree_s_own_documents(self):
        status, out = check()
        self.assertEqual(status, 0, out)

    def test_each_missing_path_is_named_and_the_rest_pass(self):
        # A small tree of its own (no git: the check walks it), with one page in docs/.
        tree = {
            'HACKING.md': '# map\n',
            'src/video.cpp': '',
            'src/platform/platform.h': '',
            'tests/e2e/harness.py': '',
            'tests/unit/test_video.cpp': '',
            'dist/icons/16x16/quartone.png': '',
            'cmake/layout.cmake': 'file(WRITE board_layout.json)\n',
        }
        lines = [  # (text, missing)
            ('`src/video.cpp` and `src/platform/platform.h`, `video.cpp`', False),
            ('`tests/unit/test_<name>.cpp`, `dist/icons/NxN/quartone.png`', False),
            ('`build/web/site`, `/dev/mem`, `src/audio:198`, `e2e.test_game`', False),
            ('`board_layout.json`, written by the build', False),
            ('[the map](../HACKING.md), `tests/e2e/`', False),
            ('`src/nowhere.cpp`', True),
            ('`tests/nowhere/` beside `tests/e2e/harness.py`', True),
            ('`harness_of_nothing.py`', True),
            ('[gone](gone.md)', True),
        ]
        with tempfile.TemporaryDirectory() as tmp:
            for path, text in tree.items():
                os.makedirs(os.path.dirname(os.path.join(tmp, path)), exist_ok=True)
                with open(os.path.join(tmp, path), 'w') as fh:
                    fh.write(text)
            os.mkdir(os.path.join(tmp, 'docs'))
            with open(os.path.join(tmp, 'docs', 'page.md'), 'w') as fh:
                fh.write('# A page\n' + ''.join(text + '\n' for text, _ in lines))
            status, out = check('--root', tmp, 'docs/page.md')
        wanted = [f'docs/page.md:{n}' for n, (_, missing) in enumerate(lines, 2) if missing]
        self.assertEqual(status, 1, out)
        named = [line.split(': ')[0] for line in out.splitlines() if line.startswith('docs/')]
        self.assertEqual(named, wanted, out)
        self.assertIn('docs/page.md:10: gone.md', out)


if __name__ == '__main__':
    unittest.main()
