// Ctrl+Tab and Ctrl+Shift+Tab go round the editor's tab strip. A browser's window keeps those keys for its own
// tabs; Chromium's app window (`chromium --app=ADDRESS`, which the README names for them) has no tabs and passes
// them to the page. Debian's chromium with a window of its own on an X server of its own (Xvfb), the keys real X
// key events (xdotool), as a user's keyboard makes them.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { execFile, spawn } from 'node:child_process';
import { readFile } from 'node:fs/promises';
import { join } from 'node:path';
import { promisify } from 'node:util';
import { chromium } from 'playwright-core';
import { consoleForTests } from './consoleDemo.mjs';
import { handled, terminalsListed } from './consolePages.mjs';
import { browserEnvironment } from './browser.mjs';
import { startX } from './firefox.mjs';

const run = promisify(execFile);
let page;
let xdotool;

// Debian's chromium in an app window, started as a user starts it (`chromium --app=...`: the driver's own launch
// would add a page of its own in a browser window), here on a blank page to which the test then takes the
// console's address (the window stays an app window); the test reaches it through the DevTools protocol.
async function launchAppWindow(profile, viewport) {
  const { x, display } = await startX(browserEnvironment(profile));
  // The window sees the X server above and nothing of the user's session: no session bus (browser.mjs).
  const env = browserEnvironment(profile, display);
  xdotool = (...args) => run('xdotool', args, { env });
  const browser = spawn('/usr/bin/chromium', ['--no-sandbox', '--disable-gpu', '--disable-background-networking',
    '--disable-component-update', '--disable-sync', '--no-first-run', '--disable-quic', '--no-default-browser-check',
    `--user-data-dir=${profile}`, '--remote-debugging-port=0', `--window-size=${viewport.width},${viewport.height}`,
    '--app=data:text/html,'], { env, stdio: 'ignore' });
  const ended = new Promise((r) => browser.on('exit', r));
  const end = async () => {
    if (browser.exitCode === null && browser.signalCode === null) browser.kill();
    await ended;
    x.kill();
  };
  try {
    let port = '';
    for (let i = 0; i < 600 && !port; i++) {
      port = (await readFile(join(profile, 'DevToolsActivePort'), 'utf8').catch(() => '')).split('\n')[0];
      if (!port) await new Promise((r) => setTimeout(r, 100));
    }
    if (!port) throw new Error('chromium opened no DevTools port');
    const connected = await chromium.connectOverCDP(`http://127.0.0.1:${port}`);
    const context = connected.contexts()[0];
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

consoleForTests({ terminals: 8, launch: launchAppWindow }, async (opened) => {
  page = opened.page;
  await terminalsListed(page, 8);
  // The desktop's keys go to the focused X window: with no window manager, a click into the page makes it so.
  const { stdout } = await xdotool('search', '--sync', '--onlyvisible', '--class', 'chromium');
  const win = stdout.trim().split('\n').at(-1);
  for (let i = 0; ; i++) {
    await xdotool('windowfocus', '--sync', win);
    await xdotool('mousemove', '--window', win, '5', '5', 'click', '1');
    if (await page.waitForFunction(() => document.hasFocus(), null, { timeout: 2000 }).then(() => true, () => false)) break;
    if (i === 30) throw new Error('the app window\'s page never took the focus');
  }
});

// A real key, pressed once the page has seen each of its keys go up.
async function realKey(keys) {
  const before = await page.evaluate(() => {
    if (window.vxTestKeyups === undefined) {
      window.vxTestKeyups = 0;
      addEventListener('keyup', () => { window.vxTestKeyups += 1; }, true);
    }
    return window.vxTestKeyups;
  });
  await xdotool('key', '--clearmodifiers', keys);
  await page.waitForFunction((n) => window.vxTestKeyups >= n, before + keys.split('+').length);
  await handled(page);
}

const chosenTab = () => page.evaluate(() => document.querySelector('div#main_tabs [panel][selected]')?.getAttribute('panel'));
const shownTabs = () => page.locator('div#main_tabs [panel]').evaluateAll((all) =>
  all.filter((t) => t.checkVisibility() && !t.classList.contains('vx-disabled')).map((t) => t.getAttribute('panel')));

test('in an app window Ctrl+Tab and Ctrl+Shift+Tab reach the page and go round the editor\'s tabs', async () => {
  const row = page.locator('widget#terminals_widget > vx-option[tlgid]:not([tlgid^="FF:FF:FF:FF:FF"])').first();
  await row.click();
  await page.waitForSelector(`div#main_tabs[tlgid="${await row.getAttribute('tlgid')}"]`, { timeout: 20000 });
  await handled(page);
  // The keys go round the strip from anywhere in the editor: the focus is put on its strip.
  await page.locator('div#main_tabs [panel][selected]').click();
  await handled(page);
  const tabs = await shownTabs();
  const first = await chosenTab();
  const at = tabs.indexOf(first);
  assert.ok(at >= 0 && tabs.length > 2, JSON.stringify({ tabs, first }));
  await realKey('ctrl+Tab');
  assert.equal(await chosenTab(), tabs[(at + 1) % tabs.length], 'Ctrl+Tab chose the next tab');
  await realKey('ctrl+Tab');
  assert.equal(await chosenTab(), tabs[(at + 2) % tabs.length], 'Ctrl+Tab chose the next tab again');
  await realKey('ctrl+shift+Tab');
  assert.equal(await chosenTab(), tabs[(at + 1) % tabs.length], 'Ctrl+Shift+Tab chose the tab before');
});
