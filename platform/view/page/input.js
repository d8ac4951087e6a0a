// What the user does, reported to the console: clicks, keys, menus by key, text typed (held to the field's
// rules), focus, drag and drop, splitters, scrolling, tooltips, the tab's size; and the field the user is in,
// followed when the console draws it again.
// Layer 5, the top concern: imports the core and focus.js, logView.js, menus.js and windows.js below it.
// Owns: the document's listeners; the field followed across a cut change; the scroll and size reports still due.
// Needs: focus.js (Tab, the front window, the menu that holds the focus), windows.js (focus kept in front, windows
//   placed in the tab), menus.js (the point a context menu opens at), logView.js (the end drawn ahead), stream.js,
//   tree.js (the engine element and window of a node).
// Tells the others: through dom.js, the tab's size once the page has its number (`onPageNumbered`) and whether a
//   report is due (`onReportsDue`); the batch steps `fieldBefore` and `fieldAfter`.

import { activeElementOf, atBatch, boxes, desktop, doc, docProto, listen, NATIVELY_FOCUSABLE, nodes, onPageNumbered, onReportsDue, PRESSED_INPUTS, STATE, windows } from './dom.js';
import { focusDropped, front, menuHolding, pointedControl, tabInFront, toTwin } from './focus.js';
import { endAhead } from './logView.js';
import { noteContextPoint } from './menus.js';
import { acked, awaitsAnswerElsewhere, inputSeq, send } from './stream.js';
import { engineTarget, windowOf } from './tree.js';
import { keepFocusInFront, placeAllInTab } from './windows.js';

