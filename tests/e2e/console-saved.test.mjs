// What the console shows is what it saved, in the browser on the demo console: the version select of the
// terminal selected at start-up, the online mark of the installed terminals, one row drawn selected, Ctrl+S
// in the text tab, and the row check boxes of the DHCP option editor.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { existsSync } from 'node:fs';
import { readFile, readdir } from 'node:fs/promises';
import { join } from 'node:path';
import { BUILD, DEMO, consoleForTests } from './consoleDemo.mjs';
import { answerBox, handled, lit, storedConfig, terminalFolder, terminalsListed } from './consolePages.mjs';

let page;

const shownTerminal = () => page.locator('div#main_tabs').getAttribute('tlgid');
const dialog = (title) => page.locator('.vx-win', { has: page.locator('.vx-caption', { hasText: title }) });

async function select(mac) {
  await page.locator(`vx-option[tlgid="${mac}"]`).click();
  await page.waitForSelector(`div#main_tabs[tlgid="${mac}"]`, { timeout: 10000 });
}

// An installed terminal (not one that appears later) that is listed and has a configuration.
async function configuredTerminals() {
  const out = [];
  for (const name of (await readdir(join(DEMO, 'data', 'terminals'))).sort()) {
    const folder = join(DEMO, 'data', 'terminals', name);
    if (/^00\.1A\.2B/i.test(name) && !existsSync(join(folder, 'hidden')) && existsSync(join(folder, 'config.vxc'))) {
      out.push(name.replaceAll('.', ':').toUpperCase());
    }
  }
  return out;
}

consoleForTests({}, async (opened) => {
  page = opened.page;
  await terminalsListed(page, 20);
});

// First: nothing else may have selected a terminal yet.
test('the version select shows the version of the terminal selected at start-up', async () => {
  await page.waitForFunction(() => /:/.test(document.querySelector('div#main_tabs')?.getAttribute('tlgid') ?? ''),
    null, { timeout: 10000 });
  const mac = await shownTerminal();
  const file = join(terminalFolder(mac), 'version');
  assert.ok(existsSync(file), `the terminal selected at start-up (${mac}) has a version`);
  const version = (await readFile(file, 'utf8')).trim();
  const shown = await page.locator('select#options_version').evaluate((s) => s.selectedOptions[0]?.textContent);
  assert.equal(shown, version);
});

test('the installed terminals answer the online request and get the online mark', async () => {
  // The console's network has no default route: the request reaches them only on its interface's broadcast.
  await page.waitForFunction(() => document.querySelectorAll(
    'widget#terminals_widget > vx-option.online[tlgid^="00:1A:2B"]').length >= 5, null, { timeout: 30000 });
});

test('after another terminal is selected only its row looks selected', async () => {
  const first = await shownTerminal();
  const other = (await configuredTerminals()).find((m) => m !== first);
  await select(other);
  const looks = await page.locator('widget#terminals_widget > vx-option').evaluateAll((rows) => {
    const selected = rows.find((r) => r.classList.contains('vx-current'));
    const look = getComputedStyle(selected).backgroundColor;
    return { look, same: rows.filter((r) => getComputedStyle(r).backgroundColor === look).map((r) => r.getAttribute('tlgid')) };
  });
  assert.deepEqual(looks.same, [other]);
  // The first row's links are drawn on its own background again, not on the selection's.
  const firstRow = page.locator(`vx-option[tlgid="${first}"]`);
  const colors = await firstRow.evaluate((r) => ({ row: getComputedStyle(r).backgroundColor,
    links: [...r.querySelectorAll('a')].map((a) => getComputedStyle(a).color) }));
  assert.notEqual(colors.row, looks.look);
  for (const color of colors.links) assert.notEqual(color, colors.row);
});

