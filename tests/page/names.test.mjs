// Roles and names (page/names.js): what a screen reader is told of each control the console's pages build, by the
// one rule every page shares.
import assert from 'node:assert/strict';
import { after, before, describe, it } from 'node:test';
import { el, engine, openFixture, STATE, windowOps } from './pageFixture.mjs';

// Each case is a block of its own on one page; `id` finds the control, the rest is what it must say.
const CASES = [
  { what: 'a grid with no heading nor text before it: not named by its window\'s caption, said as the dialog\'s',
    block: () => [el('table', { id: 'bare' }, [el('tr', {}, [el('td', {}, ['003 Маршрутизатор'])])], STATE.focusable)],
    id: 'bare', role: 'grid', name: null },
  { what: 'a field after its text', block: () => ['Имя терминала:', el('input', { type: 'text', id: 'c1' })],
    id: 'c1', name: 'Имя терминала' },
  { what: 'a field with a label for it, wherever the label stands',
    block: () => [el('input', { type: 'text', id: 'c2' }), el('label', { for: 'c2' }, ['Адрес сервера'])],
    id: 'c2', name: 'Адрес сервера' },
  { what: 'a glyph button by its title', block: () => [el('button', { id: 'c3', title: 'Обновить' }, ['↻'])],
    id: 'c3', name: 'Обновить' },
  { what: 'a button with words keeps its own text', block: () => [el('button', { id: 'c4', title: 'Сохранить всё' }, ['Сохранить'])],
    id: 'c4', name: null },
  { what: 'a check box by the text after it',
    block: () => [el('button', { type: 'checkbox', id: 'c5' }, [], STATE.checked), ' Включить DHCP'],
    id: 'c5', role: 'checkbox', name: 'Включить DHCP', attrs: { 'aria-checked': 'true' } },
  { what: 'a radio button, not checked', block: () => [el('button', { type: 'radio', id: 'c5r' }), 'Из сети'],
    id: 'c5r', role: 'radio', name: 'Из сети', attrs: { 'aria-checked': 'false' } },
  { what: 'a field in a table by its column heading',
    block: () => [el('table', {}, [el('tr', {}, [el('th', {}, ['IP-адрес']), el('th', {}, ['Маска'])]),
      el('tr', {}, [el('td', {}, [el('input', { type: 'text', id: 'c6' })]), el('td', {}, [el('input', { type: 'text', id: 'c7' })])])])],
    id: 'c7', name: 'Маска' },
  { what: 'a check box without text in a grid row by the row\'s other cells',
    block: () => [el('table', { id: 'grid' }, [el('tr', {}, [el('th', {}, ['Терминалы'])]),
      el('tr', {}, [el('td', {}, [el('button', { type: 'checkbox', id: 'c8' })]), el('td', {}, ['Терминал 1'])])], STATE.focusable)],
    id: 'c8', role: 'checkbox', name: 'Терминал 1' },
  { what: 'a grid by its heading row', block: () => [], id: 'grid', role: 'grid', name: 'Терминалы' },
  { what: 'a list widget as a field, its current item selected',
    block: () => ['Режим:', el('widget', { type: 'select', id: 'c9' }, [el('option', {}, ['Один']), el('option', { id: 'o2' }, ['Два'], STATE.current)], STATE.focusable)],
    id: 'c9', role: 'listbox', name: 'Режим' },
  { what: 'a list\'s item as an option', block: () => [], id: 'o2', role: 'option', attrs: { 'aria-selected': 'true' } },
  { what: 'a tab strip by the text before it, its chosen tab selected',
    block: () => ['Разделы:', el('div', { id: 'strip' }, [el('span', { panel: 'p1', id: 't1' }, ['Общие'], STATE.current), el('span', { panel: 'p2', id: 't2' }, ['Сеть'])])],
    id: 'strip', role: 'tablist', name: 'Разделы' },
  { what: 'a tab', block: () => [], id: 't1', role: 'tab', attrs: { 'aria-selected': 'true' } },
  { what: 'a tab not chosen', block: () => [], id: 't2', role: 'tab', attrs: { 'aria-selected': null } },
  { what: 'a hidden list: out of Tab and of the accessibility tree',
    block: () => [el('widget', { type: 'select', id: 'c10', hidden: '' }, [el('option', {}, ['x'])], STATE.focusable)],
    id: 'c10', attrs: { 'aria-hidden': 'true' }, tabIndex: -1 },
  { what: 'a picture by its tooltip\'s text', block: () => [el('img', { titleid: 'tip1', id: 'c11' }), el('popup', { id: 'tip1' }, ['Загрузка по сети'])],
    id: 'c11', attrs: { alt: 'Загрузка по сети' } },
  { what: 'a list\'s row: its pictures out of its name, their texts describe it, in order',
    block: () => [el('widget', { type: 'select', id: 'l2' }, [el('option', { id: 'r1' }, [el('img', { titleid: 'tip2', id: 'p1', title: 'X86' }),
      el('img', { titleid: 'tip3', id: 'p2' }), el('img', { titleid: 'tipNone', id: 'p3' }), '00:1A:2B:00:00:01']),
    ], STATE.focusable), el('popup', { id: 'tip2' }, ['x86 терминал']), el('popup', { id: 'tip3' }, ['Есть конфигурация'])],
    id: 'r1', attrs: { 'aria-description': 'x86 терминал, Есть конфигурация', 'aria-describedby': null } },
  // Out of the tree: Firefox names a row by the titles of its pictures when their alt is empty.
  { what: 'a row\'s picture: out of the row\'s name, its title too', block: () => [], id: 'p1',
    attrs: { alt: '', 'aria-hidden': 'true' } },
  { what: 'a row\'s picture without a tooltip: silent', block: () => [], id: 'p3', attrs: { alt: '', 'aria-hidden': 'true' } },
  { what: 'a menu, its items and separator',
    block: () => [el('menu', { id: 'm1' }, [el('li', { id: 'm1a' }, ['Открыть']), el('caption', { id: 'm1s' }), el('li', { id: 'm1b' }, ['Ещё', el('menu', {}, [el('li', {}, ['Вложенный'])])])])],
    id: 'm1', role: 'menu' },
  { what: 'a menu item, its place among the items', block: () => [], id: 'm1a', role: 'menuitem',
    attrs: { tabindex: '-1', 'aria-posinset': '1', 'aria-setsize': '2' } },
  { what: 'a menu separator, no item', block: () => [], id: 'm1s', role: 'separator', attrs: { 'aria-posinset': null } },
  { what: 'a menu item that opens a menu, its place past the separator', block: () => [], id: 'm1b', role: 'menuitem',
    attrs: { 'aria-haspopup': 'menu', 'aria-posinset': '2', 'aria-setsize': '2' } },
];

