// The console answers the keyboard as a desktop does, on one real console (scrollbars drawn). First one table of
// control kind × key: a list moves its current item with the arrows, Home, End and the page keys and shows it; the
// focused list marks its current item; a focused button takes Enter and Space, a focused check box Space. Then
// everyday tasks done with the keyboard alone: Tab, the arrows, Enter, Space, Esc and the menu keys, never the
// mouse. Each task checks what it wrote to disk, and on its way that the focus is never lost: a window that opens
// has a control focused (not its frame), a control that goes or is disabled hands the focus on in its window, a
// control its style hides hands it on from its place however late the browser lets it go, a mode switch gives it
// to the list now shown, and a hidden list takes none. Tab goes round a window once per round, Shift+Tab the same
// round back.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { access, readFile } from 'node:fs/promises';
import { join } from 'node:path';
import { DEMO, consoleForTests, terminalWithConfig } from './consoleDemo.mjs';
import { handled, panelShows, storedConfig, terminalFolder, terminalsAllListed, terminalsListed } from './consolePages.mjs';

// Enough terminals that a page down moves the terminal list by a page.
const TERMINALS = 60;
let page;

consoleForTests({ terminals: TERMINALS }, async (opened) => {
  page = opened.page;
  await terminalsAllListed(page, TERMINALS);
});

const dialog = (title) => page.locator('.vx-win', { has: page.locator('.vx-caption', { hasText: title }) });
const frame = () => page.evaluate(() => new Promise((r) => requestAnimationFrame(() => r())));

// Presses the key on the page and waits until the console has taken it and its answer is drawn.
async function press(key) {
  await page.keyboard.press(key);
  await handled(page);
  await frame();
}

// What a list shows: its items, the current one's index, whether that one is inside the list's visible part,
// and whether the list holds the browser's focus.
async function listState(list, items) {
  return list.evaluate((el, sel) => {
    const all = [...el.querySelectorAll(sel)];
    const at = all.findIndex((i) => i.classList.contains('vx-current'));
    let view = el;
    while (view.scrollHeight <= view.clientHeight + 1 && view.parentElement) view = view.parentElement;
    const v = view.getBoundingClientRect();
    const r = at >= 0 ? all[at].getBoundingClientRect() : null;
    const shown = !!r && r.top >= v.top - 1 && r.bottom <= v.bottom + 1;
    return { count: all.length, at, shown, focused: document.activeElement === el };
  }, items);
}

async function showTerminal(index) {
  const row = typeof index === 'string' ? page.locator(`widget#terminals_widget > vx-option[tlgid="${index}"]`)
    : page.locator('widget#terminals_widget > vx-option[tlgid]').nth(index);
  await row.click();
  const mac = await row.getAttribute('tlgid');
  await page.waitForSelector(`div#main_tabs[tlgid="${mac}"]`, { timeout: 20000 });
  await handled(page);
}

// The lists and grids of the console's windows: how to show one with its first item clicked, and where it is.
const LISTS = [
  {
    name: 'the terminal list',
    list: 'widget#terminals_widget',
    items: ':scope > vx-option',
    open: async () => { await showTerminal(0); },
  },
  {
    name: 'the options list of the templates tab',
    list: 'widget#terminals_templates_options',
    items: ':scope > vx-option',
    open: async () => {
      await showTerminal(0);
      await page.locator('div[panel="panel-templates"]').click();
      await page.locator('widget#terminals_templates_options > vx-option').first().click();
    },
  },
  {
    name: 'the terminal\'s DHCP list',
    list: 'widget#terminals_DHCP',
    items: ':scope > vx-option',
    open: async () => {
      await showTerminal(0);
      await page.locator('div[panel="panel-dhcp"]').click();
      await page.locator('widget#terminals_DHCP > vx-option').first().click();
    },
  },
  {
    name: 'the option editor\'s grid',
    list: 'table#terminal_options',
    items: 'tr:not(:has(th))',
    open: async () => {
      await showTerminal((await terminalWithConfig()).mac);
      await page.locator('div[panel="panel-templates"]').click();
      await page.locator('button#add_option').click();
      const grid = page.locator('table#terminal_options');
      const refused = page.locator('table#contents');
      await Promise.race([grid.waitFor({ timeout: 20000 }), refused.waitFor({ timeout: 20000 })]);
      if (await refused.count()) {
        await page.locator('button#deleteParams').click();
        await grid.waitFor({ timeout: 20000 });
      }
      await grid.locator('tr:not(:has(th))').first().locator('td').first().click();
    },
    close: async () => { await press('Escape'); },
  },
  {
    name: 'the DHCP option editor\'s grid',
    list: 'table#dhcp_options',
    items: 'tr:not(:has(th))',
    open: async () => {
      await showTerminal(0);
      await page.locator('div[panel="panel-dhcp"]').click();
      await page.locator('button#terminals_dhcp_new').click();
      const grid = page.locator('table#dhcp_options');
      await grid.locator('tr[num]').first().waitFor({ timeout: 20000 });
      await grid.locator('tr[num] span').first().click();
    },
    close: async () => { await press('Escape'); },
  },
];