// ---- what the user does ----
// The engine elements around a clicked one, nearest first, within its window: the console acts on the nearest
// it still has when it replaced the element itself meanwhile (a row's content made again).
function ancestorsOf(el) {
  const up = [];
  for (let n = el.parentNode; n && n !== desktop && up.length < 32; n = n.parentNode) {
    if (n.nodeType !== 1) continue;
    if (n.vxId !== undefined) up.push(n.vxId);
    if (n.classList && n.classList.contains('vx-win')) break;
  }
  return up;
}
function modifiers(e) { return { ctrl: e.ctrlKey, shift: e.shiftKey, alt: e.altKey }; }
listen('click', (e) => {
  const el = engineTarget(e.target);
  if (!el) return;
  // The console decides what a click changes; the browser must not flip boxes or follow links itself.
  if (el.tagName === 'A' || (el.tagName === 'INPUT' && (el.type === 'checkbox' || el.type === 'radio'))) e.preventDefault();
  if (el.tagName === 'SELECT' || el.tagName === 'OPTION' && el.closest('select')) return;
  if (el.tagName === 'SPLITTER') return;  // its move ends with a release of its own
  const click = { type: 'click', id: el.vxId, up: ancestorsOf(el), win: windowOf(el), made: e.timeStamp, ...modifiers(e) };
  const ahead = endAhead(el);
  send(click, null, ahead ? 'before' : false);
  if (ahead) ahead.n = click.n;
});
listen('dblclick', (e) => {
  const el = engineTarget(e.target);
  if (el) send({ type: 'dblclick', id: el.vxId, up: ancestorsOf(el), win: windowOf(el), made: e.timeStamp, ...modifiers(e) });
});
listen('contextmenu', (e) => {
  // Firefox follows a Menu key or Shift+F10 with a contextmenu event of its own (button 0, at the element's
  // corner) even when the page took the key: the key has asked the console for its menu already.
  if (menuKeyTaken && e.button !== 2) { menuKeyTaken = false; e.preventDefault(); return; }
  const el = engineTarget(e.target);
  if (!el) return;
  e.preventDefault();
  noteContextPoint({ x: e.clientX, y: e.clientY, win: windowOf(el) });
  send({ type: 'contextmenu', id: el.vxId, up: ancestorsOf(el), win: windowOf(el), made: e.timeStamp });
});
// The Menu key and Shift+F10 open the focused element's context menu, as a right click on it does, under its
// current item (a list's row) or its top left corner.
// Set from the menu key the page took until the next key or press of the pointer.
let menuKeyTaken = false;
function keyboardContextMenu(el, made) {
  menuKeyTaken = true;
  const at = (el.querySelector('.vx-current') || el).getBoundingClientRect();
  noteContextPoint({ x: at.left + 4, y: at.bottom, win: windowOf(el) });
  send({ type: 'contextmenu', id: el.vxId, up: ancestorsOf(el), win: windowOf(el), made, key: 'ContextMenu' });
}
listen('input', (e) => {
  const el = engineTarget(e.target);
  if (!el || el.tagName === 'SELECT') return;
  // The field's id lets the console find the field that took its place when it replaced this one meanwhile.
  send({ type: 'input', id: el.vxId, win: windowOf(el), value: el.value, ...(el.id ? { field: el.id } : {}) }, el);
});
listen('change', (e) => {
  const el = e.target;
  if (el.tagName !== 'SELECT' || el.vxId === undefined) return;
  const option = el.options[el.selectedIndex];
  if (option && option.vxId !== undefined) send({ type: 'choose', id: el.vxId, win: windowOf(el), target: option.vxId });
});
// The engine's focus follows the browser's, however it moved (a click, Tab, a window that went), so that a
// key pressed with no element focused, and the pages that ask what is focused, find the same element. A focus
// the engine already has, with every event answered (the page gave the browser's focus to the control the
// last batch focused), is not sent back: it would only bring one more batch.
listen('focusout', focusDropped);
listen('focusin', (e) => {
  if (keepFocusInFront(e.target)) return;
  if (front && front.contains(e.target)) front.vxLastFocus = e.target;
  if (toTwin) return;
  const el = engineTarget(e.target);
  if (el && el === e.target && (el.vxState & STATE.focus) && acked >= inputSeq) return;
  if (el && el === e.target && (NATIVELY_FOCUSABLE.has(el.tagName) ? el.tagName !== 'A' : (el.vxState & STATE.focusable))) {
    send({ type: 'focus', id: el.vxId, win: windowOf(el) });
  }
});
// Before a page key on a list the engine learns how many items one view of it shows: the height of the
// part that shows (the list, or the box it scrolls in) and of its current item.
function measureList(list) {
  let view = list;
  while (view && view.scrollHeight <= view.clientHeight + 1 && view.parentElement && !view.classList.contains('vx-client')) view = view.parentElement;
  if (!view || view.scrollHeight <= view.clientHeight + 1) view = list;
  const item = list.querySelector('.vx-current') || list.querySelector('vx-option, option, tr:not(:has(th))');
  const rects = [[list.vxId, 0, 0, Math.round(list.clientWidth), Math.round(Math.min(view.clientHeight, list.clientHeight || view.clientHeight))]];
  if (item && item.vxId !== undefined) rects.push([item.vxId, 0, 0, Math.round(item.offsetWidth), Math.round(item.offsetHeight)]);
  send({ type: 'geometry', win: windowOf(list), rects });
}
const SPECIAL_KEYS = new Set(['Escape', 'Enter', 'Tab', 'ArrowUp', 'ArrowDown', 'ArrowLeft', 'ArrowRight',
  'PageUp', 'PageDown', 'Home', 'End', 'Delete', 'Insert', 'Backspace', 'F1', 'F2', 'F3', 'F4', 'F5', 'F6',
  'F7', 'F8', 'F9', 'F10', 'F11', 'F12']);
