// The tree's patches: building elements from the console's descriptions, bringing kept rows up to date in place
// (morph), attributes, values and states, and the ops that change a page's tree (replace, kids, insert...).
// Layer 2, the core with stream.js: imports dom.js and stream.js only. What a concern must know of (an attribute, a
//   tag, a state, a replaced element) it tells through dom.js's hooks, which the concerns fill.
// Owns: the built elements' attributes and state classes, the values of fields (kept under the caret), the
//   windows whose style elements a batch touched (`touchedStyles`), the engine's focused element as a batch leaves
//   it (`takeEngineFocused`).
// Needs: stream.js's `acked` (a value the user has typed on since is not put back).
// Tells the others: `windowOf(el)`, `engineTarget(node)`, `putPage`, `forget`, `forgetKept`, `touchedStyles`,
//   `takeEngineFocused`, `forgetEngineFocused`; through dom.js each attribute (`onAttrs`), element made (`onNode`)
//   or changed in place (`onChange`), state shown (`onStates`), inline style (`onInlineStyle`) and replacement
//   (`onReplace`).

import { aside, attrWatchers, changeWatchers, createElement, createFragment, createTextNode, desktop, doc, DROPPED_ATTRS, inlineStyled, NATIVELY_FOCUSABLE, NO_ATTRS, nodes, nodeWatchers, onOps, replaceKids, replaceNode, STATE, STATE_CLASSES, statesShown, TAG_MAP } from './dom.js';
import { acked } from './stream.js';

