// The page around the game in Chromium: no held button is left held when its release comes in an
// odd way; Enter and Space work the page's focused buttons; every frame the game draws is painted
// when frames come late; the sound plays on through a stall of the page's main thread, and a
// sound the game starts begins within one buffer; without an AudioWorklet the sound still plays;
// without Web Audio the game plays on in silence.
//
//   node --test tests/web/   (after tools/run-web --build; QUARTONE_WEB_BUILD: another site/ folder)
import assert from 'node:assert/strict';
import path from 'node:path';
import test from 'node:test';
import {fileURLToPath} from 'node:url';
import {readWav, withBrowser} from './support.mjs';

const root = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '../..');
const buildDir = path.resolve(process.env.QUARTONE_WEB_BUILD || path.join(root, 'build/web/site'));
const tones = ['g4', 'a3', 'd4', 'a4', 'gameover'].map((n) => readWav(path.join(root, `data/${n}.wav`)));
// Long enough for a machine that is busy with other work; nothing is timed against it.
const PATIENCE_MS = Number(process.env.QUARTONE_PATIENCE_MS || 60000);
const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

// The colour of the volume bar's level at each volume, and the volume of each such colour.
const BAR_VOLUME = new Map();
for (let volume = 0; volume <= 256; ++volume) {
  const red = (volume * 255) >> 8;
  BAR_VOLUME.set((red << 16) | (((256 - red) & 0xff) << 8), volume);
}

// Installed before the page loads. Per frame drawn: the first pixel of the volume bar's level and
// how many of the browser's rendering steps (animation frames) had run when it was drawn. With
// `late`, the page's clock jumps 250 ms (more than two of the game's frames) after every third
// frame, so that the next frame comes late. Every stretch of sound as it is played, the
// player's underruns, and the frames still queued before each change of the game's voices.
function hooks(late) {
  Date.now = () => 1.7e12;
  const realNow = performance.now.bind(performance);
  let offset = 0;
  if (late) performance.now = () => realNow() + offset;
  const t = {
    frames: [],
    renderSteps: 0,
    jumps: 0,
    samples: [],
    sampleCount: 0,
    before: 0,
    underruns: 0,
    changes: [],
    sends: [],
    stallOnChange: false,
    stall: null,
    frame(canvas) {
      const d = canvas.getContext('2d', {willReadFrequently: true}).getImageData(32, 225, 1, 1).data;
      this.frames.push({bar: (d[0] << 16) | (d[1] << 8) | d[2], step: this.renderSteps});
      if (late && this.frames.length % 3 === 0) {
        offset += 250;
        ++this.jumps;
      }
    },
    audioContext(context) {
      this.context = context;
    },
    audio(values, channels, rate, underruns) {
      this.before = this.sampleCount;
      this.samples.push(Array.from(values));
      this.sampleCount += values.length;
      this.underruns = underruns;
      this.rate = rate;
    },
    audioSend(at, frames, change) {
      this.sends.push({at, frames, change});
    },
    audioChange(ahead, samples, underruns, after) {
      this.changes.push({ahead, samples, after, at: this.sampleCount});
      this.underruns = underruns;
      if (!this.stallOnChange) return;
      // The main thread stalls for half a second of the sound's own clock (however long that
      // takes on a busy machine), right after the game has started a sound.
      this.stallOnChange = false;
      const start = this.context.currentTime, from = this.before, underrunsBefore = underruns;
      const end = realNow() + 20000;
      while (this.context.currentTime - start < 0.5 && realNow() < end);
      this.stall = {seconds: this.context.currentTime - start, from, underrunsBefore};
    },
  };
  window.quartoneTest = t;
  const count = () => {
    ++t.renderSteps;
    requestAnimationFrame(count);
  };
  requestAnimationFrame(count);
}

async function openPage(browser, url, late = false) {
  const page = await browser.newPage();
  await page.setViewport({width: 800, height: 700});
  const errors = [];
  page.on('pageerror', (e) => errors.push(e.message));
  await page.evaluateOnNewDocument(hooks, late);
  await page.goto(url);
  return {page, errors};
}

// The splash takes the first 16 frames; the game reads no buttons before the board is up.
const BOARD_FRAME = 20;
const waitForBoard = (page) => frameWhere(page, 0, 'with the board up', (f, i) => i >= BOARD_FRAME);