listen('keydown', (e) => {
  menuKeyTaken = false;
  // A key that an input method takes (composing text: Chromium says key 229, Firefox isComposing) is the
  // method's, the Enter that ends the composition too; the text comes as input.
  if (e.isComposing || e.keyCode === 229) return;
  // The page moves the focus for a Tab itself (tabInFront); sent on, the key would name the control it left,
  // which the console would take for the focused one again.
  if (e.key === 'Tab' && !e.ctrlKey && !e.altKey && tabInFront(e)) return;
  if (e.key === 'Tab' && e.ctrlKey) e.preventDefault();
  if (e.target.closest && e.target.closest('.vx-msgbox, .vx-filedlg')) return;
  // While a box is open the keys are its own, wherever the focus was left.
  let topBox = null;
  for (const b of boxes.values()) if (!topBox || Number(b.panel.style.zIndex) > Number(topBox.panel.style.zIndex)) topBox = b;
  if (topBox) {
    if (e.key === 'Escape' || e.key === 'Enter') {
      e.preventDefault();
      topBox.panel.dispatchEvent(new KeyboardEvent('keydown', { key: e.key, bubbles: true }));
    }
    return;
  }
  let el = engineTarget(e.target);
  // Keys in a menu that holds the focus are the keys of the element that opened it (the menu takes them first).
  const menu = menuHolding(e.target);
  if (menu) el = engineTarget(menu.vxOpener);
  // Space in a grid presses the control of the current row that the grid points at, as if it had the focus
  // (the grid pattern: the focus is on that control, and moves with the row).
  const pointed = e.key === ' ' && el && el === e.target && el.vxGrid ? pointedControl(el) : null;
  if (pointed && engineTarget(pointed)) el = engineTarget(pointed);
  let winId = windowOf(el || e.target);
  // Keys never reach a window behind the front one: they go to the front window as keys of no element.
  const frontWin = front && front.isConnected ? Number(front.dataset.win) : 0;
  if (frontWin && winId !== frontWin) { el = null; winId = frontWin; }
  if (!winId) {
    // Keys with no element focused go to the topmost window that takes input.
    let top = null;
    for (const w of windows.values()) {
      if (w.panel.hidden || w.panel.classList.contains('vx-disabled')) continue;
      if (!top || Number(w.panel.style.zIndex) > Number(top.panel.style.zIndex)) top = w;
    }
    if (top) winId = top.info.win;
  }
  if (!winId) return;
  const textual = el && (el.tagName === 'TEXTAREA' || (el.tagName === 'INPUT' && !PRESSED_INPUTS.has(el.type)));
  if ((e.key === 'ContextMenu' || (e.key === 'F10' && e.shiftKey && !e.ctrlKey && !e.altKey)) && el && !textual) {
    e.preventDefault();  // the browser would send its own contextmenu event after the key
    keyboardContextMenu(el, e.timeStamp);
    return;
  }
  const special = SPECIAL_KEYS.has(e.key);
  // Space presses a focused button or check box in the console, not also by the browser's own click.
  if (e.key === ' ' && el && !textual && el.tagName !== 'SELECT') e.preventDefault();
  if ((e.key === 'PageUp' || e.key === 'PageDown') && el && (el.vxState & STATE.focusable) && !NATIVELY_FOCUSABLE.has(el.tagName)) measureList(el);
  if (!special && !e.ctrlKey && !e.altKey && textual) return;
  if (e.key === 'Backspace' && textual) return;
  if (textual && browserEditingKey(e)) return;
  if (special && e.key !== 'Tab' && !(textual && ['ArrowLeft', 'ArrowRight', 'Home', 'End', 'Delete'].includes(e.key))) e.preventDefault();
  if (e.ctrlKey && /^[a-z]$/i.test(e.key)) e.preventDefault();
  const event = { type: 'keydown', win: winId, key: e.key, made: e.timeStamp, ...modifiers(e) };
  if (el) event.id = el.vxId;
  send(event);
});
// ---- text fields edit as the browser's own ----
// Selecting, typing over a selection, pasting and undoing are the browser's; the console gets the new
// value. What the field's `filter` or `maxlength` would refuse is kept out before it shows, by the rules
// the console applies to what it receives (which still checks it): a filter lists the characters allowed,
// "a~z" a range; line breaks only in fields of many lines; no control characters; maxlength counts the
// characters typed (a Cyrillic letter is one).
const EDITING_KEYS = new Set(['a', 'c', 'v', 'x', 'z', 'y', 'insert']);
function browserEditingKey(e) {
  return (e.ctrlKey || e.metaKey) && !e.altKey && EDITING_KEYS.has(String(e.key).toLowerCase());
}
function filterAllows(filter, code) {
  for (let i = 0; i < filter.length; ++i) {
    if (i + 2 < filter.length && filter[i + 1] === '~') {
      if (code >= filter.charCodeAt(i) && code <= filter.charCodeAt(i + 2)) return true;
      i += 2;
    } else if (filter.charCodeAt(i) === code) {
      return true;
    }
  }
  return false;
}
function acceptedText(el, text) {
  const filter = el.getAttribute('filter') || '';
  const lines = el.tagName === 'TEXTAREA';
  let out = '';
  for (let i = 0; i < text.length; ++i) {
    const code = text.charCodeAt(i);
    if (code === 13 || (code === 10 && !lines)) continue;
    if (code < 0x20 && code !== 10 && code !== 9) continue;
    if (filter && !filterAllows(filter, code)) continue;
    out += text[i];
  }
  return out;
}
function maxLengthOf(el) {
  const m = el.getAttribute('maxlength');
  return m !== null && /^\d+$/.test(m) ? Number(m) : Infinity;
}
listen('beforeinput', (e) => {
  const el = e.target;
  if (!el || el.vxId === undefined || (el.tagName !== 'INPUT' && el.tagName !== 'TEXTAREA') || e.isComposing) return;
  if (!/^insert(Text|FromPaste|FromDrop|ReplacementText|LineBreak)$/.test(e.inputType)) return;
  let data = e.data;
  if (data === null && e.dataTransfer) data = e.dataTransfer.getData('text/plain');
  if (e.inputType === 'insertLineBreak') data = '\n';
  if (data === null || data === undefined) return;
  let text = acceptedText(el, data);
  const start = el.selectionStart ?? el.value.length; const end = el.selectionEnd ?? start;
  const room = maxLengthOf(el) - (el.value.length - (end - start));
  if (text.length > room) text = text.slice(0, Math.max(0, room));
  if (text === data) return;
  e.preventDefault();
  // A click or key elsewhere that the console has not answered may be replacing this field (a row chosen and
  // typed at once): the console then puts the text into the field in its place, by that field's rules, which
  // may take what this one refuses. The text stands as typed until the console answers with what it took.
  if (awaitsAnswerElsewhere(el)) {
    el.setRangeText(data, start, end, 'end');
    el.dispatchEvent(new Event('input', { bubbles: true }));
    return;
  }
  // The part that may stand goes in as the user's own edit, so that undo takes it back.
  if (text && !docProto.execCommand.call(doc, 'insertText', false, text)) {
    el.setRangeText(text, start, end, 'end');
    el.dispatchEvent(new Event('input', { bubbles: true }));
  }
});

