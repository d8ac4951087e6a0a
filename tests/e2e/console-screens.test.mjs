// The screens of monitor 2 and the video settings pane of a demo terminal in the browser: the displays
// separated, a second screen added, a connection file dragged into it and saved into "config.vxc"; a video
// value changed and saved.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { existsSync } from 'node:fs';
import { readFile, readdir } from 'node:fs/promises';
import { join } from 'node:path';
import { BUILD, DEMO, consoleForTests } from './consoleDemo.mjs';
import { lit, storedConfig, terminalsListed } from './consolePages.mjs';

let page;
let mac;

// A listed terminal of the installation with a configuration that has no monitor-2 screens and a version whose
// plug-in draws the video pane.
async function pickTerminal() {
  for (const name of (await readdir(join(DEMO, 'data', 'terminals'))).sort()) {
    const folder = join(DEMO, 'data', 'terminals', name);
    if (!/^00\.1A\.2B/i.test(name) || existsSync(join(folder, 'hidden')) || !existsSync(join(folder, 'config.vxc'))) continue;
    const text = (await readFile(join(folder, 'config.vxc'))).subarray(2).toString('utf16le');
    if (/^M2_/m.test(text)) continue;
    const m = name.replaceAll('.', ':').toUpperCase();
    const option = page.locator(`vx-option[tlgid="${m}"]`);
    if (!(await option.waitFor({ state: 'visible', timeout: 5000 }).then(() => true, () => false))) continue;
    await option.click();
    await page.waitForSelector(`div#main_tabs[tlgid="${m}"]`, { timeout: 10000 });
    const video = page.locator('div[panel="panel-video"]');
    if (!(await video.isVisible())) continue;
    await video.click();
    if (await page.locator('div[name="panel-video"] div#div_video_params').count()) return m;
  }
  throw new Error('no demo terminal fits');
}

consoleForTests({}, async (opened) => {
  page = opened.page;
  await terminalsListed(page, 20);
  mac = await pickTerminal();
});

test('a changed video value is saved alone into config.vxc', async () => {
  await page.locator('div[panel="panel-video"]').click();
  await page.waitForSelector('div#div_video_params', { state: 'visible', timeout: 10000 });
  const before = await storedConfig(mac);
  const select = page.locator('select#vp_bpp');
  const values = await select.locator('option').evaluateAll((os) => os.map((o) => o.value));
  const current = await select.inputValue();
  const other = values.find((v) => v && v !== current);
  await select.selectOption(other);
  await lit(page, 'save_video', true);
  await page.locator('button#save_video').click();
  await lit(page, 'save_video', false);
  const stored = await storedConfig(mac);
  assert.match(stored, new RegExp(`^bpp=${other}\\s*$`, 'm'));
  assert.equal(/^display=/m.test(stored), /^display=/m.test(before));
  assert.equal(/^M2_position=/m.test(stored), /^M2_position=/m.test(before));
  await page.screenshot({ path: join(BUILD, 'e2e-console-screens-video.png') });
});

test('a connection dragged into screen 2 of monitor 2 is saved in config.vxc', async () => {
  // Own screens on monitor 2, chosen in the video pane, give the terminal one monitor-2 screen.
  await page.locator('select#vp_mode').selectOption('2');
  await lit(page, 'save_video', true);
  await page.locator('button#save_video').click();
  await lit(page, 'save_video', false);
  assert.match(await storedConfig(mac), /^M2_next screen/m);
  await page.locator('div[panel="panel-workplace2"]').click();
  await page.waitForSelector('div#M2_panels', { state: 'visible', timeout: 10000 });
  assert.equal(await page.locator('div#M2_screens ul').count(), 1);
  await page.locator('button#M2_add_screen').click();
  await page.waitForFunction(() => document.querySelectorAll('div#M2_screens ul').length === 2, null, { timeout: 10000 });
  await lit(page, 'M2_save_screens_config', true);

  const source = page.locator('ul#M2_connections > li').first();
  const file = await source.getAttribute('file');
  await source.dragTo(page.locator('ul#M2_connections_list2'));
  await page.waitForFunction((f) => document.querySelector(`ul#M2_connections_list2 > li[file="${f}"][connection="1"]`),
    file, { timeout: 10000 });

  await page.locator('button#M2_save_screens_config').click();
  await lit(page, 'M2_save_screens_config', false);
  const stored = await storedConfig(mac);
  const screens = stored.split(/^M2_next screen/m);
  assert.equal(screens.length, 3, stored);
  assert.match(screens[2], new RegExp(`^connection ${file}\\s*$`, 'm'));
  await page.screenshot({ path: join(BUILD, 'e2e-console-screens-monitor2.png') });
});
