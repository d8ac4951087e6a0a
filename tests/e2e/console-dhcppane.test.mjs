// A terminal's DHCP pane and the terminal actions in the browser: the comment edited and saved, the save
// question's three answers, the MAC copied, a terminal removed for good, the DHCP service told to ignore a
// terminal and to serve it again, and the list splitter's width kept for the next start.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { existsSync } from 'node:fs';
import { readFile } from 'node:fs/promises';
import { join } from 'node:path';
import { BUILD, DEMO, openConsole } from './consoleDemo.mjs';
import { handled, terminalFolder, terminalsListed } from './consolePages.mjs';

let consoleRun;
let page;

// "comment" is UTF-16LE behind a byte-order mark; no file is an empty comment.
async function storedComment(mac) {
  const file = join(terminalFolder(mac), 'comment');
  if (!existsSync(file)) return '';
  return (await readFile(file)).subarray(2).toString('utf16le');
}
async function select(mac) {
  await page.locator(`vx-option[tlgid="${mac}"]`).click();
  await page.waitForSelector(`div#main_tabs[tlgid="${mac}"]`, { timeout: 10000 });
}
async function showDhcpTab() {
  await page.locator('div[panel="panel-dhcp"]').click();
  await page.waitForSelector('input#terminal_comment', { state: 'visible', timeout: 10000 });
}
const saveEnabled = () => page.locator('button#terminals_dhcp_save').evaluate((b) => !b.disabled);
async function saveLit(on) {
  await page.waitForFunction((want) => {
    const b = document.querySelector('button#terminals_dhcp_save');
    return b && b.disabled === !want;
  }, on, { timeout: 10000 });
}
async function typeComment(text) {
  await page.locator('input#terminal_comment').fill(text);
  await saveLit(true);
}
async function answerBox(answer) {
  const box = page.locator('.vx-msgbox');
  await box.waitFor({ timeout: 10000 });
  await box.locator(`button[data-answer="${answer}"]`).click();
  await box.waitFor({ state: 'detached', timeout: 10000 });
}
async function listMenu(mac, item) {
  await page.locator(`vx-option[tlgid="${mac}"]`).click({ button: 'right' });
  const li = page.locator(`menu#list_context li#${item}`);
  await li.waitFor({ state: 'visible', timeout: 10000 });
  await li.click();
}

before(async () => {
  consoleRun = await openConsole();
  page = consoleRun.page;
  await terminalsListed(page, 20);
});

after(async () => {
  await consoleRun?.close();
});

test('the DHCP pane shows the terminal and saves a typed comment to its folder', async () => {
  await select('00:1A:2B:00:00:05');
  await showDhcpTab();
  assert.notEqual((await page.locator('b#terminal_ip').textContent()).trim(), '');
  assert.equal(await page.locator('input#terminal_comment').inputValue(), await storedComment('00:1A:2B:00:00:05'));
  assert.equal(await saveEnabled(), false);
  await typeComment('Касса 7');
  await page.selectOption('select#boot_type', '2');
  await page.locator('button#terminals_dhcp_save').click();
  await saveLit(false);
  assert.equal(await storedComment('00:1A:2B:00:00:05'), 'Касса 7');
  assert.match(await readFile(join(terminalFolder('00:1A:2B:00:00:05'), 'boot_type'), 'utf8'), /^HTTP/);
  // The demo's default options are listed with their origin.
  const router = page.locator('widget#terminals_DHCP > vx-option[num="3"]');
  await router.waitFor({ timeout: 10000 });
  assert.match(await router.textContent(), /192\.0\.2\.1/);
  // A row's context menu is the pane's own.
  await router.click({ button: 'right' });
  await page.locator('menu#dhcp_context li#terminals_dhcp_edit').waitFor({ state: 'visible', timeout: 10000 });
  await page.keyboard.press('Escape');
  await page.locator('menu#dhcp_context li#terminals_dhcp_edit').waitFor({ state: 'hidden', timeout: 10000 });
  await page.screenshot({ path: join(BUILD, 'e2e-console-dhcp.png') });
});

test('another row with an unsaved comment asks: Yes saves, No discards, Cancel stays', async () => {
  await select('00:1A:2B:00:00:05');
  await showDhcpTab();
  await typeComment('Вопрос да');
  await page.locator('vx-option[tlgid="00:1A:2B:00:00:06"]').click();
  await answerBox(6);
  await page.waitForSelector('div#main_tabs[tlgid="00:1A:2B:00:00:06"]', { timeout: 10000 });
  assert.equal(await storedComment('00:1A:2B:00:00:05'), 'Вопрос да');

  const before06 = await storedComment('00:1A:2B:00:00:06');
  await typeComment('Вопрос нет');
  await page.locator('vx-option[tlgid="00:1A:2B:00:00:07"]').click();
  await answerBox(7);
  await page.waitForSelector('div#main_tabs[tlgid="00:1A:2B:00:00:07"]', { timeout: 10000 });
  assert.equal(await storedComment('00:1A:2B:00:00:06'), before06);

  const before07 = await storedComment('00:1A:2B:00:00:07');
  await typeComment('Остаюсь');
  await page.locator('vx-option[tlgid="00:1A:2B:00:00:08"]').click();
  await answerBox(2);
  // Cancel: the edited terminal stays shown with its edit and Save lit; nothing was written. (Once the console
  // has taken the answer, whatever it did with it is on the page.)
  await handled(page);
  assert.equal(await page.locator('div#main_tabs').getAttribute('tlgid'), '00:1A:2B:00:00:07');
  assert.equal(await page.locator('input#terminal_comment').inputValue(), 'Остаюсь');
  assert.equal(await saveEnabled(), true);
  assert.equal(await storedComment('00:1A:2B:00:00:07'), before07);
  // Restore takes the edit back.
  await page.locator('button#terminals_dhcp_restore').click();
  await saveLit(false);
  assert.equal(await page.locator('input#terminal_comment').inputValue(), before07);
});

