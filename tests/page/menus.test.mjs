// Menus (page/menus.js): a context menu opens where the right click that asked for it was, kept inside its window,
// or under the focused element for the Menu key; an open menu holds the focus, its keys go to the element that
// opened it, and the focus goes back there when it closes, the menu lingering unseen for a screen reader until a
// second past the next focus elsewhere, with no Tab stop in it. A menu is named by what opened it: a menu button's
// menu by its button, which says it opens a menu and whether it is open; a submenu by its item.
import assert from 'node:assert/strict';
import { after, before, describe, it } from 'node:test';
import { el, engine, openFixture, STATE, windowOps } from './pageFixture.mjs';

// A menu's name as the page gives it: its label, or the names of the elements it refers to ("... by reference").
const defineMenuName = (page) => page.evaluate(() => {
  window.menuName = (menu) => {
    const refs = menu.getAttribute('aria-labelledby');
    if (!refs) return menu.getAttribute('aria-label');
    const named = refs.split(/\s+/).map((id) => document.getElementById(id));
    return `${named.map((r) => r.getAttribute('aria-label') || r.textContent).join(' ')} by reference`;
  };
});

describe(`menus (${engine})`, () => {
  let fx;
  let list;
  let menu;
  before(async () => {
    fx = await openFixture();
    await fx.fresh();
    await defineMenuName(fx.page);
    const rows = Array.from({ length: 5 }, (_, i) => el('option', {}, [`Терминал ${i + 1}`], i === 1 ? STATE.current : 0));
    list = el('widget', { type: 'select', id: 'list', style: 'width:640px;height:420px' }, rows, STATE.focusable);
    menu = el('menu', { id: 'ctx', class: 'popup' }, [el('li', { id: 'open' }, ['Открыть']), el('li', { id: 'drop' }, ['Удалить'])]);
    await fx.feed(windowOps(1, el('html', {}, [el('body', {}, ['Терминалы:', list, menu])])));
  });
  after(() => fx?.close());
  const state = () => fx.page.evaluate(() => {
    const m = document.getElementById('ctx').getBoundingClientRect();
    const room = document.querySelector('.vx-client').getBoundingClientRect();
    return { focused: document.activeElement.id, label: window.menuName(document.getElementById('ctx')),
      menu: { left: m.left, top: m.top, right: m.right, bottom: m.bottom }, room: { right: room.right, bottom: room.bottom } };
  });
  const open = (on) => fx.feed([{ op: 'state', id: menu.id, s: on ? STATE.popup : 0 }]);

  it('the Menu key asks for the focused list\'s menu, which holds the focus under its current row and gives it back', async () => {
    await fx.page.evaluate(() => document.getElementById('list').focus());
    await fx.taken();
    await fx.page.keyboard.press('Shift+F10');
    const sent = await fx.taken();
    assert.ok(sent.some((e) => e.type === 'contextmenu' && e.id === list.id), 'the console is asked for the menu');
    await open(true);
    let now = await state();
    assert.equal(now.focused, 'ctx', 'the open menu has the focus');
    assert.equal(now.label, 'Терминалы', 'named by the element that opened it, not by its row');
    const row = await fx.page.evaluate(() => document.querySelector('#list > .vx-current').getBoundingClientRect().toJSON());
    assert.ok(Math.abs(now.menu.left - (row.left + 4)) <= 1 && Math.abs(now.menu.top - row.bottom) <= 1, 'under the current row');
    await fx.feed([{ op: 'state', id: menu.k[0].id, s: STATE.current }]);
    assert.equal((await state()).focused, 'open', 'the current item has the focus');
    await fx.page.keyboard.press('ArrowDown');
    const keys = (await fx.taken()).filter((e) => e.type === 'keydown');
    assert.deepEqual(keys.map((e) => [e.key, e.id]), [['ArrowDown', list.id]], 'the keys are the list\'s');
    await fx.feed([{ op: 'state', id: menu.k[0].id, s: 0 }]);
    await open(false);
    now = await state();
    assert.equal(now.focused, 'list', 'closed, the menu gives the focus back');
    const left = await fx.page.evaluate(() => {
      const m = getComputedStyle(document.getElementById('ctx'));
      return { display: m.display, opacity: m.opacity, pointer: m.pointerEvents };
    });
    assert.deepEqual(left, { display: 'block', opacity: '0', pointer: 'none' }, 'unseen, still there for a reader');
    await movedOn();
  });
  // The user moves on (a focus elsewhere): a second later the menu closed is hidden as menus are.
  const movedOn = async () => {
    await fx.page.evaluate(() => { document.activeElement.blur(); document.getElementById('list').focus(); });
    await fx.page.waitForFunction(() => getComputedStyle(document.getElementById('ctx')).display === 'none');
  };

  // Where the right click is, within the window's page (`dx`, `dy`: from its top left); the menu opens there, or
  // turned to the left or upwards where the room ends.
  const CLICKS = [
    { what: 'in the open', dx: 100, dy: 60, left: false, up: false },
    { what: 'by the right edge', dx: 620, dy: 60, left: true, up: false },
    { what: 'by the bottom', dx: 100, dy: 410, left: false, up: true },
    { what: 'in the corner', dx: 620, dy: 410, left: true, up: true },
  ];
  for (const c of CLICKS) {
    it(`a right click ${c.what} opens the menu at the pointer, inside the window`, async () => {
      const at = await fx.page.evaluate(({ dx, dy }) => {
        const r = document.getElementById('list').getBoundingClientRect();
        return { x: Math.round(r.left + dx), y: Math.round(r.top + dy) };
      }, c);
      await fx.page.mouse.click(at.x, at.y, { button: 'right' });
      const sent = await fx.taken();
      assert.ok(sent.some((e) => e.type === 'contextmenu'), 'the console is asked for the menu');
      await open(true);
      const now = await state();
      const near = (a, b) => Math.abs(a - b) <= 1;
      assert.ok(near(c.left ? now.menu.right : now.menu.left, at.x), `left/right ${JSON.stringify(now.menu)} at ${at.x}`);
      assert.ok(near(c.up ? now.menu.bottom : now.menu.top, at.y), `top/bottom ${JSON.stringify(now.menu)} at ${at.y}`);
      assert.ok(now.menu.right <= now.room.right + 1 && now.menu.bottom <= now.room.bottom + 1, 'inside the window');
      await open(false);
      await movedOn();
      const placed = await fx.page.evaluate(() => document.getElementById('ctx').style.position);
      assert.equal(placed, '', 'closed, it keeps no place of its own');
    });
  }
});

