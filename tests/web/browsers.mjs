// The three engines the page is tested in, all from Debian's packages, behind one small page
// interface: Chromium and Firefox driven by puppeteer-core (Firefox over WebDriver BiDi), WebKitGTK
// by the WebDriver client in webdriver.mjs. Nothing here downloads a browser.
import { existsSync, mkdirSync, mkdtempSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';
import { MINIBROWSER, WEBDRIVER_KEYS, WEBKIT_DRIVER, XVFB, startWebKit } from './webdriver.mjs';

export const ENGINES = ['chromium', 'firefox', 'webkit'];
const HERE = dirname(fileURLToPath(import.meta.url));
const PUPPETEER = join(HERE, 'node_modules', 'puppeteer-core', 'package.json');
// A loaded 2-core machine opens a page in seconds, not the tenths it takes alone.
export const WAIT_MS = 60000;

const EXECUTABLES = {
  chromium: ['/usr/bin/chromium'],
  firefox: ['/usr/bin/firefox-esr', '/usr/bin/firefox'],
  webkit: [WEBKIT_DRIVER],
};

const PACKAGES = { chromium: 'chromium', firefox: 'firefox-esr', webkit: 'webkit2gtk-driver and xvfb' };

// Why the engine cannot be had here, or null when it can.
export function missing(engine) {
  if (!ENGINES.includes(engine)) return `no engine called ${engine}`;
  const needed = engine === 'webkit' ? [WEBKIT_DRIVER, MINIBROWSER, XVFB] : [];
  if (!EXECUTABLES[engine].some(existsSync) || !needed.every(existsSync)) {
    return `${PACKAGES[engine]} not installed (scripts/setup.sh test installs it)`;
  }
  if (engine !== 'webkit' && !existsSync(PUPPETEER)) {
    return 'puppeteer-core not installed in tests/web (scripts/setup.sh test installs it)';
  }
  return null;
}

// A key combination as the tests write it: 'Enter', 'A', 'Control+Backslash', 'Shift+Insert'.
function partsOf(combo) {
  return combo.length === 1 ? [combo] : combo.split('+');
}

// What a test cannot do in this engine: the test is reported as not made, not passed.
export class Unavailable extends Error {}

function insertByCommand(page, text) {
  return page.evaluate((t) => { document.execCommand('insertText', false, t); }, text);
}

class PuppeteerPage {
  constructor(engine, context, page, closed) {
    this.engine = engine;
    this.context = context;
    this.page = page;
    this.closed = closed;
    this.requests = [];
    this.problems = [];
    // A data: URL is read from the page itself, not requested.
    page.on('request', (request) => {
      if (!request.url().startsWith('data:')) this.requests.push(request.url());
    });
    page.on('pageerror', (error) => this.problems.push(error.message));
    page.on('console', (message) => {
      if (message.type() === 'error' || message.type() === 'warn') this.problems.push(message.text());
    });
    // Prompts, beforeunload's among them, are noted and accepted.
    this.dialogs = [];
    page.on('dialog', (dialog) => {
      this.dialogs.push(dialog.type());
      dialog.accept().catch(() => {});
    });
  }

  goto(url) { return this.page.goto(url); }
  url() { return this.page.url(); }
  evaluate(fn, ...args) { return this.page.evaluate(fn, ...args); }
  $eval(selector, fn) { return this.page.$eval(selector, fn); }
  $$eval(selector, fn) { return this.page.$$eval(selector, fn); }
  async waitFor(fn, arg) {
    await this.page.waitForFunction(fn, { timeout: WAIT_MS, polling: 20 }, arg);
  }

  async press(combo) {
    const parts = partsOf(combo).map((part) => (part === 'Space' ? ' ' : part));
    const keyboard = this.page.keyboard;
    for (const modifier of parts.slice(0, -1)) await keyboard.down(modifier);
    await keyboard.press(parts.at(-1));
    for (const modifier of parts.slice(0, -1).reverse()) await keyboard.up(modifier);
  }

  // Text typed with no key events of its own, as an on-screen keyboard or an input method
  // sends it: Chromium's input, the editing command elsewhere.
  async insertText(text) {
    if (this.engine !== 'chromium') return insertByCommand(this, text);
    const session = await this.cdp();
    await session.send('Input.insertText', { text });
    await session.detach();
  }

  click(selector) { return this.page.click(selector); }
  clickAt(x, y) { return this.page.mouse.click(x, y); }
  moveTo(x, y) { return this.page.mouse.move(x, y); }
  reload() { return this.page.reload(); }

  // What not every engine's driver offers; each throws Unavailable where it is not.
  runScript(source) { return this.page.evaluate(source); }
  onNewDocument(fn, arg) { return this.page.evaluateOnNewDocument(fn, arg); }
  frameEvaluate(fn, arg) { return this.page.mainFrame().childFrames()[0].evaluate(fn, arg); }

  async setViewport(size) {
    await this.page.setViewport(size);
    return size;
  }
  async screenshot() { return Buffer.from(await this.page.screenshot()); }
  async pdf() { return Buffer.from(await this.page.pdf({ format: 'A4', printBackground: true })); }
  // The protocol's own session, for what only Chromium's offers (CPU throttling, input methods).
  cdp() { return this.page.createCDPSession(); }
  async close() {
    try {
      await this.context.close();
    } finally {
      this.closed();
    }
  }
}

class WebDriverPage {
  constructor(session, release) {
    this.engine = 'webkit';
    this.session = session;
    this.release = release;
    // WebDriver shows neither the requests nor the errors of a page, and dismisses prompts.
    this.requests = null;
    this.problems = [];
    this.dialogs = null;
  }

  goto(url) { return this.session.command('POST', '/url', { url }); }
  url() { return this.session.command('GET', '/url'); }

  async evaluate(fn, ...args) {
    const script = `const done = arguments[arguments.length - 1];
      const args = Array.prototype.slice.call(arguments, 0, -1);
      Promise.resolve().then(() => (${fn}).apply(null, args)).then(
        (value) => done({ value: value === undefined ? null : value }),
        (error) => done({ error: String((error && error.stack) || error) }));`;
    const answer = await this.session.command('POST', '/execute/async', { script, args });
    if (answer.error) throw new Error(answer.error);
    return answer.value;
  }

  $eval(selector, fn) {
    return this.evaluate(`(selector) => (${fn})(document.querySelector(selector))`, selector);
  }

  $$eval(selector, fn) {
    return this.evaluate(`(selector) => (${fn})([...document.querySelectorAll(selector)])`, selector);
  }

  async waitFor(fn, arg) {
    const end = Date.now() + WAIT_MS;
    while (!(await this.evaluate(fn, arg))) {
      if (Date.now() > end) throw new Error(`waited ${WAIT_MS} ms for ${fn}`);
      await new Promise((resolve) => setTimeout(resolve, 20));
    }
  }

  press(combo) {
    const keys = partsOf(combo).map((part) => WEBDRIVER_KEYS[part] ?? part);
    const actions = [...keys.map((value) => ({ type: 'keyDown', value })),
                     ...keys.reverse().map((value) => ({ type: 'keyUp', value }))];
    return this.session.command('POST', '/actions', { actions: [{ type: 'key', id: 'keys', actions }] });
  }

  insertText(text) { return insertByCommand(this, text); }
  reload() { return this.session.command('POST', '/refresh', {}); }

  runScript(script) { return this.session.command('POST', '/execute/sync', { script, args: [] }); }
  onNewDocument() { return Promise.reject(new Unavailable('WebDriver runs no script before a page')); }
  async frameEvaluate(fn, arg) {
    await this.session.command('POST', '/frame', { id: 0 });
    try {
      return await this.evaluate(fn, arg);
    } finally {
      await this.session.command('POST', '/frame/parent', {});
    }
  }

  async click(selector) {
    const element = await this.session.command('POST', '/element', { using: 'css selector', value: selector });
    await this.session.command('POST', `/element/${Object.values(element)[0]}/click`, {});
  }

  clickAt(x, y) {
    return this.pointer([{ type: 'pointerDown', button: 0 }, { type: 'pointerUp', button: 0 }], x, y);
  }

  moveTo(x, y) { return this.pointer([], x, y); }

  pointer(actions, x, y) {
    return this.session.command('POST', '/actions', { actions: [{
      type: 'pointer', id: 'mouse', parameters: { pointerType: 'mouse' },
      actions: [{ type: 'pointerMove', x: Math.round(x), y: Math.round(y), origin: 'viewport' }, ...actions] }] });
  }

  // The window is sized so that its inside is the viewport asked for, as far as the window can
  // be: MiniBrowser's is at least 447 pixels wide. Gives the viewport it has.
  async setViewport({ width, height }) {
    const [inner, outer] = await this.evaluate(() => [[innerWidth, innerHeight], [outerWidth, outerHeight]]);
    const rect = await this.session.command('POST', '/window/rect', {
      width: width + outer[0] - inner[0], height: height + outer[1] - inner[1] });
    const size = [rect.width - outer[0] + inner[0], rect.height - outer[1] + inner[1]];
    await this.waitFor(([w, h]) => innerWidth === w && innerHeight === h, size);
    return { width: size[0], height: size[1] };
  }

  async screenshot() {
    return Buffer.from(await this.session.command('GET', '/screenshot'), 'base64');
  }

  pdf() { return Promise.reject(new Unavailable('WebKitWebDriver cannot print')); }
  cdp() { throw new Unavailable('WebKit has no DevTools protocol'); }

  async close() {
    await this.goto('about:blank');
    this.release(this.session);
  }
}

// The user's settings a page can be opened with, as media features. Chromium's protocol
// emulates them page by page. Firefox takes them from preferences read at start-up, so each set
// of settings has a browser of its own there: "Override the colours: always" (which Firefox
// also reports as a wish for more contrast), a high-contrast theme, animations turned off.
const FIREFOX_PREFERENCES = {
  'forced-colors': { active: { 'browser.display.document_color_use': 2 } },
  'prefers-contrast': { more: { 'ui.useAccessibilityTheme': 1 } },
  'prefers-reduced-motion': { reduce: { 'ui.prefersReducedMotion': 1 } },
};

// What an engine's table gives for each of the media settings asked for.
function settingsFor(table, engine, media) {
  return Object.entries(media).map(([name, value]) => {
    const setting = table[name]?.[value];
    if (!setting) throw new Unavailable(`${engine} has no setting for ${name}: ${value}`);
    return setting;
  });
}

function firefoxPreferences(media) {
  return Object.assign({}, ...settingsFor(FIREFOX_PREFERENCES, 'Firefox', media));
}

// A browser of the engine: newPage(options) opens a page in a context of its own, with the
// viewport and the media settings ({ 'prefers-contrast': 'more' }) asked for; prepare(media)
// starts early what such a page will need.
export async function launch(engine) {
  if (engine === 'webkit') return launchWebKit();
  const { default: puppeteer } = await import('puppeteer-core');
  const executablePath = EXECUTABLES[engine].find(existsSync);
  // Chromium will not start as root without its sandbox off; users' runs keep it.
  const args = engine === 'chromium' && process.getuid?.() === 0 ? ['--no-sandbox'] : [];
  const start = (extraPrefsFirefox) => puppeteer.launch({
    browser: engine === 'firefox' ? 'firefox' : 'chrome', executablePath, args, headless: true,
    protocolTimeout: 3 * WAIT_MS, extraPrefsFirefox,
    // A start waits as long as a page does, not puppeteer's 30 s.
    timeout: WAIT_MS,
  });
  const browser = await start();
  const version = await browser.version();
  // Firefox's browsers for media settings, by their preferences, started when first asked for.
  const withSettings = new Map();
  function browserFor(media) {
    if (engine !== 'firefox' || Object.keys(media).length === 0) return browser;
    const preferences = firefoxPreferences(media);
    const key = JSON.stringify(Object.entries(preferences).sort());
    if (!withSettings.has(key)) withSettings.set(key, start(preferences));
    return withSettings.get(key);
  }
  // Firefox takes one page at a time. It moves the focus only in the tab in front, as a person's
  // browser does. And it makes a tab, or brings one to the front, only once the tab in front
  // before it is hidden, asking that tab's document: a tab that has none at that moment (another
  // page's new tab, or one changing process as it navigates) gets 100 ms to have one before the
  // command fails with "no such frame", which a loaded 2-core machine misses.
  const pagesAtOnce = engine === 'firefox' ? 1 : Infinity;
  let open = 0;
  return {
    engine,
    version,
    pagesAtOnce,
    // A start that fails is reported by the page that needed it.
    prepare(media) { Promise.resolve(browserFor(media)).catch(() => {}); },
    async newPage({ viewport = { width: 1280, height: 800 }, media = {} } = {}) {
      if (open >= pagesAtOnce) throw new Error(`${engine} takes ${pagesAtOnce} page at a time`);
      ++open;
      const closed = () => { --open; };
      let context;
      try {
        context = await (await browserFor(media)).createBrowserContext();
        const page = await context.newPage();
        await page.bringToFront();
        await page.setViewport(viewport);
        const opened = new PuppeteerPage(engine, context, page, closed);
        await emulate(opened, media);
        return opened;
      } catch (error) {
        await context?.close();
        closed();
        throw error;
      }
    },
    async close() {
      const started = await Promise.allSettled(withSettings.values());
      const all = [browser, ...started.flatMap((s) => (s.status === 'fulfilled' ? [s.value] : []))];
      await Promise.all(all.map((b) => b.close()));
    },
  };
}

// The page's media settings in Chromium: its emulation, which lasts as long as the protocol
// session that asked for it. Firefox's come from its preferences.
async function emulate(page, media) {
  const features = Object.entries(media).map(([name, value]) => ({ name, value }));
  if (page.engine === 'chromium' && features.length) {
    page.emulation = await page.cdp();
    await page.emulation.send('Emulation.setEmulatedMedia', { features });
  }
  await expectMedia(page, media);
}

// Whichever way the settings came, the page is checked to see them.
async function expectMedia(page, media) {
  const queries = Object.entries(media).map(([name, value]) => `(${name}: ${value})`);
  if (queries.length === 0) return;
  const unmet = await page.evaluate((all) => all.filter((q) => !matchMedia(q).matches), queries);
  if (unmet.length) throw new Error(`${page.engine} does not match ${unmet.join(', ')}`);
}

// WebKitGTK takes the user's settings from GTK's, read at start-up: animations turned off, a
// high-contrast theme. It has no forced colours.
const GTK_SETTINGS = {
  'prefers-contrast': { more: 'gtk-theme-name=HighContrast' },
  'prefers-reduced-motion': { reduce: 'gtk-enable-animations=false' },
};

function gtkSettings(media) {
  return settingsFor(GTK_SETTINGS, 'WebKitGTK', media).sort();
}

// WebKitWebDriver runs one session at a time: each page that runs at once has a session, a
// driver and a display of its own, kept for the next page with the same settings when it
// closes. A session with settings has a GTK configuration of its own.
async function launchWebKit() {
  const idle = new Map();
  const all = [];
  const configurations = [];
  async function start(settings) {
    let env = {};
    if (settings.length) {
      const home = mkdtempSync(join(tmpdir(), 'miaid-gtk-'));
      configurations.push(home);
      mkdirSync(join(home, 'gtk-3.0'));
      writeFileSync(join(home, 'gtk-3.0', 'settings.ini'), ['[Settings]', ...settings, ''].join('\n'));
      env = { XDG_CONFIG_HOME: home };
    }
    const session = await startWebKit(env);
    all.push(session);
    return session;
  }
  const release = (key) => (session) => idle.set(key, [...(idle.get(key) || []), session]);
  const first = await start([]);
  release('')(first);
  return {
    engine: 'webkit',
    version: first.version,
    pagesAtOnce: Infinity,
    prepare() {},
    async newPage({ viewport = { width: 1280, height: 800 }, media = {} } = {}) {
      const settings = gtkSettings(media);
      const key = settings.join('\n');
      const session = idle.get(key)?.pop() || (await start(settings));
      await session.command('POST', '/timeouts', { script: 3 * WAIT_MS, pageLoad: 3 * WAIT_MS });
      const page = new WebDriverPage(session, release(key));
      await page.setViewport(viewport);
      await expectMedia(page, media);
      return page;
    },
    async close() {
      await Promise.all(all.map((session) => session.stop()));
      for (const home of configurations) rmSync(home, { recursive: true, force: true });
    },
  };
}
