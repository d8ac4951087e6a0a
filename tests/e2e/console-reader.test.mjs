// What a screen reader says on a tour made with the keyboard alone, read as a reader reads it: Chromium's
// accessibility tree through the DevTools protocol after every key (`heard` of consoleA11y.mjs: the focused node,
// or the row or item it names as its active descendant). A menu opened with Shift+F10 or Enter is heard as a named
// menu on its first item, each item with its place among the items, each arrow as its item; Esc is heard back on
// the list; a terminal's row says its MAC first; a grid says its current row, selected, at every move, by its check
// box when it has one; Tab from a grid goes to its current row's box; a window's Tab round stops at each control
// once and never at its frame's close box; a window or box that closes gives the focus back before it goes, and
// stays in the page a frame longer, so that the reader hears the focus first; the DHCP pane keeps its row across
// the editor; every focus stop of the main window has a name made of words of the page's language, and every row
// of the terminal list is one of its options (its place, "n of m"); and the focus never stays on an element the
// page took out.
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
// The focused menu item's place as it says it ("3 of 10"), and its place among the menu's items as they stand.
const placeOfItem = () => page.evaluate(() => {
  const item = document.activeElement;
  const items = [...item.parentElement.children].filter((el) => el.localName === 'li' && !el.hidden);
  return { said: `${item.getAttribute('aria-posinset')} of ${item.getAttribute('aria-setsize')}`,
    is: `${items.indexOf(item) + 1} of ${items.length}` };
});
// The item a menu opened from the keyboard opens on: its first that can be chosen.
const firstItemOf = (menu) => textOf(`${menu} > li:not(.vx-disabled) >> nth=0`);

test('a context menu opened with Shift+F10 is heard as a menu, each arrow as its item, and Esc back on the list', async () => {
  const row = page.locator('widget#terminals_widget > vx-option[tlgid]:not([tlgid^="FF:FF:FF:FF:FF"])').nth(2);
  await showTerminal(row);
  let said = await heard(cdp);
  assert.deepEqual([said.role, said.selected, said.container?.role], ['option', true, 'listbox'], JSON.stringify(said));
  const rowName = said.name;
  // The row says what it is first; its pictures (platform, configuration) describe it after.
  assert.match(rowName, /^[0-9A-F]{2}(:[0-9A-F]{2}){5}\b/, rowName);
  assert.ok(sayable(said.description), `the pictures describe the row: ${JSON.stringify(said)}`);

  await press('Shift+F10');
  await page.waitForSelector('menu#list_context.vx-popup-open');
  said = await heard(cdp);
  assert.deepEqual([said.role, said.name, said.container?.role],
    ['menuitem', await firstItemOf('menu#list_context'), 'menu'], `opened on its first item: ${JSON.stringify(said)}`);
  assert.notEqual(said.container.name, '', 'the menu has a name');
  let place = await placeOfItem();
  assert.equal(place.said, place.is);

  const items = [said.name];
  for (const key of ['ArrowDown', 'ArrowDown', 'ArrowDown', 'ArrowUp']) {
    await press(key);
    said = await heard(cdp);
    const current = await textOf('menu#list_context > li.vx-current');
    assert.deepEqual([said.role, said.name, said.disabled, said.container?.role], ['menuitem', current, false, 'menu'],
      `${key}: ${JSON.stringify(said)}`);
    place = await placeOfItem();
    assert.equal(place.said, place.is, `${key}: ${said.name}`);
    items.push(said.name);
  }
  assert.deepEqual(items.slice(2), ['Перегрузить терминал', 'Копировать MAC в буфер обмена', 'Перегрузить терминал']);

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
  // Opened with Enter, it is heard on its first item.
  await press('Enter');
  await page.waitForSelector('button#menu_terminals > menu.vx-popup-open');
  said = await heard(cdp);
  assert.deepEqual([said.role, said.name, said.container?.role],
    ['menuitem', await firstItemOf('button#menu_terminals > menu'), 'menu'], JSON.stringify(said));
  await press('Escape');
  await page.waitForSelector('button#menu_terminals > menu.vx-popup-open', { state: 'detached' });
  assert.deepEqual(await deadFocus(), []);
});