test('every list and grid moves its current item with the keys and shows it, marked as the focused item', async (t) => {
  for (const kind of LISTS) {
    await t.test(kind.name, async () => {
      await kind.open();
      await handled(page);
      const list = page.locator(kind.list);
      let s = await listState(list, kind.items);
      assert.ok(s.count > 3, `${kind.name}: ${s.count} items`);
      assert.equal(s.focused, true, 'a click on an item focuses its list, not the item');
      const start = s.at;
      // Each key and where it leaves the current item, from where the one before left it.
      const steps = [
        ['ArrowDown', (at) => at + 1],
        ['ArrowDown', (at) => at + 1],
        ['ArrowUp', (at) => at - 1],
        ['End', () => s.count - 1],
        ['Home', () => 0],
        ['PageDown', (at) => (s.count > 12 ? [at + 2, s.count - 1] : [1, s.count - 1])],
        ['PageUp', () => 0],
      ];
      let at = start;
      for (const [key, want] of steps) {
        await press(key);
        s = await listState(list, kind.items);
        const expected = want(at);
        if (Array.isArray(expected)) assert.ok(s.at >= expected[0] && s.at <= expected[1], `${key}: ${s.at} not in ${expected}`);
        else assert.equal(s.at, expected, `${kind.name}: ${key}`);
        assert.equal(s.shown, true, `${kind.name}: the current item is in view after ${key}`);
        assert.equal(s.focused, true, `${kind.name}: the list keeps the focus after ${key}`);
        at = s.at;
      }
      // The focus mark is on the current item of the focused list.
      const mark = await list.evaluate((el, sel) => {
        const cur = [...el.querySelectorAll(sel)].find((i) => i.classList.contains('vx-current'));
        return cur ? getComputedStyle(cur).outlineStyle : 'none';
      }, kind.items);
      assert.notEqual(mark, 'none');
      if (kind.close) await kind.close();
      await handled(page);
    });
  }
});

// A button or check box with the focus, the key pressed on it, and what must follow.
const PRESSES = [
  {
    name: 'Enter on the main window\'s "Найти"',
    focus: async () => page.locator('button#find_terminal').focus(),
    key: 'Enter',
    then: async () => {
      await dialog('Найти').waitFor({ timeout: 20000 });
      await press('Escape');
      await dialog('Найти').waitFor({ state: 'detached', timeout: 20000 });
    },
  },
  {
    name: 'Space on the main window\'s "Найти"',
    focus: async () => page.locator('button#find_terminal').focus(),
    key: ' ',
    then: async () => {
      await dialog('Найти').waitFor({ timeout: 20000 });
      await press('Escape');
      await dialog('Найти').waitFor({ state: 'detached', timeout: 20000 });
    },
  },
  {
    name: 'Enter on the find dialog\'s "Отмена" cancels rather than searches',
    focus: async () => {
      await showTerminal(3);
      await page.locator('button#find_terminal').click();
      await dialog('Найти').waitFor({ timeout: 20000 });
      await handled(page);
      await page.locator('button#findTerminal_cancel').focus();
    },
    key: 'Enter',
    then: async () => {
      await dialog('Найти').waitFor({ state: 'detached', timeout: 20000 });
      assert.equal(await page.locator('.vx-msgbox').count(), 0);
    },
  },
  {
    name: 'Space on a check box of the DHCP option editor\'s grid',
    focus: async () => {
      await showTerminal(0);
      await page.locator('div[panel="panel-dhcp"]').click();
      await page.locator('button#terminals_dhcp_new').click();
      const row = page.locator('table#dhcp_options tr[num="66"]');
      await row.waitFor({ timeout: 20000 });
      await row.locator('td').first().click();
      await handled(page);
      const box = row.locator('button[type="checkbox"]');
      page.vxBox = box;
      page.vxWas = await box.evaluate((b) => b.classList.contains('vx-checked'));
      await box.focus();
    },
    key: ' ',
    then: async () => {
      const now = await page.vxBox.evaluate((b) => b.classList.contains('vx-checked'));
      assert.equal(now, !page.vxWas, 'Space toggles the focused check box once');
      await page.locator('button#options_cancel').click();
      const ask = page.locator('.vx-msgbox');
      await Promise.race([ask.waitFor({ timeout: 3000 }).catch(() => {}), dialog('DHCP').waitFor({ state: 'detached', timeout: 3000 }).catch(() => {})]);
      if (await ask.count()) await ask.locator('button', { hasText: 'Нет' }).click();
      await page.locator('table#dhcp_options').waitFor({ state: 'detached', timeout: 20000 });
    },
  },
];

