// The focus rules: the stops Tab takes and the way it goes round a window, what the browser's own Tab gives the
// control it reaches, the focus never lost by a batch, the open menu that holds the focus, and the focus kept
// through an element made again.
// Layer 3, a concern: imports the core only.
// Owns: the panel that holds the keyboard (`front`, which windows.js puts there), where the focus stood as a batch
//   began, a focus dropped by the browser, the twin being focused.
// Needs: stream.js's `acked`/`inputSeq` (a focus the console asks for waits for them), `applying`; tree.js's
//   engine focus, and its replacements (dom.js's `onReplace`); the menu that menus.js marks with its opener.
// Tells the others: `front`, `putInFront`, `tabInFront(e)`, `tabStops`, `pageControls`, `isTabStop`, `focusOn`,
//   `focusTarget`, `pointedControl`, `keyboardPanel`, `refocus`, `focusLeft`, `focusDropped`, `menuHolding`, `toTwin`; the batch
//   steps `focusBefore` and `focus`.

import { activeElementOf, atBatch, boxes, desktop, doc, onReplace, PRESSED_INPUTS, STATE, windows } from './dom.js';
import { acked, applying, inputSeq, nextTask } from './stream.js';
import { forgetEngineFocused, takeEngineFocused } from './tree.js';

// The panel in front, or null: the window or box that holds the keyboard (windows.js says which).
export let front = null;
export function putInFront(panel) { front = panel; }
// The open menu that holds the focus of `el`, when one does: menus.js marks the menu that took the focus with the
// element that opened it (`vxOpener`).
export function menuHolding(el) {
  for (let m = el && el.closest ? el.closest('menu') : null; m; m = m.parentElement && m.parentElement.closest('menu')) {
    if (m.vxOpener && (m.vxState & STATE.popup)) return m;
  }
  return null;
}
export function focusOn(el) {
  if (el.classList.contains('vx-win') && el.tabIndex < 0 && !el.hasAttribute('tabindex')) el.tabIndex = -1;
  el.focus({ preventScroll: true });
}
// The elements of a window that Tab stops at, in order.
export function tabStops(panel) {
  const out = [];
  for (const el of panel.querySelectorAll('button, input, select, textarea, [tabindex]')) if (isTabStop(el)) out.push(el);
  return out;
}
// The controls of a window's page, in Tab order: its frame's own close button is none of them.
export function pageControls(panel) {
  return tabStops(panel.querySelector(':scope > .vx-client') || panel);
}
// A control inside a block the console disabled takes no keys there (the console refuses them), though the
// browser would still focus it: it is no stop. A disabled window keeps its stops for when it is enabled again.
export function isTabStop(el) {
  if (el.tabIndex < 0 || el.disabled || el.closest('[inert], [hidden]') !== null) return false;
  // A menu closed that lingers unseen for a screen reader (menus.js) keeps its box: its controls are no stops.
  if (el.closest('menu')?.vxLingered) return false;
  const off = el.closest('.vx-disabled');
  if (off && !off.classList.contains('vx-win')) return false;
  if (reachedInGrid(el)) return false;
  return el.checkVisibility ? el.checkVisibility({ visibilityProperty: true }) : el.getClientRects().length > 0;
}
// A grid is one stop, and after it the controls of its current row (the grid pattern): the controls of its other
// rows are reached by moving the current row, not by a Tab through every row. A grid with no current row yet
// keeps its first row's. The control the grid points at as its active descendant (a row's check box) is no stop
// of its own: it is said with each move of the grid, it takes the grid's Space (`pointedControl`), and a stop on
// it would be the same control again, which a reader passes over in silence.
function reachedInGrid(el) {
  const row = el.closest('tr');
  const grid = row && row.closest('table');
  if (!grid || !grid.vxGrid) return false;
  if (pointedControl(grid) === el) return true;
  if (row.classList.contains('vx-current')) return false;
  const current = grid.querySelector(':scope > tr.vx-current, :scope > * > tr.vx-current');
  return current ? true : row !== grid.querySelector(':scope > tr:not(:has(th)), :scope > * > tr:not(:has(th))');
}
// The control inside a list or grid that it names as its active descendant, when that is a control (not a row).
export function pointedControl(holder) {
  let el = 'ariaActiveDescendantElement' in holder ? holder.ariaActiveDescendantElement : null;
  if (!el) {
    const id = holder.getAttribute('aria-activedescendant');
    el = id ? holder.querySelector(`[id="${CSS.escape(id)}"]`) : null;
  }
  return el && el.localName === 'button' && holder.contains(el) ? el : null;
}

