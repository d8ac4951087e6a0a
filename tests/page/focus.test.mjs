// The focus rules (page/focus.js): Tab and Shift+Tab go round the window over the stops the console takes, give
// a text field its whole text selected as the browser's own Tab does, and the focus is never lost.
import assert from 'node:assert/strict';
import { after, before, describe, it } from 'node:test';
import { el, engine, openFixture, STATE, windowOps } from './pageFixture.mjs';

// A window's page: a field, a block the console disabled, a hidden button, a password, a text area and a button.
function form() {
  const parts = {
    name: el('input', { type: 'text', id: 'name', value: 'Иван Петров' }),
    blocked: el('div', {}, [el('button', { id: 'blocked' }, ['Заблокирована'])], STATE.disabled),
    hidden: el('button', { id: 'hidden', hidden: '' }, ['Скрыта']),
    pass: el('input', { type: 'password', id: 'pass', value: 'secret' }),
    notes: el('textarea', { id: 'notes' }),
    ok: el('button', { id: 'ok' }, ['OK']),
  };
  parts.notes.v = 'первая строка';
  const body = el('body', {}, ['Имя:', parts.name, parts.blocked, parts.hidden, 'Пароль:', parts.pass, parts.notes, parts.ok]);
  return { parts, node: el('html', {}, [body]) };
}

const focusState = (page) => page.evaluate(() => {
  const f = document.activeElement;
  return { id: f.id, start: f.selectionStart ?? null, end: f.selectionEnd ?? null, length: f.value?.length ?? null };
});

