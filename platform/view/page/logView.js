// A child window's drawing (the log view): paint runs as positioned elements, kept and moved rather than made
// again, and the hidden layers drawn ahead with what a turn of the wheel or the end control would show, shown in
// the frame of the turn or click.
// Layer 3, a concern: imports the core only.
// Owns: the paint layers, the turn shown ahead, the wheel listener of each drawn window, the op paint.
// Needs: stream.js (`send`, `acked`, the frame helpers); tree.js's `engineTarget` and `windowOf`.
// Tells the others: `endAhead(control)` for a click on the end control (input.js).

import { createElement, nodes, onOps } from './dom.js';
import { acked, afterFrameDrawn, send } from './stream.js';
import { engineTarget, windowOf } from './tree.js';

// A child window takes the size of the element that shows it, as the engine would place it.
const childSizes = new ResizeObserver((entries) => {
  for (const entry of entries) {
    const host = entry.target;
    const w = Math.round(host.clientWidth); const h = Math.round(host.clientHeight);
    if (!host.vxChildWin || w <= 0 || h <= 0 || (host.vxChildW === w && host.vxChildH === h)) continue;
    host.vxChildW = w; host.vxChildH = h;
    send({ type: 'resize', win: host.vxChildWin, w, h });
  }
});
// A child window's drawing: text runs and filled rectangles at the device context's positions, in the layer
// shown (`.vx-paint`). Beside it stand up to three hidden layers (`.vx-paint-ahead`) that hold, already laid
// out, what a turn of the wheel up and down and the end control would show.
function paintOp(op) {
  const host = nodes.get(op.el);
  if (!host || host.nodeType !== 1) return;
  if (!host.querySelector(':scope > .vx-paint')) {
    const layer = createElement('div');
    layer.className = 'vx-paint';
    host.appendChild(layer);
  }
  watchWheel(host);
  if (!drawnHosts.has(host)) letGoOfGoneHosts();
  if (host.vxChildWin !== op.win) { host.vxChildWin = op.win; childSizes.observe(host); drawnHosts.add(host); }
  if (op.endIsDown) op.end = op.down;
  if (op.endBy) endShownBy.set(op.endBy, host);
  host.vxPaint = op;
  // A turn of the wheel drawn ahead (turnAhead) stays until the console has taken it: a paint it made before
  // is of the view the turn left.
  if (host.vxAhead && acked < host.vxAhead.n) return;
  if (host.vxAhead) { clearTimeout(host.vxAhead.timer); host.vxAhead = null; }
  showRuns(host, op.runs, op.lh);
  drawAheadSoon(host);
}
// Shows a drawing: the layer shown keeps it when it holds it, a hidden layer that holds it is shown instead,
// else the layer shown draws it.
function showRuns(host, runs, lh) {
  const shown = host.querySelector(':scope > .vx-paint');
  if (!shown || holds(shown, runs, lh)) return;
  const ready = aheadLayers(host).find((layer) => holds(layer, runs, lh));
  if (ready) {
    ready.className = 'vx-paint';
    shown.className = 'vx-paint-ahead';
    return;
  }
  lineHeightOf(shown, lh);
  paintRuns(shown, runs, lh);
}
function lineHeightOf(layer, px) {
  const lh = `${px}px`;
  if (layer.vxLh !== lh) { layer.vxLh = lh; layer.style.setProperty('--vx-lh', lh); }
}
const holds = (layer, runs, lh) => layer.vxLh === `${lh}px` && sameRuns(layer.vxRuns, runs);
function sameRuns(a, b) {
  if (a === b) return true;
  if (!a || !b || a.length !== b.length) return false;
  for (let i = 0; i < a.length; ++i) {
    const x = a[i]; const y = b[i];
    if (x.t !== y.t || x.x !== y.x || x.y !== y.y || x.w !== y.w || x.h !== y.h || x.fg !== y.fg || x.bg !== y.bg ||
        x.fill !== y.fill) return false;
  }
  return true;
}
// The drawn window whose end each control shows (by the control's node id).
const endShownBy = new Map();
// The elements a child window draws in. Each page that shows a log has its own, which goes with the page: what
// the page keeps of it here (its size watch, its end control) would hold it with its drawing and listeners. A
// new element drawn in lets go of those no longer in the page (one kept aside and put back is watched again at
// its next paint).
const drawnHosts = new Set();
function letGoOfGoneHosts() {
  for (const host of drawnHosts) {
    if (host.isConnected) continue;
    drawnHosts.delete(host);
    childSizes.unobserve(host);
    host.vxChildWin = undefined;
  }
  for (const [control, host] of endShownBy) if (!host.isConnected) endShownBy.delete(control);
}
export function endAhead(control) {
  const host = endShownBy.get(control.vxId);
  if (!host) return null;
  if (!host.isConnected || host.vxPaint?.endBy !== control.vxId) { endShownBy.delete(control.vxId); return null; }
  return turnAhead(host, 'end');
}
// A window that moves by the wheel sends with each paint what one turn up or down would show (`up`, `down`,
// where the turn would move it), and what the control that takes it to its end shows (`end`, a control `endBy`
// that is clicked). The page shows that at once, in the frame of the turn or click, where the console's own
// paint of it comes a round trip later (a frame or two) and then draws the same. Once the frame that shows a
// paint is drawn, the two turns and the end are drawn into the hidden layers, so that a turn only shows its layer
// and hides the other: its text was shaped and laid out before the turn (a turn that comes before that draws it
// then).
// A paint that draws what a hidden layer holds (the console's paint after a turn, the end of the log one page
// down) shows that layer too. One turn ahead only: a second one before the console's paint waits for it.
// Should the console, once it has taken the turn, not paint (the view did not move after all), its last paint
// comes back.
// Returns the turn shown ahead, whose number (`n`) the caller gives it once the turn is sent; null if not shown.
function turnAhead(host, way) {
  const last = host.vxPaint;
  if (!host.querySelector(':scope > .vx-paint') || !last || host.vxAhead || !last[way]) return null;
  showRuns(host, last[way], last.lh);
  const ahead = { n: Infinity, timer: 0 };
  host.vxAhead = ahead;
  const look = () => {
    if (host.vxAhead !== ahead) return;
    if (acked < ahead.n) { ahead.timer = setTimeout(look, 1000); return; }
    host.vxAhead = null;
    showRuns(host, host.vxPaint.runs, host.vxPaint.lh);
    drawAheadSoon(host);
  };
  ahead.timer = setTimeout(look, 1000);
  return ahead;
}
function aheadLayers(host) {
  return [...host.children].filter((kid) => kid.classList.contains('vx-paint-ahead'));
}
// After the frame that shows the paint.
function drawAheadSoon(host) {
  if (host.vxAheadAsked || !(host.vxPaint.up || host.vxPaint.down || host.vxPaint.end)) return;
  host.vxAheadAsked = true;
  afterFrameDrawn(() => {
    host.vxAheadAsked = false;
    drawAhead(host);
  });
}
// A hidden layer that holds a turn's drawing already keeps it (the view before a turn is what the turn back
// shows); the others are drawn anew.
function drawAhead(host) {
  const op = host.vxPaint;
  if (!host.isConnected || !op || host.vxAhead) return;
  const free = aheadLayers(host);
  const todo = [];
  for (const way of ['up', 'down', 'end']) {
    if (!op[way] || (way === 'end' && op.end === op.down)) continue;
    const at = free.findIndex((layer) => holds(layer, op[way], op.lh));
    if (at >= 0) free.splice(at, 1); else todo.push(way);
  }
  for (const way of todo) {
    let layer = free.shift();
    if (!layer) {
      layer = createElement('div');
      layer.className = 'vx-paint-ahead';
      host.appendChild(layer);
    }
    lineHeightOf(layer, op.lh);
    paintRuns(layer, op[way], op.lh);
  }
}
// The runs as positioned elements, in the order they were painted. The console measures text in its own
// fixed character cells; the browser draws it in its own font, so a text run with a background reaches to
// the right edge of the view, and the fill the console painted after it to finish the line (measured in
// the console's cells) is left out: the line has no gap whatever width the browser's text takes.
// A new paint keeps the elements of the last one and changes only what differs. A run the last paint drew
// too (a line of a log scrolled or grown by a few lines) keeps its element and only moves: its text is not
// shaped and laid out again. The others are written into the elements left over at their place, or made.
// The elements stay in the order of the paint, which is the order they cover each other in.
function paintRuns(layer, runs, lh) {
  const lines = new Map();  // top of a text line -> the left of its run
  const wanted = [];
  for (const r of runs) {
    if (r.fill) {
      const left = lines.get(r.y);
      if (left !== undefined && r.h === lh && r.x > left) continue;
    } else if (r.bg) lines.set(r.y, r.x);
    wanted.push(r.fill ? { c: 'vx-fill', left: r.x, top: r.y, width: r.w, height: r.h, fill: r.fill }
      : { c: 'vx-run', left: r.x, top: r.y, height: lh, color: r.fg, bg: r.bg || '', t: r.t });
  }
  // The last paint's elements by what they draw wherever they stand; each new run takes the first such element
  // after the one the run before it took.
  const standing = new Map();
  let at = 0;
  for (let d = layer.firstElementChild; d; d = d.nextElementSibling) {
    d.vxAt = at++;
    const key = runKey(d.vxRun);
    const same = standing.get(key);
    if (same) same.push(d); else standing.set(key, [d]);
  }
  const kept = new Array(wanted.length);
  const keptSet = new Set();
  let last = -1;
  wanted.forEach((now, j) => {
    const same = standing.get(runKey(now));
    if (!same) return;
    while (same.length && same[0].vxAt <= last) same.shift();
    if (!same.length) return;
    const d = same.shift();
    kept[j] = d;
    keptSet.add(d);
    last = d.vxAt;
  });
  let d = layer.firstElementChild;
  wanted.forEach((now, j) => {
    let el = kept[j];
    if (el) {
      while (d !== el) { const next = d.nextElementSibling; d.remove(); d = next; }
      d = el.nextElementSibling;
    } else if (d && !keptSet.has(d)) {
      el = d;
      d = d.nextElementSibling;
    } else {
      el = createElement('div');
      el.vxRun = {};
      layer.insertBefore(el, d);
    }
    if (el.vxRun.c !== now.c) { el.className = now.c; el.style.cssText = ''; el.textContent = ''; el.vxRun = {}; }
    placeRun(el, el.vxRun, now);
    el.vxRun = now;
  });
  while (d) { const next = d.nextElementSibling; d.remove(); d = next; }
  layer.vxRuns = runs;
}
function runKey(run) {
  if (run.c === 'vx-fill') return `f${run.left} ${run.width} ${run.height} ${run.fill}`;
  if (run.c === 'vx-run') return `t${run.left} ${run.height} ${run.color} ${run.bg}\n${run.t}`;
  return '';
}
function placeRun(d, was, now) {
  const s = d.style;
  if (was.left !== now.left) s.left = `${now.left}px`;
  if (was.top !== now.top) s.top = `${now.top}px`;
  if (now.c === 'vx-fill') {
    if (was.width !== now.width) s.width = `${now.width}px`;
    if (was.height !== now.height) s.height = `${now.height}px`;
    if (was.fill !== now.fill) s.background = now.fill;
    return;
  }
  if (was.color !== now.color) s.color = now.color;
  if (was.height !== now.height) { s.height = `${now.height}px`; s.lineHeight = `${now.height}px`; }
  if (was.bg !== now.bg) {
    if (now.bg) { s.background = now.bg; s.right = '0'; } else { s.removeProperty('background'); s.removeProperty('right'); }
  }
  if (was.t !== now.t) {
    const text = d.firstChild;
    if (text && text.nodeType === 3 && !text.nextSibling) text.data = now.t; else d.textContent = now.t;
  }
}

