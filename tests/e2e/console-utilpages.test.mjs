// The terminal pages of the utilities pane in headless chromium: hidden terminals come back to the list, the
// recorded versions of terminals change, a terminal group is added, the remote-desktop speed test runs against
// the simulated terminal whose session the demo console runs in, and update images are generated and deleted.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { readFile, readdir, stat } from 'node:fs/promises';
import { join } from 'node:path';
import { BUILD, DEMO, consoleForTests } from './consoleDemo.mjs';
import { openUtilitiesPane, openUtility, terminalFolder } from './consolePages.mjs';

let page;

consoleForTests({ terminals: 40 }, async (opened) => {
  page = opened.page;
  await openUtilitiesPane(page);
});

async function answerBox(pattern, button) {
  const box = page.locator('.vx-msgbox');
  await box.waitFor({ timeout: 20000 });
  assert.match(await box.locator('.vx-box-text').textContent(), pattern);
  await box.locator('button', { hasText: button }).click();
  await box.waitFor({ state: 'detached' });
}

const exists = (path) => stat(path).then(() => true, () => false);

test('unticking a hidden terminal and saving brings it back', async () => {
  const hidden = [];
  for (const name of await readdir(join(DEMO, 'data/terminals'))) {
    if (await exists(join(DEMO, 'data/terminals', name, 'hidden')) && !/^(FF|CD|BB|5D)\./.test(name)) hidden.push(name);
  }
  assert.ok(hidden.length >= 1, 'the demo installation hides some terminals');
  await openUtility(page, 'hiddenterminal', 'Список скрытых терминалов');
  const rows = page.locator('table#hidden_list button[tlgid]');
  await rows.first().waitFor();
  assert.equal(await rows.count(), hidden.length);
  const mac = await rows.first().getAttribute('tlgid');
  await rows.first().click();
  await page.locator('button#saveHiddenList').click();
  await page.waitForFunction((m) => !document.querySelector(`table#hidden_list button[tlgid="${m}"]`), mac,
    { timeout: 10000 });
  assert.equal(await exists(join(terminalFolder(mac), 'hidden')), false);
  assert.equal(await rows.count(), hidden.length - 1);
});

test('the versions page sets the version of the ticked terminals', async () => {
  await openUtility(page, 'versions', 'Версии терминалов');
  const boxes = page.locator('table#terminalsVersions_list button#versionTerminal');
  await boxes.first().waitFor();
  const first = await boxes.nth(0).getAttribute('tlgid');
  const second = await boxes.nth(1).getAttribute('tlgid');
  await boxes.nth(0).click();
  await boxes.nth(1).click();
  await page.selectOption('select#version_change_to', '7.1.15');
  await page.locator('button#changeToVersion').click();
  await answerBox(/^Установить на 2 терминалах версию 7\.1\.15\?$/, 'OK');
  await page.waitForFunction((m) => document.querySelector(`button[tlgid="${m}"]`)?.getAttribute('version') === '7.1.15',
    first, { timeout: 10000 });
  for (const mac of [first, second]) {
    assert.match(await readFile(join(terminalFolder(mac), 'version'), 'latin1'), /^7\.1\.15/);
  }
  // Nothing ticked after the rebuild.
  await page.locator('button#changeToVersion').click();
  await answerBox(/^Не выбрано ни одного терминала\.$/, 'OK');
  await page.screenshot({ path: join(BUILD, 'e2e-console-versions.png') });
});

test('a new terminal group is added and saved', async () => {
  await openUtility(page, 'groupslist', 'Список групп терминалов');
  await page.locator('button#addGroup').click();
  const row = page.locator('table#groups_editor tr[groupid]').first();
  await row.waitFor();
  const n = await row.getAttribute('groupid');
  await page.locator(`input#ip_editValue${n}`).fill('192.168.7.0');
  await page.locator(`input#mask_editValue${n}`).fill('24');
  await page.locator(`input#name_editValue${n}`).fill('Новый класс');
  await page.locator('button#saveGroupsList').click();
  const fileHas = async () => (await readFile(join(DEMO, 'data/everyone/default.vxc'))).toString('utf16le')
    .includes(`${Number(n).toString(16).padStart(2, '0')} 192.168.7.0/24 Новый класс`);
  for (let i = 0; i < 600 && !(await fileHas()); i++) await page.waitForTimeout(100);
  assert.ok(await fileHas(), 'default.vxc holds the new group');
  await page.screenshot({ path: join(BUILD, 'e2e-console-groups.png') });
});

test('the speed test runs against the simulated terminal and the page waits meanwhile', async () => {
  await openUtility(page, 'speed', 'Тест скорости RDP');
  await page.locator('button#startMeasure').click();
  // While the console sends, the window takes no input and shows the wait cursor.
  await page.waitForSelector('.vx-win.vx-disabled', { timeout: 10000 });
  await page.waitForFunction(() => /Терминал получил: \d+ Килобайт/.test(document.querySelector('p#result')?.textContent || ''),
    null, { timeout: 90000 });
  const text = await page.locator('p#result').textContent();
  assert.match(text, /Сервер послал: \d+ Килобайт/);
  assert.match(text, /Прошло времени: 2\d\.\d\d секунд/);
  assert.match(text, /Скорость обратного канала передачи данных от терминала серверу/);
  assert.match(text, /Сервер получил: [1-9]\d* Килобайт/);
  await page.waitForSelector('.vx-win.vx-disabled', { state: 'detached', timeout: 10000 });
});

test('update images are generated, then deleted', async () => {
  await openUtility(page, 'updateImages', 'Файлы для обновления');
  const folder = join(DEMO, 'data/updateimages/7.1.15');
  await page.locator('button#generateImage[version="7.1.15"]').click();
  await page.locator('button#openImage[version="7.1.15"]').waitFor({ timeout: 20000 });
  assert.ok(await exists(join(folder, 'update.lst')));
  await page.locator('button#removeImage[version="7.1.15"]').click();
  await page.locator('button#generateImage[version="7.1.15"]').waitFor({ timeout: 20000 });
  assert.equal(await exists(folder), false);
});
