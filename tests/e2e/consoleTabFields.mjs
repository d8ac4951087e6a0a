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
import { handled, terminalsListed } from './consolePages.mjs';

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
  const shows = (selector, timeout = 20000) => page.waitForFunction((s) => {
    const el = document.querySelector(s);
    return !!el && el.getClientRects().length > 0;
  }, selector, { timeout });
  const gone = (selector) => page.waitForFunction((s) => !document.querySelector(s), selector, { timeout: 20000 });
  // A press of the pointer on the element, at its middle or `dx` from its left edge, once it is in view.
  async function clickOn(selector, { dx } = {}) {
    await shows(selector);
    const at = await page.evaluate(([s, x]) => {
      const el = document.querySelector(s);
      el.scrollIntoView({ block: 'nearest', inline: 'nearest' });
      const r = el.getBoundingClientRect();
      return { x: r.left + (x ?? r.width / 2), y: r.top + r.height / 2 };
    }, [selector, dx ?? null]);
    await page.mouse.click(at.x, at.y);
    await settled();
  }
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

  const VIEWS = [
    {
      view: 'the groups page',
      open: () => openUtility('groupslist', 'Список групп терминалов'),
      fields: ['table#groups_editor tr[groupid] input[id^="ip_editValue"]',
        'table#groups_editor tr[groupid] input[id^="mask_editValue"]',
        'table#groups_editor tr[groupid] input[id^="name_editValue"]'],
    },
  ];

  for (const { view, open, fields, close } of VIEWS) {
    test(`Tab and Shift+Tab into each filled field of ${view} select its text, and typing replaces it`, async () => {
      await open();
      for (const selector of fields) await checkField(view, selector);
      if (close) await close();
    });
  }

  test('the page reported no error', () => {
    assert.deepEqual(errors, []);
  });
}