// A turn of the wheel over a drawn child window goes to the console, which scrolls it. The listener is each such
// window's own (`watchWheel`), not the document's: a wheel listener that may cancel makes the browser ask the
// page before it scrolls whatever lies under it, so one on the document held every native scroll (the terminal
// list's) behind the page's work; the rest of the page scrolls without asking.
function onWheel(e) {
  const el = engineTarget(e.target);
  if (!el) return;
  const host = el.querySelector(':scope > .vx-paint') ? el : (e.target.closest && e.target.closest('.vx-paint') ? engineTarget(e.target.closest('.vx-paint').parentNode) : null);
  // Only drawn child windows scroll through the console; pages scroll natively. A window drawn inside another
  // hears the turn first; the outer one lets it by.
  if (!host || host !== e.currentTarget) return;
  e.preventDefault();
  if (!e.deltaY) return;
  const lines = Math.max(1, Math.round(Math.abs(e.deltaY) / 100));
  const turn = { type: 'wheel', id: host.vxId, win: windowOf(host), delta: Math.sign(e.deltaY) * lines };
  const ahead = turnAhead(host, e.deltaY < 0 ? 'up' : 'down');
  send(turn, null, !!ahead);
  if (ahead) ahead.n = turn.n;
}
function watchWheel(host) {
  if (host.vxWheel) return;
  host.vxWheel = true;
  host.addEventListener('wheel', onWheel, { passive: false });
}
onOps({ paint: paintOp });