describe(`focus and Tab (${engine})`, () => {
  let fx;
  let parts;
  before(async () => {
    fx = await openFixture();
    await fx.fresh();
    const made = form();
    parts = made.parts;
    await fx.feed(windowOps(1, made.node));
  });
  after(() => fx?.close());

  it('a window shown with the focus nowhere gives it to its first stop', async () => {
    assert.equal((await focusState(fx.page)).id, 'name');
  });

  // from: the focused control; to: where the key takes it; all: its whole text selected (a text area keeps the
  // caret it had, at 3).
  const cases = [
    { from: 'name', key: 'Tab', to: 'pass', all: true },
    { from: 'pass', key: 'Tab', to: 'notes', all: false },
    { from: 'notes', key: 'Tab', to: 'ok' },
    { from: 'ok', key: 'Tab', to: 'name', all: true },
    { from: 'name', key: 'Shift+Tab', to: 'ok' },
    { from: 'ok', key: 'Shift+Tab', to: 'notes', all: false },
    { from: 'notes', key: 'Shift+Tab', to: 'pass', all: true },
    { from: 'pass', key: 'Shift+Tab', to: 'name', all: true },
  ];
  for (const c of cases) {
    it(`${c.key} from ${c.from} goes to ${c.to}, past the disabled block and the hidden button`, async () => {
      await fx.page.evaluate((from) => {
        const notes = document.getElementById('notes');
        notes.setSelectionRange(3, 3);
        for (const id of ['name', 'pass']) document.getElementById(id).setSelectionRange(1, 1);
        document.getElementById(from).focus();
      }, c.from);
      await fx.taken();
      await fx.page.keyboard.press(c.key);
      const now = await focusState(fx.page);
      assert.equal(now.id, c.to);
      if (c.all === true) assert.deepEqual([now.start, now.end], [0, now.length], 'the text is selected whole');
      if (c.all === false) assert.deepEqual([now.start, now.end], [3, 3], 'the text area keeps its caret');
      const sent = await fx.taken();
      assert.ok(!sent.some((e) => e.type === 'keydown' && e.key === 'Tab'), 'Tab itself is not sent on');
      assert.ok(sent.some((e) => e.type === 'focus' && e.id === parts[c.to].id), 'the console hears the new focus');
    });
  }

  it('a stop its block makes disabled or hidden is passed over, and taken again once enabled', async () => {
    await fx.feed([{ op: 'state', id: parts.blocked.id, s: 0 }, { op: 'attr', id: parts.pass.id, name: 'hidden', value: '' }]);
    await fx.page.evaluate(() => document.getElementById('name').focus());
    await fx.page.keyboard.press('Tab');
    assert.equal((await focusState(fx.page)).id, 'blocked');
    await fx.page.keyboard.press('Tab');
    assert.equal((await focusState(fx.page)).id, 'notes');
    await fx.feed([{ op: 'state', id: parts.blocked.id, s: STATE.disabled }, { op: 'attr', id: parts.pass.id, name: 'hidden', value: null }]);
  });

  it('a batch that takes the focused control out gives the focus to the stop after its place', async () => {
    await fx.page.evaluate(() => document.getElementById('pass').focus());
    await fx.feed([{ op: 'remove', id: parts.pass.id }]);
    assert.equal((await focusState(fx.page)).id, 'notes');
  });

  it('the control the console focuses takes the focus once every event is answered, not before', async () => {
    await fx.page.evaluate(() => document.getElementById('name').focus());
    await fx.feed([{ op: 'state', id: parts.ok.id, s: STATE.focus }]);
    assert.equal((await focusState(fx.page)).id, 'name', 'an unanswered event: the user may have moved on');
    const n = await fx.page.evaluate(() => window.page.stream.inputSeq);
    await fx.feed([{ op: 'ack', page: 0, n }, { op: 'state', id: parts.ok.id, s: 0 }]);
    await fx.feed([{ op: 'state', id: parts.ok.id, s: STATE.focus }]);
    assert.equal((await focusState(fx.page)).id, 'ok');
  });

  // A grid is one stop, and after it the controls of its current row only (`current`: the row made current, 0 for
  // none yet: the first row's then); the frame's close box is none, in any window. The row's check box the grid
  // points at is said with the grid: no stop of its own (a reader would find the same control again and say
  // nothing), and Space in the grid presses it. Row 3 holds a button beside its box, which stays a stop.
  const GRID_ROUNDS = [
    { current: 0, round: ['grid', 'box1', 'done', 'grid'], space: 'grid' },
    { current: 2, round: ['grid', 'done', 'grid'], space: 'box2' },
    { current: 3, round: ['grid', 'edit3', 'done', 'grid'], space: 'box3' },
  ];
  let grid;
  for (const c of GRID_ROUNDS) {
    it(`Tab from a grid goes past the box it points at to its current row's other controls (current row: ${c.current || 'none'})`, async () => {
      if (!grid) {
        const rows = [1, 2, 3].map((i) => el('tr', {}, [el('td', {}, [el('button', { type: 'checkbox', id: `box${i}` }, [], i === 2 ? STATE.checked : 0)]),
          el('td', {}, [`00${i} Параметр`, ...(i === 3 ? [el('button', { id: 'edit3' }, ['Изменить'])] : [])])]));
        grid = el('table', { id: 'grid' }, [el('tr', {}, [el('th', {}, ['Параметры'])]), ...rows], STATE.focusable);
        await fx.feed(windowOps(2, el('html', {}, [el('body', {}, [grid, el('button', { id: 'done' }, ['Закрыть'])])]),
          { modal: true, z: 1, x: 60, y: 60, w: 400, h: 300 }));
      }
      const rowIds = grid.k.slice(1).map((r) => r.id);
      await fx.feed(rowIds.map((id, i) => ({ op: 'state', id, s: i + 1 === c.current ? STATE.current : 0 })));
      await fx.page.evaluate(() => document.getElementById('grid').focus());
      const round = [(await focusState(fx.page)).id];
      for (let i = 1; i < c.round.length; i++) {
        await fx.page.keyboard.press('Tab');
        round.push((await focusState(fx.page)).id);
      }
      assert.deepEqual(round, c.round);
      const back = [];
      for (let i = 1; i < c.round.length; i++) {
        await fx.page.keyboard.press('Shift+Tab');
        back.push((await focusState(fx.page)).id);
      }
      assert.deepEqual(back, [...c.round].reverse().slice(1), 'the same way back');
      await fx.taken();
      await fx.page.keyboard.press(' ');
      const ids = await fx.page.evaluate(() => Object.fromEntries([...document.querySelectorAll('#grid, #grid button')].map((b) => [b.vxId, b.id])));
      const spaces = (await fx.taken()).filter((e) => e.type === 'keydown' && e.key === ' ');
      assert.deepEqual(spaces.map((e) => ids[e.id]), [c.space], 'Space in the grid');
    });
  }
});
