// A long day at the console, in minutes: a user clicking through the everyday flows on the real console with 1024
// terminals while the boot services' logs stream in, for MINUTES minutes.
//
//   bench/browser-soak BUILD_DIR [MINUTES] [TERMINALS]     (root; see that script)
//
// The console starts as scripts/demo starts it (as bench/browser_console.mjs does) and its page opens in headless
// chromium at 1400×1000. Every second a boot service sends a few lines naming listed terminals through the
// console's log pipe (the four services in turn), so the logs on screen grow while the user works. The user goes
// round the flows: a row chosen, an editor tab, the terminal's log turned back by the wheel and brought to its end,
// the question before its save, the find and add dialogs opened and cancelled, the list's menu, the sort order
// changed (timed from the Esc that closes its menu, when the list takes it), the boot USB wizard opened and closed,
// the utilities' TFTP page with its log turned back and to its end, and back to the list. Each action is timed inside the page, from the input event's time stamp to the frame after
// the change that shows its result (a mutation observer looks; no frame is asked for meanwhile); one not shown
// within 15 s is a miss, noted with its reason.
//
// Every minute (and once before the first action, after a round that makes what stays): the console's resident
// memory, open descriptors and threads (from /proc of the console's process), and, after a forced collection
// through the DevTools protocol, the page's JavaScript heap, event listeners and nodes. At the end, each action's
// p50 and p95 in the first and in the last minute, the minutes' records, the turns of the wheel the console kept,
// and the misses go to BUILD_DIR/bench-browser-soak.json. Performance is measured here, never asserted.
import { execFile } from 'node:child_process';
import { mkdtemp, readdir, readFile, rm, writeFile } from 'node:fs/promises';
import { availableParallelism, loadavg, tmpdir } from 'node:os';
import { join, resolve } from 'node:path';
import { chromium } from '../tests/e2e/node_modules/playwright-core/index.mjs';
import { startBenchDemo } from './benchDemo.mjs';

const build = resolve(process.argv[2] || 'build');
const MINUTES = Number(process.argv[3] || 15);
const TERMINALS = Number(process.argv[4] || 1024);
// Log lines a second while the user works (BENCH_LOG_RATE).
const LOG_RATE = Number(process.env.BENCH_LOG_RATE || 20);
const DEMO = join(build, 'demo');
const FLAGS = ['--headless', '--no-sandbox', '--disable-gpu', '--disable-background-networking',
  '--disable-component-update', '--disable-sync', '--no-first-run', '--disable-quic'];
const load = [loadavg()];

// ---------------------------------------------------------------- the demo

const { exited: demoExit, end: endDemo, url, shown, consolePid: findConsole } = await startBenchDemo({
  build, port: 8793, terminals: TERMINALS, name: 'browser-soak', addressWaitMs: 180000, signals: true });
let consolePid = null;
// The console process's resident memory (kB), open descriptors and threads.
async function consoleFigures() {
  consolePid ??= findConsole();
  if (!consolePid) return { rssKb: null, fds: null, threads: null };
  const status = await readFile(`/proc/${consolePid}/status`, 'utf8');
  const field = (name) => Number(new RegExp(`${name}:\\s+(\\d+)`).exec(status)?.[1] ?? NaN);
  return { rssKb: field('VmRSS'), fds: (await readdir(`/proc/${consolePid}/fd`)).length, threads: field('Threads') };
}

// ---------------------------------------------------------------- the page and its harness

