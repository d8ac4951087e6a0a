// What a screen reader or a user with weak sight gets from the real console where axe does not look: the names,
// roles and contrasts it does not judge, and what the browser's accessibility tree tells of tab strips, lists and
// menus. axe judges every view of the layout tours in their walk (consoleLayoutTour.mjs, consoleA11y.mjs).
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { consoleForTests } from './consoleDemo.mjs';
import { injectAxe } from './consoleA11y.mjs';
import { answerBox, handled, terminalsListed } from './consolePages.mjs';

let page;

consoleForTests({ terminals: 24, viewport: { width: 1200, height: 950 } }, async (opened) => {
  page = opened.page;
  await terminalsListed(page, 12);
});

// Contrast that axe leaves alone, measured with its colour functions: text of a disabled element (axe counts it
// inactive, but the address of every terminal row but the current one is such a link, and people read it), and
// the focus mark against what it borders: the control's own ground (each colour of a gradient) inside it and the
// ground around it. Runs in the page; returns [what, the least ratio] pairs.
function measuredContrast(page, checks) {
  return page.evaluate((list) => {
    const { Color, getBackgroundColor, getForegroundColor, getContrast } = window.axe.commons.color;
    const parsed = (text) => { const c = new Color(); c.parseString(text); return c; };
    const ratio = (a, b) => Math.round(getContrast(a, b) * 100) / 100;
    const out = [];
    // axe's colour functions read its model of the page, which a run makes and drops.
    window.axe.setup(document);
    try {
      for (const { what, selector, focusMark } of list) {
        const el = document.querySelector(selector);
        if (!el) { out.push([what, 'not found']); continue; }
        if (!focusMark) {
          const ground = getBackgroundColor(el, []);
          const fore = getForegroundColor(el);
          out.push([what, ground && fore ? ratio(ground, fore) : 'unmeasured']);
          continue;
        }
        el.focus();
        const style = getComputedStyle(el);
        const mark = parsed(style.outlineColor);
        const grounds = (style.backgroundImage.match(/rgba?\([^)]*\)/g) || []).map(parsed);
        if (parsed(style.backgroundColor).alpha > 0) grounds.push(parsed(style.backgroundColor));
        const around = getBackgroundColor(el.parentElement, []);
        if (around) grounds.push(around);
        out.push([what, style.outlineStyle === 'none' ? 'no mark' : Math.min(...grounds.map((g) => ratio(g, mark)))]);
      }
    } finally {
      window.axe.teardown();
    }
    return out;
  }, checks);
}

