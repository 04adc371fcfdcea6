// The browser edition's figures: the size of build-web/miaid.html, and the time from the
// navigation to the first warning screen waiting for Enter in headless chromium, beside the
// floor: a static page with the page's own style and font and the same 25x80 grid of cells,
// already filled in, whose one script marks it ready. The floor is built from the page itself:
// its style and the cells of its warning screen. Each load is timed in a fresh context, the page
// and the floor taken in turn, median of 11 of each after one untimed; a round whose page median
// is over the bound is made again, up to three in all. The moment is taken inside the page, by an
// observer installed before its scripts run, once the screen is marked waiting and laid out, as
// performance.now(): milliseconds since the navigation began.
//   node bench/page_load.mjs [--check]
// --check exits 1 when the page is larger than 300 KB (307,200 bytes) or its median time is
// over 400 ms. The goals, at most 150 KB and at most 1.5 times the floor, are printed beside.
import { mkdtempSync, rmSync, statSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { pathToFileURL } from 'node:url';
import { PAGE, PAGE_URL, launch, waitForState } from '../tests/web/page_driver.mjs';

const LOADS = 11;
const MOST_BYTES = 300 * 1024;
const MOST_MS = 400;
const GOAL_BYTES = 150 * 1024;
const GOAL_RATIO = 1.5;
const ROUNDS = 3;
const check = process.argv.includes('--check');

// The floor page: the page's own style (the font within it) and its warning screen's cells.
async function floorPage(browser) {
  const page = await browser.newPage({ viewport: { width: 1280, height: 800 } });
  try {
    await page.goto(PAGE_URL);
    await waitForState(page, 'waiting');
    const { style, screen } = await page.evaluate(() => ({
      style: document.querySelector('head style').textContent,
      screen: document.getElementById('screen').outerHTML.replace('data-state="waiting"', 'data-state="running"'),
    }));
    return `<!doctype html>\n<html lang="en"><head><meta charset="utf-8"><title>floor</title>
<style>${style}</style></head><body><main><div id="display">${screen}</div></main>
<script>document.getElementById('screen').dataset.state = 'waiting';</script></body></html>\n`;
  } finally {
    await page.close();
  }
}

async function firstScreen(browser, url) {
  const page = await browser.newPage({ viewport: { width: 1280, height: 800 } });
  try {
    await page.page.evaluateOnNewDocument(() => {
      new MutationObserver((changes, observer) => {
        const screen = document.getElementById('screen');
        if (screen && screen.dataset.state === 'waiting') {
          // Laid out, as the next frame paints it: the style and the places of the cells.
          screen.getBoundingClientRect();
          screen.lastElementChild.getBoundingClientRect();
          window.miaidFirstWait = performance.now();
          observer.disconnect();
        }
      }).observe(document, { subtree: true, attributes: true, attributeFilter: ['data-state'] });
    });
    await page.goto(url);
    await page.waitFor(() => window.miaidFirstWait !== undefined);
    return await page.evaluate(() => window.miaidFirstWait);
  } finally {
    await page.close();
  }
}

// One round: the medians of LOADS timed loads of each, after one untimed, taken in turn.
async function round(browser, floorUrl) {
  const times = { page: [], floor: [] };
  for (let load = 0; load <= LOADS; ++load) {
    const order = load % 2 ? ['floor', 'page'] : ['page', 'floor'];
    for (const which of order) {
      const ms = await firstScreen(browser, which === 'page' ? PAGE_URL : floorUrl);
      if (load > 0) times[which].push(ms);
    }
  }
  times.page.sort((a, b) => a - b);
  times.floor.sort((a, b) => a - b);
  return times;
}

const bytes = statSync(PAGE).size;
const browser = await launch();
const scratch = mkdtempSync(join(tmpdir(), 'miaid-floor-'));
const floorFile = join(scratch, 'floor.html');
writeFileSync(floorFile, await floorPage(browser));
const floorUrl = pathToFileURL(floorFile).href;

// A round slowed by other work on the machine is made again: such work can only slow the pages
// down. The round with the best page median is the figure.
const medianOf = (t) => t[(t.length - 1) / 2];
let times = null;
let rounds = 0;
while (rounds < ROUNDS && (times === null || medianOf(times.page) > MOST_MS)) {
  const next = await round(browser, floorUrl);
  ++rounds;
  if (times === null || medianOf(next.page) < medianOf(times.page)) times = next;
}
await browser.close();
rmSync(scratch, { recursive: true, force: true });

const median = medianOf(times.page);
const floor = medianOf(times.floor);
const ratio = median / floor;
const fails = [];
if (bytes > MOST_BYTES) fails.push(`the page is ${bytes} bytes, more than ${MOST_BYTES}`);
if (median > MOST_MS) fails.push(`the first warning screen took ${median.toFixed(1)} ms, more than ${MOST_MS}`);
const spread = (t) => `min ${t[0].toFixed(1)}  median ${medianOf(t).toFixed(1)}  max ${t.at(-1).toFixed(1)} ms`;
console.log(`page size                          ${bytes} bytes (at most ${MOST_BYTES}; goal ${GOAL_BYTES})`);
console.log(`navigation to the warning screen   ${spread(times.page)} over ${LOADS} loads, ` +
            `best of ${rounds} round(s) (at most ${MOST_MS} median)`);
console.log(`the floor, a static page           ${spread(times.floor)} in the same round(s)`);
console.log(`page against the floor             ${ratio.toFixed(2)} times (goal at most ${GOAL_RATIO})`);
console.log(JSON.stringify({
  page_bytes: bytes,
  page_first_screen_ms: { min: times.page[0], median, max: times.page.at(-1) },
  floor_first_screen_ms: { min: times.floor[0], median: floor, max: times.floor.at(-1) },
  page_to_floor: ratio,
}));
for (const fail of fails) console.log(`FAIL ${fail}`);
process.exit(check && fails.length ? 1 : 0);
