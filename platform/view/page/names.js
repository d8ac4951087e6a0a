// What a screen reader is told: roles (check boxes, tabs, lists, menus, grids), the states that go with them
// (selected, checked, unavailable), a name for every control by one rule, the current item of a list, grid or strip
// pointed at, a list's rows owned by groups of its own, pictures named by their tooltips (a row described by
// those at its head); and the roles and names of the page's own windows and controls.
// Every role and aria- attribute the page writes is written here.
// Layer 3, a concern: imports dom.js only.
// Owns: the controls, tabs, menus, pictures, rows, lists and choices still to name, own or point at in this batch;
//   each list's groups of rows (`vx-rows`, its last children: tree.js keeps them last).
// Needs: dom.js's state bits; tree.js's attributes, elements and states, told through dom.js's hooks (`onAttrs`:
//   type, panel, titleid, title, id, hidden; `onNode`, `onChange`, `onStates`).
// Tells the others: `nameMenu`, `tellMenuShown` (menus.js), `nameWindow`, `tellModal`, `describeBy`, `ownControl`,
//   `tellSelected` (windows.js); the batch step `names`.

import { atBatch, createElement, NATIVE_CONTROLS, NATIVELY_FOCUSABLE, onAttrs, onChange, onNode, onStates, STATE } from './dom.js';

