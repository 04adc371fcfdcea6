// Every way text reaches the page is typed once, as the keys a terminal would give: keys with
// modifiers that still give a character (AltGr, which Windows reports as Ctrl+Alt), an input
// method's composition, pasting (Ctrl+V, Shift+Insert, the context menu) with each line end as
// Enter, and keys pressed before the program first waits. Where the engine's driver cannot make
// the real input (an input method, a context menu), the events are made as the engine sends
// them: in one task, the default action (the text the browser inserts) taken only when the page
// did not prevent it.
import assert from 'node:assert/strict';
import {
  ENGINE, PAGE_URL, launch, openPage, readScreen, runTests, screenText, typeKeys, waitForState,
  withPageOf,
} from './page_driver.mjs';

const browser = await launch();
const withPage = withPageOf(browser);
const PROMPTS = ['NAME                         ?', 'SEX    (M OR F)              ?',
                 'AGE (IN YEARS)               ?', 'DATE  (ANY FORMAT)           ?'];

async function rows(page) {
  return screenText(await readScreen(page)).map((row) => row.trimEnd());
}

async function atNamePrompt(page) {
  await typeKeys(page, ['Enter']);
  await waitForState(page, 'waiting');
}

// The events of a key whose text the browser inserts by itself when the page lets it.
function keyInserting(page, init, text) {
  return page.evaluate(({ init, text }) => {
    const target = document.activeElement || document.body;
    const options = { bubbles: true, cancelable: true, ...init };
    if (target.dispatchEvent(new KeyboardEvent('keydown', options)) && text) {
      document.execCommand('insertText', false, text);
    }
    target.dispatchEvent(new KeyboardEvent('keyup', options));
  }, { init, text });
}

// An input method composing each of `updates` in turn, then committing `committed`: Chromium's
// own input method interface; elsewhere the events in the engine's order (Firefox sends its last
// input after compositionend, WebKit and Chromium before).
async function compose(page, updates, committed) {
  if (ENGINE === 'chromium') {
    const session = await page.cdp();
    for (const text of updates) {
      await session.send('Input.imeSetComposition', { text, selectionStart: text.length, selectionEnd: text.length });
    }
    await session.send('Input.insertText', { text: committed });
    await session.detach();
    return;
  }
  await page.evaluate(({ updates, committed, lastInputAfterEnd }) => {
    const input = document.activeElement;
    const before = input.value;
    const composing = (text) => {
      input.dispatchEvent(new CompositionEvent('compositionupdate', { bubbles: true, data: text }));
      input.value = before + text;
      input.dispatchEvent(new InputEvent('input', { bubbles: true, inputType: 'insertCompositionText', data: text, isComposing: true }));
    };
    input.dispatchEvent(new CompositionEvent('compositionstart', { bubbles: true, data: '' }));
    updates.forEach(composing);
    const end = () => input.dispatchEvent(new CompositionEvent('compositionend', { bubbles: true, data: committed }));
    if (lastInputAfterEnd) {
      end();
      input.value = before + committed;
      input.dispatchEvent(new InputEvent('input', { bubbles: true, inputType: 'insertCompositionText', data: committed, isComposing: false }));
    } else {
      composing(committed);
      end();
    }
  }, { updates, committed, lastInputAfterEnd: ENGINE === 'firefox' });
}

// Text pasted into the page: the browser's own clipboard and keys for Ctrl+V and Shift+Insert
// (not in WebKit, whose WebDriver scripts may not copy); otherwise, and for the context menu,
// which has no key, the paste event with the text, and the browser's insertion of it on one
// line where the page lets it.
async function paste(page, text, way) {
  const keys = { 'Ctrl+V': 'Control+v', 'Shift+Insert': 'Shift+Insert' };
  if (ENGINE !== 'webkit' && keys[way]) {
    await page.evaluate((t) => {
      const focused = document.activeElement;
      const copied = document.body.appendChild(document.createElement('textarea'));
      copied.value = t;
      copied.select();
      document.execCommand('copy');
      copied.remove();
      focused.focus();
    }, text);
    await page.press(keys[way]);
    return;
  }
  const inits = { 'Ctrl+V': { key: 'v', code: 'KeyV', ctrlKey: true },
                  'Shift+Insert': { key: 'Insert', code: 'Insert', shiftKey: true } };
  await page.evaluate(({ text, init }) => {
    const target = document.activeElement;
    if (init) target.dispatchEvent(new KeyboardEvent('keydown', { bubbles: true, cancelable: true, ...init }));
    const data = new DataTransfer();
    data.setData('text/plain', text);
    const event = new ClipboardEvent('paste', { bubbles: true, cancelable: true, clipboardData: data });
    // Firefox gives a made event a transfer of its own.
    if (event.clipboardData.getData('text/plain') !== text) event.clipboardData.setData('text/plain', text);
    if (target.dispatchEvent(event)) document.execCommand('insertText', false, text.replace(/\r\n|\r|\n/g, ' '));
    if (init) target.dispatchEvent(new KeyboardEvent('keyup', { bubbles: true, cancelable: true, ...init }));
  }, { text, init: inits[way] });
}

