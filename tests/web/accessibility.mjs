// The page for every hand: a screen reader can review the answer being typed and hears the end
// of the run, axe-core finds nothing at any stage, and the page honours forced colours, reduced
// motion and a wish for more contrast (the screen stays exact otherwise: the golden sessions).
// The media settings are emulated in Chromium and set at start-up in Firefox and WebKitGTK.
import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import { join } from 'node:path';
import {
  BREAK, GOLDEN, HERE, keyName, launch, readScreen, reference, runTests, typeKeys, typeText,
  waitForState, withPageOf,
} from './page_driver.mjs';
import { meanColour, pixels } from './png.mjs';

const browser = await launch();
const withPage = withPageOf(browser);
const AXE = readFileSync(join(HERE, 'node_modules', 'axe-core', 'axe.min.js'), 'utf8');
const wholeRun = reference(join(GOLDEN, 'every_answer_yes.keys'));
// Blinking text and the cursor held in their visible phase, as the screenshots take them.
const STEADY = '#screen.blink-off .blink > span, #cursor > span.off { opacity: 1 !important; }';
// The user's settings, each set in a browser of its own in Firefox and WebKitGTK. Reduced motion
// and more contrast share one: the one shows what blinks, the other changes colours. Forced
// colours needs its own, for Firefox also reports it as a wish for more contrast.
const STEADY_AND_CLEAR = { 'prefers-reduced-motion': 'reduce', 'prefers-contrast': 'more' };
const FORCED_COLOURS = { 'forced-colors': 'active' };

const said = (page) => page.$$eval('#spoken p', (lines) => lines.map((l) => l.textContent));

async function violations(page) {
  await page.runScript(AXE);
  return page.evaluate(async () => (await window.axe.run(document)).violations.map(
    (v) => `${v.id}: ${v.nodes.map((n) => n.target.join(' ')).join(', ')}`));
}

// The contrast of two CSS colours, rgb(r, g, b), as WCAG 2 defines it.
function contrast(a, b) {
  const luminance = (css) => {
    const [r, g, bl] = css.match(/\d+/g).slice(0, 3).map((c) => {
      const s = c / 255;
      return s <= 0.03928 ? s / 12.92 : ((s + 0.055) / 1.055) ** 2.4;
    });
    return 0.2126 * r + 0.7152 * g + 0.0722 * bl;
  };
  const [x, y] = [luminance(a), luminance(b)].sort((p, q) => q - p);
  return (x + 0.05) / (y + 0.05);
}

async function lowContrastCells(page) {
  const screen = await readScreen(page);
  const low = [];
  screen.cells.forEach((row, r) => row.forEach((cell, c) => {
    const ratio = contrast(cell.fg, cell.bg);
    if (cell.glyph.trim() && ratio < 4.5) low.push(`row ${r + 1} column ${c + 1}: ${cell.fg} on ${cell.bg}, ${ratio.toFixed(2)}:1`);
  }));
  return [...new Set(low.map((l) => l.replace(/^row \d+ column \d+: /, '')))];
}

