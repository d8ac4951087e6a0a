// The way up and the way down: the page's secret, the input events sent one at a time and in order, the stream
// read and cut into its messages, and each batch applied.
// Layer 1, the core with tree.js: imports dom.js only.
// Owns: the page's number, the events' numbering, dating and acknowledgement (`inputSeq`, `acked`), `applying`
//   (a batch is being applied), the frame helpers (`afterFrameDrawn`, `nextTask`...), reconnection, `settled` for
//   tests.
// Needs: dom.js's registries (the ops and the batch's steps) and its hooks: the connection's state shown
//   (`showConnection`, notes.js's), the page's new number told (`pageNumbered`: input.js reports the tab's size),
//   and what is still due before the page is settled (`reportsDue`, input.js's; `drawingDue`, scrollbars.js's).
// Tells the others: `send(event)`; an applied batch runs each op's applier, then the modules' steps in order.

import { batchStep, desktop, drawingDue, nodes, onOps, opAppliers, pageNumbered, reportsDue, showConnection, stats } from './dom.js';

// ---- access: the page's own secret ----
// The printed address carries a one-time key in its fragment (never sent by the browser). It leaves
// the address bar at once and is exchanged for this page's secret, kept in the tab's session storage
// (so a reload keeps it; other tabs and other ports never see it) and sent in a header with every
// request that reads the console's state or gives it input. No cookie is involved: the browser would
// send a cookie to every port of the machine.
const SECRET_KEY = 'vxc-page';
export let pageSecret = '';
try { pageSecret = sessionStorage.getItem(SECRET_KEY) || ''; } catch (e) { pageSecret = ''; }
const launch = /^#([A-Za-z0-9_-]{16,128})$/.exec(location.hash);
if (location.hash) history.replaceState(null, '', location.pathname);
export async function login() {
  if (!launch) return;
  try {
    const r = await fetch('/session', { method: 'POST', headers: { 'X-Vxc-Launch': launch[1] }, credentials: 'omit', cache: 'no-store' });
    if (!r.ok) return;
    const answer = await r.json();
    if (typeof answer.page !== 'string') return;
    pageSecret = answer.page;
    try { sessionStorage.setItem(SECRET_KEY, pageSecret); } catch (e) { /* the page works until it is closed */ }
  } catch (e) { /* no console there: the stream reports it */ }
}
function secretHeaders(more) { return { ...more, 'X-Vxc-Page': pageSecret }; }