// ---- names and roles: what a screen reader tells of the page ----
// The engine's check boxes and radio buttons are buttons with a type: they are told as check boxes and radio
// buttons, checked or not. Every control is named by one rule, so that no page has to name its own: a control
// the browser can name (its text, its title, a label around it) keeps that name; otherwise a picture button is
// named by its tooltip (the popup its titleid names), a field by the label element for it in its window, else
// by the text just before it (climbing out of the boxes that hold nothing else), by the cell before its own in a
// table row or by its column's heading; a check box without text by the text after it, else by the other cells
// of its row; a list widget as a field is. The names are given at the end of the batch that built the control,
// when the texts around it are there too; a name the page gives itself (aria-label) stays.
const CHECK_ROLES = new Map([['checkbox', 'checkbox'], ['radio', 'radio']]);
function setCheckRole(el, type) {
  const role = type ? CHECK_ROLES.get(String(type).toLowerCase()) : undefined;
  if (role) {
    el.setAttribute('role', role);
    el.setAttribute('aria-checked', ((el.vxState || 0) & STATE.checked) ? 'true' : 'false');
  } else if (el.vxCheckRole) {
    el.removeAttribute('role');
    el.removeAttribute('aria-checked');
  }
  el.vxCheckRole = !!role;
}
// What the page's own elements are, told as a desktop's controls are: a tab strip (the parent of the elements
// that name a panel) is a tablist of tabs, a list widget a listbox of options, a menu a menu of items (an item
// that holds a menu opens it, an empty caption between items separates them). The chosen tab and the current
// item are selected (setState), a disabled item is disabled. Each is set once, when the element is made.
const newTabs = new Set();
function makeTab(el) {
  el.setAttribute('role', 'tab');
  el.vxChoice = true;
  if ((el.vxState || 0) & STATE.current) el.setAttribute('aria-selected', 'true');
  newTabs.add(el);
}
// A strip is one focus stop: it is named by the text before it, else by its window's caption, unless the page
// names it.
function listTabs() {
  for (const tab of newTabs) {
    const strip = tab.parentElement;
    if (!strip || strip.getAttribute('role') === 'tablist') continue;
    strip.setAttribute('role', 'tablist');
    choiceHolders.add(strip);
    if (strip.hasAttribute('aria-label') || strip.hasAttribute('aria-labelledby')) continue;
    const name = nearbyLabel(strip);
    if (name) strip.setAttribute('aria-label', name);
    else if (strip.closest('.vx-win')) strip.setAttribute('aria-labelledby', captionIdOf(strip.closest('.vx-win')));
  }
  newTabs.clear();
}
function captionIdOf(panel) {
  const caption = panel.querySelector(':scope > .vx-title > .vx-caption');
  return caption ? caption.id : '';
}
// Menu items take the focus while their menu is open (see "menus hold the focus"), never with Tab. A menu made, or
// changed in place (its items, or an item's submenu), takes its roles at the batch's step `names`. Each item says
// its place among the menu's items, as a desktop menu's does: the separators between them are no items, and a
// reader left to count would count them in some engines and not in others.
const menusToRole = new Set();
function makeMenu(menu) {
  if (menu.getAttribute('role') !== 'menu') menu.setAttribute('role', 'menu');
  if (!menu.hasAttribute('tabindex')) menu.tabIndex = -1;
  // A menu button (the engine's button that holds its menu) says that it opens one, and whether it is open
  // (`tellMenuShown`), as the menu button pattern's button does.
  const button = menu.parentElement;
  if (button && button.localName === 'button' && !button.hasAttribute('aria-haspopup')) {
    button.setAttribute('aria-haspopup', 'menu');
    button.setAttribute('aria-expanded', (menu.vxState || 0) & STATE.popup ? 'true' : 'false');
  }
  const items = [];
  for (const kid of menu.children) {
    const role = kid.localName === 'li' ? 'menuitem' : kid.localName === 'caption' ? 'separator' : null;
    if (!role) continue;
    if (kid.getAttribute('role') !== role) kid.setAttribute('role', role);
    if (role !== 'menuitem') continue;
    if (!kid.hasAttribute('tabindex')) kid.tabIndex = -1;
    if (kid.querySelector(':scope > menu') && !kid.hasAttribute('aria-haspopup')) kid.setAttribute('aria-haspopup', 'menu');
    if (!kid.hidden) items.push(kid);
  }
  tellPlaces(items);
}
// Each element's place among the items ("3 of 10"), written only where it differs.
function tellPlaces(items) {
  const size = String(items.length);
  items.forEach((item, at) => {
    const place = String(at + 1);
    if (item.getAttribute('aria-posinset') !== place) item.setAttribute('aria-posinset', place);
    if (item.getAttribute('aria-setsize') !== size) item.setAttribute('aria-setsize', size);
  });
}
// A table the console lets take the keyboard (a selectable grid) is a grid of rows, named by its heading row,
// else as a field is; its current row is selected. One with neither is not named by its window's caption: the
// focus that opens the window on it would have the window's title said twice, as the dialog's and as the grid's.
function makeGrid(table) {
  table.vxGrid = true;
  table.setAttribute('role', 'grid');
  toName.add(table);
  choiceHolders.add(table);
}
function gridName(table) {
  const head = table.rows[0];
  if (head && head.cells.length && [...head.cells].every((c) => c.localName === 'th')) {
    const t = labelText(head.textContent);
    if (t) return t;
  }
  return labelFor(table) || nearbyLabel(table);
}
// A focused list, grid or tab strip keeps the focus while its current row or tab moves (the keys go to it): it
// names that one as its active descendant, so a screen reader says each move. Told at the end of the batch, when
// the rows it built stand in their lists (`pointChoices`); a list of a thousand rows points at one. A grid's row
// that holds a check box is pointed at by its box, as the grid pattern puts the focus on the one control of a
// cell: the row says whether its option is on (a row can carry no checked state of its own) and its name, with
// the row selected around it.
const movedChoices = new Set();  // rows and tabs whose current state changed
const choiceHolders = new Set();  // lists, grids and strips to point at their current one again
function currentMoved(el) {
  const tag = el.localName;
  // A menu's item made current takes the focus itself (menus.js).
  if (tag === 'li') return;
  if (tag === 'tr' || el.vxChoice) movedChoices.add(el);
}
function holderOf(el) {
  const parent = el.parentElement;
  if (!parent) return null;
  if (el.localName === 'tr') {
    const table = el.closest('table');
    return table && table.vxGrid ? table : null;
  }
  return parent.localName === 'widget' || parent.getAttribute('role') === 'tablist' ? parent : null;
}
function currentOf(holder) {
  if (holder.localName === 'table') return holder.querySelector(':scope > tr.vx-current, :scope > * > tr.vx-current');
  return holder.querySelector(':scope > vx-option.vx-current, :scope > .vx-current[panel]');
}
function pointChoices() {
  for (const el of movedChoices) {
    const holder = el.isConnected ? holderOf(el) : null;
    if (holder) choiceHolders.add(holder);
  }
  movedChoices.clear();
  for (const holder of choiceHolders) if (holder.isConnected) pointAt(holder, currentOf(holder));
  choiceHolders.clear();
}
function pointAt(holder, item) {
  const was = holder.vxPointed || null;
  if (was === item) return;
  if (holder.vxGrid) {
    if (was) was.removeAttribute('aria-selected');
    if (item) item.setAttribute('aria-selected', 'true');
  }
  holder.vxPointed = item;
  if (item && holder.vxGrid) {
    const box = item.querySelector(':scope > td button[role="checkbox"]');
    if (box) item = box; else nameRowByCells(item);
  }
  if ('ariaActiveDescendantElement' in holder) {
    holder.ariaActiveDescendantElement = item;
  } else if (item) {
    if (!item.id) item.id = `vx-item-${item.vxId}`;
    holder.setAttribute('aria-activedescendant', item.id);
  } else {
    holder.removeAttribute('aria-activedescendant');
  }
}
// A list's rows are owned by groups of the list's own, its last children (`vx-rows`, role `group`, drawn as
// nothing: mirror.css), each naming the next ROWS_PER_GROUP rows by id, in order. Chromium tells a reader of a
// change of a row's state (selected, its description) by sending the row's container again with all it holds: a
// list's thousand rows for every row made current when the rows are the list's own children, one group's reference
// list when they are owned. And it takes the rows a group owns in a time that grows with the square of their
// number (a thousand rows owned by one group: a first display four times as slow as with none owned), so each
// group owns a few. A row says its place among all the list's rows ("3 of 1024": `aria-posinset`, `aria-setsize`),
// not among its group's. A hidden row is no row of the list (the page does not draw it): it is neither owned nor
// counted. The groups' lists and the places are written again when the list's rows change (a row made, put in,
// taken out, hidden or shown, or its id changed), each only where it differs. The ids are the page's own
// (`vx-row-N`, never used twice) unless the console gave the row one.
const ROWS_PER_GROUP = 32;
const listsToOwn = new Set();
const newRows = new Set();  // rows made, or whose id changed, in this batch
let rowIds = 0;
function ownRows() {
  for (const list of listsToOwn) {
    if (!list.isConnected || list.getAttribute('role') !== 'listbox') continue;
    // The groups stand last (tree.js keeps them there); the list's rows before them.
    const groups = [];
    for (let g = list.lastElementChild; g && g.localName === 'vx-rows'; g = g.previousElementSibling) groups.push(g);
    groups.reverse();
    const end = groups.length ? groups[0] : null;
    const rows = [];
    for (let row = list.firstElementChild; row !== end; row = row.nextElementSibling) {
      if (row.localName !== 'vx-option') continue;
      if (row.hasAttribute('hidden')) {
        if (row.hasAttribute('aria-posinset')) { row.removeAttribute('aria-posinset'); row.removeAttribute('aria-setsize'); }
        continue;
      }
      if (!row.id) row.id = `vx-row-${++rowIds}`;
      rows.push(row);
    }
    const need = Math.ceil(rows.length / ROWS_PER_GROUP);
    while (groups.length > need) groups.pop().remove();
    while (groups.length < need) {
      const group = createElement('vx-rows');
      group.setAttribute('role', 'group');
      list.appendChild(group);
      groups.push(group);
    }
    for (let g = 0; g < need; ++g) {
      let ids = '';
      const last = Math.min(rows.length, (g + 1) * ROWS_PER_GROUP);
      for (let at = g * ROWS_PER_GROUP; at < last; ++at) ids += ids ? ` ${rows[at].id}` : rows[at].id;
      if (groups[g].getAttribute('aria-owns') !== ids) groups[g].setAttribute('aria-owns', ids);
    }
    tellPlaces(rows);
  }
  listsToOwn.clear();
}
function rowsChanged(list) { if (list && list.localName === 'widget') listsToOwn.add(list); }
// A grid's row pointed at is named by its cells: Firefox gives a row no name from its content, and a reader
// there said only its place. Its cells by reference, so the name follows what they show; only the pointed row
// is named, the one a reader says (a grid of a thousand rows names one).
function nameRowByCells(row) {
  if (row.vxNamed === undefined && (row.hasAttribute('aria-label') || row.hasAttribute('aria-labelledby'))) return;
  const ids = [];
  for (const cell of row.cells) {
    if (cell.getAttribute('aria-hidden') === 'true' || !labelText(cell.textContent)) continue;
    if (!cell.id) cell.id = `vx-cell-${cell.vxId}`;
    ids.push(cell.id);
  }
  row.setAttribute('aria-labelledby', ids.join(' '));
  row.vxNamed = true;
}
// Pictures with a tooltip (a row's platform and configuration) say the tooltip's text, in the page's language,
// rather than their title, a word of the markup; one whose tooltip the page lacks is silent. A picture that says
// what it shows in its own alt keeps it. The pictures at the head of a list's or grid's row would be said before
// what the row is (its MAC, its name): they are out of the accessibility tree there (an empty alt is not enough:
// Firefox names a row by its pictures' titles then, "X86 config 00:1A:..."), and the row is described by their
// texts instead, said after its name: one description as text, no reference to each picture (a list of a thousand
// rows gets one attribute a row, not an id and a reference a picture).
const picturesToName = new Set();
const rowsToDescribe = new Set();  // rows described before whose pictures changed or went
function namePictures() {
  const tips = new Map();  // window -> tooltip id -> text: a thousand rows name their pictures from a few tooltips
  const panels = new Map();  // list or table -> its window: its rows' pictures look their tooltips up there
  const rows = new Map();  // row -> its pictures' texts in the order they were made in this batch
  for (const img of picturesToName) {
    if (!img.isConnected || (img.hasAttribute('alt') && !img.vxAlt)) continue;
    const id = img.getAttribute('titleid');
    if (!id) continue;
    const row = img.closest('vx-option, tr');
    let panel;
    if (row) {
      panel = panels.get(row.parentElement);
      if (!panel) panels.set(row.parentElement, panel = panelOf(row));
    } else {
      panel = panelOf(img);
    }
    let known = tips.get(panel);
    if (!known) tips.set(panel, known = new Map());
    let text = known.get(id);
    if (text === undefined) {
      const tip = panel.querySelector(`[id="${CSS.escape(id)}"]`);
      text = tip && tip.localName !== 'img' ? labelText(tip.textContent) : '';
      known.set(id, text);
    }
    img.vxAlt = true;
    const alt = row ? '' : text;
    if (img.getAttribute('alt') !== alt) img.setAttribute('alt', alt);
    if (!row) continue;
    if (img.vxTip === undefined) img.setAttribute('aria-hidden', 'true');
    img.vxTip = text;
    const texts = rows.get(row);
    if (texts) texts.push(text); else rows.set(row, [text]);
  }
  picturesToName.clear();
  // A row made in this batch has all its pictures named in it, in order; one described before is read again.
  for (const [row, texts] of rows) {
    if (row.vxDescribed) rowsToDescribe.add(row); else describeRow(row, texts.filter(Boolean).join(', '));
  }
}
function describeRows() {
  for (const row of rowsToDescribe) {
    if (!row.isConnected) continue;
    let text = '';
    for (const img of row.getElementsByTagName('img')) if (img.vxTip) text += text ? `, ${img.vxTip}` : img.vxTip;
    describeRow(row, text);
  }
  rowsToDescribe.clear();
}
function describeRow(row, text) {
  row.vxDescribed = true;
  if ((row.getAttribute('aria-description') || '') === text) return;
  if (text) row.setAttribute('aria-description', text); else row.removeAttribute('aria-description');
}
// A picture of a described row taken out, or the row's content changed around it: the row is described again.
function rowContentChanged(el) {
  const row = el.closest('vx-option, tr');
  if (row && row.vxDescribed) rowsToDescribe.add(row);
}
const NAMED_TAGS = new Set(['button', 'input', 'select', 'textarea']);
const CONTROLS = 'button, input, select, textarea, widget';
const toName = new Set();
function nameLater(el) { if (NAMED_TAGS.has(el.localName) || el.localName === 'widget') toName.add(el); }
function nameNow() {
  for (const el of toName) if (el.isConnected) nameControl(el);
  toName.clear();
}
function nameControl(el) {
  // Of the page's widgets only a list is a control (a scrollbar or a log view is told by what it shows).
  if (el.localName === 'widget' && el.getAttribute('role') !== 'listbox') return;
  if (el.localName === 'table' && !el.vxGrid) return;
  // A name the page gave itself stays.
  if (!el.vxNamed && (el.hasAttribute('aria-label') || el.hasAttribute('aria-labelledby'))) return;
  const name = controlName(el);
  if (name) {
    if (el.getAttribute('aria-label') !== name) el.setAttribute('aria-label', name);
    el.vxNamed = true;
    // A grid's row is told by its content: the text a check box there took as its name is said by the box.
    if (el.vxCheckRole && el.closest('tr') && el.closest('table').vxGrid) {
      for (let s = el.nextElementSibling; s; s = s.nextElementSibling) {
        if (labelText(s.textContent) === name) { s.setAttribute('aria-hidden', 'true'); break; }
      }
    }
  } else if (el.vxNamed) {
    el.removeAttribute('aria-label');
    el.vxNamed = false;
  }
}
// A text that can name something: white space made one blank, a closing colon left out; nothing when it holds
// no letter or digit (the slash between an address and its mask).
function labelText(text) {
  const t = String(text).replace(/[\s\u00a0]+/g, ' ').trim().replace(/\s*:$/, '');
  return /[\p{L}\p{N}]/u.test(t) ? t : '';
}
function controlName(el) {
  const tag = el.localName;
  if (tag === 'input' && /^(hidden|button|submit|reset|image)$/i.test(el.type)) return '';
  const title = labelText(el.getAttribute('title') || '');
  if (tag === 'button') {
    const text = ownText(el);
    if (labelText(text)) return '';
    // A text of no word (an icon's glyph, "$") would be its name: its title or tooltip says it instead.
    if (title) return /\S/.test(text) ? title : '';
    return tooltipOf(el) || (el.vxCheckRole && (textAfter(el) || rowText(el) || nearbyLabel(el))) || '';
  }
  if (title) return '';
  if (tag === 'table') return gridName(el);
  if (el.closest('label')) return '';
  return labelFor(el) || tooltipOf(el) || nearbyLabel(el);
}
// A button's own text: not the items of the menu it holds.
function ownText(el) {
  let text = '';
  for (let n = el.firstChild; n; n = n.nextSibling) {
    if (n.nodeType === 3) text += n.data;
    else if (n.nodeType === 1 && !NOT_LABELS.has(n.localName)) text += ownText(n);
  }
  return text;
}
function panelOf(el) { return el.closest('.vx-win') || el.getRootNode(); }
function tooltipOf(el) {
  const holder = el.hasAttribute('titleid') ? el : el.querySelector('[titleid]');
  const id = holder && holder.getAttribute('titleid');
  if (!id) return '';
  const tip = panelOf(el).querySelector(`[id="${CSS.escape(id)}"]`);
  return tip && tip !== holder ? labelText(tip.textContent) : '';
}
function labelFor(el) {
  if (!el.id) return '';
  const label = panelOf(el).querySelector(`label[for="${CSS.escape(el.id)}"]`);
  return label ? labelText(label.textContent) : '';
}
// The text before the control, or before the boxes around it that hold nothing else before it.
function nearbyLabel(el) {
  let node = el;
  for (let depth = 0; depth < 6; depth++) {
    const before = textBefore(node);
    if (before !== null) return before;
    const parent = node.parentElement;
    if (!parent || parent.classList.contains('vx-client') || /^(vx-body|vx-html|p|label)$/.test(parent.localName)) return '';
    if (parent.localName === 'td' || parent.localName === 'th') return cellLabel(parent);
    node = parent;
  }
  return '';
}
// The text just before `node` among its siblings; null when nothing stands before it, and '' when a box with
// controls of its own (a row of the form above) or a paragraph does: nothing further up names it then. A
// control beside it (the check box before a field) is passed over, unless it is a button whose text ends in a
// colon: that button is the field's caption (the versions page's "Выбрать терминалы с версией:").
const NOT_LABELS = new Set(['br', 'img', 'popup', 'menu', 'vx-inert', 'script']);
function textBefore(node) {
  for (let s = node.previousSibling; s; s = s.previousSibling) {
    if (s.nodeType === 3) {
      const t = labelText(s.data);
      if (t) return t;
      continue;
    }
    if (s.nodeType !== 1 || NOT_LABELS.has(s.localName) || s.hidden) continue;
    if (NAMED_TAGS.has(s.localName)) {
      if (s.localName === 'button' && /:[\s\u00a0]*$/.test(s.textContent)) return labelText(s.textContent);
      continue;
    }
    const t = labelText(s.textContent);
    if (s.localName === 'p' && !t) continue;
    if (s.localName === 'p' || s.querySelector(CONTROLS)) return '';
    if (t) return t;
  }
  return null;
}
// A check box's own label stands after it: the text of the siblings that follow, up to the next control.
function textAfter(el) {
  for (let s = el.nextSibling; s; s = s.nextSibling) {
    if (s.nodeType === 3) {
      const t = labelText(s.data);
      if (t) return t;
      continue;
    }
    if (s.nodeType !== 1 || NOT_LABELS.has(s.localName) || s.hidden) continue;
    if (NAMED_TAGS.has(s.localName) || s.querySelector(CONTROLS)) return '';
    const t = labelText(s.textContent);
    if (t) return t;
  }
  return '';
}
// A cell's field is named by the nearest cell before it in its row that holds text and no control, else by
// its column's heading: the table's first row, when that row holds no control.
function cellLabel(cell) {
  for (let c = cell.previousElementSibling; c; c = c.previousElementSibling) {
    if (c.querySelector(CONTROLS)) break;
    const t = labelText(c.textContent);
    if (t) return t;
  }
  const row = cell.parentElement;
  const table = row && row.closest('table');
  const first = table && table.rows[0];
  if (!first || first === row || first.querySelector(CONTROLS)) return '';
  const head = first.cells[cell.cellIndex];
  return head ? labelText(head.textContent) : '';
}
// A check box without text in a table row: the row's other cells say what it marks.
function rowText(el) {
  const cell = el.closest('td, th');
  if (!cell || !cell.parentElement) return '';
  const texts = [];
  for (const c of cell.parentElement.cells) {
    if (c === cell || c.querySelector(CONTROLS)) continue;
    const t = labelText(c.textContent);
    if (t) texts.push(t);
  }
  return texts.join(' ');
}
// A hidden list is kept drawn (see mirror.css), so the browser would still stop at it with Tab and tell it to a
// screen reader: it takes no focus and is out of the accessibility tree while hidden.
function hiddenChanged(el) {
  if (el.localName === 'vx-option') rowsChanged(el.parentElement);
  if (el.localName === 'li' && el.parentElement && el.parentElement.localName === 'menu') menusToRole.add(el.parentElement);
  if (el.localName === 'widget') {
    if (el.hasAttribute('hidden')) el.setAttribute('aria-hidden', 'true'); else el.removeAttribute('aria-hidden');
  }
  if (!((el.vxState || 0) & STATE.focusable) || NATIVELY_FOCUSABLE.has(el.tagName)) return;
  el.tabIndex = el.hasAttribute('hidden') ? -1 : 0;
}
// An open menu that holds the focus is named by the element that opened it. A menu button's menu is named as the
// menu button pattern names it: by a reference to the button (aria-labelledby) where the button's name is its own
// label, or to the elements that name the button. Any other menu has the name copied: its opener's label or title,
// a button's text, the own text of the menu item that holds a submenu (its items' texts are no part of it), else
// its window's caption. (A reference to a list would name the menu by the list's chosen row: a list in a name is
// its value.) A name the page gives the menu stays.
export function nameMenu(menu, opener) {
  if ((menu.hasAttribute('aria-label') || menu.hasAttribute('aria-labelledby')) && !menu.vxNamed) return;
  menu.vxNamed = true;
  const button = opener.localName === 'button';
  const refs = button ? opener.getAttribute('aria-labelledby') : null;
  const label = labelText(opener.getAttribute('aria-label') || '');
  const unique = !!opener.id && opener.ownerDocument.getElementById(opener.id) === opener;
  if (refs || (button && label && unique)) {
    tellMenuName(menu, 'aria-labelledby', refs || opener.id);
    return;
  }
  const name = label || labelText(opener.getAttribute('title') || '') ||
    (button || opener.localName === 'li' ? labelText(ownText(opener)) : '') ||
    labelText(menu.closest('.vx-win')?.querySelector(':scope > .vx-title > .vx-caption')?.textContent || '');
  tellMenuName(menu, 'aria-label', name);
}
function tellMenuName(menu, how, value) {
  menu.removeAttribute(how === 'aria-label' ? 'aria-labelledby' : 'aria-label');
  if (menu.getAttribute(how) !== value) menu.setAttribute(how, value);
}
// A menu button's menu shown or hidden.
export function tellMenuShown(menu, open) {
  const button = menu.parentElement;
  if (!button || button.localName !== 'button' || !button.hasAttribute('aria-expanded')) return;
  const value = open ? 'true' : 'false';
  if (button.getAttribute('aria-expanded') !== value) button.setAttribute('aria-expanded', value);
}

