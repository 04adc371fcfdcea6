// What the page's tests share: the engine named on the command line (browsers.mjs), the page
// opened from disk, keys typed as a person types them, and the screen read back from the DOM as
// the page contract describes it (src/platform/web/page.js).
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { existsSync, readFileSync } from 'node:fs';
import { createServer } from 'node:http';
import { availableParallelism } from 'node:os';
import { basename, dirname, join } from 'node:path';
import { fileURLToPath, pathToFileURL } from 'node:url';
import { Unavailable, launch as launchEngine, missing } from './browsers.mjs';

export { Unavailable };

export const HERE = dirname(fileURLToPath(import.meta.url));
export const ROOT = join(HERE, '..', '..');
export const PAGE = process.env.MIAID_WEB_PAGE || join(ROOT, 'build-web', 'miaid.html');
export const PAGE_URL = pathToFileURL(PAGE).href;
export const REFERENCE = process.env.MIAID_WEB_REFERENCE || join(ROOT, 'build', 'tests', 'miaid_web_reference');
export const GOLDEN = join(ROOT, 'tests', 'golden', 'screens');
// The exit status that ctest counts as skipped.
export const SKIPPED = 77;

// The PC palette as the browser computes it.
export const PALETTE = [
  '#000000', '#0000AA', '#00AA00', '#00AAAA', '#AA0000', '#AA00AA', '#AA5500', '#AAAAAA',
  '#555555', '#5555FF', '#55FF55', '#55FFFF', '#FF5555', '#FF55FF', '#FFFF55', '#FFFFFF',
].map((hex) => {
  const n = parseInt(hex.slice(1), 16);
  return `rgb(${n >> 16}, ${(n >> 8) & 255}, ${n & 255})`;
});

export const BREAK = 'Control+Backslash';

// The engine named on the command line (chromium when none is), once the page is built;
// where either cannot be had, one line says why and the suite ends as skipped.
export const ENGINE = process.argv.slice(2).find((a) => !a.startsWith('-')) || 'chromium';
let pagesAtOnce = Infinity;
export async function launch() {
  const suite = basename(process.argv[1], '.mjs');
  const reason = missing(ENGINE) || (existsSync(PAGE) ? null : `no page at ${PAGE}`);
  if (reason) {
    console.log(`skipped: ${suite} in ${ENGINE}: ${reason}`);
    process.exit(SKIPPED);
  }
  const browser = await launchEngine(ENGINE);
  pagesAtOnce = browser.pagesAtOnce;
  console.log(`${suite} in ${browser.version}`);
  return browser;
}

// A new page on the program, once it waits at the warning screen, with the user's media
// settings asked for. `requests` collects every request the page makes (null where the engine
// cannot see them); errors on the page, where the engine reports them, fail the test.
export async function openPage(browser, { url = PAGE_URL, viewport, media } = {}) {
  const page = await browser.newPage({ viewport, media });
  await page.goto(url);
  await waitForState(page, 'waiting');
  return page;
}

// Runs a test on a new page; errors on the page fail it.
export function withPageOf(browser) {
  return async (options, test) => {
    const page = await openPage(browser, options);
    try {
      await test(page);
      assert.deepEqual(page.problems, [], 'errors on the page');
    } finally {
      await page.close();
    }
  };
}

// Keys in one task, as keys typed while the program runs arrive: the page queues them. Gives
// whether the page took each (prevented its default) and the state after each.
export async function dispatchKeys(page, keys) {
  return page.evaluate((events) => {
    const target = document.activeElement || document.body;
    const states = [];
    const taken = events.map((init) => {
      const event = new KeyboardEvent('keydown', { bubbles: true, cancelable: true, ...init });
      target.dispatchEvent(event);
      states.push(document.getElementById('screen').dataset.state);
      return event.defaultPrevented;
    });
    return { taken, states };
  }, keys);
}

// A server on `host` (127.0.0.1; another loopback address is another origin) of the page,
// /miaid.html, and of other pages given by path, which records every request it gets.
export async function serve(pages = {}, host = '127.0.0.1') {
  const body = readFileSync(PAGE);
  const seen = [];
  const server = createServer((request, response) => {
    seen.push(request.url);
    const found = request.url === '/miaid.html' ? body : pages[request.url];
    response.writeHead(found === undefined ? 404 : 200, { 'Content-Type': 'text/html' });
    response.end(found ?? '');
  });
  await new Promise((resolve) => server.listen(0, host, resolve));
  const at = (path) => `http://${host}:${server.address().port}${path}`;
  return { url: at('/miaid.html'), at, seen, close: () => new Promise((resolve) => server.close(resolve)) };
}

export async function waitForState(page, ...states) {
  await page.waitFor((wanted) => wanted.includes(document.getElementById('screen').dataset.state), states);
}

