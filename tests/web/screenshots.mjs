// The README's pictures of the page, made from the page itself in Debian's chromium:
//
//   page-warning.png  the warning screen waiting for Enter
//   page-report.png   a report with HIGH, after the run, with the line under the screen
//
// node screenshots.mjs chromium --write DIRECTORY makes them (scripts/screenshots.sh); without
// --write, they are made again and must show the same pixels as those in docs/screenshots.
// Blinking text and the cursor are taken in their visible phase.
import assert from 'node:assert/strict';
import { readFileSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { pixels } from './png.mjs';
import {
  GOLDEN, ROOT, keyName, launch, openPage, reference, runTests, typeKeys, waitForState,
} from './page_driver.mjs';

const VIEWPORT = { width: 960, height: 600 };
const COMMITTED = join(ROOT, 'docs', 'screenshots');
const STEADY = '#screen.blink-off .blink > span, #cursor > span.off { opacity: 1 !important; }';

async function pictures(browser) {
  const page = await openPage(browser, { viewport: VIEWPORT });
  try {
    await page.evaluate((css) => {
      document.head.appendChild(document.createElement('style')).textContent = css;
    }, STEADY);
    const made = { 'page-warning.png': await page.screenshot() };
    await typeKeys(page, reference(join(GOLDEN, 'every_answer_yes.keys')).keys.map(keyName));
    await waitForState(page, 'ended');
    await page.evaluate(() => document.activeElement.blur());
    made['page-report.png'] = await page.screenshot();
    return made;
  } finally {
    await page.close();
  }
}

const browser = await launch();
let passed;
const write = process.argv.indexOf('--write');
if (write > 0) {
  for (const [name, png] of Object.entries(await pictures(browser))) {
    writeFileSync(join(process.argv[write + 1], name), png);
    console.log(`wrote ${join(process.argv[write + 1], name)}`);
  }
  passed = true;
} else {
  passed = await runTests({
    'the committed pictures of the page are current': async () => {
      for (const [name, png] of Object.entries(await pictures(browser))) {
        const committed = pixels(readFileSync(join(COMMITTED, name)));
        const made = pixels(png);
        assert.ok(committed.width === made.width && committed.height === made.height &&
                  committed.bpp === made.bpp && committed.out.equals(made.out),
                  `docs/screenshots/${name} is stale; renew the pictures with scripts/screenshots.sh and look at them`);
      }
    },
  });
}
await browser.close();
process.exit(passed ? 0 : 1);
