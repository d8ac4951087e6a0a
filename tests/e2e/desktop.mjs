// Debian's chromium as a user runs it on a desktop: a window of its own on an X server of its own (Xvfb), the
// console's page in it, reached by the tests through the DevTools protocol; and, where a test asks for it, the
// pointer and the keys of a user's desktop: real X events (xdotool) in place of the driver's.
import { execFile, spawn } from 'node:child_process';
import { readFile } from 'node:fs/promises';
import { join } from 'node:path';
import { promisify } from 'node:util';
import { chromium } from 'playwright-core';
import { browserEnvironment } from './browser.mjs';
import { startX } from './firefox.mjs';

const run = promisify(execFile);
const pause = (ms) => new Promise((r) => setTimeout(r, ms));

// Started as a user starts it: `chromium ADDRESS` in a browser window, or `chromium --app=ADDRESS` in an app
// window (the driver's own launch would add a page of its own in a browser window), here on a blank page to which
// the test then takes the console's address. The context it returns has `xdotool(...args)`, run on that X server,
// and `window`, the browser's X window. `args`: more of chromium's flags.
export async function launchChromiumWindow(profile, viewport, { app = false, args = [] } = {}) {
  const { x, display } = await startX(browserEnvironment(profile));
  // The window sees the X server above and nothing of the user's session: no session bus (browser.mjs).
  const env = browserEnvironment(profile, display);
  const xdotool = (...args) => run('xdotool', args, { env });
  const browser = spawn('/usr/bin/chromium', ['--no-sandbox', '--disable-gpu', '--disable-background-networking',
    '--disable-component-update', '--disable-sync', '--no-first-run', '--disable-quic', '--no-default-browser-check',
    '--disable-features=Translate,MediaRouter,OptimizationHints', '--password-store=basic',
    `--user-data-dir=${profile}`, '--remote-debugging-port=0', '--window-position=0,0',
    `--window-size=${viewport.width},${viewport.height}`, ...args, app ? '--app=data:text/html,' : 'data:text/html,'],
  { env, stdio: 'ignore' });
  const ended = new Promise((r) => browser.on('exit', r));
  const end = async () => {
    if (browser.exitCode === null && browser.signalCode === null) browser.kill();
    await ended;
    x.kill();
  };
  try {
    const { connected, context, window: win } = await attachChromium(profile, xdotool);
    context.xdotool = xdotool;
    context.window = win;
    // Closed as a user closes it, so that it has ended all its processes, and written its profile, when the
    // profile folder is removed.
    context.close = async () => {
      try {
        const session = await connected.newBrowserCDPSession();
        await session.send('Browser.close').catch(() => {});
        await Promise.race([ended, new Promise((r) => setTimeout(r, 20000).unref())]);
      } finally {
        await end();
      }
    };
    return context;
  } catch (e) {
    await end();
    throw e;
  }
}

// A chromium started with `--remote-debugging-port=0` on the profile folder: its DevTools connection once it has
// written its port, its first context, and its X window, found with `xdotool` (run on its X server).
export async function attachChromium(profile, xdotool) {
  let port = '';
  for (let i = 0; i < 600 && !port; i++) {
    port = (await readFile(join(profile, 'DevToolsActivePort'), 'utf8').catch(() => '')).split('\n')[0];
    if (!port) await pause(100);
  }
  if (!port) throw new Error('chromium opened no DevTools port');
  const connected = await chromium.connectOverCDP(`http://127.0.0.1:${port}`);
  const { stdout } = await xdotool('search', '--sync', '--onlyvisible', '--class', 'chromium');
  return { connected, context: connected.contexts()[0], window: stdout.trim().split('\n').at(-1) };
}

// The desktop's keys go to the focused X window: with no window manager, a click into the page makes it so.
async function focusPage(context, page) {
  const { xdotool, window: win } = context;
  for (let i = 0; ; i++) {
    await xdotool('windowfocus', '--sync', win);
    await xdotool('mousemove', '--window', win, '5', String(Math.round(await page.evaluate(() => outerHeight - innerHeight)) + 5), 'click', '1');
    if (await page.waitForFunction(() => document.hasFocus(), null, { timeout: 2000 }).then(() => true, () => false)) return;
    if (i === 30) throw new Error('the browser window\'s page never took the focus');
  }
}

