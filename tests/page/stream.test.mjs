// The stream's pieces (page/stream.js): its text cut into messages however the chunks fall, the batches applied in
// order and each once (a batch that says more follows holds the next for a frame), the page's number and the
// acknowledgements of what it sent.
import assert from 'node:assert/strict';
import { after, before, describe, it } from 'node:test';
import { engine, openFixture } from './pageFixture.mjs';

// Streams as the console writes them, and the messages each holds.
const STREAMS = [
  { what: 'a page number and batches', text: 'event: page\ndata: 7\n\ndata: {"seq":1}\n\ndata: {"seq":2}\n\n',
    messages: [['page', '7'], ['message', '{"seq":1}'], ['message', '{"seq":2}']] },
  { what: 'data of several lines, comments and a field without a value',
    text: ': hello\n\ndata: a\ndata:b\ndata\n\nevent: refused\ndata: 1\n\n',
    messages: [['message', null], ['message', 'a\nb\n'], ['refused', '1']] },
  { what: 'a message with no data, then Russian text', text: 'event: page\n\ndata: «Служба TFTP»\n\n',
    messages: [['page', null], ['message', '«Служба TFTP»']] },
];

describe(`the stream's pieces (${engine})`, () => {
  let fx;
  before(async () => {
    fx = await openFixture();
    await fx.fresh();
  });
  after(() => fx?.close());

  for (const s of STREAMS) {
    it(`${s.what}: the same messages whether whole, cut at any one place, or a character a chunk`, async () => {
      const cuts = await fx.page.evaluate((text) => {
        const split = (chunks) => {
          const splitter = window.page.stream.eventSplitter();
          return chunks.flatMap((c) => splitter.push(c)).map((m) => [m.event, m.data]);
        };
        const out = [{ at: 'whole', got: split([text]) }, { at: 'chars', got: split([...text]) }];
        for (let i = 1; i < text.length; ++i) out.push({ at: i, got: split([text.slice(0, i), text.slice(i)]) });
        return out;
      }, s.text);
      for (const c of cuts) assert.deepEqual(c.got, s.messages, `cut at ${c.at}`);
    });
  }

  it('batches read from the stream are applied in order, each once, however the stream is cut', async () => {
    const results = await fx.page.evaluate(async () => {
      const seen = [];
      window.page.dom.onOps({ probe: (op) => seen.push(op.n) });
      // The second batch says more follows: the third waits for the frame that draws the second.
      const batches = [[1], [2, 'more'], [3], [4, 'more'], [5]].map(([n, more], i) =>
        `data: ${JSON.stringify({ seq: i + 1, ops: [{ op: 'probe', n }, ...(more ? [{ op: 'more' }] : [])] })}\n\n`);
      const text = `event: page\ndata: 3\n\n${batches.join('')}`;
      const bytes = new TextEncoder().encode(text);
      const out = [];
      for (const at of [1, 20, Math.floor(bytes.length / 2), bytes.length - 1]) {
        seen.length = 0;
        const body = new ReadableStream({
          start(c) { c.enqueue(bytes.slice(0, at)); c.enqueue(bytes.slice(at)); c.close(); },
        });
        const outcome = await window.page.stream.readStream(body);
        out.push({ at, outcome, seen: [...seen] });
      }
      return out;
    });
    for (const r of results) {
      assert.equal(r.outcome, 'ended', `cut at ${r.at}`);
      assert.deepEqual(r.seen, [1, 2, 3, 4, 5], `cut at ${r.at}`);
    }
  });

  it('a refused stream ends as refused, and applies nothing after it', async () => {
    const r = await fx.page.evaluate(async () => {
      const seen = [];
      window.page.dom.onOps({ probe: (op) => seen.push(op.n) });
      const text = 'data: {"seq":1,"ops":[{"op":"probe","n":1}]}\n\nevent: refused\ndata: 1\n\ndata: {"seq":2,"ops":[{"op":"probe","n":2}]}\n\n';
      const body = new ReadableStream({ start(c) { c.enqueue(new TextEncoder().encode(text)); } });
      return { outcome: await window.page.stream.readStream(body), seen };
    });
    assert.deepEqual(r, { outcome: 'refused', seen: [1] });
  });

  it('a new page number is taken, the tab\'s size reported under it, and only its acknowledgements count', async () => {
    await fx.taken();
    const r = await fx.page.evaluate(async () => {
      const { stream } = window.page;
      stream.onStreamEvent('page', '41');
      await window.vxMirror.flush();
      const first = window.taken();
      const n = stream.inputSeq;
      window.feed([{ op: 'ack', page: 40, n: n + 5 }]);
      const other = stream.acked;
      window.feed([{ op: 'ack', page: 41, n }]);
      return { page: window.vxMirror.page, first, n, other, acked: stream.acked };
    });
    assert.equal(r.page, 41);
    assert.deepEqual(r.first.map((e) => [e.type, e.page]), [['viewport', 41]]);
    assert.ok(r.other < r.n + 5, 'another page\'s acknowledgement is not this one\'s');
    assert.equal(r.acked, r.n);
  });

  // The console stamps its input clock on each piece of the stream as it leaves; the page reckons from the largest
  // difference between that and its own clock as the piece came (the one least late on the way), let down by a
  // thousandth of the time since, and dates its keys and clicks on the console's clock.
  it('keys and clicks are dated on the console\'s clock, reckoned from the times its stream told', async () => {
    await fx.fresh();
    const r = await fx.page.evaluate(async () => {
      const { stream } = window.page;
      const out = {};
      stream.onStreamEvent('page', '51');
      out.before = stream.consoleTime(1000);
      stream.noteConsoleClock(1000000, 100);
      stream.noteConsoleClock(1000050, 200);  // later on its way than the first
      out.lateKept = stream.consoleTime(300);
      stream.noteConsoleClock(1000200, 250);  // sooner on its way
      out.soonerTaken = stream.consoleTime(300);
      stream.noteConsoleClock(1099860, 100000);  // 90 ms less, 99.75 s later: the clocks ran apart
      out.apart = stream.consoleTime(100000);
      stream.noteConsoleClock(2000000, 500);
      out.justAfter = stream.consoleTime(500.001);
      out.junk = ['x', '-3', '1.5'].map((t) => { stream.noteConsoleClock(Number(t), 500); return stream.consoleTime(500.001); });
      // What a click sends: its age, and its time on the console's clock.
      window.taken();
      const made = performance.now() - 40;
      await stream.send({ type: 'click', id: 4, made });
      out.click = window.taken().find((e) => e.type === 'click');
      out.clickAt = stream.consoleTime(made);
      // A new stream (a console started again) begins again.
      stream.onStreamEvent('page', '52');
      out.afterNewPage = stream.consoleTime(1000);
      await stream.send({ type: 'keydown', win: 3, key: 'Escape', made: performance.now() });
      out.key = window.taken().find((e) => e.type === 'keydown');
      // The times come in the stream's own messages, read as each chunk comes.
      const t0 = performance.now();
      const text = 'event: clock\ndata: 5000000\n\ndata: {"seq":1,"ops":[]}\n\n';
      await stream.readStream(new ReadableStream({ start(c) { c.enqueue(new TextEncoder().encode(text)); c.close(); } }));
      const t1 = performance.now();
      out.read = { low: 5000000 - 1, high: Math.ceil(5000000 + t1 - t0) + 1, got: stream.consoleTime(t1) };
      return out;
    });
    assert.equal(r.before, 0, 'nothing reckoned before the stream told a time');
    assert.equal(r.lateKept, 1000200, 'a piece later on its way does not lower the reckoning (300 + 999900, less 0.2)');
    assert.equal(r.soonerTaken, 1000250, 'one sooner on its way raises it (300 + 999950, less 0.05)');
    assert.equal(r.apart, 1099860, 'once the thousandth let down covers it, a smaller difference is taken');
    assert.ok(r.justAfter > 2000000, `an input made after a piece came is dated after the piece left (${r.justAfter})`);
    assert.deepEqual(r.junk, [r.justAfter, r.justAfter, r.justAfter], 'what is no time is left out');
    assert.equal(r.click.at, r.clickAt);
    assert.ok(r.click.age >= 40, `the click's age (${r.click.age})`);
    assert.equal(r.afterNewPage, 0);
    assert.equal(r.key.at, undefined, 'no time on the console\'s clock before the new stream told one');
    assert.ok(r.key.age >= 0);
    assert.ok(r.read.got >= r.read.low && r.read.got <= r.read.high, JSON.stringify(r.read));
  });
  // Each event says what the user saw when making it: the last batch the page had applied (the page its target was
  // found in) and the earliest of its events still unanswered. A new stream, perhaps another console's, begins again.
  it('an event says the last batch drawn and the earliest event still unanswered', async () => {
    await fx.fresh();
    const r = await fx.page.evaluate(async () => {
      const { stream } = window.page;
      const sent = async (event) => { await stream.send(event); return window.taken().find((e) => e.type === event.type); };
      stream.onStreamEvent('page', '61');
      await window.vxMirror.flush();
      window.taken();
      const out = { firstUnanswered: stream.acked + 1 };
      out.beforeAny = await sent({ type: 'click', id: 4 });
      window.feed([]);
      window.feed([]);
      out.sameTask = await sent({ type: 'keydown', key: 'a' });
      out.lastSeq = window.vxMirror.lastSeq;
      window.feed([{ op: 'ack', page: 61, n: stream.inputSeq }]);
      await window.drawn();
      out.allAnswered = await sent({ type: 'close', win: 2 });
      stream.onStreamEvent('page', '62');
      out.newStream = await sent({ type: 'click', id: 4 });
      return out;
    });
    assert.equal(r.beforeAny.saw, undefined, 'nothing drawn yet');
    assert.equal(r.sameTask.saw, r.lastSeq, 'the last batch applied, though no frame has shown it yet');
    assert.ok(r.firstUnanswered <= r.beforeAny.n);
    assert.equal(r.sameTask.ahead, r.firstUnanswered, 'the earliest event not answered');
    assert.equal(r.allAnswered.ahead, undefined, 'nothing unanswered');
    assert.equal(r.allAnswered.saw, r.lastSeq + 1);
    assert.equal(r.newStream.saw, undefined, 'a new stream begins again');
  });
});