test('a focused button takes Enter and Space, a focused check box Space, and shows the focus mark', async (t) => {
  for (const c of PRESSES) {
    await t.test(c.name, async () => {
      await c.focus();
      const mark = await page.evaluate(() => `${document.activeElement.tagName}#${document.activeElement.id} ${getComputedStyle(document.activeElement).outlineStyle}`);
      assert.doesNotMatch(mark, / none$/, 'the focused control shows a focus mark');
      await press(c.key);
      await c.then();
      await handled(page);
    });
  }
});

test('Enter on a row of the terminal\'s DHCP list opens the DHCP option editor on it', async () => {
  await showTerminal(1);
  await page.locator('div[panel="panel-dhcp"]').click();
  const row = page.locator('widget#terminals_DHCP > vx-option[num="3"]');
  await row.click();
  await handled(page);
  await press('Enter');
  const editor = page.locator('table#dhcp_options');
  await editor.waitFor({ timeout: 20000 });
  await page.waitForFunction(() => document.querySelector('table#dhcp_options tr.vx-current')?.getAttribute('num') === '3');
  await press('Escape');
  await editor.waitFor({ state: 'detached', timeout: 20000 });
});

test('Esc pressed right after the click that opens a dialog closes the dialog once it is up', async () => {
  await showTerminal(2);
  // The click and the key go out together, before the page has drawn the dialog.
  await page.evaluate(() => {
    document.querySelector('button#add_terminal').click();
    document.querySelector('button#add_terminal').dispatchEvent(new KeyboardEvent('keydown', { key: 'Escape', bubbles: true }));
  });
  await handled(page);
  await page.waitForFunction(() => !document.querySelector('input#MACValue'));
  assert.equal(await page.locator('input#MACValue').count(), 0);
});

test('after Ctrl+S twice in quick succession a Down on the list asks nothing: everything was saved', async () => {
  await showTerminal((await terminalWithConfig()).mac);
  await page.locator('div[panel="panel-text"]').click();
  const text = page.locator('textarea#textConfig');
  await text.waitFor({ timeout: 20000 });
  await text.click();
  await page.keyboard.press('End');
  await page.keyboard.type('\n; keys');
  await handled(page);
  await page.keyboard.press('Control+s');
  await page.keyboard.press('Control+s');
  await handled(page);
  // Options of the terminal's templates may not fit its version: a warning, once per save that gives it.
  for (let i = 0; i < 2; i++) {
    const box = page.locator('.vx-msgbox');
    await box.waitFor({ timeout: 2000 }).catch(() => {});
    if (!(await box.count())) break;
    assert.match(await box.locator('.vx-box-text').textContent(), /несовместим/);
    await box.locator('button').first().click();
    await box.waitFor({ state: 'detached', timeout: 20000 });
    await handled(page);
  }
  const at = await listState(page.locator('widget#terminals_widget'), ':scope > vx-option');
  await page.locator('widget#terminals_widget > vx-option.vx-current').click();
  await press('ArrowDown');
  await page.waitForFunction((was) => {
    const rows = [...document.querySelectorAll('widget#terminals_widget > vx-option')];
    return rows.findIndex((r) => r.classList.contains('vx-current')) === was + 1 || document.querySelector('.vx-msgbox');
  }, at.at);
  assert.equal(await page.locator('.vx-msgbox').count(), 0, 'no save question');
});

test('Backspace in the boot-media wizard goes back a page with the focus on a button', async () => {
  await page.locator('button#BOOT_USB').click();
  await panelShows(page, 2);
  await page.locator('button#wizard_next').click();
  await panelShows(page, 1);
  await handled(page);
  await page.locator('button#wizard_next').focus();
  await press('Backspace');
  await panelShows(page, 2);
  await press('Escape');
  await page.locator('button#BOOT_USB').waitFor({ state: 'visible', timeout: 20000 });
  await page.waitForFunction(() => !document.querySelector('div[panel="panel-wizard2"]'));
});

// The tasks, done with the keyboard alone.

