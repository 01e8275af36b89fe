// The page in a real browser: Chromium plays rounds by reading the canvas, with keys and then with
// taps; every frame it reads must be the board exactly as the game's data files paint it, every
// tone that follows a press must be its lamp's WAV file sample for sample at the master volume,
// and a wrong press must light every lamp and play the buzz. Then the volume bar, a click on a
// lamp, the page's Quit button leaving the last frame under "Play again", and the next game at the
// volume the last one ended with. Then the page's layout on a phone held either way and on desktops,
// every game pixel the same whole device pixels; Return and Space doing nothing on the idle board;
// a gamepad.
//
//   node --test tests/web/   (after tools/run-web --build; QUARTONE_WEB_BUILD: another site/ folder)
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import test from 'node:test';
import {fileURLToPath} from 'node:url';
import {BAR_LEVEL_PIXEL, Board, COUNTERS, HEIGHT, WIDTH, decodePng, readWav, withBrowser} from './support.mjs';

const root = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '../..');
const buildDir = path.resolve(process.env.QUARTONE_WEB_BUILD || path.join(root, 'build/web/site'));
const board = new Board(path.join(root, 'data'));
const tones = ['g4', 'a3', 'd4', 'a4', 'gameover'].map((n) => readWav(path.join(root, `data/${n}.wav`)));
const BUZZ = 4;
const KEYS = ['ArrowLeft', 'ArrowRight', 'ArrowDown', 'ArrowUp'];
// The game's random sequence starts from the clock; the page's clock is held still and the game
// is started at this frame, so that the same lamps come every run. With the C library's rand()
// of this emscripten, these give the four lamps in the first four steps.
const FROZEN_CLOCK = 1.7e12;
const START_FRAME = 17;
// Long enough for a machine that is busy with other work; nothing is timed against it.
const PATIENCE_MS = Number(process.env.QUARTONE_PATIENCE_MS || 60000);

const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));
const SCREEN = {width: WIDTH, height: HEIGHT, counters: COUNTERS, bar: BAR_LEVEL_PIXEL};

// The volume each colour of the volume bar's level stands for.
const BAR_VOLUME = new Map();
for (let volume = 2; volume <= 256; ++volume) { // at 0 and 1 the level is black
  const red = (volume * 255) >> 8;
  BAR_VOLUME.set((red << 16) | (((256 - red) & 0xff) << 8), volume);
}

// Installed in the page before it loads: per frame, the colour at each lamp's centre and a digest
// of the counters (as countersDigest computes it); every buffer of sound as it leaves. `screen`
// is where to read: the board's size, the counters' area and the volume bar's level pixel.
function pageHooks(screen, centres, frozenClock, startFrame) {
  const {width, height, counters, bar} = screen;
  if (frozenClock !== null) Date.now = () => frozenClock;
  window.quartoneTest = {
    frames: [],
    buffers: [],
    kept: {},
    keepFrom: 0,
    keepCount: startFrame + 6,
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
      let black = true;
      for (let i = 0; i < d.length && black; i += 4) black = d[i] === 0 && d[i + 1] === 0 && d[i + 2] === 0;
      const b = (bar[1] * width + bar[0]) * 4; // the first pixel of a row of the volume bar's level
      this.frames.push({colours, digest: h, black, bar: (d[b] << 16) | (d[b + 1] << 8) | d[b + 2]});
      this.last = d;
      // Whole frames, as base64 of their red, green and blue, when the test asks for them.
      const index = this.frames.length - 1;
      if (index >= this.keepFrom && index < this.keepFrom + this.keepCount) {
        let bytes = '';
        for (let i = 0; i < d.length; i += 4) bytes += String.fromCharCode(d[i], d[i + 1], d[i + 2]);
        this.kept[index] = btoa(bytes);
      }
      // The cue for sound as the first frame finds it, before the scripted start can hide it.
      if (index === 0) {
        const cue = document.getElementById('cue');
        this.firstCue = [getComputedStyle(cue).visibility, [...cue.children]
          .filter((c) => getComputedStyle(c).display !== 'none').map((c) => c.textContent).join('')
          .replace(/\s+/g, ' ')];
      }
      // The start, between two known frames (a synthetic key reaches the page's listener).
      if (this.frames.length === startFrame) {
        window.dispatchEvent(new KeyboardEvent('keydown', {key: 'ArrowUp'}));
        window.dispatchEvent(new KeyboardEvent('keyup', {key: 'ArrowUp'}));
      }
    },
    audio(values) {
      this.buffers.push(values.slice());
    },
  };
}

class Session {
  constructor(page) {
    this.page = page;
    this.frames = [];
    this.samples = new Int16Array(1 << 22);
    this.sampleCount = 0;
    this.audioTaken = 0;
    this.volume = 128;
  }

  async sync() {
    const got = await this.page.evaluate((frameFrom, audioFrom) => {
      const t = window.quartoneTest;
      const audio = t.buffers.slice(audioFrom);
      let bytes = '';
      for (const values of audio) {
        const b = new Uint8Array(values.buffer, values.byteOffset, values.byteLength);
        for (let i = 0; i < b.length; i += 8192) bytes += String.fromCharCode.apply(null, b.subarray(i, i + 8192));
      }
      return {frames: t.frames.slice(frameFrom), buffers: audio.length, audio: btoa(bytes)};
    }, this.frames.length, this.audioTaken);
    for (const f of got.frames) {
      let lit = 0;
      f.colours.forEach((c, lamp) => {
        if (c === board.litColour[lamp]) lit |= 1 << lamp;
      });
      this.frames.push({...f, lit});
    }
    this.audioTaken += got.buffers;
    const bytes = Buffer.from(got.audio, 'base64');
    const values = new Int16Array(bytes.buffer, bytes.byteOffset, bytes.length / 2);
    this.samples.set(values, this.sampleCount);
    this.sampleCount += values.length;
  }