const tests = {
  'the answer being typed is the input\'s value, for a screen reader to review before Enter': async () => {
    await withPage({}, async (page) => {
      const answer = () => page.$eval('#keys', (input) => [input.value, input.getAttribute('aria-label')]);
      await typeKeys(page, ['Enter']);
      await typeText(page, 'JOX');
      await waitForState(page, 'waiting');
      assert.deepEqual(await answer(), ['JOX', 'Answers for miaid']);
      await typeKeys(page, ['Backspace']);
      await waitForState(page, 'waiting');
      assert.deepEqual(await answer(), ['JO', 'Answers for miaid']);
      await typeKeys(page, ['Enter']);
      await waitForState(page, 'waiting');
      assert.deepEqual(await answer(), ['', 'Answers for miaid']);
    });
  },

  'the end of a run is announced, after the report and its class, and the keyboard goes to it': async () => {
    await withPage({}, async (page) => {
      await typeKeys(page, ['Enter']);
      await typeText(page, 'JO');
      await page.press(BREAK);
      await waitForState(page, 'ended');
      assert.equal((await said(page)).at(-1), 'The assessment has ended.');
      assert.equal(await page.evaluate(() => document.activeElement.id), 'ended');
    });
    await withPage({}, async (page) => {
      await typeKeys(page, wholeRun.keys.map(keyName));
      await waitForState(page, 'ended');
      const lines = await said(page);
      assert.deepEqual(lines.slice(-6), ['BASED ON THE ABOVE DATA THE PROBABILITY FOR AN ACUTE',
        'MYOCARDIAL INFARCTION IS HIGH', '<The Usefulness of a Predictive Instrument to',
        'Reduce Inappropriate Admissions to the CCU,',
        'Vellmorand,et al,Ann Int Med,92(2)part 1:238-242,8/80>', 'The assessment has ended.']);
      assert.equal(await page.evaluate(() => document.activeElement.id), 'ended');
    });
  },

  'axe-core finds no violation at the warning screen, mid-run or at the report': async () => {
    await withPage({}, async (page) => {
      assert.deepEqual(await violations(page), [], 'at the warning screen');
      await typeKeys(page, wholeRun.keys.slice(0, 20).map(keyName));
      await waitForState(page, 'waiting');
      assert.deepEqual(await violations(page), [], 'mid-run');
      await typeKeys(page, wholeRun.keys.slice(20).map(keyName));
      await waitForState(page, 'ended');
      assert.deepEqual(await violations(page), [], 'at the report');
    });
  },

  'reduced motion: nothing blinks, and blinking text and the cursor show steadily': async () => {
    await withPage({ media: STEADY_AND_CLEAR }, async (page) => {
      // Both in the phase that hides them, which must now hide nothing.
      const seen = await page.evaluate(() => {
        const screen = document.getElementById('screen');
        const bar = document.getElementById('cursor').firstElementChild;
        screen.classList.add('blink-off');
        bar.classList.add('off');
        return { title: getComputedStyle(screen.querySelector('.blink').firstElementChild).opacity,
                 bar: getComputedStyle(bar).opacity };
      });
      assert.deepEqual(seen, { title: '1', bar: '1' });
    });
  },

  'more contrast: every glyph on the screen reaches 4.5:1 on its ground': async () => {
    await withPage({ media: STEADY_AND_CLEAR }, async (page) => {
      assert.deepEqual(await lowContrastCells(page), [], 'the warning screen');
      await typeKeys(page, wholeRun.keys.map(keyName));
      await waitForState(page, 'ended');
      assert.deepEqual(await lowContrastCells(page), [], 'the report');
    });
  },

  'forced colours: the cursor is drawn, blinking text shows steadily and HIGH stays marked': async () => {
    await withPage({ media: FORCED_COLOURS }, async (page) => {
      await page.evaluate((css) => {
        const steady = document.head.appendChild(document.createElement('style'));
        steady.id = 'steady';
        steady.textContent = css;
      }, STEADY);
      // The cursor's cell, under the bar and above it.
      const [bar, above] = await page.evaluate(() => {
        const box = document.getElementById('cursor').getBoundingClientRect();
        return [{ x: box.left, y: box.top + box.height * 0.82, width: box.width, height: box.height * 0.1 },
                { x: box.left, y: box.top + box.height * 0.2, width: box.width, height: box.height * 0.1 }];
      });
      const picture = pixels(await page.screenshot());
      await page.evaluate(() => document.getElementById('steady').remove());
      assert.notDeepEqual(meanColour(picture, bar), meanColour(picture, above), 'the cursor bar is drawn');
      await typeKeys(page, wholeRun.keys.map(keyName));
      await waitForState(page, 'ended');
      const seen = await page.evaluate(() => {
        const screen = document.getElementById('screen');
        screen.classList.add('blink-off');
        const rows = [...screen.children].filter((r) => r.id !== 'cursor');
        const high = rows.find((r) => r.textContent.includes('INFARCTION IS HIGH'));
        const cells = [...high.children];
        const h = cells[cells.length - 1 - [...high.textContent].reverse().findIndex((g) => g === 'H')];
        const plain = cells.find((c) => c.textContent === 'M');
        return { blinking: h.classList.contains('blink'), glyph: getComputedStyle(h.firstElementChild).opacity,
                 high: getComputedStyle(h).backgroundColor, plain: getComputedStyle(plain).backgroundColor };
      });
      assert.equal(seen.blinking, true);
      assert.equal(seen.glyph, '1', 'blinking text shows in its hidden phase too');
      assert.notEqual(seen.high, seen.plain, 'HIGH has a ground of its own');
    });
  },
};

// The browsers these settings need of their own start while the first tests run.
browser.prepare(STEADY_AND_CLEAR);
browser.prepare(FORCED_COLOURS);
const passed = await runTests(tests, { parallel: 4 });
await browser.close();
process.exit(passed ? 0 : 1);
