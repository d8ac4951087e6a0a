// The page's own references, made once as the page starts, and what every module plugs into.
// Layer 0, the base: imports nothing, so it runs first in any order the modules load in.
// Owns: the console's state bits and the tag and attribute rules; the script's own references to the DOM
//   functions it uses (taken at start: a page element with a name attribute hides the document's own); the
//   node map (engine id -> element), the elements held aside, the windows and boxes by id; window.vxMirror.
// Tells the others: the registries the core (stream.js, tree.js) tells the concerns through, which the concerns
//   fill from their top-level code, once as each runs: the stream's ops (`onOps`), the steps of a batch
//   (`atBatch`, run by stream.js in the order BATCH_STEPS names), and the hooks of the tree and the stream
//   (`onAttrs`, `onNode`, `onChange`, `onStates`, `onInlineStyle`, `onReplace`, `onConnection`, `onPageNumbered`,
//   `onReportsDue`, `onDrawingDue`).
// The console's pages in the browser: the console owns every page; the page only draws what the patch stream
// says and reports what the user did. Nodes are built with createElement and textContent only, so the tree is
// exactly the console's tree and no text is ever read as markup.

export const STATE = {
  focus: 0x08, current: 0x20, checked: 0x40, disabled: 0x80, readonly: 0x100, expanded: 0x200,
  collapsed: 0x400, focusable: 0x2000, busy: 0x80000, dragOver: 0x100000, dropTarget: 0x200000, popup: 0x08000000,
};
export const STATE_CLASSES = [
  [STATE.focus, 'vx-focus'], [STATE.current, 'vx-current'], [STATE.checked, 'vx-checked'],
  [STATE.disabled, 'vx-disabled'], [STATE.readonly, 'vx-readonly'], [STATE.expanded, 'vx-expanded'],
  [STATE.collapsed, 'vx-collapsed'], [STATE.busy, 'vx-busy'], [STATE.dragOver, 'vx-drag-over'],
  [STATE.dropTarget, 'vx-drop-target'], [STATE.popup, 'vx-popup-open'],
];
// Page tags that must not act in a browser, or that a browser would place elsewhere.
export const TAG_MAP = {
  html: 'vx-html', head: 'vx-head', body: 'vx-body', frameset: 'vx-frameset', frame: 'vx-frame',
  title: 'vx-inert', script: 'vx-inert', style: 'vx-inert', link: 'vx-inert', meta: 'vx-inert',
  base: 'vx-inert', iframe: 'vx-inert', object: 'vx-inert', embed: 'vx-inert', applet: 'vx-inert',
  form: 'vx-form', template: 'vx-inert', noscript: 'vx-inert', svg: 'vx-inert', math: 'vx-inert',
  // The engine's plaintext is an editor of many lines; a browser's is not editable at all.
  plaintext: 'textarea',
};
export const NO_ATTRS = Object.freeze([]);
export const DROPPED_ATTRS = new Set(['style', 'href', 'src', 'srcset', 'srcdoc', 'action', 'formaction', 'xlink:href',
  'ping', 'background', 'poster', 'data', 'codebase', 'manifest', 'autofocus']);
// The script's own references to the DOM functions it uses. A page element with a name attribute
// becomes a property of `document` that hides the real one (<img name="createElement"> makes
// document.createElement that image), so nothing here reads them from `document` after the start.
export const doc = document;
export const docProto = Document.prototype;
export const createElement = docProto.createElement.bind(doc);
export const createTextNode = docProto.createTextNode.bind(doc);
export const createFragment = docProto.createDocumentFragment.bind(doc);
const sheetsOfDocument = Object.getOwnPropertyDescriptor(docProto, 'adoptedStyleSheets');
export const adoptedSheets = () => sheetsOfDocument.get.call(doc);
export const adoptSheets = (list) => sheetsOfDocument.set.call(doc, list);
export const listen = EventTarget.prototype.addEventListener.bind(doc);
const bodyOfDocument = Object.getOwnPropertyDescriptor(docProto, 'body').get.call(doc);
export const hiddenOfDocument = Object.getOwnPropertyDescriptor(docProto, 'hidden').get;

export const nodes = new Map();     // engine id -> element
// Elements the console took out of a page and holds: kept out of the document with their ids known, until
// the console puts them back (a node {r: id}) or drops them. id -> { el, win }.
export const aside = new Map();
export const windows = new Map();   // window id -> {info, panel, client, backdrop}
export const boxes = new Map();     // box id -> {panel, backdrop}
export const desktop = bodyOfDocument;
export const stats = [];
window.vxMirror = { stats, nodes, windows, ready: false, lastSeq: -1 };

