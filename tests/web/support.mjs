// What the browser tests share: the game's data files read as the game reads them, the board as
// it must look, a static server for the page, and the system's Chromium driven by puppeteer-core.
import fs from 'node:fs';
import http from 'node:http';
import path from 'node:path';
import {fileURLToPath} from 'node:url';
import zlib from 'node:zlib';
import puppeteer from 'puppeteer-core';

const root = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '../..');

// The page's folder: build/web/site, or another web build's site/ folder.
export const SITE_DIR =
  path.resolve(process.env.QUARTONE_WEB_BUILD || path.join(root, 'build/web/site'));

// The board's geometry as the game has it (src/board_layout.h): the web build writes it beside
// site/ (cmake/board_layout.cmake), under the header's names.
export const LAYOUT = JSON.parse(fs.readFileSync(path.join(SITE_DIR, '..', 'board_layout.json'), 'utf8'));

export const WIDTH = LAYOUT.BOARD_WIDTH;
export const HEIGHT = LAYOUT.BOARD_HEIGHT;

// The counters' row: every cell of both counters and the separator, right and bottom exclusive.
export const COUNTERS = {
  x0: LAYOUT.COUNTER_POSITION_X,
  y0: LAYOUT.COUNTERS_Y,
  x1: LAYOUT.COUNTER_POSITION_X + LAYOUT.COUNTER_CELLS * LAYOUT.DIGIT_WIDTH,
  y1: LAYOUT.COUNTERS_Y + LAYOUT.DIGIT_HEIGHT,
};

// The volume bar's level at its left edge, halfway down: the pixel that shows the level's colour
// at any volume above 0.
export const BAR_LEVEL_PIXEL = [
  LAYOUT.VOLUME_BAR_X + LAYOUT.VOLUME_LEVEL_INSET,
  LAYOUT.VOLUME_BAR_Y + LAYOUT.VOLUME_LEVEL_INSET + (LAYOUT.VOLUME_LEVEL_HEIGHT >> 1),
];

// 8-bit RGB, RGBA or palette PNG files, not interlaced: what tools/make_assets writes. Returns
// RGB, and each pixel's alpha.
export function readPng(file) {
  return decodePng(fs.readFileSync(file), file);
}

// The same from the bytes of a PNG image (`what` names it in errors), such as a screenshot.
export function decodePng(bytes, what) {
  let pos = 8, width = 0, height = 0, channels = 0, palette = null, trns = null;
  const idat = [];
  while (pos < bytes.length) {
    const length = bytes.readUInt32BE(pos);
    const type = bytes.toString('latin1', pos + 4, pos + 8);
    const body = bytes.subarray(pos + 8, pos + 8 + length);
    if (type === 'IHDR') {
      width = body.readUInt32BE(0);
      height = body.readUInt32BE(4);
      if (body[8] !== 8 || ![2, 3, 6].includes(body[9]) || body[12] !== 0)
        throw new Error(`${what}: only 8-bit RGB, RGBA or palette without interlacing is read here`);
      channels = {2: 3, 3: 1, 6: 4}[body[9]];
      if (body[9] === 3) palette = [];
    } else if (type === 'PLTE') {
      for (let i = 0; i + 2 < body.length; i += 3) palette.push([body[i], body[i + 1], body[i + 2]]);
    } else if (type === 'tRNS') {
      trns = body;
    } else if (type === 'IDAT') {
      idat.push(body);
    }
    pos += 12 + length;
  }
  const raw = zlib.inflateSync(Buffer.concat(idat));
  const stride = width * channels;
  const rows = new Uint8Array(height * stride);
  for (let y = 0; y < height; ++y) {
    const filter = raw[y * (stride + 1)];
    const line = raw.subarray(y * (stride + 1) + 1, (y + 1) * (stride + 1));
    for (let i = 0; i < stride; ++i) {
      const a = i >= channels ? rows[y * stride + i - channels] : 0;
      const b = y > 0 ? rows[(y - 1) * stride + i] : 0;
      const c = i >= channels && y > 0 ? rows[(y - 1) * stride + i - channels] : 0;
      let p = 0;
      if (filter === 1) p = a;
      else if (filter === 2) p = b;
      else if (filter === 3) p = (a + b) >> 1;
      else if (filter === 4) {
        const q = a + b - c, pa = Math.abs(q - a), pb = Math.abs(q - b), pc = Math.abs(q - c);
        p = pa <= pb && pa <= pc ? a : pb <= pc ? b : c;
      }
      rows[y * stride + i] = (line[i] + p) & 0xff;
    }
  }
  const rgb = new Uint8Array(width * height * 3);
  const alpha = new Uint8Array(width * height).fill(255);
  for (let i = 0; i < width * height; ++i) {
    if (palette) {
      const entry = rows[i];
      rgb.set(palette[entry], i * 3);
      if (trns && entry < trns.length) alpha[i] = trns[entry];
      continue;
    }
    for (let k = 0; k < 3; ++k) rgb[i * 3 + k] = rows[i * channels + k];
    if (channels === 4) alpha[i] = rows[i * channels + 3];
  }
  return {width, height, rgb, alpha};
}