test('the list menu copies the MAC of the current terminal to the clipboard', async () => {
  await select('00:1A:2B:00:00:07');
  await listMenu('00:1A:2B:00:00:07', 'mac_copy');
  await page.waitForFunction(() => window.vxMirror.clipboard === '00:1A:2B:00:00:07', null, { timeout: 10000 });
});

test('the DHCP service is told to ignore a terminal, and the pane serves it again', async () => {
  await select('00:1A:2B:00:00:09');
  await showDhcpTab();
  await page.locator('vx-option[tlgid="00:1A:2B:00:00:09"]').click({ button: 'right' });
  await page.locator('menu#list_context li', { hasText: 'ZAZODI' }).hover();
  await page.locator('li#DHCPignores').click();
  await page.waitForSelector('div#div_ignored', { state: 'visible', timeout: 10000 });
  assert.match(await readFile(join(DEMO, 'data', 'dhcp', 'ignore_macs'), 'utf8'), /00[:.-]?1A[:.-]?2B[:.-]?00[:.-]?00[:.-]?09/i);
  await page.locator('button#terminals_dhcp_unignore').click();
  await page.waitForSelector('widget#terminals_DHCP', { state: 'visible', timeout: 10000 });
  assert.doesNotMatch(await readFile(join(DEMO, 'data', 'dhcp', 'ignore_macs'), 'utf8'), /00[:.-]?1A[:.-]?2B[:.-]?00[:.-]?00[:.-]?09/i);
});

test('a removed terminal with an unsaved edit is gone from the list and its folder, with no question', async () => {
  // 00:1A:2B:00:00:16 is one the simulation does not run, so no hello brings it back.
  const mac = '00:1A:2B:00:00:16';
  assert.ok(existsSync(terminalFolder(mac)));
  await select(mac);
  await showDhcpTab();
  await typeComment('Уйду');
  await listMenu(mac, 'terminal_remove');
  await answerBox(6);
  await page.waitForSelector(`vx-option[tlgid="${mac}"]`, { state: 'detached', timeout: 10000 });
  await page.waitForFunction((m) => {
    const shown = document.querySelector('div#main_tabs')?.getAttribute('tlgid');
    return shown && shown !== m && shown !== '0';
  }, mac, { timeout: 10000 });
  await handled(page);
  assert.equal(await page.locator('.vx-msgbox').count(), 0, 'the neighbour is selected without a save question');
  assert.equal(existsSync(terminalFolder(mac)), false, 'what the next start reads has no such terminal');
});

test('the list splitter moves the column and its width is written at the end', async () => {
  const splitter = page.locator('splitter#splitter');
  const box = await splitter.boundingBox();
  await page.mouse.move(box.x + box.width / 2, box.y + 40);
  await page.mouse.down();
  await page.mouse.move(box.x + box.width / 2 + 70, box.y + 40, { steps: 5 });
  await page.mouse.up();
  const width = await page.locator('div#col_table').evaluate((el) => {
    const cs = getComputedStyle(el);
    return Math.round(el.clientWidth - parseFloat(cs.paddingLeft) - parseFloat(cs.paddingRight));
  });
  await handled(page);
  await page.locator('.vx-win .vx-close').first().click();
  assert.equal(await consoleRun.exit, 0);
  const hive = await readFile(join(DEMO, 'registry', 'user.reg'), 'utf8');
  const m = /"terminalswidth"=dword:([0-9a-f]{8})/i.exec(hive);
  assert.ok(m, 'terminalswidth is written');
  assert.equal(parseInt(m[1], 16), width);
});

test('started again on the same installation, the removed terminal stays gone and the saved comment stays', async () => {
  await consoleRun.close();
  consoleRun = await openConsole({ keep: true });
  page = consoleRun.page;
  await terminalsListed(page, 20);
  assert.equal(await page.locator('vx-option[tlgid="00:1A:2B:00:00:16"]').count(), 0);
  await select('00:1A:2B:00:00:05');
  await showDhcpTab();
  assert.equal(await page.locator('input#terminal_comment').inputValue(), 'Вопрос да');
  assert.equal(await page.locator('select#boot_type').inputValue(), '2');
});
