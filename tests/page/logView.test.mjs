// The log view's drawing (page/logView.js): a paint's runs as elements, and the hidden layers drawn ahead with what
// a turn of the wheel up or down and the end control would show, shown at once when the user turns or clicks.
import assert from 'node:assert/strict';
import { after, before, beforeEach, describe, it } from 'node:test';
import { el, engine, openFixture, windowOps } from './pageFixture.mjs';

const LH = 16;
// The view's lines from `first` on, each a text run with the fill after it that finishes the line.
function lines(first, count = 6) {
  const runs = [];
  for (let i = 0; i < count; ++i) {
    runs.push({ t: `строка ${first + i}`, x: 0, y: i * LH, w: 80, h: LH, fg: '#000', bg: '#fff' });
    runs.push({ fill: '#fff', x: 80, y: i * LH, w: 300, h: LH });
  }
  return runs;
}
const texts = (runs) => runs.filter((r) => !r.fill).map((r) => r.t);

describe(`the log view's layers (${engine})`, () => {
  let fx;
  let host;
  let end;
  before(async () => { fx = await openFixture(); });
  after(() => fx?.close());
  // A fresh page for each case: a turn shown ahead waits for the console's answer to it.
  beforeEach(async () => {
    await fx.fresh();
    host = el('widget', { id: 'log', style: 'display:block;position:relative;overflow:hidden;width:400px;height:120px' });
    end = el('button', { id: 'end' }, ['В конец']);
    await fx.feed(windowOps(1, el('html', {}, [el('body', {}, [host, end])])));
    await fx.feed([{ op: 'paint', el: host.id, win: 7, lh: LH, runs: lines(10), up: lines(7), down: lines(13), end: lines(94), endBy: end.id }]);
  });
  const layers = () => fx.page.evaluate(() => [...document.getElementById('log').children].map((layer) => ({
    shown: layer.className === 'vx-paint',
    texts: [...layer.children].filter((d) => d.className === 'vx-run').map((d) => d.textContent),
    fills: [...layer.children].filter((d) => d.className === 'vx-fill').length,
  })));

  it('a paint shows its runs in order, without the fills that finish a text line', async () => {
    const shown = (await layers()).find((l) => l.shown);
    assert.deepEqual(shown.texts, texts(lines(10)));
    assert.equal(shown.fills, 0);
  });

  it('once its frame is drawn, the turns up and down and the end are drawn ahead in hidden layers', async () => {
    const ahead = (await layers()).filter((l) => !l.shown).map((l) => l.texts);
    assert.deepEqual(ahead.sort(), [texts(lines(7)), texts(lines(13)), texts(lines(94))].sort());
  });

  // What the user does, what the view shows at once, and what the console is told.
  const ACTS = [
    { what: 'a turn of the wheel down', act: (at) => fx.page.mouse.wheel(0, 100), shows: 13, event: { type: 'wheel', delta: 1 } },
    { what: 'a turn of the wheel up', act: (at) => fx.page.mouse.wheel(0, -100), shows: 7, event: { type: 'wheel', delta: -1 } },
    { what: 'a click on the end control', act: (at) => fx.page.mouse.click(at.endX, at.endY), shows: 94, event: { type: 'click' } },
  ];
  for (const a of ACTS) {
    it(`${a.what} shows its layer before the console answers, and the console's paint of it keeps that layer`, async () => {
      const at = await fx.page.evaluate(() => {
        const log = document.getElementById('log').getBoundingClientRect();
        const b = document.getElementById('end').getBoundingClientRect();
        return { x: log.left + 100, y: log.top + 50, endX: b.left + b.width / 2, endY: b.top + b.height / 2 };
      });
      await fx.page.mouse.move(at.x, at.y);
      await fx.taken();
      await a.act(at);
      await fx.page.waitForFunction((first) => [...document.querySelectorAll('#log > .vx-paint > .vx-run')]
        .some((d) => d.textContent === `строка ${first}`), a.shows);
      await fx.page.evaluate(() => window.vxMirror.flush());  // a click's request is made after the frame that shows it
      const sent = (await fx.taken()).filter((e) => e.type === a.event.type);
      assert.equal(sent.length, 1);
      for (const [k, v] of Object.entries(a.event)) assert.equal(sent[0][k], v, k);
      assert.equal(sent[0].id, a.event.type === 'wheel' ? host.id : end.id);
      await fx.page.evaluate(() => { window.shownRun = document.querySelector('#log > .vx-paint').firstElementChild; });
      await fx.feed([{ op: 'ack', page: 0, n: sent[0].n },
        { op: 'paint', el: host.id, win: 7, lh: LH, runs: lines(a.shows), up: lines(a.shows - 3), down: lines(a.shows + 3) }]);
      const shown = (await layers()).find((l) => l.shown);
      assert.deepEqual(shown.texts, texts(lines(a.shows)));
      const same = await fx.page.evaluate(() => document.querySelector('#log > .vx-paint').firstElementChild === window.shownRun);
      assert.ok(same, 'the layer shown is not drawn again');
    });
  }
});