test('Ctrl+S in the text tab saves the typed text', async () => {
  const mac = await shownTerminal();
  await page.locator('div[panel="panel-text"]').click();
  const view = page.locator('#textConfig');
  await view.waitFor({ state: 'visible', timeout: 10000 });
  const text = await view.inputValue();
  // Options of the common part stand before the first connection.
  await view.fill(`kbd_layout=de\n${text}`);
  await lit(page, 'save_textconfig', true);
  await view.press('Control+s');
  await page.waitForFunction(() => document.querySelector('.vx-msgbox') || document.querySelector('button#save_textconfig')?.disabled,
    null, { timeout: 10000 });
  if (await page.locator('.vx-msgbox').count()) await answerBox(page, /несовместим/, 'OK');
  await lit(page, 'save_textconfig', false);
  assert.match(await storedConfig(mac), /^kbd_layout=de\r?$/m);
  assert.match(await view.inputValue(), /^kbd_layout=de\r?$/m);
});

test('a row\'s check box in the DHCP option editor acts on that row\'s option', async () => {
  const mac = await shownTerminal();
  await page.locator('div[panel="panel-dhcp"]').click();
  await page.waitForSelector('button#terminals_dhcp_new', { state: 'visible', timeout: 10000 });
  await page.locator('button#terminals_dhcp_new').click();
  const editor = dialog(`DHCP параметры терминала ${mac}`);
  await editor.waitFor();
  const row = (num) => editor.locator(`table#dhcp_options tr[num="${num}"]`);
  const box = (num) => row(num).locator('button[type="checkbox"]');
  const checked = (num) => box(num).evaluate((b) => b.classList.contains('vx-checked'));
  const currentRow = () => editor.locator('table#dhcp_options tr.vx-current').getAttribute('num');
  // A click reaches the console after the next step may begin, and the page shows the row and the editor
  // selected before until the console's answer is drawn (a row may be drawn selected before its editor is
  // filled): each click is taken before the next step.
  const click = async (target) => {
    await target.click();
    await handled(page);
  };
  // Selects the option's row and ticks its box; the editor for its value is drawn then.
  async function choose(num) {
    await click(row(num));
    if (!(await checked(num))) await click(box(num));
    assert.equal(await currentRow(), String(num));
    assert.equal(await checked(num), true);
  }

  // Option 67 gets a value and is saved.
  await choose(67);
  await editor.locator('input#str_editValue').fill('e2e-saved.pxe');
  await editor.locator('button#options_apply').click();
  await lit(page, 'options_apply', false);
  const file = join(terminalFolder(mac), '067.str');
  assert.equal(await readFile(file, 'utf8'), 'e2e-saved.pxe');

  // With another row selected, 67's box switches 67 off: its row is the selected one, Save leaves it out.
  await click(row(66));
  assert.equal(await currentRow(), '66');
  await click(box(67));
  assert.equal(await currentRow(), '67');
  assert.equal(await checked(67), false);
  await lit(page, 'options_apply', true);
  await editor.locator('button#options_apply').click();
  await lit(page, 'options_apply', false);
  assert.equal(existsSync(file), false);

  // A refused value (MTU 70000): the highlighted row and the editor stay on the MTU.
  await choose(26);
  await editor.locator('input#u16_editValue').fill('70000');
  await row(66).click();
  await answerBox(page, /Указано неверное значение/, 'OK');
  assert.equal(await currentRow(), '26');
  assert.equal(await editor.locator('input#u16_editValue').inputValue(), '70000');

  // The box of an option without any value opens its editor for the value.
  await editor.locator('input#u16_editValue').fill('1400');
  const bare = await editor.locator('table#dhcp_options tr').evaluateAll((rows) => rows.map((r) => r.getAttribute('num'))
    .find((num, i) => num !== '26' && !rows[i].querySelector('button[type="checkbox"]').classList.contains('vx-checked')));
  assert.ok(bare, 'an option without a value is listed');
  await click(box(bare));
  assert.equal(await currentRow(), bare);
  assert.equal(await checked(bare), true);
  assert.equal(await editor.locator('div#dhcp_option_editor input').first().isEnabled(), true);
  await page.screenshot({ path: join(BUILD, 'e2e-console-saved-dhcp.png') });

  // "Закрыть" asks for the unsaved changes; No throws them away.
  await editor.locator('button#options_cancel').click();
  await answerBox(page, /Сохранить изменения\?/, 'Нет');
  await editor.waitFor({ state: 'detached' });
  assert.equal(existsSync(join(terminalFolder(mac), '026.u16')), false);
});
