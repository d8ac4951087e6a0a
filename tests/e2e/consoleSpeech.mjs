// A blind user's tour of the console with a real screen reader (screenReader.mjs: Orca, its speech read from its
// debug file), made with real keys only, through every window: the main list and its menus, the editor's tabs, the
// option editor, the DHCP option editor, the find and add dialogs, a message box, the boot-media wizard and the
// utility pages, each window closed by Esc and by its own button. Every key is judged by what Orca says for it:
// - a stop that says nothing;
// - a false place ("n of m" other than the item's place among the items shown);
// - a phrase said twice for one key (noted only while the processors are busy, see `key`); a control stopped at
//   twice in one Tab round, or the frame's close box met; two controls of one role and name in one Tab round (the
//   user cannot tell which does what);
// - a window opened without its title said, or a menu entered without its name (or with its role alone, its name
//   said for the key before as the name of the control the key was pressed on: Orca leaves out a name it has just
//   said); a window's title is noted only in Firefox while busy, see `open`;
// - a key said more than a second late while the test's processors were idle, 80% or more (past 30 s when busy:
//   a loaded machine may hold Orca, the browser or the console that long, and that is no fault of the page).
// Orca's announcements of its own mode ("Focus mode", "Browse mode") are counted, not judged.
// speechTour(engine) makes the file's one test. It reports the keys, Orca's delays, the mode announcements and what
// was said of a terminal row, a menu opening, the column menu opening, a message box, a DHCP row and the wizard's
// opening; the whole transcript when it fails, or with VXC_SPEECH_TRANSCRIPT=1 (each key as it goes, too).
import assert from 'node:assert/strict';
import { join } from 'node:path';
import { test } from 'node:test';
import { openConsole } from './consoleDemo.mjs';
import { handled, terminalsAllListed } from './consolePages.mjs';
import { MODE_SWITCH, launchChromium, launchFirefox, pressFor, startReader } from './screenReader.mjs';

const IDLE_LATE = 1000;
const BUSY_LATE = 30000;
// The share of the test's processors left idle over a key from which the machine counts as idle: at half, a whole
// test run beside the tour has had Orca a second late.
const IDLE = 0.8;

// Where the focus is, as the reader is told: the focused element (the stop) with its role and name, the item it
// points at (its active descendant, or itself), the item's place among the items as they stand, the menu it is in
// with its name, and the window it is in. Elements are told apart by a number the page keeps for each. A name is
// the one the page gives (aria-labelledby, aria-label) or a button's or item's text, its title else; a field
// named by a label element has none here.
function focusNow() {
  const text = (t) => (t ?? '').replace(/[\s\u00a0]+/g, ' ').trim();
  const nameOf = (el) => {
    const refs = (el.getAttribute('aria-labelledby') ?? '').split(/\s+/).filter(Boolean).map((id) => document.getElementById(id));
    if (refs.length) return text(refs.map((r) => r?.getAttribute('aria-label') || r?.textContent || '').join(' '));
    return text(el.getAttribute('aria-label') || (['button', 'li'].includes(el.localName) ? el.textContent : '') ||
      el.getAttribute('title'));
  };
  const pointedAt = (el) => {
    const id = el.getAttribute('aria-activedescendant');
    return el.ariaActiveDescendantElement ?? (id ? document.getElementById(id) : null) ?? el;
  };
  const ids = window.vxSpeechIds ?? (window.vxSpeechIds = new WeakMap());
  const idOf = (el) => {
    if (!ids.has(el)) ids.set(el, window.vxSpeechNext = (window.vxSpeechNext ?? 0) + 1);
    return ids.get(el);
  };
  const stop = document.activeElement ?? document.body;
  const item = pointedAt(stop);
  const role = item.getAttribute('role') ?? '';
  let place = null;
  const pos = item.getAttribute('aria-posinset');
  const size = item.getAttribute('aria-setsize');
  if (pos && size) place = `${pos} of ${size}`;
  else if (['option', 'menuitem', 'tab', 'treeitem'].includes(role)) {
    const items = [...item.parentElement.children].filter((k) => k.getAttribute('role') === role && k.getClientRects().length);
    place = `${items.indexOf(item) + 1} of ${items.length}`;
  }
  const win = stop.closest('.vx-win');
  const front = window.vxMirror.front();
  const menu = item.closest('[role="menu"]');
  return {
    closeBox: stop.classList.contains('vx-close'),
    stop: idOf(stop),
    stopRole: stop.getAttribute('role') ?? (stop.localName === 'input' ? `input ${stop.type}` : stop.localName),
    stopName: nameOf(stop),
    menu: menu ? idOf(menu) : null,
    menuName: menu ? nameOf(menu) : '',
    item: idOf(item),
    what: `${stop.localName}${stop.id ? `#${stop.id}` : ''}${item !== stop ? ` > ${item.localName}${item.id ? `#${item.id}` : ''}` : ''}`,
    place,
    win: win?.querySelector('.vx-caption')?.textContent ?? '',
    front: front?.querySelector('.vx-caption')?.textContent ?? '',
  };
}

