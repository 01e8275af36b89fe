// The page's figures in headless Chromium (bench/web-budgets): the time from navigation to the
// first frame, and the time of a main-loop frame (bench/frame_cost.cpp built for the page).
//   node bench/web_budgets.mjs <site folder> <runs>
import path from 'node:path';
import {withBrowser} from '../tests/web/support.mjs';

const site = path.resolve(process.argv[2]);
const runs = Number(process.argv[3] || 5);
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

  const frames = [], draws = [];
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
  }
  console.log(`web frame: ${frames.join(' ')} us, median ${median(frames)} us`);
  console.log(`web draw: ${draws.join(' ')} us, median ${median(draws)} us`);
});
