// The page's figures in headless Chromium (bench/web-budgets): the time from navigation to the
// first frame, the time of a main-loop frame's own work (bench/frame_cost.cpp built for the page,
// without the wait for the browser's paint), and the sound's counters over a stretch of play: how
// many times each played sample was mixed, the blocks sent to the player, the main thread's time
// spent on sound, and the frames a second, also with the CPU slowed six times (Chromium's CPU
// throttling).
// The desktop's frame_cost, when given, runs after each of the page's, so that the two are timed
// on the same load of the machine, one beside the other.
//   node bench/web_budgets.mjs <site folder> <runs> [seconds of play] [seconds slowed]
//     [desktop frame_cost]
import {execFileSync} from 'node:child_process';
import path from 'node:path';
import {withBrowser} from '../tests/web/support.mjs';

const site = path.resolve(process.argv[2]);
const runs = Number(process.argv[3] || 5);
const playSeconds = Number(process.argv[4] || 300);
const slowSeconds = Number(process.argv[5] || 60);
const desktopFrameCost = process.argv[6];
const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

// Plays the game for `seconds`: a lamp's key every 1.5 s, so that games start, show their tones
// and end on a wrong key with the buzz. Returns the sound's counters, the frames drawn and the
// main thread's busy time over that stretch (from its start, once the sound runs).
async function play(browser, url, seconds, throttle) {
  const context = await browser.createBrowserContext();
  const page = await context.newPage();
  await page.evaluateOnNewDocument(() => {
    window.quartoneTest = {frames: 0, frame() { ++this.frames; }};
  });
  const cdp = await page.createCDPSession();
  await cdp.send('Performance.enable');
  await page.goto(url);
  await page.waitForFunction(() => window.quartoneTest.frames > 20, {timeout: 60000});
  await page.keyboard.press('Shift'); // the gesture that starts the sound
  await page.waitForFunction(() => window.Module.audioStats && window.Module.audioStats.playedFrames > 0,
    {timeout: 60000});
  if (throttle) await cdp.send('Emulation.setCPUThrottlingRate', {rate: throttle});
  const sample = async () => {
    const {metrics} = await cdp.send('Performance.getMetrics');
    const page_ = await page.evaluate(() => ({
      now: performance.now(), frames: window.quartoneTest.frames, ...window.Module.audioStats}));
    return {...page_, busy: metrics.find((m) => m.name === 'TaskDuration').value};
  };
  const keys = ['ArrowLeft', 'ArrowRight', 'ArrowUp', 'ArrowDown'];
  const from = await sample();
  for (let i = 0; i < seconds / 1.5; ++i) {
    await page.keyboard.press(keys[Math.floor(Math.random() * keys.length)]);
    await sleep(1500);
  }
  const to = await sample();
  await context.close();
  const d = (k) => to[k] - from[k];
  const s = d('now') / 1000;
  return {
    seconds: s,
    mixedPerPlayed: d('mixedFrames') / d('playedFrames'),
    changes: d('changes') / s,
    sends: d('sends') / s,
    allocations: d('allocations'),
    soundMs: d('soundMs') / s,
    busy: d('busy') / s,
    fps: d('frames') / s,
  };
}
const median = (xs) => [...xs].sort((a, b) => a - b)[Math.floor(xs.length / 2)];
await withBrowser(site, async (browser, url) => {
  // Each run in a fresh browser context, so nothing comes from a cache.
  const first = [];
  for (let i = 0; i < runs; ++i) {
    const context = await browser.createBrowserContext();
    const page = await context.newPage();
    await page.evaluateOnNewDocument(() => {
      window.quartoneTest = {
        frame() {
          if (window.firstFrame === undefined) window.firstFrame = performance.now();
        },
      };
    });
    await page.goto(url);
    await page.waitForFunction(() => window.firstFrame !== undefined, {timeout: 60000});
    first.push(await page.evaluate(() => window.firstFrame));
    await context.close();
  }
  console.log(`first frame: ${first.map((t) => t.toFixed(0)).join(' ')} ms, median ${median(first).toFixed(0)} ms`);

  const frames = [], draws = [], desktopFrames = [], desktopDraws = [];
  for (let i = 0; i < runs; ++i) {
    const context = await browser.createBrowserContext();
    const page = await context.newPage();
    const line = new Promise((resolve) => page.on('console', (m) => {
      if (m.text().startsWith('frame:')) resolve(m.text());
    }));
    await page.goto(url.replace('quartone.html', 'frame_cost.html'));
    const m = /frame: ([\d.]+) us, draw: ([\d.]+) us/.exec(await line);
    frames.push(Number(m[1]));
    draws.push(Number(m[2]));
    await context.close();
    if (!desktopFrameCost) continue;
    const out = execFileSync(desktopFrameCost, {encoding: 'utf8', stdio: ['ignore', 'pipe', 'ignore'],
      env: {...process.env, SDL_VIDEODRIVER: 'dummy', SDL_AUDIODRIVER: 'dummy'}});
    const d = /frame: ([\d.]+) us, draw: ([\d.]+) us/.exec(out);
    desktopFrames.push(Number(d[1]));
    desktopDraws.push(Number(d[2]));
  }
  console.log(`web frame: ${frames.join(' ')} us, median ${median(frames)} us`);
  console.log(`web draw: ${draws.join(' ')} us, median ${median(draws)} us`);
  if (desktopFrameCost) {
    console.log(`desktop frame: ${desktopFrames.join(' ')} us, median ${median(desktopFrames)} us`);
    console.log(`desktop draw: ${desktopDraws.join(' ')} us, median ${median(desktopDraws)} us`);
  }

  for (const [seconds, throttle] of [[playSeconds, 0], [slowSeconds, 6]]) {
    const p = await play(browser, url, seconds, throttle);
    const cpu = throttle ? `CPU slowed ${throttle}x` : 'CPU as it is';
    console.log(`sound over ${p.seconds.toFixed(0)} s of play, ${cpu}: each played sample mixed ` +
      `${p.mixedPerPlayed.toFixed(2)} times, ${p.changes.toFixed(2)} changes and ` +
      `${p.sends.toFixed(1)} blocks sent a second (${p.allocations} allocated), main thread ` +
      `${p.soundMs.toFixed(2)} ms a second on sound (${(p.busy * 100).toFixed(1)} % busy in all), ${p.fps.toFixed(2)} frames a second`);
  }
});