let engineFocused = null;  // the element the last batch gave the engine's focus state to
// The element the batch gave the engine's focus to, once: the focus rules ask at a batch's start and end.
export function takeEngineFocused() {
  const el = engineFocused;
  engineFocused = null;
  return el;
}
// A window gone takes the element the batch gave the engine's focus to with it, when it lies there (`within`).
export function forgetEngineFocused(within) { if (within(engineFocused)) engineFocused = null; }
// The module that watches an attribute (dom.js's `onAttrs`: names.js's roles and names, styles.js's inline style
// and pictures) is told once the attribute is written or removed; one this module drops is the watcher's alone.
function setAttr(el, name, value) {
  name = typeof name === 'string' ? name.toLowerCase() : String(name).toLowerCase();
  if (name.startsWith('on')) return;
  const told = attrWatchers.get(name);
  if (value === null) {
    el.removeAttribute(name);
    if (name === 'href') el.removeAttribute('data-href');
    if (name === 'class' && el.vxState) setState(el, el.vxState);
    if (told !== undefined) told(el, null);
    return;
  }
  if (name === 'href') { el.setAttribute('data-href', value); return; }
  // The page names what the user may drag; the browser's own drag and drop carries it to the console.
  if (name === 'draggable') { el.draggable = value !== 'false'; return; }
  if (DROPPED_ATTRS.has(name)) { if (told !== undefined) told(el, value); return; }
  // Tab goes in document order (see tabInFront): a positive tabindex of the page only makes a stop of it.
  if (name === 'tabindex' && Number(value) > 0) value = '0';
  try { el.setAttribute(name, value); } catch (e) { return; }
  // The page's classes replace the ones that show the element's states: those are put back.
  if (name === 'class' && el.vxState) setState(el, el.vxState);
  if (name === 'value' && 'value' in el && el.tagName !== 'BUTTON' && el.tagName !== 'OPTION') {
    if (el.value !== value) putFieldValue(el, value);
  }
  if (told !== undefined) told(el, value);
}
// A value the console sets in the field the user is in keeps the caret and the selection where they were.
function putFieldValue(el, v) {
  if (el !== doc.activeElement || el.type === 'checkbox' || el.type === 'radio') { el.value = v; return; }
  const start = el.selectionStart; const end = el.selectionEnd; const dir = el.selectionDirection;
  el.value = v;
  if (start === null) return;
  try { el.setSelectionRange(Math.min(start, v.length), Math.min(end, v.length), dir || 'none'); } catch (e) { /* no caret here */ }
}
// Inputs show the value in the field; a plaintext element holds it as its text.
function setValue(el, v) {
  if (el.tagName === 'INPUT' || el.tagName === 'TEXTAREA') { if (el.value !== v) putFieldValue(el, v); } else el.textContent = v;
}
// `fresh`: the element was just built, so it shows no state yet (only what is set needs setting). What a screen
// reader is told of the state, and the menus opened or moved, are the watchers' (dom.js's `onStates`).
function setState(el, bits, fresh = false) {
  const was = el.vxState || 0;
  if ((bits & STATE.focus) && !((el.vxState || 0) & STATE.focus)) engineFocused = el;
  el.vxState = bits;
  // Indexed loops: this runs for every element a batch builds with a state, mostly before the page's code is
  // optimized, where taking each pair apart through an iterator cost more than the class lists' calls.
  const classList = el.classList;
  if (fresh) {
    for (let i = 0; i < STATE_CLASSES.length; ++i) if (bits & STATE_CLASSES[i][0]) classList.add(STATE_CLASSES[i][1]);
  } else {
    for (let i = 0; i < STATE_CLASSES.length; ++i) classList.toggle(STATE_CLASSES[i][1], (bits & STATE_CLASSES[i][0]) !== 0);
  }
  const tagName = el.tagName;
  const field = tagName === 'INPUT' || tagName === 'TEXTAREA';
  if (field || tagName === 'SELECT' || tagName === 'BUTTON') {
    el.disabled = (bits & STATE.disabled) !== 0;
    if (el.type === 'checkbox' || el.type === 'radio') el.checked = (bits & STATE.checked) !== 0;
  }
  if (field) el.readOnly = (bits & STATE.readonly) !== 0;
  // A list or grid the engine lets take the keyboard takes the browser's focus too: a click on a row
  // focuses the list (the rows themselves take none), and Tab stops at it.
  if ((bits & STATE.focusable) && el.tabIndex < 0 && !NATIVELY_FOCUSABLE.has(tagName) && !el.hasAttribute('hidden')) el.tabIndex = 0;
  if (tagName === 'OPTION') {
    const select = el.closest('select');
    if (select && (bits & STATE.current)) select.value = el.value;
  }
  statesShown(el, bits, was, fresh);
}
const tagCache = new Map();
function elementTag(tag) {
  let mapped = tagCache.get(tag);
  if (mapped === undefined) {
    const lower = String(tag).toLowerCase();
    mapped = TAG_MAP[lower] || (/^[a-z][a-z0-9-]*$/.test(lower) ? lower : 'vx-unknown');
    tagCache.set(tag, mapped);
  }
  return mapped;
}
// An option outside a select (the items of a list widget) is built as vx-option: the browser draws only
// the text of an option that no select holds, never its children (a terminal's row with its images).
let builtStyles = false;
// A list widget that has had more than 40 items is marked long: the style sheet leaves the items of a long
// list out of view undrawn (a short one is drawn whole at once). The mark stays when items go.
const LONG_LIST = 40;
function markLong(el) {
  if (el && el.localName === 'widget' && el.childElementCount > LONG_LIST && !el.hasAttribute('data-long')) el.setAttribute('data-long', '');
}
function build(desc, winId, inSelect = false) {
  if (desc.r !== undefined) return takeAside(desc.r);
  if (desc.tag === undefined) {
    const t = createTextNode(desc.t || '');
    if (desc.id) { t.vxId = desc.id; nodes.set(desc.id, t); }
    return t;
  }
  const tag = desc.tag === 'option' && !inSelect ? 'vx-option' : elementTag(desc.tag);
  let el;
  try { el = createElement(tag); } catch (e) { el = createElement('vx-unknown'); }
  el.vxId = desc.id;
  if (tag !== desc.tag) {
    el.setAttribute('data-tag', desc.tag);
    // Style sheets of the page are collected again only when a patch brought one.
    if (tag === 'vx-inert' && /^(style|link)$/i.test(desc.tag)) builtStyles = true;
  }
  nodes.set(desc.id, el);
  const made = nodeWatchers.get(tag);
  if (made !== undefined) made(el);
  el.vxAttrs = desc.a || NO_ATTRS;
  // The attributes come as one flat list: name, value, name, value...
  const attrs = desc.a;
  if (attrs) for (let i = 0; i < attrs.length; i += 2) setAttr(el, attrs[i], attrs[i + 1]);
  if (desc.st) { el.vxStyles = new Map(desc.st); inlineStyled(el); }
  const kids = desc.k;
  if (kids) for (let i = 0; i < kids.length; ++i) el.appendChild(build(kids[i], winId, tag === 'select'));
  if (desc.v !== undefined) setValue(el, desc.v);
  if (desc.s !== undefined) setState(el, desc.s, true);
  if (desc.tag === 'option' && el.closest && desc.s & STATE.current) el.selected = true;
  // The select shows the option in the current state, not one whose markup said "selected" (the browser
  // picks that one when its options are put in); a select without a chosen option shows no choice, so that
  // choosing its first option is a change too.
  if (tag === 'select') {
    const chosen = [...el.options].find((o) => o.vxState & STATE.current);
    if (chosen) chosen.selected = true;
    else el.selectedIndex = -1;
  }
  if (desc.tag === 'a') el.tabIndex = -1;
  if (desc.tag === 'widget') markLong(el);
  return el;
}
export function forget(node) {
  if (node.vxId !== undefined) nodes.delete(node.vxId);
  for (let kid = node.firstChild; kid; kid = kid.nextSibling) forget(kid);
}
// A kept element the console dropped: its ids may name newer elements by now.
export function forgetKept(node) {
  if (node.vxId !== undefined && nodes.get(node.vxId) === node) nodes.delete(node.vxId);
  for (let kid = node.firstChild; kid; kid = kid.nextSibling) forgetKept(kid);
}
function takeAside(id) {
  const kept = aside.get(id);
  if (!kept) return createElement('vx-unknown');
  aside.delete(id);
  changed(kept.el);
  return kept.el;
}
// A list the console rebuilds keeps its rows in the browser: an engine row is brought up to date in place
// (its id, texts, attributes and states) when it has the same shape as the row the new one replaces, so the
// browser changes only what differs instead of dropping every row with its style and layout and making it
// again. Only plain elements are kept this way; anything that holds the user's input, a value, inline
// styles, a drawing or a widget is built anew.
const REUSABLE = new Set(['tr', 'td', 'th', 'li', 'div', 'span', 'img', 'vx-option', 'b', 'i', 'u', 'em', 'strong',
  'small', 'p', 'label', 'nobr', 'sup', 'sub']);