// Where the focus is: the element, whether it is a control (not the page, not a window's frame), and the caption
// of its window.
const focus = () => page.evaluate(() => {
  const a = document.activeElement;
  const win = a?.closest('.vx-win');
  return {
    on: a ? `${a.localName}${a.id ? `#${a.id}` : ''}` : 'nothing',
    control: !!a && a !== document.body && !a.classList.contains('vx-win'),
    win: win?.querySelector('.vx-caption')?.textContent ?? '',
  };
});

// The focus is on a control of the window with that caption. A control hidden by its style loses the browser's
// focus only when the frame is drawn, and the page hands it on after that: the check waits for a control.
async function focusedIn(title) {
  await page.waitForFunction(() => {
    const a = document.activeElement;
    return a && a !== document.body && !a.classList.contains('vx-win');
  }, null, { timeout: 5000 }).catch(() => {});
  const f = await focus();
  assert.ok(f.control, `a control has the focus, not ${f.on}`);
  assert.match(f.win, title, `the focus (${f.on}) is in the window in front`);
  return f;
}

// Tab (or Shift+Tab) until the focused element matches the selector.
async function tabTo(selector, back = false) {
  for (let i = 0; i < 300; i++) {
    if (await page.evaluate((s) => !!document.activeElement?.matches(s), selector)) return;
    await press(back ? 'Shift+Tab' : 'Tab');
  }
  assert.fail(`Tab never reached ${selector}; the focus is on ${(await focus()).on}`);
}

// Moves the current item of the focused list or grid with Down (from Home) until `is` holds for it.
async function arrowTo(items, is, what) {
  await press('Home');
  for (let i = 0; i < 300; i++) {
    if (await page.evaluate(([sel, test]) => {
      const cur = document.activeElement?.querySelector(`${sel}.vx-current`);
      return !!cur && new Function('el', `return ${test}`)(cur);
    }, [items, is])) return;
    await press('ArrowDown');
  }
  assert.fail(`the arrows never reached ${what}`);
}

// Chooses the editor tab of the panel with the arrows on its strip, which takes the focus with Tab.
async function chooseTab(panel) {
  await tabTo(`:has(> [panel="${panel}"])`);
  for (let i = 0; i < 10; i++) {
    const at = await page.evaluate((p) => {
      const tabs = [...document.activeElement.querySelectorAll(':scope > [panel]')];
      return { want: tabs.findIndex((t) => t.getAttribute('panel') === p), cur: tabs.findIndex((t) => t.hasAttribute('selected')) };
    }, panel);
    if (at.cur === at.want) return;
    await press(at.cur < at.want ? 'ArrowRight' : 'ArrowLeft');
  }
  assert.fail(`the arrows never chose ${panel}`);
}

// Chooses the terminal in the terminal list with the arrows.
async function chooseTerminal(mac) {
  await tabTo('widget#terminals_widget');
  await arrowTo(':scope > vx-option', `el.getAttribute('tlgid') === ${JSON.stringify(mac)}`, mac);
  await page.waitForSelector(`div#main_tabs[tlgid="${mac}"]`, { timeout: 20000 });
  await handled(page);
}

// Types over the whole text of the focused field.
async function typeOver(text) {
  await page.keyboard.press('Control+a');
  await page.keyboard.type(text);
  await handled(page);
}

// The element's own description: its tag and id, else its tag and place among the document's elements of that tag.
const describe = () => page.evaluate(() => {
  const a = document.activeElement;
  if (!a) return 'nothing';
  if (a.id) return `${a.localName}#${a.id}`;
  return `${a.localName}@${[...document.getElementsByTagName(a.localName)].indexOf(a)}`;
});

// The stops Tab (Shift+Tab with `back`) visits from the focused control until it is back on it, that one last.
// A stop met twice before the walk is back is a trap: the walk ends there.
async function tabRound(back = false) {
  const start = await describe();
  const seen = [];
  for (let i = 0; i < 100; i++) {
    await press(back ? 'Shift+Tab' : 'Tab');
    const at = await describe();
    seen.push(at);
    if (at === start) return seen;
    assert.equal(seen.indexOf(at), seen.length - 1, `Tab came to ${at} twice before it was back on ${start}: ${seen}`);
  }
  assert.fail(`Tab never came back to ${start}: ${seen}`);
}

// The first listed terminal with a configuration and an installed version (few keys away from the top).
async function listedWithConfig() {
  const macs = await page.locator('widget#terminals_widget > vx-option[tlgid]').evaluateAll((rows) => rows.map((r) => r.getAttribute('tlgid')));
  for (const mac of macs) {
    const has = (name) => access(join(terminalFolder(mac), name)).then(() => true, () => false);
    if (await has('config.vxc') && await has('version')) return mac;
  }
  throw new Error('no listed terminal with a configuration');
}

