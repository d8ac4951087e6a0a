// The browser the tests drive: Chromium's headless shell (Debian's chromium-headless-shell), the same engine as
// a user's Chromium without the desktop browser around it, which costs a third of the tests' processor time.
// It draws its scrollbars as a user's browser does (the driver hides them unless told not to).
import { chromium } from 'playwright-core';

const BROWSER = '/usr/bin/chromium-headless-shell';
const FLAGS = ['--no-sandbox', '--disable-gpu', '--disable-background-networking', '--disable-component-update',
  '--disable-sync', '--no-first-run', '--disable-quic'];

// A browser with a profile folder of its own; its first page is context.pages()[0].
export function launchBrowser(profile, viewport) {
  return chromium.launchPersistentContext(profile, {
    executablePath: BROWSER, headless: true, args: FLAGS, ignoreDefaultArgs: ['--hide-scrollbars'], viewport,
  });
}