const frameCount = (page) => page.evaluate(() => window.quartoneTest.frames.length);

// Waits for a frame from index `from` on that `match` accepts; its index.
async function frameWhere(page, from, what, match) {
  const deadline = Date.now() + PATIENCE_MS;
  for (;;) {
    const frames = await page.evaluate((f) => window.quartoneTest.frames.slice(f), from);
    const i = frames.findIndex((f, k) => match(f, from + k));
    if (i >= 0) return from + i;
    if (Date.now() > deadline) assert.fail(`no frame came ${what}`);
    from += frames.length;
    await sleep(20);
  }
}

// Reads the sound's state with `read` until `ready` accepts it; that state.
async function soundWhere(read, what, ready) {
  const deadline = Date.now() + PATIENCE_MS;
  for (;;) {
    const s = await read();
    if (ready(s)) return s;
    if (Date.now() > deadline) assert.fail(`no sound came ${what}`);
    await sleep(20);
  }
}

const barShown = (f) => BAR_VOLUME.has(f.bar);

// Waits for the volume bar, then (after `release`) for a frame without it: a button still held
// keeps the bar up for good.
async function expectReleased(page, what, release) {
  const shown = await frameWhere(page, await frameCount(page), `with the volume bar (${what})`, barShown);
  await release();
  await frameWhere(page, shown, `without the volume bar: the volume button is still held (${what})`,
    (f) => !barShown(f));
}

// The first sound played from sample `from` on must be one of the lamps' tones, whole, at
// volume 128: the mixer's output for one voice is (sample * volume) >> 8.
async function expectWholeTone(page, from) {
  const samples = Int16Array.from((await page.evaluate(() => window.quartoneTest.samples)).flat());
  let onset = from;
  while (onset < samples.length && !samples[onset]) ++onset;
  const tone = tones.findIndex((wav) => {
    let first = 0;
    while (!((wav[first] * 128) >> 8)) ++first;
    for (let j = 0; first + j < wav.length; ++j)
      if (samples[onset + j] !== (wav[first + j] * 128) >> 8) return false;
    return true;
  });
  assert.ok(tone >= 0, `the sound from sample ${onset} on is no lamp's tone, whole`);
}

test('the page never loses the release of a held button', async () => {
  await withBrowser(buildDir, async (browser, url) => {
    const {page, errors} = await openPage(browser, url);
    await waitForBoard(page);
    const key = (type, k, code) => page.evaluate((t, kk, c) =>
      window.dispatchEvent(new KeyboardEvent(t, {key: kk, code: c})), type, k, code);
    const cases = [
      {
        what: 'the release after a burst that fills the queue',
        hold: () => key('keydown', '=', 'Equal'),
        // One task, so that the game takes none of it before the queue is full: 64 presses of a
        // button that the game ignores (20), then the release of +. A queue that kept no room for
        // that release would drop it, and + would stay held in the game for good.
        release: () => page.evaluate(() => {
          for (let i = 0; i < 64; ++i) window.Module._web_button(20, 1);
          window.dispatchEvent(new KeyboardEvent('keyup', {key: '=', code: 'Equal'}));
        }),
        after: () => page.evaluate(() => window.Module._web_button(20, 0)),
      },
      {
        what: '- released as _ after Shift went down',
        hold: () => page.keyboard.down('Minus'),
        release: async () => {
          await page.keyboard.down('Shift');
          await page.keyboard.up('Minus'); // the browser reports key "_", code "Minus"
          await page.keyboard.up('Shift');
        },
      },
      {
        what: 'the window losing the focus while - is held',
        hold: () => key('keydown', '-', 'Minus'),
        release: async () => {
          await page.evaluate(() => window.dispatchEvent(new Event('blur')));
        },
        after: () => key('keyup', '-', 'Minus'),
      },
      {
        what: 'the page hidden while - is held',
        hold: () => key('keydown', '-', 'Minus'),
        release: () => page.evaluate(() => {
          Object.defineProperty(document, 'hidden', {value: true, configurable: true});
          document.dispatchEvent(new Event('visibilitychange'));
          delete document.hidden;
        }),
        after: () => key('keyup', '-', 'Minus'),
      },
      {
        what: 'the page\'s - button held when the window loses the focus',
        hold: async () => {
          const b = await page.$('button[aria-label="Volume down"]');
          const box = await b.boundingBox();
          await page.mouse.move(box.x + box.width / 2, box.y + box.height / 2);
          await page.mouse.down();
        },
        release: () => page.evaluate(() => window.dispatchEvent(new Event('blur'))),
        after: () => page.mouse.up(),
      },
    ];
    for (const c of cases) {
      await c.hold();
      await expectReleased(page, c.what, c.release);
      if (c.after) await c.after();
    }
    assert.deepEqual(errors, []);
  });
});