// The key that types a PC key: [character code, extended code].
export function keyName([character, extended]) {
  if (character === 28) return BREAK;
  if (character === 13) return 'Enter';
  if (character === 8) return 'Backspace';
  if (character === 27) return 'Escape';
  if (character === 0 && extended === 75) return 'ArrowLeft';
  if (character === 32) return 'Space';
  if (character > 32 && character < 127) return String.fromCharCode(character);
  return 'Home';  // a key the program ignores
}

export async function typeKeys(page, keys) {
  for (const key of keys) await page.press(key);
}

export async function typeText(page, text) {
  await typeKeys(page, [...text].map((c) => (c === ' ' ? 'Space' : c)));
}

// The screen as the contract lets anyone read it: each cell's glyph, colours and blink, the
// cursor's cell (null when not displayed) and data-state.
export async function readScreen(page) {
  return page.evaluate(() => {
    const screen = document.getElementById('screen');
    const cursor = document.getElementById('cursor');
    const rows = [...screen.children].filter((e) => e !== cursor);
    const cells = rows.map((row) => [...row.children].map((cell) => {
      const style = getComputedStyle(cell);
      return { glyph: cell.textContent, fg: style.color, bg: style.backgroundColor,
               blink: cell.classList.contains('blink') };
    }));
    const style = getComputedStyle(cursor);
    const box = cursor.getBoundingClientRect();
    let at = null;
    if (style.display !== 'none' && style.visibility !== 'hidden' && box.width > 0 && box.height > 0) {
      const x = box.left + box.width / 2;
      const y = box.top + box.height / 2;
      rows.forEach((row, r) => [...row.children].forEach((cell, c) => {
        const b = cell.getBoundingClientRect();
        if (x >= b.left && x < b.right && y >= b.top && y < b.bottom) at = { row: r + 1, column: c + 1 };
      }));
      if (!at) at = { row: 0, column: 0 };  // displayed, but over no cell
    }
    return { state: screen.dataset.state, rows: rows.length, cells, cursor: at };
  });
}

export function screenText(screen) {
  return screen.cells.map((row) => row.map((c) => c.glyph).join(''));
}

// The reference: the same keys through the program built for this machine (reference_screen.cpp).
export function reference(keysPath) {
  return JSON.parse(execFileSync(REFERENCE, [keysPath], { encoding: 'utf8' }));
}

// The last 25 lines of a golden .screen file: the screen, trailing blanks removed.
export function goldenRows(screenPath) {
  const lines = readFileSync(screenPath, 'utf8').split('\n');
  lines.pop();
  return lines.slice(-25);
}

const blank = (glyph) => (glyph === '\u00a0' ? ' ' : glyph);

// Every cell and the cursor of the page against the reference.
export function assertSameScreen(screen, expected, name) {
  assert.equal(screen.rows, 25, `${name}: rows`);
  const problems = [];
  for (let r = 0; r < 25; ++r) {
    const glyphs = [...expected.rows[r]];
    assert.equal(screen.cells[r].length, 80, `${name}: cells in row ${r + 1}`);
    for (let c = 0; c < 80; ++c) {
      const cell = screen.cells[r][c];
      const attribute = expected.attributes[r][c];
      const want = { glyph: blank(glyphs[c]), fg: PALETTE[attribute & 15],
                     bg: PALETTE[(attribute >> 4) & 7], blink: (attribute & 128) !== 0 };
      const got = { glyph: blank(cell.glyph), fg: cell.fg, bg: cell.bg, blink: cell.blink };
      if (JSON.stringify(got) !== JSON.stringify(want) && problems.length < 10) {
        problems.push(`row ${r + 1} column ${c + 1}: ${JSON.stringify(got)}, expected ${JSON.stringify(want)}`);
      }
    }
  }
  assert.deepEqual(problems, [], `${name}: cells differ`);
  const cursor = expected.cursor.visible ? { row: expected.cursor.row, column: expected.cursor.column } : null;
  assert.deepEqual(screen.cursor, cursor, `${name}: cursor`);
}

// Runs named async tests, `parallel` at a time (no more than the machine has cores, nor than the
// engine takes pages at once), and reports each; the exit status says whether all passed.
export async function runTests(tests, { parallel = 1 } = {}) {
  parallel = Math.max(1, Math.min(parallel, availableParallelism(), pagesAtOnce));
  const queue = Object.entries(tests);
  let failed = 0;
  async function worker() {
    for (let next = queue.shift(); next; next = queue.shift()) {
      const [name, test] = next;
      const start = Date.now();
      try {
        await test();
        console.log(`ok ${name} (${Date.now() - start} ms)`);
      } catch (error) {
        if (error instanceof Unavailable) {
          console.log(`not in ${ENGINE}: ${name}: ${error.message}`);
          continue;
        }
        ++failed;
        console.log(`FAIL ${name}: ${error.stack || error}`);
      }
    }
  }
  await Promise.all(Array.from({ length: parallel }, worker));
  console.log(failed ? `${failed} failed` : 'all passed');
  return failed === 0;
}