// ---- the field the user is in, redrawn by the console ----
// The console may redraw a field the user is already in: a row of the option editor chosen and its field
// typed into at once, before the page showed the new row's editor. What was typed into the old field goes to
// the input that took its place with the same id (the console does that with what it receives), and so does
// the focus here, or the keys typed next would go nowhere. Text still on its way to the console stays shown,
// with its selection; else a wholly selected text stays wholly selected (typing replaces it, as it would
// have in the old field), and the caret goes to the end.
let fieldFollowed = null;
let typing = null;  // the field the user was in as the batch began
atBatch('fieldBefore', () => { typing = fieldFollowed || typedField(); });
// The rest of a cut change may bring the field that takes the place of the one the user is in.
atBatch('fieldAfter', (more) => {
  fieldFollowed = followReplacedField(typing) || !more ? null : typing;
  typing = null;
});
function typedField() {
  const el = activeElementOf.call(doc);
  if (!el || el.vxId === undefined || !el.id) return null;
  if (el.tagName !== 'TEXTAREA' && (el.tagName !== 'INPUT' || PRESSED_INPUTS.has(el.type))) return null;
  return { el, win: windowOf(el), value: el.value, start: el.selectionStart, end: el.selectionEnd,
    dir: el.selectionDirection, sent: el.vxSent || 0 };
}
// Whether the field is settled: still in the page, followed into its replacement, or given up (the focus is
// elsewhere by now, or no single field of its id stands in its window).
function followReplacedField(was) {
  if (!was || was.el.isConnected) return true;
  const now = activeElementOf.call(doc);
  const twin = !!now && now.vxFieldTwin === true;
  if (twin) now.vxFieldTwin = false;
  if (now && now !== desktop && !twin) return true;
  const w = windows.get(was.win);
  if (!w || !w.panel.isConnected || w.panel.vxBehind) return true;
  const same = w.panel.querySelectorAll(`#${CSS.escape(was.el.id)}`);
  if (same.length !== 1) return same.length > 1;
  const el = same[0];
  if (el.tagName !== was.el.tagName || el.vxId === undefined || el.disabled) return true;
  if (el.tagName === 'INPUT' && PRESSED_INPUTS.has(el.type)) return true;
  const pending = was.sent > acked;
  if (pending) { el.value = was.value; el.vxSent = was.sent; }
  el.focus({ preventScroll: true });
  const length = el.value.length;
  let start = length; let end = length;
  if (pending) { start = was.start ?? length; end = was.end ?? length; }
  else if (was.start === 0 && was.end === was.value.length) start = 0;
  try { el.setSelectionRange(Math.min(start, length), Math.min(end, length), was.dir || 'none'); } catch (e) { /* no caret here */ }
  return true;
}

