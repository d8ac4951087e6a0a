// Windows and boxes (page/windows.js): a message box in front holds the keyboard, its keys answer it, and a box or
// window that goes gives the focus back to where it was before it came, and lingers unseen, stripped of what it
// was, until a second past the next focus elsewhere or the next window shown; a window gone leaves no record of
// focus. A tabbed window opens on the page its strip shows.
import assert from 'node:assert/strict';
import { after, before, describe, it } from 'node:test';
import { el, engine, openFixture, STATE, windowOps } from './pageFixture.mjs';

const focused = (page) => page.evaluate(() => {
  const f = document.activeElement;
  return f.id || f.textContent;
});

describe(`windows and boxes (${engine})`, () => {
  let fx;
  before(async () => {
    fx = await openFixture();
    await fx.fresh();
    await fx.feed(windowOps(1, el('html', {}, [el('body', {}, [el('button', { id: 'ask' }, ['Спросить']),
      el('input', { type: 'text', id: 'field' })])])));
  });
  after(() => fx?.close());

  const box = { op: 'box', box: 5, caption: 'Вопрос', text: 'Удалить терминал?', icon: 2, def: 7, dismiss: 7,
    buttons: [{ id: 6 }, { id: 7 }] };

  it('a message box takes the focus onto its default button, and Tab goes round its buttons only', async () => {
    await fx.page.evaluate(() => document.getElementById('ask').focus());
    await fx.feed([box]);
    assert.equal(await focused(fx.page), 'Нет');
    const round = [];
    for (let i = 0; i < 3; ++i) {
      await fx.page.keyboard.press('Tab');
      round.push(await focused(fx.page));
    }
    assert.deepEqual(round, ['Да', 'Нет', 'Да']);
  });

  // The key pressed with the box in front, wherever the focus is in it, and the answer the console gets.
  const KEYS = [
    { key: 'Escape', answer: 7, what: 'Esc answers with the box\'s dismissal' },
    { key: 'Enter', answer: 6, what: 'Enter answers with the focused button' },
  ];
  for (const k of KEYS) {
    it(k.what, async () => {
      await fx.page.evaluate(() => [...document.querySelectorAll('.vx-msgbox button')].find((b) => b.textContent === 'Да').focus());
      await fx.taken();
      await fx.page.keyboard.press(k.key);
      await fx.page.evaluate(() => window.vxMirror.flush());
      const answers = (await fx.taken()).filter((e) => e.type === 'box');
      assert.deepEqual(answers.map((e) => [e.box, e.answer]), [[5, k.answer]]);
    });
  }

  it('the box gone gives the focus back to the control that had it before it came, then leaves the page', async () => {
    const gone = await fx.page.evaluate(() => {
      const panel = document.querySelector('.vx-msgbox');
      window.leaving = panel;
      window.feed([{ op: 'boxGone', box: 5 }]);
      return { focus: document.activeElement.id, inPage: panel.isConnected, boxes: document.querySelectorAll('.vx-msgbox').length,
        dialogs: document.querySelectorAll('[role="dialog"]').length, ids: panel.querySelectorAll('[id], [data-answer]').length + (panel.id ? 1 : 0) };
    });
    assert.deepEqual(gone, { focus: 'ask', inPage: true, boxes: 0, dialogs: 2, ids: 0 },
      'still in the page, a dialog still (until the next focus), no longer a box, no id in it');
    await fx.page.evaluate(() => window.drawn());
    assert.equal(await fx.page.evaluate(() => window.leaving.isConnected), true, 'still there a frame after');
    // The user moves on: no dialog any more, and a second later it is gone.
    await fx.page.evaluate(() => document.getElementById('field').focus());
    assert.equal(await fx.page.evaluate(() => window.leaving.getAttribute('role')), null);
    await fx.page.waitForFunction(() => !window.leaving.isConnected);
    await fx.page.evaluate(() => document.getElementById('ask').focus());
  });

  it('a window that held no focus leaves the page at once', async () => {
    await fx.feed(windowOps(3, el('html', {}, [el('body', {}, ['Сведения'])]), { x: 500, y: 300, w: 200, h: 100 }));
    await fx.page.evaluate(() => document.getElementById('ask').focus());
    const inPage = await fx.page.evaluate(() => {
      const panel = document.querySelector('.vx-win[data-win="3"]');
      window.feed([{ op: 'winGone', win: 3 }]);
      return panel.isConnected;
    });
    assert.equal(inPage, false);
  });

  it('a dialog over the window holds the keyboard; gone, it gives the focus back and leaves no record of it', async () => {
    await fx.page.evaluate(() => document.getElementById('field').focus());
    await fx.feed(windowOps(2, el('html', {}, [el('body', {}, [el('button', { id: 'inner' }, ['Готово'])])]),
      { modal: true, z: 1, x: 100, y: 100, w: 300, h: 200 }));
    assert.equal(await focused(fx.page), 'inner');
    await fx.page.evaluate(() => document.getElementById('field').focus());
    assert.equal(await focused(fx.page), 'inner', 'the focus that reaches the window behind goes back to the front');
    const round = [];
    for (let i = 0; i < 2; ++i) {
      await fx.page.keyboard.press('Tab');
      round.push(await focused(fx.page));
    }
    assert.deepEqual(round, ['inner', 'inner'], 'the frame\'s close box is no Tab stop');
    const close = await fx.page.evaluate(() => {
      const box = document.querySelector('.vx-win[data-win="2"] .vx-close');
      const r = box.getBoundingClientRect();
      return { name: box.getAttribute('aria-label'), x: r.left + r.width / 2, y: r.top + r.height / 2 };
    });
    assert.equal(close.name, 'Закрыть', 'the close box keeps its name');
    await fx.taken();
    await fx.page.mouse.click(close.x, close.y);
    assert.deepEqual((await fx.taken()).filter((e) => e.type === 'close').map((e) => e.win), [2], 'and takes clicks');
    const gone = await fx.page.evaluate(() => {
      const panel = document.querySelector('.vx-win[data-win="2"]');
      window.leaving = panel;
      window.feed([{ op: 'winGone', win: 2 }]);
      return { focus: document.activeElement.id, inPage: panel.isConnected, seen: getComputedStyle(panel).opacity !== '0',
        named: document.querySelector('.vx-win[data-win="2"]') !== null };
    });
    assert.deepEqual(gone, { focus: 'field', inPage: true, seen: false, named: false },
      'the focus is back while the window, unseen, is still in the page for a reader to hear the focus first');
    // The next window shown: a second later the one gone has left the page.
    await fx.feed(windowOps(4, el('html', {}, [el('body', {}, ['Сведения'])]), { x: 500, y: 300, w: 200, h: 100 }));
    assert.equal(await fx.page.evaluate(() => window.leaving.isConnected), true, 'there still as the next window shows');
    await fx.page.waitForFunction(() => !window.leaving.isConnected);
    assert.equal(await focused(fx.page), 'field');
    const held = await fx.page.evaluate(() => [...window.vxMirror.windows.values()]
      .some((w) => (w.panel.vxFocusBefore && !w.panel.vxFocusBefore.isConnected) || (w.panel.vxLastFocus && !w.panel.vxLastFocus.isConnected)));
    assert.equal(held, false);
  });

  it('a tabbed dialog opens on the first control of the page its strip shows, the strip a Shift+Tab away', async () => {
    const strip = el('div', { id: 'strip' }, [el('span', { panel: 'p1' }, ['Общие'], STATE.current),
      el('span', { panel: 'p2' }, ['Сеть'])], STATE.focusable);
    const body = el('body', {}, [strip, el('div', { name: 'p1' }, ['Имя:', el('input', { type: 'text', id: 'first' })]),
      el('button', { id: 'done' }, ['Готово'])]);
    await fx.feed(windowOps(6, el('html', {}, [body]), { modal: true, z: 2, x: 100, y: 100, w: 300, h: 200 }));
    assert.equal(await focused(fx.page), 'first');
    await fx.page.keyboard.press('Shift+Tab');
    assert.equal(await fx.page.evaluate(() => document.activeElement.getAttribute('role')), 'tablist');
    await fx.feed([{ op: 'winGone', win: 6 }]);
  });
});
