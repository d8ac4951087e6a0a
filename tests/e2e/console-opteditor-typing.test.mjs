// The option editor when the user is faster than the console: a row chosen, a value typed into its field and
// Cancel pressed, each at once after the other, with nothing waited for in between. However the console's
// answers fall between them, Cancel asks whether to save, the typed value is the chosen row's and stays shown,
// and the row chosen before keeps its value. A round for each row shown before, once through the option list: what
// lands where depends on timing and on the kind of field replaced.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { consoleForTests, terminalWithConfig } from './consoleDemo.mjs';
import { answerBox, handled } from './consolePages.mjs';

let page;

consoleForTests({}, async (opened) => {
  page = opened.page;
});

// The rows typed into, with a value each takes; and a value line's text for a row.
const TYPED = [['log_level', '7'], ['timezone', 'Asia/Tokyo']];
const valueLine = () => page.evaluate(() => document.querySelector('div#option_editor div.editor_value')?.textContent ?? '');
const rowCell = (grid, name) => grid.locator('td', { hasText: new RegExp(`^${name}$`) });

test('a value typed right after choosing a row, closed at once, is asked about and kept', async () => {
  const { mac } = await terminalWithConfig();
  await page.locator(`widget#terminals_widget > vx-option[tlgid="${mac}"]`).click();
  await page.waitForSelector(`div#main_tabs[tlgid="${mac}"]`, { timeout: 10000 });
  const grid = page.locator('table#terminal_options');
  // The rounds: as many as the rows other than the one typed into (known from the first round's list).
  let rounds = 1;
  for (let round = 0; round < rounds; ++round) {
    await page.locator('button#add_option').click();
    const refused = page.locator('table#contents');
    await Promise.race([grid.waitFor({ timeout: 10000 }), refused.waitFor({ timeout: 10000 })]);
    if (await refused.count()) {
      await page.locator('button#deleteParams').click();
      await grid.waitFor({ timeout: 10000 });
    }
    // The row shown before comes round through the whole list, so that the field typed into replaces fields
    // of every kind.
    const names = await grid.locator('td').evaluateAll((cells) => cells.map((c) => c.textContent.trim()).filter(Boolean));
    const [row, value] = TYPED[round % TYPED.length];
    const others = names.filter((n) => n !== row);
    if (round === 0) rounds = others.length;
    const before = others[round % others.length];
    await rowCell(grid, before).click();
    await page.waitForFunction((n) => document.querySelector('div#option_editor div.editor_value')?.textContent.includes(`${n}=`), before);
    await handled(page);
    const beforeLine = await valueLine();

    const where = `round ${round}: ${before} shown, then ${row} typed`;
    await rowCell(grid, row).click();
    await page.locator('div#option_editor input#editValue').fill(value);
    await page.locator('button#options_cancel').click();
    await answerBox(page, /Сохранить изменения/, 'Отмена').catch((e) => { throw new Error(`${where}: ${e.message}`); });

    await handled(page);
    assert.match(await valueLine(), new RegExp(`${row}=`), where);
    assert.equal(await page.locator('div#option_editor input#editValue').inputValue(), value, where);
    await rowCell(grid, before).click();
    await page.waitForFunction((n) => document.querySelector('div#option_editor div.editor_value')?.textContent.includes(`${n}=`), before);
    await handled(page);
    assert.equal(await valueLine(), beforeLine, where);
    // Esc drops every change of the round.
    await page.keyboard.press('Escape');
    await grid.waitFor({ state: 'detached', timeout: 10000 });
  }
});
