// Windows, message boxes and the file dialog, placed within the browser tab, and which one is in front: the front
// window holds the keyboard, and a window that goes gives the focus back first.
// Layer 4: imports the core and focus.js, names.js and styles.js of layer 3.
// Owns: the panels, backdrops and close boxes; geometry and its reports; which panel is in front (focus.js's
//   `front`, put there by `holdKeyboard`) and the focus each window gives back; the ops full, page, win, winGone,
//   box, boxGone, file, fileError.
// Needs: focus.js's stops and `front`; names.js to name the windows and the controls it makes; styles.js to
//   release a window's sheet; tree.js to build a window's page and forget its nodes; stream.js to report moves,
//   sizes, answers and closes.
// Tells the others: `keepFocusInFront`, `placeAllInTab` (input.js); the batch steps `opening` (a box or window
//   that goes) and `front`.

import { activeElementOf, aside, atBatch, boxes, createElement, desktop, doc, nodes, onOps, windows } from './dom.js';
import { focusLeft, focusOn, focusTarget, front, isTabStop, pageControls, putInFront, tabStops } from './focus.js';
import { describeBy, nameWindow, ownControl, tellModal, tellSelected } from './names.js';
import { send } from './stream.js';
import { releaseSheet } from './styles.js';
import { forget, forgetKept, putPage } from './tree.js';

const BOX_LABELS = { 1: 'OK', 2: 'Отмена', 3: 'Прервать', 4: 'Повтор', 5: 'Пропустить', 6: 'Да', 7: 'Нет',
  10: 'Повторить', 11: 'Продолжить' };

