// Menus: a context menu opened at the pointer of the right click that asked for it, and an open menu holding the
// focus, its keys going to the element that opened it and the focus going back there when it closes.
// Layer 4: imports the core and focus.js and names.js of layer 3.
// Owns: the point of the last context menu asked for (`contextPoint`, which input.js notes), the menus opened,
//   closed and to place in this batch, the mark of the menu that holds the focus (`vxOpener`), the menus closed
//   that linger unseen for a screen reader.
// Needs: tree.js's states shown (dom.js's `onStates`: a menu opened or closed, an item made current);
//   focus.js's stops; names.js to name a menu that takes the focus.
// Tells the others: `noteContextPoint`; the batch steps `menusPlaced`, `menusClosed`, `menusOpened`.

import { activeElementOf, atBatch, desktop, doc, onStates, STATE, windows } from './dom.js';
import { isTabStop, keyboardPanel, refocus } from './focus.js';
import { nameMenu, tellMenuShown } from './names.js';
import { windowOf } from './tree.js';

// ---- context menus open at the pointer ----
// A context menu the console opens for the page's last right click is put where the pointer was, kept
// inside the window (turned to the left or upwards where the room ends there, as on a desktop). A menu button's menu and a
// submenu keep the places their style sheets give them.
let contextPoint = null;  // { x, y, win } of the last right click (or Menu key) this page sent
export function noteContextPoint(point) { contextPoint = point; }
const menusToPlace = new Set();
const PLACED = ['position', 'left', 'top', 'right', 'bottom', 'margin', 'z-index'];
function isContextMenu(el) {
  if (el.localName !== 'menu' && el.localName !== 'popup') return false;
  const parent = el.parentElement;
  return !!parent && parent.localName !== 'li' && !parent.closest('button');
}
function menuToggled(el, open) {
  if (el.localName === 'menu') tellMenuShown(el, open);
  if (open) letMenuGo(el);
  else if (el.contains(activeElementOf.call(doc))) lingerMenu(el);
  if (el.localName === 'menu') menusToggled.add(el);
  if (!isContextMenu(el)) return;
  if (open) { if (contextPoint && windowOf(el) === contextPoint.win) menusToPlace.add(el); return; }
  menusToPlace.delete(el);
  if (el.vxPlaced && !menusLingering.has(el)) unplace(el);
}
function unplace(el) {
  el.vxPlaced = false;
  for (const name of PLACED) el.style.removeProperty(name);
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
// focus.js's `menuHolding` finds the open menu that holds the focus by its opener.
const menusToggled = new Set();  // menus opened or closed by the batch
const menuMoves = new Set();  // menu items made current by the batch
// A submenu gives it back to its item while its menu stays open, else to what opened that menu (the menu pattern).
const isMenuItem = (el) => el.localName === 'li' && !!el.parentElement && el.parentElement.localName === 'menu';
function menuFocusBack() {
  for (const menu of menusToggled) {
    if (menu.vxState & STATE.popup) continue;
    let back = menu.vxOpener;
    menu.vxOpener = null;
    if (!back || !menu.contains(activeElementOf.call(doc))) continue;
    while (back && isMenuItem(back) && !(back.parentElement.vxState & STATE.popup)) back = back.parentElement.vxOpener;
    if (!back) continue;
    givingFocusBack = true;
    try {
      if (back.isConnected && (isTabStop(back) || isMenuItem(back))) back.focus({ preventScroll: true });
      else { const panel = keyboardPanel(); if (panel) refocus(panel); }
    } finally {
      givingFocusBack = false;
    }
  }
}
// A menu that closes with the focus in it stays in what a screen reader is told a while, unseen, as a window that
// goes does (windows.js's `leave`): a reader asks about the item it leaves just after it is told of the focus, and
// one that finds the item's menu gone moves its place to the nearest control quietly (a menu button's own button,
// where the focus goes back) and says nothing. It goes a second past the next focus elsewhere (after the one it
// gives back), when it opens again, and at most 15 s after. It lingers from the moment it is shown closed, before
// the focus moves, and keeps the box it had open (shown, placed where it was): a browser that draws it anew (Firefox,
// for a change of its display or position) takes its items out of what a reader is told, and puts new ones in.
const menusLingering = new Set();
let givingFocusBack = false;
function lingerMenu(menu) {
  if (menusLingering.has(menu)) return;
  // An open menu is a block placed absolutely (mirror.css), or where placeMenus put it (its own style, kept).
  const s = menu.style;
  menu.vxLingered = [];
  for (const [name, value] of [['display', 'block'], ['position', 'absolute'], ['opacity', '0'], ['pointer-events', 'none']]) {
    if (s.getPropertyValue(name)) continue;
    s.setProperty(name, value);
    menu.vxLingered.push(name);
  }
  menusLingering.add(menu);
  clearTimeout(menu.vxLetGo);
  menu.vxGoingSoon = false;
  menu.vxLetGo = setTimeout(() => letMenuGo(menu), 15000);
}
function letMenuGo(menu) {
  if (!menusLingering.delete(menu)) return;
  clearTimeout(menu.vxLetGo);
  for (const name of menu.vxLingered) menu.style.removeProperty(name);
  menu.vxLingered = null;
  if (menu.vxPlaced && !(menu.vxState & STATE.popup)) unplace(menu);
}
doc.addEventListener('focusin', (e) => {
  if (givingFocusBack) return;
  for (const menu of menusLingering) {
    if (menu.vxGoingSoon || menu.contains(e.target)) continue;
    menu.vxGoingSoon = true;
    clearTimeout(menu.vxLetGo);
    menu.vxLetGo = setTimeout(() => letMenuGo(menu), 1000);
  }
}, true);
function menuFocusIn() {
  const focused = activeElementOf.call(doc);
  for (const menu of menusToggled) {
    if (!menu.isConnected || !(menu.vxState & STATE.popup) || menu.vxOpener || !menu.querySelector(':scope > li')) continue;
    const win = menu.closest('.vx-win');
    if (!focused || focused === desktop || menu.contains(focused) || !win || !win.contains(focused)) continue;
    menu.vxOpener = focused;
    nameMenu(menu, focused);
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
// A menu opened or closed, and a menu's item made current, as tree.js shows their states.
onStates((el, bits, was, fresh) => {
  if (!fresh && (was ^ bits) & STATE.popup) menuToggled(el, (bits & STATE.popup) !== 0);
  if ((bits & STATE.current) && ((fresh ? bits : was ^ bits) & STATE.current) && el.localName === 'li') menuMoves.add(el);
});
atBatch('menusPlaced', () => { if (menusToPlace.size) placeMenus(); });
atBatch('menusClosed', () => { if (menusToggled.size) menuFocusBack(); });
atBatch('menusOpened', () => { if (menusToggled.size || menuMoves.size) menuFocusIn(); });