// ---- the way up: input events, one at a time and in order ----
let sending = Promise.resolve();
// The page's own numbering of its events, and the stream's number for the page (its identity on the
// console's side, sent first on every stream). Acknowledgements name the page they are for: another
// tab, or this page before a reload, counts its events separately.
export let inputSeq = 0;
export let acked = 0;
let pageId = 0;
// `inFrame`: the page already shows what the event does; its request is made in a task after the frame that
// draws it, so that the frame is not held by it. True: the event is heard at the start of that frame (a turn of
// the wheel); 'before': it comes before the frame is begun (a click).
// A key or a click (`made`: its event's time stamp) says when the user made it, so that the console tells what
// the user pressed while it was busy from what came after: on the console's input clock (`at`, see consoleTime),
// and as how long ago (`age`), reckoned when its request is made, after those before it. The console takes the
// earlier of its `at` and its own clock less the age, which is late by the request's time on the way. An event
// without a time stamp goes undated; an age past the longest the console takes (a day) is cut to it.
const MAX_AGE = 24 * 60 * 60 * 1000;
// The console's input clock, from the time it stamps on each piece of its stream as it sends it. The piece comes
// later than it left, so the console's time less the page's as it comes is below the true difference between the
// two clocks by the piece's time on the way; the largest seen is the nearest, and a time reckoned from it is never
// after the true one. Both clocks are steady (the page's from its time origin: a machine clock set meanwhile
// moves neither), but a browser on another machine may run a little apart: the largest is let down by a
// thousandth of the time since it was seen, so that a smaller difference measured later takes its place. An input
// made once the page showed what a piece brought is dated after the piece left. A new stream (a console started
// again) begins again.
const DRIFT = 0.001;
let clockDiff = null;  // the console's clock less the page's, as reckoned at `diffSeen` (the page's time)
let diffSeen = 0;
export function noteConsoleClock(consoleMs, receivedAt) {
  if (!Number.isSafeInteger(consoleMs) || consoleMs <= 0) return;
  const diff = consoleMs - receivedAt;
  if (clockDiff === null || diff >= clockDiff - DRIFT * (receivedAt - diffSeen)) { clockDiff = diff; diffSeen = receivedAt; }
}
// When the page's time `made` was on the console's input clock, in whole ms (rounded up: an input made after a
// piece came is dated after the piece left); 0 before the stream told the console's time.
export function consoleTime(made) {
  if (clockDiff === null) return 0;
  return Math.max(1, Math.ceil(made + clockDiff - DRIFT * Math.max(0, made - diffSeen)));
}
function dated(json, made) {
  if (!(made > 0)) return json;
  const at = consoleTime(made);
  const age = Math.min(MAX_AGE, Math.max(0, Math.round(performance.now() - made)));
  return `${json.slice(0, -1)},"age":${age}${at ? `,"at":${at}` : ''}}`;
}
// What the user saw when making an event: the last batch the page had applied (`saw`: the browser finds the target
// of a click, and the focus a key goes to, in the page as that batch left it, whether or not a frame has shown it
// yet), and the earliest of its events still unanswered then (`ahead`). The console gives an act to the window it
// was made for only when that window takes input as the page had drawn it, and a key typed ahead of an answer to
// where that answer led.
let drawnSeq = 0;
function noteDrawn(seq) {
  if (Number.isSafeInteger(seq) && seq > drawnSeq) drawnSeq = seq;
}
export function send(event, el, inFrame = false) {
  if (acked < inputSeq) event.ahead = acked + 1;
  if (drawnSeq) event.saw = drawnSeq;
  event.n = ++inputSeq;
  if (pageId) event.page = pageId;
  if (el) el.vxSent = event.n;
  if (ACTIONS.has(event.type)) noteAction(event);
  const made = event.made;
  delete event.made;
  const json = JSON.stringify(event);
  const post = () => fetch('/input', {
    method: 'POST', headers: secretHeaders({ 'Content-Type': 'application/json' }), credentials: 'omit',
    body: dated(json, made),
  }).then((r) => {
    if (r.status === 403) showConnection('key');
    if (!r.ok && el) el.vxSent = 0;
  }, () => { if (el) el.vxSent = 0; });
  const after = inFrame === 'before' ? (go) => onceOrLate((drawn) => requestAnimationFrame(() => nextTask(drawn)), go)
    : inFrame ? nextTask : null;
  sending = sending.then(after ? () => new Promise(after).then(post) : post);
  return sending;
}
window.vxMirror.flush = () => sending;
// Settled: every event this page sent is answered, the console has nothing left in its queue that they set
// off (the answer to the `settle` question comes only then), no batch of the stream waits to be applied, the
// page has drawn a frame since and has no scroll or size report still due. Resolves then; rejects after
// `timeoutMs`. Whoever must act on what the console finished (the browser tests) waits for this.
const settleWaiters = [];
function answerSettled() {
  for (let i = settleWaiters.length - 1; i >= 0; --i) {
    if (settleWaiters[i].n <= acked) settleWaiters.splice(i, 1)[0].resolve();
  }
}
const frameDrawn = () => new Promise((resolve) => { afterFrameDrawn(() => resolve()); });
async function settled(timeoutMs = 60000) {
  const end = performance.now() + timeoutMs;
  const inTime = () => { if (performance.now() > end) throw new Error('the console did not settle'); };
  for (;;) {
    while (!pageId || reportsDue()) { inTime(); await frameDrawn(); }
    send({ type: 'settle' });
    const n = inputSeq;
    await new Promise((resolve, reject) => {
      if (n <= acked) { resolve(); return; }
      const waiter = { n, resolve };
      settleWaiters.push(waiter);
      setTimeout(() => {
        const at = settleWaiters.indexOf(waiter);
        if (at >= 0) { settleWaiters.splice(at, 1); reject(new Error('the console did not settle')); }
      }, Math.max(0, end - performance.now()));
    });
    do { inTime(); await frameDrawn(); } while (streamHolds() || drawingDue());
    if (inputSeq === n && !reportsDue()) return true;
  }
}
window.vxMirror.settled = settled;
// The clicks and keys the console has not answered yet, with the element each went to: until it answers, what
// they change (a field of another editor in place of the one the user is typing into) is not on the page.
const ACTIONS = new Set(['click', 'dblclick', 'contextmenu', 'keydown', 'choose', 'drop', 'release']);
const unanswered = [];
function noteAction(event) {
  while (unanswered.length && (unanswered[0].n <= acked || unanswered.length > 64)) unanswered.shift();
  unanswered.push({ n: event.n, el: event.id !== undefined ? nodes.get(event.id) : null });
}
export function awaitsAnswerElsewhere(field) {
  while (unanswered.length && unanswered[0].n <= acked) unanswered.shift();
  return unanswered.some((a) => a.el !== field);
}
// For the browser tests: how many events this page has numbered, and how far they are acknowledged.
Object.defineProperty(window.vxMirror, 'sent', { get: () => inputSeq });
Object.defineProperty(window.vxMirror, 'acked', { get: () => acked });
// A new one-time address for another tab (the printed one works once).
export async function newAddress() {
  const r = await fetch('/address', { method: 'POST', headers: secretHeaders({}), credentials: 'omit', cache: 'no-store' });
  if (!r.ok) return null;
  const answer = await r.json();
  return typeof answer.address === 'string' && answer.address.startsWith('/#') ? new URL(answer.address, location.origin).href : null;
}
window.vxMirror.newAddress = newAddress;