const words = (text) => text.replace(/[\s\u00a0]+/g, ' ').trim();
// Whether a window or menu entered by a key was said with its name: for the key, or by its role alone for the key
// when its name was said for the key before as the name of the control the key was pressed on (Orca leaves out
// the name of a window or menu entered that is the name of the control it has just said).
const namedFor = (said, before, name, role) => words(said.join(' ')).includes(name) ||
  (before?.at.stopName === name && words(before.said.join(' ')).includes(name) &&
    new RegExp(`(^|\\s)${role}(\\.|\\s|$)`).test(words(said.join(' '))));

export function speechTour(engine) {
  test(`a blind user's tour of every window with Orca in ${engine}: no silent stop, no false place, nothing twice, nothing late`, async (t) => {
    const reader = await startReader(join(process.env.VXC_E2E_RUN, 'reader'));
    const run = await openConsole({ terminals: 24, viewport: { width: 1400, height: 1000 },
      launch: engine === 'firefox' ? launchFirefox(reader) : launchChromium(reader) });
    const { page } = run;
    // The tour starts on the whole list: the terminals that announce themselves after the demo's start are in it
    // (a row added meanwhile would make the place Orca said of a row a false one).
    await terminalsAllListed(page, 12);
    await page.evaluate((ms) => window.vxMirror.settled(ms), 60000);
    // Orca has read the page's load and gone still.
    const loaded = () => reader.log.entries.some((e) => e.kind === 'speech' && /^Finished loading/.test(e.text));
    for (let i = 0; !loaded() && i < 600; i++) await new Promise((r) => setTimeout(r, 100));
    for (let i = 0; Date.now() - reader.log.changed < 1000 && i < 600; i++) await new Promise((r) => setTimeout(r, 100));

    const faults = [];
    const transcript = [];
    let modeSwitches = 0;
    const heard = {};
    const tour = new Tour(engine, page, reader, faults, transcript, (n) => { modeSwitches += n; }, heard);
    const started = Date.now();
    try {
      await tour.run();
    } finally {
      const keys = transcript.length;
      const lates = transcript.filter((k) => k.late !== null).map((k) => k.late).sort((a, b) => a - b);
      t.diagnostic(`${keys} keys in ${Math.round((Date.now() - started) / 1000)} s; first utterance after a key: ` +
        `median ${Math.round(lates[lates.length >> 1] ?? 0)} ms, slowest ${Math.round(lates.at(-1) ?? 0)} ms; ` +
        `mode announcements ${modeSwitches}`);
      for (const [what, said] of Object.entries(heard)) t.diagnostic(`${what}: ${said.map((s) => `«${s}»`).join(' ')}`);
      for (const note of tour.notes) t.diagnostic(`busy: ${note}`);
      if (faults.length || process.env.VXC_SPEECH_TRANSCRIPT) {
        for (const k of transcript) {
          t.diagnostic(`${k.key} -> ${k.at.what} [${k.at.front}] ${k.late === null ? '-' : Math.round(k.late)} ms ` +
            `idle ${k.idle.toFixed(2)}: ${k.said.map((s) => `«${s}»`).join(' ')}`);
        }
      }
      await run.close();
    }
    assert.deepEqual(faults, []);
  });
}