// ---- drag and drop, splitters, scrolling: the engine moves the element and decides what a drop means ----
let dragged = null;
listen('dragstart', (e) => {
  const el = engineTarget(e.target);
  // Only what the page marked: images and the like are draggable in a browser by default.
  if (!el || el.getAttribute('draggable') !== 'true') { dragged = null; return; }
  dragged = el;
  if (e.dataTransfer) { e.dataTransfer.effectAllowed = 'move'; e.dataTransfer.setData('text/plain', ''); }
  send({ type: 'dragstart', id: el.vxId, win: windowOf(el) });
});
listen('dragend', () => { dragged = null; });
// Where a drop lands: onto another draggable item, the item's list at that item's place (after it when
// the pointer is in its lower half); anywhere else, at the end of the element under the pointer.
function dropPlace(e) {
  const over = engineTarget(e.target);
  if (!over || !dragged || over === dragged || dragged.contains(over) || windowOf(over) !== windowOf(dragged)) return null;
  const item = over.closest ? over.closest('[draggable="true"]') : null;
  const sibling = item && item !== dragged ? item : null;
  if (sibling && sibling.parentNode && sibling.parentNode.vxId !== undefined) {
    const box = sibling.getBoundingClientRect();
    const kids = [...sibling.parentNode.children].filter((k) => k !== dragged && k.vxId !== undefined);
    const index = kids.indexOf(sibling) + (e.clientY > box.top + box.height / 2 ? 1 : 0);
    return { target: sibling.parentNode, index };
  }
  return { target: over, index: -1 };
}
listen('dragover', (e) => {
  if (dropPlace(e)) { e.preventDefault(); if (e.dataTransfer) e.dataTransfer.dropEffect = 'move'; }
});
listen('drop', (e) => {
  const place = dropPlace(e);
  if (!place) return;
  e.preventDefault();
  const event = { type: 'drop', id: dragged.vxId, target: place.target.vxId, win: windowOf(dragged) };
  if (place.index >= 0) event.index = place.index;
  dragged = null;
  send(event);
});
// The content boxes of a frameset's elements that carry an id, relative to the page's root, as the
// engine's location queries answer them.
function reportGeometry(frameset, splitter) {
  const winId = windowOf(frameset);
  const w = windows.get(winId);
  const root = w && w.client.firstElementChild;
  if (!root) return;
  const origin = root.getBoundingClientRect();
  const rects = [];
  const seen = new Set();
  const add = (el) => {
    if (el.vxId === undefined || seen.has(el) || rects.length >= 256) return;
    seen.add(el);
    const r = el.getBoundingClientRect();
    const cs = getComputedStyle(el);
    const left = r.left + parseFloat(cs.borderLeftWidth) + parseFloat(cs.paddingLeft) - origin.left;
    const top = r.top + parseFloat(cs.borderTopWidth) + parseFloat(cs.paddingTop) - origin.top;
    const width = el.clientWidth - parseFloat(cs.paddingLeft) - parseFloat(cs.paddingRight);
    const height = el.clientHeight - parseFloat(cs.paddingTop) - parseFloat(cs.paddingBottom);
    rects.push([el.vxId, Math.round(left), Math.round(top), Math.max(0, Math.round(width)), Math.max(0, Math.round(height))]);
  };
  for (const frame of splitter.parentNode.children) add(frame);
  for (const el of frameset.querySelectorAll('[id]')) add(el);
  if (rects.length) send({ type: 'geometry', win: winId, rects });
}
listen('pointerdown', (e) => {
  menuKeyTaken = false;
  if (e.button !== 0 || !e.target.closest) return;
  const splitter = e.target.closest('splitter');
  const frameset = splitter && splitter.closest('vx-frameset');
  if (!frameset || splitter.vxId === undefined) return;
  const before = splitter.previousElementSibling;
  if (!before) return;
  e.preventDefault();
  const rows = frameset.hasAttribute('rows') && !frameset.hasAttribute('cols');
  const start = rows ? e.clientY : e.clientX;
  const size = rows ? before.offsetHeight : before.offsetWidth;
  splitter.setPointerCapture(e.pointerId);
  const move = (m) => {
    const next = Math.max(0, size + (rows ? m.clientY : m.clientX) - start);
    before.style.flex = `0 0 ${next}px`;
    before.style.setProperty(rows ? 'max-height' : 'max-width', 'none');
    before.style.setProperty(rows ? 'min-height' : 'min-width', '0');
  };
  const up = () => {
    splitter.removeEventListener('pointermove', move);
    splitter.removeEventListener('pointerup', up);
    splitter.removeEventListener('pointercancel', up);
    reportGeometry(frameset, splitter);
    send({ type: 'release', id: splitter.vxId, win: windowOf(splitter) });
  };
  splitter.addEventListener('pointermove', move);
  splitter.addEventListener('pointerup', up);
  splitter.addEventListener('pointercancel', up);
});
// Scrolled elements report their new position once the scrolling rests.
const scrollTimers = new Map();
listen('scroll', (e) => {
  const el = e.target && e.target.nodeType === 1 ? e.target : null;
  // A scrollbar widget tells its own position, in its own units, and not when the console moved it
  // (placeScrollbar): its scroll here would come 100 ms later in pixels and move the view back.
  if (!el || el.vxId === undefined || el.vxSbListening) return;
  clearTimeout(scrollTimers.get(el));
  scrollTimers.set(el, setTimeout(() => {
    scrollTimers.delete(el);
    if (nodes.get(el.vxId) === el) send({ type: 'scroll', id: el.vxId, win: windowOf(el), y: Math.max(0, Math.round(el.scrollTop)) });
  }, 100));
}, { capture: true, passive: true });
// A tooltip is a popup of the page named by the element's titleid; the browser shows its text.
listen('mouseover', (e) => {
  const el = e.target.closest ? e.target.closest('[titleid]') : null;
  if (!el || el.hasAttribute('title')) return;
  const panel = el.closest('.vx-win');
  const tip = panel ? panel.querySelector(`[id="${CSS.escape(el.getAttribute('titleid'))}"]`) : null;
  if (tip) el.title = tip.textContent.trim();
});
function reportViewport() { send({ type: 'viewport', w: window.innerWidth, h: window.innerHeight }); }
let resizeTimer = 0;
window.addEventListener('resize', () => {
  clearTimeout(resizeTimer);
  resizeTimer = setTimeout(() => { resizeTimer = 0; reportViewport(); placeAllInTab(); }, 200);
});
onPageNumbered(reportViewport);
onReportsDue(() => scrollTimers.size > 0 || resizeTimer !== 0);
