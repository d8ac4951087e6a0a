// What a screen reader says on a tour made with the keyboard alone, read as a reader reads it: Chromium's
// accessibility tree through the DevTools protocol after every key (`heard` of consoleA11y.mjs: the focused node,
// or the row or item it names as its active descendant). A menu opened with Shift+F10 is heard as a named menu and
// each arrow as its item; Esc is heard back on the list; a grid says its current row, selected, at every move; a
// dialog that closes gives the focus back before it goes; every focus stop of the main window has a name made of
// words of the page's language; and the focus never stays on an element the page took out.
import { afterEach, test } from 'node:test';
import assert from 'node:assert/strict';
import { consoleForTests, terminalWithConfig } from './consoleDemo.mjs';
import { handled, terminalsListed } from './consolePages.mjs';
import { heard } from './consoleA11y.mjs';

let page;
let cdp;

consoleForTests({ terminals: 16 }, async (opened) => {
  page = opened.page;
  await terminalsListed(page, 12);
  cdp = await page.context().newCDPSession(page);
  // Every focus move from an element that is no longer in the page: the reader was left on a dead object until
  // the next one (the focus must move before its element goes).
  await page.evaluate(() => {
    const named = (el) => (el ? `${el.localName}${el.id ? `#${el.id}` : ''}` : 'nothing');
    const watch = { dead: [] };
    window.vxReaderWatch = watch;
    let last = document.activeElement;
    document.addEventListener('focusin', (e) => {
      if (last && last !== document.body && !last.isConnected) watch.dead.push(`${named(last)} -> ${named(e.target)}`);
      last = e.target;
    }, true);
  });
});

// A test that failed half way leaves no menu or dialog open for the next.
afterEach(async () => {
  for (let i = 0; i < 4; i++) {
    if (!(await page.evaluate(() => !!window.vxMirror.front() || !!document.querySelector('menu.vx-popup-open')))) break;
    await press('Escape');
  }
});

const deadFocus = () => page.evaluate(() => window.vxReaderWatch.dead.splice(0));

async function press(key) {
  await page.keyboard.press(key);
  await handled(page);
}

async function tabTo(selector) {
  for (let i = 0; i < 200; i++) {
    if (await page.evaluate((s) => !!document.activeElement?.matches(s), selector)) return;
    await press('Tab');
  }
  assert.fail(`Tab never reached ${selector}`);
}

async function showTerminal(row) {
  await row.click();
  await page.waitForSelector(`div#main_tabs[tlgid="${await row.getAttribute('tlgid')}"]`, { timeout: 20000 });
  await handled(page);
}

// The text of the DOM element the reader's node stands for, in the words a reader would be given.
const textOf = (selector) => page.locator(selector).evaluate((el) => el.textContent.replace(/[\s\u00a0]+/g, ' ').trim());

test('a context menu opened with Shift+F10 is heard as a menu, each arrow as its item, and Esc back on the list', async () => {
  const row = page.locator('widget#terminals_widget > vx-option[tlgid]:not([tlgid^="FF:FF:FF:FF:FF"])').nth(2);
  await showTerminal(row);
  let said = await heard(cdp);
  assert.deepEqual([said.role, said.selected, said.container?.role], ['option', true, 'listbox'], JSON.stringify(said));
  const rowName = said.name;
  assert.notEqual(rowName, '');

  await press('Shift+F10');
  await page.waitForSelector('menu#list_context.vx-popup-open');
  said = await heard(cdp);
  const inMenu = said.role === 'menu' ? { role: 'menu', name: said.name } : said.container;
  assert.equal(inMenu?.role, 'menu', `the opened menu is heard: ${JSON.stringify(said)}`);
  assert.notEqual(inMenu.name, '', 'the menu has a name');

  const items = [];
  for (const key of ['ArrowDown', 'ArrowDown', 'ArrowDown', 'ArrowUp']) {
    await press(key);
    said = await heard(cdp);
    const current = await textOf('menu#list_context > li.vx-current');
    assert.deepEqual([said.role, said.name, said.disabled, said.container?.role], ['menuitem', current, false, 'menu'],
      `${key}: ${JSON.stringify(said)}`);
    items.push(said.name);
  }
  assert.deepEqual(items.slice(2), ['Перегрузить терминал', 'Удаленное управление']);

  await press('Escape');
  await page.waitForSelector('menu#list_context.vx-popup-open', { state: 'detached' });
  said = await heard(cdp);
  assert.deepEqual([said.role, said.name, said.container?.role], ['option', rowName, 'listbox'], JSON.stringify(said));

  // A group's menu: the items it cannot use are told disabled, and the arrows pass over them.
  await showTerminal(page.locator('widget#terminals_widget > vx-option[tlgid="FF:FF:FF:FF:FF:01"]'));
  await press('Shift+F10');
  await page.waitForSelector('menu#list_context.vx-popup-open');
  const { result } = await cdp.send('Runtime.evaluate', { expression: 'document.querySelector("menu#list_context")' });
  const { nodes } = await cdp.send('Accessibility.queryAXTree', { objectId: result.objectId, role: 'menuitem' });
  const words = (text) => (text ?? '').replace(/[\s\u00a0]+/g, ' ').trim();
  const told = nodes.filter((n) => !n.ignored).map((n) => [words(n.name?.value),
    n.properties?.find((p) => p.name === 'disabled')?.value.value === true]);
  // An item's own text: not that of the menu it opens.
  const shown = await page.locator('menu#list_context > li').evaluateAll((all) => all.map((li) =>
    [[...li.childNodes].filter((n) => n.nodeType === 3).map((n) => n.data).join('').replace(/[\s\u00a0]+/g, ' ').trim(),
      li.classList.contains('vx-disabled')]));
  assert.deepEqual(told.slice(0, shown.length), shown);
  assert.ok(shown.some(([, off]) => off), 'a group cannot use every item');
  for (let i = 0; i < 4; i++) {
    await press('ArrowDown');
    said = await heard(cdp);
    assert.deepEqual([said.role, said.disabled], ['menuitem', false], JSON.stringify(said));
  }
  await press('Escape');
  await page.waitForSelector('menu#list_context.vx-popup-open', { state: 'detached' });
  assert.equal((await heard(cdp)).container?.role, 'listbox');

  // A menu button's menu, opened with the mouse, has the keyboard too, and Esc is heard back on its button.
  await page.locator('button#menu_terminals').click();
  await page.waitForSelector('button#menu_terminals > menu.vx-popup-open');
  await handled(page);
  said = await heard(cdp);
  assert.deepEqual([said.role, said.name], ['menu', 'Настройка колонок'], JSON.stringify(said));
  await press('ArrowDown');
  said = await heard(cdp);
  assert.deepEqual([said.role, said.name, said.container?.role], ['menuitem',
    await textOf('button#menu_terminals > menu > li.vx-current'), 'menu'], JSON.stringify(said));
  await press('Escape');
  await page.waitForSelector('button#menu_terminals > menu.vx-popup-open', { state: 'detached' });
  said = await heard(cdp);
  assert.deepEqual([said.role, said.name], ['button', 'Настройка колонок'], JSON.stringify(said));
  assert.deepEqual(await deadFocus(), []);
});

// Opens a grid's dialog from its button with Enter, reaches the grid with Tab, and checks what Down and Up say
// there and what Esc says after them.
async function gridTour(grid, button, openedRows) {
  await tabTo(button);
  const buttonName = (await heard(cdp)).name;
  assert.notEqual(buttonName, '');
  await press('Enter');
  await openedRows();
  await tabTo(grid);
  const rows = `${grid} tr:not(:has(th))`;
  if (!(await page.locator(`${rows}.vx-current`).count())) await press('Home');
  for (const key of [null, 'ArrowDown', 'ArrowDown', 'ArrowUp']) {
    if (key) await press(key);
    const said = await heard(cdp);
    const current = await textOf(`${rows}.vx-current`);
    assert.deepEqual([said.role, said.name, said.selected, said.container?.role], ['row', current, true, 'grid'],
      `${grid} ${key ?? 'reached'}: ${JSON.stringify(said)}`);
    assert.notEqual(said.container.name, '', `${grid} has a name`);
  }
  // Esc: the focus is back on the button that opened the dialog while the dialog is still in the page.
  await page.evaluate((sel) => {
    const panel = document.querySelector(sel).closest('.vx-win');
    window.vxReaderWatch.backWhileShown = null;
    const seen = () => {
      if (panel.contains(document.activeElement)) return;
      document.removeEventListener('focusin', seen, true);
      window.vxReaderWatch.backWhileShown = panel.isConnected;
    };
    document.addEventListener('focusin', seen, true);
  }, grid);
  await press('Escape');
  await page.waitForSelector(grid, { state: 'detached' });
  const said = await heard(cdp);
  assert.deepEqual([said.role, said.name], ['button', buttonName], JSON.stringify(said));
  assert.equal(await page.evaluate(() => window.vxReaderWatch.backWhileShown), true,
    'the focus went back before the dialog was taken out');
  assert.deepEqual(await deadFocus(), []);
}

test('the option editor\'s grid says its current row at every move, and Esc out of it says where the focus is', async () => {
  await showTerminal(page.locator(`widget#terminals_widget > vx-option[tlgid="${(await terminalWithConfig()).mac}"]`));
  await page.locator('div[panel="panel-templates"]').click();
  await page.locator('button#add_option').waitFor({ state: 'visible' });
  await handled(page);
  await gridTour('table#terminal_options', 'button#add_option', async () => {
    const grid = page.locator('table#terminal_options');
    const refused = page.locator('table#contents');
    await Promise.race([grid.waitFor({ timeout: 20000 }), refused.waitFor({ timeout: 20000 })]);
    await handled(page);
    if (await refused.count()) {
      await tabTo('button#deleteParams');
      await press('Enter');
      await grid.waitFor({ timeout: 20000 });
      await handled(page);
    }
  });
});

test('the DHCP option editor\'s grid says its current row at every move, and Esc out of it says where the focus is', async () => {
  await showTerminal(page.locator('widget#terminals_widget > vx-option[tlgid]:not([tlgid^="FF:FF:FF:FF:FF"])').first());
  await page.locator('div[panel="panel-dhcp"]').click();
  await page.locator('button#terminals_dhcp_new').waitFor({ state: 'visible' });
  await handled(page);
  await gridTour('table#dhcp_options', 'button#terminals_dhcp_new', async () => {
    await page.locator('table#dhcp_options tr[num]').first().waitFor({ timeout: 20000 });
    await handled(page);
  });
});

// A name a reader can say: a word or a number in it, not an icon's glyph.
const sayable = (name) => /[\p{L}\p{N}]/u.test(name ?? '');

test('every focus stop of the main window, its tab strip too, has a name in words, and the rows\' pictures say Russian', async () => {
  await page.locator('div[panel="panel-templates"]').click();
  await handled(page);
  await page.locator('widget#terminals_widget').focus();
  await handled(page);
  const nameless = [];
  const stops = new Set();
  for (let i = 0; i < 150; i++) {
    const at = await page.evaluate(() => {
      const a = document.activeElement;
      return `${a.localName}${a.id ? `#${a.id}` : ''}${a.getAttribute('panel') ? `[panel=${a.getAttribute('panel')}]` : ''}`;
    });
    if (stops.has(at)) break;
    stops.add(at);
    const said = await heard(cdp);
    // A focused strip or list is told by its current tab or row, and by its own name on the way in.
    const own = said.by === 'activedescendant' ? said.container : said;
    if (!sayable(said.name) || !sayable(own?.name)) nameless.push(`${at}: ${JSON.stringify(said)}`);
    await press('Tab');
  }
  assert.ok(stops.size > 10, [...stops].join(' '));
  assert.ok([...stops].some((s) => s.includes('main_tabs') || s.startsWith('div')), `the tab strip is a stop: ${[...stops].join(' ')}`);
  assert.deepEqual(nameless, []);

  await page.locator('button#menu_terminals').focus();
  await handled(page);
  assert.equal((await heard(cdp)).name, 'Настройка колонок');

  const { result } = await cdp.send('Runtime.evaluate', { expression: 'document.querySelector("widget#terminals_widget")' });
  const { nodes } = await cdp.send('Accessibility.queryAXTree', { objectId: result.objectId, role: 'option' });
  const english = nodes.filter((n) => !n.ignored).map((n) => n.name?.value ?? '')
    .filter((name) => /\b(X86|uefi|pi_64|pi|config|no config|config broken|group|cdrom|usb|win)\b/.test(name));
  assert.deepEqual(english, [], 'the rows\' pictures are told by English titles');
});

test('Enter on a mode button switches the mode with the focus on a live element all the way', async () => {
  await tabTo('button#tools');
  await press('Enter');
  await page.waitForSelector('widget#utility_widget');
  await handled(page);
  let said = await heard(cdp);
  assert.ok(sayable(said.name), JSON.stringify(said));
  await tabTo('button#terminals');
  await press('Enter');
  await page.waitForSelector('widget#terminals_widget:not([hidden])');
  await handled(page);
  said = await heard(cdp);
  assert.ok(sayable(said.name), JSON.stringify(said));
  assert.deepEqual(await deadFocus(), []);
});