async function waitForFile(read, pattern, what) {
  let text = '';
  for (let i = 0; i < 200 && !pattern.test(text); i++) {
    text = await read().catch(() => '');
    if (!pattern.test(text)) await new Promise((r) => setTimeout(r, 100));
  }
  assert.match(text, pattern, what);
}

test('an option of a terminal is changed in the option editor, and the editor closes with Esc after its save', async () => {
  const mac = await listedWithConfig();
  await chooseTerminal(mac);
  await chooseTab('panel-templates');
  await tabTo('button#add_option');
  await press('Enter');
  const grid = page.locator('table#terminal_options');
  const refused = page.locator('table#contents');
  await Promise.race([grid.waitFor({ timeout: 20000 }), refused.waitFor({ timeout: 20000 })]);
  await handled(page);
  await focusedIn(/Параметры конфигурационного файла|Невозможно установить версию/);
  if (await refused.count()) {
    await tabTo('button#deleteParams');
    await press('Enter');
    await grid.waitFor({ timeout: 20000 });
    await handled(page);
  }
  await focusedIn(/Параметры конфигурационного файла/);
  await tabTo('table#terminal_options');
  await arrowTo('tr', `el.cells[1]?.textContent.trim() === 'timezone' || el.textContent.trim() === 'timezone'`, 'timezone');
  await tabTo('div#option_editor input#editValue');
  await typeOver('Asia/Tokyo');
  await tabTo('button#options_apply');
  await press('Enter');
  // The save button disables itself: the focus stays in the editor, so Esc still closes it.
  await page.waitForFunction(() => document.querySelector('button#options_apply')?.disabled === true);
  await handled(page);
  await focusedIn(/Параметры конфигурационного файла/);
  await press('Escape');
  await grid.waitFor({ state: 'detached', timeout: 20000 });
  await handled(page);
  await focusedIn(/./);
  await waitForFile(() => storedConfig(mac), /timezone=Asia\/Tokyo/, 'config.vxc holds the option');
  // Opened again from the button that had the focus, on the option worked on last: its row is in view, however
  // far down the grid it stands.
  assert.equal((await focus()).on, 'button#add_option');
  await press('Enter');
  await grid.waitFor({ timeout: 20000 });
  await handled(page);
  await page.waitForFunction(() => {
    const row = document.querySelector('table#terminal_options tr.vx-current');
    let view = row?.closest('table');
    while (view && view.scrollHeight <= view.clientHeight + 1) view = view.parentElement;
    if (!row || !view) return false;
    const r = row.getBoundingClientRect(), v = view.getBoundingClientRect();
    return r.top >= v.top - 1 && r.bottom <= v.bottom + 1;
  }, null, { timeout: 5000 });
  const at = await page.evaluate(() => [...document.querySelectorAll('table#terminal_options tr')]
    .findIndex((r) => r.classList.contains('vx-current')));
  assert.ok(at > 15, `the current row (${at}) stands below the first view`);
  await press('Escape');
  await grid.waitFor({ state: 'detached', timeout: 20000 });
});

test('a DHCP option is changed in the DHCP option editor and saved to its file', async () => {
  const mac = '00:1A:2B:00:00:04';
  await chooseTerminal(mac);
  await chooseTab('panel-dhcp');
  // Ctrl+Tab and Ctrl+Shift+Tab go round the shown tabs from wherever the focus is in them, every time: from the
  // strip, and from a list on the tab's page, which goes with its page; the focus stays among the tabs.
  const selectedTab = () => page.evaluate(() => {
    const tab = document.querySelector('div#main_tabs [panel][selected]');
    const a = document.activeElement;
    return { tab: tab?.getAttribute('panel'), shown: !!tab?.checkVisibility(), inTabs: !!a?.closest('div#main_tabs'), on: a?.localName };
  });
  await press('Control+Tab');
  assert.notEqual((await selectedTab()).tab, 'panel-dhcp');
  await press('Control+Shift+Tab');
  assert.equal((await selectedTab()).tab, 'panel-dhcp');
  await tabTo('widget#terminals_DHCP');
  const walked = [];
  for (const key of ['Control+Tab', 'Control+Tab', 'Control+Tab', 'Control+Shift+Tab', 'Control+Shift+Tab', 'Control+Shift+Tab']) {
    await press(key);
    const now = await selectedTab();
    assert.ok(now.shown && now.inTabs, `${key} after ${walked}: ${JSON.stringify(now)}`);
    walked.push(now.tab);
  }
  assert.equal(new Set(walked.slice(0, 3)).size, 3, `${walked}`);
  assert.deepEqual(walked.slice(3), [walked[1], walked[0], 'panel-dhcp']);
  await tabTo('button#terminals_dhcp_new');
  await press('Enter');
  const editor = dialog(`DHCP параметры терминала ${mac}`);
  await editor.waitFor({ timeout: 20000 });
  await handled(page);
  await focusedIn(/DHCP параметры/);
  await tabTo('table#dhcp_options');
  await arrowTo('tr', `el.getAttribute('num') === '67'`, 'option 67');
  // Space in the grid ticks its current row's box (the grid pattern: the box is no Tab stop of its own).
  if (!(await page.evaluate(() => document.querySelector('tr[num="67"] button[type="checkbox"]').classList.contains('vx-checked')))) await press(' ');
  await tabTo('input#str_editValue');
  await typeOver('keys.pxe');
  await tabTo('button#options_apply');
  await press('Enter');
  await waitForFile(() => readFile(join(terminalFolder(mac), '067.str'), 'utf8'), /^keys\.pxe$/, '067.str holds the value');
  await handled(page);
  await focusedIn(/DHCP параметры/);
  await press('Escape');
  await editor.waitFor({ state: 'detached', timeout: 20000 });
});