describe(`roles and names (${engine})`, () => {
  let fx;
  before(async () => {
    fx = await openFixture();
    await fx.fresh();
    const blocks = CASES.map((c) => c.block()).filter((b) => b.length).map((kids) => el('div', {}, kids));
    await fx.feed(windowOps(1, el('html', {}, [el('body', {}, blocks)])));
  });
  after(() => fx?.close());

  for (const c of CASES) {
    it(c.what, async () => {
      const got = await fx.page.evaluate(({ id, attrs }) => {
        const e = document.getElementById(id);
        const out = { role: e.getAttribute('role'), name: e.getAttribute('aria-label') };
        for (const a of attrs) out[a] = e.getAttribute(a);
        out.tabIndex = e.tabIndex;
        return out;
      }, { id: c.id, attrs: Object.keys(c.attrs || {}) });
      if (c.role !== undefined) assert.equal(got.role, c.role);
      if (c.name !== undefined) assert.equal(got.name, c.name);
      for (const [a, v] of Object.entries(c.attrs || {})) assert.equal(got[a], v, a);
      if (c.tabIndex !== undefined) assert.equal(got.tabIndex, c.tabIndex, 'no Tab stop');
    });
  }

  it('a check box\'s state change is told, and the current item moves with the console\'s', async () => {
    const ids = await fx.page.evaluate(() => ['c5', 'o2'].map((id) => document.getElementById(id).vxId));
    const first = await fx.page.evaluate(() => document.getElementById('o2').previousElementSibling.vxId);
    await fx.feed([{ op: 'state', id: ids[0], s: 0 }, { op: 'state', id: ids[1], s: 0 }, { op: 'state', id: first, s: STATE.current }]);
    const got = await fx.page.evaluate(() => [document.getElementById('c5').getAttribute('aria-checked'),
      document.getElementById('o2').getAttribute('aria-selected'), document.getElementById('o2').previousElementSibling.getAttribute('aria-selected')]);
    assert.deepEqual(got, ['false', 'false', 'true']);
  });

  it('a menu changed in place takes its roles: an item put in, items appended, a submenu brought to an item', async () => {
    const body = await fx.page.evaluate(() => ({ id: document.querySelector('vx-body').vxId, kids: document.querySelector('vx-body').childNodes.length }));
    const first = el('li', { id: 'm2a' }, ['Первый']);
    const menu = el('menu', { id: 'm2' }, [first]);
    await fx.feed([{ op: 'insert', parent: body.id, index: body.kids, node: menu }]);
    await fx.feed([{ op: 'insert', parent: menu.id, index: 1, node: el('li', { id: 'm2b' }, ['Второй']) }]);
    await fx.feed([{ op: 'append', id: menu.id, k: [el('caption', { id: 'm2s' }), el('li', { id: 'm2d' }, ['Четвёртый'])] }]);
    await fx.feed([{ op: 'kids', id: first.id, k: [{ id: 5001, t: 'Первый' }, el('menu', {}, [el('li', { id: 'm2c' }, ['Вложенный'])])] }]);
    const got = await fx.page.evaluate(() => Object.fromEntries(['m2', 'm2a', 'm2b', 'm2c', 'm2s', 'm2d'].map((id) => {
      const e = document.getElementById(id);
      return [id, [e.getAttribute('role'), e.getAttribute('tabindex'), e.getAttribute('aria-haspopup'),
        e.getAttribute('aria-posinset') && `${e.getAttribute('aria-posinset')}/${e.getAttribute('aria-setsize')}`]];
    })));
    assert.deepEqual(got, {
      m2: ['menu', '-1', null, null], m2a: ['menuitem', '-1', 'menu', '1/3'], m2b: ['menuitem', '-1', null, '2/3'],
      m2c: ['menuitem', '-1', null, '1/1'], m2s: ['separator', null, null, null], m2d: ['menuitem', '-1', null, '3/3'],
    });
  });

  it('a row\'s description follows its pictures: one made anew, in their order, and one taken out', async () => {
    const ids = await fx.page.evaluate(() => ({ row: document.getElementById('r1').vxId, p2: document.getElementById('p2').vxId }));
    const described = () => fx.page.evaluate(() => document.getElementById('r1').getAttribute('aria-description'));
    const fresh = el('img', { titleid: 'tip3' });
    await fx.feed([{ op: 'remove', id: ids.p2 }, { op: 'insert', parent: ids.row, index: 0, node: fresh }]);
    assert.equal(await described(), 'Есть конфигурация, x86 терминал');
    await fx.feed([{ op: 'remove', id: fresh.id }]);
    assert.equal(await described(), 'x86 терминал');
  });

  it('a list\'s rows are owned, in order, by its groups, its last children, each row told its place, as rows come and go', async () => {
    const rows = ['a', 'b', 'c'].map((t) => el('option', {}, [t]));
    const list = el('widget', { type: 'select', id: 'owned' }, rows, STATE.focusable);
    const body = await fx.page.evaluate(() => ({ id: document.querySelector('vx-body').vxId, kids: document.querySelector('vx-body').childNodes.length }));
    const many = (from, n) => Array.from({ length: n }, (_, i) => `r${from + i}`);
    // What a reader is given: the rows the groups own, by their texts, in order; whether the groups stand last and
    // own each row the list shows once, none more than its share; and whether each row says its place among all.
    const owned = () => fx.page.evaluate(() => {
      const list = document.getElementById('owned');
      const kids = [...list.children];
      const first = kids.findIndex((e) => e.localName === 'vx-rows');
      const groups = first < 0 ? [] : kids.slice(first);
      const ids = groups.flatMap((g) => (g.getAttribute('aria-owns') || '').split(' ').filter(Boolean));
      const shown = kids.filter((e) => e.localName === 'vx-option' && !e.hidden);
      return {
        said: ids.map((id) => document.getElementById(id)?.textContent),
        groupsLast: groups.every((g) => g.localName === 'vx-rows' && g.getAttribute('role') === 'group'),
        all: shown.length === ids.length && shown.every((r, i) => r.id === ids[i]),
        fewPerGroup: groups.every((g) => { const n = g.getAttribute('aria-owns').split(' ').length; return n > 0 && n <= 32; }),
        places: shown.every((r, i) => r.getAttribute('aria-posinset') === String(i + 1) && r.getAttribute('aria-setsize') === String(shown.length)),
        unplaced: kids.filter((e) => e.localName === 'vx-option' && e.hidden).every((r) => !r.hasAttribute('aria-posinset')),
      };
    });
    // The console's index of a child counts the list's rows alone: one put in at the end lands before the groups.
    const rowCount = () => fx.page.evaluate(() => document.getElementById('owned').querySelectorAll(':scope > vx-option').length);
    const cases = [
      ['made', () => [{ op: 'insert', parent: body.id, index: body.kids, node: list }], ['a', 'b', 'c']],
      ['a row put in', () => [{ op: 'insert', parent: list.id, index: 1, node: el('option', {}, ['a2']) }], ['a', 'a2', 'b', 'c']],
      ['rows appended, past one group', () => [{ op: 'append', id: list.id, k: many(0, 40).map((t) => el('option', {}, [t])) }],
        ['a', 'a2', 'b', 'c', ...many(0, 40)]],
      ['a row put in at the end', async () => [{ op: 'insert', parent: list.id, index: await rowCount(), node: el('option', {}, ['end']) }],
        ['a', 'a2', 'b', 'c', ...many(0, 40), 'end']],
      ['a row put in by its index among the rows, after the first group', () => [{ op: 'insert', parent: list.id, index: 35, node: el('option', {}, ['mid']) }],
        ['a', 'a2', 'b', 'c', ...many(0, 31), 'mid', ...many(31, 9), 'end']],
      ['a row taken out', () => [{ op: 'remove', id: rows[2].id }], ['a', 'a2', 'b', ...many(0, 31), 'mid', ...many(31, 9), 'end']],
      ['a row hidden', () => [{ op: 'attr', id: rows[1].id, name: 'hidden', value: '' }], ['a', 'a2', ...many(0, 31), 'mid', ...many(31, 9), 'end']],
      ['a row shown again', () => [{ op: 'attr', id: rows[1].id, name: 'hidden', value: null }], ['a', 'a2', 'b', ...many(0, 31), 'mid', ...many(31, 9), 'end']],
      ['a row replaced', () => [{ op: 'replace', id: rows[0].id, node: el('option', {}, ['z']) }], ['z', 'a2', 'b', ...many(0, 31), 'mid', ...many(31, 9), 'end']],
      ['the rows brought up to date in place, fewer', () => [{ op: 'kids', id: list.id, k: ['p', 'q'].map((t) => el('option', {}, [t])) }], ['p', 'q']],
      ['the rows made anew', () => [{ op: 'kids', id: list.id, k: [el('div', {}, ['x']), el('option', {}, ['r'])] }], ['r']],
      ['emptied', () => [{ op: 'kids', id: list.id, k: [] }], []],
    ];
    for (const [what, ops, said] of cases) {
      await fx.feed(await ops());
      assert.deepEqual(await owned(), { said, groupsLast: true, all: true, fewPerGroup: true, places: true, unplaced: true }, what);
    }
  });

  it('a grid\'s row with no check box, pointed at, is named by its cells as they change', async () => {
    const cell = el('td', {}, ['video']);
    const rows = [el('tr', { id: 'ro1' }, [el('td', {}, ['volume'])]), el('tr', { id: 'ro2' }, [cell, el('td', {}, ['800x600'])])];
    const table = el('table', { id: 'opts' }, [el('tr', {}, [el('th', {}, ['Параметр'])]), ...rows], STATE.focusable);
    const body = await fx.page.evaluate(() => ({ id: document.querySelector('vx-body').vxId, kids: document.querySelector('vx-body').childNodes.length }));
    await fx.feed([{ op: 'insert', parent: body.id, index: body.kids, node: table }]);
    await fx.feed([{ op: 'state', id: rows[1].id, s: STATE.current }]);
    const named = () => fx.page.evaluate(() => {
      const g = document.getElementById('opts');
      const to = g.ariaActiveDescendantElement || document.getElementById(g.getAttribute('aria-activedescendant'));
      const ids = (to.getAttribute('aria-labelledby') || '').split(' ').filter(Boolean);
      return [to.id, ids.map((id) => document.getElementById(id).textContent).join(' ')];
    });
    assert.deepEqual(await named(), ['ro2', 'video 800x600']);
    await fx.feed([{ op: 'kids', id: cell.id, k: [{ id: 7001, t: 'audio' }] }]);
    assert.deepEqual(await named(), ['ro2', 'audio 800x600']);
  });

  it('a grid points at its current row\'s check box, which says whether it is on', async () => {
    const ids = await fx.page.evaluate(() => {
      const rows = document.getElementById('grid').rows;
      return { box: rows[1].vxId };
    });
    const pointed = () => fx.page.evaluate(() => {
      const g = document.getElementById('grid');
      const to = g.ariaActiveDescendantElement || document.getElementById(g.getAttribute('aria-activedescendant'));
      return to && [to.id || to.localName, to.getAttribute('aria-checked'), to.closest('tr').getAttribute('aria-selected')];
    });
    await fx.feed([{ op: 'state', id: ids.box, s: STATE.current }]);
    assert.deepEqual(await pointed(), ['c8', 'false', 'true']);
    const box = await fx.page.evaluate(() => document.getElementById('c8').vxId);
    await fx.feed([{ op: 'state', id: box, s: STATE.checked }]);
    assert.deepEqual(await pointed(), ['c8', 'true', 'true']);
  });
});
