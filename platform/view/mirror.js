// The console's pages in the browser. The console owns every page; this script only draws what the
// patch stream says and reports what the user did. Nodes are built with createElement and textContent
// only, so the tree is exactly the console's tree and no text is ever read as markup.
'use strict';

(() => {
  const STATE = {
    focus: 0x08, current: 0x20, checked: 0x40, disabled: 0x80, readonly: 0x100, expanded: 0x200,
    collapsed: 0x400, focusable: 0x2000, busy: 0x80000, dragOver: 0x100000, dropTarget: 0x200000, popup: 0x08000000,
  };
  const STATE_CLASSES = [
    [STATE.focus, 'vx-focus'], [STATE.current, 'vx-current'], [STATE.checked, 'vx-checked'],
    [STATE.disabled, 'vx-disabled'], [STATE.readonly, 'vx-readonly'], [STATE.expanded, 'vx-expanded'],
    [STATE.collapsed, 'vx-collapsed'], [STATE.busy, 'vx-busy'], [STATE.dragOver, 'vx-drag-over'],
    [STATE.dropTarget, 'vx-drop-target'], [STATE.popup, 'vx-popup-open'],
  ];
  // Page tags that must not act in a browser, or that a browser would place elsewhere.
  const TAG_MAP = {
    html: 'vx-html', head: 'vx-head', body: 'vx-body', frameset: 'vx-frameset', frame: 'vx-frame',
    title: 'vx-inert', script: 'vx-inert', style: 'vx-inert', link: 'vx-inert', meta: 'vx-inert',
    base: 'vx-inert', iframe: 'vx-inert', object: 'vx-inert', embed: 'vx-inert', applet: 'vx-inert',
    form: 'vx-form', template: 'vx-inert', noscript: 'vx-inert', svg: 'vx-inert', math: 'vx-inert',
    // The engine's plaintext is an editor of many lines; a browser's is not editable at all.
    plaintext: 'textarea',
  };
  const NO_ATTRS = Object.freeze([]);
  const DROPPED_ATTRS = new Set(['style', 'href', 'src', 'srcset', 'srcdoc', 'action', 'formaction', 'xlink:href',
    'ping', 'background', 'poster', 'data', 'codebase', 'manifest', 'autofocus']);
  const BOX_LABELS = { 1: 'OK', 2: 'Отмена', 3: 'Прервать', 4: 'Повтор', 5: 'Пропустить', 6: 'Да', 7: 'Нет',
    10: 'Повторить', 11: 'Продолжить' };

  // The script's own references to the DOM functions it uses. A page element with a name attribute
  // becomes a property of `document` that hides the real one (<img name="createElement"> makes
  // document.createElement that image), so nothing here reads them from `document` after the start.
  const doc = document;
  const docProto = Document.prototype;
  const createElement = docProto.createElement.bind(doc);
  const createTextNode = docProto.createTextNode.bind(doc);
  const createFragment = docProto.createDocumentFragment.bind(doc);
  const sheetsOfDocument = Object.getOwnPropertyDescriptor(docProto, 'adoptedStyleSheets');
  const adoptedSheets = () => sheetsOfDocument.get.call(doc);
  const adoptSheets = (list) => sheetsOfDocument.set.call(doc, list);
  const listen = EventTarget.prototype.addEventListener.bind(doc);
  const bodyOfDocument = Object.getOwnPropertyDescriptor(docProto, 'body').get.call(doc);
  const hiddenOfDocument = Object.getOwnPropertyDescriptor(docProto, 'hidden').get;

  const nodes = new Map();     // engine id -> element
  // Elements the console took out of a page and holds: kept out of the document with their ids known, until
  // the console puts them back (a node {r: id}) or drops them. id -> { el, win }.
  const aside = new Map();
  const windows = new Map();   // window id -> {info, panel, client, backdrop}
  const boxes = new Map();     // box id -> {panel, backdrop}
  // The style sheets made of the pages' <style> texts, by their text: windows whose pages bring the same text
  // share one (a dialog opened again finds its sheet made and in place).
  const sheetsByText = new Map();  // mapped text -> { sheet, key, users: window ids }
  const desktop = bodyOfDocument;
  let zNext = 100000;  // message boxes and file dialogs stay above every window
  const stats = [];
  window.vxMirror = { stats, nodes, windows, ready: false, lastSeq: -1 };

  // ---- access: the page's own secret ----
  // The printed address carries a one-time key in its fragment (never sent by the browser). It leaves
  // the address bar at once and is exchanged for this page's secret, kept in the tab's session storage
  // (so a reload keeps it; other tabs and other ports never see it) and sent in a header with every
  // request that reads the console's state or gives it input. No cookie is involved: the browser would
  // send a cookie to every port of the machine.
  const SECRET_KEY = 'vxc-page';
  let pageSecret = '';
  try { pageSecret = sessionStorage.getItem(SECRET_KEY) || ''; } catch (e) { pageSecret = ''; }
  const launch = /^#([A-Za-z0-9_-]{16,128})$/.exec(location.hash);
  if (location.hash) history.replaceState(null, '', location.pathname);
  async function login() {
    if (!launch) return;
    try {
      const r = await fetch('/session', { method: 'POST', headers: { 'X-Vxc-Launch': launch[1] }, credentials: 'omit', cache: 'no-store' });
      if (!r.ok) return;
      const answer = await r.json();
      if (typeof answer.page !== 'string') return;
      pageSecret = answer.page;
      try { sessionStorage.setItem(SECRET_KEY, pageSecret); } catch (e) { /* the page works until it is closed */ }
    } catch (e) { /* no console there: the stream reports it */ }
  }
  function secretHeaders(more) { return { ...more, 'X-Vxc-Page': pageSecret }; }

  // ---- the way up: input events, one at a time and in order ----
  let sending = Promise.resolve();
  // The page's own numbering of its events, and the stream's number for the page (its identity on the
  // console's side, sent first on every stream). Acknowledgements name the page they are for: another
  // tab, or this page before a reload, counts its events separately.
  let inputSeq = 0;
  let acked = 0;
  let pageId = 0;
  // `inFrame`: the page already shows what the event does; its request is made in a task after the frame that
  // draws it, so that the frame is not held by it. True: the event is heard at the start of that frame (a turn of
  // the wheel); 'before': it comes before the frame is begun (a click).
  // A key or a click (`made`: its event's time stamp) says how long ago the user made it (`age`), reckoned when its
  // request is made, after those before it: the console dates it on its own clock as it comes, and so tells what
  // the user pressed while it was busy from what came after. Neither side reads the other's clock: a page's
  // wall-clock time is taken when it loads, and a clock set since then would put it minutes off the console's.
  // An event without a time stamp goes undated; an age past the longest the console takes (a day) is cut to it.
  const MAX_AGE = 24 * 60 * 60 * 1000;
  function send(event, el, inFrame = false) {
    event.n = ++inputSeq;
    if (pageId) event.page = pageId;
    if (el) el.vxSent = event.n;
    if (ACTIONS.has(event.type)) noteAction(event);
    const made = event.made;
    delete event.made;
    const json = JSON.stringify(event);
    const post = () => fetch('/input', {
      method: 'POST', headers: secretHeaders({ 'Content-Type': 'application/json' }), credentials: 'omit',
      body: !(made > 0) ? json : `${json.slice(0, -1)},"age":${Math.min(MAX_AGE, Math.max(0, Math.round(performance.now() - made)))}}`,
    }).then((r) => {
      if (r.status === 403) showNote('key');
      if (!r.ok && el) el.vxSent = 0;
    }, () => { if (el) el.vxSent = 0; });
    const after = inFrame === 'before' ? (go) => onceOrLate((drawn) => requestAnimationFrame(() => nextTask(drawn)), go)
      : inFrame ? nextTask : null;
    sending = sending.then(after ? () => new Promise(after).then(post) : post);
    return sending;
  }
  window.vxMirror.flush = () => sending;
  // Settled: every event this page sent is answered, the console has nothing left in its queue that they set
  // off (the answer to the `settle` question comes only then), no batch of the stream waits to be applied, the
  // page has drawn a frame since and has no scroll or size report still due. Resolves then; rejects after
  // `timeoutMs`. Whoever must act on what the console finished (the browser tests) waits for this.
  const settleWaiters = [];
  function answerSettled() {
    for (let i = settleWaiters.length - 1; i >= 0; --i) {
      if (settleWaiters[i].n <= acked) settleWaiters.splice(i, 1)[0].resolve();
    }
  }
  const frameDrawn = () => new Promise((resolve) => { afterFrameDrawn(() => resolve()); });
  const reportsDue = () => scrollTimers.size > 0 || resizeTimer !== 0;
  async function settled(timeoutMs = 60000) {
    const end = performance.now() + timeoutMs;
    const inTime = () => { if (performance.now() > end) throw new Error('the console did not settle'); };
    for (;;) {
      while (!pageId || reportsDue()) { inTime(); await frameDrawn(); }
      send({ type: 'settle' });
      const n = inputSeq;
      await new Promise((resolve, reject) => {
        if (n <= acked) { resolve(); return; }
        const waiter = { n, resolve };
        settleWaiters.push(waiter);
        setTimeout(() => {
          const at = settleWaiters.indexOf(waiter);
          if (at >= 0) { settleWaiters.splice(at, 1); reject(new Error('the console did not settle')); }
        }, Math.max(0, end - performance.now()));
      });
      do { inTime(); await frameDrawn(); } while (streamHolds() || measureQueued || keepingInView());
      if (inputSeq === n && !reportsDue()) return true;
    }
  }
  window.vxMirror.settled = settled;
  // The clicks and keys the console has not answered yet, with the element each went to: until it answers, what
  // they change (a field of another editor in place of the one the user is typing into) is not on the page.
  const ACTIONS = new Set(['click', 'dblclick', 'contextmenu', 'keydown', 'choose', 'drop', 'release']);
  const unanswered = [];
  function noteAction(event) {
    while (unanswered.length && (unanswered[0].n <= acked || unanswered.length > 64)) unanswered.shift();
    unanswered.push({ n: event.n, el: event.id !== undefined ? nodes.get(event.id) : null });
  }
  function awaitsAnswerElsewhere(field) {
    while (unanswered.length && unanswered[0].n <= acked) unanswered.shift();
    return unanswered.some((a) => a.el !== field);
  }
  // For the browser tests: how many events this page has numbered, and how far they are acknowledged.
  Object.defineProperty(window.vxMirror, 'sent', { get: () => inputSeq });
  Object.defineProperty(window.vxMirror, 'acked', { get: () => acked });
  // A new one-time address for another tab (the printed one works once).
  async function newAddress() {
    const r = await fetch('/address', { method: 'POST', headers: secretHeaders({}), credentials: 'omit', cache: 'no-store' });
    if (!r.ok) return null;
    const answer = await r.json();
    return typeof answer.address === 'string' && answer.address.startsWith('/#') ? new URL(answer.address, location.origin).href : null;
  }
  window.vxMirror.newAddress = newAddress;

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
  function setAttr(el, name, value) {
    name = typeof name === 'string' ? name.toLowerCase() : String(name).toLowerCase();
    if (name.startsWith('on')) return;
    if (name === 'style') { el.vxStyleAttr = value; applyStyle(el); return; }
    if (value === null) {
      el.removeAttribute(name);
      if (name === 'type' && el.localName === 'button') setCheckRole(el, null);
      if (NAMING_ATTRS.has(name)) nameLater(el);
      if (name === 'href') el.removeAttribute('data-href');
      if (name === 'src') el.removeAttribute(PICTURE_ATTR);
      if (name === 'class' && el.vxState) setState(el, el.vxState);
      if (name === 'hidden') hiddenChanged(el);
      if (name === 'panel' && el.vxChoice) { el.vxChoice = false; el.removeAttribute('role'); el.removeAttribute('aria-selected'); }
      return;
    }
    if (name === 'href') { el.setAttribute('data-href', value); return; }
    // The page names what the user may drag; the browser's own drag and drop carries it to the console.
    if (name === 'draggable') { el.draggable = value !== 'false'; return; }
    if (name === 'src') {
      if (/^data:image\//i.test(value)) el.setAttribute('src', value);
      else if (!/^[a-z][a-z0-9+.-]*:/i.test(value) && !value.startsWith('/') && !value.includes('..')) {
        if (el.localName === 'img') showPicture(el, value); else el.setAttribute('src', `/res/${value}`);
      }
      return;
    }
    if (DROPPED_ATTRS.has(name)) return;
    // Tab goes in document order (see tabInFront): a positive tabindex of the page only makes a stop of it.
    if (name === 'tabindex' && Number(value) > 0) value = '0';
    try { el.setAttribute(name, value); } catch (e) { return; }
    if (name === 'type' && el.localName === 'button') setCheckRole(el, value);
    if (name === 'type' && el.localName === 'widget' && /^select$/i.test(value)) el.setAttribute('role', 'listbox');
    if (name === 'panel') makeTab(el);
    if (name === 'titleid' && el.localName === 'img') picturesToName.add(el);
    if (NAMING_ATTRS.has(name)) nameLater(el);
    if (name === 'hidden') hiddenChanged(el);
    // The page's classes replace the ones that show the element's states: those are put back.
    if (name === 'class' && el.vxState) setState(el, el.vxState);
    if (name === 'value' && 'value' in el && el.tagName !== 'BUTTON' && el.tagName !== 'OPTION') {
      if (el.value !== value) putFieldValue(el, value);
    }
  }
  // Inputs show the value in the field; a plaintext element holds it as its text.
  function setValue(el, v) {
    if (el.tagName === 'INPUT' || el.tagName === 'TEXTAREA') { if (el.value !== v) putFieldValue(el, v); } else el.textContent = v;
  }
  // `fresh`: the element was just built, so it shows no state yet (only what is set needs setting).
  function setState(el, bits, fresh = false) {
    const was = el.vxState || 0;
    if (!fresh && (was ^ bits) & STATE.popup) menuToggled(el, (bits & STATE.popup) !== 0);
    if ((fresh ? bits : was ^ bits) & STATE.current) currentMoved(el, (bits & STATE.current) !== 0);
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
    if (tagName === 'TABLE' && (bits & STATE.focusable) && !el.vxGrid) makeGrid(el);
    if (tagName === 'OPTION') {
      el.setAttribute('aria-selected', (bits & STATE.current) ? 'true' : 'false');
      const select = el.closest('select');
      if (select && (bits & STATE.current)) select.value = el.value;
    } else if (el.vxChoice && (fresh ? bits : was ^ bits) & STATE.current) {
      // A tab or a list's item: only the current one is told selected, and only a change is written (a list of a
      // thousand rows gets the attribute on its current row alone).
      el.setAttribute('aria-selected', (bits & STATE.current) ? 'true' : 'false');
    }
    if (el.vxCheckRole) el.setAttribute('aria-checked', (bits & STATE.checked) ? 'true' : 'false');
    // A disabled element that is no form control is told unavailable too (a tab, a link, a group's labels).
    if (!NATIVE_CONTROLS.has(tagName)) {
      if (bits & STATE.disabled) el.setAttribute('aria-disabled', 'true'); else if (!fresh) el.removeAttribute('aria-disabled');
    }
  }
  const NATIVELY_FOCUSABLE = new Set(['INPUT', 'SELECT', 'TEXTAREA', 'BUTTON', 'A']);
  const NATIVE_CONTROLS = new Set(['INPUT', 'SELECT', 'TEXTAREA', 'BUTTON']);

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
  // Menu items take the focus while their menu is open (see "menus hold the focus"), never with Tab.
  function makeMenu(menu) {
    if (menu.getAttribute('role') !== 'menu') menu.setAttribute('role', 'menu');
    if (!menu.hasAttribute('tabindex')) menu.tabIndex = -1;
    for (const kid of menu.children) {
      const role = kid.localName === 'li' ? 'menuitem' : kid.localName === 'caption' ? 'separator' : null;
      if (!role) continue;
      if (kid.getAttribute('role') !== role) kid.setAttribute('role', role);
      if (role === 'menuitem' && !kid.hasAttribute('tabindex')) kid.tabIndex = -1;
      if (role === 'menuitem' && kid.querySelector(':scope > menu')) kid.setAttribute('aria-haspopup', 'menu');
    }
  }
  // A table the console lets take the keyboard (a selectable grid) is a grid of rows, named by its heading row,
  // else as a field is, else by its window's caption; its current row is selected.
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
    const panel = table.closest('.vx-win');
    const caption = panel && panel.querySelector(':scope > .vx-title > .vx-caption');
    return labelFor(table) || nearbyLabel(table) || (caption ? labelText(caption.textContent) : '');
  }
  // A focused list, grid or tab strip keeps the focus while its current row or tab moves (the keys go to it): it
  // names that one as its active descendant, so a screen reader says each move. Told at the end of the batch, when
  // the rows it built stand in their lists (`pointChoices`); a list of a thousand rows points at one.
  const movedChoices = new Set();  // rows, tabs and menu items whose current state changed
  const choiceHolders = new Set();  // lists, grids and strips to point at their current one again
  function currentMoved(el, on) {
    const tag = el.localName;
    if (tag === 'li') { if (on) menuMoves.add(el); return; }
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
    if ('ariaActiveDescendantElement' in holder) {
      holder.ariaActiveDescendantElement = item;
    } else if (item) {
      if (!item.id) item.id = `vx-item-${item.vxId}`;
      holder.setAttribute('aria-activedescendant', item.id);
    } else {
      holder.removeAttribute('aria-activedescendant');
    }
  }
  // Pictures with a tooltip (a row's platform and configuration) say the tooltip's text, in the page's language,
  // rather than their title, a word of the markup; one whose tooltip the page lacks is silent. A picture that says
  // what it shows in its own alt keeps it.
  const picturesToName = new Set();
  function namePictures() {
    const tips = new Map();  // window -> tooltip id -> text: a thousand rows name their pictures from a few tooltips
    for (const img of picturesToName) {
      if (!img.isConnected || (img.hasAttribute('alt') && !img.vxAlt)) continue;
      const id = img.getAttribute('titleid');
      if (!id) continue;
      const panel = panelOf(img);
      let known = tips.get(panel);
      if (!known) tips.set(panel, known = new Map());
      let text = known.get(id);
      if (text === undefined) {
        const tip = panel.querySelector(`[id="${CSS.escape(id)}"]`);
        text = tip && tip.localName !== 'img' ? labelText(tip.textContent) : '';
        known.set(id, text);
      }
      img.vxAlt = true;
      img.setAttribute('alt', text);
      if (text) img.removeAttribute('aria-hidden'); else img.setAttribute('aria-hidden', 'true');
    }
    picturesToName.clear();
  }
  const NAMED_TAGS = new Set(['button', 'input', 'select', 'textarea']);
  const NAMING_ATTRS = new Set(['title', 'titleid', 'type', 'id']);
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
    if (el.localName === 'widget') {
      if (el.hasAttribute('hidden')) el.setAttribute('aria-hidden', 'true'); else el.removeAttribute('aria-hidden');
    }
    if (!((el.vxState || 0) & STATE.focusable) || NATIVELY_FOCUSABLE.has(el.tagName)) return;
    el.tabIndex = el.hasAttribute('hidden') ? -1 : 0;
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
    if (tag === 'vx-option') { el.setAttribute('role', 'option'); el.vxChoice = true; }
    el.vxAttrs = desc.a || NO_ATTRS;
    // The attributes come as one flat list: name, value, name, value...
    const attrs = desc.a;
    if (attrs) for (let i = 0; i < attrs.length; i += 2) setAttr(el, attrs[i], attrs[i + 1]);
    if (desc.st) { el.vxStyles = new Map(desc.st); applyStyle(el); }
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
    if (tag === 'menu') makeMenu(el);
    if (desc.tag === 'widget') { markLong(el); scrollbarToSync(el); }
    if (NAMED_TAGS.has(tag) || tag === 'widget') toName.add(el);
    return el;
  }
  function forget(node) {
    if (node.vxId !== undefined) nodes.delete(node.vxId);
    for (let kid = node.firstChild; kid; kid = kid.nextSibling) forget(kid);
  }
  // A kept element the console dropped: its ids may name newer elements by now.
  function forgetKept(node) {
    if (node.vxId !== undefined && nodes.get(node.vxId) === node) nodes.delete(node.vxId);
    for (let kid = node.firstChild; kid; kid = kid.nextSibling) forgetKept(kid);
  }
  function takeAside(id) {
    const kept = aside.get(id);
    if (!kept) return createElement('vx-unknown');
    aside.delete(id);
    if (kept.el.localName === 'widget') scrollbarToSync(kept.el);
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
    if (node.localName === 'menu') makeMenu(node);
    return node;
  }
  // A child window's drawing (`paintLayer`, and the hidden layers after it) stays the last child.
  const isPaintLayer = (kid) => !!kid.classList && (kid.classList.contains('vx-paint') || kid.classList.contains('vx-paint-ahead'));
  function morphKids(parent, descs, winId, inSelect, paintLayer) {
    let kid = parent.firstChild;
    for (const desc of descs) {
      if (kid && kid !== paintLayer) {
        const next = kid.nextSibling;
        const node = morph(kid, desc, winId, inSelect);
        if (node !== kid) replaceKeepingFocus(kid, node);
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
  function windowOf(el) {
    const panel = el && el.closest ? el.closest('.vx-win') : null;
    return panel ? Number(panel.dataset.win) : 0;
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
  function releaseSheet(w) {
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
  function syncSelect(el) {
    const select = el && el.closest ? el.closest('select') : null;
    if (!select) return;
    for (const o of select.querySelectorAll('option')) if (o.vxState & STATE.current) { select.value = o.value; break; }
  }

  // ---- windows, message boxes, child windows ----
  // Every window is a dialog (modal while it keeps its owner disabled), a message box an alert dialog (modal), each
  // named by its caption; the box's text describes it.
  function namedByCaption(panel, role, caption, id, modal = false) {
    caption.id = id;
    panel.setAttribute('role', role);
    panel.setAttribute('aria-labelledby', id);
    if (modal) panel.setAttribute('aria-modal', 'true');
  }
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
      namedByCaption(panel, 'dialog', caption, `vx-caption-w${info.win}`);
      const close = createElement('button');
      close.className = 'vx-close';
      close.type = 'button';
      close.title = 'Закрыть';
      close.setAttribute('aria-label', 'Закрыть');
      close.textContent = '×';
      close.addEventListener('click', (e) => { e.stopPropagation(); send({ type: 'close', win: info.win, made: e.timeStamp }); });
      // A desktop's close box takes no focus: pressed, it would keep the focus after its window is gone or in
      // front, and a later Space or Enter would press it.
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
  function windowOp(op) {
    if (op.child) return;
    frontChanged = true;
    const w = panelFor(op);
    w.info = op;
    w.caption.textContent = op.title;
    const p = w.panel;
    p.style.left = `${op.x}px`;
    p.style.top = `${op.y}px`;
    p.style.width = `${op.w}px`;
    p.style.height = `${op.h}px`;
    p.hidden = !op.visible;
    p.style.zIndex = String(10 + 3 * (op.z || 0));
    p.classList.toggle('vx-disabled', !op.enabled);
    p.classList.toggle('vx-modal', op.modal);
    if (op.modal) p.setAttribute('aria-modal', 'true'); else p.removeAttribute('aria-modal');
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
  function placeAllInTab() { for (const w of windows.values()) placeInTab(w); }

  function windowGone(winId) {
    const w = windows.get(winId);
    if (!w) return;
    frontChanged = true;
    forget(w.client);
    for (const [id, kept] of aside) if (kept.win === winId) { aside.delete(id); forgetKept(kept.el); }
    w.panel.remove();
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
    namedByCaption(panel, 'alertdialog', caption, `vx-caption-b${op.box}`, true);
    title.appendChild(caption);
    const body = createElement('div');
    body.className = 'vx-box-body';
    const icon = createElement('div');
    icon.className = `vx-box-icon vx-icon-${op.icon}`;
    const text = createElement('div');
    text.className = 'vx-box-text';
    text.textContent = op.text;
    text.id = `vx-box-text-${op.box}`;
    panel.setAttribute('aria-describedby', text.id);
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
    if (first) first.focus();
  }
  const activeElementOf = Object.getOwnPropertyDescriptor(docProto, 'activeElement').get;
  function unfocusBox(id) {
    const b = boxes.get(id);
    const focused = activeElementOf.call(doc);
    if (b && focused && b.panel.contains(focused) && !giveFocusBack(b.panel)) focused.blur();
  }
  function boxGone(id) {
    const b = boxes.get(id);
    if (!b) return;
    b.panel.remove();
    b.backdrop.remove();
    boxes.delete(id);
    frontChanged = true;
  }
  // The open and save dialogs: the server's folders, browsed through the console (its files are there).
  function fileDialogTitle(op, panel) {
    const title = createElement('div');
    title.className = 'vx-title';
    const caption = createElement('span');
    caption.className = 'vx-caption';
    caption.textContent = op.title || (op.save ? 'Сохранить как' : 'Открыть');
    namedByCaption(panel, 'dialog', caption, `vx-caption-b${op.box}`, true);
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
    list.setAttribute('role', 'listbox');
    list.setAttribute('aria-label', 'Файлы');
    list.tabIndex = 0;
    const rows = [];
    let current = -1;
    const mark = (at) => {
      if (current >= 0) { rows[current].classList.remove('vx-current'); rows[current].setAttribute('aria-selected', 'false'); }
      current = at;
      rows[at].classList.add('vx-current');
      rows[at].setAttribute('aria-selected', 'true');
      if (!op.entries[at].d) name.value = op.entries[at].n;
    };
    op.entries.forEach((entry, at) => {
      const row = createElement('div');
      row.className = entry.d ? 'vx-file-entry vx-file-folder' : 'vx-file-entry';
      row.setAttribute('role', 'option');
      row.setAttribute('aria-selected', 'false');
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
    filters.setAttribute('aria-label', 'Тип файлов');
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
    name.focus();
  }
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
  // What measures the page (a scrollbar widget's size, a row scrolled into view) waits for the end of the batch,
  // or of the task that built it: read in the middle of a batch, each such measure laid the page out again for
  // what the batch had changed so far (some 30 to 45 ms each with the thousand terminal rows shown again). At the
  // end every size is read before anything is written, so the page is laid out once: a scrollbar's scroll
  // position read after another's track was written, or a row scrolled into view after it, laid the page out
  // again (some 25 ms more when the list is shown again). Waiting for the frame's own layout instead (a resize
  // observer) saved nothing there: the browser lays the page out before the frame anyway, to find what the
  // pointer is over, and a resize observer's call has it lay the page out once more within the frame.
  const scrollbarsToSync = new Set();
  const scrollsToShow = [];
  let measureQueued = false;
  function measureLater() {
    if (measureQueued) return;
    measureQueued = true;
    queueMicrotask(measureNow);
  }
  function scrollbarToSync(el) { scrollbarsToSync.add(el); measureLater(); }
  function measureNow() {
    if (!measureQueued) return;
    measureQueued = false;
    const bars = [];
    for (const el of scrollbarsToSync) {
      const track = prepareScrollbar(el);
      if (track) bars.push({ el, track, height: 0, top: 0 });
    }
    scrollbarsToSync.clear();
    for (const b of bars) { b.height = b.el.clientHeight; b.top = b.el.scrollTop; }
    for (const el of scrollsToShow.splice(0)) {
      if (!el.isConnected) continue;
      drawNeighbours(el);
      el.scrollIntoView({ block: 'nearest' });
      keepInView(el);
    }
    for (const b of bars) placeScrollbar(b);
  }
  // The rows of a long list that can stand in view beside a row scrolled to are drawn before the scroll, with
  // their real heights, and stay drawn until a frame has recorded those heights: the scroll then places the row by
  // what will stand around it, and nothing moves it afterwards. (Out of view, a row stands with the height it
  // was last drawn with, or an estimate; the browser draws the rows a scroll brings into view only a frame or
  // more later, when it has found them in view, which a busy machine delays.)
  const drawnForScroll = new Set();
  let undrawAsked = false;
  function drawNeighbours(el) {
    const list = el.parentElement;
    if (!list || !list.hasAttribute('data-long')) return;
    // A row already in view is not scrolled (a row clicked): nothing to draw for it.
    const r = el.getBoundingClientRect();
    const v = list.getBoundingClientRect();
    if (r.top >= v.top && r.bottom <= v.bottom) return;
    const reach = Math.min(200, Math.ceil((list.clientHeight || window.innerHeight) / 16) + 1);
    const draw = (row) => {
      if (row.style.contentVisibility === 'visible') return;
      row.style.contentVisibility = 'visible';
      drawnForScroll.add(row);
    };
    let row = el;
    for (let i = 0; row && i <= reach; ++i, row = row.previousElementSibling) draw(row);
    row = el.nextElementSibling;
    for (let i = 0; row && i < reach; ++i, row = row.nextElementSibling) draw(row);
    if (undrawAsked || !drawnForScroll.size) return;
    undrawAsked = true;
    requestAnimationFrame(() => requestAnimationFrame(() => {
      undrawAsked = false;
      for (const drawn of drawnForScroll) drawn.style.removeProperty('content-visibility');
      drawnForScroll.clear();
    }));
  }
  // A row scrolled into view can be pushed out of it again by the frames after: the rows of a long list that
  // were out of view (content-visibility: auto) stand there with the height they were last drawn with, or an
  // estimate, and take their real height once drawn, which moves the rows below them. So the row is looked at
  // after each frame and scrolled to again while it is out of view, until two frames in a row leave it in view
  // at the same place (or thirty frames went by). What the user does with the wheel, the pointer or the keys
  // ends the watch: the page never scrolls against the user.
  const keptInView = new Map();  // element -> { frames: left to watch, steady: frames it stood still in view, top }
  let keepFrameAsked = false;
  function keepInView(el) {
    keptInView.set(el, { frames: 30, steady: 0, top: NaN });
    if (keepFrameAsked) return;
    keepFrameAsked = true;
    requestAnimationFrame(lookAtKeptRows);
  }
  function lookAtKeptRows() {
    keepFrameAsked = false;
    for (const [el, kept] of keptInView) {
      if (!el.isConnected || --kept.frames < 0) { keptInView.delete(el); continue; }
      const box = scrollerOf(el);
      const r = el.getBoundingClientRect();
      const v = box ? box.getBoundingClientRect() : { top: 0, bottom: window.innerHeight };
      const top = r.top - v.top;
      if (r.top < v.top - 1 || r.bottom > v.bottom + 1) {
        el.scrollIntoView({ block: 'nearest' });
        kept.steady = 0;
      } else if (top === kept.top) {
        if (++kept.steady >= 2) { keptInView.delete(el); continue; }
      } else {
        kept.steady = 0;
      }
      kept.top = top;
    }
    if (keptInView.size && !keepFrameAsked) { keepFrameAsked = true; requestAnimationFrame(lookAtKeptRows); }
  }
  function scrollerOf(el) {
    for (let n = el.parentElement; n && n !== desktop; n = n.parentElement) {
      if (n.scrollHeight > n.clientHeight + 1 && /(auto|scroll|hidden)/.test(getComputedStyle(n).overflowY)) return n;
    }
    return null;
  }
  const userScrolls = () => keptInView.clear();
  for (const type of ['wheel', 'pointerdown', 'keydown', 'touchstart']) listen(type, userScrolls, { capture: true, passive: true });
  // A tab nobody looks at draws no frames: what it keeps in view waits for it to be shown, and holds no one back.
  const keepingInView = () => (keptInView.size > 0 || drawnForScroll.size > 0) && !hiddenOfDocument.call(doc);
  // A scrollbar widget: a native scrolling box whose content is as long as the range, kept at the engine's
  // value; a move by the user reports the new top position.
  function prepareScrollbar(el) {
    if (!el || el.vxId === undefined || el.localName !== 'widget' ||
        !/^[vh]scrollbar$/i.test(el.getAttribute('type') || '')) return null;
    let track = el.querySelector(':scope > .vx-sb');
    if (!track) {
      el.classList.add('vx-scrollbar');
      track = createElement('div');
      track.className = 'vx-sb';
      el.appendChild(track);
    }
    if (!el.vxSbListening) {
      el.vxSbListening = true;
      el.addEventListener('scroll', () => {
        if (el.vxSbPending) return;
        el.vxSbPending = true;
        requestAnimationFrame(() => {
          el.vxSbPending = false;
          const unit = el.vxSbUnit || 1;
          const pos = Math.round(el.vxSbMin + el.scrollTop / unit);
          if (pos === el.vxSbValue) return;
          el.vxSbValue = pos;
          send({ type: 'scroll', id: el.vxId, win: windowOf(el), y: Math.max(0, pos) });
        });
      });
    }
    return track;
  }
  // `height` and `top`: the widget's client height and scroll position, read before any scrollbar is placed.
  function placeScrollbar({ el, track, height, top: was }) {
    const num = (name, d) => { const v = Number(el.getAttribute(name)); return Number.isFinite(v) && el.hasAttribute(name) ? v : d; };
    const min = num('min', 0); const max = Math.max(min, num('max', 100)); const page = Math.max(1, num('page', 10));
    const value = Math.min(max, Math.max(min, num('value', min)));
    const unit = Math.max(1, height / page);
    el.vxSbUnit = unit; el.vxSbMin = min; el.vxSbValue = value;
    track.style.height = `${Math.round((max - min + page) * unit)}px`;
    const top = Math.round((value - min) * unit);
    if (Math.abs(was - top) >= 1) el.scrollTop = top;
  }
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
  function endAhead(control) {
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
  let front = null;  // the panel in front, or null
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
    front = frontPanel();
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
    focusOn((!boxInFront && focusTarget(front, stops)) || stops[0] || front);
  }
  // Whether the element lies in a window behind the front one.
  function isBehind(el) {
    if (!front) return false;
    for (const w of windows.values()) if (w.panel.vxBehind && w.panel.contains(el)) return true;
    for (const b of boxes.values()) if (b.panel.vxBehind && b.panel.contains(el)) return true;
    return false;
  }
  // Focus that reaches a window behind the front one goes back to where it was in the front window.
  function keepFocusInFront(target) {
    if (!front || !front.isConnected || !isBehind(target)) return false;
    const back = front.vxLastFocus;
    if (back && back.isConnected && front.contains(back)) back.focus({ preventScroll: true });
    else focusOn((front.dataset.box !== undefined ? tabStops(front)[0] : null) || front);
    return true;
  }
  function focusOn(el) {
    if (el.classList.contains('vx-win') && el.tabIndex < 0 && !el.hasAttribute('tabindex')) el.tabIndex = -1;
    el.focus({ preventScroll: true });
  }
  // The elements of a window that Tab stops at, in order.
  function tabStops(panel) {
    const out = [];
    for (const el of panel.querySelectorAll('button, input, select, textarea, [tabindex]')) if (isTabStop(el)) out.push(el);
    return out;
  }
  // The controls of a window's page, in Tab order: its frame's own close button is none of them.
  function pageControls(panel) {
    return tabStops(panel.querySelector(':scope > .vx-client') || panel);
  }
  // A control inside a block the console disabled takes no keys there (the console refuses them), though the
  // browser would still focus it: it is no stop. A disabled window keeps its stops for when it is enabled again.
  function isTabStop(el) {
    if (el.tabIndex < 0 || el.disabled || el.closest('[inert], [hidden]') !== null) return false;
    const off = el.closest('.vx-disabled');
    if (off && !off.classList.contains('vx-win')) return false;
    return el.checkVisibility ? el.checkVisibility({ visibilityProperty: true }) : el.getClientRects().length > 0;
  }

  // ---- the focus is never lost ----
  // As on a desktop, the window that holds the keyboard always has a control focused. When a batch leaves the
  // focus nowhere (the focused control went, was hidden or disabled, or only the window's frame has it), the
  // focus goes to the control the console has focused in that window, else to the first control after the
  // place the lost one had, else to the window's first. When the console itself moves the focus (a dialog that
  // opens on a named field, a field it marks invalid), the browser's follows, once the console has taken every
  // input the page sent: before that, a focus the console reports may be one the user has already left.
  let engineFocused = null;  // the element the last batch gave the engine's focus state to
  let focusWas = null;  // the element focused when the batch began
  const focusPlace = doc.createRange();  // where it stood: a removed element's place is kept by the range
  // The range is kept collapsed: one whose end stayed further on (where the focus stood before) would hold the
  // controls after the place, and none would count as after it.
  function notePlace(el) {
    focusPlace.setStartBefore(el);
    focusPlace.collapse(true);
  }
  let dropped = false;  // the browser dropped the focus of focusWas (focusDropped), and it is nowhere since
  let applying = false;  // a batch is being applied
  function noteFocus() {
    engineFocused = null;
    const f = activeElementOf.call(doc);
    if (dropped && (!f || f === desktop)) return;
    dropped = false;
    focusWas = f && f !== desktop && f.parentNode ? f : null;
    if (focusWas) notePlace(focusWas);
  }
  // A window gone: no record of the focus keeps an element of it (and with it the window's whole tree). Each was
  // only ever used while its element is in the page.
  function focusLeft(panel) {
    const inIt = (el) => !!el && panel.contains(el);
    if (inIt(focusWas)) focusWas = null;
    if (inIt(engineFocused)) engineFocused = null;
    for (const p of [...[...windows.values()].map((w) => w.panel), ...[...boxes.values()].map((b) => b.panel)]) {
      if (inIt(p.vxFocusBefore)) p.vxFocusBefore = null;
      if (inIt(p.vxLastFocus)) p.vxLastFocus = null;
    }
  }
  // The window that takes the keys: the one in front, else the topmost shown one that is not disabled.
  function keyboardPanel() {
    if (front && front.isConnected) return front;
    let top = null;
    for (const w of windows.values()) {
      if (w.panel.hidden || w.panel.classList.contains('vx-disabled')) continue;
      if (!top || Number(w.panel.style.zIndex) > Number(top.panel.style.zIndex)) top = w;
    }
    return top ? top.panel : null;
  }
  // The control the console has focused in the window, when it can take the focus.
  function focusTarget(panel, stops) {
    const el = panel.querySelector('.vx-focus');
    return el && stops.includes(el) ? el : null;
  }
  function keepFocus() {
    const asked = engineFocused;
    engineFocused = null;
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
  function refocus(panel) {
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
  function focusDropped(e) {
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
  function tabInFront(e) {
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
  window.vxMirror.front = () => front;

  // ---- context menus open at the pointer ----
  // A context menu the console opens for the page's last right click is put where the pointer was, kept
  // inside the window (turned to the left or upwards where the room ends there, as on a desktop). A menu button's menu and a
  // submenu keep the places their style sheets give them.
  let contextPoint = null;  // { x, y, win } of the last right click this page sent
  const menusToPlace = new Set();
  const PLACED = ['position', 'left', 'top', 'right', 'bottom', 'margin', 'z-index'];
  function isContextMenu(el) {
    if (el.localName !== 'menu' && el.localName !== 'popup') return false;
    const parent = el.parentElement;
    return !!parent && parent.localName !== 'li' && !parent.closest('button');
  }
  function menuToggled(el, open) {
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
  const menuMoves = new Set();  // menu items made current by the batch
  // The open menu that holds the focus of `el`, when one does.
  function menuHolding(el) {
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

  // ---- a window that goes gives the focus back first ----
  // A screen reader told of a focus whose element was taken out just before says nothing: a window or box that
  // goes hands the focus to where it was before it came, before the batch takes it out (a batch that then takes
  // that element too leaves the rest to keepFocus). The window goes in that batch: it no longer holds the keys.
  function giveFocusBack(panel) {
    const back = panel.vxFocusBefore;
    if (!back || !back.isConnected || panel.contains(back) || !isTabStop(back)) return false;
    const was = front;
    front = null;
    try { back.focus({ preventScroll: true }); } finally { front = was; }
    return activeElementOf.call(doc) === back;
  }
  function focusBackFrom(winId) {
    const w = windows.get(winId);
    const focused = activeElementOf.call(doc);
    if (w && focused && w.panel.contains(focused)) giveFocusBack(w.panel);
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
  let toTwin = false;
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

  // ---- applying a batch ----
  const touchedStyles = new Set();
  function place(op, el) {
    const parent = nodes.get(op.parent);
    if (!parent) return;
    const ref = parent.childNodes[op.index] || null;
    parent.insertBefore(el, ref);
  }
  // One function per op of a batch; applyOp finds it by the op's name.
  function fullOp() {
    for (const id of [...windows.keys()]) windowGone(id);
    for (const id of [...boxes.keys()]) boxGone(id);
    nodes.clear();
    aside.clear();
  }
  function pageOp(op) {
    const w = windows.get(op.win) || panelFor({ win: op.win, title: '', x: 0, y: 0, w: 400, h: 300, visible: true, enabled: true });
    forget(w.client);
    w.client.replaceChildren(build(op.node, op.win));
    touchedStyles.add(op.win);
  }
  function replaceOp(op) {
    const old = nodes.get(op.id);
    if (!old) return;
    const winId = windowOf(old.parentNode);
    const wasStyle = old.nodeType === 1 && (old.dataset.tag === 'style' || old.dataset.tag === 'link' || !!old.querySelector('vx-inert[data-tag]'));
    forget(old);
    builtStyles = false;
    const el = build(op.node, winId, !!old.parentNode && old.parentNode.tagName === 'SELECT');
    replaceKeepingFocus(old, el);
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
      const focused = activeElementOf.call(doc);
      const twin = focused && focused !== desktop && el.contains(focused) ? twinOf(focused, el, frag) : null;
      if (twin) {
        // The new children go in before the old ones go, and the focus moves to the twin of its element between.
        const old = [...el.childNodes];
        el.prepend(frag);
        focusTwin(twin);
        for (const kid of old) kid.remove();
      } else {
        el.replaceChildren(frag);
      }
    }
    if (el.tagName === 'SELECT') syncSelect(el.firstElementChild);
    if (el.localName === 'menu') makeMenu(el);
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
    el.insertBefore(frag, [...el.children].find(isPaintLayer) || null);
    if (el.localName === 'menu') makeMenu(el);
    markLong(el);
    if (el.localName === 'widget') scrollbarToSync(el);
  }
  function insertOp(op) {
    const parent = nodes.get(op.parent);
    if (!parent) return;
    builtStyles = false;
    place(op, build(op.node, windowOf(parent), parent.tagName === 'SELECT'));
    if (parent.localName === 'menu') makeMenu(parent);
    else if (parent.localName === 'li' && parent.parentElement && parent.parentElement.localName === 'menu') makeMenu(parent.parentElement);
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
    el.remove();
  }
  function dropOp(op) {
    const kept = aside.get(op.id);
    if (kept) { aside.delete(op.id); forgetKept(kept.el); }
  }
  function attrOp(op) {
    const el = nodes.get(op.id);
    if (el && el.nodeType === 1) { setAttr(el, op.name, op.value); el.vxAttrs = null; if (el.localName === 'widget') scrollbarToSync(el); }
  }
  function styleOp(op) {
    const el = nodes.get(op.id);
    if (!el || el.nodeType !== 1) return;
    el.vxStyles = el.vxStyles || new Map();
    el.vxStyles.set(op.name, op.value);
    applyStyle(el);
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
  function scrollToOp(op) { const el = nodes.get(op.id); if (el && el.scrollIntoView) { scrollsToShow.push(el); measureLater(); } }
  function selectOp(op) {
    // The page moved the focus into a field it just drew: the user types on there, after its text.
    const el = nodes.get(op.id);
    if (el && el.focus && el.setSelectionRange) { el.focus(); try { el.setSelectionRange(op.start, op.end); } catch (e) { /* not a text field */ } }
  }
  function fileErrorOp(op) { const b = boxes.get(op.box); if (b && b.error) b.error.textContent = op.text; }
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
  const opAppliers = new Map([
    ['full', fullOp],
    ['win', windowOp],
    ['winGone', (op) => windowGone(op.win)],
    ['page', pageOp],
    ['replace', replaceOp],
    ['kids', kidsOp],
    ['append', appendOp],
    ['insert', insertOp],
    ['remove', removeOp],
    ['drop', dropOp],
    ['attr', attrOp],
    ['style', styleOp],
    ['state', stateOp],
    ['text', textOp],
    ['value', valueOp],
    ['ack', () => {}],
    ['scrollTo', scrollToOp],
    ['select', selectOp],
    ['box', boxOp],
    ['file', fileOp],
    ['fileError', fileErrorOp],
    ['boxGone', (op) => boxGone(op.box)],
    ['paint', paintOp],
    ['open', openOp],
    ['cursor', cursorOp],
    ['clip', clipOp],
  ]);
  function applyOp(op) {
    const apply = opAppliers.get(op.op);
    if (apply) apply(op);
  }
  // What follows a batch (see readStream): nothing of it, the rest of a change, or the rest of a page's whole
  // state (a batch that holds the state from the start says `full`).
  const MORE = 1;
  const MORE_OF_STATE = 2;
  function applyBatch(batch, bytes) {
    const received = performance.now();
    let more = 0;
    let full = false;
    for (const op of batch.ops) {
      if (op.op === 'ack' && op.page === pageId && op.n > acked) { acked = op.n; answerSettled(); }
      // A box that goes gives up the focus before anything changes: the browser brings the page's style up to
      // date when the focus moves, which in the middle of a batch was a style pass over all that the batch had
      // changed so far (2 to 30 ms on adding a terminal, where the question box goes with the new row).
      if (op.op === 'boxGone') unfocusBox(op.box);
      if (op.op === 'winGone') focusBackFrom(op.win);
    }
    const typing = fieldFollowed || typedField();
    noteFocus();
    applying = true;
    try {
      for (const op of batch.ops) {
        if (op.op === 'more') { more = MORE; continue; }
        if (op.op === 'full') full = true;
        try { applyOp(op); } catch (e) { console.error('patch', op.op, e); }
      }
      // The rest of a cut change may bring the field that takes the place of the one the user is in.
      fieldFollowed = followReplacedField(typing) || !more ? null : typing;
      for (const winId of touchedStyles) collectStyles(winId);
      touchedStyles.clear();
      if (menusToPlace.size) placeMenus();
      if (toName.size) nameNow();
      if (newTabs.size) listTabs();
      if (picturesToName.size) namePictures();
      if (movedChoices.size || choiceHolders.size) pointChoices();
      if (measureQueued) measureNow();
      if (menusToggled.size) menuFocusBack();
      if (frontChanged) holdKeyboard();
    } finally {
      applying = false;
    }
    keepFocus();
    if (menusToggled.size || menuMoves.size) menuFocusIn();
    const applied = performance.now();
    window.vxMirror.lastSeq = batch.seq;
    // The animation frame callback runs just before the frame with our changes is rendered; a task asked for
    // from it runs right after that frame.
    requestAnimationFrame(() => nextTask(() => {
      stats.push({ seq: batch.seq, bytes, ops: batch.ops.length, engineUs: batch.us, inputUs: batch.inUs, inputAt: batch.inAt, at: received, applyMs: applied - received,
        frameMs: performance.now() - received });
      if (stats.length > 1000) stats.shift();
    }));
    return more && full ? MORE_OF_STATE : more;
  }
  // `run` once: when what `arm` set up calls back (with whether that was at a frame's start), or after a tenth
  // of a second, for a tab nobody looks at, which draws no frames.
  function onceOrLate(arm, run) {
    let done = false;
    const once = (fromFrame) => { if (!done) { done = true; run(fromFrame); } };
    const late = setTimeout(() => once(false), 100);
    arm((fromFrame) => { clearTimeout(late); once(fromFrame); });
  }
  // At the start of the frame after the one that draws what the page holds now; `run` is told whether it runs
  // there. A frame's animation frame callbacks run before it is drawn: one asked for outside them comes in the
  // frame that draws the changes, one asked for inside them (`inFrame`: the changes were made at the start of
  // the frame that draws them) in the frame after.
  function afterNextFrame(run, inFrame) {
    onceOrLate((go) => {
      const last = () => go(true);
      requestAnimationFrame(inFrame ? last : () => requestAnimationFrame(last));
    }, run);
  }
  // In a task after the next frame is drawn.
  function afterFrameDrawn(run) {
    onceOrLate((go) => requestAnimationFrame(() => setTimeout(() => go(false), 0)), run);
  }
  // In a task of its own, soon.
  function nextTask(run) {
    const channel = new MessageChannel();
    channel.port1.onmessage = () => run(false);
    channel.port2.postMessage(0);
  }

  // ---- the way down ----
  // The stream is read with fetch, not EventSource, so that it carries the page's secret in a header.
  // Its messages are server-sent events: "event: page" first (the page's number), then data lines,
  // each a batch; "event: refused" when this would be one tab too many.
  function onStreamEvent(event, data) {
    if (event === 'page') {
      const id = Number(data);
      // A stream opened again after a lost connection gives the page a new number; the full state that
      // follows replaces every element, so what was sent under the old number no longer matters.
      if (Number.isSafeInteger(id) && id > 0 && id !== pageId) {
        pageId = id;
        window.vxMirror.page = id;
        // Nothing sent under the old number (or none, before the first stream) will be acknowledged to this one.
        acked = inputSeq;
        answerSettled();
        // Only now: sent before the page had a number, the report could never be acknowledged.
        reportViewport();
      }
      return;
    }
    let batch;
    try { batch = JSON.parse(data); } catch (err) { return false; }
    const more = applyBatch(batch, data.length);
    if (!window.vxMirror.ready) { window.vxMirror.ready = true; desktop.classList.add('vx-ready'); }
    return more;
  }
  // The stream's text, as it comes in chunks, made into its messages: `push` gives those a chunk completes,
  // each { event, data }. A message ends at an empty line, which can fall across two chunks. The text of an
  // unfinished message is kept in parts: one string grown per chunk would be copied whole by every search for
  // the end, for each chunk of a megabyte state.
  function eventSplitter() {
    let parts = [];
    let lastChar = '';
    const message = (block) => {
      let event = 'message';
      const data = [];
      for (const line of block.split('\n')) {
        if (!line || line[0] === ':') continue;
        const colon = line.indexOf(':');
        const field = colon < 0 ? line : line.slice(0, colon);
        let value = colon < 0 ? '' : line.slice(colon + 1);
        if (value[0] === ' ') value = value.slice(1);
        if (field === 'event') event = value; else if (field === 'data') data.push(value);
      }
      return { event, data: data.length ? data.join('\n') : null };
    };
    return {
      push(text) {
        const messages = [];
        // The end is -1 where the chunk's first line feed closes a message its last one began to close.
        const across = lastChar === '\n' && text[0] === '\n';
        let end = across ? -1 : text.indexOf('\n\n');
        for (let found = across || end >= 0; found; found = (end = text.indexOf('\n\n')) >= 0) {
          messages.push(message(parts.join('') + text.slice(0, Math.max(end, 0))));
          text = text.slice(end + 2);
          parts = [];
          lastChar = '';
        }
        if (text) { parts.push(text); lastChar = text[text.length - 1]; }
        return messages;
      },
    };
  }
  window.vxMirror.eventSplitter = eventSplitter;
  // The stream is read as it comes, and each batch is applied as it is read, except after a batch that says
  // more follows: the page, or the row a click chose, is drawn before the rest is applied. The rest of a change
  // (the row's editor, the pieces of a long list a change brought) goes on in a task after that frame, its
  // later pieces one task each, drawn when the browser's frame is due. The pieces of a page's whole state are
  // each applied at the start of the frame after the one that draws the piece before: on a page that is
  // loading, a task after the frame waits behind the pictures and fonts that load, and the frame that draws one
  // piece is never held up for the next.
  let streamHolds = () => false;
  async function readStream(body) {
    const reader = body.getReader();
    const decoder = new TextDecoder();
    const splitter = eventSplitter();
    const held = [];     // batches read while the page waits for a frame
    let holding = false;
    let following = 0;   // what the last batch said follows
    let ended = false;   // this stream is over (what it held is applied then, before any stream that follows)
    streamHolds = () => holding || held.length > 0;
    const deliver = (data, inFrame) => {
      if (ended) return;
      if (holding) { held.push(data); return; }
      let more = onStreamEvent('message', data);
      if (more && following === MORE_OF_STATE) more = MORE_OF_STATE;
      const wait = !more ? null : more === MORE_OF_STATE ? (run) => afterNextFrame(run, inFrame)
        : following ? nextTask : afterFrameDrawn;
      following = more;
      if (!wait) return;
      holding = true;
      wait((fromFrame) => {
        holding = false;
        while (held.length && !holding && !ended) deliver(held.shift(), fromFrame);
      });
    };
    try {
      for (;;) {
        let chunk;
        try { chunk = await reader.read(); } catch (e) { return 'ended'; }
        if (chunk.done) return 'ended';
        for (const { event, data } of splitter.push(decoder.decode(chunk.value, { stream: true }))) {
          if (event === 'refused') { reader.cancel().catch(() => {}); return 'refused'; }
          if (data === null) continue;
          if (event === 'page') onStreamEvent(event, data); else deliver(data);
        }
      }
    } finally {
      ended = true;
      for (const data of held.splice(0)) onStreamEvent('message', data);
    }
  }
  const sleep = (ms) => new Promise((resolve) => { setTimeout(resolve, ms); });
  let refusals = 0;
  async function connect() {
    let pause = 250;
    for (;;) {
      let res = null;
      try {
        res = await fetch('/events', { headers: secretHeaders({ Accept: 'text/event-stream' }), credentials: 'omit', cache: 'no-store' });
      } catch (e) { res = null; }
      if (res && res.status === 403) { showNote('key'); return; }
      if (res && res.ok && res.body) {
        showNote(null);
        const outcome = await readStream(res.body);
        if (outcome === 'refused') {
          // A reload can come before the console saw the old page go; one more try settles that.
          if (++refusals > 1) { showNote('tabs'); return; }
          await sleep(1500);
          continue;
        }
        refusals = 0;
        pause = 250;
      } else {
        showNote('lost');
      }
      await sleep(pause);
      pause = Math.min(pause * 2, 4000);
    }
  }
  // One note at a time at the top of the page: the connection is lost, the page holds no valid key, or
  // it would be one tab too many.
  const NOTES = {
    lost: 'Связь с консолью потеряна. Страница подключится снова, когда консоль ответит.',
    key: 'Эта страница не подключена к консоли. Откройте адрес, который напечатала консоль (каждый адрес действует один раз), или возьмите новый в уже открытой вкладке. Если открытых вкладок не осталось, новый адрес напечатает команда «vxc --address», выполненная от root на машине консоли.',
    tabs: 'Консоль уже открыта в наибольшем числе вкладок. Закройте одну из них и нажмите «Повторить».',
  };
  let note = null;
  function showNote(kind) {
    if (note && note.dataset.kind === kind) return;
    if (note) { note.remove(); note = null; }
    window.vxMirror.note = kind;
    if (!kind) return;
    note = createElement('div');
    note.className = 'vx-lost';
    note.dataset.kind = kind;
    note.append(NOTES[kind]);
    if (kind === 'tabs') {
      const retry = createElement('button');
      retry.type = 'button';
      retry.textContent = 'Повторить';
      retry.addEventListener('click', () => { refusals = 0; showNote(null); connect(); });
      note.append(' ', retry);
    }
    desktop.appendChild(note);
  }
  // The offer of a new address: the printed one works once, so another tab gets its own.
  function offerNewTab() {
    const button = createElement('button');
    button.type = 'button';
    button.className = 'vx-newtab';
    button.title = 'Открыть консоль в новой вкладке';
    button.textContent = '+';
    button.addEventListener('click', async (e) => {
      e.stopPropagation();
      const address = await newAddress().catch(() => null);
      if (address) window.open(address, '_blank', 'noopener');
    });
    desktop.appendChild(button);
  }

  // ---- what the user does ----
  function engineTarget(node) {
    for (let n = node; n && n !== desktop; n = n.parentNode) if (n.vxId !== undefined && n.nodeType === 1) return n;
    return null;
  }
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
    if (el) send({ type: 'dblclick', id: el.vxId, up: ancestorsOf(el), win: windowOf(el), ...modifiers(e) });
  });
  listen('contextmenu', (e) => {
    // Firefox follows a Menu key or Shift+F10 with a contextmenu event of its own (button 0, at the element's
    // corner) even when the page took the key: the key has asked the console for its menu already.
    if (menuKeyTaken && e.button !== 2) { menuKeyTaken = false; e.preventDefault(); return; }
    const el = engineTarget(e.target);
    if (!el) return;
    e.preventDefault();
    contextPoint = { x: e.clientX, y: e.clientY, win: windowOf(el) };
    send({ type: 'contextmenu', id: el.vxId, up: ancestorsOf(el), win: windowOf(el) });
  });
  // The Menu key and Shift+F10 open the focused element's context menu, as a right click on it does, under its
  // current item (a list's row) or its top left corner.
  // Set from the menu key the page took until the next key or press of the pointer.
  let menuKeyTaken = false;
  function keyboardContextMenu(el) {
    menuKeyTaken = true;
    const at = (el.querySelector('.vx-current') || el).getBoundingClientRect();
    contextPoint = { x: at.left + 4, y: at.bottom, win: windowOf(el) };
    send({ type: 'contextmenu', id: el.vxId, up: ancestorsOf(el), win: windowOf(el) });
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
  const PRESSED_INPUTS = new Set(['checkbox', 'radio', 'button', 'submit', 'reset']);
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
      keyboardContextMenu(el);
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
  // A value the console sets in the field the user is in keeps the caret and the selection where they were.
  function putFieldValue(el, v) {
    if (el !== doc.activeElement || el.type === 'checkbox' || el.type === 'radio') { el.value = v; return; }
    const start = el.selectionStart; const end = el.selectionEnd; const dir = el.selectionDirection;
    el.value = v;
    if (start === null) return;
    try { el.setSelectionRange(Math.min(start, v.length), Math.min(end, v.length), dir || 'none'); } catch (e) { /* no caret here */ }
  }

  // ---- the field the user is in, redrawn by the console ----
  // The console may redraw a field the user is already in: a row of the option editor chosen and its field
  // typed into at once, before the page showed the new row's editor. What was typed into the old field goes to
  // the input that took its place with the same id (the console does that with what it receives), and so does
  // the focus here, or the keys typed next would go nowhere. Text still on its way to the console stays shown,
  // with its selection; else a wholly selected text stays wholly selected (typing replaces it, as it would
  // have in the old field), and the caret goes to the end.
  let fieldFollowed = null;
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

  offerNewTab();
  login().then(() => {
    if (!pageSecret) { showNote('key'); return; }
    connect();
  });
})();
