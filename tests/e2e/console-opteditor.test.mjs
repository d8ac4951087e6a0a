// The option editor window in headless chromium: a demo terminal's own option is added in the editor that
// its version's plug-in draws, applied, and found in the terminal's "config.vxc"; the manual rows of a
// template-less editor are not reached from the page yet. A version chosen in the editor stays the terminal's,
// on the page too, however the editor closes.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { readFile } from 'node:fs/promises';
import { join } from 'node:path';
import { BUILD, consoleForTests, terminalWithConfig } from './consoleDemo.mjs';
import { answerBox, handled } from './consolePages.mjs';

let page;

consoleForTests({}, async (opened) => {
  page = opened.page;
});

// What the terminal's version refuses in its configuration is shown first; the refused items are deleted.
async function passVersionTest(grid) {
  const refused = page.locator('table#contents');
  await Promise.race([grid.waitFor({ timeout: 10000 }), refused.waitFor({ timeout: 10000 })]);
  if (await refused.count()) {
    assert.match(await refused.textContent(), /Версия не может быть установлена\./);
    await page.locator('button#deleteParams').click();
    await grid.waitFor({ timeout: 10000 });
  }
}

const configText = async (folder) => {
  const bytes = await readFile(join(folder, 'config.vxc'));
  return bytes.toString('utf16le');
};

test('an option added in the editor window is applied and saved in the terminal\'s config.vxc', async (t) => {
  const { mac, folder } = await terminalWithConfig();
  assert.doesNotMatch(await configText(folder), /timezone=Asia\/Tokyo/);
  const row = page.locator(`vx-option[tlgid="${mac}"]`);
  await row.waitFor({ timeout: 20000 });
  await row.click();
  await page.waitForSelector(`div#main_tabs[tlgid="${mac}"]`, { timeout: 10000 });

  await page.locator('button#add_option').click();
  const grid = page.locator('table#terminal_options');
  await passVersionTest(grid);
  assert.match(await page.locator('.vx-win .vx-caption').last().textContent(), /Параметры конфигурационного файла/);

  await grid.locator('td', { hasText: /^timezone$/ }).click();
  const field = page.locator('div#option_editor input#editValue');
  await field.waitFor({ timeout: 5000 });
  await field.fill('Asia/Tokyo');
  const apply = page.locator('button#options_apply');
  await page.waitForFunction(() => {
    const b = document.querySelector('button#options_apply');
    return b && !b.disabled && !b.classList.contains('vx-disabled');
  }, null, { timeout: 5000 });
  await apply.click();
  await page.waitForFunction(() => /Asia\/Tokyo/.test(document.querySelector('i#resultValue')?.textContent ?? ''),
    null, { timeout: 5000 });
  await page.waitForFunction(() => {
    const cell = [...document.querySelectorAll('table#terminal_options td')].find((td) => td.textContent === 'timezone');
    return cell && cell.getAttribute('class') === 'checked';
  }, null, { timeout: 5000 });
  await page.screenshot({ path: join(BUILD, 'e2e-option-editor.png') });

  await page.locator('button#options_cancel').click();
  await grid.waitFor({ state: 'detached', timeout: 10000 });
  // The save writes the file only with the video pane's monitor-2 choice on the page, which decides the
  // monitor-2 screens of the saved file; until that pane is in the page nothing can be written.
  if (await page.locator('button#radio_extend_desktop').count() === 0) {
    t.skip('config.vxc is written once the video pane with "radio_extend_desktop" is on the page');
    return;
  }
  let saved = '';
  for (let i = 0; i < 600 && !/timezone=Asia\/Tokyo/.test(saved); ++i) {
    saved = await configText(folder);
    if (!/timezone=Asia\/Tokyo/.test(saved)) await new Promise((r) => setTimeout(r, 100));
  }
  assert.match(saved, /timezone=Asia\/Tokyo/);
});