// Runs in the page before its own script: notes the time stamp of the input the console acts on, and tells when
// a result (a predicate, data: the page's policy runs no code from text) is first in the page and drawn.
function harness() {
  const h = { t0: null, armed: false };
  window.vxSoak = h;
  const stamp = (e) => { if (h.armed && h.t0 === null && e.isTrusted) h.t0 = e.timeStamp; };
  // A click from its release, a key from its press, a turn of the wheel from the turn.
  addEventListener('pointerup', stamp, true);
  addEventListener('keydown', stamp, true);
  addEventListener('wheel', stamp, { capture: true, passive: true });
  const q = (sel) => document.querySelector(sel);
  const runs = (sel) => [...document.querySelectorAll(`${sel} > .vx-paint > .vx-run`)].map((r) => r.textContent);
  const test = (p) => {
    switch (p.kind) {
      case 'exists': return !!q(p.sel);
      case 'absent': return !q(p.sel);
      case 'attr': { const e = q(p.sel); return !!e && e.getAttribute(p.name) === p.value; }
      case 'text': { const e = q(p.sel); return !!e && e.textContent === p.value; }
      case 'count': return document.querySelectorAll(p.sel).length >= p.n;
      case 'firstNot': { const e = q(p.sel); return !!e && e.getAttribute(p.name) !== p.value; }
      // A log view drawn other than it was (its lines, bottom first).
      case 'logMoved': return runs(p.sel).join('\n') !== p.value;
      // The log's scrollbar at its end.
      case 'logAtEnd': {
        const bar = q('widget#log_scrollbar');
        const v = (name) => Number(bar?.getAttribute(name));
        return !!bar && v('value') + v('page') >= v('max');
      }
      case 'all': return p.list.every(test);
      default: return false;
    }
  };
  h.arm = () => { h.t0 = null; h.armed = true; };
  h.lines = (sel) => runs(sel).join('\n');
  // The time from the input to the frame that shows the result; null when it is not shown within the time.
  h.until = (p, ms) => new Promise((done) => {
    let over = false;
    const watcher = new MutationObserver(() => look());
    const timer = setTimeout(() => { over = true; watcher.disconnect(); h.armed = false; done(null); }, ms);
    const look = () => {
      if (over || h.t0 === null || !test(p)) return;
      over = true;
      watcher.disconnect();
      clearTimeout(timer);
      requestAnimationFrame(() => {
        const shown = () => { h.armed = false; done(performance.now() - h.t0); };
        if (window.scheduler && scheduler.postTask) scheduler.postTask(shown, { priority: 'user-blocking' });
        else setTimeout(shown, 0);
      });
    };
    watcher.observe(document, { subtree: true, childList: true, attributes: true, characterData: true });
    // The input may still be on its way: its time stamp comes with it.
    const early = () => { if (!over) { if (h.t0 === null) setTimeout(early, 5); else look(); } };
    early();
  });
}

const profile = await mkdtemp(join(tmpdir(), 'vxc-soak-chromium-'));
const context = await chromium.launchPersistentContext(profile, {
  executablePath: '/usr/bin/chromium', headless: true, args: FLAGS, ignoreDefaultArgs: ['--hide-scrollbars'],
  viewport: { width: 1400, height: 1000 },
});
await context.addInitScript(harness);
const page = context.pages()[0] || await context.newPage();
page.setDefaultTimeout(20000);
shown.page = page;
const pageErrors = [];
page.on('pageerror', (e) => { pageErrors.push(e.message); console.error('page error:', e.message); });
await page.goto(url);
await page.waitForFunction(() => window.vxMirror && window.vxMirror.ready, null, { timeout: 60000 });
const ROWS = 'widget#terminals_widget > vx-option[tlgid]';
await page.waitForFunction((sel) => document.querySelectorAll(sel).length >= 20, ROWS, { timeout: 120000 });
const cdp = await context.newCDPSession(page);
const settled = () => page.evaluate(() => window.vxMirror.settled(60000));
await settled();

// ---------------------------------------------------------------- the logs stream in

// The lines name the terminals the user chooses among (the first rows, in view), so that their logs grow long.
const macs = await page.locator(ROWS).evaluateAll((rows) => rows.map((r) => r.getAttribute('tlgid'))
  .filter((m) => /^[0-9A-F]{2}(:[0-9A-F]{2}){5}$/.test(m)).slice(0, 30));
let sentLines = 0;
let sending = false;
let code = 2;
const streaming = setInterval(() => {
  if (sending) return;
  sending = true;
  const args = ['log', '--code', String(code)];
  code = code === 5 ? 2 : code + 1;
  for (let i = 0; i < LOG_RATE; ++i) {
    const mac = macs[(sentLines + i) % macs.length];
    args.push('--line', `[${mac}] soak line ${++sentLines} of the day`);
  }
  execFile(join(build, 'tools/vxsim_service'), args, { env: { ...process.env, VARNEX_RUN: join(DEMO, 'run') } },
    () => { sending = false; });
}, 1000);

// ---------------------------------------------------------------- the user

const started = Date.now();
let startedAt = started;  // the minutes count from the end of the first round
const minuteNow = () => Math.floor((Date.now() - startedAt) / 60000);
const samples = {};  // action -> [{ minute, ms }]
const misses = {};   // action -> [reason]
let clicks = 0;
const wheel = { turns: 0, kept: 0 };

