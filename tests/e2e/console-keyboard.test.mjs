// The console's lists, grids, buttons and check boxes answer the keyboard as a desktop's do, in every window:
// one table of control kind × key on the real console, scrollbars drawn. A list moves its current item with
// the arrows, Home, End and the page keys and shows it; the focused list marks its current item; a focused
// button takes Enter and Space, a focused check box Space.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { consoleForTests, terminalWithConfig } from './consoleDemo.mjs';
import { handled, panelShows, terminalsAllListed } from './consolePages.mjs';

let page;

consoleForTests({ terminals: 60 }, async (opened) => {
  page = opened.page;
  await terminalsAllListed(page, 60);
});

const dialog = (title) => page.locator('.vx-win', { has: page.locator('.vx-caption', { hasText: title }) });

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

// Presses the key on the page and waits until the console has settled and the page has drawn its answer.
async function press(key) {
  await page.keyboard.press(key);
  await handled(page);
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