test('Enter and Space work the page\'s focused buttons', async () => {
  await withBrowser(buildDir, async (browser, url) => {
    const {page, errors} = await openPage(browser, url);
    await waitForBoard(page);
    let volume = 128;
    for (const key of ['Space', 'Enter']) {
      await page.focus('button[aria-label="Volume up"]');
      const before = await frameCount(page);
      await page.keyboard.press(key);
      volume += 5;
      const shown = await frameWhere(page, before, `with the bar at ${volume} after ${key} on +`,
        (f) => BAR_VOLUME.get(f.bar) === volume);
      await frameWhere(page, shown, `without the bar after ${key} on +`, (f) => !barShown(f));
    }
    // The game ends with Escape; "Play again" has the focus, and Enter works it.
    await page.evaluate(() => document.activeElement.blur());
    await page.keyboard.press('Escape');
    await page.waitForSelector('#again', {visible: true, timeout: PATIENCE_MS});
    assert.equal(await page.evaluate(() => document.activeElement.id), 'again');
    await Promise.all([page.waitForNavigation({timeout: PATIENCE_MS}), page.keyboard.press('Enter')]);
    await frameWhere(page, 0, 'after "Play again"', () => true);
    assert.deepEqual(errors, []);
  });
});

test('every frame the game draws is painted, when frames come late too', async () => {
  await withBrowser(buildDir, async (browser, url) => {
    const {page, errors} = await openPage(browser, url, true);
    const start = await waitForBoard(page);
    // A game, so that its lamps are shown step by step while frames come late.
    await page.keyboard.press('ArrowUp');
    await frameWhere(page, start, 'sixty frames on', (f, i) => i >= 60);
    const {frames, jumps} = await page.evaluate(() => window.quartoneTest);
    assert.ok(jumps >= 15, `the clock jumped ${jumps} times`);
    const unpainted = [];
    for (let i = 0; i + 1 < frames.length; ++i)
      if (frames[i + 1].step === frames[i].step) unpainted.push(i);
    assert.deepEqual(unpainted, [], 'frames drawn over before the browser painted them');
    assert.deepEqual(errors, []);
  });
});

test('the sound plays through a stall of half a second, and a sound starts within a buffer', async () => {
  await withBrowser(buildDir, async (browser, url) => {
    const {page, errors} = await openPage(browser, url);
    await waitForBoard(page);
    await page.keyboard.press('Shift'); // the gesture that starts the sound
    const state = () => page.evaluate(() => {
      const t = window.quartoneTest;
      return {sampleCount: t.sampleCount, underruns: t.underruns, changes: t.changes, stall: t.stall,
        rate: t.rate, armedAt: t.armedAt, sends: t.sends};
    });
    const until = (what, ready) => soundWhere(state, what, ready);
    await until('at all', (s) => s.sampleCount > 0);
    // The next change of the voices is the first tone of a game: the main thread stalls right
    // after it.
    await page.evaluate(() => {
      window.quartoneTest.stallOnChange = true;
      window.quartoneTest.armedAt = window.quartoneTest.changes.length;
    });
    await page.keyboard.press('ArrowUp');
    const stalled = await until('after the stall', (s) => s.stall);
    // The tone played whole and the following second of sound came after it.
    const after = await until('a second after the stall',
      (s) => s.sampleCount >= stalled.stall.from + stalled.rate * 1.5);
    assert.ok(stalled.stall.seconds >= 0.5, `the stall lasted ${stalled.stall.seconds} s of sound`);
    assert.equal(after.underruns, stalled.stall.underrunsBefore,
      `the player ran out of sound ${after.underruns - stalled.stall.underrunsBefore} frames in the stall`);
    // The stretch that played through the stall is one of the lamps' tones, whole, at volume 128.
    await expectWholeTone(page, stalled.stall.from);
    // Every change of the voices, the stalled one too, waited behind less than one buffer.
    const late = after.changes.filter((c) => c.ahead >= c.samples);
    assert.deepEqual(late, [], 'changes that waited a buffer or more');
    // Top-ups follow what is queued; only the game's changes mix anew what was mixed before.
    const remixed = after.sends.filter((x, i) => !x.change && i > 0 &&
      x.at !== after.sends[i - 1].at + after.sends[i - 1].frames);
    assert.deepEqual(remixed, [], 'top-ups that did not follow what was queued');
    assert.ok(after.sends.filter((x) => !x.change).length >= 5, 'fewer than five top-ups in two seconds');
    const game = after.changes.slice(after.armedAt);
    console.log(`# stall: ${stalled.stall.seconds.toFixed(3)} s of sound, underruns ` +
      `${after.underruns - stalled.stall.underrunsBefore}; the game's changes waited ` +
      `${game.map((c) => c.ahead).join(', ')} frames in the queue and ` +
      `${game.map((c) => c.after).join(', ')} frames of the output's clock from the ` +
      `change to its sound (buffer ${after.changes[0].samples})`);
    assert.deepEqual(errors, []);
  });
});

