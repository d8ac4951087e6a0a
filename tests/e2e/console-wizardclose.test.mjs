// The boot-media wizard closed after a USB image was built, again and again: the close box and Esc given while
// the image tool runs, at different moments of its run, are refused, however late they reach the console, and the
// end page's close button then closes the wizard only; the console never ends by it. The road repeats with the
// image tool slowed down. The same for the main window's close box while the boot CD image's tool runs. The
// page's clock reads a minute behind the machine's (set forward after the browser started): the console tells a
// close given after the tool from one given while it ran all the same.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { access, readFile, rm, writeFile } from 'node:fs/promises';
import { join } from 'node:path';
import { DEMO, consoleForTests } from './consoleDemo.mjs';
import { handled, openUtilitiesPane, openUtility, panelShows, wizardWindow, wrapImageTool } from './consolePages.mjs';

const TITLE = 'Загрузочный USB диск для x86 и x64 (UEFI)';
const LOG = join(DEMO, 'data', 'logs', 'vxc.log');
let page;
let demoExit = null;

consoleForTests({ terminals: 4, clockBehind: 60000 }, async (opened) => {
  page = opened.page;
  opened.exit.then((code) => { demoExit = code; });
  await page.waitForSelector('button#BOOT_USB', { timeout: 20000 });
});

async function toLastPage() {
  for (let i = 0; i < 8; i++) {
    await handled(page);
    await page.waitForFunction(() => document.querySelector('div[panel="panel-wizard7"]')?.hasAttribute('selected') ||
      document.querySelector('button#wizard_next')?.checkVisibility());
    if (await page.evaluate(() => document.querySelector('div[panel="panel-wizard7"]')?.hasAttribute('selected'))) return;
    await page.locator('button#wizard_next').click();
  }
  await panelShows(page, 7);
}

const exists = (f) => access(f).then(() => true, () => false);

// The save dialog that comes within `timeout` answered with `image`, and the image tool (wrapImageTool's) started.
async function saveImageAs(image, started, timeout) {
  const dialog = page.locator('.vx-win', { has: page.locator('.vx-file-ok') });
  await dialog.waitFor({ timeout });
  await dialog.locator('input').last().fill(image);
  await dialog.locator('.vx-file-ok').click();
  for (let i = 0; i < 1200 && !(await exists(started)); i++) await page.waitForTimeout(50);
  assert.ok(await exists(started), 'the image tool started');
}

// The wizard opened, the ISO image chosen, and "Создать" on its last page, saved as `image`: returns the wizard once
// the image tool has started.
async function startImage(image, started) {
  await rm(started, { force: true });
  await rm(image, { force: true });
  await page.locator('button#BOOT_USB').click();
  const wizard = wizardWindow(page, TITLE);
  await wizard.waitFor({ timeout: 10000 });
  await page.locator('button#usbiso').click();
  await toLastPage();
  await page.locator('button#wizard_done').click();
  await saveImageAs(image, started, 10000);
  return wizard;
}

// Each round: the close box and Esc at another moment of the tool's run, some of them racing its end. A close given
// before the writer ended is the writer's and leaves its result; one given after it may close the wizard. Either
// way the end page's close button (where the user sees it) closes only the wizard, and the console runs on.
test('the wizard closed after an image was built, with the close box and Esc given while the tool ran, leaves the console running', async () => {
  const { started, restore } = await wrapImageTool({ seconds: 1.2 });
  const logBefore = await readFile(LOG, 'latin1').catch(() => '');
  const image = join(DEMO, 'closing.iso');
  const main = page.locator('.vx-win', { has: page.locator('button#BOOT_USB') });
  try {
    for (const delay of [0, 400, 800, 1100, 1200, 1300, 1500]) {
      const wizard = await startImage(image, started);
      await page.waitForTimeout(delay);
      // Clicked at once where it is, as a hand clicks: what counts is what the console makes of the click, not the
      // driver's wait until the element would take one (a close box and Esc are given below at once too).
      await wizard.locator('.vx-close').click({ force: true, timeout: 5000 }).catch(() => {});
      await page.keyboard.press('Escape');
      // The result, or the wizard gone by a close given after the writer ended.
      await page.waitForFunction(() => /подготовлен/.test(document.querySelector('div#wizardwait div#text')?.textContent || '') ||
        !document.querySelector('div#wizardwait'), null, { timeout: 120000 });
      // A close given near the writer's end may still be on its way and take the wizard: once the console has
      // settled, the wizard is there or gone for good (a locator's box would wait for a wizard that is gone).
      await handled(page);
      const endCancel = page.locator('div#wizardwait button#wizard_endcancel');
      const box = (await endCancel.count()) ? await endCancel.boundingBox() : null;
      if (box) await page.mouse.click(box.x + box.width / 2, box.y + box.height / 2);
      await wizard.waitFor({ state: 'detached', timeout: 10000 });
      await handled(page);
      // The console runs on: its main page answers.
      await page.locator('button#tools').click();
      await handled(page);
      await page.waitForSelector('widget#utility_widget');
      await page.locator('button#terminals').click();
      await handled(page);
      assert.equal(demoExit, null, `after a close ${delay} ms into the tool's run the console ended`);
      assert.equal(await main.count(), 1);
      assert.equal(await page.locator('.vx-lost').count(), 0);
    }
    assert.equal(await exists(join(DEMO, 'console.exit')), false);
    assert.doesNotMatch((await readFile(LOG, 'latin1').catch(() => '')).slice(logBefore.length), /-- END --/);
  } finally {
    await restore();
    await rm(image, { force: true });
  }
});

