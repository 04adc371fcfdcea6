// A small W3C WebDriver client for WebKitGTK: Debian's WebKitWebDriver with its MiniBrowser,
// in an Xvfb display of its own. Only what the page's tests use: navigation, scripts, key and
// pointer actions, the window's size and screenshots.
import { spawn } from 'node:child_process';
import { request } from 'node:http';
import { createServer } from 'node:net';

export const WEBKIT_DRIVER = '/usr/bin/WebKitWebDriver';
export const MINIBROWSER = '/usr/lib/x86_64-linux-gnu/webkit2gtk-4.1/MiniBrowser';
export const XVFB = '/usr/bin/Xvfb';
const START_MS = 60000;

// WebDriver's code points for the keys that have no character of their own.
export const WEBDRIVER_KEYS = {
  Backspace: '\uE003', Tab: '\uE004', Enter: '\uE007', Shift: '\uE008', Control: '\uE009',
  Alt: '\uE00A', Pause: '\uE00B', Escape: '\uE00C', Space: ' ', PageUp: '\uE00E',
  PageDown: '\uE00F', End: '\uE010', Home: '\uE011', ArrowLeft: '\uE012', ArrowUp: '\uE013',
  ArrowRight: '\uE014', ArrowDown: '\uE015', Insert: '\uE016', Delete: '\uE017',
  Meta: '\uE03D', Backslash: '\\',
  ...Object.fromEntries(Array.from({ length: 12 }, (_, i) => [`F${i + 1}`, String.fromCharCode(0xE031 + i)])),
};

function call(port, method, path, body) {
  const data = body === undefined ? undefined : Buffer.from(JSON.stringify(body));
  return new Promise((resolve, reject) => {
    const sent = request({ host: '127.0.0.1', port, method, path, headers: data
      ? { 'Content-Type': 'application/json', 'Content-Length': data.length } : {} }, (response) => {
      const chunks = [];
      response.on('data', (chunk) => chunks.push(chunk));
      response.on('end', () => {
        const answer = JSON.parse(Buffer.concat(chunks).toString('utf8') || '{}');
        if (response.statusCode >= 400) {
          reject(new Error(`WebDriver ${method} ${path}: ${answer.value?.message || response.statusCode}`));
        } else {
          resolve(answer.value);
        }
      });
    });
    sent.on('error', reject);
    if (data) sent.write(data);
    sent.end();
  });
}

function freePort() {
  return new Promise((resolve, reject) => {
    const server = createServer();
    server.on('error', reject);
    server.listen(0, '127.0.0.1', () => {
      const { port } = server.address();
      server.close(() => resolve(port));
    });
  });
}

async function until(what, test) {
  const end = Date.now() + START_MS;
  for (;;) {
    const value = await test();
    if (value) return value;
    if (Date.now() > end) throw new Error(`${what} did not start within ${START_MS} ms`);
    await new Promise((resolve) => setTimeout(resolve, 50));
  }
}

// An X display of its own: Xvfb picks a free one and writes its number to the pipe.
async function startDisplay() {
  const xvfb = spawn(XVFB, ['-displayfd', '3', '-screen', '0', '1920x1200x24', '-nolisten', 'tcp'],
                     { stdio: ['ignore', 'ignore', 'ignore', 'pipe'] });
  let written = '';
  xvfb.stdio[3].on('data', (chunk) => { written += chunk; });
  let exited = false;
  xvfb.on('exit', () => { exited = true; });
  const display = await until('Xvfb', () => {
    if (exited) throw new Error('Xvfb ended at start');
    return written.includes('\n') ? `:${written.trim()}` : null;
  });
  return { display, process: xvfb };
}

// One WebDriver session of its own driver and display, the browser's environment with `env`
// added; `stop` ends all three.
export async function startWebKit(env = {}) {
  const { display, process: xvfb } = await startDisplay();
  try {
    for (let attempt = 0; ; ++attempt) {
      const port = await freePort();
      const driver = spawn(WEBKIT_DRIVER, [`--port=${port}`],
                           { env: { ...process.env, ...env, DISPLAY: display }, stdio: 'ignore' });
      let exited = false;
      driver.on('exit', () => { exited = true; });
      try {
        await until('WebKitWebDriver', async () => {
          if (exited) throw new Error('WebKitWebDriver ended at start');
          return call(port, 'GET', '/status').then((s) => s.ready, () => false);
        });
      } catch (error) {
        driver.kill();
        // Another program may have taken the port in between: a new one, a few times.
        if (exited && attempt < 3) continue;
        throw error;
      }
      const session = await call(port, 'POST', '/session', { capabilities: { alwaysMatch: {
        'webkitgtk:browserOptions': { binary: MINIBROWSER, args: ['--automation'] } } } });
      const id = session.sessionId;
      const base = `/session/${id}`;
      return {
        version: `WebKitGTK ${session.capabilities.browserVersion}`,
        command: (method, path, body) => call(port, method, base + path, body),
        async stop() {
          await call(port, 'DELETE', base).catch(() => {});
          driver.kill();
          xvfb.kill();
        },
      };
    }
  } catch (error) {
    xvfb.kill();
    throw error;
  }
}