// The names of a window's stops in one Tab round from the focus back to it, as a reader says each (a list or grid
// by its own name), those stopped at twice, and whether its frame's close box was one of them.
async function tabRound() {
  await page.evaluate(() => {
    window.vxReaderWatch.roundFrom = document.activeElement;
    window.vxReaderWatch.roundSeen = new Set();
  });
  const names = [];
  const twice = [];
  let closeBox = false;
  for (let i = 0; i < 60; i++) {
    await press('Tab');
    const at = await page.evaluate(() => {
      const a = document.activeElement;
      const watch = window.vxReaderWatch;
      const again = watch.roundSeen.has(a);
      watch.roundSeen.add(a);
      return { back: a === watch.roundFrom, again, close: a.classList.contains('vx-close') };
    });
    const said = await heard(cdp);
    const name = said.by === 'activedescendant' ? said.container?.name ?? '' : said.name;
    names.push(name);
    if (at.again) twice.push(name);
    closeBox ||= at.close;
    if (at.back) break;
  }
  return { names, twice, closeBox };
}

// Watches the window around `selector` as a key closes it: whether the focus left it while it was still in the
// page, and whether it was still there a frame after (the reader is told of the focus before the window goes).
const watchClosing = (selector) => page.evaluate((sel) => {
  const panel = document.querySelector(sel).closest('.vx-win');
  const watch = window.vxReaderWatch;
  watch.backWhileShown = null;
  watch.afterFrame = null;
  const seen = () => {
    if (panel.contains(document.activeElement)) return;
    document.removeEventListener('focusin', seen, true);
    watch.backWhileShown = panel.isConnected;
    requestAnimationFrame(() => { watch.afterFrame = panel.isConnected; });
  };
  document.addEventListener('focusin', seen, true);
}, selector);
async function closedWithFocusFirst(what) {
  await page.waitForFunction(() => window.vxReaderWatch.afterFrame !== null);
  const watch = await page.evaluate(() => window.vxReaderWatch);
  assert.deepEqual([watch.backWhileShown, watch.afterFrame], [true, true],
    `${what}: the focus went back before the window was taken out, a frame before`);
}

// Opens a grid's dialog from its button with Enter, reaches the grid with Tab, and checks what Down and Up say
// there, where Tab goes from it, the window's Tab round, and what Esc says after them.
async function gridTour(grid, button, openedRows) {
  await tabTo(button);
  const buttonName = (await heard(cdp)).name;
  assert.notEqual(buttonName, '');
  await press('Enter');
  await openedRows();
  const dialogName = await page.locator(grid).evaluate((el) => el.closest('.vx-win').querySelector('.vx-caption').textContent);
  await tabTo(grid);
  const rows = `${grid} tr:not(:has(th))`;
  if (!(await page.locator(`${rows}.vx-current`).count())) await press('Home');
  for (const key of [null, 'ArrowDown', 'ArrowDown', 'ArrowUp']) {
    if (key) await press(key);
    const said = await heard(cdp);
    const current = `${rows}.vx-current`;
    const row = await page.locator(current).evaluate((tr) => ({
      selected: tr.getAttribute('aria-selected'),
      box: tr.querySelector('button[role="checkbox"]')?.getAttribute('aria-checked') ?? null,
    }));
    // A row with a check box is said by its box, which says whether the option is on.
    const want = row.box === null ? ['row', await textOf(current), undefined, 'grid']
      : ['checkbox', await textOf(current), row.box, 'grid'];
    assert.deepEqual([said.role, said.name, said.checked, said.container?.role], want,
      `${grid} ${key ?? 'reached'}: ${JSON.stringify(said)}`);
    assert.equal(row.selected, 'true', 'the row is selected');
    assert.notEqual(said.container.name, dialogName, `${grid}: the title is not said again as the grid's name`);
  }
  // Tab from the grid: past the current row's box, which the grid points at (Space presses it), and no other row's;
  // a round of the window stops at each control once.
  const box = await page.locator(`${rows}.vx-current button[role="checkbox"]`).count();
  await press('Tab');
  if (box) {
    assert.equal(await page.evaluate((g) => !document.activeElement.closest(`${g} tr`)?.querySelector('button[role="checkbox"]')
      ?.isSameNode(document.activeElement), grid), true, 'Tab goes past the box the grid points at');
  }
  const round = await tabRound();
  assert.equal(round.closeBox, false, 'the frame\'s close box is no stop');
  assert.deepEqual(round.twice, [], `a stop twice in a round: ${round.names.join(' | ')}`);
  await tabTo(grid);

  await watchClosing(grid);
  await press('Escape');
  await page.waitForSelector(grid, { state: 'detached' });
  const said = await heard(cdp);
  assert.deepEqual([said.role, said.name], ['button', buttonName], JSON.stringify(said));
  await closedWithFocusFirst(grid);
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
  // The pane's row the user chose stays when the editor closes (the pane is filled again then).
  const chosen = page.locator('widget#terminals_DHCP > vx-option[num]').last();
  await chosen.click();
  await handled(page);
  const num = await chosen.getAttribute('num');
  const currentNum = () => page.locator('widget#terminals_DHCP > vx-option.vx-current').getAttribute('num');
  assert.equal(await currentNum(), num);
  await gridTour('table#dhcp_options', 'button#terminals_dhcp_new', async () => {
    await page.locator('table#dhcp_options tr[num]').first().waitFor({ timeout: 20000 });
    await handled(page);
  });
  assert.equal(await currentNum(), num, 'the pane keeps the row the user chose');
});