  // Waits for the first frame from index `from` on that `match` accepts; its index.
  async frameWhere(from, what, match) {
    const deadline = Date.now() + PATIENCE_MS;
    // Each frame is offered once, in order: `match` may keep state.
    for (let i = from; ; ) {
      for (; i < this.frames.length; ++i) if (match(this.frames[i], i)) return i;
      if (Date.now() > deadline)
        assert.fail(`no frame came ${what}; the last frames (lamps lit, counters):\n${this.tail()}`);
      await sleep(20);
      await this.sync();
    }
  }

  // The last frames as the test read them, for a failure's message.
  tail() {
    const names = new Map();
    for (let length = 0; length <= 12; ++length)
      for (let position = 0; position <= length; ++position)
        names.set(board.countersDigest(position, length), `${position}/${length}`);
    const first = Math.max(0, this.frames.length - 40);
    return this.frames.slice(first).map((f, i) =>
      `${first + i}: ${f.lit.toString(2).padStart(4, '0')} ${names.get(f.digest) || '?'}`).join('\n');
  }

  async samplesWhere(what, ready) {
    const deadline = Date.now() + PATIENCE_MS;
    for (;;) {
      const result = ready();
      if (result !== undefined) return result;
      if (Date.now() > deadline) assert.fail(`no sound came ${what}`);
      await sleep(20);
      await this.sync();
    }
  }

  // Waits until every sound has ended: the last tenth of a second of the output is silent.
  async silence() {
    await this.samplesWhere('to an end', () => {
      if (this.sampleCount < 4410) return undefined;
      for (let i = this.sampleCount - 4410; i < this.sampleCount; ++i) if (this.samples[i]) return undefined;
      return true;
    });
    return this.sampleCount;
  }

  // The first sound after sample `from` must be tone `tone` alone at the master volume: the
  // mixer's output for one voice is (sample * volume) >> 8.
  async expectTone(tone, from, what) {
    const wav = tones[tone];
    const count = 4096;
    const onset = await this.samplesWhere(what, () => {
      for (let i = from; i < this.sampleCount; ++i)
        if (this.samples[i]) return this.sampleCount - i >= count ? i : undefined;
      return undefined;
    });
    let first = 0;
    while (!((wav[first] * this.volume) >> 8)) ++first;
    for (let j = 0; j < count; ++j) {
      const want = (wav[first + j] * this.volume) >> 8;
      if (this.samples[onset + j] !== want)
        assert.fail(`${what}: sample ${j} of the tone is ${this.samples[onset + j]}, not ${want}` +
          ` (tone ${tone}, volume ${this.volume})`);
    }
  }

  // Keeps the next `count` frames whole.
  async keep(count) {
    await this.sync();
    const from = this.frames.length;
    await this.page.evaluate((f, n) => {
      window.quartoneTest.keepFrom = f;
      window.quartoneTest.keepCount = n;
    }, from, count);
    return from;
  }

  // Frame `index`, kept whole, must be `expected` (RGB) exactly.
  async expectFrame(index, expected, what) {
    const kept = await this.page.evaluate((i) => window.quartoneTest.kept[i], index);
    assert.ok(kept, `${what}: frame ${index} was not kept`);
    const rgb = Buffer.from(kept, 'base64');
    let wrong = 0, firstWrong = null;
    for (let i = 0; i < WIDTH * HEIGHT; ++i)
      if (rgb[i * 3] !== expected[i * 3] || rgb[i * 3 + 1] !== expected[i * 3 + 1] ||
          rgb[i * 3 + 2] !== expected[i * 3 + 2]) {
        if (!wrong) firstWrong = `(${i % WIDTH}, ${Math.floor(i / WIDTH)})`;
        ++wrong;
      }
    assert.equal(wrong, 0, `${what}: ${wrong} pixels differ from the data files' board, the first at ${firstWrong}`);
  }

  // Where lamp `lamp`'s centre is on the page.
  async lampPoint(lamp) {
    const r = await this.page.evaluate(() => {
      const b = document.getElementById('canvas').getBoundingClientRect();
      return {x: b.left, y: b.top, w: b.width, h: b.height};
    });
    const [x, y] = board.centres[lamp];
    return {x: r.x + (x + 0.5) * r.w / WIDTH, y: r.y + (y + 0.5) * r.h / HEIGHT};
  }

  async press(lamp, how) {
    if (how === 'key') return this.page.keyboard.press(KEYS[lamp]);
    const p = await this.lampPoint(lamp);
    if (how === 'tap') return this.page.touchscreen.tap(p.x, p.y);
    return this.page.mouse.click(p.x, p.y);
  }

  // Reads round `length` (the sequence's length) from frame `from` on: the lamps as they are
  // shown, until the player's turn. Returns the lamps and the turn's first frame.
  async watchRound(length, from) {
    const shown = [];
    const start = await this.frameWhere(from, `with the counters at 0 of ${length}`,
      (f) => f.digest === board.countersDigest(0, length));
    let previous = this.frames[start].lit;
    const turn = await this.frameWhere(start + 1, `for the player's turn of round ${length}`, (f) => {
      if (shown.length < length && previous === 0 && f.lit && !(f.lit & (f.lit - 1)))
        shown.push(Math.log2(f.lit));
      previous = f.lit;
      return shown.length === length && f.digest === board.countersDigest(0, length);
    });
    return {shown, turn};
  }

  // Plays round `length` from frame `from`, repeating it with `how` ('key', 'tap' or 'click'),
  // each press once the sound before it has ended; each press must light its lamp and advance the
  // left counter, and sound its lamp's tone. Returns the frame of the last press.
  async playRound(length, from, how, heard) {
    const {shown, turn} = await this.watchRound(length, from);
    let frame = turn;
    for (let i = 0; i < length; ++i) {
      const quiet = await this.silence();
      const pressedAt = this.frames.length;
      await this.press(shown[i], how);
      frame = await this.frameWhere(pressedAt,
        `lighting lamp ${shown[i]} after ${how} ${i + 1} of round ${length}`,
        (f) => f.lit === 1 << shown[i] && f.digest === board.countersDigest(i + 1, length));
      await this.expectTone(shown[i], quiet, `the tone of lamp ${shown[i]} (${how})`);
      heard.add(shown[i]);
    }
    return frame;
  }
}