// ---- what the tree tells: roles and states of the console's elements ----
// A state shown (tree.js's setState): the current item moved, a grid made, and the states a screen reader is told.
function statesTold(el, bits, was, fresh) {
  const moved = fresh ? bits : was ^ bits;
  if (moved & STATE.current) currentMoved(el);
  const tagName = el.tagName;
  if (tagName === 'TABLE' && (bits & STATE.focusable) && !el.vxGrid) makeGrid(el);
  // Only a change is written: a state written again as it was is a change to a reader all the same (Chromium
  // tells it the element anew).
  if (tagName === 'OPTION') {
    if (fresh || moved & STATE.current) el.setAttribute('aria-selected', (bits & STATE.current) ? 'true' : 'false');
  } else if (el.vxChoice && moved & STATE.current) {
    // A tab or a list's item: only the current one is told selected (a list of a thousand rows gets the
    // attribute on its current row alone).
    el.setAttribute('aria-selected', (bits & STATE.current) ? 'true' : 'false');
  }
  if (el.vxCheckRole && (fresh || moved & STATE.checked)) el.setAttribute('aria-checked', (bits & STATE.checked) ? 'true' : 'false');
  // A disabled element that is no form control is told unavailable too (a tab, a link, a group's labels).
  if (!NATIVE_CONTROLS.has(tagName) && moved & STATE.disabled) {
    if (bits & STATE.disabled) el.setAttribute('aria-disabled', 'true'); else el.removeAttribute('aria-disabled');
  }
}
onStates(statesTold);
// The attributes that make a role or name one: told once tree.js has written them (null: removed).
onAttrs({
  type: (el, value) => {
    if (el.localName === 'button') setCheckRole(el, value);
    else if (value !== null && el.localName === 'widget' && /^select$/i.test(value)) { el.setAttribute('role', 'listbox'); listsToOwn.add(el); }
    nameLater(el);
  },
  panel: (el, value) => {
    if (value !== null) makeTab(el);
    else if (el.vxChoice) { el.vxChoice = false; el.removeAttribute('role'); el.removeAttribute('aria-selected'); }
  },
  titleid: (el, value) => {
    if (value !== null && el.localName === 'img') picturesToName.add(el);
    nameLater(el);
  },
  title: nameLater,
  id: (el, value) => { if (el.localName === 'vx-option') newRows.add(el); nameLater(el, value); },
  hidden: hiddenChanged,
});
// An option outside a select (built as vx-option) is a list's item, told selected when current; the controls are
// named at the batch's end, when the texts around them are there too.
onNode('vx-option', (el) => { el.setAttribute('role', 'option'); el.vxChoice = true; newRows.add(el); });
onChange('widget', rowsChanged);
for (const tag of ['vx-option', 'tr', 'td', 'div', 'span']) onChange(tag, rowContentChanged);
for (const tag of [...NAMED_TAGS, 'widget']) onNode(tag, (el) => { toName.add(el); });
onNode('menu', (menu) => { menusToRole.add(menu); });
onChange('menu', (menu) => { menusToRole.add(menu); });
onChange('li', (item) => { if (item.parentElement && item.parentElement.localName === 'menu') menusToRole.add(item.parentElement); });