// ---- the focus is never lost ----
// As on a desktop, the window that holds the keyboard always has a control focused. When a batch leaves the
// focus nowhere (the focused control went, was hidden or disabled, or only the window's frame has it), the
// focus goes to the control the console has focused in that window, else to the first control after the
// place the lost one had, else to the window's first. When the console itself moves the focus (a dialog that
// opens on a named field, a field it marks invalid), the browser's follows, once the console has taken every
// input the page sent: before that, a focus the console reports may be one the user has already left.
let focusWas = null;  // the element focused when the batch began
const focusPlace = doc.createRange();  // where it stood: a removed element's place is kept by the range
// The range is kept collapsed: one whose end stayed further on (where the focus stood before) would hold the
// controls after the place, and none would count as after it.
function notePlace(el) {
  focusPlace.setStartBefore(el);
  focusPlace.collapse(true);
}
let dropped = false;  // the browser dropped the focus of focusWas (focusDropped), and it is nowhere since
function noteFocus() {
  takeEngineFocused();
  const f = activeElementOf.call(doc);
  if (dropped && (!f || f === desktop)) return;
  dropped = false;
  focusWas = f && f !== desktop && f.parentNode ? f : null;
  if (focusWas) notePlace(focusWas);
}
// A window gone: no record of the focus keeps an element of it (and with it the window's whole tree). Each was
// only ever used while its element is in the page.
export function focusLeft(panel) {
  const inIt = (el) => !!el && panel.contains(el);
  if (inIt(focusWas)) focusWas = null;
  forgetEngineFocused(inIt);
  for (const p of [...[...windows.values()].map((w) => w.panel), ...[...boxes.values()].map((b) => b.panel)]) {
    if (inIt(p.vxFocusBefore)) p.vxFocusBefore = null;
    if (inIt(p.vxLastFocus)) p.vxLastFocus = null;
  }
}
// The window that takes the keys: the one in front, else the topmost shown one that is not disabled.
export function keyboardPanel() {
  if (front && front.isConnected) return front;
  let top = null;
  for (const w of windows.values()) {
    if (w.panel.hidden || w.panel.classList.contains('vx-disabled')) continue;
    if (!top || Number(w.panel.style.zIndex) > Number(top.panel.style.zIndex)) top = w;
  }
  return top ? top.panel : null;
}
// The control the console has focused in the window, when it can take the focus.
export function focusTarget(panel, stops) {
  const el = panel.querySelector('.vx-focus');
  return el && stops.includes(el) ? el : null;
}
function keepFocus() {
  const asked = takeEngineFocused();
  const panel = keyboardPanel();
  if (!panel || panel.dataset.box !== undefined) return;
  const f = activeElementOf.call(doc);
  if (asked && asked !== f && acked >= inputSeq && asked.isConnected && panel.contains(asked) && isTabStop(asked) && menuHolding(f)?.vxOpener !== asked) {
    asked.focus({ preventScroll: true });
    return;
  }
  if (twinHolding(f, panel)) return;
  // The focus is somewhere the user put it (another window, which the user may use beside this one).
  const lost = !f || f === desktop || f === panel || !f.isConnected || (panel.contains(f) &&
    (f.disabled || f.closest('[hidden], [inert]') !== null));
  if (lost) refocus(panel);
}
export function refocus(panel) {
  const stops = pageControls(panel);
  if (!stops.length) { if (activeElementOf.call(doc) !== panel) focusOn(panel); return; }
  let to = focusTarget(panel, stops);
  if (!to && focusWas && panel.contains(focusPlace.startContainer)) {
    to = stops.find((el) => focusPlace.comparePoint(el, 0) > 0) || null;
  }
  (to || stops[0]).focus({ preventScroll: true });
}
// A control its style hides (a class or a style a batch changed) loses the browser's focus only once the browser
// has brought its style up to date, a frame after the batch or much later, and the browser tells it then with a
// focusout that leads nowhere: the focus goes on from the place the control had, at once or, when a batch comes
// first, after that batch (its noteFocus keeps the place). A focusout from a control that can still take the
// focus is the user's (another program, a click on no control) and is left alone.
// A focus lost while a batch is applied (its control removed, or hidden where the batch had the style brought
// up to date) is the batch's: keepFocus sees to it at the batch's end. Asked here, whether the control can still
// take the focus brought the page's style up to date in the middle of the batch, and again after it.
export function focusDropped(e) {
  if (applying) return;
  const was = e.target;
  if (e.relatedTarget || !was || was.nodeType !== 1 || !was.isConnected || isTabStop(was)) return;
  focusWas = was;
  notePlace(was);
  dropped = true;
  nextTask(() => {
    if (!dropped) return;
    dropped = false;
    const now = activeElementOf.call(doc);
    const panel = keyboardPanel();
    if (!panel || panel.dataset.box !== undefined || !panel.contains(focusPlace.startContainer)) return;
    if (now && now !== desktop && now !== panel) return;
    refocus(panel);
  });
}
// Tab and Shift+Tab go round the window in front, or with none in front the window the focus is in: past its
// last control the focus would leave the page, and nothing would take the keys. The page moves the focus
// itself, in document order over the stops the console takes (the browser's own order puts a positive tabindex
// first and stops in a block the console disabled), so that a round visits each stop once, the same way back.
// From a place that is no stop (the window's frame, a control just disabled) it goes to the stop after it, or
// going back before it.
export function tabInFront(e) {
  const focused = activeElementOf.call(doc);
  let panel = front && front.isConnected ? front : null;
  if (!panel) panel = (focused && focused.closest && focused.closest('.vx-win')) || keyboardPanel();
  if (!panel) return false;
  const stops = panel === front ? tabStops(panel) : pageControls(panel);
  const n = stops.length;
  let to = panel;
  if (n) {
    const back = e.shiftKey;
    let at = stops.indexOf(focused);
    if (at >= 0) to = stops[(at + (back ? n - 1 : 1)) % n];
    else if (focused && focused !== panel && panel.contains(focused)) {
      at = stops.findIndex((el) => focused.compareDocumentPosition(el) & Node.DOCUMENT_POSITION_FOLLOWING);
      if (at < 0) at = n;
      to = back ? stops[(at + n - 1) % n] : stops[at % n];
    } else to = back ? stops[n - 1] : stops[0];
  }
  e.preventDefault();
  focusOn(to);
  if (to !== panel) tookTab(to);
  return true;
}
// What the browser's own Tab gives the control it reaches, in Chromium and Firefox alike: a single-line text field
// has its whole text selected, so that typing replaces the value (a text area keeps its caret where it was), and
// the control is scrolled into view as far as it takes. The focus mark shows as after the browser's Tab: a focus
// moved by script while a key is handled counts as the keyboard's (:focus-visible).
const SELECTED_ON_TAB = new Set(['text', 'password', 'number', 'search', 'email', 'tel', 'url']);
function tookTab(el) {
  if (el.tagName === 'INPUT' && SELECTED_ON_TAB.has(el.type)) el.select();
  el.scrollIntoView({ block: 'nearest', inline: 'nearest' });
}
// The element that takes the place of the focused one (inside `oldRoot`) among the new nodes (`newRoot`: the
// node built for `oldRoot`'s place, or the fragment of its new children): the one at the same place, else the one
// of the same id.
function twinOf(focused, oldRoot, newRoot) {
  const path = [];
  for (let n = focused; n !== oldRoot; n = n.parentElement) path.push(Array.prototype.indexOf.call(n.parentElement.children, n));
  let at = newRoot;
  for (let i = path.length - 1; i >= 0 && at; i--) at = (at.children && at.children[path[i]]) || null;
  const same = (el) => !!el && el.nodeType === 1 && el.localName === focused.localName && el.id === focused.id;
  if (same(at)) return at;
  if (!focused.id || !newRoot.querySelector) return null;
  if (same(newRoot)) return newRoot;
  return newRoot.querySelector(`${focused.localName}[id="${CSS.escape(focused.id)}"]`);
}
// Puts `fresh` in the place of `old`; the focus inside `old` moves to its twin first.
function replaceKeepingFocus(old, fresh) {
  const focused = activeElementOf.call(doc);
  const twin = focused && focused !== desktop && old.nodeType === 1 && old.contains(focused) ? twinOf(focused, old, fresh) : null;
  if (!twin) { old.replaceWith(fresh); return; }
  old.before(fresh);
  focusTwin(twin);
  old.remove();
}
// The twin is the element the console had, made again: the console is not told of a focus it did not see move.
// It holds the focus for the console, which may have moved its own elsewhere (a mode switch focuses the list it
// shows): the control the console focused in that window takes it once there is one (`twinHolding`).
// A text field is followed as the page follows a replaced field (`followReplacedField`: the text and selection
// carried over, the console told), only the focus moved into it first.
export let toTwin = false;
function focusTwin(twin) {
  if (twin.tagName === 'TEXTAREA' || (twin.tagName === 'INPUT' && !PRESSED_INPUTS.has(twin.type))) {
    twin.vxFieldTwin = true;
    twin.focus({ preventScroll: true });
    return;
  }
  toTwin = true;
  try { twin.focus({ preventScroll: true }); } finally { toTwin = false; }
  twin.vxTwin = true;
}
function twinHolding(f, panel) {
  if (!f || !f.vxTwin || !panel.contains(f)) return false;
  const to = focusTarget(panel, pageControls(panel));
  if (to) f.vxTwin = false;
  if (!to || to === f) return false;
  to.focus({ preventScroll: true });
  return true;
}
// An element's children replaced by `frag` (the new children and the child window's layers kept): when the focus
// was inside, the new children go in before the old ones go, and the focus moves to the twin of its element between.
function replaceKidsKeepingFocus(el, frag) {
  const focused = activeElementOf.call(doc);
  const twin = focused && focused !== desktop && el.contains(focused) ? twinOf(focused, el, frag) : null;
  if (!twin) { el.replaceChildren(frag); return; }
  const old = [...el.childNodes];
  el.prepend(frag);
  focusTwin(twin);
  for (const kid of old) kid.remove();
}
onReplace(replaceKeepingFocus, replaceKidsKeepingFocus);
atBatch('focusBefore', noteFocus);
atBatch('focus', keepFocus);