let zNext = 100000;  // message boxes and file dialogs stay above every window
// ---- windows, message boxes, child windows ----
// Every window is a dialog, a message box too (described by its text: an alert dialog is read two or three times
// over by Chromium with Orca), each named by its caption (names.js's `nameWindow`).
function panelFor(info) {
  let w = windows.get(info.win);
  if (!w) {
    const panel = createElement('div');
    panel.className = 'vx-win';
    panel.dataset.win = String(info.win);
    const title = createElement('div');
    title.className = 'vx-title';
    const caption = createElement('span');
    caption.className = 'vx-caption';
    nameWindow(panel, 'dialog', caption, `vx-caption-w${info.win}`);
    const close = createElement('button');
    close.className = 'vx-close';
    close.type = 'button';
    close.title = 'Закрыть';
    ownControl(close, null, 'Закрыть');
    close.textContent = '×';
    close.addEventListener('click', (e) => { e.stopPropagation(); send({ type: 'close', win: info.win, made: e.timeStamp }); });
    // A desktop's close box takes no focus and is no Tab stop (the window's own button and Esc close it from the
    // keyboard, and a reader would say "Закрыть" twice in a round): pressed, it would keep the focus after its
    // window is gone or in front, and a later Space or Enter would press it.
    close.tabIndex = -1;
    close.addEventListener('mousedown', (e) => e.preventDefault());
    title.append(caption, close);
    const client = createElement('div');
    client.className = 'vx-client';
    const veil = createElement('div');
    veil.className = 'vx-veil';
    panel.append(title, client, veil);
    dragToMove(title, panel, info.win);
    title.addEventListener('dblclick', (e) => { if (!e.target.closest('button')) toggleEnlarged(info.win); });
    w = { info, panel, client, caption, backdrop: null };
    watchSize(w);
    windows.set(info.win, w);
    desktop.appendChild(panel);
  }
  return w;
}
// The window's caption and whether it is modal are written only when they change: each write is news to a
// screen reader (its name or state changed), which it may say again.
function tellCaption(w, title) {
  if (w.caption.textContent !== title) w.caption.textContent = title;
}
function windowOp(op) {
  if (op.child) return;
  frontChanged = true;
  const fresh = !windows.has(op.win);
  const w = panelFor(op);
  // A window shown (new, or hidden before) lets a window gone before it leave the page soon.
  const shown = op.visible && (fresh || w.panel.hidden);
  w.info = op;
  tellCaption(w, op.title);
  const p = w.panel;
  p.style.left = `${op.x}px`;
  p.style.top = `${op.y}px`;
  p.style.width = `${op.w}px`;
  p.style.height = `${op.h}px`;
  p.hidden = !op.visible;
  p.style.zIndex = String(10 + 3 * (op.z || 0));
  p.classList.toggle('vx-disabled', !op.enabled);
  p.classList.toggle('vx-modal', op.modal);
  if ((p.getAttribute('aria-modal') === 'true') !== !!op.modal) tellModal(p, op.modal);
  if (op.modal && !w.backdrop) {
    w.backdrop = createElement('div');
    w.backdrop.className = 'vx-backdrop';
    w.backdrop.style.zIndex = String(Number(p.style.zIndex) - 1);
    desktop.insertBefore(w.backdrop, p);
  } else if (!op.modal && w.backdrop) {
    w.backdrop.remove();
    w.backdrop = null;
  }
  if (w.backdrop) {
    w.backdrop.hidden = !op.visible;
    w.backdrop.style.zIndex = String(Number(p.style.zIndex) - 1);
  }
  if (op.texts && !w.texts) showTexts(w, op);
  if (!w.placed) placeInTab(w);
  if (shown) letGoSoon();
}
// A dialog made from a template has no page: its static texts are drawn where the template puts them.
function showTexts(w, op) {
  w.texts = createElement('div');
  w.texts.className = 'vx-dlg';
  if (op.pt > 0) w.texts.style.fontSize = `${op.pt}pt`;
  for (const t of op.texts) {
    const text = createElement('div');
    text.className = t.c ? 'vx-dlg-text vx-centred' : 'vx-dlg-text';
    text.textContent = t.t;
    text.style.left = `${t.x}px`;
    text.style.top = `${t.y}px`;
    text.style.width = `${t.w}px`;
    text.style.minHeight = `${t.h}px`;
    w.texts.appendChild(text);
  }
  w.client.replaceChildren(w.texts);
}
// ---- the browser tab is the screen ----
// A window the console shows for the first time over another one (a dialog over its owner) opens centred
// over it; a window is put within the tab (moved in, and made smaller when it is larger than the tab) when
// this page first shows it and when the tab changes size; a double click on a caption enlarges the window
// to the whole tab and gives it back its size after. What the page changes here it reports as a move and a
// resize, so the console keeps the same geometry. Geometry the console sends later is shown as it is:
// two tabs of different sizes never take turns moving a window.
function geometryOf(w) { return { x: w.info.x, y: w.info.y, w: w.info.w, h: w.info.h }; }
function ownerOf(w) {
  let owner = null;
  for (const o of windows.values()) {
    if (o === w || o.panel.hidden || !o.info || (o.info.z || 0) >= (w.info.z || 0)) continue;
    if (!owner || (o.info.z || 0) > (owner.info.z || 0)) owner = o;
  }
  return owner;
}
function setGeometry(w, g) {
  const was = geometryOf(w);
  const p = w.panel;
  p.style.left = `${g.x}px`; p.style.top = `${g.y}px`; p.style.width = `${g.w}px`; p.style.height = `${g.h}px`;
  if (g.x !== was.x || g.y !== was.y) send({ type: 'move', win: w.info.win, x: g.x, y: g.y });
  if (g.w !== was.w || g.h !== was.h) send({ type: 'resize', win: w.info.win, w: g.w, h: g.h });
  w.info = { ...w.info, ...g };
}
function fittedInTab(g) {
  const tw = Math.max(1, window.innerWidth); const th = Math.max(1, window.innerHeight);
  const out = { ...g, w: Math.min(g.w, tw), h: Math.min(g.h, th) };
  out.x = Math.max(0, Math.min(out.x, tw - out.w));
  out.y = Math.max(0, Math.min(out.y, th - out.h));
  return out;
}
function placeInTab(w) {
  if (w.panel.hidden || !(w.info.w > 0) || !(w.info.h > 0)) return;
  let g = geometryOf(w);
  if (w.enlarged) g = { x: 0, y: 0, w: window.innerWidth, h: window.innerHeight };
  else if (!w.placed) {
    const owner = ownerOf(w);
    if (owner) {
      const o = geometryOf(owner);
      g.x = Math.round(o.x + (o.w - g.w) / 2);
      g.y = Math.round(o.y + (o.h - g.h) / 2);
    }
  }
  w.placed = true;
  g = fittedInTab(g);
  const was = geometryOf(w);
  if (g.x !== was.x || g.y !== was.y || g.w !== was.w || g.h !== was.h) setGeometry(w, g);
}
function toggleEnlarged(winId) {
  const w = windows.get(winId);
  if (!w || w.info.modal || w.panel.classList.contains('vx-disabled')) return;
  if (w.enlarged) {
    const back = w.enlarged;
    w.enlarged = null;
    w.panel.classList.remove('vx-enlarged');
    setGeometry(w, fittedInTab(back));
  } else {
    w.enlarged = geometryOf(w);
    w.panel.classList.add('vx-enlarged');
    setGeometry(w, { x: 0, y: 0, w: window.innerWidth, h: window.innerHeight });
  }
}
window.vxMirror.enlarge = toggleEnlarged;
export function placeAllInTab() { for (const w of windows.values()) placeInTab(w); }