test('the names and roles are the ones the page shows, and text and the focus mark keep their contrast', async () => {
  await injectAxe(page);
  const roleCount = (role, name) => page.getByRole(role, { name, exact: true }).count();
  await page.locator('button#terminals').click();
  await page.locator('widget#terminals_widget > vx-option[tlgid="00:1A:2B:00:00:00"]').click();
  await page.waitForSelector('div#main_tabs[tlgid="00:1A:2B:00:00:00"]');
  await page.locator('div[panel="panel-templates"]').click();
  await page.waitForSelector('div[name="panel-templates"][selected]');
  await handled(page);
  // A picture button by its tooltip; a field by the text just before it, not by the row above; the main window a
  // dialog named by its caption.
  const tip = await page.locator('popup#tools-details').textContent();
  assert.equal(await roleCount('button', tip.trim()), 1, `the Tools button is not named "${tip}"`);
  assert.equal(await page.locator('input#terminal_host').getAttribute('aria-label'), 'Host');
  assert.equal(await page.locator('input#terminal_comment').getAttribute('aria-label'), 'Комментарий');
  // (Its caption changes while the console runs: the dialog is named by the caption element itself.)
  assert.deepEqual(await page.evaluate(() => {
    const main = document.querySelector('.vx-win');
    return [main.getAttribute('role'), document.getElementById(main.getAttribute('aria-labelledby')) === main.querySelector('.vx-caption')];
  }), ['dialog', true]);

  // The addresses of the terminal rows, greyed on the other rows, and the focus mark on a button and a field, on
  // the lit save button of the log tab too, which unfocused shows no mark.
  await page.locator('div[panel="panel-logs"]').click();
  await page.waitForSelector('div[name="panel-logs"][selected]');
  const save = page.locator('button#terminals_logSave');
  assert.equal(await save.isEnabled(), true);
  assert.equal(await save.evaluate((b) => getComputedStyle(b).outlineStyle), 'none', 'the lit save button draws a mark');
  const measured = await measuredContrast(page, [
    { what: 'the address of a row not current', selector: 'widget#terminals_widget > vx-option:not(.vx-current) .IP_item a' },
    { what: 'the address of the current row', selector: 'widget#terminals_widget > vx-option.vx-current .IP_item a' },
    { what: 'the focus mark of a button', selector: 'button#add_terminal', focusMark: true },
    { what: 'the focus mark of the lit save button', selector: 'button#terminals_logSave', focusMark: true },
    { what: 'the focus mark of a field', selector: 'input#WOL_port', focusMark: true },
  ]);
  const least = { address: 4.5, focus: 3 };
  const faint = measured.filter(([what, ratio]) => !(ratio >= (what.includes('focus') ? least.focus : least.address)));
  assert.deepEqual(faint, [], JSON.stringify(measured));
  await page.locator('div[panel="panel-templates"]').click();

  // The DHCP option editor: its check boxes are check boxes named by their options, in a modal dialog named by its
  // title; the question on closing it is a dialog named by its caption and described by its text.
  await page.locator('div[panel="panel-dhcp"]').click();
  await page.locator('button#terminals_dhcp_new').click();
  const title = 'DHCP параметры терминала 00:1A:2B:00:00:00';
  const dhcp = page.getByRole('dialog', { name: title, exact: true });
  await dhcp.waitFor();
  assert.equal(await dhcp.getAttribute('aria-modal'), 'true');
  const boxes = await dhcp.locator('table#dhcp_options tr[num]').evaluateAll((rows) => rows.map((r) => {
    const box = r.querySelector('button[type="checkbox"]');
    return [box.getAttribute('role'), box.getAttribute('aria-label'), r.querySelector('#name').textContent.trim(),
      box.getAttribute('aria-checked'), box.classList.contains('vx-checked') ? 'true' : 'false'];
  }));
  assert.ok(boxes.length >= 7, JSON.stringify(boxes));
  for (const [role, name, option, checked, shown] of boxes) {
    assert.deepEqual([role, name, checked], ['checkbox', option, shown]);
  }
  await dhcp.locator('button#options_add').click();
  await dhcp.locator('select#option_type').waitFor();
  await dhcp.locator('button#options_cancel').click();
  const question = page.locator('.vx-msgbox');
  await question.waitFor();
  const caption = await question.locator('.vx-caption').textContent();
  assert.equal(await page.getByRole('dialog', { name: caption, exact: true }).count(), 1);
  assert.match(await question.getAttribute('aria-describedby') ?? '', /^vx-box-text-/, 'the box is described by its text');
  assert.equal(await question.getAttribute('aria-modal'), 'true');
  await answerBox(page, /Сохранить изменения/, 'Нет');
  await dhcp.waitFor({ state: 'detached' });
});

// What Chromium's accessibility tree, which a screen reader reads, holds in the element's subtree (the DevTools
// protocol's Accessibility domain): the nodes of that role, each with its name, whether it is selected or disabled,
// and its DOM node.
async function told(cdp, selector, role) {
  const { result } = await cdp.send('Runtime.evaluate', { expression: `document.querySelector(${JSON.stringify(selector)})` });
  assert.ok(result.objectId, `${selector} is on the page`);
  const { nodes } = await cdp.send('Accessibility.queryAXTree', { objectId: result.objectId, role });
  return nodes.filter((n) => !n.ignored).map((n) => {
    const prop = (name) => n.properties?.find((p) => p.name === name)?.value.value;
    return { name: n.name?.value ?? '', selected: prop('selected') === true, disabled: prop('disabled') === true, node: n.backendDOMNodeId };
  });
}
// The DOM nodes of the elements the selector finds, as the accessibility tree names them.
async function domNodes(cdp, selector) {
  const { root } = await cdp.send('DOM.getDocument', { depth: 0 });
  const { nodeIds } = await cdp.send('DOM.querySelectorAll', { nodeId: root.nodeId, selector });
  const out = [];
  for (const nodeId of nodeIds) out.push((await cdp.send('DOM.describeNode', { nodeId })).node.backendNodeId);
  return out;
}

