// Every golden scripted session typed into the page one key after the other: every cell
// (glyph, colours, blink) and the cursor must be those of the program built for this machine
// given the same keys, and the glyphs those of the golden screen. A session whose keys go on
// after the run has ended (a break after the last answer) gives on a live keyboard what it
// gives without them: the keys arrive after the end, and its golden screen, which a pipe gives
// by counting the break in its place, does not apply.
import assert from 'node:assert/strict';
import { readdirSync } from 'node:fs';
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
      await page.context().close();
    }
  };
}
const passed = await runTests(tests, { parallel: 4 });
await browser.close();
process.exit(passed ? 0 : 1);
