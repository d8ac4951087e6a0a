// Context menus and modal windows in headless chromium, as a desktop tool has them: a right click makes its row
// current and the menu acts on that row; the menu opens at the pointer inside the window and closes when an item
// is chosen, on a click elsewhere and on Esc; a window opened with the mouse has the keyboard at once, Tab stays
// inside it, and nothing typed reaches the windows behind it.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { consoleForTests, terminalWithConfig } from './consoleDemo.mjs';
import { handled, terminalsListed } from './consolePages.mjs';

let page;

consoleForTests({ terminals: 16 }, async (opened) => {
  page = opened.page;
  await terminalsListed(page, 12);
});

const dialog = (title) => page.locator('.vx-win', { has: page.locator('.vx-caption', { hasText: title }) });
const shownTerminal = () => page.locator('div#main_tabs').getAttribute('tlgid');
const menuOpen = (id) => page.locator(`menu#${id}.vx-popup-open`);

async function select(mac) {
  await page.locator(`vx-option[tlgid="${mac}"]`).click();
  await page.waitForSelector(`div#main_tabs[tlgid="${mac}"]`);
}

// The menu's box and the box of the window client it opened in.
const boxes = (menu) => page.locator(`menu#${menu}`).evaluate((m) => {
  const r = m.getBoundingClientRect();
  const c = m.closest('.vx-win').querySelector('.vx-client').getBoundingClientRect();
  return { menu: { x: r.left, y: r.top, right: r.right, bottom: r.bottom, h: r.height },
    room: { x: c.left, y: c.top, right: c.right, bottom: c.bottom } };
});

test('a right click on an option row makes it current, and "remove" removes that row', async () => {
  await select((await terminalWithConfig()).mac);
  await page.locator('div[panel="panel-templates"]').click();
  const list = page.locator('widget#terminals_templates_options');
  const own = list.locator('vx-option', { hasText: 'Конфигурация терминала' }).first();
  await own.waitFor();
  const ownKey = await own.getAttribute('id');
  // Another row is the current one.
  const other = list.locator('vx-option', { hasNotText: 'Конфигурация терминала' }).first();
  await other.click();
  await page.waitForFunction((id) => document.querySelector(`widget#terminals_templates_options > vx-option[id="${id}"]`)
    ?.classList.contains('vx-current'), await other.getAttribute('id'));

  await own.click({ button: 'right' });
  await menuOpen('options_context').waitFor();
  await page.waitForFunction((id) => document.querySelector(`widget#terminals_templates_options > vx-option[id="${id}"]`)
    ?.classList.contains('vx-current'), ownKey);
  await page.locator('li#terminals_options_remove').click();
  // The row goes, or shows the value a template or the general policy gives.
  await page.waitForFunction((id) => ![...document.querySelectorAll('widget#terminals_templates_options > vx-option')]
    .some((o) => o.id === id && o.textContent.includes('Конфигурация терминала')), ownKey);
  await menuOpen('options_context').waitFor({ state: 'detached' });
  // The edit is not saved: the page is marked changed, and Restore takes it back.
  await page.locator('button#restore_config').click();
  await handled(page);
});

test('the list menu opens at the pointer inside the window and acts on the row right-clicked', async () => {
  const rows = page.locator('widget#terminals_widget > vx-option[tlgid]');
  await select(await rows.nth(0).getAttribute('tlgid'));
  const row = rows.nth(2);
  const mac = await row.getAttribute('tlgid');
  const at = await row.boundingBox();
  const point = { x: Math.round(at.x + at.width / 2), y: Math.round(at.y + at.height / 2) };
  await page.mouse.click(point.x, point.y, { button: 'right' });
  await menuOpen('list_context').waitFor();
  assert.equal(await shownTerminal(), mac);
  const { menu, room } = await boxes('list_context');
  assert.ok(Math.abs(menu.x - point.x) <= 2 && Math.abs(menu.y - point.y) <= 2, JSON.stringify({ menu, point }));
  assert.ok(menu.right <= room.right + 1 && menu.bottom <= room.bottom + 1, JSON.stringify({ menu, room }));

  // Esc closes it; so does a click elsewhere in the page.
  await page.keyboard.press('Escape');
  await menuOpen('list_context').waitFor({ state: 'detached' });
  await page.mouse.click(point.x, point.y, { button: 'right' });
  await menuOpen('list_context').waitFor();
  await page.locator('div.caption, div#main_tabs').first().click({ position: { x: 5, y: 5 } });
  await menuOpen('list_context').waitFor({ state: 'detached' });

  // Near the bottom of the window it opens upwards, still inside the window.
  const list = await page.locator('widget#terminals_widget').boundingBox();
  const low = { x: Math.round(list.x + 40), y: Math.round(list.y + list.height - 6) };
  await page.mouse.click(low.x, low.y, { button: 'right' });
  await menuOpen('list_context').waitFor();
  const lower = await boxes('list_context');
  assert.ok(lower.menu.bottom <= lower.room.bottom + 1 && lower.menu.y >= lower.room.y - 1, JSON.stringify(lower));
  assert.ok(Math.abs(lower.menu.bottom - low.y) <= 2 || Math.abs(lower.menu.y - low.y) <= 2, JSON.stringify({ lower, low }));
  await page.keyboard.press('Escape');
  await menuOpen('list_context').waitFor({ state: 'detached' });
});