test('tab strips, lists and menus are told as such in the browser\'s accessibility tree', async () => {
  const cdp = await page.context().newCDPSession(page);
  try {
    const mac = 'FF:FF:FF:FF:FF:01';
    const row = `widget#terminals_widget > vx-option[tlgid="${mac}"]`;
    await page.locator(row).click();
    await page.waitForSelector(`div#main_tabs[tlgid="${mac}"]`);
    await handled(page);
    // The editor's tab strip: a tablist of the tabs it shows, named by their texts, the chosen one selected.
    assert.equal((await told(cdp, 'div#main_tabs', 'tablist')).length, 1);
    const tabs = await told(cdp, 'div#main_tabs', 'tab');
    const shown = await page.locator('div#main_tabs [panel]').evaluateAll((all) => all.filter((t) => t.checkVisibility())
      .map((t) => ({ name: t.textContent.trim(), selected: t.hasAttribute('selected') })));
    assert.deepEqual(tabs.map(({ name, selected }) => ({ name, selected })), shown);
    assert.equal(shown.filter((t) => t.selected).length, 1);

    // The terminal list and the templates tab's options list: named listboxes of their rows, the current row alone
    // selected.
    for (const list of ['widget#terminals_widget', 'widget#terminals_templates_options']) {
      const boxes = await told(cdp, list, 'listbox');
      assert.equal(boxes.length, 1, list);
      assert.notEqual(boxes[0].name, '', `${list} has a name`);
      const options = await told(cdp, list, 'option');
      assert.deepEqual(options.map((o) => o.node), await domNodes(cdp, `${list} > vx-option`), list);
      assert.deepEqual(options.filter((o) => o.selected).map((o) => o.node), await domNodes(cdp, `${list} > vx-option.vx-current`), list);
    }
    assert.equal((await told(cdp, 'widget#terminals_widget', 'option')).filter((o) => o.selected).length, 1);

    // The list's menu: a menu of items named by their texts; those a group cannot use are disabled, and the
    // ZAZODI item opens a menu of its own.
    await page.locator(row).click({ button: 'right' });
    await page.waitForSelector('menu#list_context.vx-popup-open');
    await handled(page);
    assert.equal((await told(cdp, 'menu#list_context', 'menu')).length, 1);
    const items = await told(cdp, 'menu#list_context', 'menuitem');
    assert.deepEqual(items.map((i) => i.node), await domNodes(cdp, 'menu#list_context > li'));
    assert.deepEqual(items.filter((i) => i.disabled).map((i) => i.node), await domNodes(cdp, 'menu#list_context > li.vx-disabled'));
    assert.ok(items.some((i) => i.disabled && i.name === 'Удалить терминал'), JSON.stringify(items));
    assert.ok(items.every((i) => i.name), JSON.stringify(items));
    assert.equal(await page.locator('menu#list_context > li:has(> menu)').getAttribute('aria-haspopup'), 'menu');
    assert.equal((await told(cdp, 'menu#list_context', 'separator')).length, await page.locator('menu#list_context > caption').count());
    await page.keyboard.press('Escape');
    await page.waitForSelector('menu#list_context.vx-popup-open', { state: 'detached' });

    // In the utilities the terminal list stays drawn but hidden: it is no part of the tree, the utility list is.
    await page.locator('button#tools').click();
    await page.waitForSelector('widget#utility_widget');
    await handled(page);
    assert.deepEqual(await told(cdp, 'widget#terminals_widget', 'listbox'), []);
    assert.equal((await told(cdp, 'widget#utility_widget', 'listbox')).length, 1);
    await page.locator('button#terminals').click();
    await page.waitForSelector('widget#terminals_widget:not([hidden])');
    await handled(page);
  } finally {
    await cdp.detach();
  }
});