const tests = {
  'AltGr characters, which Windows reports with Ctrl and Alt, are typed once': async () => {
    await withPage({}, async (page) => {
      await atNamePrompt(page);
      const characters = '@#\\{}[]|~';
      for (const character of characters) {
        await keyInserting(page, { key: character, code: 'KeyQ', ctrlKey: true, altKey: true }, character);
      }
      // A plain key and one with AltGraph as Linux and macOS report it.
      await keyInserting(page, { key: 'A', code: 'KeyA', shiftKey: true }, 'A');
      await keyInserting(page, { key: '€', code: 'KeyE', ctrlKey: true, altKey: true }, '€');
      await waitForState(page, 'waiting');
      assert.equal((await rows(page))[0], `${PROMPTS[0]} ${characters}A`);
      assert.equal(await page.evaluate(() => document.getElementById('screen').dataset.state), 'waiting');
    });
  },

  'a composition types its committed text once, and nothing while it composes': async () => {
    await withPage({}, async (page) => {
      await atNamePrompt(page);
      await compose(page, ['J', 'JO', 'JOH', 'JOHN'], 'JOHN');
      await waitForState(page, 'waiting');
      assert.equal((await rows(page))[0], `${PROMPTS[0]} JOHN`);
      await typeKeys(page, ['Enter']);
      await waitForState(page, 'waiting');
      await compose(page, ['M'], 'M');
      await typeKeys(page, ['Enter']);
      await waitForState(page, 'waiting');
      assert.deepEqual((await rows(page)).slice(0, 3), [`${PROMPTS[0]} JOHN`, `${PROMPTS[1]} M`, PROMPTS[2]]);
    });
  },

  'a paste types each character, and each line end as Enter, in every way it is made': async () => {
    for (const way of ['Ctrl+V', 'Shift+Insert', 'context menu']) {
      await withPage({}, async (page) => {
        await atNamePrompt(page);
        await paste(page, 'JOHN SMITH\r\nM\r45\n1/2/86', way);
        await waitForState(page, 'waiting');
        assert.deepEqual((await rows(page)).slice(0, 4),
                         [`${PROMPTS[0]} JOHN SMITH`, `${PROMPTS[1]} M`, `${PROMPTS[2]} 45`, `${PROMPTS[3]} 1/2/86`], way);
      });
    }
  },

  'keys pressed before the program first waits are kept, in order': async () => {
    const page = await browser.newPage();
    try {
      // Pressed while the page is still being read, before its program has started.
      await page.onNewDocument(() => {
        new MutationObserver((changes, observer) => {
          if (!document.getElementById('keys')) return;
          observer.disconnect();
          for (const key of ['Enter', 'J', 'O', 'H', 'N', 'Enter', 'M']) {
            document.dispatchEvent(new KeyboardEvent('keydown', { key, bubbles: true, cancelable: true }));
          }
        }).observe(document, { childList: true, subtree: true });
      });
      await page.goto(PAGE_URL);
      await waitForState(page, 'waiting');
      assert.deepEqual((await rows(page)).slice(0, 2), [`${PROMPTS[0]} JOHN`, `${PROMPTS[1]} M`]);
    } finally {
      await page.close();
    }
  },

  'on-screen keyboards start in capitals, and a line outside the screen gives the rule': async () => {
    await withPage({}, async (page) => {
      const seen = await page.evaluate(() => {
        const rule = [...document.querySelectorAll('p')].find((p) => p.textContent.startsWith('Answers'));
        return { capitals: document.getElementById('keys').getAttribute('autocapitalize'),
                 rule: rule && rule.textContent, inScreen: rule && document.getElementById('screen').contains(rule),
                 shown: rule && rule.getBoundingClientRect().height > 0 };
      });
      assert.deepEqual(seen, { capitals: 'characters', rule: 'Answers in capitals: only Y is yes. Ctrl+\\ ends the run.',
                               inScreen: false, shown: true });
    });
  },
};

const passed = await runTests(tests, { parallel: 4 });
await browser.close();
process.exit(passed ? 0 : 1);
