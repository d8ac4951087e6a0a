// The boot CD image page of the console in headless chromium: a required address left at 0.0.0.0 is refused,
// then an image with a fixed address, the configurations on the disc, Wi-Fi and a skin is built through the
// save dialog and read back with isoinfo; an existing image is replaced only after the question; a version
// link that cannot be copied stops the next build with its box.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { mkdir, readFile, readdir, stat, symlink, unlink, writeFile } from 'node:fs/promises';
import { join } from 'node:path';
import { BUILD, DEMO, consoleForTests } from './consoleDemo.mjs';
import { generateCdImage, openUtilitiesPane, openUtility } from './consolePages.mjs';

let page;

consoleForTests({ terminals: 4 }, async (opened) => {
  page = opened.page;
  // A skin of the installation's graphic folder: a folder with a menu image.
  await mkdir(join(DEMO, 'data/graphic/demo_skin'), { recursive: true });
  await writeFile(join(DEMO, 'data/graphic/demo_skin/menu.png'), 'demo menu image');
  await openUtilitiesPane(page);
  await openUtility(page, 'cdboot', 'Генератор образов компакт-дисков Varnex ');
});

async function answerBox(button) {
  const box = page.locator('.vx-msgbox');
  await box.waitFor({ timeout: 60000 });
  const text = await box.locator('.vx-box-text').textContent();
  await box.locator('button', { hasText: button }).click();
  await box.waitFor({ state: 'detached' });
  return text;
}

const enabled = (selector) => page.waitForFunction((s) => {
  const e = document.querySelector(s);
  return e && !e.disabled && !e.classList.contains('vx-disabled');
}, selector, { timeout: 10000 });

const isoinfo = (...args) => execFileSync('/usr/bin/isoinfo', args, { encoding: 'latin1' });

test('a boot CD image is built from the page and carries what was chosen', async () => {
  await page.locator('button#radioIPcd').click();
  await enabled('input#clientIP');
  // The terminal's address is required: 0.0.0.0 stops the build before anything is asked.
  await page.locator('button#generatecd').click();
  assert.equal(await answerBox('OK'), 'Нужно указать обязательный параметр "IP терминала".');

  const fill = async (id, text) => {
    const input = page.locator(`input#${id}`);
    await input.fill('');
    await input.pressSequentially(text);
  };
  await fill('clientIP', '192.0.2.60');
  await fill('nameserverIP', '192.0.2.1');
  await page.locator('button#radioConfigCD').click();
  await enabled('table#individualConfigSelect');
  const ticked = page.locator('table#individualConfigSelect button').first();
  const mac = await ticked.getAttribute('mac');
  await ticked.click();
  await page.selectOption('select#networkMedia', 'WiFi Wireless');
  await enabled('input#SSID');
  await fill('SSID', 'office');
  await page.locator('div#skinSelect button[file="demo_skin"]').click();

  const image = join(DEMO, 'boot-cd.iso');
  const done = await generateCdImage(page, image);
  assert.match(await done.textContent(), /boot-cd\.iso/);
  await page.screenshot({ path: join(BUILD, 'e2e-console-cd-image.png') });
  await done.locator('button').first().click();

  assert.ok((await stat(image)).size > 0);
  assert.match(isoinfo('-d', '-i', image), /Volume id: Varnex Boot CD/);
  const files = isoinfo('-f', '-i', image);
  const dotted = mac.replaceAll(':', '.');
  for (const name of ['/BOOT/ISOLINUX.BIN;1', '/BOOT/ISOLINUX.CFG;1', '/CONFIGS/INITRD.VXC;1', '/CONFIGS/CONFIG.VXC;1',
    `/CONFIGS/${dotted}.VXC;1`, '/CONFIGS/MENU.PNG;1']) {
    assert.ok(files.includes(name), `${name} in\n${files}`);
  }
  assert.equal(isoinfo('-i', image, '-x', '/CONFIGS/INITRD.VXC;1'),
    'clientIP = 192.0.2.60\r\nnetmask = 255.255.255.0\r\nnameserverIP = 192.0.2.1\r\nconfig = local\r\n'
    + 'netmedia = wifi\r\nwifi_ssid = office\r\nwifi_channel = 6\r\n');
  assert.match(isoinfo('-i', image, '-x', '/BOOT/ISOLINUX.CFG;1'), /append vxboot=cdrom quiet/);
  assert.equal(isoinfo('-i', image, '-x', '/CONFIGS/MENU.PNG;1'), 'demo menu image');
});

test('an existing image is replaced only after the question, and No keeps the save dialog open', async () => {
  const image = join(DEMO, 'boot-cd.iso');
  await writeFile(image, 'the image made before');
  const dialog = page.locator('.vx-win', { has: page.locator('.vx-file-ok') });
  const question = page.locator('.vx-msgbox', { hasText: 'уже существует' });
  const choose = async () => {
    await dialog.locator('input').last().fill(image);
    await dialog.locator('.vx-file-ok').click();
    await question.waitFor({ timeout: 20000 });
    assert.equal(await question.locator('.vx-caption').textContent(), 'Сохранение образа компакт-диска');
    assert.match(await question.locator('.vx-box-text').textContent(), /boot-cd\.iso уже существует\.\s*Заменить его\?/);
  };
  await page.locator('button#generatecd').click();
  await dialog.waitFor({ timeout: 20000 });
  await choose();
  await page.screenshot({ path: join(BUILD, 'e2e-console-cd-replace-question.png') });
  await question.locator('button', { hasText: 'Нет' }).click();
  await question.waitFor({ state: 'detached' });
  // The dialog is still open on the name; the old image is untouched.
  assert.equal(await dialog.count(), 1);
  assert.match(await dialog.locator('input').last().inputValue(), /boot-cd\.iso$/);
  assert.equal((await readFile(image)).toString(), 'the image made before');

  // Chosen again and replaced: the image is built over the old file.
  await choose();
  await question.locator('button', { hasText: 'Да' }).click();
  const done = page.locator('.vx-msgbox', { hasText: 'Образ компакт-диска сформирован и записан в файл' });
  await done.waitFor({ timeout: 120000 });
  await done.locator('button').first().click();
  await done.waitFor({ state: 'detached' });
  assert.match(isoinfo('-d', '-i', image), /Volume id: Varnex Boot CD/);
});

test('a version link that cannot be copied is refused with a box that names it', async () => {
  // A dangling link among every version's packages: the build stops at the copy, before the save dialog.
  const versions = join(DEMO, 'programs/tftpdroot');
  const links = [];
  for (const entry of await readdir(versions, { withFileTypes: true })) {
    if (!entry.isDirectory()) continue;
    const link = join(versions, entry.name, 'packages', 'firmware.pkg');
    await symlink('missing.pkg', link);
    links.push(link);
  }
  assert.ok(links.length > 0);
  try {
    await page.locator('button#generatecd').click();
    const text = await answerBox('OK');
    assert.match(text, /^Ссылка ".*\\packages\\firmware\.pkg" не скопирована на носитель: она указывает на несуществующий путь "missing\.pkg"\.$/);
    assert.equal(await page.locator('.vx-win', { has: page.locator('.vx-file-ok') }).count(), 0);
  } finally {
    for (const link of links) await unlink(link);
  }
});
