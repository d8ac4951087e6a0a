// The pages' style sheets as standard CSS: the engine's idioms mapped (flow, flex units, pseudo classes, the
// tags the page renames), a window's sheets scoped to that window and shared between windows of the same text,
// inline styles (the attribute `style`, a built element's styles, the op `style`), and the pictures and files a
// page names (the attribute `src`: a picture drawn by one rule each).
// Layer 3, a concern: imports the core only.
// Owns: the sheets made and kept idle, the mapped texts, the picture sheet; the op style.
// Needs: dom.js's sheet references, windows and hooks (`onAttrs`: style, src; `onInlineStyle`); tree.js's windows
//   whose style elements a batch touched.
// Tells the others: `releaseSheet` (windows.js); the batch step `styles`.

import { adoptedSheets, adoptSheets, atBatch, nodes, onAttrs, onInlineStyle, onOps, windows } from './dom.js';
import { touchedStyles } from './tree.js';

// The style sheets made of the pages' <style> texts, by their text: windows whose pages bring the same text
// share one (a dialog opened again finds its sheet made and in place).
const sheetsByText = new Map();  // mapped text -> { sheet, key, users: window ids }
// ---- HTMLayout style idioms as standard CSS ----
function resUrl(value) {
  return value.replace(/url\(\s*(['"]?)([^'")]*)\1\s*\)/g, (whole, q, url) => {
    if (/^data:image\//i.test(url)) return whole;
    if (/^[a-z][a-z0-9+.-]*:/i.test(url) || url.startsWith('/') || url.includes('..')) return 'none';
    // The console's fonts live in its docs folder, not in the skin.
    if (/\.ttf$/i.test(url)) return `url("/docs/fonts/${url.split('/').pop().replace(/"/g, '')}")`;
    return `url("/res/${url.replace(/"/g, '')}")`;
  });
}
// The engine's flex units, "2*" and "100%%": shares of the free space by weight.
function flexOf(value) {
  const m = /^\s*(\d*(?:\.\d+)?)\s*(?:\*|%%)\s*$/.exec(value);
  if (!m) return null;
  return m[1] === '' ? '1' : m[1];
}
function mapDeclaration(name, value) {
  name = name.trim().toLowerCase();
  value = value.trim();
  switch (name) {
    case 'behavior': case 'foreground-repeat': case 'foreground-position': case 'prototype':
    case 'context-menu': case 'hit-margin': case 'overflow-x-attachment': return [];
    case 'flow':
      if (value === 'horizontal') return [['display', 'flex'], ['flex-direction', 'row']];
      if (value === 'horizontal-flow' || value === 'h-flow') return [['display', 'flex'], ['flex-flow', 'row wrap']];
      if (value === 'vertical') return [['display', 'flex'], ['flex-direction', 'column']];
      if (value === 'vertical-flow' || value === 'v-flow') return [['display', 'flex'], ['flex-flow', 'column wrap']];
      if (value === 'stack') return [['display', 'grid']];
      return [];
    case 'foreground-image':
      return [['background-image', resUrl(value)], ['background-repeat', 'no-repeat'], ['background-position', 'center']];
    case 'width': case 'height': {
      const flex = flexOf(value);
      if (flex !== null) return [['flex', `${flex} 1 0`], [name === 'width' ? 'min-width' : 'min-height', '0']];
      break;
    }
    default: break;
  }
  value = value.replace(/\bmax-intrinsic\b/g, 'max-content').replace(/\bmin-intrinsic\b/g, 'min-content');
  if (/(^|\s)\d*\*(\s|$)/.test(value)) value = value.replace(/(^|\s)\d*\*(?=\s|$)/g, '$1auto');
  if (value.includes('url(')) value = resUrl(value);
  return [[name, value]];
}
function declarations(text) {
  const out = [];
  for (const part of text.split(';')) {
    const colon = part.indexOf(':');
    if (colon <= 0) continue;
    for (const d of mapDeclaration(part.slice(0, colon), part.slice(colon + 1))) out.push(d);
  }
  return out;
}
const PSEUDO = { current: 'vx-current', checked: 'vx-checked', disabled: 'vx-disabled', expanded: 'vx-expanded',
  collapsed: 'vx-collapsed', focus: 'vx-focus', busy: 'vx-busy', 'drop-target': 'vx-drop-target',
  'drag-over': 'vx-drag-over', 'read-only': 'vx-readonly', 'popup': 'vx-popup-open' };
// The console's `option` stands in the page as `option` or `vx-option`. A selector list names both where the
// tag stands outside parentheses: the browser sorts rules by the tag, class or id of their last compound, and
// one that ends in `:is(option,vx-option)` would be tried on every element of the page at each restyle (the
// thousand terminal rows' elements, for each such rule). Inside parentheses the tag becomes that `:is()`.
const TAG_PLACE = '\u0001';
// Each selector of a list, with each `option` outside parentheses and brackets marked, and how many there are.
function markedSelectors(sel) {
  const out = [];
  let depth = 0;
  let marked = '';
  let count = 0;
  for (let i = 0; i <= sel.length; ++i) {
    const ch = sel[i];
    if (ch === '(' || ch === '[') depth++;
    else if (ch === ')' || ch === ']') depth--;
    if (depth !== 0 && ch !== undefined) { marked += ch; continue; }
    if (ch === undefined || ch === ',') {
      out.push({ marked: marked.trim(), count });
      marked = '';
      count = 0;
    } else if (/^option$/i.test(sel.slice(i, i + 6)) && (i === 0 || /[\s>+~,]/.test(sel[i - 1])) &&
               (i + 6 === sel.length || /[\s.#:[>+~,]/.test(sel[i + 6]))) {
      marked += TAG_PLACE;
      i += 5;
      count++;
    } else {
      marked += ch;
    }
  }
  return out;
}
function mapNames(sel) {
  return sel
    .replace(/(^|[\s>+~,(])(html|body|head|frameset)(?=[\s.#:[>+~,)]|$)/gi, (w, pre, tag) => `${pre}vx-${tag.toLowerCase()}`)
    .replace(/(^|[\s>+~,(])option(?=[\s.#:[>+~,)]|$)/gi, '$1:is(option,vx-option)')
    .replace(/:([a-z-]+)/gi, (w, p) => (PSEUDO[p.toLowerCase()] ? `.${PSEUDO[p.toLowerCase()]}` : w));
}
function mapSelector(sel) {
  return markedSelectors(sel).flatMap(({ marked, count }) => {
    if (count > 3) return [mapNames(marked.replaceAll(TAG_PLACE, 'option'))];
    let out = [mapNames(marked)];
    for (let k = 0; k < count; ++k) {
      out = out.flatMap((v) => ['option', 'vx-option'].map((tag) => v.replace(TAG_PLACE, tag)));
    }
    return out;
  }).join(', ');
}
function mapStyleSheet(text) {
  text = text.replace(/\/\*[\s\S]*?\*\//g, '');
  let out = '';
  let i = 0;
  while (i < text.length) {
    const open = text.indexOf('{', i);
    if (open < 0) break;
    const selector = text.slice(i, open).trim();
    if (selector.startsWith('@')) {
      if (/^@(media|supports)/i.test(selector)) { out += `${selector}{`; i = open + 1; continue; }
      if (/^@font-face$/i.test(selector)) {
        const close = text.indexOf('}', open);
        if (close < 0) break;
        out += `@font-face{${declarations(text.slice(open + 1, close)).map(([n, v]) => `${n}:${v}`).join(';')}}\n`;
        i = close + 1;
        continue;
      }
      let depth = 1; let j = open + 1;
      while (j < text.length && depth) { if (text[j] === '{') depth++; else if (text[j] === '}') depth--; j++; }
      i = j;
      continue;
    }
    const close = text.indexOf('}', open);
    if (close < 0) break;
    const body = declarations(text.slice(open + 1, close)).map(([n, v]) => `${n}:${v}`).join(';');
    out += `${mapSelector(selector.replace(/^}+/, ''))}{${body}}\n`;
    i = close + 1;
    while (i < text.length && /[\s}]/.test(text[i])) { if (text[i] === '}') out += '}'; i++; }
  }
  return out;
}

// ---- building nodes ----
function applyStyle(el) {
  el.style.cssText = '';
  const all = [];
  if (el.vxStyleAttr) for (const d of declarations(el.vxStyleAttr)) all.push(d);
  if (el.vxStyles) for (const [n, v] of el.vxStyles) if (v !== '') for (const d of mapDeclaration(n, v)) all.push(d);
  for (const [n, v] of all) {
    const important = /!important\s*$/.test(v);
    el.style.setProperty(n, v.replace(/!important\s*$/, '').trim(), important ? 'important' : '');
  }
}
// A page's picture is drawn by a style rule, one per picture, that every img naming it matches. An img's
// own src makes the browser look the picture up for each element: a tenth of a second for the thousand
// terminals of a list, where a rule's picture is looked up once.
const PICTURE_ATTR = 'data-vx-src';
const pictureSheet = new CSSStyleSheet();
const pictures = new Set();
function showPicture(el, file) {
  el.removeAttribute('src');
  el.setAttribute(PICTURE_ATTR, file);
  if (pictures.has(file)) return;
  if (!pictures.size) adoptSheets([pictureSheet, ...adoptedSheets()]);
  pictures.add(file);
  const name = CSS.escape(file);
  pictureSheet.insertRule(`img[${PICTURE_ATTR}="${name}"]{content:url("/res/${name}")}`, pictureSheet.cssRules.length);
}
// Style elements of a page become one stylesheet for that page: the policy forbids inline styles,
// constructed sheets are the console's own text.
const linkedSheets = new Map();  // skin file name -> its text, once fetched
function skinHref(href) {
  return href && !/^[a-z][a-z0-9+.-]*:/i.test(href) && !href.startsWith('/') && !href.includes('..') ? href : null;
}
// A window's style sheets reach only that window's page: a dialog's sheets must not restyle the main window
// behind it. Font faces cannot be scoped and stay global; they only add fonts.
// The sheet reaches the windows that carry its key.
function scopedToWindows(css, key) {
  const fonts = [];
  const rest = css.replace(/^@font-face\{[^}]*\}\n/gm, (face) => { fonts.push(face); return ''; });
  return `${fonts.join('')}@scope (.vx-win[data-sheet="${key}"] > .vx-client) {\n${rest}}\n`;
}
// Adding a sheet to the document or taking one away makes the browser look over the whole page for what it
// may restyle (tens of milliseconds with a thousand terminals listed): a sheet no window uses any more stays
// a while, for the dialog that is opened again and again.
const idleSheets = [];  // texts of the sheets no window uses, the longest unused first
const IDLE_SHEETS_KEPT = 8;
let sheetKeys = 0;
function useSheet(w, text) {
  if (w.sheetText === text) return;
  releaseSheet(w);
  if (!text) return;
  let entry = sheetsByText.get(text);
  if (!entry) {
    entry = { sheet: new CSSStyleSheet(), key: `s${++sheetKeys}`, users: new Set() };
    entry.sheet.replaceSync(scopedToWindows(text, entry.key));
    sheetsByText.set(text, entry);
    adoptSheets([...adoptedSheets(), entry.sheet]);
  }
  const idle = idleSheets.indexOf(text);
  if (idle >= 0) idleSheets.splice(idle, 1);
  entry.users.add(w.info.win);
  w.sheetText = text;
  w.panel.dataset.sheet = entry.key;
}
export function releaseSheet(w) {
  const text = w.sheetText;
  if (text === undefined) return;
  w.sheetText = undefined;
  delete w.panel.dataset.sheet;
  const entry = sheetsByText.get(text);
  if (!entry) return;
  entry.users.delete(w.info.win);
  if (entry.users.size) return;
  idleSheets.push(text);
  const dropped = [];
  while (idleSheets.length > IDLE_SHEETS_KEPT) {
    const old = idleSheets.shift();
    dropped.push(sheetsByText.get(old).sheet);
    sheetsByText.delete(old);
  }
  if (dropped.length) adoptSheets(adoptedSheets().filter((sh) => !dropped.includes(sh)));
}
function collectStyles(winId) {
  const w = windows.get(winId);
  if (!w) return;
  let text = '';
  for (const el of w.client.querySelectorAll('vx-inert[data-tag]')) {
    const kind = el.getAttribute('data-tag').toLowerCase();
    if (kind === 'style') text += `${el.textContent}\n`;
    if (kind !== 'link' || (el.getAttribute('rel') || '').toLowerCase() !== 'stylesheet') continue;
    const href = skinHref(el.getAttribute('data-href'));
    if (!href) continue;
    if (linkedSheets.has(href)) { text = `${linkedSheets.get(href)}\n${text}`; continue; }
    linkedSheets.set(href, '');
    fetch(`/res/${href}`, { credentials: 'omit' })
      .then((r) => (r.ok ? r.text() : ''))
      .then((css) => { linkedSheets.set(href, css); collectStyles(winId); }, () => {});
  }
  useSheet(w, text ? mappedSheet(text) : '');
}
// A window's style text is mapped once while it keeps coming: the same pages come back with the same styles
// (an editor saved or opened again), and mapping the skin's rules again took a millisecond of each.
const mappedByText = new Map();
const MAPPED_KEPT = 16;
function mappedSheet(text) {
  let mapped = mappedByText.get(text);
  if (mapped !== undefined) {
    mappedByText.delete(text);
  } else {
    mapped = mapStyleSheet(text);
    if (mappedByText.size >= MAPPED_KEPT) mappedByText.delete(mappedByText.keys().next().value);
  }
  mappedByText.set(text, mapped);
  return mapped;
}

// The attribute `style` (the page's own inline style, mapped as its sheets are) and `src`: an address of the
// console's files only (a picture of the skin, a data: picture); tree.js writes neither.
onAttrs({
  style: (el, value) => { el.vxStyleAttr = value; applyStyle(el); },
  src: (el, value) => {
    if (value === null) { el.removeAttribute(PICTURE_ATTR); return; }
    if (/^data:image\//i.test(value)) el.setAttribute('src', value);
    else if (!/^[a-z][a-z0-9+.-]*:/i.test(value) && !value.startsWith('/') && !value.includes('..')) {
      if (el.localName === 'img') showPicture(el, value); else el.setAttribute('src', `/res/${value}`);
    }
  },
});
onInlineStyle(applyStyle);
onOps({
  style: (op) => {
    const el = nodes.get(op.id);
    if (!el || el.nodeType !== 1) return;
    el.vxStyles = el.vxStyles || new Map();
    el.vxStyles.set(op.name, op.value);
    applyStyle(el);
  },
});
// The windows whose style elements the batch changed take their sheets again.
atBatch('styles', () => {
  for (const winId of touchedStyles) collectStyles(winId);
  touchedStyles.clear();
});