test('a chosen menu item closes the menu before the window it opens', async () => {
  const row = page.locator('widget#terminals_widget > vx-option[tlgid]').nth(3);
  await row.click({ button: 'right' });
  await menuOpen('list_context').waitFor();
  await page.locator('li#terminal_copyto').click();
  const copy = dialog('Выберите терминал');
  await copy.waitFor();
  assert.equal(await menuOpen('list_context').count(), 0);
  assert.equal(await page.locator('menu#list_context').isVisible(), false);
  await page.keyboard.press('Escape');
  await copy.waitFor({ state: 'detached' });
});

// The windows the main page opens with a button: Esc closes each right after it opens.
const OPENED_BY_BUTTON = [
  { what: 'the add dialog', button: 'button#add_terminal', window: () => dialog('Добавить терминал') },
  { what: 'the find dialog', button: 'button#find_terminal', window: () => dialog('Найти терминал') },
  { what: 'the option editor', tab: 'panel-templates', button: 'button#add_option',
    window: () => page.locator('.vx-win.vx-modal') },
  { what: 'the terminal IP dialog', tab: 'panel-dhcp', button: 'button#dhcp_ip', window: () => dialog('Изменить IP терминала') },
];

test('a window opened with the mouse has the keyboard at once: Esc closes it', async () => {
  await select((await terminalWithConfig()).mac);
  for (const c of OPENED_BY_BUTTON) {
    if (c.tab) {
      await page.locator(`div[panel="${c.tab}"]`).click();
      await page.locator(c.button).waitFor({ state: 'visible' });
    }
    await page.locator(c.button).click();
    const shown = c.window();
    await shown.waitFor();
    await page.waitForFunction(() => {
      const front = window.vxMirror.front();
      return front && front.contains(document.activeElement);
    });
    await page.keyboard.press('Escape');
    await shown.waitFor({ state: 'detached', timeout: 10000 }).catch(() => {
      throw new Error(`Esc did not close ${c.what}`);
    });
    await handled(page);
  }
});

test('Tab stays in the front window and nothing typed reaches the page behind it', async () => {
  await page.locator('div[panel="panel-dhcp"]').click();
  const host = page.locator('input#terminal_host');
  await host.waitFor({ state: 'visible' });
  const hostBefore = await host.inputValue();
  await page.locator('button#add_terminal').click();
  const add = dialog('Добавить терминал');
  await add.waitFor();
  const insideFront = () => page.evaluate(() => window.vxMirror.front()?.contains(document.activeElement) === true);
  const stops = await add.locator('input, button').count();
  for (let i = 0; i < stops + 3; ++i) {
    await page.keyboard.press('Tab');
    assert.ok(await insideFront(), `Tab ${i + 1} left the dialog`);
  }
  for (let i = 0; i < stops + 3; ++i) {
    await page.keyboard.press('Shift+Tab');
    assert.ok(await insideFront(), `Shift+Tab ${i + 1} left the dialog`);
  }
  // The field behind takes no focus and no typing.
  await host.evaluate((el) => el.focus());
  assert.ok(await insideFront() || await page.evaluate(() => document.activeElement?.id !== 'terminal_host'));
  await page.keyboard.type('zz');
  await handled(page);
  assert.equal(await host.inputValue(), hostBefore);
  await page.keyboard.press('Escape');
  await add.waitFor({ state: 'detached' });
  await handled(page);
  assert.equal(await host.inputValue(), hostBefore);
});

test('a message box holds the keyboard over the dialog that opened it', async () => {
  await page.locator('button#find_terminal').click();
  const find = dialog('Найти терминал');
  await find.waitFor();
  await find.locator('input').first().fill('no-such-terminal-anywhere');
  await find.locator('button#findTerminal_ok').click();
  const box = page.locator('.vx-msgbox');
  await box.waitFor();
  for (let i = 0; i < 4; ++i) {
    await page.keyboard.press('Tab');
    assert.ok(await box.evaluate((b) => b.contains(document.activeElement)), `Tab ${i + 1} left the box`);
  }
  // The dialog behind the box takes no focus: what lands there goes back to the box.
  await find.locator('input').first().evaluate((el) => el.focus());
  assert.ok(await box.evaluate((b) => b.contains(document.activeElement)), 'the dialog behind the box kept the focus');
  await page.keyboard.press('Escape');
  await box.waitFor({ state: 'detached' }).catch(async () => {
    await box.locator('button').first().click();
    await box.waitFor({ state: 'detached' });
  });
  // The dialog is in front again and has the keyboard: Esc closes it.
  await page.waitForFunction(() => window.vxMirror.front()?.contains(document.activeElement));
  await page.keyboard.press('Escape');
  await find.waitFor({ state: 'detached' });
});
