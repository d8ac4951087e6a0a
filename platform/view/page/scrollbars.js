// Measures made at the end of a batch, all reads before any write: the engine's scrollbar widgets (a native
// scrolling box kept at the engine's value), rows scrolled into view and kept there while a long list settles.
// Layer 3, a concern: imports the core only.
// Owns: the widgets and rows to measure, the rows kept in view; the op scrollTo.
// Needs: stream.js to send a scrollbar's move; tree.js's widgets made or changed (dom.js's `onNode`, `onChange`).
// Tells the others: whether it still draws (dom.js's `onDrawingDue`, for `settled`); the batch step `measures`.

import { atBatch, createElement, desktop, doc, hiddenOfDocument, listen, nodes, onChange, onDrawingDue, onNode, onOps } from './dom.js';
import { send } from './stream.js';
import { windowOf } from './tree.js';

// What measures the page (a scrollbar widget's size, a row scrolled into view) waits for the end of the batch,
// or of the task that built it: read in the middle of a batch, each such measure laid the page out again for
// what the batch had changed so far (some 30 to 45 ms each with the thousand terminal rows shown again). At the
// end every size is read before anything is written, so the page is laid out once: a scrollbar's scroll
// position read after another's track was written, or a row scrolled into view after it, laid the page out
// again (some 25 ms more when the list is shown again). Waiting for the frame's own layout instead (a resize
// observer) saved nothing there: the browser lays the page out before the frame anyway, to find what the
// pointer is over, and a resize observer's call has it lay the page out once more within the frame.
const scrollbarsToSync = new Set();
const scrollsToShow = [];
let measureQueued = false;
function measureLater() {
  if (measureQueued) return;
  measureQueued = true;
  queueMicrotask(measureNow);
}
function scrollbarToSync(el) { scrollbarsToSync.add(el); measureLater(); }
function measureNow() {
  if (!measureQueued) return;
  measureQueued = false;
  const bars = [];
  for (const el of scrollbarsToSync) {
    const track = prepareScrollbar(el);
    if (track) bars.push({ el, track, height: 0, top: 0 });
  }
  scrollbarsToSync.clear();
  for (const b of bars) { b.height = b.el.clientHeight; b.top = b.el.scrollTop; }
  for (const el of scrollsToShow.splice(0)) {
    if (!el.isConnected) continue;
    drawNeighbours(el);
    el.scrollIntoView({ block: 'nearest' });
    keepInView(el);
  }
  for (const b of bars) placeScrollbar(b);
}
// The rows of a long list that can stand in view beside a row scrolled to are drawn before the scroll, with
// their real heights, and stay drawn until a frame has recorded those heights: the scroll then places the row by
// what will stand around it, and nothing moves it afterwards. (Out of view, a row stands with the height it
// was last drawn with, or an estimate; the browser draws the rows a scroll brings into view only a frame or
// more later, when it has found them in view, which a busy machine delays.)
const drawnForScroll = new Set();
let undrawAsked = false;
function drawNeighbours(el) {
  const list = el.parentElement;
  if (!list || !list.hasAttribute('data-long')) return;
  // A row already in view is not scrolled (a row clicked): nothing to draw for it.
  const r = el.getBoundingClientRect();
  const v = list.getBoundingClientRect();
  if (r.top >= v.top && r.bottom <= v.bottom) return;
  const reach = Math.min(200, Math.ceil((list.clientHeight || window.innerHeight) / 16) + 1);
  const draw = (row) => {
    if (row.style.contentVisibility === 'visible') return;
    row.style.contentVisibility = 'visible';
    drawnForScroll.add(row);
  };
  let row = el;
  for (let i = 0; row && i <= reach; ++i, row = row.previousElementSibling) draw(row);
  row = el.nextElementSibling;
  for (let i = 0; row && i < reach; ++i, row = row.nextElementSibling) draw(row);
  if (undrawAsked || !drawnForScroll.size) return;
  undrawAsked = true;
  requestAnimationFrame(() => requestAnimationFrame(() => {
    undrawAsked = false;
    for (const drawn of drawnForScroll) drawn.style.removeProperty('content-visibility');
    drawnForScroll.clear();
  }));
}
// A row scrolled into view can be pushed out of it again by the frames after: the rows of a long list that
// were out of view (content-visibility: auto) stand there with the height they were last drawn with, or an
// estimate, and take their real height once drawn, which moves the rows below them. So the row is looked at
// after each frame and scrolled to again while it is out of view, until two frames in a row leave it in view
// at the same place (or thirty frames went by). What the user does with the wheel, the pointer or the keys
// ends the watch: the page never scrolls against the user.
const keptInView = new Map();  // element -> { frames: left to watch, steady: frames it stood still in view, top }
let keepFrameAsked = false;
function keepInView(el) {
  keptInView.set(el, { frames: 30, steady: 0, top: NaN });
  if (keepFrameAsked) return;
  keepFrameAsked = true;
  requestAnimationFrame(lookAtKeptRows);
}
function lookAtKeptRows() {
  keepFrameAsked = false;
  for (const [el, kept] of keptInView) {
    if (!el.isConnected || --kept.frames < 0) { keptInView.delete(el); continue; }
    const box = scrollerOf(el);
    const r = el.getBoundingClientRect();
    const v = box ? box.getBoundingClientRect() : { top: 0, bottom: window.innerHeight };
    const top = r.top - v.top;
    if (r.top < v.top - 1 || r.bottom > v.bottom + 1) {
      el.scrollIntoView({ block: 'nearest' });
      kept.steady = 0;
    } else if (top === kept.top) {
      if (++kept.steady >= 2) { keptInView.delete(el); continue; }
    } else {
      kept.steady = 0;
    }
    kept.top = top;
  }
  if (keptInView.size && !keepFrameAsked) { keepFrameAsked = true; requestAnimationFrame(lookAtKeptRows); }
}
function scrollerOf(el) {
  for (let n = el.parentElement; n && n !== desktop; n = n.parentElement) {
    if (n.scrollHeight > n.clientHeight + 1 && /(auto|scroll|hidden)/.test(getComputedStyle(n).overflowY)) return n;
  }
  return null;
}
const userScrolls = () => keptInView.clear();
for (const type of ['wheel', 'pointerdown', 'keydown', 'touchstart']) listen(type, userScrolls, { capture: true, passive: true });
// A tab nobody looks at draws no frames: what it keeps in view waits for it to be shown, and holds no one back.
const keepingInView = () => (keptInView.size > 0 || drawnForScroll.size > 0) && !hiddenOfDocument.call(doc);
// A scrollbar widget: a native scrolling box whose content is as long as the range, kept at the engine's
// value; a move by the user reports the new top position.
function prepareScrollbar(el) {
  if (!el || el.vxId === undefined || el.localName !== 'widget' ||
      !/^[vh]scrollbar$/i.test(el.getAttribute('type') || '')) return null;
  let track = el.querySelector(':scope > .vx-sb');
  if (!track) {
    el.classList.add('vx-scrollbar');
    track = createElement('div');
    track.className = 'vx-sb';
    el.appendChild(track);
  }
  if (!el.vxSbListening) {
    el.vxSbListening = true;
    el.addEventListener('scroll', () => {
      if (el.vxSbPending) return;
      el.vxSbPending = true;
      requestAnimationFrame(() => {
        el.vxSbPending = false;
        const unit = el.vxSbUnit || 1;
        const pos = Math.round(el.vxSbMin + el.scrollTop / unit);
        if (pos === el.vxSbValue) return;
        el.vxSbValue = pos;
        send({ type: 'scroll', id: el.vxId, win: windowOf(el), y: Math.max(0, pos) });
      });
    });
  }
  return track;
}
// `height` and `top`: the widget's client height and scroll position, read before any scrollbar is placed.
function placeScrollbar({ el, track, height, top: was }) {
  const num = (name, d) => { const v = Number(el.getAttribute(name)); return Number.isFinite(v) && el.hasAttribute(name) ? v : d; };
  const min = num('min', 0); const max = Math.max(min, num('max', 100)); const page = Math.max(1, num('page', 10));
  const value = Math.min(max, Math.max(min, num('value', min)));
  const unit = Math.max(1, height / page);
  el.vxSbUnit = unit; el.vxSbMin = min; el.vxSbValue = value;
  track.style.height = `${Math.round((max - min + page) * unit)}px`;
  const top = Math.round((value - min) * unit);
  if (Math.abs(was - top) >= 1) el.scrollTop = top;
}
// A widget made, changed by an op or put back is measured at the batch's end (a scrollbar takes its place).
onNode('widget', scrollbarToSync);
onChange('widget', scrollbarToSync);
onOps({ scrollTo: (op) => { const el = nodes.get(op.id); if (el && el.scrollIntoView) { scrollsToShow.push(el); measureLater(); } } });
onDrawingDue(() => measureQueued || keepingInView());
atBatch('measures', () => { if (measureQueued) measureNow(); });
