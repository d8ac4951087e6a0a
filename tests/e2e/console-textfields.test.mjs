// Text fields of the real console's pages edit as the browser's own: select-all and typing over the
// selection, undo, a caret that stays where the user put it when the console answers, and the field's
// filter and length limit applied before a character shows.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { consoleForTests } from './consoleDemo.mjs';
import { handled, terminalsListed } from './consolePages.mjs';

let page;
const MAC = '00:1A:2B:00:00:01';

consoleForTests({ terminals: 12 }, async (opened) => {
  page = opened.page;
  await terminalsListed(page, 8);
  for (let i = 0; ; i++) {
    await page.locator(`widget#terminals_widget > vx-option[tlgid="${MAC}"]`).click();
    if (await page.waitForSelector(`div#main_tabs[tlgid="${MAC}"]`, { timeout: 3000 }).then(() => true, () => false)) break;
    assert.ok(i < 10, 'the terminal is never shown');
  }
  await page.locator('div[panel="panel-dhcp"]').click();
  await page.waitForSelector('input#terminal_host', { state: 'visible', timeout: 10000 });
  // Every value a field shows, as the browser draws it: what a filter refuses must never be among them.
  await page.evaluate(() => {
    window.vxShown = [];
    document.addEventListener('input', (e) => window.vxShown.push(e.target.value), true);
  });
});

const answered = () => handled(page);
const field = (id) => page.locator(`input#${id}`);
const caret = (id) => field(id).evaluate((el) => [el.selectionStart, el.selectionEnd]);
const shown = () => page.evaluate(() => window.vxShown.splice(0));

test('Ctrl+A selects the whole value and typing replaces it; Ctrl+Z takes the typing back', async () => {
  const host = field('terminal_host');
  const before = await host.inputValue();
  assert.ok(before.length > 0);
  await host.click();
  await page.keyboard.press('Control+A');
  assert.deepEqual(await caret('terminal_host'), [0, before.length]);
  await page.keyboard.type('pc-17');
  await answered();
  assert.equal(await host.inputValue(), 'pc-17');
  // The browser takes typing back as one step unless a node left the page meanwhile, anywhere: the console may
  // still be changing the page after the set-up (a row of a list made again), which the browser takes as the end
  // of a step. Each Ctrl+Z takes back the last keys, and the keys it takes back reach the console; a user presses
  // it again until the value is back. (That the console's own text changes keep the typing one step is the
  // showcase's test.)
  const typed = ['pc-17', 'pc-1', 'pc-', 'pc', 'p'];
  let value = 'pc-17';
  for (let presses = 0; value !== before; ++presses) {
    assert.ok(presses < typed.length, `Ctrl+Z ${presses} times left ${value}`);
    await page.keyboard.press('Control+Z');
    await answered();
    const now = await host.inputValue();
    assert.ok(now === before || (typed.includes(now) && now.length < value.length), `Ctrl+Z took ${value} to ${now}`);
    value = now;
  }
});

test('the caret stays where the user put it while the console answers each keystroke', async () => {
  const host = field('terminal_host');
  await host.click();
  await page.keyboard.press('Control+A');
  await page.keyboard.type('abcd');
  await page.keyboard.press('Home');
  await page.keyboard.press('ArrowRight');
  await page.keyboard.type('XY', { delay: 30 });
  await answered();
  assert.equal(await host.inputValue(), 'aXYbcd');
  assert.deepEqual(await caret('terminal_host'), [3, 3]);
});

test('a filter and a length limit act before a character shows, Cyrillic counted as one each', async () => {
  // The host name takes latin letters, digits and "._-", sixteen at most.
  const host = field('terminal_host');
  await host.click();
  await page.keyboard.press('Control+A');
  await shown();
  await page.keyboard.type('ab#c d!', { delay: 20 });
  await answered();
  assert.equal(await host.inputValue(), 'abcd');
  for (const value of await shown()) assert.match(value, /^[a-z]*$/, `shown: ${value}`);
  // Pasted text is filtered the same way; what exceeds the limit is cut.
  await page.keyboard.press('Control+A');
  await page.keyboard.insertText('host#name.example-01');
  await answered();
  assert.equal(await host.inputValue(), 'hostname.example');

  // The comment takes Cyrillic letters; sixty-four of them fill it.
  const comment = field('terminal_comment');
  await comment.click();
  await page.keyboard.press('Control+A');
  await page.keyboard.insertText('Ж'.repeat(70));
  await answered();
  assert.equal(await comment.inputValue(), 'Ж'.repeat(64));
  await page.keyboard.press('Control+A');
  await page.keyboard.type('Склад 2');
  await answered();
  assert.equal(await comment.inputValue(), 'Склад 2');
});