test('a terminal without configuration gets an empty one, and the focus goes on to the control after the button', async () => {
  let bare;
  for (const mac of await page.locator('widget#terminals_widget > vx-option[tlgid]').evaluateAll((rows) => rows.map((r) => r.getAttribute('tlgid')))) {
    if (!/^00:1A:2B/.test(mac)) continue;
    const has = (name) => access(join(terminalFolder(mac), name)).then(() => true, () => false);
    if (!(await has('config.vxc')) && !(await has('hidden'))) { bare = mac; break; }
  }
  assert.ok(bare, 'the demo lists a terminal without configuration');
  await chooseTerminal(bare);
  await chooseTab('panel-noConfig');
  await page.waitForSelector('button#create_config', { state: 'visible', timeout: 20000 });
  await tabTo('button#create_config');
  await press('Enter');
  await page.waitForSelector('div[panel="panel-templates"]', { state: 'visible', timeout: 20000 });
  await waitForFile(() => access(join(terminalFolder(bare), 'config.vxc')).then(() => 'made'), /made/, 'config.vxc is made');
  await handled(page);
  // The button is hidden with its page; the browser drops its focus when it gets round to it, however late.
  await page.waitForFunction(() => document.activeElement?.id !== 'create_config', null, { timeout: 10000 });
  await focusedIn(/./);
  const next = await page.evaluate(() => {
    const gone = document.querySelector('button#create_config');
    const stop = [...gone.closest('.vx-win').querySelectorAll('button, input, select, textarea, [tabindex]')].find((el) =>
      el.tabIndex >= 0 && !el.disabled && el.checkVisibility() && (gone.compareDocumentPosition(el) & Node.DOCUMENT_POSITION_FOLLOWING));
    return stop && `${stop.localName}${stop.id ? `#${stop.id}` : ''}`;
  });
  assert.equal((await focus()).on, next, 'the focus is on the first control after the hidden button');
});

test('a terminal is found by its MAC, and the dialog closes with Esc', async () => {
  await chooseTerminal('00:1A:2B:00:00:01');
  await tabTo('button#find_terminal');
  await press('Enter');
  const find = dialog('Найти терминал');
  await find.waitFor({ timeout: 20000 });
  await handled(page);
  await focusedIn(/Найти терминал/);
  await tabTo('input#MACValue');
  await typeOver('00:1A:2B:00:00:09');
  await tabTo('button#findTerminal_ok');
  await press('Enter');
  await page.waitForSelector('div#main_tabs[tlgid="00:1A:2B:00:00:09"]', { timeout: 20000 });
  await press('Escape');
  await find.waitFor({ state: 'detached', timeout: 20000 });
  await handled(page);
  await focusedIn(/./);
});

