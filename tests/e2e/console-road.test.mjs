// A new user's road through the console, as it ended the console by itself before: options switched off in the
// DHCP option editor and saved, saves refused for want of rights (a terminal's configuration, a router file of the
// interfaces page, the DHCP ranges, a terminal's version) with the next terminal chosen over an unsaved edit, then
// a USB image made by the boot-media wizard while its close box and Esc are given, and the wizard closed from its
// end page. The console runs on after each round: its main window closes only when its user closes it.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { access, chmod, readdir, readFile, readlink, rm, symlink, writeFile } from 'node:fs/promises';
import { existsSync } from 'node:fs';
import { join } from 'node:path';
import { DEMO, consoleForTests, shellWord } from './consoleDemo.mjs';
import { handled, lit, openUtilitiesPane, openUtility, panelShows, storedConfig, terminalFolder, terminalsListed,
  wizardWindow } from './consolePages.mjs';

const TITLE = 'Загрузочный USB диск для x86 и x64 (UEFI)';
const LOG = join(DEMO, 'data', 'logs', 'vxc.log');
let page;
let demoExit = null;

consoleForTests({ terminals: 24 }, async (opened) => {
  page = opened.page;
  opened.exit.then((code) => { demoExit = code; });
  await terminalsListed(page, 30);
});

const exists = (f) => access(f).then(() => true, () => false);

// Runs the step with the file or folder made immutable (as a read-only disk would be for root).
async function unwritable(paths, step) {
  for (const p of paths) execFileSync('chattr', ['+i', p]);
  try {
    return await step();
  } finally {
    for (const p of paths) execFileSync('chattr', ['-i', p]);
  }
}

// A listed terminal whose configuration has monitor-2 screens and another one with a configuration, by folder name.
async function twoTerminals() {
  let m2 = null;
  let other = null;
  for (const name of (await readdir(join(DEMO, 'data', 'terminals'))).sort()) {
    const folder = join(DEMO, 'data', 'terminals', name);
    if (!/^00\.1A\.2B/i.test(name) || existsSync(join(folder, 'hidden')) || !existsSync(join(folder, 'config.vxc'))) continue;
    const mac = name.replaceAll('.', ':').toUpperCase();
    if (!m2 && /^M2_next screen/m.test(await storedConfig(mac))) m2 = mac;
    else if (!other) other = mac;
  }
  return [other, m2];
}

// Answers the box that comes, whose text must match the pattern, with the button, then every box that follows it
// with its first button; returns their texts.
async function answerBoxes(pattern, button) {
  const box = page.locator('.vx-msgbox');
  await box.first().waitFor();
  const texts = [];
  for (let first = true; await box.count(); first = false) {
    const text = await box.first().locator('.vx-box-text').textContent();
    texts.push(text);
    if (first) assert.match(text, pattern);
    const answer = first ? box.first().locator('button', { hasText: button }) : box.first().locator('button').first();
    await answer.click();
    await handled(page);
  }
  return texts;
}

async function select(mac) {
  const row = page.locator(`vx-option[tlgid="${mac}"]`);
  await row.scrollIntoViewIfNeeded();
  await row.click();
}

async function showTab(panel) {
  await page.locator(`div[panel="${panel}"]`).click();
  await page.waitForFunction((p) => document.querySelector(`div[panel="${p}"]`)?.hasAttribute('selected'), panel);
  await handled(page);
}

// The image tool of the bin folder slowed down: `started` is made once it runs; `restore` puts the link back.
async function slowImageTool(seconds) {
  const tool = join(DEMO, 'programs', 'bin', 'mkisofs');
  const target = await readlink(tool);
  const started = join(DEMO, 'mkisofs-started');
  await rm(tool);
  await writeFile(tool, `#!/bin/sh\ntouch ${shellWord(started)}\nsleep ${seconds}\nexec ${shellWord(target)} "$@"\n`);
  await chmod(tool, 0o755);
  return { started, restore: async () => { await rm(tool, { force: true }); await symlink(target, tool); } };
}