onOps({ ack: () => {} });
function applyOp(op) {
  const apply = opAppliers.get(op.op);
  if (apply) apply(op);
}
// What follows a batch (see readStream): nothing of it, the rest of a change, or the rest of a page's whole
// state (a batch that holds the state from the start says `full`).
export const MORE = 1;
export const MORE_OF_STATE = 2;
export let applying = false;  // a batch is being applied
export function applyBatch(batch, bytes) {
  const received = performance.now();
  let more = 0;
  let full = false;
  for (const op of batch.ops) {
    if (op.op === 'ack' && op.page === pageId && op.n > acked) { acked = op.n; answerSettled(); }
    batchStep('opening', op);
  }
  batchStep('fieldBefore');
  batchStep('focusBefore');
  applying = true;
  try {
    for (const op of batch.ops) {
      if (op.op === 'more') { more = MORE; continue; }
      if (op.op === 'full') full = true;
      try { applyOp(op); } catch (e) { console.error('patch', op.op, e); }
    }
    batchStep('fieldAfter', more);
    batchStep('styles');
    batchStep('menusPlaced');
    batchStep('names');
    batchStep('measures');
    batchStep('menusClosed');
    batchStep('front');
  } finally {
    applying = false;
  }
  batchStep('focus');
  batchStep('menusOpened');
  const applied = performance.now();
  window.vxMirror.lastSeq = batch.seq;
  noteDrawn(batch.seq);
  // The animation frame callback runs just before the frame with our changes is rendered; a task asked for
  // from it runs right after that frame.
  requestAnimationFrame(() => nextTask(() => {
    stats.push({ seq: batch.seq, bytes, ops: batch.ops.length, engineUs: batch.us, inputUs: batch.inUs, inputAt: batch.inAt, at: received, applyMs: applied - received,
      frameMs: performance.now() - received });
    if (stats.length > 1000) stats.shift();
  }));
  return more && full ? MORE_OF_STATE : more;
}
// `run` once: when what `arm` set up calls back (with whether that was at a frame's start), or after a tenth
// of a second, for a tab nobody looks at, which draws no frames.
function onceOrLate(arm, run) {
  let done = false;
  const once = (fromFrame) => { if (!done) { done = true; run(fromFrame); } };
  const late = setTimeout(() => once(false), 100);
  arm((fromFrame) => { clearTimeout(late); once(fromFrame); });
}
// At the start of the frame after the one that draws what the page holds now; `run` is told whether it runs
// there. A frame's animation frame callbacks run before it is drawn: one asked for outside them comes in the
// frame that draws the changes, one asked for inside them (`inFrame`: the changes were made at the start of
// the frame that draws them) in the frame after.
function afterNextFrame(run, inFrame) {
  onceOrLate((go) => {
    const last = () => go(true);
    requestAnimationFrame(inFrame ? last : () => requestAnimationFrame(last));
  }, run);
}
// In a task after the next frame is drawn.
export function afterFrameDrawn(run) {
  onceOrLate((go) => requestAnimationFrame(() => setTimeout(() => go(false), 0)), run);
}
// In a task of its own, soon.
export function nextTask(run) {
  const channel = new MessageChannel();
  channel.port1.onmessage = () => run(false);
  channel.port2.postMessage(0);
}