test('the page plays by keys and taps, with the board and tones of the desktop', async () => {
  await withBrowser(buildDir, async (browser, url) => {
    const page = await browser.newPage();
    await page.setViewport({width: 800, height: 700, hasTouch: true});
    const errors = [];
    page.on('pageerror', (e) => errors.push(e.message));
    await page.evaluateOnNewDocument(pageHooks, SCREEN, board.centres, FROZEN_CLOCK, START_FRAME);
    await page.goto(url);
    const s = new Session(page);

    // Before any gesture the page asks for one; a key that is no button gives it. The cue is
    // read as the first frame found it: the page's scripted start also hides it.
    await s.frameWhere(0, 'at all', () => true);
    assert.deepEqual(await page.evaluate(() => window.quartoneTest.firstCue),
      ['visible', 'tap for sound'], 'the cue on a touch screen');
    await page.keyboard.press('Shift');
    await s.frameWhere(0, 'with the sound started', () => s.sampleCount > 0);
    assert.equal(await page.$eval('#cue', (e) => getComputedStyle(e).visibility), 'hidden');
    // The download's progress went to its end, and went away with the first frame.
    const size = fs.statSync(path.join(buildDir, 'quartone.data')).size;
    assert.deepEqual(await page.$eval('#progress', (p) => [p.value, p.max]), [size, size]);
    assert.equal(await page.$eval('#loading', (e) => getComputedStyle(e).display), 'none');

    // The splash, the idle board and the start, exactly as the data files paint them.
    const start = await s.frameWhere(0, 'with the counters at 0 of 1',
      (f) => f.digest === board.countersDigest(0, 1));
    assert.equal(start, START_FRAME, 'the game starts in the frame after the scripted press');
    await s.expectFrame(0, board.splash, 'the splash');
    await s.expectFrame(START_FRAME - 1, board.frame({lit: s.frames[START_FRAME - 1].lit}), 'the idle board');
    assert.equal(s.frames[start].lit, 15, 'the game starts with every lamp lit');
    await s.expectFrame(start, board.frame({lit: 15, length: 1}), 'the start of a game');

    // Rounds by keys until every lamp has sounded, then one by tapping the lamps.
    const heard = new Set();
    let from = start, round;
    for (round = 1; round <= 4 || heard.size < 4; ++round) {
      if (round > 8) assert.fail(`only lamps ${[...heard]} sounded in 8 rounds`);
      from = await s.playRound(round, from, 'key', heard);
    }
    from = await s.playRound(round, from, 'tap', heard);
    ++round;

    // In the next player's turn: a tap of the page's + is one step of 5, and the bar shows the
    // level over the board for five frames at most; then two taps of the - key.
    const {shown} = await s.watchRound(round, from);
    await s.silence();
    const levelColour = (volume) => {
      const red = (volume * 255) >> 8;
      return (red << 16) | (((256 - red) & 0xff) << 8);
    };
    const kept = await s.keep(16);
    await page.click('button[aria-label="Volume up"]');
    s.volume += 5;
    const bar = await s.frameWhere(kept, 'with the volume bar', (f) => f.bar === levelColour(s.volume));
    await s.expectFrame(bar, board.frame({length: round, volume: s.volume}), 'the volume bar');
    const gone = await s.frameWhere(bar, 'without the volume bar', (f) => f.bar !== levelColour(s.volume));
    // Five frames of the game's clock: fewer drawn ones when a frame comes late.
    assert.ok(gone - bar >= 1 && gone - bar <= 5, `the bar shows for ${gone - bar} frames, not 1 to 5`);
    await s.expectFrame(gone, board.frame({length: round}), 'the board after the bar');
    // Each press and its release go to the page in one task, so the game polls them in one frame:
    // a key held over a frame steps again, which a busy machine could do between the two.
    for (let i = 0; i < 2; ++i) {
      const before = s.frames.length;
      await page.evaluate(() => {
        for (const type of ['keydown', 'keyup']) window.dispatchEvent(new KeyboardEvent(type, {key: '-', code: 'Minus'}));
      });
      s.volume -= 5;
      await s.frameWhere(before, `with the bar at ${s.volume}`, (f) => f.bar === levelColour(s.volume));
    }
    // The bar covers part of the counters: it goes first.
    await s.frameWhere(s.frames.length - 1, 'without the bar', (f) => f.bar !== levelColour(s.volume));

    // A wrong click: every lamp lit and the buzz, at the new volume.
    const wrong = (shown[0] + 1) % 4;
    const quiet = await s.silence();
    const pressedAt = s.frames.length;
    await s.press(wrong, 'click');
    const over = await s.frameWhere(pressedAt, 'with every lamp lit after the wrong press', (f) => f.lit === 15);
    assert.equal(s.frames[over].digest, board.countersDigest(0, round), 'the counters stay');
    await s.expectTone(BUZZ, quiet, 'the buzz');

    // The page's Quit button (the handheld's Start) ends the game through its exit chain. The
    // canvas keeps the last frame the game drew, with the score, under "Play again".
    const quit = await page.$('#controls button[aria-label="Quit the game"]');
    assert.ok(quit, 'no button is labelled "Quit the game"');
    assert.equal(await quit.evaluate((b) => b.textContent), 'Quit');
    await quit.click();
    await page.waitForSelector('#again', {visible: true, timeout: PATIENCE_MS});
    assert.equal(await page.$eval('#again', (e) => e.textContent), 'Play again');
    await s.sync();
    const last = s.frames.at(-1);
    assert.ok(!last.black, 'the last frame drawn is black');
    assert.equal(last.digest, board.countersDigest(0, round), `the last frame drawn does not show 0/${round}`);
    const changed = await page.evaluate((width, height) => {
      const now = document.getElementById('canvas').getContext('2d').getImageData(0, 0, width, height).data;
      const drawn = window.quartoneTest.last;
      let n = 0;
      for (let i = 0; i < now.length; ++i) if (now[i] !== drawn[i]) ++n;
      return n;
    }, WIDTH, HEIGHT);
    assert.equal(changed, 0, 'the canvas under "Play again" is not the last frame the game drew');

    // "Play again" starts the program anew, at the volume the game ended with: one tap of + takes
    // it a step above that. Escape ends the game as well.
    await Promise.all([page.waitForNavigation(), page.click('#again')]);
    const again = new Session(page);
    const up = await again.frameWhere(START_FRAME + 3, 'after "Play again"', () => true);
    await page.click('button[aria-label="Volume up"]');
    const barAt = await again.frameWhere(up, 'with the volume bar after "Play again"',
      (f) => BAR_VOLUME.has(f.bar));
    assert.equal(BAR_VOLUME.get(again.frames[barAt].bar), s.volume + 5,
      `the volume after "Play again" and one step up is not ${s.volume} + 5`);
    await page.keyboard.press('Escape');
    await page.waitForSelector('#again', {visible: true, timeout: PATIENCE_MS});
    assert.deepEqual(errors, []);
  });
});