function sameAttrs(a, b) {
  if (a === b) return true;
  if (a.length !== b.length) return false;
  for (let i = 0; i < a.length; ++i) if (a[i] !== b[i]) return false;
  return true;
}
function reusable(node, desc, inSelect) {
  if (node.nodeType !== 1 || node.vxId === undefined || node.vxAttrs === null || node.vxAttrs === undefined) return false;
  const tag = desc.tag === 'option' && !inSelect ? 'vx-option' : desc.tag;
  if (tag !== node.localName || !REUSABLE.has(tag)) return false;
  if (desc.st || desc.v !== undefined || node.vxStyles || node.vxStyleAttr !== undefined || node.vxChildWin !== undefined) return false;
  const attrs = desc.a;
  if (attrs) {
    for (let i = 0; i < attrs.length; i += 2) {
      const n = attrs[i];
      const name = n.length === 5 ? n.toLowerCase() : '';
      if (name === 'style' || name === 'value') return false;
    }
  }
  return true;
}
// The node to stand where `node` stands for `desc`: `node` itself brought up to date, or a new one.
function morph(node, desc, winId, inSelect) {
  if (desc.r !== undefined) return takeAside(desc.r);
  if (desc.tag === undefined) {
    if (node.nodeType !== 3) return build(desc, winId, inSelect);
    const t = desc.t || '';
    if (node.data !== t) node.data = t;
    node.vxId = desc.id;
    if (desc.id) nodes.set(desc.id, node);
    return node;
  }
  if (!reusable(node, desc, inSelect)) return build(desc, winId, inSelect);
  const attrs = desc.a || NO_ATTRS;
  if (!sameAttrs(node.vxAttrs, attrs)) {
    const was = node.vxAttrs;
    const kept = new Set();
    for (let i = 0; i < attrs.length; i += 2) kept.add(String(attrs[i]).toLowerCase());
    const before = new Map();
    for (let i = 0; i < was.length; i += 2) {
      const name = String(was[i]).toLowerCase();
      if (!kept.has(name)) setAttr(node, was[i], null);
      before.set(name, was[i + 1]);
    }
    for (let i = 0; i < attrs.length; i += 2) {
      if (before.get(String(attrs[i]).toLowerCase()) !== attrs[i + 1]) setAttr(node, attrs[i], attrs[i + 1]);
    }
    node.vxAttrs = attrs;
  }
  const bits = desc.s || 0;
  if ((node.vxState || 0) !== bits) setState(node, bits);
  node.vxId = desc.id;
  nodes.set(desc.id, node);
  morphKids(node, desc.k || NO_ATTRS, winId, false, null);
  return node;
}
// A child window's drawing (`paintLayer`, and the hidden layers after it) stays the last child, and a list's
// groups of its rows (names.js's vx-rows) its last children: the console's children stand before them, and the
// console's index of a child counts its own children only.
const isPaintLayer = (kid) => kid.localName === 'vx-rows' ||
  (!!kid.classList && (kid.classList.contains('vx-paint') || kid.classList.contains('vx-paint-ahead')));