// The samples of a 16-bit PCM WAV file, first channel.
export function readWav(file) {
  const bytes = fs.readFileSync(file);
  let pos = 12, channels = 1;
  while (pos + 8 <= bytes.length) {
    const id = bytes.toString('latin1', pos, pos + 4);
    const length = bytes.readUInt32LE(pos + 4);
    if (id === 'fmt ') channels = bytes.readUInt16LE(pos + 10);
    if (id === 'data') {
      const n = Math.floor(length / 2 / channels);
      const samples = new Int16Array(n);
      for (let i = 0; i < n; ++i) samples[i] = bytes.readInt16LE(pos + 8 + i * 2 * channels);
      return samples;
    }
    pos += 8 + length + (length & 1);
  }
  throw new Error(`${file}: no data chunk`);
}

const MAGENTA = [255, 0, 255];

// The board as the game draws it, from its own data files.
export class Board {
  constructor(dataDir) {
    this.background = readPng(path.join(dataDir, 'background.png'));
    this.lights = readPng(path.join(dataDir, 'lights.png'));
    this.numbers = readPng(path.join(dataDir, 'numbers.png'));
    this.splash = readPng(path.join(dataDir, 'splash.png')).rgb;
    // A point of each lamp that differs lit and dark: the middle of its lit pixels.
    this.centres = [0, 1, 2, 3].map((lamp) => {
      let sx = 0, sy = 0, n = 0;
      for (let y = 0; y < HEIGHT; ++y)
        for (let x = 0; x < WIDTH; ++x) {
          const lit = this.pixel(this.lights, lamp * WIDTH + x, y);
          if (!same(lit, MAGENTA) && !same(lit, this.pixel(this.background, x, y))) {
            sx += x;
            sy += y;
            ++n;
          }
        }
      return [Math.round(sx / n), Math.round(sy / n)];
    });
    this.litColour = this.centres.map(([x, y], lamp) =>
      packed(this.pixel(this.lights, lamp * WIDTH + x, y)));
  }

  pixel(image, x, y) {
    const o = (y * image.width + x) * 3;
    return [image.rgb[o], image.rgb[o + 1], image.rgb[o + 2]];
  }

  // A sprite with its magenta left out, as a colour-keyed blit draws it.
  blit(screen, sheet, sx, sy, w, h, dx, dy) {
    for (let y = 0; y < h; ++y)
      for (let x = 0; x < w; ++x) {
        const p = this.pixel(sheet, sx + x, sy + y);
        if (same(p, MAGENTA)) continue;
        screen.set(p, ((dy + y) * WIDTH + dx + x) * 3);
      }
  }

  digit(screen, glyph, x) {
    const {DIGIT_WIDTH, DIGIT_HEIGHT, COUNTERS_Y} = LAYOUT;
    this.blit(screen, this.numbers, glyph * DIGIT_WIDTH, 0, DIGIT_WIDTH, DIGIT_HEIGHT, x, COUNTERS_Y);
  }

  counter(screen, value, x) {
    if (Math.floor(value / 10) !== 0) this.digit(screen, Math.floor(value / 10), x);
    this.digit(screen, value % 10, x + LAYOUT.DIGIT_WIDTH);
  }