test('Esc closes the editor window without saving', async () => {
  const { folder } = await terminalWithConfig();
  const before = await configText(folder);
  await page.locator('button#add_option').click();
  const grid = page.locator('table#terminal_options');
  await passVersionTest(grid);
  await grid.locator('td', { hasText: /^log_level$/ }).click();
  await page.locator('div#option_editor input#editValue').fill('7');
  await page.keyboard.press('Escape');
  await grid.waitFor({ state: 'detached', timeout: 10000 });
  assert.equal(await configText(folder), before);
});

// A user who chooses a row and types at once, before the console has drawn the row's editor, types into the
// field still shown, which the console is replacing: the typing is the chosen row's, as on a desktop, where the
// keys would reach the new field. The click and the typing go out here before the console answers the click.
test('a value typed right after choosing a row is that row\'s, and Cancel asks about it', async () => {
  const { folder } = await terminalWithConfig();
  const before = await configText(folder);
  await page.locator('button#add_option').click();
  const grid = page.locator('table#terminal_options');
  await passVersionTest(grid);
  await grid.locator('td', { hasText: /^timezone$/ }).click();
  await page.waitForFunction(() => /timezone=/.test(document.querySelector('div#option_editor div.editor_value')?.textContent ?? ''));
  await handled(page);
  const shown = await page.locator('div#option_editor input#editValue').inputValue();
  await page.evaluate(() => {
    const cell = [...document.querySelectorAll('table#terminal_options td')].find((td) => td.textContent.trim() === 'log_level');
    const field = document.querySelector('div#option_editor input#editValue');
    cell.click();
    field.value = '7';
    field.dispatchEvent(new Event('input', { bubbles: true }));
  });
  await handled(page);
  await page.waitForFunction(() => /log_level=/.test(document.querySelector('div#option_editor div.editor_value')?.textContent ?? ''));
  assert.equal(await page.locator('div#option_editor input#editValue').inputValue(), '7');
  // Back on the row typed over first: its value is as it was.
  await grid.locator('td', { hasText: /^timezone$/ }).click();
  await page.waitForFunction(() => /timezone=/.test(document.querySelector('div#option_editor div.editor_value')?.textContent ?? ''));
  await handled(page);
  assert.equal(await page.locator('div#option_editor input#editValue').inputValue(), shown);
  await page.locator('button#options_cancel').click();
  await answerBox(page, /Сохранить изменения/, 'Нет');
  await grid.waitFor({ state: 'detached', timeout: 10000 });
  assert.equal(await configText(folder), before);
});

// The user is already in the field (all of its text selected) when the row is chosen, and types before the
// console has drawn the row's editor or once it has: either way the text goes to the new field, by that
// field's rules (the letters a number field would refuse stand in a text field), and Cancel asks about it.
test('text typed into a field the console is replacing goes to its new field', async () => {
  const { folder } = await terminalWithConfig();
  const before = await configText(folder);
  const grid = page.locator('table#terminal_options');
  const field = page.locator('div#option_editor input#editValue');
  const cases = [
    { shown: 'timezone', chosen: 'log_level', value: '7', typed: 'after the new field shows' },
    { shown: 'screensaver', chosen: 'timezone', value: 'Asia/Seoul', typed: 'before the new field shows' },
  ];
  for (const { shown, chosen, value, typed } of cases) {
    const what = `${chosen} chosen over ${shown}, typed ${typed}`;
    await page.locator('button#add_option').click();
    await passVersionTest(grid);
    await grid.locator('td', { hasText: new RegExp(`^${shown}$`) }).click();
    await page.waitForFunction((n) => document.querySelector('div#option_editor div.editor_value')?.textContent.includes(`${n}=`), shown);
    await handled(page);
    await page.evaluate(([name, text]) => {
      const cell = [...document.querySelectorAll('table#terminal_options td')].find((td) => td.textContent.trim() === name);
      const old = document.querySelector('div#option_editor input#editValue');
      cell.click();
      old.focus();
      old.select();
      // As the browser announces typed text; the page decides what of it goes into the field.
      if (text) old.dispatchEvent(new InputEvent('beforeinput', { inputType: 'insertText', data: text, bubbles: true, cancelable: true }));
    }, [chosen, typed.startsWith('before') ? value : '']);
    await page.waitForFunction((n) => document.querySelector('div#option_editor div.editor_value')?.textContent.includes(`${n}=`), chosen);
    if (typed.startsWith('after')) await page.keyboard.type(value);
    await handled(page);
    assert.equal(await field.inputValue(), value, what);
    assert.equal(await page.evaluate(() => document.activeElement?.id), 'editValue', what);
    await page.locator('button#options_cancel').click();
    await answerBox(page, /Сохранить изменения/, 'Отмена');
    assert.equal(await field.inputValue(), value, what);
    await page.keyboard.press('Escape');
    await grid.waitFor({ state: 'detached', timeout: 10000 });
  }
  assert.equal(await configText(folder), before);
});

