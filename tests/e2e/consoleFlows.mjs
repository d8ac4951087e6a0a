// The main flows of the console's page as a new user goes through them, one set of steps for every browser the
// page is made for: each console-flows-ENGINE.test.mjs runs them in its engine. The steps use only what both
// drivers have (evaluate, waitForFunction, the keyboard and the pointer at a point, the tab's size): playwright's
// page in Chromium, firefox.mjs in Firefox; the pointer's `move` and `wheel` are playwright's, which firefox.mjs
// gives too.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { consoleForTests, terminalWithConfig } from './consoleDemo.mjs';
import { handled, pointerSteps, storedConfig, terminalsListed, waitForLogEnd, waitForLogView } from './consolePages.mjs';

export function mainFlows(options = {}) {
  let page;
  let errors;
  let terminal;

  consoleForTests({ terminals: 24, ...options }, async (opened) => {
    page = opened.page;
    errors = opened.errors;
    await terminalsListed(page, 24);
    terminal = await terminalWithConfig();
  });

  const { box, shows, gone, clickOn } = pointerSteps(() => page);
  async function press(key) {
    await page.keyboard.press(key);
    await handled(page);
  }
  const focused = () => page.evaluate(() => {
    const a = document.activeElement;
    return a ? `${a.localName}${a.id ? `#${a.id}` : ''}` : 'nothing';
  });
  const rowOf = (mac) => `widget#terminals_widget > vx-option[tlgid="${mac}"]`;
  async function chooseTerminal(mac) {
    await clickOn(rowOf(mac));
    await shows(`div#main_tabs[tlgid="${mac}"]`);
    await handled(page);
  }
  const menuOpen = (open) => page.waitForFunction((want) =>
    !!document.querySelector('menu#list_context')?.classList.contains('vx-popup-open') === want, open,
    { timeout: 20000 });

  test('the page is up with no error, and a row chosen shows its terminal in the editor', async () => {
    assert.deepEqual(errors, []);
    await chooseTerminal(terminal.mac);
    assert.equal(await page.evaluate(() => document.querySelector('widget#terminals_widget > vx-option.vx-current')
      ?.getAttribute('tlgid')), terminal.mac);
    assert.equal(await focused(), 'widget#terminals_widget');
  });

  test('the menu keys open the list menu under the current row, a right click at the pointer', async () => {
    await chooseTerminal(terminal.mac);
    const row = await box(`${rowOf(terminal.mac)}.vx-current`);
    for (const opener of ['Shift+F10', 'ContextMenu']) {
      await press(opener);
      await menuOpen(true);
      await handled(page);
      const menu = await box('menu#list_context');
      assert.ok(Math.abs(menu.top - row.bottom) <= 6 && menu.left >= row.left && menu.left <= row.left + 16,
        `${opener}: the menu opens at ${menu.left},${menu.top}, under the current row at ${row.left},${row.bottom}`);
      await press('Escape');
      await menuOpen(false);
      assert.equal(await focused(), 'widget#terminals_widget', `${opener}: Esc gives the focus back to the list`);
    }
    const at = await clickOn(rowOf(terminal.mac), { button: 'right', dx: 40 });
    await menuOpen(true);
    await handled(page);
    const menu = await box('menu#list_context');
    assert.ok(Math.abs(menu.left - at.x) <= 4 && Math.abs(menu.top - at.y) <= 4,
      `the right click at ${at.x},${at.y} opens the menu there, not at ${menu.left},${menu.top}`);
    await press('Escape');
    await menuOpen(false);
  });

  test('a dialog closes with Esc and the focus goes back to the button that opened it', async () => {
    await clickOn('button#find_terminal');
    const caption = () => page.evaluate(() => [...document.querySelectorAll('.vx-win .vx-caption')]
      .some((c) => c.textContent.includes('Найти терминал')));
    await page.waitForFunction(() => [...document.querySelectorAll('.vx-win .vx-caption')]
      .some((c) => c.textContent.includes('Найти терминал')), null, { timeout: 20000 });
    await handled(page);
    // An Esc that ends what an input method was composing is the method's: the dialog stays.
    await page.evaluate(() => document.activeElement.dispatchEvent(new KeyboardEvent('keydown',
      { key: 'Escape', isComposing: true, bubbles: true, cancelable: true })));
    await handled(page);
    assert.equal(await caption(), true, 'an Esc of an input method closed the dialog');
    await press('Escape');
    await page.waitForFunction(() => ![...document.querySelectorAll('.vx-win .vx-caption')]
      .some((c) => c.textContent.includes('Найти терминал')), null, { timeout: 20000 });
    await handled(page);
    assert.equal(await caption(), false);
    assert.equal(await focused(), 'button#find_terminal');
  });

  test('Tab walks the main window\'s controls, each with a visible focus mark, and Shift+Tab goes back', async () => {
    await chooseTerminal(terminal.mac);
    const stop = () => page.evaluate(() => {
      const a = document.activeElement;
      const style = getComputedStyle(a);
      const marked = (style.outlineStyle !== 'none' && parseFloat(style.outlineWidth) > 0)
        || style.boxShadow !== 'none';
      const control = a !== document.body && !a.classList.contains('vx-win');
      return { on: `${a.localName}${a.id ? `#${a.id}` : ''}`, marked, control };
    });
    const stops = [await stop()];
    for (let i = 0; i < 60; i++) {
      await press('Tab');
      const now = await stop();
      if (now.on === stops[0].on) break;
      stops.push(now);
    }
    assert.ok(stops.length >= 10, `Tab reached ${stops.length} controls: ${stops.map((s) => s.on)}`);
    assert.deepEqual(stops.filter((s) => !s.control || !s.marked), [], 'every stop is a control with a focus mark');
    await press('Tab');
    await press('Shift+Tab');
    assert.equal((await stop()).on, stops[0].on);
  });

  test('a Tools page opens and the terminal list comes back', async () => {
    await clickOn('button#tools');
    await shows('widget#utility_widget vx-option');
    await clickOn('widget#utility_widget vx-option');
    await page.waitForFunction(() => !!document.querySelector('.utility_header')?.textContent.trim(), null,
      { timeout: 20000 });
    await clickOn('button#terminals');
    await terminalsListed(page, 24);
    await handled(page);
  });

  test('the wheel over a terminal\'s log scrolls it back, and the end button brings its last line again', async () => {
    // The demo's boot service sends some eighty lines that name ws-0005, more than the view shows.
    const mac = '00:1A:2B:00:00:05';
    await chooseTerminal(mac);
    await clickOn('div[panel="panel-logs"]');
    const bottom = () => page.evaluate(() => document.querySelector('widget[type="logview" i] > .vx-paint > .vx-run')
      ?.textContent ?? '');
    await waitForLogView(page, /sent block \d+ of varnex\.pxe/, 60000);
    await handled(page);
    const last = await bottom();
    const view = await box('widget[type="logview" i]');
    await page.mouse.move(view.left + view.width / 2, view.top + view.height / 2);
    await page.mouse.wheel(0, -300);
    await page.waitForFunction((was) => {
      const run = document.querySelector('widget[type="logview" i] > .vx-paint > .vx-run');
      return !!run && run.textContent.trim() !== '' && run.textContent !== was;
    }, last, { timeout: 20000 });
    await handled(page);
    assert.notEqual(await bottom(), last, 'the view went back up');
    await clickOn('button#terminals_logEnd');
    await waitForLogEnd(page, last, 20000);
    // The editor's first tab again, where the next flow begins.
    await clickOn('div[panel="panel-templates"]');
    await shows('button#add_option');
  });

  test('an option changed in the option editor is saved in the terminal\'s config.vxc', async () => {
    assert.doesNotMatch(await storedConfig(terminal.mac), /timezone=Asia\/Tokyo/);
    await chooseTerminal(terminal.mac);
    await clickOn('button#add_option');
    // What the terminal's version refuses in its configuration is shown first; the refused items go.
    await page.waitForFunction(() => document.querySelector('table#terminal_options, table#contents'), null,
      { timeout: 20000 });
    if (await page.evaluate(() => !document.querySelector('table#terminal_options'))) {
      await clickOn('button#deleteParams');
      await shows('table#terminal_options');
    }
    await page.evaluate(() => {
      const cells = [...document.querySelectorAll('table#terminal_options td')];
      const cell = cells.find((td) => td.textContent === 'timezone');
      cell.id ||= 'vx-test-timezone';
    });
    await clickOn('table#terminal_options td#vx-test-timezone');
    await clickOn('div#option_editor input#editValue');
    await press('Control+a');
    await page.keyboard.type('Asia/Tokyo');
    await handled(page);
    await page.waitForFunction(() => {
      const b = document.querySelector('button#options_apply');
      return b && !b.disabled && !b.classList.contains('vx-disabled');
    }, null, { timeout: 20000 });
    await clickOn('button#options_apply');
    await page.waitForFunction(() => /Asia\/Tokyo/.test(document.querySelector('i#resultValue')?.textContent ?? ''),
      null, { timeout: 20000 });
    await clickOn('button#options_cancel');
    await gone('table#terminal_options');
    let saved = '';
    for (let i = 0; i < 600 && !/timezone=Asia\/Tokyo/.test(saved); ++i) {
      saved = await storedConfig(terminal.mac);
      if (!/timezone=Asia\/Tokyo/.test(saved)) await new Promise((r) => setTimeout(r, 100));
    }
    assert.match(saved, /timezone=Asia\/Tokyo/);
  });

  test('in a text field Ctrl+A selects all, typing replaces it and Ctrl+Z takes the typing back', async () => {
    await chooseTerminal(terminal.mac);
    await clickOn('div[panel="panel-dhcp"]');
    await shows('input#terminal_host');
    const field = () => page.evaluate(() => {
      const f = document.querySelector('input#terminal_host');
      return { value: f.value, selection: [f.selectionStart, f.selectionEnd] };
    });
    const before = (await field()).value;
    assert.ok(before.length > 0);
    await clickOn('input#terminal_host');
    await press('Control+a');
    assert.deepEqual((await field()).selection, [0, before.length]);
    await page.keyboard.type('pc-17');
    await handled(page);
    assert.equal((await field()).value, 'pc-17');
    // Ctrl+Z takes the typing back in one step, or a few when the console changed the page between the keys.
    let value = 'pc-17';
    for (let presses = 0; value !== before; ++presses) {
      assert.ok(presses < 5, `Ctrl+Z ${presses} times left ${value}`);
      await press('Control+z');
      const now = (await field()).value;
      assert.ok(now === before || now.length < value.length, `Ctrl+Z took ${value} to ${now}`);
      value = now;
    }
  });

  test('the main window follows a narrowed tab into its bounds', async () => {
    const fits = (w) => page.waitForFunction((width) => {
      const r = document.querySelector('button#BOOT_USB')?.closest('.vx-win')?.getBoundingClientRect();
      return innerWidth === width && r && r.left >= 0 && r.top >= 0 && r.right <= innerWidth && r.bottom <= innerHeight;
    }, w, { timeout: 20000 });
    await page.setViewportSize({ width: 1000, height: 700 });
    await fits(1000);
    await handled(page);
    await page.setViewportSize({ width: 1400, height: 1000 });
    await fits(1400);
    await handled(page);
  });

  test('the page reported no error over the flows', () => {
    assert.deepEqual(errors, []);
  });
}