// The largest whole scale of device pixels that fits, and where the page's buttons go: below the
// screen when the page is upright (390x844 at 3 device pixels a pixel is 1170 device pixels wide:
// 3 times 320), beside it when it lies on its side. At ratios whose CSS pixel is no whole number
// of device pixels (1.25, 1.5, 2.625) too. Phones are touch screens (a coarse pointer), the
// desktops have none (headless Chromium reports no pointer for them: not a coarse one). Some
// have a best game kept, which the line of controls shows as well.
const LAYOUTS = [
  {width: 390, height: 844, ratio: 3, touch: true, best: '99', scale: 3, buttons: 'below'},
  {width: 360, height: 640, ratio: 2, touch: true, best: '99', scale: 2, buttons: 'below'},
  {width: 320, height: 480, ratio: 2, touch: true, scale: 2, buttons: 'below'},
  {width: 844, height: 390, ratio: 3, touch: true, best: '99', scale: 4, buttons: 'beside'},
  {width: 1280, height: 800, ratio: 1, touch: false, best: '99', scale: 3, buttons: 'beside'},
  {width: 800, height: 700, ratio: 1, touch: false, scale: 2, buttons: 'below'},
  {width: 800, height: 700, ratio: 1.25, touch: false, best: '99', scale: 3, buttons: 'below'},
  {width: 1000, height: 800, ratio: 1.5, touch: false, scale: 4, buttons: 'below'},
  {width: 390, height: 844, ratio: 2.625, touch: true, scale: 3, buttons: 'below'},
  {width: 412, height: 915, ratio: 2.625, touch: true, best: '99', scale: 3, buttons: 'below'},
  {width: 1280, height: 720, ratio: 2.625, touch: false, best: '99', scale: 7, buttons: 'beside'},
];

// A colour for each game pixel that its neighbours do not share: red and green give the column
// (its low 8 bits) and the row, blue the column's high bit and the pixel's parity, so that a
// blend of two neighbours shows as neither.
function patternColour(x, y) {
  return [x & 255, y, (x >> 8) * 128 + ((x + y) & 1) * 64 + 32];
}

// Installed before the page loads, with patternColour's source: every frame the game draws is
// replaced by the pattern, so that a screenshot shows how many device pixels each game column
// and row covers.
function patternHook(source) {
  const colour = eval(`(${source})`);
  window.quartoneTest = {
    drawn: 0,
    frame(canvas) {
      const c = canvas.getContext('2d');
      const image = c.createImageData(canvas.width, canvas.height);
      for (let y = 0; y < canvas.height; ++y)
        for (let x = 0; x < canvas.width; ++x) image.data.set([...colour(x, y), 255], (y * canvas.width + x) * 4);
      c.putImageData(image, 0, 0);
      ++this.drawn;
    },
  };
}

// The device pixels of a screenshot's line (from `pixel(i)`, i below `length`) in runs of one
// colour; from the run of game pixel 0 on, each of the next `count` runs must be game pixel i's
// colour (`colour(i)`) and `scale` device pixels long. Returns what differs, in words.
function uneven(pixel, length, colour, count, scale) {
  const runs = [];
  for (let i = 0; i < length; ++i) {
    const p = pixel(i).join();
    if (runs.length && runs.at(-1).colour === p) ++runs.at(-1).n;
    else runs.push({colour: p, n: 1});
  }
  const first = runs.findIndex((r) => r.colour === colour(0).join());
  if (first < 0) return ['game pixel 0 is nowhere'];
  const wrong = [];
  for (let i = 0; i < count; ++i) {
    const r = runs[first + i];
    if (!r || r.colour !== colour(i).join()) wrong.push(`${i}: a blend or a gap`);
    else if (r.n !== scale) wrong.push(`${i}: ${r.n}`);
    if (wrong.length === 8) break;
  }
  return wrong;
}

// What the line of controls must name, as it is shown: on a touch screen the taps on the lamps,
// that a lamp starts a game, the volume and quitting by the page's buttons; elsewhere the clicks
// and the keys for each. What it must not: the other device's ways, and Return, which does not
// quit. Once the game has ended it says how to play again on each, and names no key of the game.
const HELP = {
  touch: {names: ['Lamps: tap them', 'a lamp starts a game', 'Volume: − +', 'Quit ends the game'],
    not: ['arrows', 'A B X Y', 'Esc', 'click', 'Return', 'Enter']},
  keys: {names: ['click', 'arrows', 'A B X Y', 'a lamp starts a game', '+', '−', 'Quit: Esc'],
    not: ['tap', 'Return', 'Enter']},
};
const ENDED_HELP = {
  touch: {names: ['The game has ended', 'tap Play again'], not: ['arrows', 'Esc', 'Enter', 'a lamp starts']},
  keys: {names: ['The game has ended', 'Enter or a click on Play again'], not: ['arrows', 'Esc', 'tap', 'a lamp starts']},
};
// What `text` lacks of `help`'s names and holds of what it must not name, in words.
function helpFaults(text, help) {
  return [...help.names.filter((n) => !text.includes(n)).map((n) => `does not name "${n}"`),
    ...help.not.filter((n) => text.includes(n)).map((n) => `names "${n}"`)];
}