// One game lost with + held from the losing press: the buzz as played, from before the keys on,
// and where in it the keys came.
async function buzzWithVolumeHeld(page) {
  const board = await waitForBoard(page);
  await page.keyboard.press('Shift'); // the gesture that starts the sound
  const sound = async () => Int16Array.from(await page.evaluate(() => window.quartoneTest.samples.flat()));
  const until = (what, ready) => soundWhere(sound, what, ready);
  const from = (await until('at all', (s) => s.length > 0)).length;
  await page.keyboard.press('ArrowUp'); // a game: its first step's tone, then the player's turn
  await until('for the first step', (s) => s.findIndex((v, i) => i >= from && v) >= 0);
  const shown = await frameCount(page);
  await frameWhere(page, Math.max(board, shown), 'in the player\'s turn', (f, i) => i >= shown + 15);
  // Two lamps at once lose the game, and + held from the same frame steps the volume every tenth
  // of a second while the buzz sounds: each step mixes anew what is queued from the voices as
  // they are.
  const keys = (type) => page.evaluate((t) => {
    for (const [key, code] of [['ArrowLeft', 'ArrowLeft'], ['ArrowRight', 'ArrowRight'], ['=', 'Equal']])
      window.dispatchEvent(new KeyboardEvent(t, {key, code}));
  }, type);
  const buzzFrom = (await sound()).length;
  await keys('keydown');
  // The buzz and what follows it: a change that mixes from any state but the one played may
  // leave it short, or without its start, or lose it whole.
  const played = await until('for the buzz and two seconds after', (s) => {
    const onset = s.findIndex((v, i) => i >= buzzFrom && v);
    return s.length >= (onset >= 0 ? onset : buzzFrom) + 3 * tones[4].length;
  });
  await keys('keyup');
  return {played, buzzFrom};
}

// The buzz whole and in order, at a master volume that only goes up by steps of 5 from 128. A
// change that reaches the player after the place of its first sample plays from where the
// player is, so a stretch of less than two buffers may come twice. Returns the volumes heard
// (each counted only at a sample that no other volume gives) and the stretches played twice.
function checkBuzz(played, buzzFrom) {
  const buzz = tones[4];
  let first = 0;
  while (buzz[first] === 0 || buzz[first] === 1) ++first;
  const onset = played.findIndex((v, i) => i >= buzzFrom && v);
  assert.ok(onset >= 0, `the buzz is not whole: no sound in ${played.length - buzzFrom} samples after the keys`);
  const steps = Array.from({length: 26}, (_, k) => 128 + 5 * k).concat([256]);
  const runs = (i, j, k, n) => {
    for (let t = 0; t < n; ++t) if (j + t < buzz.length && played[i + t] !== (buzz[j + t] * steps[k]) >> 8) return false;
    return true;
  };
  const heard = new Set();
  let j = first, k = 0, again = 0;
  for (let i = onset; j < buzz.length; ++i) {
    let next = k;
    while (next < steps.length && !runs(i, j, next, next === k ? 1 : 16)) ++next;
    if (next < steps.length) {
      k = next;
      if (steps.filter((v) => (buzz[j] * v) >> 8 === played[i]).length === 1) heard.add(steps[k]);
      ++j;
      continue;
    }
    let back = 1;
    for (; back <= 2048 && back <= j - first; ++back) {
      next = k;
      while (next < steps.length && !runs(i, j - back, next, 64)) ++next;
      if (next < steps.length) break;
    }
    assert.ok(back <= 2048 && back <= j - first,
      `the buzz is not whole: sample ${i - onset} after the buzz's onset is ${played[i]}: no sample of the buzz near ${j} at a volume from ${steps[k]} on`);
    j -= back;
    --i;
    ++again;
  }
  return {heard: [...heard], again};
}

