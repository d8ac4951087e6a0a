// The boot media writers in the real console, started as scripts/demo starts it: a bootable USB disk, a USB
// image and a Raspberry Pi SD card made from the browser onto the demo's disk images, each checked with the
// system's own tools.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { execFile, spawn } from 'node:child_process';
import { promisify } from 'node:util';
import { readlink, readFile, rm, symlink, writeFile, chmod, access } from 'node:fs/promises';
import { join } from 'node:path';
import { BUILD, DEMO, consoleForTests, shellWord } from './consoleDemo.mjs';
import { answerBox, handled, panelShows, wizardWindow } from './consolePages.mjs';

const run = promisify(execFile);
const mtoolsEnv = { ...process.env, MTOOLS_SKIP_CHECK: '1' };
const PARTITION = '@@1048576'; // the demo's disks have their volume at 1 MiB

let page;

// Notes whether the page ever showed the please-wait block without the pages and before the result.
async function watchWaitBlock() {
  await page.evaluate(() => {
    window.vxSawWait = false;
    const look = () => {
      const wait = document.querySelector('div#wizardwait');
      const tabs = document.querySelector('div#tabs');
      if (!wait || !tabs) return;
      const shown = getComputedStyle(wait).display !== 'none' && getComputedStyle(tabs).display === 'none';
      if (shown && !/готов|подготовлен/.test(wait.textContent)) window.vxSawWait = true;
    };
    new MutationObserver(look).observe(document.body, { subtree: true, childList: true, attributes: true, characterData: true });
  });
}

async function toLastPage(diskId) {
  for (let i = 0; i < 8; i++) {
    // The console has taken the last click, and the page shows the last panel or a way on.
    await handled(page);
    await page.waitForFunction(() => document.querySelector('div[panel="panel-wizard7"]')?.hasAttribute('selected') ||
      document.querySelector('button#wizard_next')?.checkVisibility());
    const last = await page.evaluate(() => document.querySelector('div[panel="panel-wizard7"]')?.hasAttribute('selected'));
    if (last) return;
    if (await page.evaluate(() => document.querySelector('div[panel="panel-wizard1"]')?.hasAttribute('selected'))) {
      await page.waitForFunction(() => document.querySelectorAll('widget#disk vx-option').length >= 2, null, { timeout: 10000 });
      await page.locator(`widget#disk vx-option#${diskId}`).click();
    }
    await page.locator('button#wizard_next').click();
  }
  await panelShows(page, 7);
}

async function closeWizard(title) {
  await page.locator('div#wizardwait button#wizard_endcancel').click();
  await wizardWindow(page, title).waitFor({ state: 'detached', timeout: 10000 });
}

consoleForTests({ terminals: 4 }, async (opened) => {
  page = opened.page;
  await page.waitForSelector('button#BOOT_USB', { timeout: 20000 });
});