function morphKids(parent, descs, winId, inSelect, paintLayer) {
  let kid = parent.firstChild;
  for (const desc of descs) {
    if (kid && kid !== paintLayer) {
      const next = kid.nextSibling;
      const node = morph(kid, desc, winId, inSelect);
      if (node !== kid) replaceNode(kid, node);
      kid = next;
    } else {
      parent.insertBefore(build(desc, winId, inSelect), paintLayer);
    }
  }
  while (kid && kid !== paintLayer) {
    const next = kid.nextSibling;
    kid.remove();
    kid = next;
  }
}
// The module that watches a tag (dom.js's `onChange`) is told of an element of it that an op changed in place.
function changed(el) {
  const told = changeWatchers.get(el.localName);
  if (told !== undefined) told(el);
}
// The engine element a node of the page belongs to: itself, or the nearest around it.
export function engineTarget(node) {
  for (let n = node; n && n !== desktop; n = n.parentNode) if (n.vxId !== undefined && n.nodeType === 1) return n;
  return null;
}
export function windowOf(el) {
  const panel = el && el.closest ? el.closest('.vx-win') : null;
  return panel ? Number(panel.dataset.win) : 0;
}
function syncSelect(el) {
  const select = el && el.closest ? el.closest('select') : null;
  if (!select) return;
  for (const o of select.querySelectorAll('option')) if (o.vxState & STATE.current) { select.value = o.value; break; }
}