class Tour {
  constructor(engine, page, reader, faults, transcript, countModes, heard) {
    Object.assign(this, { engine, page, reader, faults, transcript, countModes, heard });
    this.round = null;
    this.notes = [];
  }

  fault(text) { this.faults.push(text); }

  // Presses a key and judges what was said for it. quiet: the key may say nothing (typing).
  async key(key, { quiet = false } = {}) {
    const result = await pressFor(this.reader, key, () => handled(this.page), { quiet });
    const at = await this.page.evaluate(focusNow);
    const said = result.said.filter((s) => !MODE_SWITCH.test(s));
    this.countModes(result.said.length - said.length);
    const entry = { ...result, at };
    this.transcript.push(entry);
    if (process.env.VXC_SPEECH_TRANSCRIPT) {
      console.error(`${key} -> ${at.what} [${at.front}] ${result.late === null ? '-' : Math.round(result.late)} ms idle ` +
        `${result.idle.toFixed(2)}: ${result.said.map((s) => `«${s}»`).join(' ')}`);
    }
    const where = `${key} on ${at.what}${at.front ? ` in «${at.front}»` : ''}`;
    if (!quiet && !said.length) this.fault(`${where}: nothing said`);
    // Said twice: a phrase of some length in two of the key's utterances (a box read over again says its text
    // again, whatever it says around it). On a busy machine Firefox has been seen to tell Orca of a focus in the
    // window the reader was already in as if it had just been entered, and Orca then read the whole window over:
    // noted then, a fault on an idle machine.
    const seen = new Map();
    const twice = [];
    said.forEach((s, i) => {
      for (const phrase of words(s).split(/[.!?]\s+|\.$/)) {
        if (phrase.length < 8 || /^\d+ of \d+$/.test(phrase)) continue;
        if (seen.has(phrase) && seen.get(phrase) !== i) twice.push(`${where}: «${phrase}» said twice`);
        seen.set(phrase, i);
      }
    });
    for (const what of twice) {
      if (result.idle >= IDLE) this.fault(what);
      else this.notes.push(`${what} (processors ${Math.round(result.idle * 100)}% idle)`);
    }
    for (const s of said) {
      const m = /^(\d+) of (\d+)\.?$/.exec(words(s));
      if (m && at.place && `${m[1]} of ${m[2]}` !== at.place) this.fault(`${where}: said «${m[0]}», the item is ${at.place}`);
    }
    const limit = result.idle >= IDLE ? IDLE_LATE : BUSY_LATE;
    if (result.late !== null && result.late > limit) {
      this.fault(`${where}: said ${Math.round(result.late)} ms after the key (processors ${Math.round(result.idle * 100)}% idle)`);
    }
    // A Tab round meets each control once (the one it started from ends it), and never the frame's close box,
    // which a desktop's Tab does not stop at (a second «Закрыть» in the round); no two of its controls have one
    // role and name.
    if (this.round && at.stop !== this.round.from) {
      if (this.round.stops.has(at.stop)) this.fault(`${where}: stopped at twice in one Tab round`);
      if (at.closeBox) this.fault(`${where}: the window's close box is a Tab stop`);
      this.round.stops.add(at.stop);
      const alike = `${at.stopRole} «${at.stopName}»`;
      const other = this.round.named.get(alike);
      if (at.stopName && other !== undefined && other !== at.stop) this.fault(`${where}: a second ${alike} in one Tab round`);
      if (at.stopName) this.round.named.set(alike, at.stop);
    }
    // A menu entered is said with its name.
    const before = this.transcript.at(-2);
    if (at.menu !== null && before?.at.menu !== at.menu) {
      if (!at.menuName) this.fault(`${where}: the menu has no name`);
      else if (!namedFor(said, before, at.menuName, 'menu')) this.fault(`${where}: the menu entered without its name «${at.menuName}» said`);
    }
    entry.said = said;
    return entry;
  }

