// What the page's folder carries besides the game: the licence, and the notices of the other
// people's code built into it (emscripten's run time, the PNG decoder, the inflater).
//
//   node --test tests/web/   (after tools/run-web --build; QUARTONE_WEB_BUILD: another site/ folder)
import assert from 'node:assert/strict';
import {readFileSync} from 'node:fs';
import path from 'node:path';
import test from 'node:test';
import {fileURLToPath} from 'node:url';

const root = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '../..');
const buildDir = path.resolve(process.env.QUARTONE_WEB_BUILD || path.join(root, 'build/web/site'));
const read = (file) => readFileSync(file, 'utf8');

test('the page carries the licence and the notices of the code built into it', () => {
  assert.equal(read(path.join(buildDir, 'LICENSE')), read(path.join(root, 'LICENSE')));
  const notices = read(path.join(buildDir, 'NOTICES'));
  for (const name of ['emscripten', 'stb_image', 'puff']) {
    assert.ok(notices.includes(read(path.join(root, `dist/notices/${name}.txt`))),
        `NOTICES lacks dist/notices/${name}.txt`);
  }
});