// The close box and Esc given while the image tool runs, whose requests are held on their way until the image is
// ready (as on a loaded machine, where a request waits behind others): they were made while the tool ran, so they
// are refused however late they come, and the wizard stays on its end page until its close button is pressed.
test('a close box and Esc given while the tool ran but come after it ended leave the wizard open', async () => {
  const { started, gate, restore } = await wrapImageTool();
  const image = join(DEMO, 'held.iso');
  const held = [];
  let holding = false;
  const hold = (route) => { if (holding) held.push(route); else route.continue(); };
  await page.route('**/input', hold);
  try {
    const wizard = await startImage(image, started);
    await handled(page);
    holding = true;
    await wizard.locator('.vx-close').click();
    await page.keyboard.press('Escape');
    // The close box's request is on its way (Esc's waits behind it) when the tool ends and the image is ready.
    for (let i = 0; i < 200 && !held.length; i++) await page.waitForTimeout(50);
    assert.equal(held.length, 1, 'the close box\'s request is held');
    await writeFile(gate, '');
    await page.waitForFunction(() => /подготовлен/.test(document.querySelector('div#wizardwait div#text')?.textContent || ''),
      null, { timeout: 120000 });
    holding = false;
    for (const route of held.splice(0)) await route.continue();
    await handled(page);
    assert.equal(await wizard.count(), 1, 'the close box and Esc made while the tool ran left the wizard open');
    await page.locator('div#wizardwait button#wizard_endcancel').click();
    await wizard.waitFor({ state: 'detached', timeout: 10000 });
    await handled(page);
    assert.equal(demoExit, null);
    assert.ok(await exists(image), 'the image is made');
  } finally {
    holding = false;
    for (const route of held.splice(0)) await route.continue().catch(() => {});
    await page.unroute('**/input', hold);
    await restore();
    await rm(image, { force: true });
  }
});

// The boot CD image's page: the main window's close box, Esc and a click given while its tool runs, at different
// moments of the run (the last ones racing its end), are refused while it runs (the main window takes no input
// meanwhile); the image is made and the console runs on. Given after the build ended, Esc may close the result's
// box and the click may open the terminals: that is theirs to do.
test('the main window closed while the boot CD image is built leaves the console running and the image made', async () => {
  const { started, restore } = await wrapImageTool({ seconds: 1.2 });
  const logBefore = await readFile(LOG, 'latin1').catch(() => '');
  const image = join(DEMO, 'closing-cd.iso');
  const main = page.locator('.vx-win', { has: page.locator('button#terminals') });
  const done = page.locator('.vx-msgbox', { hasText: 'Образ компакт-диска сформирован и записан в файл' });
  try {
    for (const delay of [0, 600, 1100, 1300]) {
      if (!(await page.locator('button#generatecd').count())) {
        await openUtilitiesPane(page);
        await openUtility(page, 'cdboot', 'Генератор образов компакт-дисков Varnex ');
      }
      await rm(started, { force: true });
      await rm(image, { force: true });
      await page.locator('button#generatecd').click();
      await saveImageAs(image, started, 20000);
      await page.waitForTimeout(delay);
      // At once, as the wizard's close box above.
      await main.locator('.vx-close').first().click({ force: true, timeout: 5000 }).catch(() => {});
      await page.keyboard.press('Escape');
      await page.locator('button#terminals').click({ force: true, timeout: 2000 }).catch(() => {});
      // The build's end: its box (answered here unless Esc did), the image in place, the main window free.
      for (let i = 0; i < 2400; i++) {
        if (await done.isVisible().catch(() => false)) await done.locator('button').first().click().catch(() => {});
        if (await exists(image) && !(await page.locator('.vx-msgbox').count()) &&
          !(await main.evaluate((w) => w.classList.contains('vx-disabled')).catch(() => true))) break;
        await page.waitForTimeout(50);
      }
      await handled(page);
      assert.equal(demoExit, null, `after a close ${delay} ms into the tool's run the console ended`);
      assert.ok(await exists(image), 'the image is made');
      assert.equal(await main.count(), 1);
      assert.equal(await page.locator('.vx-lost').count(), 0);
    }
    assert.doesNotMatch((await readFile(LOG, 'latin1').catch(() => '')).slice(logBefore.length), /-- END --/);
  } finally {
    await restore();
    await rm(image, { force: true });
  }
});