test('a group line is added on its utility page and saved, and Ctrl+S there leaves the hidden terminal alone', async () => {
  const mac = await listedWithConfig();
  await chooseTerminal(mac);
  const config = await storedConfig(mac);
  await tabTo('button#tools');
  await press('Enter');
  await page.waitForSelector('widget#utility_widget');
  await handled(page);
  // The mode switch gives the focus to the list now shown; the hidden terminal list is no Tab stop.
  assert.equal((await focus()).on, 'widget#utility_widget');
  assert.ok(await page.evaluate(() => document.querySelector('widget#terminals_widget').tabIndex < 0));
  // The console has the list focused too: the focus leaving the page and coming back to the list (another program
  // used meanwhile) tells the console nothing, once every event is answered.
  const list = await page.evaluate(() => {
    const el = document.querySelector('widget#utility_widget');
    return { id: el.vxId, engine: el.classList.contains('vx-focus') };
  });
  assert.ok(list.engine, 'the console has the focus on the utility list too');
  const posted = [];
  const noteInput = (r) => { if (new URL(r.url()).pathname === '/input') posted.push(JSON.parse(r.postData() || '{}')); };
  page.on('request', noteInput);
  await page.evaluate(() => { const el = document.activeElement; el.blur(); el.focus(); });
  await handled(page);
  page.off('request', noteInput);
  assert.equal((await focus()).on, 'widget#utility_widget');
  assert.deepEqual(posted.filter((e) => e.type === 'focus'), [], 'the focus the console has is not sent to it again');
  await press('Control+s');
  await arrowTo(':scope > vx-option', `el.id === 'groupslist'`, 'the group list');
  await page.waitForFunction(() => document.querySelector('.utility_header')?.textContent === 'Список групп терминалов');
  await handled(page);
  const rows = 'table#groups_editor tr[groupid]';
  const known = await page.locator(rows).evaluateAll((list) => list.map((r) => r.getAttribute('groupid')));
  await tabTo('button#addGroup');
  await press('Enter');
  const added = await page.waitForFunction(([selector, was]) => [...document.querySelectorAll(selector)]
    .map((r) => r.getAttribute('groupid')).find((id) => !was.includes(id)), [rows, known]);
  const n = await added.jsonValue();
  for (const [field, value] of [['ip', '192.168.9.0'], ['mask', '24'], ['name', 'Клавиатура']]) {
    await tabTo(`input#${field}_editValue${n}`);
    await typeOver(value);
  }
  await tabTo('button#saveGroupsList');
  await press('Enter');
  const line = `${Number(n).toString(16).padStart(2, '0')} 192.168.9.0/24 Клавиатура`;
  await waitForFile(async () => (await readFile(join(DEMO, 'data/everyone/default.vxc'))).toString('utf16le'),
    new RegExp(line), 'default.vxc holds the new group');
  assert.equal(await storedConfig(mac), config, 'Ctrl+S behind the utilities wrote nothing to the hidden terminal');
  await tabTo('button#terminals', true);
  await press('Enter');
  await terminalsListed(page, TERMINALS);
  await handled(page);
  assert.equal((await focus()).on, 'widget#terminals_widget');
});

test('Tab goes round the window once per round in one order, forward and back, passing over a disabled block', async () => {
  await tabTo('button#tools');
  await press('Enter');
  await page.waitForSelector('widget#utility_widget');
  await handled(page);
  await arrowTo(':scope > vx-option', `el.id === 'vxrc'`, 'the password storage page');
  await page.waitForFunction(() => document.querySelector('.utility_header')?.textContent === 'Хранение паролей удаленного управления');
  await handled(page);
  const storage = ['button#VXRC_save', 'button#VXRC_saveencrypted', 'input#VXMaster', 'input#VXMaster2',
    'button#saveVXRCSettings', 'button#restoreVXRCSettings'];
  // The storage that needs no password of its own: its password block is disabled, and Tab passes it over.
  await tabTo('button#VXRC_save');
  if (!(await page.evaluate(() => document.activeElement.classList.contains('vx-checked')))) await press(' ');
  await page.waitForFunction(() => document.querySelector('div#div_encrypted')?.classList.contains('vx-disabled'));
  await handled(page);
  for (const blocked of [true, false]) {
    const forward = await tabRound();
    const back = await tabRound(true);
    assert.deepEqual(back, [...forward.slice(0, -1).reverse(), forward[forward.length - 1]], 'Shift+Tab goes the same round back');
    const shown = blocked ? storage.filter((s) => !s.startsWith('input')) : storage;
    assert.deepEqual(forward.filter((s) => storage.includes(s)), shown.slice(1).concat(shown[0]));
    assert.ok(forward.includes('widget#utility_widget') && forward.includes('button#terminals'), `${forward}`);
    // The storage enciphered with a password: its block takes the keys.
    if (blocked) {
      await tabTo('button#VXRC_saveencrypted');
      await press(' ');
      await page.waitForFunction(() => !document.querySelector('div#div_encrypted')?.classList.contains('vx-disabled'));
      await handled(page);
      await tabTo('button#VXRC_save', true);
    }
  }
  // Nothing was saved: the page shows the stored choice again.
  await tabTo('button#restoreVXRCSettings');
  await press('Enter');
  await tabTo('button#terminals', true);
  await press('Enter');
  await terminalsListed(page, TERMINALS);
  await handled(page);
});

