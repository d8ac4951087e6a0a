// The boot-media wizard in the real console, started as scripts/demo starts it: both modes, every page, the
// page checks, the drive list over the demo's disk images and the confirmation of the chosen disk.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { readFile, rename, writeFile } from 'node:fs/promises';
import { join } from 'node:path';
import { BUILD, DEMO, consoleForTests } from './consoleDemo.mjs';
import { answerBox, panelShows, wizardWindow } from './consolePages.mjs';

let page;

const USB_TITLE = 'Загрузочный USB диск для x86 и x64 (UEFI)';
const SD_TITLE = 'Загрузочная SD карта для Raspberry Pi';

async function shot(name) {
  await page.screenshot({ path: join(BUILD, `e2e-wizard-${name}.png`) });
}

// The console polls the manifest: it must never see one half written.
async function replaceFile(path, text) {
  await writeFile(`${path}.new`, text);
  await rename(`${path}.new`, path);
}

async function setField(selector, value) {
  const input = page.locator(selector);
  await input.fill(value);
  await page.waitForFunction(([s, v]) => document.querySelector(s)?.value === v, [selector, value]);
}

consoleForTests({ terminals: 6 }, async (opened) => {
  page = opened.page;
  await page.waitForSelector('button#BOOT_USB');
});

test('the USB wizard opens from its button over a disabled main window', async () => {
  await page.locator('button#BOOT_USB').click();
  await wizardWindow(page, USB_TITLE).waitFor();
  await panelShows(page, 2);
  assert.equal(await page.locator('#usbboot.vx-checked, #usbboot[checked]').count() >= 1, true);
  await page.waitForFunction(() => [...document.querySelectorAll('.vx-win')].some((w) => w.classList.contains('vx-disabled')));
  await shot('usb-type');
});

test('the disk page lists the removable demo disks and refuses a disk that is not FAT', async () => {
  await page.locator('button#wizard_next').click();
  await panelShows(page, 1);
  // The demo's sticks and card; the fixed disk, the server's own disk and the empty reader are not offered.
  await page.waitForFunction(() => document.querySelectorAll('widget#disk vx-option').length === 3);
  assert.equal(await page.locator('b#disktext').textContent(), 'Выберите диск:');
  const ids = await page.locator('widget#disk vx-option').evaluateAll((os) => os.map((o) => o.id));
  assert.deepEqual(ids, ['C', 'D', 'E']);
  assert.match(await page.locator('widget#disk vx-option#C').textContent(), /C:\\DEMOSTICK7\.81 GB/);
  await shot('usb-disk');
  await page.locator('widget#disk vx-option#E').click();
  await page.locator('button#wizard_next').click();
  await answerBox(page, /You should format disk to FAT or FAT32 at first\./, 'OK');
  await panelShows(page, 1);
  await page.locator('widget#disk vx-option#C').click();
  await page.locator('button#wizard_next').click();
  await panelShows(page, 3);
});

test('the network page checks static addresses before it is left', async () => {
  await page.locator('button#network_local').click();
  await setField('input#clientIP', '192.0.2.300');
  await shot('usb-network');
  await page.locator('button#wizard_next').click();
  await answerBox(page, /IP терминала: incorrect\./, 'OK');
  await panelShows(page, 3);
  await setField('input#clientIP', '192.0.2.30');
  await page.locator('button#wizard_next').click();
  await panelShows(page, 4);
});

test('local configuration files add their page; the version page shows the password digest', async () => {
  await shot('usb-config-source');
  await page.locator('button#config_local').click();
  await page.locator('button#wizard_next').click();
  await panelShows(page, 5);
  assert.ok(await page.locator('select#configSelect option').count() >= 6);
  await shot('usb-config-files');
  await page.locator('button#wizard_next').click();
  await panelShows(page, 7);
  await page.waitForFunction(() => document.querySelectorAll('widget#version_select vx-option').length === 2);
  await page.locator('button#use_password').click();
  await page.locator('input#pass_editValue').pressSequentially('secret', { delay: 20 });
  await page.waitForFunction(() => /^[0-9a-f]{32}$/.test(document.querySelector('input#str_editValue')?.value || ''));
  await shot('usb-version');
});

test('the writer names the disk the list shows, with its device, and the wizard closes', async () => {
  // Back to the disk page, choose the card, back to the first page (never checked), then the last tab.
  await page.locator('div[panel="panel-wizard1"]').click();
  await panelShows(page, 1);
  await page.locator('widget#disk vx-option#D').click();
  await page.locator('button#wizard_back').click();
  await panelShows(page, 2);
  await page.locator('div[panel="panel-wizard7"]').click();
  await panelShows(page, 7);
  await page.locator('button#wizard_done').click();
  const text = await answerBox(page, /ВСЕ данные на диске D:\\ \(.*sd-card\.img, Demo SD Card, 3\.71 GB\)/, 'Нет');
  assert.doesNotMatch(text, /usb-stick/);
  await page.locator('button#wizard_cancel').click();
  await wizardWindow(page, USB_TITLE).waitFor({ state: 'detached' });
  await page.waitForFunction(() => ![...document.querySelectorAll('.vx-win')].some((w) => w.classList.contains('vx-disabled')));
});

test('the SD card wizard walks its own pages', async () => {
  await page.locator('button#BOOT_pi').click();
  await wizardWindow(page, SD_TITLE).waitFor();
  await panelShows(page, 1);
  await page.waitForFunction(() => document.querySelectorAll('widget#disk vx-option').length === 3);
  await shot('sd-disk');
  // The USB stick is pulled and plugged again: the list follows within a second; the others keep their letters.
  const manifestPath = join(DEMO, 'disks', 'manifest');
  const manifest = await readFile(manifestPath, 'utf8');
  await replaceFile(manifestPath, manifest.replace(/^removable usb-stick\.img.*$/m, ''));
  await page.waitForFunction(() => [...document.querySelectorAll('widget#disk vx-option')].map((o) => o.id).join() === 'D,E');
  await replaceFile(manifestPath, manifest);
  await page.waitForFunction(() => [...document.querySelectorAll('widget#disk vx-option')].map((o) => o.id).join() === 'C,D,E');
  // All disks, after the warning: the fixed disk joins; the server's own disk never does.
  await page.locator('button#show_alldisks').click();
  await answerBox(page, /Показать все диски\?/, 'Да');
  await page.waitForFunction(() => [...document.querySelectorAll('widget#disk vx-option')].map((o) => o.id).join() === 'C,D,E,F');
  assert.match(await page.locator('widget#disk vx-option#F').textContent(), /DATA/);
  await shot('sd-all-disks');
  await page.locator('widget#disk vx-option#D').click();
  await page.locator('button#wizard_next').click();
  await panelShows(page, 3);
  assert.match(await page.locator('button#network_local').textContent(), /на SD карте/);
  await shot('sd-network');
  await page.locator('button#wizard_next').click();
  await panelShows(page, 4);
  await shot('sd-config-source');
  await page.locator('button#wizard_next').click();
  await panelShows(page, 6);
  assert.equal(await page.locator('select#config_resolution option').count(), 8);
  await shot('sd-additional');
  await page.locator('button#wizard_next').click();
  await panelShows(page, 7);
  await page.waitForFunction(() => document.querySelectorAll('widget#version_select vx-option').length === 2);
  assert.match(await page.locator('div#gen_caption').textContent(), /Записать на SD карту!/);
  await shot('sd-version');
  await page.locator('button#wizard_cancel').click();
  await wizardWindow(page, SD_TITLE).waitFor({ state: 'detached' });
});