// ---- applying a batch ----
// The windows whose style elements the batch changed: styles.js takes their sheets again (step `styles`).
export const touchedStyles = new Set();
function place(op, el) {
  const parent = nodes.get(op.parent);
  if (!parent) return;
  const ref = parent.childNodes[op.index] || null;
  parent.insertBefore(el, ref);
}
// A window's page (the op `page`, windows.js's): its client's tree built anew.
export function putPage(client, desc, winId) {
  forget(client);
  client.replaceChildren(build(desc, winId));
  touchedStyles.add(winId);
}
// One function per op of a batch; applyOp finds it by the op's name.
function replaceOp(op) {
  const old = nodes.get(op.id);
  if (!old) return;
  const winId = windowOf(old.parentNode);
  const wasStyle = old.nodeType === 1 && (old.dataset.tag === 'style' || old.dataset.tag === 'link' || !!old.querySelector('vx-inert[data-tag]'));
  forget(old);
  builtStyles = false;
  const el = build(op.node, winId, !!old.parentNode && old.parentNode.tagName === 'SELECT');
  replaceNode(old, el);
  if (builtStyles || wasStyle) touchedStyles.add(winId);
}
function kidsOp(op) {
  const el = nodes.get(op.id);
  if (!el) return;
  // One replacement instead of a removal per old child; a child window's drawing stays.
  const layers = [];
  for (let kid = el.firstChild; kid; kid = kid.nextSibling) {
    if (isPaintLayer(kid)) layers.push(kid);
    else forget(kid);
  }
  const paintLayer = layers[0] || null;
  // One text in place of one text is written into the node that stands (see textOp).
  const only = op.k.length === 1 ? op.k[0] : null;
  if (only && only.tag === undefined && only.r === undefined && !paintLayer && el.childNodes.length === 1 &&
      el.firstChild.nodeType === 3 && el.tagName !== 'SELECT' && !el.closest('vx-inert')) {
    const t = el.firstChild;
    delete t.vxId;
    if (t.data !== (only.t || '')) t.data = only.t || '';
    if (only.id) { t.vxId = only.id; nodes.set(only.id, t); }
    return;
  }
  const winId = windowOf(el);
  const inSelect = el.tagName === 'SELECT';
  builtStyles = false;
  const first = el.firstChild;
  if (first && first !== paintLayer && op.k.length && reusable(first, op.k[0], inSelect)) {
    morphKids(el, op.k, winId, inSelect, paintLayer);
  } else {
    const frag = createFragment();
    for (const kid of op.k) frag.appendChild(build(kid, winId, inSelect));
    for (const layer of layers) frag.appendChild(layer);
    replaceKids(el, frag);
  }
  if (el.tagName === 'SELECT') syncSelect(el.firstElementChild);
  changed(el);
  markLong(el);
  if (builtStyles || el.dataset.tag === 'style' || el.closest('vx-inert')) touchedStyles.add(winId);
}
// More children of a long list, after the first ones the page already drew.
function appendOp(op) {
  const el = nodes.get(op.id);
  if (!el) return;
  const winId = windowOf(el);
  const inSelect = el.tagName === 'SELECT';
  const frag = createFragment();
  for (const kid of op.k) frag.appendChild(build(kid, winId, inSelect));
  let layer = null;
  for (let kid = el.lastElementChild; kid && isPaintLayer(kid); kid = kid.previousElementSibling) layer = kid;
  el.insertBefore(frag, layer);
  changed(el);
  markLong(el);
}
function insertOp(op) {
  const parent = nodes.get(op.parent);
  if (!parent) return;
  builtStyles = false;
  place(op, build(op.node, windowOf(parent), parent.tagName === 'SELECT'));
  changed(parent);
  markLong(parent);
  if (builtStyles) touchedStyles.add(windowOf(parent));
}
function removeOp(op) {
  const el = nodes.get(op.id);
  if (!el) return;
  const winId = windowOf(el);
  if (el.nodeType === 1 && (el.dataset.tag === 'style' || el.dataset.tag === 'link' || el.querySelector('vx-inert[data-tag]'))) touchedStyles.add(winId);
  if (op.keep) {
    aside.set(op.id, { el, win: winId });
  } else {
    forget(el);
  }
  const parent = el.parentElement;
  el.remove();
  if (parent) changed(parent);
}
function dropOp(op) {
  const kept = aside.get(op.id);
  if (kept) { aside.delete(op.id); forgetKept(kept.el); }
}
function attrOp(op) {
  const el = nodes.get(op.id);
  if (el && el.nodeType === 1) { setAttr(el, op.name, op.value); el.vxAttrs = null; changed(el); }
}
function stateOp(op) { const el = nodes.get(op.id); if (el && el.nodeType === 1) { setState(el, op.s); syncSelect(el); } }
// A text the console changes is written into the text node that stands: a node taken out of the page, however
// far from the field the user types in, makes the browser end the user's typing there as one step of undo (a
// status line written at each key left only the last keys for Ctrl+Z to take back).
function textOp(op) {
  const el = nodes.get(op.id);
  if (!el) return;
  const only = el.nodeType === 1 && el.childNodes.length === 1 ? el.firstChild : null;
  if (only && only.nodeType === 3 && only.vxId === undefined) { if (only.data !== op.t) only.data = op.t; } else el.textContent = op.t;
}
function valueOp(op) {
  // The user typed on since the edit this answers; the later edit gets its own answer.
  const el = nodes.get(op.id);
  if (el && !(el.vxSent > acked)) setValue(el, op.v);
}
function selectOp(op) {
  // The page moved the focus into a field it just drew: the user types on there, after its text.
  const el = nodes.get(op.id);
  if (el && el.focus && el.setSelectionRange) { el.focus(); try { el.setSelectionRange(op.start, op.end); } catch (e) { /* not a text field */ } }
}
function openOp(op) {
  // A web address, or a page of the console's docs folder on this very server.
  if (/^https?:\/\//i.test(op.url) || (/^\/docs\/[A-Za-z0-9_-][A-Za-z0-9._\/-]*(#[A-Za-z0-9._~-]*)?$/.test(op.url) &&
      !op.url.includes('/.') && !op.url.includes('//'))) window.open(op.url, '_blank', 'noopener,noreferrer');
}
function cursorOp(op) { const el = (op.id && nodes.get(op.id)) || desktop; if (el.style) el.style.cursor = op.cursor; }
function clipOp(op) {
  // The console's clipboard is its own; the page hands the text on to the user's clipboard.
  if (navigator.clipboard) navigator.clipboard.writeText(op.t).catch(() => {});
  window.vxMirror.clipboard = op.t;
}
onOps({
  replace: replaceOp, kids: kidsOp, append: appendOp, insert: insertOp, remove: removeOp, drop: dropOp, attr: attrOp,
  state: stateOp, text: textOp, value: valueOp, select: selectOp, open: openOp, cursor: cursorOp, clip: clipOp,
});