export const NATIVELY_FOCUSABLE = new Set(['INPUT', 'SELECT', 'TEXTAREA', 'BUTTON', 'A']);
export const NATIVE_CONTROLS = new Set(['INPUT', 'SELECT', 'TEXTAREA', 'BUTTON']);
// Inputs that are pressed rather than typed into: every other input, and a text area, is a text field.
export const PRESSED_INPUTS = new Set(['checkbox', 'radio', 'button', 'submit', 'reset']);

export const activeElementOf = Object.getOwnPropertyDescriptor(docProto, 'activeElement').get;

// ---- what the other modules plug into ----
// The core (stream.js, tree.js) imports no concern: where it must tell one, the concern has plugged a function in
// here, once, from its top-level code. The core reads a slot where it tells it: a plain call, or a map's get by an
// op's, a tag's or an attribute's name where only some are told, never a list walked per attribute or per node.
const ignore = () => {};
const never = () => false;
// The patch stream's ops by name (`op`), each applied by the module that owns what it changes.
export const opAppliers = new Map();
export function onOps(appliers) { for (const name in appliers) opAppliers.set(name, appliers[name]); }
// A batch's steps, in this order; each module adds its part to the steps it takes (`atBatch`):
// - opening (op): for each op, before any is applied;
// - fieldBefore, focusBefore: before the ops are applied;
// - fieldAfter (more: what the batch says follows): the ops applied, then
// - styles, menusPlaced, names, measures, menusClosed, front: still within the batch (`applying`);
// - focus, menusOpened: once the batch is done.
const BATCH_STEPS = ['opening', 'fieldBefore', 'focusBefore', 'fieldAfter', 'styles', 'menusPlaced', 'names',
  'measures', 'menusClosed', 'front', 'focus', 'menusOpened'];
const batchSteps = new Map(BATCH_STEPS.map((step) => [step, []]));
export function atBatch(step, run) { batchSteps.get(step).push(run); }
export function batchStep(step, arg) {
  const runs = batchSteps.get(step);
  for (let i = 0; i < runs.length; ++i) runs[i](arg);
}

// What tree.js tells as it applies the tree's patches:
// - an attribute by its name (lower case), `told(el, value)` once tree.js has written it, or removed it (value
//   null); an attribute tree.js drops (DROPPED_ATTRS: style, src...) is the watcher's alone to show;
export const attrWatchers = new Map();
export function onAttrs(watchers) {
  for (const name in watchers) {
    // One module to an attribute: a second would take the first one's place without a word.
    if (attrWatchers.has(name)) throw new Error(`the attribute ${name} is watched twice`);
    attrWatchers.set(name, watchers[name]);
  }
}
// - an element of a tag (the page's tag: `vx-option`, `widget`...), `told(el)` as it is made, before its
//   attributes, state and children;
export const nodeWatchers = new Map();
export function onNode(tag, told) { nodeWatchers.set(tag, chained(nodeWatchers.get(tag), told)); }
// - an element of a tag changed in place by an op (its children by kids, append, insert or remove, an attribute by attr)
//   or put back from aside, `told(el)`;
export const changeWatchers = new Map();
export function onChange(tag, told) { changeWatchers.set(tag, chained(changeWatchers.get(tag), told)); }
function chained(first, then) { return first ? (el) => { first(el); then(el); } : then; }
// - an element's state bits shown (its classes and properties set), `statesShown(el, bits, was, fresh)`: `was` the
//   bits before, `fresh` the element just made (it shows nothing yet);
export let statesShown = ignore;
export function onStates(told) {
  const first = statesShown;
  statesShown = first === ignore ? told : (el, bits, was, fresh) => { first(el, bits, was, fresh); told(el, bits, was, fresh); };
}
// - an element built with inline styles (`el.vxStyles`), `inlineStyled(el)`;
export let inlineStyled = ignore;
export function onInlineStyle(show) { inlineStyled = show; }
// - an element put in the place of another, `replaceNode(old, fresh)`, and an element's children replaced by a
//   fragment, `replaceKids(el, fragment)`: the focus rules keep the focus that was inside.
export let replaceNode = (old, fresh) => { old.replaceWith(fresh); };
export let replaceKids = (el, fragment) => { el.replaceChildren(fragment); };
export function onReplace(node, kids) { replaceNode = node; replaceKids = kids; }
// What stream.js tells, and asks:
// - the connection's state for the user, `showConnection(kind)`: 'lost', 'key', 'tabs', or null when it is well;
export let showConnection = ignore;
export function onConnection(show) { showConnection = show; }
// - the page has a new number from its stream, `pageNumbered()`;
export let pageNumbered = ignore;
export function onPageNumbered(told) { pageNumbered = told; }
// - whether the page still owes the console a report (`reportsDue()`: one that waits for the user to rest) or
//   still draws what a batch asked for (`drawingDue()`): the page is not settled until neither is.
export let reportsDue = never;
export function onReportsDue(ask) { reportsDue = ask; }
export let drawingDue = never;
export function onDrawingDue(ask) { drawingDue = ask; }
