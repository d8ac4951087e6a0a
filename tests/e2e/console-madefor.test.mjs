// An input reaches only the window it was made for. A key made in one tab for a dialog that another tab closed
// before the key reached the console goes to no other window: handed to the main window's focused control, the
// button that opened the dialog, Enter would open it again. The console's log names the key it dropped.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { readFile } from 'node:fs/promises';
import { join } from 'node:path';
import { DEMO, consoleForTests } from './consoleDemo.mjs';
import { handled } from './consolePages.mjs';
import { holdInput, releaseInput } from './consoleRoad.mjs';

const LOG = join(DEMO, 'data', 'logs', 'vxc.log');
let page;
let context;

consoleForTests({ terminals: 4 }, async (opened) => {
  ({ page, context } = opened);
  await page.waitForSelector('button#add_terminal', { timeout: 20000 });
});

test('a key made in one tab for a dialog another tab closed meanwhile reaches no other window', async () => {
  const other = await context.newPage();
  try {
    await other.goto(await page.evaluate(() => window.vxMirror.newAddress()));
    await other.waitForFunction(() => window.vxMirror && window.vxMirror.ready);
    await page.locator('button#add_terminal').click();
    await page.locator('input#MACValue').waitFor();
    await handled(page);
    await other.locator('input#MACValue').waitFor();
    await handled(other);
    // The second tab's Enter, made in the dialog, is on its way while the first tab closes the dialog.
    await holdInput(other);
    await other.locator('input#MACValue').press('Enter');
    await page.locator('button#addTerminal_cancel').click();
    await page.locator('input#MACValue').waitFor({ state: 'detached' });
    await handled(page);
    assert.ok(await releaseInput(other) >= 1, 'the second tab\'s key was held');
    await handled(other);
    await handled(page);
    assert.equal(await page.locator('input#MACValue').count(), 0, 'the key opened the dialog again from the main window');
    assert.equal(await page.locator('.vx-msgbox').count(), 0);
    const log = await readFile(LOG, 'utf8');
    assert.match(log, /-- INPUT -- Dropped, as its window is gone: input \d+: keydown Enter .*made for window \d+ "Добавить терминал" \(gone\)/);
  } finally {
    await other.close();
  }
});
