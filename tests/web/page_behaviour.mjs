// The page's own behaviour, in Debian's chromium: the break key, the run-time error, the keys
// it takes and those it leaves to the browser, the queue of keys typed ahead, the blink, a
// resize, printing, the end of a run and a new one, the text for screen readers, and that it
// neither sends nor stores anything.
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { mkdtempSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import {
  BREAK, GOLDEN, PAGE, PAGE_URL, PALETTE, assertSameScreen, dispatchKeys, keyName, launch,
  readScreen, reference, runTests, screenText, serve, typeKeys, typeText, waitForState,
  withPageOf,
} from './page_driver.mjs';

const LIGHT_GREY = PALETTE[7];
const BLACK = PALETTE[0];
const TYPING_COLUMN = 32;  // after "NAME", its blanks and "? "
const wholeRun = reference(join(GOLDEN, 'every_answer_yes.keys'));
const browser = await launch();
const withPage = withPageOf(browser);

async function typeWholeRun(page) {
  await typeKeys(page, wholeRun.keys.map(keyName));
  await waitForState(page, 'ended');
}

const tests = {
  'the break key at the warning screen ends the run, the cursor after the prompt': async () => {
    for (const key of [BREAK, 'Pause']) {
      await withPage({}, async (page) => {
        await page.press(key);
        await waitForState(page, 'ended');
        assertSameScreen(await readScreen(page), reference(join(GOLDEN, 'break_at_the_warning_screen.keys')), key);
      });
    }
  },

  'the break key mid-answer leaves the answer typed so far, with no line end': async () => {
    await withPage({}, async (page) => {
      await typeKeys(page, ['Enter']);
      await typeText(page, 'JOHN');
      await page.press(BREAK);
      await waitForState(page, 'ended');
      const screen = await readScreen(page);
      const text = screenText(screen);
      assert.equal(text[0].trimEnd(), 'NAME                         ? JOHN');
      assert.equal(text[1].trim(), '');
      assert.deepEqual(screen.cursor, { row: 1, column: TYPING_COLUMN + 4 });
    });
  },

  'a break drops the keys typed ahead of it': async () => {
    await withPage({}, async (page) => {
      await typeKeys(page, ['Enter']);
      await waitForState(page, 'waiting');
      await dispatchKeys(page, [{ key: 'X' }, { key: 'Y' }, { key: '\\', code: 'Backslash', ctrlKey: true }]);
      await waitForState(page, 'ended');
      // X reached the waiting editor; Y was still queued when the break came.
      assert.equal(screenText(await readScreen(page))[0].trimEnd(), 'NAME                         ? X');
    });
  },

  'a run-time error shows its report line in light grey': async () => {
    await withPage({}, async (page) => {
      const expected = reference(join(GOLDEN, 'age_too_large.keys'));
      await typeKeys(page, expected.keys.map(keyName));
      await waitForState(page, 'ended');
      const screen = await readScreen(page);
      assertSameScreen(screen, expected, 'age 1E39');
      const row = screenText(screen).findIndex((line) => line.startsWith('Error 6  at pgm-ctr:'));
      assert.ok(row >= 0, 'the report line');
      for (const cell of screen.cells[row].slice(0, 20)) {
        assert.deepEqual([cell.fg, cell.bg, cell.blink], [LIGHT_GREY, BLACK, false]);
      }
      const said = await page.$$eval('#spoken p', (lines) => lines.map((l) => l.textContent));
      assert.ok(said.at(-2).startsWith('Error 6  at pgm-ctr:'), `said before the end: ${said.at(-2)}`);
      assert.equal(said.at(-1), 'The assessment has ended.');
    });
  },

  'keys typed while the program runs are queued in order; running from the first': async () => {
    await withPage({}, async (page) => {
      const { states } = await dispatchKeys(page, [{ key: 'Enter' }, { key: 'A' }, { key: 'B' }, { key: 'C' }]);
      assert.deepEqual(states, ['running', 'running', 'running', 'running']);
      await waitForState(page, 'waiting');
      const screen = await readScreen(page);
      assert.equal(screenText(screen)[0].trimEnd(), 'NAME                         ? ABC');
      assert.deepEqual(screen.cursor, { row: 1, column: TYPING_COLUMN + 3 });
    });
  },

  'only printable ASCII, Enter, Backspace, Left and Esc are taken': async () => {
    await withPage({}, async (page) => {
      await typeKeys(page, ['Enter']);
      await typeText(page, 'ABC');
      await waitForState(page, 'waiting');
      const before = await readScreen(page);
      const ignored = ['Control+C', 'Control+A', 'Alt+A', 'Meta+A', 'Tab', 'ArrowRight', 'ArrowUp',
                       'ArrowDown', 'Insert', 'Delete', 'Home', 'End', 'PageUp', 'F1', 'F2', 'F12'];
      await typeKeys(page, ignored);
      const { taken } = await dispatchKeys(page, [{ key: 'é' }, { key: 'ÿ' }, { key: 'Ç' },
        { key: '\\', code: 'Backslash', ctrlKey: true, shiftKey: true }, { key: 'Dead' }]);
      assert.deepEqual(taken.slice(3), [false, false]);
      assert.deepEqual(await readScreen(page), before, 'an ignored key changed the screen');
      await typeKeys(page, ['Backspace', 'ArrowLeft']);
      let screen = await readScreen(page);
      assert.equal(screenText(screen)[0].trimEnd(), 'NAME                         ? A');
      await typeText(page, 'B ~');
      await typeKeys(page, ['Escape']);
      screen = await readScreen(page);
      assert.equal(screenText(screen)[0].trimEnd(), 'NAME                         ?');
      assert.deepEqual(screen.cursor, { row: 1, column: TYPING_COLUMN });
    });
  },

  'the keys the browser keeps are not taken over': async () => {
    await withPage({}, async (page) => {
      const { taken } = await dispatchKeys(page, [
        { key: 'w', ctrlKey: true }, { key: 'r', ctrlKey: true }, { key: 'F5' },
        { key: 't', ctrlKey: true }, { key: 'l', ctrlKey: true }, { key: 'F11' },
        { key: 'Tab' }, { key: 'c', ctrlKey: true }, { key: 'v', ctrlKey: true }]);
      assert.deepEqual(taken, taken.map(() => false));
      assert.equal(await page.$eval('#screen', (s) => s.dataset.state), 'waiting');
    });
  },

  'a click anywhere gives the keys to the page; a tablet types into the hidden input': async () => {
    await withPage({}, async (page) => {
      await page.evaluate(() => document.activeElement.blur());
      await page.clickAt(5, 5);
      assert.equal(await page.evaluate(() => document.activeElement.id), 'keys');
      await page.press('Enter');
      await waitForState(page, 'waiting');
      // An on-screen keyboard: text input with no key events of its own. The input holds the
      // answer as the program has it.
      await page.insertText('AB');
      await waitForState(page, 'waiting');
      assert.equal(screenText(await readScreen(page))[0].trimEnd(), 'NAME                         ? AB');
      assert.equal(await page.$eval('#keys', (input) => input.value), 'AB');
    });
  },

  'blinking cells hide only their glyph; the cursor blinks inside itself': async () => {
    await withPage({}, async (page) => {
      const samples = await page.evaluate(async () => {
        const title = document.getElementById('screen').children[3].children[30];
        const plain = document.getElementById('screen').children[5].children[3];
        const cursor = document.getElementById('cursor');
        const seen = [];
        for (let i = 0; i < 24; ++i) {
          seen.push({
            blink: title.classList.contains('blink'),
            colour: getComputedStyle(title).color + getComputedStyle(title).backgroundColor,
            titleGlyph: getComputedStyle(title.firstElementChild).opacity,
            plainGlyph: getComputedStyle(plain.firstElementChild).opacity,
            cursor: getComputedStyle(cursor).display + getComputedStyle(cursor).visibility + cursor.offsetWidth,
            bar: getComputedStyle(cursor.firstElementChild).opacity,
          });
          await new Promise((resolve) => setTimeout(resolve, 50));
        }
        return seen;
      });
      const values = (field) => [...new Set(samples.map((s) => s[field]))].sort();
      assert.deepEqual(values('blink'), [true]);
      assert.equal(values('colour').length, 1, 'the blinking cell keeps its colours');
      assert.deepEqual(values('titleGlyph'), ['0', '1']);
      assert.deepEqual(values('plainGlyph'), ['1']);
      assert.equal(values('cursor').length, 1, 'the cursor blinks by its bar alone');
      assert.deepEqual(values('bar'), ['0', '1']);
    });
  },

  'the screen scales to the window with its aspect kept': async () => {
    await withPage({}, async (page) => {
      await typeKeys(page, ['Enter']);
      await typeText(page, 'JO');
      for (const asked of [{ width: 1280, height: 800 }, { width: 600, height: 900 },
                           { width: 1900, height: 500 }, { width: 400, height: 300 }]) {
        const size = await page.setViewport(asked);
        const box = await page.$eval('#screen', (s) => s.getBoundingClientRect().toJSON());
        const below = await page.$eval('#below', (b) => b.getBoundingClientRect().toJSON());
        const where = JSON.stringify(size);
        assert.ok(Math.abs(box.width / box.height - 720 / 400) < 0.01, `aspect at ${where}`);
        assert.ok(box.left >= 0 && box.top >= 0 && box.right <= size.width + 0.5, `fits at ${where}`);
        assert.ok(below.bottom <= size.height + 0.5, `the line below shows at ${where}`);
        const credit = await page.$eval('#credit', (c) => [c.getBoundingClientRect().height,
                                                           parseFloat(getComputedStyle(c).lineHeight)]);
        assert.ok(credit[0] < 1.5 * credit[1], `the credit is one line at ${where}`);
        assert.ok(box.width >= size.width * 0.97 || box.height >= (size.height - 60) * 0.97, `fills ${where}`);
        const screen = await readScreen(page);
        assert.deepEqual(screen.cursor, { row: 1, column: TYPING_COLUMN + 2 }, `cursor at ${where}`);
      }
    });
  },

  'the page prints the report black on white': async () => {
    await withPage({}, async (page) => {
      await typeWholeRun(page);
      const directory = mkdtempSync(join(tmpdir(), 'miaid-print-'));
      try {
        const pdf = join(directory, 'report.pdf');
        writeFileSync(pdf, await page.pdf());
        const text = execFileSync('pdftotext', ['-layout', pdf, '-'], { encoding: 'utf8' });
        assert.match(text, /MYOCARDIAL INFARCTION IS HIGH/);
        assert.match(text, /PATIENT: JOHN SMITH/);
        // The rows that scrolled off the screen come first.
        assert.match(text, /^\s*DATE: 1\/2\/86\n/);
        assert.doesNotMatch(text, /New assessment|CC BY-SA/);
        assert.equal(text.split('\f').filter((p) => p.trim()).length, 1, 'one page');
        execFileSync('pdftoppm', ['-r', '40', '-f', '1', '-l', '1', '-png', '-singlefile', pdf,
                                  join(process.env.MIAID_PRINT_PNG_DIR || directory, 'print')]);
        execFileSync('pdftoppm', ['-r', '40', '-f', '1', '-l', '1', '-singlefile', pdf, join(directory, 'print')]);
        const pixels = readPpm(join(directory, 'print.ppm'));
        let dark = 0, coloured = 0, light = 0;
        for (let i = 0; i < pixels.data.length; i += 3) {
          const [r, g, b] = pixels.data.subarray(i, i + 3);
          if (Math.max(r, g, b) - Math.min(r, g, b) > 40) ++coloured;
          else if (r < 100) ++dark;
          else if (r > 200) ++light;
        }
        const total = pixels.data.length / 3;
        assert.equal(coloured, 0, 'coloured pixels on paper');
        assert.ok(light / total > 0.9, `white paper: ${light / total}`);
        assert.ok(dark / total > 0.002, `black text: ${dark / total}`);
      } finally {
        rmSync(directory, { recursive: true, force: true });
      }
    });
  },

  'no request leaves the page, from disk or over http': async () => {
    const server = await serve();
    try {
      for (const url of [undefined, server.url]) {
        await withPage(url ? { url } : {}, async (page) => {
          await typeWholeRun(page);
          await page.click('#again');
          await waitForState(page, 'waiting');
          // The policy forbids every connection, even one the page's script would try.
          const blocked = await page.evaluate(async (target) => {
            try { await fetch(target); return false; } catch { return true; }
          }, server.url.replace('miaid.html', 'probe'));
          assert.ok(blocked, 'a fetch got through');
          page.problems = page.problems.filter((problem) => !problem.includes('/probe'));
          // Only the page itself, where the engine shows its requests at all.
          if (page.requests) {
            assert.deepEqual(page.requests.filter((seen) => seen !== (url || PAGE_URL)), []);
          }
        });
      }
      assert.deepEqual(server.seen, ['/miaid.html']);
    } finally {
      await server.close();
    }
  },

  'nothing is stored after a whole run': async () => {
    const server = await serve();
    try {
      await withPage({ url: server.url }, async (page) => {
        await typeWholeRun(page);
        const stored = await page.evaluate(async () => ({
          cookie: document.cookie,
          local: localStorage.length,
          session: sessionStorage.length,
          databases: (await indexedDB.databases()).length,
          caches: 'caches' in self ? (await caches.keys()).length : 0,
        }));
        assert.deepEqual(stored, { cookie: '', local: 0, session: 0, databases: 0, caches: 0 });
      });
    } finally {
      await server.close();
    }
  },

  'screen readers hear each prompt, each answer on Enter, and the report': async () => {
    await withPage({}, async (page) => {
      assert.deepEqual(await page.$eval('#spoken', (s) => [s.getAttribute('role'), s.getAttribute('aria-live')]),
                       ['log', 'polite']);
      await typeWholeRun(page);
      const said = await page.$$eval('#spoken p', (lines) => lines.map((l) => l.textContent));
      const expectedStart = [
        '**** WARNING ****',
        'This program is not meant as a substitute for sound',
        "clinical practice and judgement.  It's meant as an aid.",
        "Press 'RETURN' to go on.",
        'NAME                         ?', 'JOHN SMITH',
        'SEX    (M OR F)              ?', 'M',
      ];
      assert.deepEqual(said.slice(0, expectedStart.length), expectedStart);
      for (const line of ['PATIENT: JOHN SMITH                    DOCTOR/CLINIC:DR JONES',
                          'MYOCARDIAL INFARCTION IS HIGH',
                          'Vellmorand,et al,Ann Int Med,92(2)part 1:238-242,8/80>']) {
        assert.ok(said.includes(line), `not said: ${line}`);
      }
    });
  },

  'after the run the report stays and a new assessment starts afresh': async () => {
    await withPage({}, async (page) => {
      assert.equal(await page.$eval('#ended', (e) => e.hidden), true);
      await typeWholeRun(page);
      assertSameScreen(await readScreen(page), wholeRun, 'the report');
      assert.equal(await page.$eval('#ended', (e) => e.hidden), false);
      assert.match(await page.$eval('#ended', (e) => e.textContent), /assessment has ended/);
      // Keys after the end change nothing; the keyboard is on the line that says it has ended,
      // and New assessment is two tabs away.
      await typeText(page, 'XY');
      await typeKeys(page, ['Backspace', 'Escape', 'Enter', 'Space']);
      assertSameScreen(await readScreen(page), wholeRun, 'the report after more keys');
      assert.equal(await page.evaluate(() => document.activeElement.id), 'ended');
      await typeKeys(page, ['Tab', 'Tab']);
      assert.equal(await page.evaluate(() => document.activeElement.textContent), 'New assessment');
      await page.press('Enter');
      await waitForState(page, 'waiting');
      assert.equal(await page.$eval('#ended', (e) => e.hidden), true);
      assert.deepEqual(await page.$$eval('#spoken p', (l) => l.length), 4);
      assertSameScreen(await readScreen(page), warningWaiting, 'the new run');
      await typeWholeRun(page);
      assertSameScreen(await readScreen(page), wholeRun, 'the second report');
      await page.click('#again');
      await waitForState(page, 'waiting');
      assertSameScreen(await readScreen(page), warningWaiting, 'the third run');
    });
  },

  'framed by a page of another origin, it takes the keyboard only when clicked': async () => {
    const framed = await serve();
    const parent = await serve({ '/parent.html': `<!doctype html><title>parent</title>
      <input id="parent" autofocus><iframe src="${framed.url}" width="800" height="500"></iframe>` }, '127.0.0.2');
    const page = await browser.newPage();
    try {
      await page.goto(parent.at('/parent.html'));
      await page.waitFor(() => document.querySelector('iframe').contentWindow !== null);
      const frameState = () => page.frameEvaluate(() => {
        const screen = document.getElementById('screen');
        return screen && [screen.dataset.state, screen.children[0].textContent.trimEnd()];
      });
      for (let tries = 0; JSON.stringify(await frameState()) !== JSON.stringify(['waiting', '']); ++tries) {
        assert.ok(tries < 3000, 'the framed page waits at its warning screen');
        await new Promise((resolve) => setTimeout(resolve, 20));
      }
      await typeKeys(page, ['A', 'B', 'Enter']);
      assert.equal(await page.evaluate(() => document.getElementById('parent').value), 'AB');
      assert.deepEqual(await frameState(), ['waiting', ''], 'the keys stayed with the parent');
      const box = await page.evaluate(() => document.querySelector('iframe').getBoundingClientRect().toJSON());
      const [x, y] = [box.left + box.width / 2, box.top + box.height / 2];
      // A frame of another origin may draw in a process of its own (Chromium's), and the browser
      // sends it the pointer only once it knows where the frame is on the screen, a while after
      // the frame has drawn: until then a click over it goes to the parent, which focuses the
      // iframe element and leaves the frame without the keys. The pointer is moved over the
      // frame until the frame sees it there, then it clicks.
      for (let moves = 0; !(await page.frameEvaluate(() => document.documentElement.matches(':hover'))); ++moves) {
        assert.ok(moves < 3000, 'the pointer reaches the frame');
        await page.moveTo(x + (moves % 2), y);
        await new Promise((resolve) => setTimeout(resolve, 20));
      }
      await page.clickAt(x, y);
      // The focus may cross into the frame's own process; keys go there once it has.
      await page.waitFor(() => document.activeElement === document.querySelector('iframe'));
      await typeKeys(page, ['Enter']);
      for (let tries = 0; (await frameState())[1] !== 'NAME                         ?'; ++tries) {
        assert.ok(tries < 3000, 'a click gave the framed page the keys');
        await new Promise((resolve) => setTimeout(resolve, 20));
      }
    } finally {
      await page.close();
      await framed.close();
      await parent.close();
    }
  },

  'after the run its text can be selected and copied, and Copy report copies it whole': async () => {
    await withPage({}, async (page) => {
      await typeWholeRun(page);
      // The report as printed: the rows that scrolled off, then the screen, blanks trimmed.
      const printed = readFileSync(join(GOLDEN, 'every_answer_yes.screen'), 'utf8');
      const copied = await page.evaluate(() => {
        const transfer = () => {
          const data = new DataTransfer();
          const event = new ClipboardEvent('copy', { bubbles: true, cancelable: true, clipboardData: data });
          document.dispatchEvent(event);
          return event.clipboardData.getData('text/plain');
        };
        const selection = document.getSelection();
        selection.selectAllChildren(document.body);
        const all = { selected: selection.toString(), copied: transfer() };
        const rows = [...document.getElementById('screen').children];
        selection.setBaseAndExtent(rows[14].children[3], 0, rows[15].children[40], 0);
        return { ...all, part: transfer() };
      });
      assert.match(copied.selected, /MYOCARDIAL INFARCTION IS HIGH/);
      assert.equal(copied.copied.split('\n').map((l) => l.trimEnd()).join('\n'), printed.split('\n').map((l) => l.trimEnd()).join('\n'));
      // The seen copy of the button: what its copy event carried.
      await page.evaluate(() => {
        window.copiedByButton = null;
        window.addEventListener('copy', (event) => { window.copiedByButton = event.clipboardData.getData('text/plain'); });
      });
      await page.click('#copy');
      assert.equal(await page.evaluate(() => window.copiedByButton), copied.copied);
      assert.ok(copied.part.length > 0 && printed.includes(copied.part.split('\n')[0].trim()), `a part: ${copied.part}`);
    });
  },

  'leaving the page asks first mid-run once an answer is entered, and not after the end': async () => {
    await withPage({}, async (page) => {
      const asks = () => page.evaluate(() => {
        const event = new Event('beforeunload', { cancelable: true });
        window.dispatchEvent(event);
        return event.defaultPrevented;
      });
      const seen = [await asks()];
      await typeKeys(page, ['Enter']);
      await typeText(page, 'JO');
      await waitForState(page, 'waiting');
      seen.push(await asks());
      await typeKeys(page, ['Enter']);
      await waitForState(page, 'waiting');
      seen.push(await asks());
      if (page.dialogs) {
        await page.reload();
        await waitForState(page, 'waiting');
        assert.deepEqual(page.dialogs, ['beforeunload'], 'a real reload asked');
      }
      assert.deepEqual(seen, [false, false, true]);
    });
    await withPage({}, async (page) => {
      await typeWholeRun(page);
      assert.equal(await page.evaluate(() => {
        const event = new Event('beforeunload', { cancelable: true });
        window.dispatchEvent(event);
        return event.defaultPrevented;
      }), false);
    });
  },

  'the page names no outside resource': async () => {
    const html = readFileSync(PAGE, 'utf8');
    assert.ok(html.length <= 300 * 1024, `${html.length} bytes`);
    const policy = /<meta http-equiv="Content-Security-Policy" content="([^"]*)">/.exec(html);
    assert.ok(policy, 'a Content-Security-Policy');
    assert.match(policy[1], /default-src 'none'/);
    assert.doesNotMatch(policy[1], /connect-src|https?:|\*/);
    assert.match(html, /<link rel="icon" href="data:,">/);
    assert.doesNotMatch(html, /\b(src|href)="(?!data:)[^"#]/);
  },
};

// The warning screen waiting for Enter, as the reference gives it when no key comes.
const warningWaiting = (() => {
  const directory = mkdtempSync(join(tmpdir(), 'miaid-keys-'));
  const keys = join(directory, 'none.keys');
  writeFileSync(keys, '');
  try {
    return reference(keys);
  } finally {
    rmSync(directory, { recursive: true, force: true });
  }
})();

function readPpm(path) {
  const bytes = readFileSync(path);
  const header = bytes.toString('latin1', 0, 64).match(/^P6\s+(\d+)\s+(\d+)\s+255\s/);
  return { width: +header[1], height: +header[2], data: bytes.subarray(header[0].length) };
}

const passed = await runTests(tests, { parallel: 4 });
await browser.close();
process.exit(passed ? 0 : 1);