  focus() { return this.page.evaluate(focusNow); }

  matches(selector) {
    return this.page.evaluate((s) => {
      const a = document.activeElement;
      const item = a?.ariaActiveDescendantElement;
      return !!(a?.matches(s) || item?.matches(s));
    }, selector);
  }

  // Tab (or Shift+Tab) until the focus is on `selector`; each key judged.
  async tabTo(selector, { back = false, max = 60 } = {}) {
    for (let i = 0; i < max; i++) {
      if (await this.matches(selector)) return this.transcript.at(-1);
      await this.key(back ? 'Shift+Tab' : 'Tab');
    }
    throw new Error(`${back ? 'Shift+Tab' : 'Tab'} never reached ${selector}`);
  }

  // Arrow keys until the item pointed at matches `selector`.
  async arrowTo(selector, key, max = 20) {
    for (let i = 0; i < max; i++) {
      if (await this.matches(selector)) return;
      await this.key(key);
    }
    throw new Error(`${key} never reached ${selector}`);
  }

  // A Tab round of the window in front, from the focus back to it: each control once.
  async tabRound() {
    const from = await this.focus();
    this.round = { from: from.stop, stops: new Set(), named: new Map() };
    try {
      for (let i = 0; i < 60; i++) {
        const k = await this.key('Tab');
        if (k.at.stop === from.stop) return;
      }
      this.fault(`a Tab round from ${from.what} in «${from.front}» never came back`);
    } finally {
      this.round = null;
    }
  }

  // Opens a window with a key; it must be said with its title (`namedFor`). On a busy machine Firefox has been seen
  // to tell Orca of a caret move into the new window before its focus, and Orca then takes the window for the place
  // it is in already: noted then in Firefox, a fault on an idle machine and in Chromium.
  async open(key, title) {
    const before = this.transcript.at(-1);
    const k = await this.key(key);
    if (!k.at.front.includes(title)) throw new Error(`${key} on ${k.at.what}: «${title}» did not open (in front: «${k.at.front}»)`);
    if (!namedFor(k.said, before, title, 'dialog')) {
      const what = `«${title}» opened by ${key} without its title said: ${k.said.join(' | ')}`;
      if (k.idle >= IDLE || this.engine !== 'firefox') this.fault(what);
      else this.notes.push(`${what} (processors ${Math.round(k.idle * 100)}% idle)`);
    }
    return k;
  }

  // Closes the window in front with Esc or Enter on its button; the control the focus goes back to must be said.
  async close(title, by, button) {
    if (by !== 'Escape') await this.tabTo(button, { back: true });
    const k = await this.key(by === 'Escape' ? 'Escape' : 'Enter');
    if (k.at.front.includes(title)) throw new Error(`«${title}» still open after ${by}`);
    const name = await this.page.evaluate(() => {
      const a = document.activeElement;
      const item = a.ariaActiveDescendantElement ?? a;
      return (item.getAttribute('aria-label') || item.textContent || '').replace(/[\s\u00a0]+/g, ' ').trim();
    });
    const said = words(k.said.join(' '));
    if (name && !said.includes(name.slice(0, 20))) this.fault(`«${title}» closed by ${by}: «${name}» not said (${said})`);
    return k;
  }