// How far apart two boxes are, in CSS pixels (0 where they touch or overlap).
function clearance(a, b) {
  const dx = Math.max(0, b.left - a.right, a.left - b.right);
  const dy = Math.max(0, b.top - a.bottom, a.top - b.bottom);
  return Math.hypot(dx, dy);
}

test('the screen fits a phone held either way, at a whole scale, with its buttons and controls line', async () => {
  await withBrowser(buildDir, async (browser, url) => {
    const page = await browser.newPage();
    await page.evaluateOnNewDocument(patternHook, patternColour.toString());
    for (const {width, height, ratio, touch, best, scale, buttons: where} of LAYOUTS) {
      await page.setViewport({width, height, deviceScaleFactor: ratio, hasTouch: touch, isMobile: ratio > 1});
      if (page.url() === 'about:blank') await page.goto(url);
      await page.evaluate((b) => b ? localStorage.setItem('quartone.best', b) : localStorage.removeItem('quartone.best'), best);
      await page.goto(url);
      await page.waitForFunction(() => document.getElementById('loading').style.display === 'none' &&
        window.quartoneTest.drawn > 0);
      const box = await page.evaluate(() => {
        const r = (e) => {
          const b = e.getBoundingClientRect();
          return {left: b.left, top: b.top, right: b.right, bottom: b.bottom, width: b.width};
        };
        const help = document.getElementById('help');
        const button = (label) => r(document.querySelector(`#controls button[aria-label="${label}"]`));
        return {screen: r(document.getElementById('canvas')),
          buttons: [...document.querySelectorAll('#controls button')].map(r),
          quit: button('Quit the game'), volume: [button('Volume down'), button('Volume up')],
          help: {...r(help), text: help.innerText.replace(/\s+/g, ' '),
            fontSize: parseFloat(getComputedStyle(help).fontSize), visibility: getComputedStyle(help).visibility,
            clipped: help.scrollWidth > help.clientWidth}};
      });
      const inside = (b) => b.left >= 0 && b.top >= 0 && b.right <= width && b.bottom <= height;
      const apart = (a, b) => a.right <= b.left || a.left >= b.right || a.bottom <= b.top || a.top >= b.bottom;
      const what = `${width}x${height} at ${ratio} device pixels a pixel`;
      assert.ok(inside(box.screen), `${what}: the screen lies within the page`);
      const factor = box.screen.width * ratio / WIDTH;
      assert.ok(Math.abs(factor - scale) < 0.01, // CSS lays out in 64ths of a pixel
        `${what}: ${factor} device pixels a game pixel, not ${scale}`);
      // Sharp pixels: the screen's corner lies on a whole device pixel.
      for (const edge of ['left', 'top']) {
        const device = box.screen[edge] * ratio;
        assert.ok(Math.abs(device - Math.round(device)) < 0.05, `${what}: the screen's ${edge} is at ${device} device pixels`);
      }
      // Every game pixel covers `scale` device pixels across and down, none blended: along the
      // device row and column through the screen's middle in a screenshot.
      const shot = decodePng(Buffer.from(await page.screenshot({type: 'png'})), `the screenshot at ${what}`);
      const at = (x, y) => [...shot.rgb.subarray((y * shot.width + x) * 3, (y * shot.width + x + 1) * 3)];
      const mx = Math.floor((box.screen.left + box.screen.right) / 2 * ratio);
      const my = Math.floor((box.screen.top + box.screen.bottom) / 2 * ratio);
      const centre = at(mx, my);
      const [gx, gy] = [centre[0] + (centre[2] >= 128 ? 256 : 0), centre[1]];
      assert.deepEqual(centre, patternColour(gx, gy), `${what}: the screen's middle shows no game pixel`);
      const rowColours = Array.from({length: WIDTH}, (_, x) => patternColour(x, gy));
      const columnColours = Array.from({length: HEIGHT}, (_, y) => patternColour(gx, y));
      assert.deepEqual(uneven((x) => at(x, my), shot.width, (x) => rowColours[x], WIDTH, scale), [],
        `${what}: game columns (of row ${gy}) not ${scale} device pixels wide`);
      assert.deepEqual(uneven((y) => at(mx, y), shot.height, (y) => columnColours[y], HEIGHT, scale), [],
        `${what}: game rows (of column ${gx}) not ${scale} device pixels high`);
      for (const b of box.buttons) {
        assert.ok(inside(b), `${what}: the page's buttons lie within the page`);
        const placed = where === 'below' ? b.top >= box.screen.bottom : b.left >= box.screen.right;
        assert.ok(placed, `${what}: the page's buttons are not ${where} the screen`);
      }
      const help = box.help;
      assert.ok(inside(help) && help.visibility === 'visible' && !help.clipped,
        `${what}: the line of controls is not all shown within the page`);
      assert.ok(help.fontSize >= 12, `${what}: the line of controls is ${help.fontSize} px high`);
      for (const b of [box.screen, ...box.buttons])
        assert.ok(apart(help, b), `${what}: the line of controls overlaps the screen or a button`);
      assert.deepEqual(helpFaults(help.text, HELP[touch ? 'touch' : 'keys']), [],
        `${what}: the line of controls as shown: ${help.text}`);
      assert.equal(/Best game: (\d+)/.exec(help.text)?.[1], best, `${what}: the best game shown: ${help.text}`);
      // A slip from - or + must not end the game.
      for (const v of box.volume)
        assert.ok(clearance(box.quit, v) >= 24,
          `${what}: Quit is ${clearance(box.quit, v).toFixed(1)} px from a volume button, not 24 or more`);
    }
  });
});