  // The frame for lamps `lit` (bit i: lamp i), the counters and, when `volume` is a number, the
  // volume bar at that level.
  frame({lit = 0, position = 0, length = 0, volume = null} = {}) {
    const screen = Uint8Array.from(this.background.rgb);
    for (let lamp = 0; lamp < 4; ++lamp)
      if (lit & (1 << lamp)) this.blit(screen, this.lights, lamp * WIDTH, 0, WIDTH, HEIGHT, 0, 0);
    this.counter(screen, position, LAYOUT.COUNTER_POSITION_X);
    this.digit(screen, LAYOUT.DIGIT_SEPARATOR, LAYOUT.COUNTER_SEPARATOR_X);
    this.counter(screen, length, LAYOUT.COUNTER_LENGTH_X);
    if (volume !== null) {
      const {VOLUME_BAR_X: x, VOLUME_BAR_Y: y, VOLUME_LEVEL_INSET: inset} = LAYOUT;
      fill(screen, x, y, LAYOUT.VOLUME_BAR_WIDTH, LAYOUT.VOLUME_BAR_HEIGHT, [0, 0, 0]);
      const red = (volume * 255) >> 8;
      fill(screen, x + inset, y + inset, volume, LAYOUT.VOLUME_LEVEL_HEIGHT, [red, (256 - red) & 0xff, 0]);
    }
    return screen;
  }

  // The same digest of the counters' area as the page's frame hook takes.
  countersDigest(position, length) {
    return countersDigest(this.frame({position, length}), 3);
  }
}

function same(a, b) {
  return a[0] === b[0] && a[1] === b[1] && a[2] === b[2];
}

function packed(p) {
  return (p[0] << 16) | (p[1] << 8) | p[2];
}

function fill(screen, x0, y0, w, h, colour) {
  for (let y = y0; y < y0 + h; ++y)
    for (let x = x0; x < x0 + w; ++x) screen.set(colour, (y * WIDTH + x) * 3);
}

// FNV-1a over the red, green and blue of the counters' area (COUNTERS) of a screen of `step` bytes
// a pixel. The page's hook has its own copy of this loop.
export function countersDigest(pixels, step) {
  let h = 0x811c9dc5;
  for (let y = COUNTERS.y0; y < COUNTERS.y1; ++y)
    for (let x = COUNTERS.x0; x < COUNTERS.x1; ++x)
      for (let k = 0; k < 3; ++k) h = Math.imul(h ^ pixels[(y * WIDTH + x) * step + k], 16777619) >>> 0;
  return h;
}

const TYPES = {
  '.html': 'text/html', '.js': 'text/javascript', '.wasm': 'application/wasm',
  '.data': 'application/octet-stream', '.png': 'image/png',
  '.webmanifest': 'application/manifest+json',
};

// Serves the files of `dir` on 127.0.0.1, on a free port.
export async function serve(dir) {
  const server = http.createServer((req, res) => {
    const name = path.basename(new URL(req.url, 'http://localhost').pathname) || 'quartone.html';
    const file = path.join(dir, name);
    if (!TYPES[path.extname(name)] || !fs.existsSync(file)) {
      res.writeHead(404);
      res.end();
      return;
    }
    res.writeHead(200, {'Content-Type': TYPES[path.extname(name)]});
    fs.createReadStream(file).pipe(res);
  });
  await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve));
  return {server, url: `http://127.0.0.1:${server.address().port}/quartone.html`};
}

// The system's Chromium, headless, with nothing that reaches outside this machine.
export function launch() {
  return puppeteer.launch({
    executablePath: process.env.CHROMIUM || '/usr/bin/chromium',
    headless: true,
    args: ['--no-sandbox', '--disable-gpu', '--disable-quic', '--no-first-run',
      '--disable-background-networking', '--disable-component-update', '--disable-sync',
      '--disable-background-timer-throttling', '--disable-renderer-backgrounding',
      // As a browser on a desktop does: sound starts only after a gesture.
      '--autoplay-policy=user-gesture-required'],
  });
}

// Runs `body(browser, url)` with the page of `dir` served and Chromium started, and closes both
// after it, whatever it does.
export async function withBrowser(dir, body) {
  const {server, url} = await serve(dir);
  const browser = await launch();
  try {
    return await body(browser, url);
  } finally {
    await browser.close();
    server.close();
  }
}
