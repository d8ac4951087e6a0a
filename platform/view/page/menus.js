// Menus: a context menu opened at the pointer of the right click that asked for it, and an open menu holding the
// focus, its keys going to the element that opened it and the focus going back there when it closes.
// Owns: the menus opened, closed and to place in this batch.
// Needs: input.js's `contextPoint`; focus.js's stops; names.js's texts.
// Tells the others: `menuToggled`, `menuMoves`, `menuHolding`; the batch steps `menusPlaced`, `menusClosed`,
//   `menusOpened`.

import { activeElementOf, atBatch, desktop, doc, STATE, windows } from './dom.js';
import { isTabStop, keyboardPanel, refocus } from './focus.js';
import { contextPoint } from './input.js';
import { labelText, ownText } from './names.js';
import { windowOf } from './tree.js';

// ---- context menus open at the pointer ----
// A context menu the console opens for the page's last right click is put where the pointer was, kept
// inside the window (turned to the left or upwards where the room ends there, as on a desktop). A menu button's menu and a
// submenu keep the places their style sheets give them.
const menusToPlace = new Set();
const PLACED = ['position', 'left', 'top', 'right', 'bottom', 'margin', 'z-index'];
function isContextMenu(el) {
  if (el.localName !== 'menu' && el.localName !== 'popup') return false;
  const parent = el.parentElement;
  return !!parent && parent.localName !== 'li' && !parent.closest('button');
}
export function menuToggled(el, open) {
  if (el.localName === 'menu') menusToggled.add(el);
  if (!isContextMenu(el)) return;
  if (open) { if (contextPoint && windowOf(el) === contextPoint.win) menusToPlace.add(el); return; }
  menusToPlace.delete(el);
  if (el.vxPlaced) { el.vxPlaced = false; for (const name of PLACED) el.style.removeProperty(name); }
}
function placeMenus() {
  for (const el of menusToPlace) {
    if (!el.isConnected || !(el.vxState & STATE.popup) || !contextPoint) continue;
    const w = windows.get(windowOf(el));
    if (!w) continue;
    const s = el.style;
    s.setProperty('position', 'fixed');
    s.setProperty('right', 'auto');
    s.setProperty('bottom', 'auto');
    s.setProperty('margin', '0');
    s.setProperty('z-index', '1000');
    s.setProperty('left', '0px');
    s.setProperty('top', '0px');
    el.vxPlaced = true;
    const room = w.client.getBoundingClientRect();
    const box = el.getBoundingClientRect();
    let x = contextPoint.x; let y = contextPoint.y;
    if (x + box.width > room.right) x = Math.max(room.left, Math.min(x, room.right) - box.width);
    if (y + box.height > room.bottom) y = Math.max(room.top, Math.min(y, room.bottom) - box.height);
    // A fixed box is placed against the viewport unless an ancestor makes its own frame: the offset
    // measured at 0,0 is that frame's.
    s.setProperty('left', `${Math.round(x - box.left)}px`);
    s.setProperty('top', `${Math.round(y - box.top)}px`);
  }
  menusToPlace.clear();
}

// ---- menus hold the focus while open ----
// As a desktop's menu does, an open menu has the keyboard, however it was opened: the focus moves into it (onto
// its current item, or the menu itself before the first arrow chooses one), so a screen reader says the menu and
// each item the arrows reach; the keys still go to the console as keys of the element that opened it (its menu
// takes them there first). When it closes, the focus goes back to that element before anything else moves it
// (the window an item opens notes that element as the one to give the focus back to).
const menusToggled = new Set();  // menus opened or closed by the batch
export const menuMoves = new Set();  // menu items made current by the batch
// The open menu that holds the focus of `el`, when one does.
export function menuHolding(el) {
  for (let m = el && el.closest ? el.closest('menu') : null; m; m = m.parentElement && m.parentElement.closest('menu')) {
    if (m.vxOpener && (m.vxState & STATE.popup)) return m;
  }
  return null;
}
function menuFocusBack() {
  for (const menu of menusToggled) {
    if (menu.vxState & STATE.popup) continue;
    const back = menu.vxOpener;
    menu.vxOpener = null;
    if (!back || !menu.contains(activeElementOf.call(doc))) continue;
    if (back.isConnected && isTabStop(back)) back.focus({ preventScroll: true });
    else { const panel = keyboardPanel(); if (panel) refocus(panel); }
  }
}
function menuFocusIn() {
  const focused = activeElementOf.call(doc);
  for (const menu of menusToggled) {
    if (!menu.isConnected || !(menu.vxState & STATE.popup) || menu.vxOpener || !menu.querySelector(':scope > li')) continue;
    const win = menu.closest('.vx-win');
    if (!focused || focused === desktop || menu.contains(focused) || !win || !win.contains(focused)) continue;
    menu.vxOpener = focused;
    if (!menu.hasAttribute('aria-label') || menu.vxNamed) {
      const name = labelText(focused.getAttribute('aria-label') || focused.getAttribute('title') || '') ||
        (focused.localName === 'button' ? labelText(ownText(focused)) : '') ||
        labelText(win.querySelector(':scope > .vx-title > .vx-caption')?.textContent || '');
      menu.setAttribute('aria-label', name);
      menu.vxNamed = true;
    }
    menuMoves.add(menu);
  }
  menusToggled.clear();
  for (const el of menuMoves) {
    const menu = el.localName === 'menu' ? el : el.parentElement;
    if (!menu || !menu.vxOpener || !(menu.vxState & STATE.popup) || !menu.isConnected) continue;
    const now = activeElementOf.call(doc);
    if (now !== menu.vxOpener && !menu.contains(now)) continue;
    (menu.querySelector(':scope > li.vx-current') || menu).focus({ preventScroll: true });
  }
  menuMoves.clear();
}
atBatch('menusPlaced', () => { if (menusToPlace.size) placeMenus(); });
atBatch('menusClosed', () => { if (menusToggled.size) menuFocusBack(); });
atBatch('menusOpened', () => { if (menusToggled.size || menuMoves.size) menuFocusIn(); });