test('Return and Space neither start nor end a game on the idle board', async () => {
  await withBrowser(buildDir, async (browser, url) => {
    const page = await browser.newPage();
    // The page's clock runs, and nothing starts the game but the keys the test presses.
    await page.evaluateOnNewDocument(pageHooks, SCREEN, board.centres, null, -1);
    await page.goto(url);
    const s = new Session(page);
    let from = await s.frameWhere(0, 'with the idle board', (f) => f.digest === board.countersDigest(0, 0));
    // Each key, then +: the game takes the keys in order, so the volume bar shows only if the
    // game took the key and went on; once the bar has gone, the counters still read 0/0. (A key
    // that ended the game would leave "Play again" focused, which a later Space would press.)
    for (const [name, key] of [['Return', 'Enter'], ['Space', 'Space']]) {
      await page.keyboard.press(key);
      await page.keyboard.press('Equal');
      const bar = await s.frameWhere(from, `with the volume bar after ${name} and +`, (f) => BAR_VOLUME.has(f.bar));
      from = await s.frameWhere(bar, 'without the volume bar', (f) => !BAR_VOLUME.has(f.bar));
      assert.equal(s.frames[from].digest, board.countersDigest(0, 0), `${name} started a game`);
    }
    assert.equal(await page.$eval('#over', (e) => getComputedStyle(e).display), 'none', 'Return or Space ended the game');
  });
});

// A pad the browser reports from the start, and one plugged in during a game: the page asks for
// the pads' buttons only while one is connected (once at start, to find a pad already there).
for (const plugged of ['at start', 'mid-game']) {
  test(`a gamepad connected ${plugged} works; none is polled while none is connected`, async () => {
    await withBrowser(buildDir, async (browser, url) => {
      const page = await browser.newPage();
      // A pad in the browser's standard layout whose buttons the test sets.
      await page.evaluateOnNewDocument((connected) => {
        const buttons = Array.from({length: 17}, () => ({pressed: false, value: 0}));
        window.pad = {index: 0, mapping: 'standard', connected: true, buttons, axes: [0, 0, 0, 0]};
        window.padConnected = connected;
        window.padPolls = 0;
        navigator.getGamepads = () => {
          ++window.padPolls;
          return window.padConnected ? [window.pad] : [null];
        };
      }, plugged === 'at start');
      // The page's clock runs.
      await page.evaluateOnNewDocument(pageHooks, SCREEN, board.centres, null, -1);
      await page.goto(url);
      const s = new Session(page);
      const idle = await s.frameWhere(0, 'with the idle board', (f) => f.digest === board.countersDigest(0, 0));
      const setButton = (i, pressed) => page.evaluate((b, p) => {
        window.pad.buttons[b].pressed = p;
      }, i, pressed);
      if (plugged === 'at start') {
        await setButton(2, true); // left face button: A
      } else {
        await page.keyboard.press('ArrowLeft');
      }
      const started = await s.frameWhere(idle, 'with a game started', (f) => f.digest === board.countersDigest(0, 1));
      if (plugged === 'mid-game') {
        // Ten frames of a game, a second at least, without a pad: at most the look at start.
        await s.frameWhere(started, 'ten frames into the game', (f, i) => i >= started + 10);
        assert.ok(await page.evaluate(() => window.padPolls) <= 1, 'the page polled the pads with none connected');
        await page.evaluate(() => {
          window.padConnected = true;
          window.dispatchEvent(new Event('gamepadconnected'));
        });
      }
      await setButton(2, false);
      await setButton(9, true); // Start
      await page.waitForSelector('#again', {visible: true, timeout: PATIENCE_MS});
    });
  });
}

// The two devices the page must suit: a phone by touch, and a desktop with a mouse and keys.
const DEVICES = [
  {name: 'a phone by touch', help: 'touch', how: 'tap', cue: 'tap for sound',
    viewport: {width: 390, height: 844, deviceScaleFactor: 3, hasTouch: true, isMobile: true}},
  {name: 'a desktop with a mouse', help: 'keys', how: 'click', cue: 'click or press a key for sound',
    viewport: {width: 1280, height: 800, deviceScaleFactor: 1}},
];

// Installed before the page loads: every message put into the live region, and any later change
// to one, in order.
function saidHook() {
  window.saidLog = [];
  document.addEventListener('DOMContentLoaded', () => {
    const said = document.getElementById('said');
    new MutationObserver((records) => {
      for (const r of records) {
        if (r.type === 'characterData') window.saidLog.push(`(changed to) ${r.target.data}`);
        for (const n of r.addedNodes) window.saidLog.push(n.textContent);
      }
    }).observe(said, {childList: true, subtree: true, characterData: true});
  });
}

const shownHelp = (page) => page.$eval('#help', (e) => e.innerText.replace(/\s+/g, ' ').trim());
const loaded = (page, what = 'the page') => page.waitForFunction(
  () => document.getElementById('loading').style.display === 'none', {timeout: PATIENCE_MS})
  .catch(() => assert.fail(`${what}: the game never came up`));

