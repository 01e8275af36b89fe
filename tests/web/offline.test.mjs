// The page as an installable app that plays offline: Chromium finds its manifest, icons and
// service worker as it requires for installing; a second visit with the server gone and the
// browser offline comes whole from the worker's cache and plays a round; a new build's worker
// replaces the last one's cache.
//
//   node --test tests/web/   (after tools/run-web --build; QUARTONE_WEB_BUILD: another site/ folder)
import assert from 'node:assert/strict';
import {execFileSync} from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import test from 'node:test';
import {fileURLToPath} from 'node:url';
import {Board, COUNTERS, HEIGHT, WIDTH, decodePng, launch, serve} from './support.mjs';

const root = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '../..');
const buildDir = path.resolve(process.env.QUARTONE_WEB_BUILD || path.join(root, 'build/web/site'));
const board = new Board(path.join(root, 'data'));
const KEYS = ['ArrowLeft', 'ArrowRight', 'ArrowDown', 'ArrowUp'];
// Long enough for a machine that is busy with other work; nothing is timed against it.
const PATIENCE_MS = Number(process.env.QUARTONE_PATIENCE_MS || 60000);
const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

// The worker's lists, as the build wrote them into sw.js.
function workerLists(site) {
  const text = fs.readFileSync(path.join(site, 'sw.js'), 'utf8');
  const list = (name) => JSON.parse(text.match(new RegExp(`const ${name} = (\\[[^\\]]*\\]);`))[1]
    .replace(/'/g, '"'));
  return {cache: text.match(/const CACHE = '([^']*)';/)[1], files: list('FILES'), later: list('LATER')};
}

// A server that can be stopped for good, open connections included.
async function stoppableServer(dir) {
  const {server, url} = await serve(dir);
  const sockets = new Set();
  server.on('connection', (socket) => {
    sockets.add(socket);
    socket.on('close', () => sockets.delete(socket));
  });
  return {url, stop: () => new Promise((resolve) => {
    server.close(resolve);
    for (const socket of sockets) socket.destroy();
  })};
}

// Until the worker controls the page and its cache holds every file it keeps as it installs.
async function waitForWorker(page, files) {
  await page.waitForFunction(async (files) => {
    if (!navigator.serviceWorker.controller) return false;
    const names = await caches.keys();
    if (names.length !== 1) return false;
    const cache = await caches.open(names[0]);
    const kept = (await cache.keys()).map((r) => new URL(r.url).pathname.split('/').pop());
    return files.every((f) => kept.includes(f));
  }, {timeout: PATIENCE_MS, polling: 100}, files);
}

// Per frame: the colour at each lamp's centre and a digest of the counters (countersDigest's).
function frameHook(screen, centres) {
  const {width, height, counters} = screen;
  window.quartoneTest = {
    frames: [],
    frame(canvas) {
      const d = canvas.getContext('2d', {willReadFrequently: true}).getImageData(0, 0, width, height).data;
      const colours = centres.map(([x, y]) => {
        const o = (y * width + x) * 4;
        return (d[o] << 16) | (d[o + 1] << 8) | d[o + 2];
      });
      let h = 0x811c9dc5;
      for (let y = counters.y0; y < counters.y1; ++y)
        for (let x = counters.x0; x < counters.x1; ++x)
          for (let k = 0; k < 3; ++k) h = Math.imul(h ^ d[(y * width + x) * 4 + k], 16777619) >>> 0;
      this.frames.push({colours, digest: h});
    },
  };
}

// Plays the first round by keys: a lamp starts the game, the one step shown is repeated, and the
// second round begins (its first step shown, 1/2).
async function playARound(page) {
  let seen = 0;
  const frameWhere = async (what, match) => {
    const deadline = Date.now() + PATIENCE_MS;
    for (;;) {
      const frames = await page.evaluate((from) => window.quartoneTest.frames.slice(from), seen);
      for (const f of frames) {
        ++seen;
        const lit = f.colours.flatMap((c, lamp) => (c === board.litColour[lamp] ? [lamp] : []));
        if (match(f, lit)) return lit;
      }
      if (Date.now() > deadline) assert.fail(`no frame came ${what} (${seen} frames seen)`);
      await sleep(20);
    }
  };
  const counters = (position, length) => board.countersDigest(position, length);
  await frameWhere('of the idle board', (f) => f.digest === counters(0, 0));
  await page.keyboard.press(KEYS[3]);
  const [lamp] = await frameWhere('showing the first step',
    (f, lit) => f.digest === counters(1, 1) && lit.length === 1);
  await frameWhere('for the player\'s turn', (f, lit) => f.digest === counters(0, 1) && !lit.length);
  await page.keyboard.press(KEYS[lamp]);
  await frameWhere('of the second round', (f) => f.digest === counters(1, 2));
}

test('Chromium finds what it needs to install the page: manifest, icons, worker', async () => {
  const {url, stop} = await stoppableServer(buildDir);
  const browser = await launch();
  try {
    const page = await browser.newPage();
    await page.goto(url);
    await waitForWorker(page, workerLists(buildDir).files);
    const cdp = await page.createCDPSession();
    const {url: manifestUrl, errors, data} = await cdp.send('Page.getAppManifest');
    assert.deepEqual(errors, []);
    assert.equal(new URL(manifestUrl).pathname, '/quartone.webmanifest');
    const manifest = JSON.parse(data);
    assert.equal(manifest.name, 'Quartone');
    assert.equal(manifest.short_name, 'Quartone');
    assert.equal(new URL(manifest.start_url, manifestUrl).href, url);
    assert.ok(['standalone', 'fullscreen'].includes(manifest.display), manifest.display);
    const theme = await page.$eval('meta[name="theme-color"]', (m) => m.content);
    assert.equal(manifest.theme_color, theme);
    // Each icon is served, a PNG of the size the manifest gives; 192 and 512 for any purpose,
    // and a maskable one.
    const sizes = {any: [], maskable: []};
    for (const icon of manifest.icons) {
      const response = await page.evaluate(async (src) => {
        const r = await fetch(src);
        return {ok: r.ok, type: r.headers.get('content-type'),
          bytes: Array.from(new Uint8Array(await r.arrayBuffer()))};
      }, new URL(icon.src, manifestUrl).href);
      assert.ok(response.ok, icon.src);
      assert.equal(response.type, icon.type, icon.src);
      const png = decodePng(Buffer.from(response.bytes), icon.src);
      assert.equal(icon.sizes, `${png.width}x${png.height}`, icon.src);
      sizes[icon.purpose || 'any'].push(png.width);
    }
    assert.deepEqual(sizes.any.sort((a, b) => a - b), [192, 512]);
    assert.equal(sizes.maskable.length, 1);
    // The favicon: a 32x32 picture, not a blank one.
    const favicon = await page.$eval('link[rel="icon"]', (l) => l.href);
    const png = decodePng(fs.readFileSync(path.join(buildDir, path.basename(new URL(favicon).pathname))),
      favicon);
    assert.deepEqual([png.width, png.height], [32, 32]);
    assert.ok(new Set(Array.from({length: 32 * 32}, (_, i) =>
      png.rgb.slice(i * 3, i * 3 + 3).join())).size > 16, 'the favicon is nearly one colour');
    // Chromium's own verdict, where this Chromium has the call.
    const installable = await cdp.send('Page.getInstallabilityErrors').catch((e) => e);
    if (!(installable instanceof Error))
      assert.deepEqual(installable.installabilityErrors, []);
    else
      test.diagnostic(`Page.getInstallabilityErrors: ${installable.message}`);
  } finally {
    await browser.close();
    await stop();
  }
});

test('the second visit plays offline, every file from the worker', async () => {
  const {url, stop} = await stoppableServer(buildDir);
  const browser = await launch();
  try {
    const page = await browser.newPage();
    await page.evaluateOnNewDocument(frameHook, {width: WIDTH, height: HEIGHT, counters: COUNTERS},
      board.centres);
    await page.goto(url);
    const {files} = workerLists(buildDir);
    await waitForWorker(page, files);
    // No server, and no network.
    await stop();
    await page.setOfflineMode(true);
    const responses = new Map();
    page.on('response', (r) => responses.set(path.basename(new URL(r.url()).pathname),
      {status: r.status(), worker: r.fromServiceWorker()}));
    await page.reload();
    await playARound(page);
    for (const file of files.filter((f) => f !== 'icon-32.png' && f !== 'quartone.webmanifest'))
      assert.deepEqual(responses.get(file), {status: 200, worker: true}, file);
  } finally {
    await browser.close();
    await stop();
  }
});

test('a new build\'s worker replaces the last one\'s cache', async () => {
  const site = fs.mkdtempSync(path.join(os.tmpdir(), 'quartone-site-'));
  const {url, stop} = await (async () => {
    fs.cpSync(buildDir, site, {recursive: true});
    return stoppableServer(site);
  })();
  const browser = await launch();
  try {
    const page = await browser.newPage();
    await page.goto(url);
    const first = workerLists(site);
    await waitForWorker(page, first.files);
    assert.deepEqual(await page.evaluate(() => caches.keys()), [first.cache]);
    // The next build: one file changed, the worker written again as the build writes it.
    fs.appendFileSync(path.join(site, 'quartone.html'), '<!-- the next build -->\n');
    execFileSync('cmake', [`-DSITE=${site}`, `-DTEMPLATE=${path.join(root, 'src/platform/web/sw.js.in')}`,
      `-DFILES=${first.files.join(';')}`, `-DLATER=${first.later.join(';')}`,
      '-P', path.join(root, 'cmake/web_offline.cmake')]);
    const next = workerLists(site);
    assert.notEqual(next.cache, first.cache);
    await page.reload();
    await page.waitForFunction(async (name) => {
      const names = await caches.keys();
      return names.length === 1 && names[0] === name;
    }, {timeout: PATIENCE_MS, polling: 100}, next.cache);
    const html = await page.evaluate(async (name) =>
      (await (await caches.open(name)).match('quartone.html')).text(), next.cache);
    assert.ok(html.includes('<!-- the next build -->'), 'the cache holds the last build\'s page');
  } finally {
    await browser.close();
    await stop();
    fs.rmSync(site, {recursive: true, force: true});
  }
});
