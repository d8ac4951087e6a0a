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
});