// Counts of the pointer's and the keys' releases the page has seen, so that a step goes on once its input is in.
const counted = (page) => page.evaluate(() => {
  if (window.vxTestSeen === undefined) {
    window.vxTestSeen = { up: 0, keyup: 0, move: null };
    addEventListener('pointerup', () => { window.vxTestSeen.up += 1; }, true);
    addEventListener('keyup', () => { window.vxTestSeen.keyup += 1; }, true);
    addEventListener('pointermove', (e) => { window.vxTestSeen.move = [e.clientX, e.clientY]; }, true);
  }
  return { ...window.vxTestSeen };
});

// Key names as playwright writes them ("Control+a") → xdotool's ("ctrl+a").
const X_KEYS = { Shift: 'shift', Control: 'ctrl', Alt: 'alt', ContextMenu: 'Menu', ' ': 'space' };

// Gives the page a user's pointer and keyboard: `page.mouse.click`, `page.keyboard.press` and `type` become real X
// events in the browser's window. A click moves the pointer there in a few steps, holds the button as a hand does
// and lets it go (all of it one xdotool process); each step returns once the page has seen its input.
export async function realPointerAndKeys(context, page) {
  const { xdotool, window: win } = context;
  await focusPage(context, page);
  await counted(page);
  // Where the page's top left corner lies in the window, from a move of the pointer the page saw.
  let offset = null;
  for (let i = 0; i < 50 && !offset; i++) {
    await xdotool('mousemove', '--window', win, '300', '400');
    await pause(50);
    const { move } = await counted(page);
    if (move) offset = { x: 300 - move[0], y: 400 - move[1] };
    else await xdotool('mousemove', '--window', win, '310', '410');
  }
  if (!offset) throw new Error('the page saw no move of the pointer');
  let at = { x: 300 - offset.x, y: 400 - offset.y };
  // xdotool's commands for a move onto (x, y) in three steps; one xdotool process runs a move, or a whole click.
  const steps = (x, y) => {
    const args = [];
    for (let step = 1; step <= 3; step++) {
      const px = at.x + ((x - at.x) * step) / 3;
      const py = at.y + ((y - at.y) * step) / 3;
      args.push('mousemove', '--window', win, String(Math.round(px + offset.x)), String(Math.round(py + offset.y)));
    }
    at = { x, y };
    return args;
  };
  const moveTo = async (x, y) => {
    await xdotool(...steps(x, y));
  };
  const click = async (x, y, { button = 'left' } = {}) => {
    const before = (await counted(page)).up;
    const b = button === 'right' ? '3' : button === 'middle' ? '2' : '1';
    await xdotool(...steps(x, y), 'mousedown', b, 'sleep', '0.08', 'mouseup', b);
    await page.waitForFunction((n) => window.vxTestSeen.up > n, before, { timeout: 10000 });
  };
  const press = async (key) => {
    const keys = key === '+' ? ['+'] : key.split('+');
    const before = (await counted(page)).keyup;
    await xdotool('key', '--clearmodifiers', keys.map((k) => X_KEYS[k] ?? k).join('+'));
    await page.waitForFunction((n) => window.vxTestSeen.keyup >= n, before + keys.length, { timeout: 10000 });
  };
  // Letters past ASCII (a Cyrillic folder's name) come as an input method gives them: xdotool types them by
  // remapping a key for each, which an X server under load mixes up.
  const insertText = page.keyboard.insertText.bind(page.keyboard);
  const type = async (text) => {
    for (const run of text.match(/[\x20-\x7e]+|[^\x20-\x7e]+/g) ?? []) {
      if (!/^[\x20-\x7e]/.test(run)) {
        await insertText(run);
        continue;
      }
      const before = (await counted(page)).keyup;
      await xdotool('type', '--delay', '40', '--', run);
      await page.waitForFunction((n) => window.vxTestSeen.keyup >= n, before + run.length, { timeout: 20000 });
    }
  };
  page.mouse.click = click;
  page.mouse.move = moveTo;
  page.keyboard.press = press;
  page.keyboard.type = type;
  return page;
}
