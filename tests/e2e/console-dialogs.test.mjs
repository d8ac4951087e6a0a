// The terminal dialogs of the console in headless chromium: a terminal added by hand, found again by its
// comment, and given another terminal's configuration.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { access, readFile } from 'node:fs/promises';
import { join } from 'node:path';
import { BUILD, DEMO, consoleForTests } from './consoleDemo.mjs';
import { terminalsListed } from './consolePages.mjs';

const NEW_MAC = '00:1A:2B:77:00:01';
const NEW_FOLDER = join(DEMO, 'data', 'terminals', NEW_MAC.replaceAll(':', '.'));
const COMMENT = 'e2e-dialogs';

let page;

const dialog = (title) => page.locator('.vx-win', { has: page.locator('.vx-caption', { hasText: title }) });
const box = () => page.locator('.vx-msgbox');
const shownTerminal = () => page.locator('div#main_tabs').getAttribute('tlgid');

// Answers the box shown now; another box may follow it at once.
async function answer(buttonText) {
  await box().first().waitFor();
  const id = await box().first().getAttribute('data-box');
  const shown = page.locator(`.vx-msgbox[data-box="${id}"]`);
  const text = await shown.locator('.vx-box-text').textContent();
  await shown.locator('button', { hasText: buttonText }).click();
  await shown.waitFor({ state: 'detached' });
  return text;
}

async function typeInto(scope, selector, text) {
  const input = scope.locator(selector);
  await input.fill('');
  await input.pressSequentially(text);
}

consoleForTests({ terminals: 12 }, async (opened) => {
  page = opened.page;
  await terminalsListed(page, 8);
});

test('a terminal is added by hand: asked first, then written and listed', async () => {
  await page.locator('button#add_terminal').click();
  const add = dialog('Добавить терминал');
  await add.waitFor();
  // The form starts with the current terminal's values.
  assert.match(await add.locator('input#MACValue').inputValue(), /^00:1A:2B:/);
  await add.locator('button#addTerminal_clear').click();
  await typeInto(add, 'input#MACValue', NEW_MAC);
  await typeInto(add, 'input#IPValue', '10.0.77.1');
  await typeInto(add, 'input#hostValue', 'e2e-host');
  await typeInto(add, 'input#commentValue', COMMENT);
  await page.screenshot({ path: join(BUILD, 'e2e-console-add-terminal.png') });
  await add.locator('button#addTerminal_ok').click();
  const question = await answer('Да');
  assert.match(question, /Создать терминал с параметрами:/);
  assert.match(question, new RegExp(`MAC: ${NEW_MAC}`));
  await add.waitFor({ state: 'detached' });
  await page.waitForSelector(`vx-option[tlgid="${NEW_MAC}"]`, { timeout: 10000 });
  await page.waitForFunction((mac) => document.querySelector('div#main_tabs')?.getAttribute('tlgid') === mac, NEW_MAC,
    { timeout: 10000 });
  await access(NEW_FOLDER);
  assert.equal((await readFile(join(NEW_FOLDER, 'ip'), 'utf8')).trim(), '10.0.77.1');
});

test('the find dialog selects a terminal by its comment', async () => {
  await page.locator('vx-option[tlgid="00:1A:2B:00:00:01"]').click();
  await page.waitForFunction(() => document.querySelector('div#main_tabs')?.getAttribute('tlgid') === '00:1A:2B:00:00:01',
    null, { timeout: 10000 });
  await page.locator('button#find_terminal').click();
  const find = dialog('Найти терминал');
  await find.waitFor();
  await find.locator('button#findTerminal_clear').click();
  await typeInto(find, 'input#commentValue', COMMENT.toUpperCase());
  await find.locator('button#findTerminal_ok').click();
  await page.waitForFunction((mac) => document.querySelector('div#main_tabs')?.getAttribute('tlgid') === mac, NEW_MAC,
    { timeout: 10000 });
  // Nothing matches: the dialog says so and stays.
  await find.locator('button#findTerminal_clear').click();
  await typeInto(find, 'input#commentValue', 'nobody');
  await find.locator('button#findTerminal_ok').click();
  assert.match(await answer('OK'), /Терминал с заданными параметрами не найден/);
  await find.locator('button#findTerminal_cancel').click();
  await find.waitFor({ state: 'detached' });
});