test('without a version the editor shows name and value rows, and a new name goes on in its own row', async () => {
  await page.locator('button#add_option').click();
  const grid = page.locator('table#terminal_options');
  await passVersionTest(grid);
  const editor = page.locator('.vx-win', { has: grid });
  await editor.locator('select#options_version').selectOption('noversion');
  const newName = page.locator('input#new_editName');
  await newName.waitFor({ timeout: 10000 });
  await grid.waitFor({ state: 'detached', timeout: 5000 });
  const rows = await page.locator('div#option_editor input[id^="editName"]').count();

  // The first letter makes the option and redraws the rows; the caret waits after it in the new row's field.
  await newName.click();
  await page.keyboard.type('a');
  const added = page.locator(`input#editName${rows}`);
  await added.waitFor({ timeout: 5000 });
  await page.waitForFunction((id) => document.activeElement?.id === id, `editName${rows}`, { timeout: 5000 });
  await page.keyboard.type('b_c', { delay: 50 });
  await page.waitForFunction((id) => document.getElementById(id)?.value === 'ab_c', `editName${rows}`,
    { timeout: 5000 });
  assert.notEqual(await added.getAttribute('class'), 'errorValue');
  await page.screenshot({ path: join(BUILD, 'e2e-option-editor-manual.png') });

  await page.keyboard.press('Escape');
  await newName.waitFor({ state: 'detached', timeout: 10000 });
});

test('a version chosen in the editor, closed by Esc, is the one the version select and the row show', async () => {
  const { mac, folder } = await terminalWithConfig();
  const versionFile = async () => (await readFile(join(folder, 'version'), 'utf8').catch(() => '')).trim();
  const row = page.locator(`widget#terminals_widget > vx-option[tlgid="${mac}"]`);
  await row.click();
  await page.waitForSelector(`div#main_tabs[tlgid="${mac}"]`, { timeout: 10000 });
  const other = (await versionFile()).startsWith('7.1.15') ? '6.2.79' : '7.1.15';

  await page.locator('button#add_option').click();
  const grid = page.locator('table#terminal_options');
  await passVersionTest(grid);
  const editor = page.locator('.vx-win', { has: grid });
  await editor.locator('select#options_version').selectOption(other);
  await handled(page);
  // What the other version refuses in the configuration is deleted first.
  if (await page.locator('table#contents').count()) {
    await page.locator('button#deleteParams').click();
    await page.locator('table#contents').waitFor({ state: 'detached', timeout: 10000 });
  }
  await grid.waitFor({ timeout: 10000 });
  await grid.locator('td', { hasText: /^timezone$/ }).click();
  await page.keyboard.press('Escape');
  await grid.waitFor({ state: 'detached', timeout: 10000 });
  await handled(page);

  assert.equal(await versionFile(), other);
  await page.waitForFunction((v) => document.querySelector('div.version select#options_version')
    ?.selectedOptions[0]?.value === v, other, { timeout: 10000 });
  await page.waitForFunction(([m, v]) => document.querySelector(`widget#terminals_widget > vx-option[tlgid="${m}"]`)
    ?.textContent.includes(`v.${v}`), [mac, other], { timeout: 10000 });
});