describe(`a menu button's menu and its submenu (${engine})`, () => {
  let fx;
  let menu;
  let sub;
  before(async () => {
    fx = await openFixture();
    await fx.fresh();
    await defineMenuName(fx.page);
    sub = el('menu', { id: 'deeper' }, [el('li', { id: 'deep' }, ['Глубже'])]);
    menu = el('menu', { id: 'cols' }, [el('li', { id: 'mac' }, [el('button', { type: 'checkbox', id: 'showMAC' }, ['MAC'])]),
      el('li', { id: 'more' }, ['Ещё', sub])]);
    const button = el('button', { type: 'menu', id: 'columns', title: 'Настройка колонок' }, [el('div', {}, ['$']), menu]);
    await fx.feed(windowOps(1, el('html', {}, [el('body', {}, [button, el('input', { type: 'text', id: 'after' })])])));
  });
  after(() => fx?.close());
  const now = () => fx.page.evaluate(() => {
    const b = document.getElementById('columns');
    return { focused: document.activeElement.id, expanded: b.getAttribute('aria-expanded'), popup: b.getAttribute('aria-haspopup'),
      menu: window.menuName(document.getElementById('cols')), sub: window.menuName(document.getElementById('deeper')) };
  });

  it('is named by its button, a submenu by its item; closed, the focus goes back through them; no stop while it lingers', async () => {
    await fx.page.evaluate(() => document.getElementById('columns').focus());
    let at = await now();
    assert.deepEqual([at.popup, at.expanded], ['menu', 'false'], 'the button says it opens a menu, closed');
    await fx.feed([{ op: 'state', id: menu.id, s: STATE.popup }]);
    at = await now();
    assert.deepEqual([at.focused, at.expanded, at.menu], ['cols', 'true', 'Настройка колонок by reference']);
    await fx.feed([{ op: 'state', id: menu.k[1].id, s: STATE.current }]);
    await fx.feed([{ op: 'state', id: sub.id, s: STATE.popup }]);
    assert.equal((await now()).sub, 'Ещё', 'the submenu by its item\'s own text');
    await fx.feed([{ op: 'state', id: sub.id, s: 0 }]);
    assert.equal((await now()).focused, 'more', 'the submenu closed gives the focus back to its item');
    await fx.feed([{ op: 'state', id: sub.id, s: STATE.popup }]);
    await fx.feed([{ op: 'state', id: sub.id, s: 0 }, { op: 'state', id: menu.k[1].id, s: 0 }, { op: 'state', id: menu.id, s: 0 }]);
    at = await now();
    assert.deepEqual([at.focused, at.expanded], ['columns', 'false'], 'closed, the focus back on the button');
    await fx.page.keyboard.press('Tab');
    assert.equal((await now()).focused, 'after', 'Tab passes the lingering menu\'s check box');
    await fx.page.keyboard.press('Shift+Tab');
    assert.equal((await now()).focused, 'columns');
  });
});