test('a configuration is copied to the new terminal, which becomes current', async () => {
  // The first listed terminal that has a configuration is the source.
  const macs = await page.locator('widget#terminals_widget > vx-option[tlgid^="00:1A:2B:00"]').evaluateAll(
    (rows) => rows.map((r) => r.getAttribute('tlgid')));
  let copy = null;
  for (const mac of macs) {
    await page.locator(`vx-option[tlgid="${mac}"]`).click();
    await page.waitForFunction((m) => document.querySelector('div#main_tabs')?.getAttribute('tlgid') === m, mac,
      { timeout: 10000 });
    // The list's context menu carries "Копировать конфигурацию в...".
    await page.locator(`vx-option[tlgid="${mac}"]`).click({ button: 'right' });
    await page.locator('li#terminal_copyto').click();
    copy = dialog('Выберите терминал');
    const opened = await Promise.race([copy.waitFor().then(() => true), box().first().waitFor().then(() => false)]);
    if (opened) break;
    assert.match(await answer('OK'), /Конфигурационный файл для выбранного терминала не создан/);
    copy = null;
  }
  assert.ok(copy, 'no terminal of the demo has a configuration');
  const target = copy.locator(`table#copyto_list tr[tlgid="${NEW_MAC}"]`);
  assert.equal(await target.locator('td.empty').count(), 1);
  await target.locator('td').first().click();
  await page.screenshot({ path: join(BUILD, 'e2e-console-copy-to.png') });
  await copy.locator('button#copyto_ok').click();
  await copy.waitFor({ state: 'detached' });
  await page.waitForFunction((mac) => document.querySelector('div#main_tabs')?.getAttribute('tlgid') === mac, NEW_MAC,
    { timeout: 10000 });
  const config = await readFile(join(NEW_FOLDER, 'config.vxc'));
  assert.ok(config.length > 10);
  assert.equal(await shownTerminal(), NEW_MAC);
});

test('one DHCP option of the new terminal is edited in the option editor and saved to its file', async () => {
  await page.locator('div[panel="panel-dhcp"]').click();
  await page.waitForSelector('button#terminals_dhcp_new', { state: 'visible', timeout: 10000 });
  await page.locator('button#terminals_dhcp_new').click();
  const editor = dialog(`DHCP параметры терминала ${NEW_MAC}`);
  await editor.waitFor();
  // Nothing is selected at first; a click on a row shows its editor, its check box switches it on.
  assert.equal(await editor.locator('div#dhcp_option_editor *').count(), 0);
  await editor.locator('table#dhcp_options tr[num="67"]').click();
  const onOff = editor.locator('table#dhcp_options tr[num="67"] button[type="checkbox"]');
  if (!(await onOff.evaluate((b) => b.classList.contains('vx-checked')))) await onOff.click();
  await typeInto(editor, 'input#str_editValue', 'e2e.pxe');
  await page.screenshot({ path: join(BUILD, 'e2e-console-dhcp-options.png') });
  await editor.locator('button#options_apply').click();
  await page.waitForFunction(() => document.querySelector('button#options_apply')?.disabled === true, null,
    { timeout: 10000 });
  assert.equal(await readFile(join(NEW_FOLDER, '067.str'), 'utf8'), 'e2e.pxe');
  await editor.locator('button#options_cancel').click();
  await editor.waitFor({ state: 'detached' });
  // The pane lists the terminal's own value now (the row is there before, with the default value).
  await page.waitForFunction(() => /e2e\.pxe/.test(document.querySelector('widget#terminals_DHCP [num="67"]')?.textContent || ''));
});

test('the terminal IP dialog changes the fixed address after its checks', async () => {
  await page.locator('button#dhcp_ip').click();
  const ipDialog = dialog('Изменить IP терминала');
  await ipDialog.waitFor();
  assert.equal(await ipDialog.locator('input#terminal_ip').inputValue(), '10.0.77.1');
  // Another terminal's address (as its folder holds it now: the installed terminals answer the console's
  // request with their own) is refused and the dialog stays.
  const other = (await readFile(join(DEMO, 'data', 'terminals', '00.1A.2B.00.00.03', 'ip'), 'utf8')).trim();
  await typeInto(ipDialog, 'input#terminal_ip', other);
  await ipDialog.locator('button#terminalIP_save').click();
  assert.match(await answer('OK'), /Найден терминал с совпадающим IP/);
  await typeInto(ipDialog, 'input#terminal_ip', '10.0.77.2');
  await ipDialog.locator('button#terminalIP_save').click();
  // Outside the server's interfaces: saved all the same; no restart now.
  let text = await answer('Да');
  if (/не соответствует ни одному интерфейсу/.test(text)) text = await answer('Нет');
  assert.match(text, /Перегрузить терминал сейчас\?/);
  await ipDialog.waitFor({ state: 'detached' });
  assert.equal((await readFile(join(NEW_FOLDER, 'ip'), 'utf8')).trim(), '10.0.77.2');
  await page.waitForFunction(() => document.querySelector('b#terminal_ip')?.textContent === '10.0.77.2', null,
    { timeout: 10000 });
});
