// Every boot medium the real console makes boots a PC: the media are made through the console's pages (the
// wizard's USB disk on the demo stick and its USB image, the boot CD page's image), with the loaders the project
// installs (Debian's SYSLINUX and ISOLINUX, linked into the demo's bin folder), and each is booted in QEMU until
// the demo version's stand-in kernel prints the command line its loader passed and the version it was loaded
// from (its protected-mode part, read from 1 MiB: the whole file was loaded). The USB disk, and the USB image as a
// CD and written to a disk, boot through their UEFI loader too (Debian's OVMF), which the stand-in UEFI program
// proves. The boots run while the next medium is made.
import { test, after } from 'node:test';
import assert from 'node:assert/strict';
import { join } from 'node:path';
import { DEMO, consoleForTests } from './consoleDemo.mjs';
import { answerBox, generateCdImage, handled, openUtilitiesPane, openUtility, panelShows, wizardWindow } from './consolePages.mjs';
import { bootImage } from './qemuBoot.mjs';

const USB_TITLE = 'Загрузочный USB диск для x86 и x64 (UEFI)';
// The stand-in kernel's line: the command line, the initrd's size, the first line of its protected-mode part.
const KERNEL = /VXKERNEL cmdline=\[(.*)\] initrd=(\d+) payload=\[(.*)\]\r?\n/;
const HALTED = /VXKERNEL halted/;

let page;
const boots = [];

consoleForTests({ terminals: 4 }, async (opened) => {
  page = opened.page;
  await page.waitForSelector('button#BOOT_USB', { timeout: 20000 });
});

// A boot started now and checked at the end: its kernel line, or the UEFI program's marker.
function boot(name, options, check) {
  const done = bootImage(options).then((serial) => ({ serial }), (error) => ({ error }));
  boots.push({ name, done, check });
}

function kernelLine(serial) {
  const m = KERNEL.exec(serial);
  assert.ok(m, `the kernel's line in\n${serial}`);
  return { cmdline: m[1], initrd: Number(m[2]), payload: m[3] };
}

async function setField(selector, text) {
  const input = page.locator(selector);
  await input.fill('');
  if (text) await input.pressSequentially(text);
  await page.waitForFunction(([s, t]) => document.querySelector(s)?.value === t, [selector, text]);
}

async function next(kind) {
  await page.locator('button#wizard_next').click();
  await handled(page);
  if (kind) await panelShows(page, kind);
}

test('a USB disk with a fixed address, a hidden setup menu and a setup password boots in BIOS and UEFI mode', async () => {
  await page.locator('button#BOOT_USB').click();
  await wizardWindow(page, USB_TITLE).waitFor({ timeout: 10000 });
  await next(1);
  await page.waitForFunction(() => document.querySelectorAll('widget#disk vx-option').length >= 2, null, { timeout: 10000 });
  await page.locator('widget#disk vx-option#C').click();
  await next(3);
  // A fixed address needs the terminal's own: left empty (0.0.0.0) it is refused, as the boot CD page does.
  await page.locator('button#network_local').click();
  await setField('input#clientIP', '');
  await page.locator('button#wizard_next').click();
  await answerBox(page, /^Нужно указать обязательный параметр "IP терминала"\.$/, 'OK');
  await panelShows(page, 3);
  await setField('input#clientIP', '192.0.2.60');
  await next(4);
  await next(7);
  await page.waitForFunction(() => document.querySelectorAll('widget#version_select vx-option').length === 2);
  await page.locator('button#setup_type_hidesetup').click();
  await page.locator('button#use_password').click();
  await page.locator('input#pass_editValue').pressSequentially('secret', { delay: 20 });
  await page.waitForFunction(() => /^[0-9a-f]{32}$/.test(document.querySelector('input#str_editValue')?.value || ''));
  await page.locator('button#wizard_done').click();
  await answerBox(page, /ВСЕ данные на диске C:\\/, 'Да');
  await page.waitForFunction(() => /готов!/.test(document.querySelector('div#wizardwait div#text')?.textContent || ''),
    null, { timeout: 120000 });
  await page.locator('div#wizardwait button#wizard_endcancel').click();
  await wizardWindow(page, USB_TITLE).waitFor({ state: 'detached', timeout: 10000 });

  const stick = join(DEMO, 'disks', 'usb-stick.img');
  boot('the USB disk (BIOS)', { image: stick, as: 'disk', until: HALTED }, (serial) => {
    const k = kernelLine(serial);
    assert.match(k.cmdline, /^BOOT_IMAGE=packages\/kernel vxboot=usb1 hide_setup quiet$/);
    assert.equal(k.initrd, 0);
    assert.match(k.payload, /^demo kernel \d+\.\d+\.\d+$/);
  });
  boot('the USB disk (UEFI)', { image: stick, as: 'disk', uefi: true, until: /VXEFI started/ }, () => {});
});

