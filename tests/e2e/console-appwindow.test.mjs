// Ctrl+Tab and Ctrl+Shift+Tab go round the editor's tab strip. A browser's window keeps those keys for its own
// tabs; Chromium's app window (`chromium --app=ADDRESS`, which the README names for them) has no tabs and passes
// them to the page. Debian's chromium with a window of its own on an X server of its own (Xvfb), the keys real X
// key events (xdotool), as a user's keyboard makes them.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { consoleForTests } from './consoleDemo.mjs';
import { handled, terminalsListed } from './consolePages.mjs';
import { launchChromiumWindow, realPointerAndKeys } from './desktop.mjs';

let page;

consoleForTests({ terminals: 8, launch: (profile, viewport) => launchChromiumWindow(profile, viewport, { app: true }) },
  async (opened) => {
    page = opened.page;
    await terminalsListed(page, 8);
    await realPointerAndKeys(opened.context, page);
  });

// A real key (each step returns once the page has seen its keys go up), and the console's answer to it.
async function realKey(keys) {
  await page.keyboard.press(keys);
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
  await realKey('Control+Tab');
  assert.equal(await chosenTab(), tabs[(at + 1) % tabs.length], 'Ctrl+Tab chose the next tab');
  await realKey('Control+Tab');
  assert.equal(await chosenTab(), tabs[(at + 2) % tabs.length], 'Ctrl+Tab chose the next tab again');
  await realKey('Control+Shift+Tab');
  assert.equal(await chosenTab(), tabs[(at + 1) % tabs.length], 'Ctrl+Shift+Tab chose the tab before');
});