// ---- the page's own windows and controls ----
// Every window is a dialog (modal while it keeps its owner disabled), a message box an alert dialog (modal), each
// named by its caption; the box's text describes it.
export function nameWindow(panel, role, caption, id, modal = false) {
  caption.id = id;
  panel.setAttribute('role', role);
  panel.setAttribute('aria-labelledby', id);
  if (modal) panel.setAttribute('aria-modal', 'true');
}
export function tellModal(panel, modal) {
  if (modal) panel.setAttribute('aria-modal', 'true'); else panel.removeAttribute('aria-modal');
}
export function describeBy(panel, text) { panel.setAttribute('aria-describedby', text.id); }
// A control the page makes for itself (a window's close box, the file dialog's list and its filter): its role,
// and its name where it shows none that says it.
export function ownControl(el, role, name) {
  if (role) el.setAttribute('role', role);
  if (name) el.setAttribute('aria-label', name);
}
// An item of such a list, told selected or not.
export function tellSelected(el, on) { el.setAttribute('aria-selected', on ? 'true' : 'false'); }

atBatch('names', () => {
  if (menusToRole.size) { for (const menu of menusToRole) makeMenu(menu); menusToRole.clear(); }
  if (toName.size) nameNow();
  if (newTabs.size) listTabs();
  if (picturesToName.size) namePictures();
  if (rowsToDescribe.size) describeRows();
  if (newRows.size) { for (const row of newRows) rowsChanged(row.parentElement); newRows.clear(); }
  if (listsToOwn.size) ownRows();
  if (movedChoices.size || choiceHolders.size) pointChoices();
});
