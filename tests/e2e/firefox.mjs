// Debian's Firefox ESR for the browser tests, driven by puppeteer-core over WebDriver BiDi (no browser download),
// behind the part of playwright's page that the shared steps use (consoleFlows.mjs), so that one set of steps runs
// in both engines.
// It runs with a window, on an X server of its own (Xvfb): the Menu key and Shift+F10 are real X key events
// (xdotool), since Firefox makes its own contextmenu event from the desktop's key and not from a synthetic one.
// Everything else goes over BiDi. Its profile folder is its home too (browserEnvironment of browser.mjs), and its
// prefs keep it off the network.
import { execFile, spawn } from 'node:child_process';
import { createWriteStream } from 'node:fs';
import { join } from 'node:path';
import { promisify } from 'node:util';
import puppeteer from 'puppeteer-core';
import { browserEnvironment } from './browser.mjs';

const FIREFOX = '/usr/bin/firefox-esr';
const run = promisify(execFile);

// Nothing that would go out: updates, telemetry, studies, safe browsing, the captive portal and connectivity
// checks, remote settings. (puppeteer-core sets many of these too.)
const PREFS = {
  'app.update.auto': false,
  'app.update.enabled': false,
  'app.normandy.enabled': false,
  'browser.safebrowsing.malware.enabled': false,
  'browser.safebrowsing.phishing.enabled': false,
  'browser.safebrowsing.downloads.enabled': false,
  'browser.shell.checkDefaultBrowser': false,
  'datareporting.healthreport.uploadEnabled': false,
  'datareporting.policy.dataSubmissionEnabled': false,
  'extensions.update.enabled': false,
  'network.captive-portal-service.enabled': false,
  'network.connectivity-service.enabled': false,
  'network.dns.disablePrefetch': true,
  'network.prefetch-next': false,
  'services.settings.server': 'http://127.0.0.1:9/',
  'toolkit.telemetry.enabled': false,
  'toolkit.telemetry.unified': false,
};

// An X server on a display number it picks itself: several test runs start one at once. It finds a free number
// by its sockets, the one in /tmp shared by every network namespace among them (so it must listen on "local"
// too), and says on its way which numbers were taken.
export function startX(env) {
  return new Promise((resolveX, reject) => {
    const x = spawn('Xvfb', ['-displayfd', '3', '-screen', '0', '1600x1200x24', '-nolisten', 'tcp'],
      { stdio: ['ignore', 'ignore', 'ignore', 'pipe'], env });
    let out = '';
    x.stdio[3].on('data', (chunk) => {
      out += chunk;
      if (out.includes('\n')) resolveX({ x, display: `:${out.trim()}` });
    });
    x.on('error', reject);
    x.on('exit', (code) => reject(new Error(`Xvfb ended (${code})`)));
  });
}

// Key names as playwright writes them ("Shift+F10") → xdotool's ("shift+F10").
const X_KEYS = { Shift: 'shift', Control: 'ctrl', Alt: 'alt', ContextMenu: 'Menu' };
const REAL_KEYS = new Set(['ContextMenu', 'Shift+F10']);

// A browser with a profile folder of its own, as launchBrowser (browser.mjs) gives one: its first page is
// context.pages()[0].
export async function launchFirefox(profile, viewport) {
  const { x, display } = await startX(browserEnvironment(profile));
  // The browser, and xdotool, see the X server above and nothing of the user's session (browser.mjs).
  const xenv = browserEnvironment(profile, display);
  const xdotool = (...args) => run('xdotool', args, { env: xenv });
  let browser;
  try {
    browser = await puppeteer.launch({
      browser: 'firefox', protocol: 'webDriverBiDi', executablePath: FIREFOX, headless: false,
      userDataDir: profile, extraPrefsFirefox: PREFS, args: ['--width=1600', '--height=1200'],
      env: { ...xenv, MOZ_CRASHREPORTER_DISABLE: '1', MOZ_DISABLE_AUTO_SAFE_MODE: '1' },
    });
    // What Firefox says on its way goes to the run's folder (its console's chatter, and why it ended if it did).
    const log = process.env.VXC_E2E_RUN && join(process.env.VXC_E2E_RUN, 'firefox.log');
    if (log) browser.process()?.stderr?.pipe(createWriteStream(log));
    const raw = (await browser.pages())[0] || await browser.newPage();
    await raw.setViewport(viewport);
    // The desktop's keys go to the focused X window, and Firefox takes them into the page once it is the active
    // window: with no window manager, a click of the pointer into the page makes it so. A click Firefox gets
    // while it is still setting its window up is lost, so the click is made again until the page has the focus.
    const { stdout } = await xdotool('search', '--sync', '--onlyvisible', '--class', 'firefox');
    const win = stdout.trim().split('\n')[0];
    for (let i = 0; ; i++) {
      await xdotool('windowfocus', '--sync', win);
      await xdotool('mousemove', '--window', win, '800', '600', 'click', '1');
      const focused = raw.waitForFunction(() => document.hasFocus(), { polling: 50, timeout: 2000 });
      if (await focused.then(() => true, () => false)) break;
      if (i === 30) throw new Error('Firefox\'s page never took the focus');
    }
    const page = playwrightLike(raw, xdotool);
    return {
      pages: () => [page],
      setDefaultTimeout: (ms) => raw.setDefaultTimeout(ms),
      close: async () => {
        await browser.close().catch(() => {});
        x.kill();
      },
    };
  } catch (e) {
    await browser?.close().catch(() => {});
    x.kill();
    throw e;
  }
}

function playwrightLike(raw, xdotool) {
  async function press(key) {
    if (REAL_KEYS.has(key)) {
      // The key is pressed once the page has seen every key of it go up.
      const keys = key.split('+');
      const before = await raw.evaluate(() => {
        if (window.vxTestKeyups === undefined) {
          window.vxTestKeyups = 0;
          addEventListener('keyup', () => { window.vxTestKeyups += 1; }, true);
        }
        return window.vxTestKeyups;
      });
      await xdotool('key', keys.map((k) => X_KEYS[k] ?? k).join('+'));
      await raw.waitForFunction((n) => window.vxTestKeyups >= n, { polling: 20 }, before + keys.length);
      return;
    }
    const keys = key.split('+');
    const last = keys.pop();
    for (const k of keys) await raw.keyboard.down(k);
    await raw.keyboard.press(last);
    for (const k of keys.reverse()) await raw.keyboard.up(k);
  }
  return {
    goto: (url) => raw.goto(url),
    evaluate: (fn, arg) => raw.evaluate(fn, arg),
    waitForFunction: (fn, arg, { timeout, polling } = {}) =>
      raw.waitForFunction(fn, { ...(timeout === undefined ? {} : { timeout }), ...(polling ? { polling } : {}) }, arg),
    on: (event, listener) => raw.on(event, listener),
    setViewportSize: (size) => raw.setViewport(size),
    screenshot: (options) => raw.screenshot(options),
    keyboard: { press, type: (text) => raw.keyboard.type(text) },
    mouse: {
      click: (x, y, options) => raw.mouse.click(x, y, options),
      move: (x, y) => raw.mouse.move(x, y),
      wheel: (deltaX, deltaY) => raw.mouse.wheel({ deltaX, deltaY }),
    },
  };
}