// ---- the way down ----
// The stream is read with fetch, not EventSource, so that it carries the page's secret in a header.
// Its messages are server-sent events: "event: page" first (the page's number), then data lines,
// each a batch, after "event: clock" (the console's input clock as they left); "event: refused" when this would be
// one tab too many.
export function onStreamEvent(event, data) {
  if (event === 'page') {
    const id = Number(data);
    // A stream opened again after a lost connection gives the page a new number; the full state that
    // follows replaces every element, so what was sent under the old number no longer matters.
    if (Number.isSafeInteger(id) && id > 0 && id !== pageId) {
      pageId = id;
      window.vxMirror.page = id;
      clockDiff = null;
      // Another stream may be another console's, whose batches are numbered anew.
      drawnSeq = 0;
      // Nothing sent under the old number (or none, before the first stream) will be acknowledged to this one.
      acked = inputSeq;
      answerSettled();
      // Only now: sent before the page had a number, the tab's size reported could never be acknowledged.
      pageNumbered();
    }
    return;
  }
  let batch;
  try { batch = JSON.parse(data); } catch (err) { return false; }
  const more = applyBatch(batch, data.length);
  if (!window.vxMirror.ready) { window.vxMirror.ready = true; desktop.classList.add('vx-ready'); }
  return more;
}
// The stream's text, as it comes in chunks, made into its messages: `push` gives those a chunk completes,
// each { event, data }. A message ends at an empty line, which can fall across two chunks. The text of an
// unfinished message is kept in parts: one string grown per chunk would be copied whole by every search for
// the end, for each chunk of a megabyte state.
export function eventSplitter() {
  let parts = [];
  let lastChar = '';
  const message = (block) => {
    let event = 'message';
    const data = [];
    for (const line of block.split('\n')) {
      if (!line || line[0] === ':') continue;
      const colon = line.indexOf(':');
      const field = colon < 0 ? line : line.slice(0, colon);
      let value = colon < 0 ? '' : line.slice(colon + 1);
      if (value[0] === ' ') value = value.slice(1);
      if (field === 'event') event = value; else if (field === 'data') data.push(value);
    }
    return { event, data: data.length ? data.join('\n') : null };
  };
  return {
    push(text) {
      const messages = [];
      // The end is -1 where the chunk's first line feed closes a message its last one began to close.
      const across = lastChar === '\n' && text[0] === '\n';
      let end = across ? -1 : text.indexOf('\n\n');
      for (let found = across || end >= 0; found; found = (end = text.indexOf('\n\n')) >= 0) {
        messages.push(message(parts.join('') + text.slice(0, Math.max(end, 0))));
        text = text.slice(end + 2);
        parts = [];
        lastChar = '';
      }
      if (text) { parts.push(text); lastChar = text[text.length - 1]; }
      return messages;
    },
  };
}
window.vxMirror.eventSplitter = eventSplitter;
// The stream is read as it comes, and each batch is applied as it is read, except after a batch that says
// more follows: the page, or the row a click chose, is drawn before the rest is applied. The rest of a change
// (the row's editor, the pieces of a long list a change brought) goes on in a task after that frame, its
// later pieces one task each, drawn when the browser's frame is due. The pieces of a page's whole state are
// each applied at the start of the frame after the one that draws the piece before: on a page that is
// loading, a task after the frame waits behind the pictures and fonts that load, and the frame that draws one
// piece is never held up for the next.
let streamHolds = () => false;
export async function readStream(body) {
  const reader = body.getReader();
  const decoder = new TextDecoder();
  const splitter = eventSplitter();
  const held = [];     // batches read while the page waits for a frame
  let holding = false;
  let following = 0;   // what the last batch said follows
  let ended = false;   // this stream is over (what it held is applied then, before any stream that follows)
  streamHolds = () => holding || held.length > 0;
  const deliver = (data, inFrame) => {
    if (ended) return;
    if (holding) { held.push(data); return; }
    let more = onStreamEvent('message', data);
    if (more && following === MORE_OF_STATE) more = MORE_OF_STATE;
    const wait = !more ? null : more === MORE_OF_STATE ? (run) => afterNextFrame(run, inFrame)
      : following ? nextTask : afterFrameDrawn;
    following = more;
    if (!wait) return;
    holding = true;
    wait((fromFrame) => {
      holding = false;
      while (held.length && !holding && !ended) deliver(held.shift(), fromFrame);
    });
  };
  try {
    for (;;) {
      let chunk;
      try { chunk = await reader.read(); } catch (e) { return 'ended'; }
      if (chunk.done) return 'ended';
      const receivedAt = performance.now();
      for (const { event, data } of splitter.push(decoder.decode(chunk.value, { stream: true }))) {
        if (event === 'refused') { reader.cancel().catch(() => {}); return 'refused'; }
        if (data === null) continue;
        if (event === 'clock') noteConsoleClock(Number(data), receivedAt);
        else if (event === 'page') onStreamEvent(event, data); else deliver(data);
      }
    }
  } finally {
    ended = true;
    for (const data of held.splice(0)) onStreamEvent('message', data);
  }
}
const sleep = (ms) => new Promise((resolve) => { setTimeout(resolve, ms); });
let refusals = 0;
// The note's button that tries again once a tab was refused.
export function retryConnect() { refusals = 0; showConnection(null); connect(); }
export async function connect() {
  let pause = 250;
  for (;;) {
    let res = null;
    try {
      res = await fetch('/events', { headers: secretHeaders({ Accept: 'text/event-stream' }), credentials: 'omit', cache: 'no-store' });
    } catch (e) { res = null; }
    if (res && res.status === 403) { showConnection('key'); return; }
    if (res && res.ok && res.body) {
      showConnection(null);
      const outcome = await readStream(res.body);
      if (outcome === 'refused') {
        // A reload can come before the console saw the old page go; one more try settles that.
        if (++refusals > 1) { showConnection('tabs'); return; }
        await sleep(1500);
        continue;
      }
      refusals = 0;
      pause = 250;
    } else {
      showConnection('lost');
    }
    await sleep(pause);
    pause = Math.min(pause * 2, 4000);
  }
}