for (const device of DEVICES) {
  test(`on ${device.name} the page may be zoomed, and taps on it are not held back`, async () => {
    await withBrowser(buildDir, async (browser, url) => {
      const page = await browser.newPage();
      await page.setViewport(device.viewport);
      await page.goto(url);
      await loaded(page);
      const meta = await page.$eval('meta[name="viewport"]', (m) => m.content);
      assert.ok(!/user-scalable\s*=\s*(no|0)|maximum-scale/.test(meta), `the viewport forbids zoom: ${meta}`);
      // The double tap that zooms is not waited for on the screen and the buttons.
      const actions = await page.evaluate(() =>
        ['#screen', '#canvas', '#controls button', '#again'].flatMap((sel) =>
          [...document.querySelectorAll(sel)].map((e) =>
            `${sel}${e.getAttribute('aria-label') ? ` ${e.getAttribute('aria-label')}` : ''}: ${getComputedStyle(e).touchAction}`)));
      assert.deepEqual(actions.filter((a) => !a.endsWith(': manipulation')), [], 'touch-action');
      // Pinched to twice the size, the page lays out as before (the layout is the layout
      // viewport's; the visual one is the part of it the player sees): the screen keeps its place,
      // size and whole device pixels.
      const boxes = () => page.evaluate(() => ['canvas', 'controls', 'help'].map((id) => {
        const b = document.getElementById(id).getBoundingClientRect();
        return [id, b.left, b.top, b.width, b.height].join(' ');
      }));
      const before = await boxes();
      const cdp = await page.createCDPSession();
      await cdp.send('Emulation.setPageScaleFactor', {pageScaleFactor: 2});
      await page.waitForFunction(() => window.visualViewport.scale === 2, {timeout: PATIENCE_MS})
        .catch(() => assert.fail('the page could not be zoomed'));
      await page.evaluate(() => window.dispatchEvent(new Event('resize')));
      assert.deepEqual(await boxes(), before, 'the layout changed with the zoom');
    });
  });

  test(`on ${device.name} a game played is announced, its best kept over "Play again", and the end leaves the page's buttons inactive`, async () => {
    await withBrowser(buildDir, async (browser, url) => {
      const page = await browser.newPage();
      await page.setViewport(device.viewport);
      const errors = [];
      page.on('pageerror', (e) => errors.push(e.message));
      await page.evaluateOnNewDocument(pageHooks, SCREEN, board.centres, FROZEN_CLOCK, START_FRAME);
      await page.evaluateOnNewDocument(saidHook);
      await page.goto(url);
      await loaded(page);
      const help = HELP[device.help];
      assert.deepEqual(helpFaults(await shownHelp(page), help), [], `the help: ${await shownHelp(page)}`);
      assert.equal(await page.$eval('#best', (e) => e.hidden), true, 'a best game is shown before any game');

      // Two rounds repeated, then a wrong press in the third: 2 steps repeated in full.
      const s = new Session(page);
      const start = await s.frameWhere(0, 'with the counters at 0 of 1', (f) => f.digest === board.countersDigest(0, 1));
      // The cue as the first frame found it: the scripted start hides it.
      assert.deepEqual(await page.evaluate(() => window.quartoneTest.firstCue), ['visible', device.cue],
        'the cue');
      let from = await s.playRound(1, start, device.how, new Set());
      from = await s.playRound(2, from, device.how, new Set());
      const {shown} = await s.watchRound(3, from);
      await s.silence();
      await s.press((shown[0] + 1) % 4, device.how);
      const end = 'Game over: 2 steps repeated. Best game: 2.';
      await page.waitForFunction((text) => window.saidLog.includes(text), {timeout: PATIENCE_MS}, end)
        .catch(async () => assert.fail(`no "${end}" among ${JSON.stringify(await page.evaluate(() => window.saidLog))}`));
      assert.deepEqual(await page.evaluate(() => window.saidLog), [
        'New round: 1 step.', 'Your turn.', '1 of 1.',
        'New round: 2 steps.', 'Your turn.', '1 of 2.', '2 of 2.',
        'New round: 3 steps.', 'Your turn.', end,
      ], 'the announcements');
      // Polite, and hidden from sight without being taken from screen readers.
      const region = await page.$eval('#said', (e) => {
        const style = getComputedStyle(e), box = e.getBoundingClientRect();
        return {live: e.getAttribute('aria-live'), display: style.display, visibility: style.visibility,
          area: box.width * box.height};
      });
      assert.deepEqual(region, {live: 'polite', display: 'block', visibility: 'visible', area: 1});
      assert.match(await shownHelp(page), /· Best game: 2$/);
      assert.equal(await page.evaluate(() => localStorage.getItem('quartone.best')), '2');

      // The page's Quit ends the program: -, + and Quit no longer act, and look and behave so.
      const lookOf = () => page.$$eval('#controls button', (bs) => bs.map((b) => getComputedStyle(b).opacity));
      const looked = await lookOf();
      if (device.how === 'tap') await page.tap('#quit');
      else await page.click('#quit');
      await page.waitForSelector('#again', {visible: true, timeout: PATIENCE_MS});
      const controls = await page.$$eval('#controls button', (bs) => bs.map((b) => {
        b.focus();
        return {label: b.getAttribute('aria-label'), disabled: b.disabled, focused: document.activeElement === b};
      }));
      for (const c of controls)
        assert.deepEqual(c, {label: c.label, disabled: true, focused: false}, `${c.label} after the end`);
      const looks = await lookOf();
      looks.forEach((opacity, i) => assert.ok(Number(opacity) <= Number(looked[i]) / 2,
        `a page button looks as it did before the end (opacity ${looked[i]}, then ${opacity})`));
      const ended = await shownHelp(page);
      assert.deepEqual(helpFaults(ended, ENDED_HELP[device.help]), [], `the help after the end: ${ended}`);
      assert.equal((await page.evaluate(() => window.saidLog)).at(-1), 'The game has ended. Play again starts a new one.');

      // "Play again" loads the page anew with the best game kept.
      if (device.how === 'tap') await Promise.all([page.waitForNavigation(), page.tap('#again')]);
      else await Promise.all([page.waitForNavigation(), page.click('#again')]);
      await loaded(page);
      assert.match(await shownHelp(page), /· Best game: 2$/, 'the best game after "Play again"');
      assert.deepEqual(errors, []);
    });
  });
}

