// What the page's folder carries besides the game: the licence, and the notices of the other
// people's code built into it (emscripten's run time, the PNG decoder, the inflater); the service
// worker, named for the files of this very build.
//
//   node --test tests/web/   (after tools/run-web --build; QUARTONE_WEB_BUILD: another site/ folder)
import assert from 'node:assert/strict';
import {createHash} from 'node:crypto';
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
  for (const name of ['emscripten', 'stb_image']) {
    assert.ok(notices.includes(read(path.join(root, `dist/notices/${name}.txt`))),
        `NOTICES lacks dist/notices/${name}.txt`);
  }
});

test('the service worker keeps the page, its manifest and icons, named for this build', () => {
  const worker = read(path.join(buildDir, 'sw.js'));
  const list = (name) => JSON.parse(worker.match(new RegExp(`const ${name} = (\\[[^\\]]*\\]);`))[1]
    .replace(/'/g, '"'));
  const files = list('FILES'), later = list('LATER');
  for (const file of ['quartone.html', 'quartone.js', 'quartone.wasm', 'quartone.data',
    'quartone.webmanifest'])
    assert.ok(files.includes(file), `the worker does not keep ${file} as it installs`);
  // Every icon the manifest and the page name is kept, at install or when first fetched.
  const manifest = JSON.parse(read(path.join(buildDir, 'quartone.webmanifest')));
  const page = read(path.join(buildDir, 'quartone.html'));
  const named = [...manifest.icons.map((icon) => icon.src),
    ...[...page.matchAll(/<link rel="icon"[^>]* href="([^"]*)"/g)].map((m) => m[1])];
  assert.ok(named.length >= 4, named.join());
  for (const src of named)
    assert.ok(files.includes(src) || later.includes(src), `the worker never keeps ${src}`);
  // The cache's name: a hash of every file kept, as they are in the folder now.
  const sha256 = (data) => createHash('sha256').update(data).digest('hex');
  let sums = '';
  for (const file of [...files, ...later])
    sums += `${sha256(readFileSync(path.join(buildDir, file)))}  ${file}\n`;
  assert.equal(worker.match(/const CACHE = '([^']*)';/)[1], `quartone-${sha256(sums).slice(0, 16)}`);
});