test('a bootable USB disk is written onto the demo stick', async () => {
  const title = 'Загрузочный USB диск для x86 и x64 (UEFI)';
  await page.locator('button#BOOT_USB').click();
  await wizardWindow(page, title).waitFor({ timeout: 10000 });
  await toLastPage('C');
  await page.locator('button#setup_type_hidesetup').click();
  await watchWaitBlock();
  await page.locator('button#wizard_done').click();
  await answerBox(page, /ВСЕ данные на диске C:\\ \(.*usb-stick\.img/, 'Да');
  await page.waitForFunction(() => /USB диск с операционной системой тонких клиентов Varnex готов!/.test(
    document.querySelector('div#wizardwait div#text')?.textContent || ''), null, { timeout: 120000 });
  assert.equal(await page.evaluate(() => window.vxSawWait), true);
  await page.screenshot({ path: join(BUILD, 'e2e-writers-usb-done.png') });
  await closeWizard(title);
  const stick = join(DEMO, 'disks', 'usb-stick.img');
  const { stdout: listing } = await run('mdir', ['-b', '-a', '-/', '-i', stick + PARTITION, '::/'], { env: mtoolsEnv });
  for (const f of ['::/ldlinux.sys', '::/syslinux.cfg', '::/packages/kernel', '::/configs/initrd.vxc', '::/EFI/BOOT/grub.cfg']) {
    assert.ok(listing.includes(f), `${f} in\n${listing}`);
  }
  const { stdout: cfg } = await run('mtype', ['-i', stick + PARTITION, '::/syslinux.cfg'], { env: mtoolsEnv });
  assert.match(cfg, /append vxboot=usb1 hide_setup quiet/);
  const { stdout: table } = await run('sfdisk', ['-d', stick]);
  assert.match(table, /bootable/);
  // The medium was staged in the demo's own temporary folder: consoles side by side (the browser test files run
  // in parallel) never stage into one folder and write each other's files.
  const staged = join(DEMO, 'tmp', `varnex-${process.getuid()}`, 'varnex_medium', 'syslinux.cfg');
  assert.equal(await access(staged).then(() => true, () => false), true, staged);
});

test('a USB image is built where the save dialog says', async () => {
  const title = 'Загрузочный USB диск для x86 и x64 (UEFI)';
  await page.locator('button#BOOT_USB').click();
  await wizardWindow(page, title).waitFor({ timeout: 10000 });
  await page.locator('button#usbiso').click();
  await toLastPage('C');
  await page.locator('button#wizard_done').click();
  const dialog = page.locator('.vx-win', { has: page.locator('.vx-file-ok') });
  await dialog.waitFor({ timeout: 10000 });
  const target = join(DEMO, 'varnex-usb.iso');
  await dialog.locator('input').last().fill(target);
  await dialog.locator('.vx-file-ok').click();
  await page.waitForFunction(() => /ISO образ с операционной системой/.test(
    document.querySelector('div#wizardwait div#text')?.textContent || ''), null, { timeout: 120000 });
  assert.ok((await page.locator('div#wizardwait div#text').textContent()).includes(target));
  assert.equal(await page.locator('div#wizardwait div#text a', { hasText: 'приложение Rufus' }).count(), 1);
  await page.screenshot({ path: join(BUILD, 'e2e-writers-iso-done.png') });
  await closeWizard(title);
  const { stdout: info } = await run('isoinfo', ['-d', '-i', target]);
  assert.match(info, /Volume id: Varnex Boot USB/);
  assert.match(info, /El Torito/);
  const { stdout: files } = await run('isoinfo', ['-f', '-i', target]);
  assert.match(files, /\/BOOT\/ISOLINUX\.BIN/);
  assert.match(files, /\/ISOLINUX\/LDLINUX\.C32/);
});

test('a Raspberry Pi SD card is written onto the demo card', async () => {
  const title = 'Загрузочная SD карта для Raspberry Pi';
  await page.locator('button#BOOT_pi').click();
  await wizardWindow(page, title).waitFor({ timeout: 10000 });
  await toLastPage('D');
  await page.locator('button#setup_type_nosetup').click();
  await watchWaitBlock();
  await page.locator('button#generatesd').click();
  await answerBox(page, /ВСЕ данные на диске D:\\ \(.*sd-card\.img/, 'Да');
  await page.waitForFunction(() => /SD карта с операционной системой/.test(
    document.querySelector('div#wizardwait div#text')?.textContent || ''), null, { timeout: 120000 });
  assert.equal(await page.evaluate(() => window.vxSawWait), true);
  await page.screenshot({ path: join(BUILD, 'e2e-writers-sd-done.png') });
  await closeWizard(title);
  const card = join(DEMO, 'disks', 'sd-card.img');
  const { stdout: cmdline } = await run('mtype', ['-i', card + PARTITION, '::/cmdline.txt'], { env: mtoolsEnv });
  assert.match(cmdline, /^no_setup console=serial0,115200 .*plymouth\.ignore-serial-consoles$/);
  const { stdout: listing } = await run('mdir', ['-b', '-a', '-/', '-i', card + PARTITION, '::/'], { env: mtoolsEnv });
  assert.ok(listing.includes('::/overlays/vc4-kms-v3d.dtbo'), listing);
  assert.ok(!listing.includes('ldlinux.sys'), listing);
});

test('while the writer runs, the close box and Esc leave the wizard on its wait block', async () => {
  const title = 'Загрузочный USB диск для x86 и x64 (UEFI)';
  // mcopy held at a gate: the writer is surely running while the test acts.
  const bin = join(DEMO, 'programs', 'bin');
  const tool = join(bin, 'mcopy');
  const target = await readlink(tool);
  const gate = join(DEMO, 'mcopy-gate');
  await rm(tool);
  await writeFile(tool, `#!/bin/sh\ntouch ${shellWord(`${gate}.started`)}\nwhile [ ! -e ${shellWord(gate)} ]; do sleep 0.1; done\n` +
    `exec ${shellWord(target)} "$@"\n`);
  await chmod(tool, 0o755);
  try {
    await page.locator('button#BOOT_USB').click();
    const wizard = wizardWindow(page, title);
    await wizard.waitFor({ timeout: 10000 });
    await toLastPage('C');
    await page.locator('button#wizard_done').click();
    await answerBox(page, /ВСЕ данные на диске C:\\/, 'Да');
    for (let i = 0; i < 600; i++) {
      if (await access(gate + '.started').then(() => true, () => false)) break;
      await page.waitForTimeout(100);
    }
    await wizard.locator('.vx-close').click();
    await page.keyboard.press('Escape');
    await handled(page);
    assert.equal(await wizard.count(), 1);
    assert.equal(await page.evaluate(() => getComputedStyle(document.querySelector('div#wizardwait')).display !== 'none'
      && getComputedStyle(document.querySelector('div#tabs')).display === 'none'), true);
    await writeFile(gate, '');
    await page.waitForFunction(() => /USB диск с операционной системой тонких клиентов Varnex готов!/.test(
      document.querySelector('div#wizardwait div#text')?.textContent || ''), null, { timeout: 120000 });
    await closeWizard(title);
  } finally {
    await writeFile(gate, '');
    await rm(tool, { force: true });
    await symlink(target, tool);
  }
});

// A close box given while the writer ran is spent then; the console runs on. In a tab narrower than the wizard
// (900 px) the wizard and the main window both fill the tab from its corner, and the wizard's close box lies over
// the main window's: had the close been held past the result, it would take the wizard away at once and the
// user's next click on that spot would end the console. There the close box given after the result closes the
// wizard, and only then does the spot hold the main window's close box.
for (const { name, viewport, keys } of [
  { name: 'the close box and Esc given while a USB image is built are spent then, and the console runs on' },
  {
    name: 'Esc, Enter and Backspace pressed 30 times while the console is busy with the image are the writer\'s: the wizard shows its result',
    keys: true,
  },
  {
    name: 'in a tab narrower than the wizard, a close box given while the image is built leaves the result, and the next one on that spot closes only the wizard',
    viewport: { width: 880, height: 600 },
  },
]) test(name, async () => {
  const title = 'Загрузочный USB диск для x86 и x64 (UEFI)';
  // mkisofs held at a gate; when it is done, the console's window thread is held (its page server runs on) while
  // the tool ends, so that a close box given then reaches the console's queue before the wizard has shown its
  // result, as on a busy machine where the image takes long to reach the disk.
  const tool = join(DEMO, 'programs', 'bin', 'mkisofs');
  const target = await readlink(tool);
  const gate = join(DEMO, 'mkisofs-gate');
  const exists = (f) => access(f).then(() => true, () => false);
  const waitForFile = async (f) => {
    for (let i = 0; i < 1200 && !(await exists(f)); i++) await page.waitForTimeout(100);
    assert.ok(await exists(f), f);
  };
  // What the last run of the tool (the row before) left at the gate would let this one through at once.
  for (const left of ['', '.started', '.ended', '.console', '.tool', '.go']) await rm(gate + left, { force: true });
  await rm(tool);
  const at = (suffix) => shellWord(gate + suffix);
  await writeFile(tool, `#!/bin/sh\ntouch ${at('.started')}\nwhile [ ! -e ${at('')} ]; do sleep 0.1; done\n` +
    `${shellWord(target)} "$@"\ncode=$?\necho $PPID > ${at('.console')}\necho $$ > ${at('.tool')}\ntouch ${at('.ended')}\n` +
    `while [ ! -e ${at('.go')} ]; do sleep 0.1; done\nexit $code\n`);
  await chmod(tool, 0o755);
  // The tool's parent is the console, whose window thread has the process's number: once the tool is done, that
  // thread is held, the tool ends (a zombie or gone: nobody reaps it meanwhile) and the test gives its input.
  let holder = null;
  const holdConsole = async () => {
    const pid = (await readFile(`${gate}.console`, 'utf8')).trim();
    const toolPid = (await readFile(`${gate}.tool`, 'utf8')).trim();
    assert.match(pid, /^\d+$/);
    holder = spawn(join(BUILD, 'tools', 'vxhold_thread'), [pid], { stdio: ['pipe', 'pipe', 'inherit'] });
    const code = new Promise((r) => holder.on('exit', (c) => r(c)));
    const held = new Promise((r) => holder.stdout.on('data', (d) => { if (/held/.test(d)) r(true); }));
    assert.equal(await Promise.race([held, code]), true, 'the console\'s window thread is held');
    await writeFile(`${gate}.go`, '');
    const ended = () => readFile(`/proc/${toolPid}/stat`, 'latin1').then((st) => / Z /.test(st.slice(st.lastIndexOf(')'))), () => true);
    for (let i = 0; i < 1200 && !(await ended()); i++) await page.waitForTimeout(50);
    assert.ok(await ended(), 'the tool has ended');
  };
  // What the page sent has reached the console's queue (its server answered every input so far).
  const taken = () => page.evaluate(() => window.vxMirror.flush());
  const resume = async () => {
    if (!holder) return;
    const code = new Promise((r) => (holder.exitCode !== null ? r(holder.exitCode) : holder.on('exit', (c) => r(c))));
    holder.stdin.end('\n');
    assert.equal(await code, 0, 'the console\'s window thread goes on');
    holder = null;
  };
  const wide = page.viewportSize();
  const main = page.locator('.vx-win', { has: page.locator('button#BOOT_USB') });
  const image = join(DEMO, 'held-input.iso');
  const logBefore = await readFile(join(DEMO, 'data', 'logs', 'vxc.log'), 'latin1').catch(() => '');
  try {
    if (viewport) {
      await page.setViewportSize(viewport);
      // The page has fitted the main window into the narrower tab.
      await page.waitForFunction(() => {
        const win = document.querySelector('button#BOOT_USB')?.closest('.vx-win')?.getBoundingClientRect();
        return win && win.right <= window.innerWidth && win.bottom <= window.innerHeight;
      });
    }
    await page.locator('button#BOOT_USB').click();
    const wizard = wizardWindow(page, title);
    await wizard.waitFor({ timeout: 10000 });
    const spot = await wizard.locator('.vx-close').boundingBox();
    if (viewport) assert.deepEqual(await main.locator('.vx-close').boundingBox(), spot);
    await page.locator('button#usbiso').click();
    await toLastPage('C');
    await page.locator('button#wizard_done').click();
    const dialog = page.locator('.vx-win', { has: page.locator('.vx-file-ok') });
    await dialog.waitFor({ timeout: 10000 });
    await dialog.locator('input').last().fill(image);
    await dialog.locator('.vx-file-ok').click();
    await waitForFile(`${gate}.started`);
    // While the tool runs: the close box and Esc do nothing.
    await wizard.locator('.vx-close').click();
    await page.keyboard.press('Escape');
    await handled(page);
    assert.equal(await wizard.count(), 1);
    // When it is done and the console has not shown the result yet: the close box again.
    await writeFile(gate, '');
    await waitForFile(`${gate}.ended`);
    await holdConsole();
    if (keys) {
      // The page holds the keys back while the console does not answer, and sends them once it goes on.
      for (let i = 0; i < 10; i++) for (const key of ['Escape', 'Enter', 'Backspace']) await page.keyboard.press(key);
    } else {
      await wizard.locator('.vx-close').click();
    }
    await taken();
    await resume();
    // The result, or the wizard gone: a close served after the result takes the wizard away with it.
    await page.waitForFunction(() => /подготовлен/.test(
      document.querySelector('div#wizardwait div#text')?.textContent || '') ||
      !document.querySelector('div#wizardwait'), null, { timeout: 120000 });
    await handled(page);
    assert.equal(await wizard.count(), 1);
    assert.match(await page.locator('div#wizardwait div#text').textContent(), /подготовлен/);
    if (viewport) {
      // The user closes the wizard where its close box is, which is where the main window's is too.
      await page.mouse.click(spot.x + spot.width / 2, spot.y + spot.height / 2);
      await wizard.waitFor({ state: 'detached', timeout: 10000 });
      await handled(page);
      assert.equal(await main.count(), 1);
      // That spot is now the main window's close box (a click there would end the console, as it should).
      assert.equal(await page.evaluate(({ x, y }) => {
        const hit = document.elementFromPoint(x, y);
        return !!hit?.closest('.vx-close') && !!hit.closest('.vx-win')?.querySelector('button#BOOT_USB');
      }, { x: spot.x + spot.width / 2, y: spot.y + spot.height / 2 }), true);
    } else {
      await closeWizard(title);
    }
    // The console runs on: the main page answers, and nothing says the console ended.
    await page.locator('button#tools').click();
    await handled(page);
    await page.waitForSelector('widget#utility_widget');
    await page.locator('button#terminals').click();
    await handled(page);
    assert.equal(await page.evaluate(() => window.vxMirror.note ?? null), null);
    assert.equal(await page.locator('.vx-lost').count(), 0);
    assert.equal(await exists(join(DEMO, 'console.exit')), false);
    const log = await readFile(join(DEMO, 'data', 'logs', 'vxc.log'), 'latin1').catch(() => '');
    assert.doesNotMatch(log.slice(logBefore.length), /-- END --/);
  } finally {
    await resume().catch(() => {});
    await writeFile(gate, '');
    await writeFile(`${gate}.go`, '');
    await rm(tool, { force: true });
    await symlink(target, tool);
    await rm(image, { force: true });
    if (viewport) await page.setViewportSize(wide);
  }
});

test('a refused page check shows its box with the error icon', async () => {
  const title = 'Загрузочный USB диск для x86 и x64 (UEFI)';
  await page.locator('button#BOOT_USB').click();
  await wizardWindow(page, title).waitFor({ timeout: 10000 });
  await page.locator('button#usbiso').click();
  await page.locator('button#wizard_next').click();
  await panelShows(page, 3);
  await page.locator('button#network_local').click();
  await page.locator('input#clientIP').fill('192.0.2.300');
  await page.waitForFunction(() => document.querySelector('input#clientIP')?.value === '192.0.2.300');
  await page.locator('button#wizard_next').click();
  const box = page.locator('.vx-msgbox');
  await box.waitFor({ timeout: 10000 });
  assert.equal(await box.locator('.vx-box-icon.vx-icon-1').count(), 1);
  await answerBox(page, /IP терминала: incorrect\./, 'OK');
  await page.locator('button#wizard_cancel').click();
  await wizardWindow(page, title).waitFor({ state: 'detached', timeout: 10000 });
});