async function toLastPage() {
  for (let i = 0; i < 8; i++) {
    await handled(page);
    if (await page.evaluate(() => document.querySelector('div[panel="panel-wizard7"]')?.hasAttribute('selected'))) return;
    await page.locator('button#wizard_next').click();
  }
  await panelShows(page, 7);
}

// The console is there and answers its main page; it never wrote an end to its log.
async function stillRunning(logBefore, what) {
  await handled(page);
  await page.locator('button#tools').click();
  await page.waitForSelector('widget#utility_widget');
  await page.locator('button#terminals').click();
  await handled(page);
  assert.equal(demoExit, null, `the console ended after ${what}`);
  assert.equal(await page.locator('.vx-lost').count(), 0, `the page lost the console after ${what}`);
  assert.doesNotMatch((await readFile(LOG, 'latin1').catch(() => '')).slice(logBefore.length), /-- END --/, what);
}

test('the road of failed saves and a USB image built with its close given meanwhile leaves the console running', async () => {
  const logBefore = await readFile(LOG, 'latin1').catch(() => '');
  const [first, second] = await twoTerminals();
  assert.ok(first && second, 'a terminal with monitor-2 screens and another');

  // 1. The DHCP option editor of a terminal: a row that is not the selected one switched off, and saved.
  await select(first);
  await page.waitForSelector(`div#main_tabs[tlgid="${first}"]`);
  await showTab('panel-dhcp');
  await page.locator('button#terminals_dhcp_new').click();
  const editor = page.locator('.vx-win', { has: page.locator('.vx-caption', { hasText: `DHCP параметры терминала ${first}` }) });
  await editor.waitFor();
  await editor.locator('table#dhcp_options tr[num="67"]').click();
  await handled(page);
  const other = editor.locator('table#dhcp_options tr:not([num="67"]) button[type="checkbox"].vx-checked').first();
  await other.click();
  await handled(page);
  await editor.locator('button#options_apply').click();
  await handled(page);
  if (await page.locator('.vx-msgbox').count()) await answerBoxes(/./, 'Да');
  await editor.locator('button#options_cancel').click();
  await editor.waitFor({ state: 'detached' });
  await handled(page);

  // 2. A terminal whose configuration cannot be written: an edit on the second monitor's tab is refused and told,
  // and choosing another terminal asks about the edit.
  await select(second);
  await page.waitForSelector(`div#main_tabs[tlgid="${second}"]`);
  await handled(page);
  await showTab('panel-workplace2');
  await unwritable([terminalFolder(second)], async () => {
    await page.waitForSelector('div#M2_panels', { state: 'visible' });
    await page.locator('button#M2_add_screen').click();
    await lit(page, 'M2_save_screens_config', true);
    await handled(page);
    await page.locator('button#M2_save_screens_config').click();
    await answerBoxes(/Невозможно сохранить/, 'OK');
    await handled(page);
    await select(first);
    await answerBoxes(/./, 'Нет');
    await page.waitForSelector(`div#main_tabs[tlgid="${first}"]`);
    await handled(page);
  });

  // 3. The interfaces page's router file, the DHCP ranges and a terminal's version file cannot be written: each
  // save says so.
  await openUtilitiesPane(page);
  const dhcp = join(DEMO, 'data', 'dhcp');
  await unwritable([dhcp], async () => {
    await openUtility(page, 'interfaces', 'Интерфейсы');
    const router = page.locator('input[name=routerIP]').first();
    await router.waitFor();
    await page.locator('button#radioInterfacesList').click();
    await page.waitForFunction(() => !document.querySelector('button[name=interfaceIP]').disabled);
    const tick = page.locator('button[name=interfaceIP]').first();
    if ((await tick.getAttribute('aria-checked')) !== 'true') await tick.click();
    await page.locator('button[name=defaultRouter]').first().click();
    await handled(page);
    await router.fill('192.0.2.9');
    await page.locator('button#saveInterfaces').click();
    (await answerBoxes(/./, 'OK'));

    await openUtility(page, 'dhcpranges', 'Диапазоны IP-адресов DHCP');
    await page.locator('select#iterfacesList[num=new]').selectOption({ label: '192.0.2.1' });
    await page.waitForFunction(() => [...document.querySelectorAll('input#lastip_editValue')].some((i) => i.value === '192.0.2.254'));
    await page.locator('input#firstip_editValue').last().fill('192.0.2.100');
    await page.locator('input#lastip_editValue').last().fill('192.0.2.150');
    await page.locator('button#saveRanges').click();
    (await answerBoxes(/./, 'OK'));
  });
  await openUtility(page, 'versions', 'Версии терминалов');
  const boxes = page.locator('table#terminalsVersions_list button#versionTerminal');
  await boxes.first().waitFor();
  const mac = await boxes.evaluateAll((list) => list.find((b) => b.getAttribute('version') !== '7.1.15')?.getAttribute('tlgid'));
  assert.ok(mac, 'a terminal on another version');
  await unwritable([terminalFolder(mac)], async () => {
    await boxes.and(page.locator(`[tlgid="${mac}"]`)).click();
    await page.selectOption('select#version_change_to', '7.1.15');
    await page.locator('button#changeToVersion').click();
    (await answerBoxes(/Установить на 1 терминале/, 'OK'));
  });
  await page.locator('button#terminals').click();
  await handled(page);
  await stillRunning(logBefore, 'the failed saves');

  // 4. The USB image: its tool takes six seconds; the close box and Esc given meanwhile, at several moments of its
  // run, leave the wizard open; "Закрыть" on its end page closes the wizard alone. The second round writes over the
  // image of the first (the save dialog asks first).
  const { started, restore } = await slowImageTool(6);
  const image = join(DEMO, 'road.iso');
  try {
    await rm(image, { force: true });
    for (const delay of [0, 2500, 4500]) {
      await rm(started, { force: true });
      await page.locator('button#BOOT_USB').click();
      const wizard = wizardWindow(page, TITLE);
      await wizard.waitFor({ timeout: 10000 });
      await page.locator('button#usbiso').click();
      await toLastPage();
      await page.locator('button#wizard_done').click();
      const dialog = page.locator('.vx-win', { has: page.locator('.vx-file-ok') });
      await dialog.waitFor({ timeout: 10000 });
      await dialog.locator('input').last().fill(image);
      await dialog.locator('.vx-file-ok').click();
      if (await exists(image)) await answerBoxes(/уже существует/, 'Да');
      for (let i = 0; i < 1200 && !(await exists(started)); i++) await page.waitForTimeout(50);
      assert.ok(await exists(started), 'the image tool started');
      await page.waitForTimeout(delay);
      await wizard.locator('.vx-close').click({ timeout: 5000 });
      // As a desktop's close box, the frame's takes no focus: a later Space or Enter cannot press it.
      assert.equal(await page.evaluate(() => document.activeElement?.classList.contains('vx-close')), false);
      await page.keyboard.press('Escape');
      await page.waitForFunction(() => /подготовлен/.test(document.querySelector('div#wizardwait div#text')?.textContent || ''),
        null, { timeout: 120000 });
      await handled(page);
      assert.equal(await wizard.count(), 1, `the close box and Esc given ${delay} ms into the tool's run leave the wizard open`);
      await wizard.locator('div#wizardwait button#wizard_endcancel').click();
      await wizard.waitFor({ state: 'detached', timeout: 10000 });
      await stillRunning(logBefore, `the wizard closed from its end page (close given ${delay} ms into the tool's run)`);
    }
  } finally {
    await restore();
    await rm(image, { force: true });
  }
});