// One action: armed, done, and timed to the frame that shows `shown`. A miss is noted and the round goes on.
async function timed(name, shown, act) {
  await page.evaluate(() => window.vxSoak.arm());
  const result = page.evaluate(([p]) => window.vxSoak.until(p, 15000), [shown]);
  ++clicks;
  try {
    await act();
  } catch (e) {
    (misses[name] ??= []).push(`not done: ${e.message.split('\n')[0]}`);
    await result;
    return false;
  }
  const ms = await result;
  if (ms === null) { (misses[name] ??= []).push('not shown within 15 s'); return false; }
  (samples[name] ??= []).push({ minute: minuteNow(), ms });
  await settled();
  return true;
}
const click = (sel, options) => () => page.locator(sel).first().click(options);
// A window by a control only it has.
const windowWith = (control) => `.vx-win:has(${control})`;

// Back to a known place: no box, dialog or menu open, the terminal list shown.
async function recover() {
  for (let i = 0; i < 4; ++i) {
    const open = await page.evaluate(() => !!document.querySelector('.vx-msgbox, .vx-filedlg, .vx-win.vx-modal, .vx-popup-open'));
    if (!open) break;
    await page.keyboard.press('Escape');
    await settled();
  }
  if (!(await page.locator('widget#terminals_widget:not([hidden])').count())) {
    await page.locator('button#terminals').click().catch(() => {});
    await settled();
  }
}

let rowTurn = 0;
async function chooseRow() {
  const shown = await page.locator('div#main_tabs').getAttribute('tlgid').catch(() => null);
  const inView = await page.locator(ROWS).evaluateAll((rows) => {
    const box = document.querySelector('widget#terminals_widget').getBoundingClientRect();
    return rows.filter((r) => { const b = r.getBoundingClientRect(); return b.top >= box.top && b.bottom <= box.bottom; })
      .map((r) => r.getAttribute('tlgid')).filter((m) => /^[0-9A-F:]{17}$/.test(m));
  });
  const choices = inView.filter((m) => m !== shown);
  const mac = choices[rowTurn++ % choices.length];
  await timed('chooseRow', { kind: 'attr', sel: 'div#main_tabs', name: 'tlgid', value: mac },
    click(`${ROWS}[tlgid="${mac}"]`));
  return mac;
}
const TABS = ['panel-templates', 'panel-text', 'panel-video', 'panel-dhcp'];
let tabTurn = 0;
async function editorTab() {
  // A terminal without a configuration shows no tabs: its page names its MAC.
  const present = await page.evaluate((tabs) => tabs.filter((t) => {
    const tab = document.querySelector(`div#main_tabs [panel="${t}"]`);
    return tab && tab.offsetParent !== null && !tab.hasAttribute('selected');
  }), TABS);
  if (!present.length) return;
  const tab = present[tabTurn++ % present.length];
  await timed('editorTab', { kind: 'exists', sel: `div#main_tabs [panel="${tab}"][selected]` },
    click(`div#main_tabs [panel="${tab}"]`));
}
const LOG = 'widget[type="logview" i]';
// A turn of the wheel over the shown log, and whether the console kept it: once settled, its own last paint is
// off the end (the page shows a turn ahead of the console, and takes it back when the console does not move).
async function turnBack(name) {
  await page.locator(LOG).hover();
  await settled();
  const before = await page.evaluate((sel) => window.vxSoak.lines(sel), LOG);
  const moved = await timed(name, { kind: 'logMoved', sel: LOG, value: before }, () => page.mouse.wheel(0, -100));
  if (!moved) return;
  ++wheel.turns;
  if (await page.evaluate(() => {
    const bar = document.querySelector('widget#log_scrollbar');
    const v = (name) => Number(bar?.getAttribute(name));
    return !!bar && v('value') + v('page') < v('max');
  })) ++wheel.kept;
}
async function terminalLog(endButton) {
  if (!(await page.locator('div#main_tabs [panel="panel-logs"]').isVisible().catch(() => false))) return;
  await timed('logTab', { kind: 'exists', sel: 'div#main_tabs [panel="panel-logs"][selected]' },
    click('div#main_tabs [panel="panel-logs"]'));
  await page.waitForFunction((sel) => document.querySelectorAll(`${sel} > .vx-paint > .vx-run`).length > 0, LOG,
    { timeout: 20000 }).catch(() => {});
  const long = await page.evaluate(() => {
    const bar = document.querySelector('widget#log_scrollbar');
    return Number(bar?.getAttribute('max')) > Number(bar?.getAttribute('page'));
  });
  if (long) {
    await turnBack('logWheel');
    await timed('logEnd', { kind: 'logAtEnd' }, click(endButton));
  }
  // The question before a save without a log session: "Да" keeps it unsaved.
  if (await page.locator('button#terminals_logSave').isEnabled().catch(() => false)) {
    const box = '.vx-msgbox';
    const asked = await timed('saveQuestion', { kind: 'exists', sel: box }, click('button#terminals_logSave'));
    if (asked) await timed('saveQuestionAnswered', { kind: 'absent', sel: box }, click(`${box} button:text-is("Да")`));
  }
}
async function openAndCancel(name, button, shownSel, cancel) {
  if (await timed(`${name}Open`, { kind: 'exists', sel: shownSel }, click(button))) {
    await timed(`${name}Close`, { kind: 'absent', sel: shownSel }, cancel);
  }
}
async function listMenu() {
  const row = page.locator(ROWS).nth(3);
  const menu = 'menu#list_context.vx-popup-open';
  if (await timed('listMenuOpen', { kind: 'exists', sel: menu }, () => row.click({ button: 'right' }))) {
    await timed('listMenuClose', { kind: 'absent', sel: menu }, () => page.keyboard.press('Escape'));
  }
}
let sortTurn = 0;
async function sortList() {
  await page.locator('button#menu_terminals').click();
  await page.waitForSelector('menu.checkmenu select#sort_terminals', { state: 'visible' });
  await settled();
  // The groups and special entries stand first whatever the order.
  const TERMINAL_ROWS = `${ROWS}:not([tmplt])`;
  const first = await page.locator(TERMINAL_ROWS).first().getAttribute('tlgid');
  const label = sortTurn++ % 2 ? 'MAC' : 'Host';
  // The list takes the order chosen when the menu closes.
  await page.selectOption('select#sort_terminals', { label });
  await settled();
  await timed('sortApplied', { kind: 'firstNot', sel: TERMINAL_ROWS, name: 'tlgid', value: first },
    () => page.keyboard.press('Escape'));
}
async function wizard() {
  const shown = windowWith('button#wizard_next');
  await openAndCancel('wizard', 'button#BOOT_USB', shown, click(`${shown} > .vx-title .vx-close`));
}
async function utilities() {
  await timed('tools', { kind: 'exists', sel: 'widget#utility_widget vx-option#tftpservice' }, click('button#tools'));
  await timed('servicePage', { kind: 'text', sel: '.utility_header', value: 'Служба TFTP' },
    click('widget#utility_widget vx-option#tftpservice'));
  await turnBack('serviceWheel');
  await timed('serviceEnd', { kind: 'logAtEnd' }, click('button#service_logEnd'));
  await timed('backToList', { kind: 'exists', sel: 'widget#terminals_widget:not([hidden])' }, click('button#terminals'));
}