function windowGone(winId) {
  const w = windows.get(winId);
  if (!w) return;
  frontChanged = true;
  forget(w.client);
  for (const [id, kept] of aside) if (kept.win === winId) { aside.delete(id); forgetKept(kept.el); }
  leave(w.panel);
  if (w.backdrop) w.backdrop.remove();
  windows.delete(winId);
  releaseSheet(w);
  // What outlives the window in the page's own records would hold its whole tree, listeners and all: the size
  // watch and its pending report, and the focus the page noted in it.
  sizeWatcher.unobserve(w.panel);
  clearTimeout(resizeTimers.get(w.panel));
  resizeTimers.delete(w.panel);
  focusLeft(w.panel);
}
// A window or box that gave the focus back goes from the screen at once, but from the page only a while later:
// a screen reader told of the focus asks about the control it leaves (10 to 40 ms after, in Orca), and one that
// finds that control gone moves its place on its own, quietly, and then takes the focus it is told of for the
// place it has already (nothing said). So the panel lingers, stripped, until a second past the next focus
// elsewhere or the next window or box shown (the reader has moved on by then), and at most 15 s.
const lingering = new Set();
const LINGER_MS = 15000;
const LINGER_AFTER_MS = 1000;
// What a lingering window's elements keep: what a reader is told of them and how they are drawn.
const LINGER_KEEPS = /^(role|aria-.*|tabindex|style|class|type|hidden|disabled|alt|title|value|checked|src|colspan|rowspan|readonly|dir|lang)$/;
function leave(panel) {
  if (!panel.vxGaveFocusBack) { panel.remove(); return; }
  panel.vxGaveFocusBack = false;
  // Not hidden (that takes it out of what a reader is told at once): unseen, out of the flow, and no target of the
  // pointer. It no longer says which window or box it was, nor counts as a window or a box, nor is modal, and no
  // element in it keeps its id or another mark of the console's (a tab's panel, a row's key): a window that opens
  // meanwhile, the same wizard for another medium, is the only one that has them; from the next focus elsewhere or
  // the next window shown it is no dialog either.
  // Its box stays as it was (a browser that draws it anew, Firefox, makes its elements anew for a reader too, and the
  // control the reader leaves is gone), and its role until the reader has moved on (`letGoSoon`): Firefox makes an
  // element with a new role anew, with all in it.
  const s = panel.style;
  const box = getComputedStyle(panel);
  for (const name of ['display', 'position', 'overflow']) s.setProperty(name, box.getPropertyValue(name));
  panel.className = 'vx-win-gone';
  for (const name of ['aria-modal', 'data-win', 'data-box']) panel.removeAttribute(name);
  for (const el of panel.querySelectorAll('*')) {
    for (const name of el.getAttributeNames()) if (!LINGER_KEEPS.test(name)) el.removeAttribute(name);
  }
  s.opacity = '0';
  s.pointerEvents = 'none';
  lingering.add(panel);
  panel.vxLetGo = setTimeout(() => letGo(panel), LINGER_MS);
}
function letGo(panel) {
  clearTimeout(panel.vxLetGo);
  lingering.delete(panel);
  panel.remove();
}
function letGoSoon() {
  for (const panel of lingering) {
    if (panel.vxGoingSoon) continue;
    panel.vxGoingSoon = true;
    for (const name of ['role', 'aria-labelledby', 'aria-describedby']) panel.removeAttribute(name);
    clearTimeout(panel.vxLetGo);
    panel.vxLetGo = setTimeout(() => letGo(panel), LINGER_AFTER_MS);
  }
}
doc.addEventListener('focusin', (e) => {
  if (lingering.size && ![...lingering].some((panel) => panel.contains(e.target))) letGoSoon();
}, true);
// How many linger, and letting them go now (a test that counts the page's nodes).
window.vxMirror.lingering = () => lingering.size;
window.vxMirror.letGoLingering = () => { for (const panel of [...lingering]) letGo(panel); };
// A panel the user resized (its corner handle) reports the new size; sizes the console set do not echo.
const resizeTimers = new Map();
const sizeWatcher = new ResizeObserver((entries) => {
  for (const entry of entries) {
    const panel = entry.target;
    const w = windows.get(Number(panel.dataset.win));
    if (!w) continue;
    clearTimeout(resizeTimers.get(panel));
    resizeTimers.set(panel, setTimeout(() => {
      resizeTimers.delete(panel);
      const width = Math.round(panel.offsetWidth); const height = Math.round(panel.offsetHeight);
      if (windows.get(w.info.win) === w && (width !== w.info.w || height !== w.info.h) && width > 0 && height > 0) {
        send({ type: 'resize', win: w.info.win, w: width, h: height });
      }
    }, 150));
  }
});
function watchSize(w) { sizeWatcher.observe(w.panel); }
function dragToMove(handle, panel, winId) {
  handle.addEventListener('pointerdown', (e) => {
    if (e.button !== 0 || e.target.closest('button')) return;
    const startX = e.clientX; const startY = e.clientY;
    const left = panel.offsetLeft; const top = panel.offsetTop;
    handle.setPointerCapture(e.pointerId);
    const move = (m) => { panel.style.left = `${left + m.clientX - startX}px`; panel.style.top = `${top + m.clientY - startY}px`; };
    const up = () => {
      handle.removeEventListener('pointermove', move);
      handle.removeEventListener('pointerup', up);
      if (panel.offsetLeft !== left || panel.offsetTop !== top) send({ type: 'move', win: winId, x: panel.offsetLeft, y: panel.offsetTop });
    };
    handle.addEventListener('pointermove', move);
    handle.addEventListener('pointerup', up);
  });
}
function boxOp(op) {
  const before = boxes.get(op.box)?.panel.vxFocusBefore;
  boxGone(op.box);
  const backdrop = createElement('div');
  backdrop.className = 'vx-backdrop';
  const panel = createElement('div');
  panel.className = 'vx-win vx-msgbox';
  panel.dataset.box = String(op.box);
  const title = createElement('div');
  title.className = 'vx-title';
  const caption = createElement('span');
  caption.className = 'vx-caption';
  caption.textContent = op.caption;
  nameWindow(panel, 'dialog', caption, `vx-caption-b${op.box}`, true);
  title.appendChild(caption);
  const body = createElement('div');
  body.className = 'vx-box-body';
  const icon = createElement('div');
  icon.className = `vx-box-icon vx-icon-${op.icon}`;
  const text = createElement('div');
  text.className = 'vx-box-text';
  text.textContent = op.text;
  text.id = `vx-box-text-${op.box}`;
  describeBy(panel, text);
  body.append(icon, text);
  const buttons = createElement('div');
  buttons.className = 'vx-box-buttons';
  let first = null;
  for (const b of op.buttons) {
    const button = createElement('button');
    button.type = 'button';
    button.textContent = b.label || BOX_LABELS[b.id] || String(b.id);
    button.dataset.answer = String(b.id);
    button.addEventListener('click', () => send({ type: 'box', box: op.box, answer: b.id }));
    buttons.appendChild(button);
    if (!first || b.id === op.def) first = button;
  }
  panel.append(title, body, buttons);
  panel.addEventListener('keydown', (e) => {
    if (e.key === 'Escape' && op.dismiss) { e.preventDefault(); e.stopPropagation(); send({ type: 'box', box: op.box, answer: op.dismiss }); }
    if (e.key === 'Enter' && !(e.target instanceof HTMLButtonElement)) {
      e.preventDefault();
      e.stopPropagation();
      send({ type: 'box', box: op.box, answer: op.def || op.buttons[0]?.id || 1 });
    }
  });
  backdrop.style.zIndex = String(zNext += 2);
  panel.style.zIndex = String(zNext + 1);
  desktop.append(backdrop, panel);
  boxes.set(op.box, { panel, backdrop });
  frontChanged = true;
  letGoSoon();
  noteFocusBefore(panel, before);
  if (first) first.focus();
}
// A box takes the focus as it opens: what had it is noted first, to have it back when the box goes (a box made
// again in its place keeps the first one's).
function noteFocusBefore(panel, before) {
  const focused = before || activeElementOf.call(doc);
  if (focused && focused !== desktop && focused !== doc.body && !focused.closest('.vx-msgbox, .vx-filedlg')) {
    panel.vxFocusBefore = focused;
  }
}
function unfocusBox(id) {
  const b = boxes.get(id);
  const focused = activeElementOf.call(doc);
  if (b && focused && b.panel.contains(focused) && !giveFocusBack(b.panel)) focused.blur();
}
function boxGone(id) {
  const b = boxes.get(id);
  if (!b) return;
  leave(b.panel);
  b.backdrop.remove();
  boxes.delete(id);
  frontChanged = true;
}
// The open and save dialogs: the server's folders, browsed through the console (its files are there).
function fileErrorOp(op) { const b = boxes.get(op.box); if (b && b.error) b.error.textContent = op.text; }
function fileDialogTitle(op, panel) {
  const title = createElement('div');
  title.className = 'vx-title';
  const caption = createElement('span');
  caption.className = 'vx-caption';
  caption.textContent = op.title || (op.save ? 'Сохранить как' : 'Открыть');
  nameWindow(panel, 'dialog', caption, `vx-caption-b${op.box}`, true);
  title.appendChild(caption);
  return title;
}
// The folder shown and the button to its parent.
function fileDialogWhere(op, browse) {
  const parentOf = (dir) => dir.replace(/[^/]+\/$/, '') || '/';
  const where = createElement('div');
  where.className = 'vx-file-where';
  const up = createElement('button');
  up.type = 'button';
  up.className = 'vx-file-up';
  up.textContent = '↑';
  up.title = 'На уровень вверх';
  up.disabled = op.dir === '/';
  up.addEventListener('click', () => browse(parentOf(op.dir)));
  const dir = createElement('span');
  dir.className = 'vx-file-dir';
  dir.textContent = op.dir;
  where.append(up, dir);
  return where;
}
// The folder's entries: a folder opens with a click, a file goes into the name field, and is chosen with a
// double click. The keys work the list too: the arrows, Home and End choose an entry, Enter opens a folder or
// takes the file.
function fileDialogList(op, name, choose, browse) {
  const list = createElement('div');
  list.className = 'vx-file-list';
  if (!op.entries.length) {
    const empty = createElement('div');
    empty.className = 'vx-file-empty';
    empty.textContent = 'Папка пуста или недоступна';
    list.appendChild(empty);
    return list;
  }
  ownControl(list, 'listbox', 'Файлы');
  list.tabIndex = 0;
  const rows = [];
  let current = -1;
  const mark = (at) => {
    if (current >= 0) { rows[current].classList.remove('vx-current'); tellSelected(rows[current], false); }
    current = at;
    rows[at].classList.add('vx-current');
    tellSelected(rows[at], true);
    if (!op.entries[at].d) name.value = op.entries[at].n;
  };
  op.entries.forEach((entry, at) => {
    const row = createElement('div');
    row.className = entry.d ? 'vx-file-entry vx-file-folder' : 'vx-file-entry';
    ownControl(row, 'option');
    tellSelected(row, false);
    row.textContent = entry.d ? `${entry.n}/` : entry.n;
    row.addEventListener('click', () => {
      if (entry.d) { browse(op.dir + entry.n + '/'); return; }
      mark(at);
    });
    if (!entry.d) row.addEventListener('dblclick', () => { name.value = entry.n; choose(); });
    rows.push(row);
    list.appendChild(row);
  });
  const STEPS = { ArrowDown: 1, ArrowUp: -1, Home: -Infinity, End: Infinity };
  list.addEventListener('keydown', (e) => {
    if (e.key === 'Enter' && current >= 0) {
      e.preventDefault();
      e.stopPropagation();
      const entry = op.entries[current];
      if (entry.d) browse(op.dir + entry.n + '/'); else choose();
      return;
    }
    const step = STEPS[e.key];
    if (step === undefined || e.ctrlKey || e.altKey || e.shiftKey) return;
    e.preventDefault();
    mark(Math.max(0, Math.min(rows.length - 1, current < 0 && step > 0 && step !== Infinity ? 0 : current + step)));
    rows[current].scrollIntoView({ block: 'nearest' });
  });
  return list;
}
function fileDialogFilters(op, browse) {
  const filters = createElement('select');
  filters.className = 'vx-file-filter';
  ownControl(filters, null, 'Тип файлов');
  op.filters.forEach((f, i) => {
    const o = createElement('option');
    o.value = String(i + 1);
    o.textContent = f;
    filters.appendChild(o);
  });
  filters.value = String(op.filter);
  filters.hidden = op.filters.length === 0;
  filters.addEventListener('change', () => browse(op.dir, Number(filters.value)));
  return filters;
}
function fileOp(op) {
  const typed = boxes.get(op.box)?.name?.value;
  const before = boxes.get(op.box)?.panel.vxFocusBefore;
  boxGone(op.box);
  const backdrop = createElement('div');
  backdrop.className = 'vx-backdrop';
  const panel = createElement('div');
  panel.className = 'vx-win vx-filedlg';
  panel.dataset.box = String(op.box);
  const browse = (dir, filter) => send({ type: 'file', box: op.box, answer: 3, value: dir, index: filter || op.filter });

  const name = createElement('input');
  name.type = 'text';
  name.className = 'vx-file-name';
  name.value = typed !== undefined ? typed : op.name;
  const choose = () => {
    const v = name.value.trim();
    if (!v) return;
    send({ type: 'file', box: op.box, answer: 1, value: v.startsWith('/') ? v : op.dir + v });
  };
  const nameRow = createElement('label');
  nameRow.className = 'vx-file-namerow';
  nameRow.append('Имя файла:', name);
  const error = createElement('div');
  error.className = 'vx-file-error';
  const body = createElement('div');
  body.className = 'vx-box-body vx-file-body';
  body.append(fileDialogWhere(op, browse), fileDialogList(op, name, choose, browse), nameRow, fileDialogFilters(op, browse), error);

  const buttons = createElement('div');
  buttons.className = 'vx-box-buttons';
  const ok = createElement('button');
  ok.type = 'button';
  ok.className = 'vx-file-ok';
  ok.textContent = op.save ? 'Сохранить' : 'Открыть';
  ok.addEventListener('click', choose);
  const cancel = createElement('button');
  cancel.type = 'button';
  cancel.textContent = 'Отмена';
  cancel.addEventListener('click', () => send({ type: 'file', box: op.box, answer: 2 }));
  buttons.append(ok, cancel);
  panel.append(fileDialogTitle(op, panel), body, buttons);
  panel.addEventListener('keydown', (e) => {
    if (e.key === 'Escape') { e.preventDefault(); e.stopPropagation(); cancel.click(); }
    if (e.key === 'Enter' && e.target === name) { e.preventDefault(); e.stopPropagation(); choose(); }
  });
  backdrop.style.zIndex = String(zNext += 2);
  panel.style.zIndex = String(zNext + 1);
  desktop.append(backdrop, panel);
  boxes.set(op.box, { panel, backdrop, error, name });
  frontChanged = true;
  letGoSoon();
  noteFocusBefore(panel, before);
  name.focus();
}
// ---- the front window holds the keyboard ----
// A message box or file dialog is in front of everything; otherwise the topmost modal window (one whose
// owner the console disabled while it runs) is in front of the windows below it. The windows behind the
// front one take no focus, no typing and no clicks, so that the page never shows in a field what the console
// did not take: the front window's backdrop takes the pointer, and focus that lands behind it is sent back to
// the front window. They are marked by a property rather than made `inert`: inert restyles every element
// below it, which on the main window with a thousand terminal rows is tens of milliseconds at every dialog's
// opening and closing. When the focus is not in the front window it moves there (a dialog opened with the
// mouse hears Esc at once), Tab and Shift+Tab go round inside it, and when it goes the focus goes back.
let frontChanged = false;
function frontPanel() {
  let top = null;
  let topZ = -Infinity;
  for (const b of boxes.values()) {
    const z = Number(b.panel.style.zIndex);
    if (z > topZ) { top = b.panel; topZ = z; }
  }
  if (top) return top;
  for (const w of windows.values()) {
    if (w.panel.hidden || !w.info.modal) continue;
    const z = Number(w.panel.style.zIndex);
    if (z > topZ) { top = w.panel; topZ = z; }
  }
  return top;
}
function holdKeyboard() {
  frontChanged = false;
  const was = front;
  putInFront(frontPanel());
  const focused = activeElementOf.call(doc);
  // What had the focus when a window came to the front gets it back when that window goes.
  if (front && front !== was && !front.vxFocusBefore && focused && focused !== desktop && !front.contains(focused)) {
    front.vxFocusBefore = focused;
  }
  const frontZ = front ? Number(front.style.zIndex) : -Infinity;
  const boxInFront = !!front && front.dataset.box !== undefined;
  for (const w of windows.values()) {
    w.panel.vxBehind = !!front && w.panel !== front && (boxInFront || Number(w.panel.style.zIndex) < frontZ);
  }
  for (const b of boxes.values()) b.panel.vxBehind = b.panel !== front;
  if (was && was !== front && !was.isConnected && was.vxFocusBefore) {
    const back = was.vxFocusBefore;
    was.vxFocusBefore = null;
    if (back.isConnected && !isBehind(back) && (!front || front.contains(back))) back.focus({ preventScroll: true });
  }
  if (!front) return;
  const now = activeElementOf.call(doc);
  if (now && front.contains(now)) return;
  const stops = boxInFront ? tabStops(front) : pageControls(front);
  focusOn((!boxInFront && focusTarget(front, stops)) || firstControl(stops) || front);
}
// A window takes the focus on its first control; a tabbed one on the first control after its tab strip, the page
// the strip shows (the strip is a Shift+Tab away), as a desktop's tabbed dialog opens. A screen reader tells the
// window a focus enters, with its title, but none around a tab (Orca never does): a window opened on its strip
// would be said without its title.
function firstControl(stops) {
  return stops.find((el) => el.getAttribute('role') !== 'tablist') || stops[0];
}
// Whether the element lies in a window behind the front one.
function isBehind(el) {
  if (!front) return false;
  for (const w of windows.values()) if (w.panel.vxBehind && w.panel.contains(el)) return true;
  for (const b of boxes.values()) if (b.panel.vxBehind && b.panel.contains(el)) return true;
  return false;
}
// Focus that reaches a window behind the front one goes back to where it was in the front window.
export function keepFocusInFront(target) {
  if (!front || !front.isConnected || !isBehind(target)) return false;
  const back = front.vxLastFocus;
  if (back && back.isConnected && front.contains(back)) back.focus({ preventScroll: true });
  else focusOn((front.dataset.box !== undefined ? tabStops(front)[0] : null) || front);
  return true;
}
window.vxMirror.front = () => front;