test('the USB image boots as a CD and written byte for byte to a disk, in BIOS and UEFI mode', async () => {
  await page.locator('button#BOOT_USB').click();
  await wizardWindow(page, USB_TITLE).waitFor({ timeout: 10000 });
  await page.locator('button#usbiso').click();
  await next(3);
  // The last write's choice of a fixed address is kept, without the address: taken as it stands, it is refused.
  assert.equal(await page.locator('button#network_local').evaluate((b) => b.checked || b.hasAttribute('checked') ||
    b.classList.contains('vx-checked')), true);
  await page.locator('button#wizard_next').click();
  await answerBox(page, /^Нужно указать обязательный параметр "IP терминала"\.$/, 'OK');
  await page.locator('button#network_net').click();
  await next(4);
  await next(7);
  await page.waitForFunction(() => document.querySelectorAll('widget#version_select vx-option').length === 2);
  // The other version than the first: the kernel line names the version the page chose.
  await page.locator('widget#version_select vx-option').nth(1).click();
  const version = (await page.locator('widget#version_select vx-option').nth(1).textContent()).match(/\d+\.\d+\.\d+/)[0];
  await page.locator('button#wizard_done').click();
  const dialog = page.locator('.vx-win', { has: page.locator('.vx-file-ok') });
  await dialog.waitFor({ timeout: 10000 });
  const image = join(DEMO, 'boot-usb.iso');
  await dialog.locator('input').last().fill(image);
  await dialog.locator('.vx-file-ok').click();
  await page.waitForFunction(() => /подготовлен/.test(document.querySelector('div#wizardwait div#text')?.textContent || ''),
    null, { timeout: 120000 });
  await page.locator('div#wizardwait button#wizard_endcancel').click();
  await wizardWindow(page, USB_TITLE).waitFor({ state: 'detached', timeout: 10000 });

  const check = (serial) => {
    const k = kernelLine(serial);
    assert.match(k.cmdline, /^BOOT_IMAGE=KERNEL vxboot=usb1 quiet$/);
    assert.equal(k.payload, `demo kernel ${version}`);
  };
  boot('the USB image (CD)', { image, as: 'cd', until: HALTED }, check);
  boot('the USB image (raw disk)', { image, as: 'disk', until: HALTED }, check);
  boot('the USB image (CD, UEFI)', { image, as: 'cd', uefi: true, until: /VXEFI started/ }, () => {});
  boot('the USB image (raw disk, UEFI)', { image, as: 'disk', uefi: true, until: /VXEFI started/ }, () => {});
});

test('the boot CD page\'s image boots as a CD', async () => {
  await openUtilitiesPane(page);
  await openUtility(page, 'cdboot', 'Генератор образов компакт-дисков Varnex ');
  const image = join(DEMO, 'boot-cd.iso');
  const done = await generateCdImage(page, image);
  await done.locator('button').first().click();
  boot('the boot CD image', { image, as: 'cd', until: HALTED }, (serial) => {
    const k = kernelLine(serial);
    assert.match(k.cmdline, /^BOOT_IMAGE=KERNEL vxboot=cdrom quiet$/);
    assert.equal(k.payload, 'demo kernel 6.2.79');
  });
});

test('every medium boots', async () => {
  const failed = [];
  for (const b of boots) {
    const { serial, error } = await b.done;
    try {
      if (error) throw error;
      b.check(serial);
    } catch (e) {
      failed.push(`${b.name}: ${e.message}`);
    }
  }
  assert.equal(boots.length, 7);
  assert.deepEqual(failed, []);
});

after(async () => { await Promise.all(boots.map((b) => b.done)); });
