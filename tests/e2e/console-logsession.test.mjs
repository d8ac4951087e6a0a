// The log session of a terminal in the real console started as the demo starts it: the log pane's start
// button asks the terminal (TCP 779) for its log, the lines stream into the drawn log, and the button stays
// disabled while the session runs.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { join } from 'node:path';
import { BUILD, consoleForTests } from './consoleDemo.mjs';
import { logViewText, waitForLogView } from './consolePages.mjs';

// The demo's first new terminal streams its log from 192.0.2.2.
const MAC = '02:56:58:00:01:00';
let page;

const logText = () => logViewText(page);
const waitForLog = (pattern, timeout = 20000) => waitForLogView(page, pattern, timeout);

consoleForTests({}, async (opened) => {
  page = opened.page;
});

test('the start button streams the terminal\'s log and stays disabled while the session runs', async () => {
  // The terminal must have answered from its address first (its hello: a service's line about that address
  // makes the row before, without the host).
  const row = page.locator(`widget#terminals_widget > vx-option[tlgid="${MAC}"]`, { hasText: '192.0.2.2' })
    .filter({ hasText: 'new-term' });
  await row.waitFor({ timeout: 40000 });
  await row.click();
  await page.waitForSelector(`div#main_tabs[tlgid="${MAC}"]`, { timeout: 10000 });
  await page.locator('div[panel="panel-logs"]').click();
  const start = page.locator('button#terminals_logStart');
  await start.waitFor({ state: 'visible', timeout: 10000 });
  assert.equal(await start.isDisabled(), false);
  await start.click();
  await waitForLog(/terminal log line 1\b/);
  await waitForLog(/terminal log line 3\b/);
  assert.equal(await start.isDisabled(), true);
  await page.screenshot({ path: join(BUILD, 'e2e-console-log-session.png') });
  assert.doesNotMatch(await logText(), /Не удалось подключиться/);
});