// ---- a window that goes gives the focus back first ----
// A screen reader told of a focus whose element was taken out just before says nothing: a window or box that
// goes hands the focus to where it was before it came, before the batch takes it out (a batch that then takes
// that element too leaves the rest to keepFocus). The window goes in that batch: it no longer holds the keys.
function giveFocusBack(panel) {
  const back = panel.vxFocusBefore;
  if (!back || !back.isConnected || panel.contains(back) || !isTabStop(back)) return false;
  const was = front;
  putInFront(null);
  try { back.focus({ preventScroll: true }); } finally { putInFront(was); }
  panel.vxGaveFocusBack = activeElementOf.call(doc) === back;
  return panel.vxGaveFocusBack;
}
function focusBackFrom(winId) {
  const w = windows.get(winId);
  const focused = activeElementOf.call(doc);
  if (w && focused && w.panel.contains(focused)) giveFocusBack(w.panel);
}
// A full state replaces every window and box, and with them every element the page knows.
function fullOp() {
  for (const id of [...windows.keys()]) windowGone(id);
  for (const id of [...boxes.keys()]) boxGone(id);
  nodes.clear();
  aside.clear();
}
// A window's page; a page that comes before its window has one made for it.
function pageOp(op) {
  const w = windows.get(op.win) || panelFor({ win: op.win, title: '', x: 0, y: 0, w: 400, h: 300, visible: true, enabled: true });
  putPage(w.client, op.node, op.win);
}
onOps({
  full: fullOp, page: pageOp, win: windowOp, winGone: (op) => windowGone(op.win), box: boxOp, file: fileOp,
  fileError: fileErrorOp, boxGone: (op) => boxGone(op.box),
});
// A box that goes gives up the focus before anything changes: the browser brings the page's style up to
// date when the focus moves, which in the middle of a batch was a style pass over all that the batch had
// changed so far (2 to 30 ms on adding a terminal, where the question box goes with the new row).
atBatch('opening', (op) => {
  if (op.op === 'boxGone') unfocusBox(op.box);
  if (op.op === 'winGone') focusBackFrom(op.win);
});
atBatch('front', () => { if (frontChanged) holdKeyboard(); });
