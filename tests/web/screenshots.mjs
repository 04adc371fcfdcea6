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
import { inflateSync } from 'node:zlib';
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

// The pixels of an 8-bit RGB or RGBA PNG, as chromium writes them.
function pixels(png) {
  let offset = 8;
  let header;
  const data = [];
  while (offset < png.length) {
    const length = png.readUInt32BE(offset);
    const type = png.toString('latin1', offset + 4, offset + 8);
    const body = png.subarray(offset + 8, offset + 8 + length);
    if (type === 'IHDR') {
      header = { width: body.readUInt32BE(0), height: body.readUInt32BE(4), depth: body[8], colour: body[9] };
    }
    if (type === 'IDAT') data.push(body);
    offset += 12 + length;
  }
  assert.equal(header.depth, 8);
  const bpp = header.colour === 6 ? 4 : 3;
  const raw = inflateSync(Buffer.concat(data));
  const stride = header.width * bpp;
  const out = Buffer.alloc(stride * header.height);
  for (let y = 0; y < header.height; ++y) {
    const filter = raw[y * (stride + 1)];
    const line = raw.subarray(y * (stride + 1) + 1, (y + 1) * (stride + 1));
    for (let x = 0; x < stride; ++x) {
      const a = x >= bpp ? out[y * stride + x - bpp] : 0;
      const b = y > 0 ? out[(y - 1) * stride + x] : 0;
      const c = x >= bpp && y > 0 ? out[(y - 1) * stride + x - bpp] : 0;
      const p = a + b - c;
      const paeth = Math.abs(p - a) <= Math.abs(p - b) && Math.abs(p - a) <= Math.abs(p - c) ? a
        : Math.abs(p - b) <= Math.abs(p - c) ? b : c;
      const predicted = [0, a, b, (a + b) >> 1, paeth][filter];
      out[y * stride + x] = (line[x] + predicted) & 255;
    }
  }
  return { width: header.width, height: header.height, bpp, out };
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