// Opens the window of `title` with Enter on `opener`, and checks that it is heard as its dialog, that a Tab round
// stops at each control once and never at the frame's close box, and that closing it (`by`: Esc, or Enter on its
// own button) is heard back on the opener, the focus moved before the window went.
async function windowTour({ opener, title, button }, by) {
  await tabTo(opener);
  const openerName = (await heard(cdp)).name;
  await press('Enter');
  const win = page.locator('.vx-win', { has: page.locator('.vx-caption', { hasText: title }) });
  await win.waitFor({ timeout: 20000 });
  await handled(page);
  let said = await heard(cdp);
  assert.deepEqual([said.container?.role, said.container?.name], ['dialog', title], `${title}: ${JSON.stringify(said)}`);
  const round = await tabRound();
  assert.equal(round.closeBox, false, `${title}: the frame's close box is no stop`);
  assert.deepEqual(round.twice, [], `${title}: a stop twice in a round: ${round.names.join(' | ')}`);
  await watchClosing(button);
  if (by === 'Escape') await press('Escape');
  else { await tabTo(button); await press('Enter'); }
  await win.waitFor({ state: 'detached' });
  await handled(page);
  said = await heard(cdp);
  assert.deepEqual([said.role, said.name], ['button', openerName], `${title} closed by ${by}: ${JSON.stringify(said)}`);
  await closedWithFocusFirst(`${title} closed by ${by}`);
}

const WINDOWS = [
  { opener: 'button#find_terminal', title: 'Найти терминал', button: 'button#findTerminal_cancel' },
  { opener: 'button#add_terminal', title: 'Добавить терминал', button: 'button#addTerminal_cancel' },
];

test('the find and add dialogs and a message box: one stop per control, and closed by Esc or a button the focus is heard back', async () => {
  await showTerminal(page.locator('widget#terminals_widget > vx-option[tlgid]:not([tlgid^="FF:FF:FF:FF:FF"])').first());
  for (const w of WINDOWS) for (const by of ['Escape', 'button']) await windowTour(w, by);

  // A message box over the find dialog: heard as a dialog with its text; Esc gives the focus back to the button
  // that asked, before the box goes.
  await tabTo('button#find_terminal');
  await press('Enter');
  const find = page.locator('.vx-win', { has: page.locator('.vx-caption', { hasText: 'Найти терминал' }) });
  await find.waitFor({ timeout: 20000 });
  await handled(page);
  await tabTo('button#findTerminal_clear');
  await press('Enter');
  await tabTo('input#commentValue');
  await page.keyboard.type('nobody');
  await handled(page);
  await tabTo('button#findTerminal_ok');
  await press('Enter');
  await page.locator('.vx-msgbox').waitFor({ timeout: 20000 });
  let said = await heard(cdp);
  assert.deepEqual([said.role, said.container?.role], ['button', 'dialog'], JSON.stringify(said));
  await watchClosing('.vx-msgbox button');
  await press('Escape');
  await page.locator('.vx-msgbox').waitFor({ state: 'detached' });
  await handled(page);
  said = await heard(cdp);
  assert.deepEqual([said.role, said.name], ['button', await textOf('button#findTerminal_ok')], JSON.stringify(said));
  await closedWithFocusFirst('the message box');
  await press('Escape');
  await find.waitFor({ state: 'detached' });
  assert.deepEqual(await deadFocus(), []);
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
  // Every row is an option of the list, each with its place in it, a reader's "n of m".
  const rows = await page.locator('widget#terminals_widget > vx-option').count();
  assert.equal(nodes.filter((n) => !n.ignored).length, rows, 'every row is one of the list\'s options');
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