// The buzz must be heard at two volumes at least: only a change mixed anew while it sounds shows
// that a change starts from the state played. A game that drew no frame while the buzz sounded
// (a machine busy enough to stall the page for a second) changed nothing then, and shows nothing
// either way: the test plays another game in a fresh page, three at most.
test('the volume changed while the buzz sounds changes it from then on, the buzz whole', async () => {
  await withBrowser(buildDir, async (browser, url) => {
    const GAMES = 3;
    for (let game = 1; ; ++game) {
      const {page, errors} = await openPage(browser, url);
      const {played, buzzFrom} = await buzzWithVolumeHeld(page);
      const {heard, again} = checkBuzz(played, buzzFrom);
      assert.deepEqual(errors, []);
      await page.close();
      if (heard.length >= 2) {
        console.log(`# the buzz played whole at the volumes ${heard.join(', ')}, ${again} stretches twice` +
          (game > 1 ? ` (game ${game})` : ''));
        break;
      }
      console.log(`# game ${game}: the buzz played whole at the one volume ${heard.join(', ')}: no change reached it`);
      assert.ok(game < GAMES, `the volume never changed while the buzz sounded, in ${GAMES} games`);
    }
  });
});

test('without an AudioWorklet the page plays its tones from the main thread', async () => {
  await withBrowser(buildDir, async (browser, url) => {
    const page = await browser.newPage();
    const errors = [];
    page.on('pageerror', (e) => errors.push(e.message));
    await page.evaluateOnNewDocument(() => {
      delete window.AudioWorkletNode;
    });
    await page.evaluateOnNewDocument(hooks, false);
    await page.goto(url);
    await waitForBoard(page);
    await page.keyboard.press('Shift');
    const count = () => page.evaluate(() => window.quartoneTest.sampleCount);
    const deadline = Date.now() + PATIENCE_MS;
    while (!(await count())) {
      if (Date.now() > deadline) assert.fail('no sound came');
      await sleep(20);
    }
    const from = await count();
    await page.keyboard.press('ArrowUp');
    // The first tone of the game and half a second after it.
    for (;;) {
      const samples = await page.evaluate((f) => {
        const t = window.quartoneTest;
        const all = t.samples.flat();
        const onset = all.findIndex((v, i) => i >= f && v !== 0);
        return onset < 0 ? 0 : all.length - onset;
      }, from);
      if (samples > 44100 / 2 + 20000) break;
      if (Date.now() > deadline) assert.fail('no tone came');
      await sleep(50);
    }
    await expectWholeTone(page, from);
    assert.deepEqual(errors, []);
  });
});

test('without Web Audio the game plays on in silence, through SDL\'s dummy driver', async () => {
  await withBrowser(buildDir, async (browser, url) => {
    const page = await browser.newPage();
    const errors = [], said = [];
    page.on('pageerror', (e) => errors.push(e.message));
    page.on('console', (m) => said.push(m.text()));
    await page.evaluateOnNewDocument(() => {
      delete window.AudioContext;
      delete window.webkitAudioContext;
    });
    await page.evaluateOnNewDocument(hooks, false);
    await page.goto(url);
    const start = await waitForBoard(page);
    await page.keyboard.press('Shift');
    // A game: its lamps are shown frame by frame, which a game that ended on its sound would not.
    await page.keyboard.press('ArrowUp');
    await frameWhere(page, start, 'sixty frames on', (f, i) => i >= start + 60);
    assert.deepEqual(said.filter((s) => /sound/i.test(s)), ['No sound device: playing without sound']);
    assert.equal(await page.evaluate(() => window.quartoneTest.sampleCount), 0);
    assert.deepEqual(errors, []);
  });
});