  async run() {
    const { page } = this;
    // ---- the main list and its menus
    await this.tabTo('widget#terminals_widget');
    await this.key('ArrowDown');
    this.heard['terminal row (Down)'] = (await this.key('ArrowDown')).said;
    await this.key('ArrowUp');
    this.heard['menu opening (Shift+F10)'] = (await this.key('Shift+F10')).said;
    for (const k of ['ArrowDown', 'ArrowDown', 'ArrowDown', 'ArrowUp']) await this.key(k);
    await this.key('Escape');
    await this.tabRound();
    await this.tabTo('button#menu_terminals', { back: true });
    this.heard['column menu opening (Enter)'] = (await this.key('Enter')).said;
    await this.key('Escape');

    // ---- the find and add dialogs, each closed by Esc and by its button
    for (const [opener, title, button, back] of [['button#find_terminal', 'Найти терминал', 'button#findTerminal_cancel', false],
      ['button#add_terminal', 'Добавить терминал', 'button#addTerminal_cancel', true]]) {
      await this.tabTo(opener, { back });
      await this.open('Enter', title);
      await this.tabRound();
      await this.close(title, 'Escape');
      await this.open('Enter', title);
      await this.close(title, 'button', button);
    }
    // A message box over the find dialog: a search that finds nothing.
    await this.tabTo('button#find_terminal');
    await this.open('Enter', 'Найти терминал');
    await this.tabTo('button#findTerminal_clear');
    // The fields emptied: the focus stays, nothing to say.
    await this.key('Enter', { quiet: true });
    await this.tabTo('input#commentValue');
    await this.key('type:nobody', { quiet: true });
    await this.tabTo('button#findTerminal_ok');
    const box = await this.key('Enter');
    this.heard['message box'] = box.said;
    if (!(await page.evaluate(() => !!document.querySelector('.vx-msgbox')))) throw new Error('no message box came');
    await this.key('Escape');
    const again = await this.key('Enter');
    if (!(await page.evaluate(() => !!document.querySelector('.vx-msgbox')))) throw new Error(`no message box came again: ${again.said}`);
    await this.key('Enter');
    await this.close('Найти терминал', 'Escape');

    // ---- the editor's tabs, the option editor and the DHCP option editor
    await this.tabTo('[role="tab"]');
    await this.key('ArrowRight');
    await this.arrowTo('[panel="panel-templates"]', 'ArrowLeft');
    await this.tabTo('button#add_option');
    await this.key('Enter');
    if (await page.evaluate(() => !!document.querySelector('table#contents'))) {
      await this.tabTo('button#deleteParams');
      await this.key('Enter');
    }
    await this.tabTo('table#terminal_options');
    for (const k of ['ArrowDown', 'ArrowDown', 'ArrowUp']) await this.key(k);
    const optionEditor = (await this.focus()).front;
    await this.tabRound();
    await this.close(optionEditor, 'Escape');
    await this.key('Enter');
    if (await page.evaluate(() => !!document.querySelector('table#contents'))) {
      await this.tabTo('button#deleteParams');
      await this.key('Enter');
    }
    await this.close((await this.focus()).front, 'button', 'button#options_cancel');

    await this.tabTo('[role="tab"]', { back: true });
    await this.arrowTo('[panel="panel-dhcp"]', 'ArrowRight');
    await this.tabTo('widget#terminals_DHCP');
    this.heard['DHCP row (Down)'] = (await this.key('ArrowDown')).said;
    await this.tabRound();
    await this.key('Shift+F10');
    await this.key('ArrowDown');
    await this.key('Escape');
    await this.tabTo('button#terminals_dhcp_new');
    await this.key('Enter');
    await this.tabTo('table#dhcp_options');
    for (const k of ['ArrowDown', 'ArrowDown', 'ArrowUp']) await this.key(k);
    this.heard['DHCP option editor row (Down)'] = this.transcript.at(-2).said;
    const dhcpEditor = (await this.focus()).front;
    await this.tabRound();
    await this.close(dhcpEditor, 'Escape');
    await this.key('Enter');
    await this.close((await this.focus()).front, 'button', 'button#options_cancel');

    // ---- the boot-media wizard
    await this.tabTo('button#BOOT_USB', { back: true });
    const wizard = 'Загрузочный USB диск для x86 и x64 (UEFI)';
    this.heard['wizard opening'] = (await this.open('Enter', wizard)).said;
    await this.tabRound();
    await this.close(wizard, 'Escape');
    await this.open('Enter', wizard);
    await this.close(wizard, 'button', 'button#wizard_cancel');

    // ---- the utility pages, and back
    await this.tabTo('button#tools', { back: true });
    await this.key('Enter');
    await this.tabTo('widget#utility_widget');
    for (const k of ['ArrowDown', 'ArrowDown', 'ArrowDown', 'ArrowUp']) await this.key(k);
    await this.tabTo('button#terminals', { back: true });
    await this.key('Enter');
  }
}
