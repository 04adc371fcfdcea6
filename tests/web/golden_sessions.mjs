// Every golden scripted session typed into the page one key after the other: every cell
// (glyph, colours, blink) and the cursor must be those of the program built for this machine
// given the same keys, and the glyphs those of the golden screen. A session whose keys go on
// after the run has ended (a break after the last answer) gives on a live keyboard what it
// gives without them: the keys arrive after the end, and its golden screen, which a pipe gives
// by counting the break in its place, does not apply.
import assert from 'node:assert/strict';
import { mkdtempSync, readdirSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import {
  GOLDEN, assertSameScreen, goldenRows, keyName, launch, openPage, readScreen, reference,
  runTests, screenText, typeKeys, waitForState,
} from './page_driver.mjs';

const browser = await launch();
const tests = {};
for (const file of readdirSync(GOLDEN).filter((f) => f.endsWith('.keys')).sort()) {
  const name = file.slice(0, -'.keys'.length);
  tests[name] = async () => {
    const expected = reference(join(GOLDEN, file));
    const page = await openPage(browser);
    try {
      await typeKeys(page, expected.keys.map(keyName));
      await waitForState(page, expected.ended ? 'ended' : 'waiting');
      const screen = await readScreen(page);
      assertSameScreen(screen, expected, name);
      const lastKeyEndsLive = expected.ended && expected.keys.at(-1)[0] === 28;
      if (!lastKeyEndsLive) {
        assert.deepEqual(screenText(screen).map((row) => row.replace(/ +$/, '')),
                         goldenRows(join(GOLDEN, name + '.screen')), `${name}: golden screen`);
      }
      assert.deepEqual(page.problems, [], `${name}: errors on the page`);
    } finally {
      await page.close();
    }
  };
}
// Ages whose printed digits need the working real's every bit, typed the same way.
const ages = ['0.1', '1E-45', '123456789', '1.5E10', '2.5E-7', '99.99999', '&HFFFF', '7E30'];
const scratch = mkdtempSync(join(tmpdir(), 'miaid-ages-'));
for (const age of ages) {
  const keys = join(scratch, `age ${age}.keys`);
  writeFileSync(keys, `\rJOHN SMITH\rM\r${age}\r1/2/86\rDR JONES\r` + 'N\r'.repeat(9));
  tests[`age ${age}`] = async () => {
    const expected = reference(keys);
    const page = await openPage(browser);
    try {
      await typeKeys(page, expected.keys.map(keyName));
      await waitForState(page, 'ended');
      assertSameScreen(await readScreen(page), expected, `age ${age}`);
    } finally {
      await page.close();
    }
  };
}
const passed = await runTests(tests, { parallel: 4 });
rmSync(scratch, { recursive: true, force: true });
await browser.close();
process.exit(passed ? 0 : 1);