// What the browser's storage holds or does before the page loads, and the best game the page must
// show then, after a game lost at the first step (0 steps repeated), and keep. `kept` is set in
// localStorage first; `refuse` makes the storage throw: 'all' as in a sandboxed frame, where
// even reaching localStorage throws, 'writes' as with a full quota.
const STORAGE = [
  {what: 'nothing kept', kept: null, shown: null, after: 0, stored: '0'},
  {what: 'a better game kept', kept: '7', shown: '7', after: 7, stored: '7'},
  {what: 'garbage kept', kept: '12 steps', shown: null, after: 0, stored: '0', warning: 'best game not read: damaged'},
  {what: 'storage refused', refuse: 'all', shown: null, after: 0, stored: undefined, warning: 'best game not read: SecurityError'},
  {what: 'a full quota', kept: '5', refuse: 'writes', shown: '5', after: 5, stored: '5', warning: 'best game not kept: QuotaExceededError'},
];

// Installed before the page loads: the storage as `c` (a STORAGE case) has it.
function storageHook(c) {
  if (c.kept !== null && c.kept !== undefined) localStorage.setItem('quartone.best', c.kept);
  if (c.refuse === 'all')
    Object.defineProperty(window, 'localStorage', {get() { throw new DOMException('refused', 'SecurityError'); }});
  if (c.refuse === 'writes')
    Storage.prototype.setItem = () => { throw new DOMException('full', 'QuotaExceededError'); };
}

test('the best game is read back, garbage refused, and play goes on where storage throws', async () => {
  await withBrowser(buildDir, async (browser, url) => {
    for (const c of STORAGE) {
      const page = await browser.newPage();
      const errors = [], warnings = [];
      page.on('pageerror', (e) => errors.push(e.message));
      page.on('console', (m) => m.type() === 'warn' && m.text().startsWith('quartone:') && warnings.push(m.text()));
      await page.evaluateOnNewDocument(pageHooks, SCREEN, board.centres, FROZEN_CLOCK, START_FRAME);
      await page.evaluateOnNewDocument(saidHook);
      await page.evaluateOnNewDocument(storageHook, c);
      await page.goto(url);
      await loaded(page, c.what);
      const best = () => page.$eval('#best', (e) => e.hidden ? null : e.textContent.replace(/\s+/g, ' '));
      assert.equal(await best(), c.shown === null ? null : `· Best game: ${c.shown}`, `${c.what}: the best at load`);

      // A wrong press in the first round.
      const s = new Session(page);
      const start = await s.frameWhere(0, `(${c.what}) with the counters at 0 of 1`, (f) => f.digest === board.countersDigest(0, 1));
      const {shown} = await s.watchRound(1, start);
      await s.press((shown[0] + 1) % 4, 'key');
      const end = `Game over: 0 steps repeated. Best game: ${c.after}.`;
      await page.waitForFunction((text) => window.saidLog.includes(text), {timeout: PATIENCE_MS}, end)
        .catch(async () => assert.fail(`${c.what}: no "${end}" among ${JSON.stringify(await page.evaluate(() => window.saidLog))}`));
      assert.equal(await best(), `· Best game: ${c.after}`, `${c.what}: the best after the game`);
      if (c.stored !== undefined)
        assert.equal(await page.evaluate(() => localStorage.getItem('quartone.best')), c.stored, `${c.what}: kept`);
      // The game goes on: a lamp starts the next one.
      const next = s.frames.length;
      await s.press(0, 'key');
      await s.frameWhere(next, `(${c.what}) with the next game started`, (f) => f.digest === board.countersDigest(0, 1));
      assert.deepEqual(warnings, c.warning ? [`quartone: ${c.warning}`] : [], `${c.what}: the console's warnings`);
      assert.deepEqual(errors, [], c.what);
      await page.close();
    }
  });
});

// Anything but one or two digits is refused, as a desktop refuses a damaged file.
const NOT_A_BEST = ['100', '-1', '3.5', '1e1', '0x1', ' 5', '5\n', '', 'NaN', '٣'];

test('a kept best game that is no whole number from 0 to 99 is refused', async () => {
  await withBrowser(buildDir, async (browser, url) => {
    const page = await browser.newPage();
    // The page's own warnings: Chromium warns too when a reload cuts short its fetch of the
    // manifest's icon.
    const warnings = [];
    page.on('console', (m) => m.type() === 'warn' && m.text().startsWith('quartone:') &&
      warnings.push(m.text()));
    await page.goto(url);
    for (const kept of [...NOT_A_BEST, '99', '09']) {
      await page.evaluate((v) => localStorage.setItem('quartone.best', v), kept);
      warnings.length = 0;
      await page.reload();
      await loaded(page);
      const best = await page.$eval('#best', (e) => e.hidden ? null : e.textContent.replace(/\s+/g, ' '));
      const valid = /^[0-9]{1,2}$/.test(kept);
      assert.equal(best, valid ? `· Best game: ${Number(kept)}` : null, `${JSON.stringify(kept)} kept`);
      assert.deepEqual(warnings, valid ? [] : ['quartone: best game not read: damaged'], `${JSON.stringify(kept)} kept`);
    }
  });
});

// A won game is 99 rounds long, too long to play here: the page is handed what the game's layer
// hands it at the end of one (the counters at 99 of 99, all 99 steps repeated) while the board
// is idle.
test('a won game is announced as won, and kept as the best', async () => {
  await withBrowser(buildDir, async (browser, url) => {
    const page = await browser.newPage();
    await page.evaluateOnNewDocument(saidHook);
    await page.evaluateOnNewDocument(() => localStorage.setItem('quartone.best', '40'));
    await page.goto(url);
    await loaded(page);
    await page.evaluate(() => window.Module.onProgress('idle', 99, 99, 99));
    assert.deepEqual(await page.evaluate(() => window.saidLog), ['You won: all 99 steps repeated. Best game: 99.']);
    assert.equal(await page.evaluate(() => localStorage.getItem('quartone.best')), '99');
    assert.match(await shownHelp(page), /· Best game: 99$/);
  });
});