const FLOWS = [
  ['a row and an editor tab', async () => { await chooseRow(); await editorTab(); }],
  ["the terminal's log", async () => { await chooseRow(); await terminalLog('button#terminals_logEnd'); }],
  ['the find dialog', () => openAndCancel('findDialog', 'button#find_terminal', windowWith('button#findTerminal_cancel'),
    click('button#findTerminal_cancel'))],
  ['the add dialog', () => openAndCancel('addDialog', 'button#add_terminal', windowWith('button#addTerminal_cancel'),
    click('button#addTerminal_cancel'))],
  ["the list's menu", listMenu],
  ['the sort order', sortList],
  ['the boot USB wizard', wizard],
  ['the utilities', utilities],
];

// BENCH_FLOWS=a,b: only the flows whose names hold one of these words (for a look at one; a report's figures come
// from whole runs).
const ONLY = (process.env.BENCH_FLOWS || '').split(',').filter(Boolean);
if (ONLY.length) FLOWS.splice(0, FLOWS.length, ...FLOWS.filter(([what]) => ONLY.some((w) => what.includes(w))));

// ---------------------------------------------------------------- the minutes

async function pageFigures() {
  await cdp.send('HeapProfiler.collectGarbage');
  await cdp.send('HeapProfiler.collectGarbage');
  const { nodes, jsEventListeners } = await cdp.send('Memory.getDOMCounters');
  const { usedSize } = await cdp.send('Runtime.getHeapUsage');
  // Of the nodes, those in the document (the rest are held outside it).
  const inDocument = await page.evaluate(() => {
    let n = 1;
    const walk = document.createTreeWalker(document, NodeFilter.SHOW_ALL);
    while (walk.nextNode()) ++n;
    return n;
  });
  return { heapKb: Math.round(usedSize / 1024), listeners: jsEventListeners, nodes, inDocument };
}
const minutes = [];
async function record(minute) {
  await settled();
  const r = { minute, at: Math.round((Date.now() - started) / 1000), ...(await consoleFigures()), ...(await pageFigures()),
    clicks, linesSent: sentLines, load: loadavg()[0] };
  minutes.push(r);
  console.log(`minute ${String(minute).padStart(3)}: console RSS ${(r.rssKb / 1024).toFixed(1)} MB, ${r.fds} fds, ` +
    `${r.threads} threads; page heap ${(r.heapKb / 1024).toFixed(1)} MB, ${r.listeners} listeners, ${r.nodes} nodes ` +
    `(${r.inDocument} in the document); ` +
    `${clicks} actions, ${sentLines} log lines, load ${r.load.toFixed(1)}`);
}

