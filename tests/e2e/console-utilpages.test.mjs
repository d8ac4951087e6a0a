// The terminal pages of the utilities pane in headless chromium: hidden terminals come back to the list, the
// recorded versions of terminals change, a terminal group is added (the demo file's comment kept, nothing asked),
// the remote-desktop speed test runs against the simulated terminal whose session the demo console runs in, and
// update images are generated and deleted. The page's clock reads a minute behind the machine's (the machine's
// clock set forward after the browser started): what the user does after the console's waits still acts.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { readFile, readdir, stat } from 'node:fs/promises';
import { join } from 'node:path';
import { BUILD, DEMO, consoleForTests } from './consoleDemo.mjs';
import { handled, openUtilitiesPane, openUtility, terminalFolder } from './consolePages.mjs';

let page;

consoleForTests({ terminals: 40, clockBehind: 60000 }, async (opened) => {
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
  // Two terminals on another version: a page and files that already said 7.1.15 would show nothing.
  const [first, second] = await boxes.evaluateAll((list) => list.filter((b) => b.getAttribute('version') !== '7.1.15')
    .map((b) => b.getAttribute('tlgid')));
  assert.ok(second, 'the demo installation has terminals on other versions');
  for (const mac of [first, second]) await boxes.and(page.locator(`[tlgid="${mac}"]`)).click();
  await page.selectOption('select#version_change_to', '7.1.15');
  await page.locator('button#changeToVersion').click();
  await answerBox(/^Установить на 2 терминалах версию 7\.1\.15\?$/, 'OK');
  await page.waitForFunction((macs) => macs.every((m) =>
    document.querySelector(`button[tlgid="${m}"]`)?.getAttribute('version') === '7.1.15'), [first, second]);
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
  // The table holds the demo's groups already: the new row is the one with a number that was not there. (Its
  // place at the top is no sign: until the console's answer to the click arrives, the first row is an old one.)
  const rows = 'table#groups_editor tr[groupid]';
  const before = await page.locator(rows).evaluateAll((list) => list.map((r) => r.getAttribute('groupid')));
  assert.ok(before.length >= 1, 'the demo installation has groups');
  await page.locator('button#addGroup').click();
  await handled(page);
  const added = await page.waitForFunction(([selector, known]) => [...document.querySelectorAll(selector)]
    .map((r) => r.getAttribute('groupid')).find((id) => !known.includes(id)), [rows, before]);
  const n = await added.jsonValue();
  assert.equal(await page.locator(`input#ip_editValue${n}`).inputValue(), '0.0.0.0');
  await page.locator(`input#ip_editValue${n}`).fill('192.168.7.0');
  await page.locator(`input#mask_editValue${n}`).fill('24');
  await page.locator(`input#name_editValue${n}`).fill('Новый класс');
  // The fresh demo's file starts with a comment, which the page does not show: the save keeps it and asks
  // nothing.
  const file = join(DEMO, 'data/everyone/default.vxc');
  assert.match((await readFile(file)).toString('utf16le'), /^\uFEFF# terminal groups\r\n/);
  await page.locator('button#saveGroupsList').click();
  const fileHas = async () => (await readFile(file)).toString('utf16le')
    .includes(`${Number(n).toString(16).padStart(2, '0')} 192.168.7.0/24 Новый класс`);
  // A box here (a refused row, a question) would stay open over the steps after this one: it fails the step.
  const box = page.locator('.vx-msgbox');
  for (let i = 0; i < 600 && !(await fileHas()); i++) {
    if (await box.count()) assert.fail(`the save showed a box: ${await box.locator('.vx-box-text').textContent()}`);
    await page.waitForTimeout(100);
  }
  assert.ok(await fileHas(), 'default.vxc holds the new group');
  assert.match((await readFile(file)).toString('utf16le'), /^\uFEFF# terminal groups\r\n/);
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