test('the list menu opens with Shift+F10 or the Menu key and takes the arrows, Enter and Esc', async () => {
  const mac = '00:1A:2B:00:00:06';
  await chooseTerminal(mac);
  const menu = page.locator('menu#list_context');
  const listAt = () => page.locator('widget#terminals_widget > vx-option.vx-current').getAttribute('tlgid');
  for (const opener of ['Shift+F10', 'ContextMenu']) {
    await press(opener);
    await page.waitForFunction(() => document.querySelector('menu#list_context')?.classList.contains('vx-popup-open'));
    await press('ArrowDown');
    assert.equal(await listAt(), mac, `${opener}: the arrows move in the menu, not the list behind it`);
    await press('Escape');
    await page.waitForFunction(() => !document.querySelector('menu#list_context')?.classList.contains('vx-popup-open'));
    assert.equal((await focus()).on, 'widget#terminals_widget');
  }
  await press('Shift+F10');
  await page.waitForFunction(() => document.querySelector('menu#list_context')?.classList.contains('vx-popup-open'));
  for (let i = 0; i < 20 && !(await menu.locator('li#mac_copy.vx-current').count()); i++) await press('ArrowDown');
  await press('Enter');
  await page.waitForFunction((m) => window.vxMirror.clipboard === m, mac, { timeout: 10000 });
  assert.equal(await listAt(), mac);
});

test('Enter typed while a closing dialog is still drawn reaches the focused button of the window in front', async () => {
  await tabTo('button#find_terminal');
  await press('Enter');
  const find = dialog('Найти терминал');
  await find.waitFor({ timeout: 20000 });
  await handled(page);
  const first = await find.getAttribute('data-win');
  // Esc and Enter go out in one task: the Enter names the dialog, which the Esc closes.
  await page.evaluate(() => {
    const at = document.activeElement;
    at.dispatchEvent(new KeyboardEvent('keydown', { key: 'Escape', bubbles: true }));
    at.dispatchEvent(new KeyboardEvent('keydown', { key: 'Enter', bubbles: true }));
  });
  await handled(page);
  // The Enter pressed the main window's focused "Найти": the dialog is open again, a new window.
  await page.waitForFunction((was) => [...document.querySelectorAll('.vx-win')].some((w) =>
    w.querySelector('.vx-caption')?.textContent.includes('Найти терминал') && w.dataset.win !== was), first, { timeout: 20000 });
  await press('Escape');
  await find.waitFor({ state: 'detached', timeout: 20000 });
});

test('the boot-media wizard is walked forward and back and closed with Esc, never losing the focus', async () => {
  await tabTo('button#BOOT_USB');
  await press('Enter');
  await panelShows(page, 2);
  await handled(page);
  const title = /USB|загрузоч/i;
  await focusedIn(title);
  const shown = () => page.evaluate(() => document.querySelector('div[panel^="panel-wizard"][selected]')?.getAttribute('panel'));
  const seen = [await shown()];
  for (let i = 0; i < 10; i++) {
    if (!(await page.locator('button#wizard_next:not([disabled]):visible').count())) break;
    // The disk page: its list on its first disk, a FAT stick. The wizard's timer reads the disks once a second
    // and, when they differ from what the list shows, fills the list and gives it the focus: the page is used
    // once its list is filled and its next button enabled, as a user waits for the disks to show.
    if (seen[seen.length - 1] === 'panel-wizard1') {
      await page.waitForFunction(() => document.querySelectorAll('widget#disk vx-option').length > 0
        && !document.querySelector('button#wizard_next')?.hasAttribute('disabled'), null, { timeout: 20000 });
      await handled(page);
      await tabTo('widget#disk');
      await press('Home');
    }
    await tabTo('button#wizard_next');
    await press('Enter');
    assert.equal(await page.locator('.vx-msgbox').count(), 0, 'the wizard asks nothing on its default choices');
    await focusedIn(title);
    const now = await shown();
    if (now === seen[seen.length - 1]) break;
    seen.push(now);
  }
  assert.ok(seen.length >= 3, `the wizard went forward: ${seen}`);
  // Back to the first page: on it the back button is off, and the focus goes on to the next control.
  for (let i = seen.length - 1; i > 0; i--) {
    await tabTo('button#wizard_back');
    await press('Enter');
    await page.waitForFunction((p) => document.querySelector(`div[panel="${p}"]`)?.hasAttribute('selected'), seen[i - 1]);
    await handled(page);
    await focusedIn(title);
  }
  await press('Escape');
  await page.waitForFunction(() => !document.querySelector('div[panel="panel-wizard2"]'), null, { timeout: 20000 });
  await handled(page);
  await focusedIn(/./);
});