// A first round makes what stays for the rest of the day (style sheets, the skin's files, the wizard's pictures).
for (const [, flow] of FLOWS) { try { await flow(); } catch (e) { console.error(e.message); } await recover(); }
for (const key of Object.keys(samples)) delete samples[key];
for (const key of Object.keys(misses)) delete misses[key];
clicks = 0;
wheel.turns = 0;
wheel.kept = 0;
const warm = Date.now() - started;
startedAt = Date.now();
await record(0);
let recorded = 0;
let flowTurn = 0;
while (Date.now() - startedAt < MINUTES * 60000) {
  const [what, flow] = FLOWS[flowTurn++ % FLOWS.length];
  try {
    await flow();
  } catch (e) {
    (misses[what] ??= []).push(`flow broke: ${e.message.split('\n')[0]}`);
  }
  await recover();
  if (minuteNow() > recorded) { recorded = minuteNow(); await record(recorded); }
}
clearInterval(streaming);
if (minutes[minutes.length - 1].minute !== MINUTES) await record(MINUTES);
load.push(loadavg());

// ---------------------------------------------------------------- the figures

const pct = (xs, p) => { const s = [...xs].sort((a, b) => a - b); return s.length ? s[Math.max(0, Math.ceil(p * s.length) - 1)] : null; };
const last = MINUTES - 1;
const actions = {};
for (const [name, list] of Object.entries(samples)) {
  const minuteMs = (m) => list.filter((s) => Math.floor(s.minute) === m).map((s) => s.ms);
  const spread = (ms) => ({ n: ms.length, p50: pct(ms, 0.5), p95: pct(ms, 0.95) });
  actions[name] = { all: spread(list.map((s) => s.ms)), first: spread(minuteMs(0)), last: spread(minuteMs(last)), samples: list };
}
const out = {
  terminals: TERMINALS, minutes: MINUTES, cores: availableParallelism(), load, warmUpMs: warm, logLinesPerSecond: LOG_RATE,
  actionsTaken: clicks, missed: Object.values(misses).reduce((a, m) => a + m.length, 0), misses,
  wheelTurns: wheel, pageErrors, records: minutes, actions,
};
await writeFile(join(build, 'bench-browser-soak.json'), `${JSON.stringify(out, null, 2)}\n`);
const f = (x) => (x === null ? '      -' : x.toFixed(1).padStart(7));
console.log(`${TERMINALS} terminals, ${MINUTES} min, ${out.cores} cores, load ${load[0].map((x) => x.toFixed(1)).join(' ')} → ` +
  `${load[1].map((x) => x.toFixed(1)).join(' ')}; ${clicks} actions, ${out.missed} missed; wheel turns kept by the ` +
  `console ${wheel.kept} of ${wheel.turns}; ${sentLines} log lines`);
const [a, b] = [minutes[0], minutes[minutes.length - 1]];
console.log(`console RSS ${(a.rssKb / 1024).toFixed(1)} → ${(b.rssKb / 1024).toFixed(1)} MB, fds ${a.fds} → ${b.fds}, ` +
  `threads ${a.threads} → ${b.threads}; page heap ${(a.heapKb / 1024).toFixed(1)} → ${(b.heapKb / 1024).toFixed(1)} MB, ` +
  `listeners ${a.listeners} → ${b.listeners}, nodes ${a.nodes} → ${b.nodes} (in the document ${a.inDocument} → ${b.inDocument})`);
console.log(`${'action'.padEnd(22)} first minute: p50      p95    n | last minute: p50      p95    n`);
for (const [name, x] of Object.entries(actions)) {
  console.log(`${name.padEnd(22)}          ${f(x.first.p50)}  ${f(x.first.p95)} ${String(x.first.n).padStart(4)} |` +
    `         ${f(x.last.p50)}  ${f(x.last.p95)} ${String(x.last.n).padStart(4)}`);
}
if (out.missed) console.log(`missed: ${JSON.stringify(misses)}`);
await context.close();
await rm(profile, { recursive: true, force: true });
endDemo();
await demoExit;
process.exit(0);
