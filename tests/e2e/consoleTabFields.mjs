// Tab and Shift+Tab in the real console's windows keep the habits of the browser's own focus navigation, one set
// of steps for both engines (console-tabfields-ENGINE.test.mjs): a single-line text field reached by Tab or
// Shift+Tab has its whole text selected, so that typing replaces the value; a click keeps the caret where it put
// it; the field reached is in view and matches :focus-visible. The steps use only what both drivers have
// (evaluate, waitForFunction, the keyboard, the pointer at a point), as consoleFlows.mjs does.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { readFile } from 'node:fs/promises';
import { join } from 'node:path';
import { DEMO, consoleForTests, terminalWithConfig } from './consoleDemo.mjs';
import { handled, pointerSteps, terminalsListed } from './consolePages.mjs';

export function tabFieldTests(options = {}) {
  let page;
  let errors;
  let terminal;

  consoleForTests({ terminals: 8, ...options }, async (opened) => {
    page = opened.page;
    errors = opened.errors;
    await terminalsListed(page, 8);
    terminal = await terminalWithConfig();
  });

  const settled = () => handled(page);
  async function press(key) {
    await page.keyboard.press(key);
    await settled();
  }
  const { shows, gone, clickOn } = pointerSteps(() => page);
  const windowShows = (title) => page.waitForFunction((t) => [...document.querySelectorAll('.vx-win .vx-caption')]
    .some((c) => c.textContent.includes(t)), title, { timeout: 20000 });
  const windowGone = (title) => page.waitForFunction((t) => ![...document.querySelectorAll('.vx-win .vx-caption')]
    .some((c) => c.textContent.includes(t)), title, { timeout: 20000 });
  // Answers a message box that may come (a question on closing a changed window) with the button of that text.
  async function answerIfAsked(button) {
    await settled();
    const asked = await page.evaluate((b) => {
      const box = document.querySelector('.vx-msgbox');
      const yes = box && [...box.querySelectorAll('button')].find((x) => x.textContent.trim() === b);
      if (yes) yes.id ||= 'vx-test-answer';
      return !!yes;
    }, button);
    if (asked) {
      await clickOn('.vx-msgbox button#vx-test-answer');
      await gone('.vx-msgbox');
    }
  }
  async function openUtility(id, title) {
    await clickOn('button#tools');
    await shows(`widget#utility_widget vx-option#${id}`);
    await clickOn(`widget#utility_widget vx-option#${id}`);
    await page.waitForFunction((t) => document.querySelector('.utility_header')?.textContent === t, title,
      { timeout: 20000 });
    await settled();
  }
  async function chooseTerminal(mac) {
    await clickOn('button#terminals');
    await terminalsListed(page, 8);
    await clickOn(`widget#terminals_widget > vx-option[tlgid="${mac}"]`);
    await shows(`div#main_tabs[tlgid="${mac}"]`);
    await settled();
  }

  // The focused element and, for a text field, its value and what of it is selected (a number field tells its
  // selection only through the document's).
  const focusState = () => page.evaluate(() => {
    const a = document.activeElement;
    const on = a ? `${a.localName}${a.id ? `#${a.id}` : ''}` : 'nothing';
    if (!a || !('value' in a)) return { on };
    let sel = null;
    try { sel = a.selectionStart === null ? null : [a.selectionStart, a.selectionEnd]; } catch (e) { /* none */ }
    const whole = sel ? sel[0] === 0 && sel[1] === a.value.length : String(getSelection()) === a.value;
    const caret = sel ? sel[0] === sel[1] : String(getSelection()) === '';
    // In view: inside every box that scrolls around it, and inside the tab.
    let inView = true;
    const r = a.getBoundingClientRect();
    for (let box = a.parentElement; box; box = box.parentElement) {
      const s = getComputedStyle(box);
      if (!/(auto|scroll|hidden)/.test(s.overflowY + s.overflowX)) continue;
      const b = box.getBoundingClientRect();
      if (r.top < b.top - 1 || r.bottom > b.bottom + 1 || r.left < b.left - 1 || r.right > b.right + 1) inView = false;
    }
    if (r.top < 0 || r.bottom > innerHeight || r.left < 0 || r.right > innerWidth) inView = false;
    return { on, value: a.value, sel, whole, caret, focusVisible: a.matches(':focus-visible'), inView };
  });
  const isFocused = (selector) => page.evaluate((s) => document.activeElement === document.querySelector(s), selector);

  // Each field: clicked, it keeps the caret the click put; Tab away and Shift+Tab back, then Shift+Tab away and
  // Tab back, select its whole text; the value typed over it is the field's whole value.
  async function checkField(view, selector) {
    await clickOn(selector, { dx: 4 });
    assert.ok(await isFocused(selector), `${view}: the click focused ${selector}`);
    const clicked = await focusState();
    assert.ok(clicked.value.length > 0, `${view}: ${selector} holds a value`);
    assert.ok(clicked.caret, `${view}: a click on ${selector} puts a caret, not ${JSON.stringify(clicked.sel)}`);
    for (const [away, back] of [['Tab', 'Shift+Tab'], ['Shift+Tab', 'Tab']]) {
      await press(away);
      assert.ok(!await isFocused(selector), `${view}: ${away} left ${selector}`);
      await press(back);
      const now = await focusState();
      assert.ok(await isFocused(selector), `${view}: ${back} came back to ${selector}, not ${now.on}`);
      assert.equal(now.value, clicked.value, `${view}: ${selector} kept its value`);
      assert.ok(now.whole, `${view}: ${back} into ${selector} selects "${now.value}", not ${JSON.stringify(now.sel)}`);
      assert.ok(now.focusVisible, `${view}: ${selector} reached by ${back} matches :focus-visible`);
      assert.ok(now.inView, `${view}: ${selector} reached by ${back} is in view`);
    }
    await page.keyboard.type(clicked.value);
    await settled();
    assert.equal((await focusState()).value, clicked.value, `${view}: typing over ${selector} replaces its value`);
  }

  // Sets a select's option as a choice of the user's does (the page sends the change).
  const choose = (selector, label) => page.evaluate(([s, l]) => {
    const el = document.querySelector(s);
    el.value = [...el.options].find((o) => o.textContent.trim() === l).value;
    el.dispatchEvent(new Event('change', { bubbles: true }));
  }, [selector, label]);
  // Gives the element an id of the test's own, so that a selector finds it (a cell of a grid known by its text).
  const markCell = (selector, text, id) => page.evaluate(([s, t, i]) => {
    const cell = [...document.querySelectorAll(s)].find((el) => el.textContent.trim() === t);
    cell.id = i;
  }, [selector, text, id]);
  // Closes a window with its button, answering "Нет" to a question about saving, and waits until `done`.
  async function closeWith(button, done) {
    await clickOn(button);
    await answerIfAsked('Нет');
    await done();
    await settled();
  }
  const dhcpTitle = () => `DHCP параметры терминала ${terminal.mac}`;

  // The windows with filled fields: what opens each, its fields, what closes it. The fields are typed over with
  // their own values, so that each window is left as it was.
  const VIEWS = [
    {
      view: 'the groups page',
      open: () => openUtility('groupslist', 'Список групп терминалов'),
      fields: ['table#groups_editor tr[groupid] input[id^="ip_editValue"]',
        'table#groups_editor tr[groupid] input[id^="mask_editValue"]',
        'table#groups_editor tr[groupid] input[id^="name_editValue"]'],
    },
    {
      view: 'the DHCP ranges page',
      open: async () => {
        await openUtility('dhcpranges', 'Диапазоны IP-адресов DHCP');
        await shows('select#iterfacesList[num=new]');
        await choose('select#iterfacesList[num=new]', '192.0.2.1');
        await page.waitForFunction(() => [...document.querySelectorAll('input#lastip_editValue')]
          .some((i) => i.value === '192.0.2.254'), null, { timeout: 20000 });
        await settled();
      },
      fields: ['input#firstip_editValue', 'input#lastip_editValue'],
    },
    {
      view: 'the interfaces page',
      // The router's field takes input once the default router is unticked; ticked again, the page is as it was.
      open: async () => {
        await openUtility('interfaces', 'Интерфейсы');
        await clickOn('button#defaultRouter');
        await page.waitForFunction(() => !document.querySelector('input[name=routerIP]').disabled, null,
          { timeout: 20000 });
      },
      fields: ['input[name=routerIP]'],
      close: () => clickOn('button#defaultRouter'),
    },
    {
      view: 'the setup password page',
      open: async () => {
        await openUtility('setuppass', 'Пароль для входа в Varnex Setup, HTTPS и удаленного управления');
        await clickOn('input#utility_pass');
        await page.keyboard.type('tab-secret');
        await settled();
      },
      fields: ['input#utility_pass'],
    },
    {
      view: 'the find dialog',
      open: async () => {
        await chooseTerminal(terminal.mac);
        await clickOn('button#find_terminal');
        await windowShows('Найти терминал');
        await settled();
      },
      fields: ['input#MACValue', 'input#IPValue', 'input#hostValue', 'input#commentValue'],
      close: () => closeWith('button#findTerminal_cancel', () => windowGone('Найти терминал')),
    },
    {
      view: 'the DHCP pane',
      open: async () => {
        await chooseTerminal(terminal.mac);
        await clickOn('div[panel="panel-dhcp"]');
        await shows('input#terminal_host');
      },
      fields: ['input#terminal_host', 'input#terminal_comment'],
    },
    {
      view: 'the DHCP option editor',
      open: async () => {
        await clickOn('button#terminals_dhcp_new');
        await windowShows(dhcpTitle());
        await clickOn('table#dhcp_options tr[num="67"]');
        await shows('input#str_editValue');
      },
      fields: ['input#str_editValue'],
      close: () => closeWith('button#options_cancel', () => windowGone(dhcpTitle())),
    },
    {
      view: 'the option editor',
      open: async () => {
        // The DHCP pane's fields were typed into: leaving the pane asks whether to save them.
        await clickOn('div[panel="panel-templates"]');
        await answerIfAsked('Нет');
        await clickOn('button#add_option');
        await page.waitForFunction(() => document.querySelector('table#terminal_options, table#contents'), null,
          { timeout: 20000 });
        if (await page.evaluate(() => !document.querySelector('table#terminal_options'))) {
          await clickOn('button#deleteParams');
          await shows('table#terminal_options');
        }
        await markCell('table#terminal_options td', 'timezone', 'vx-test-timezone');
        await clickOn('td#vx-test-timezone');
        await shows('div#option_editor input#editValue');
      },
      fields: ['div#option_editor input#editValue'],
      close: () => closeWith('button#options_cancel', () => gone('table#terminal_options')),
    },
    {
      view: 'the boot-media wizard\'s network page',
      open: async () => {
        await clickOn('button#BOOT_USB');
        await shows('button#wizard_next');
        await clickOn('button#wizard_next');
        await page.waitForFunction(() => document.querySelectorAll('widget#disk vx-option').length === 3, null,
          { timeout: 20000 });
        await clickOn('widget#disk vx-option#C');
        await clickOn('button#wizard_next');
        await shows('button#network_local');
        await clickOn('button#network_local');
      },
      fields: ['input#clientIP', 'input#netmask', 'input#routerIP', 'input#nameserverIP'],
      close: () => closeWith('button#wizard_cancel', () => windowGone('Загрузочный USB диск')),
    },
  ];

  for (const { view, open, fields, close } of VIEWS) {
    test(`Tab and Shift+Tab into each filled field of ${view} select its text, and typing replaces it`, async () => {
      await open();
      // The window is closed whatever the checks found, so that the next view opens over the main window.
      let failed = null;
      try {
        for (const selector of fields) await checkField(view, selector);
      } catch (e) {
        failed = e;
      }
      if (close && failed) await close().catch(() => {});
      else if (close) await close();
      if (failed) throw failed;
    });
  }

  test('Tab into a text area keeps its caret where it was, as the browser\'s own Tab does', async () => {
    await chooseTerminal(terminal.mac);
    await clickOn('div[panel="panel-text"]');
    await answerIfAsked('Нет');
    await shows('textarea#textConfig');
    await clickOn('textarea#textConfig', { dx: 40 });
    const clicked = await focusState();
    assert.ok(clicked.caret && clicked.sel[0] > 0, `a click in the text puts a caret: ${JSON.stringify(clicked.sel)}`);
    for (const [away, back] of [['Tab', 'Shift+Tab'], ['Shift+Tab', 'Tab']]) {
      await press(away);
      await press(back);
      const now = await focusState();
      assert.equal(now.on, 'textarea#textConfig', `${back} came back to the text`);
      assert.deepEqual(now.sel, clicked.sel, `${back} into the text keeps its caret`);
      assert.ok(now.focusVisible, `the text reached by ${back} matches :focus-visible`);
    }
    await clickOn('div[panel="panel-templates"]');
    await answerIfAsked('Нет');
  });

  // Tab until the focused element matches the selector.
  async function tabTo(selector) {
    for (let i = 0; i < 100; i++) {
      if (await isFocused(selector)) return;
      await press('Tab');
    }
    assert.fail(`Tab never reached ${selector}; the focus is on ${(await focusState()).on}`);
  }

  test('a group whose fields are filled by Tab alone is saved with exactly the values typed', async () => {
    await openUtility('groupslist', 'Список групп терминалов');
    const rows = 'table#groups_editor tr[groupid]';
    const known = await page.evaluate((s) => [...document.querySelectorAll(s)].map((r) => r.getAttribute('groupid')), rows);
    await clickOn('button#addGroup');
    const added = await page.waitForFunction(([s, was]) => [...document.querySelectorAll(s)]
      .map((r) => r.getAttribute('groupid')).find((id) => !was.includes(id)), [rows, known], { timeout: 20000 });
    const n = await added.jsonValue();
    await settled();
    // From the add button the keyboard alone: Tab to the new row's address, then one Tab to each next field.
    const values = [[`input#ip_editValue${n}`, '10.20.0.0'], [`input#mask_editValue${n}`, '16'],
      [`input#name_editValue${n}`, 'Tab class']];
    await tabTo(values[0][0]);
    for (const [i, [selector, value]] of values.entries()) {
      if (i > 0) await press('Tab');
      assert.ok(await isFocused(selector), `Tab reached ${selector}, not ${(await focusState()).on}`);
      await page.keyboard.type(value);
      await settled();
    }
    for (const [selector, value] of values) {
      assert.equal(await page.evaluate((s) => document.querySelector(s).value, selector), value, selector);
    }
    const file = join(DEMO, 'data/everyone/default.vxc');
    const line = `${Number(n).toString(16).padStart(2, '0')} 10.20.0.0/16 Tab class`;
    await clickOn('button#saveGroupsList');
    let saved = '';
    for (let i = 0; i < 600 && !saved.includes(line); i++) {
      const box = await page.evaluate(() => document.querySelector('.vx-msgbox .vx-box-text')?.textContent ?? null);
      assert.equal(box, null, 'the save showed a box');
      saved = (await readFile(file)).toString('utf16le');
      if (!saved.includes(line)) await new Promise((r) => setTimeout(r, 100));
    }
    assert.ok(saved.includes(line), `default.vxc holds "${line}":\n${saved}`);
  });

  test('the page reported no error', () => {
    assert.deepEqual(errors, []);
  });
}
