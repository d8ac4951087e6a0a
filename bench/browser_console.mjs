// What a user feels on the real console with 1024 terminals: each action from its input event to the frame
// that shows its result, measured inside the page.
//
//   bench/browser-console BUILD_DIR [SAMPLES] [TERMINALS]     (root; see that script)
//
// The console starts as scripts/demo starts it (as tests/e2e/consoleDemo.mjs does) with TERMINALS terminals in
// its list (the demo's installation holds 10 fewer: it adds the other 10 itself), and its page opens in chromium's
// browser window on an X server of the benchmark's own, 1400×1000, the pointer moved and pressed by X events as a
// user's hand moves it (BENCH_WINDOW=0: headless chromium, the driver's input). A script that the page runs before
// its own (the harness below) notes the time stamp of the click or key the console acts on, then looks at the
// page after each change of it (a mutation observer; it asks for no frame meanwhile, as the console's page asks
// for none): the frame after the first change that puts the action's result in the page is the one that shows
// it, and a task of the highest priority (`scheduler.postTask`, user-blocking) posted from that frame's callback
// runs right after the frame is drawn, ahead of the page's own tasks already waiting. The
// figure is that moment less the event's time stamp: the driver's round trips are outside it. The first full
// display is timed the same way from the start of the navigation (a reload of the same tab) to the frame that
// shows every row. A hello that changes a row comes from a simulated terminal (a peer): its figure starts when
// the page receives the batch (the network and the console's reading of the hello are left out).
//
// A measured click is a user's: the pointer is moved onto the target and left there until the page is quiet, and
// the button is held down for PRESS ms, as a hand does (a driver's click presses and releases within a fraction of
// a millisecond, so the page's work for the press, a frame of it included, would fall between the release and its
// result, where a user's click never has it); the figure starts at the release (the pointerup event). A reload is
// made with the pointer resting over the list. A terminal's log is timed as it grows (scrolled with the wheel, and
// its end button) when it is short and again when it is long.
//
// Every action is taken SAMPLES times (30 by default); p50 and p95 of each, with the batches' sizes and the
// console's own time for them, the load average and core count, and the console's RSS before and after go to
// BUILD_DIR/bench-browser-console.json.
import { execFileSync } from 'node:child_process';
import { mkdtemp, readdir, readFile, rm, writeFile } from 'node:fs/promises';
import { availableParallelism, loadavg, tmpdir } from 'node:os';
import { join, resolve } from 'node:path';
import { chromium } from '../tests/e2e/node_modules/playwright-core/index.mjs';
import { launchChromiumWindow, realPointerAndKeys } from '../tests/e2e/desktop.mjs';
import { startBenchDemo } from './benchDemo.mjs';

const build = resolve(process.argv[2] || 'build');
const SAMPLES = Number(process.argv[3] || 30);
const TERMINALS = Number(process.argv[4] || 1024);
// BENCH_ONLY=list,editors,hello,add,log,reload runs only those parts (all of them when unset).
const ONLY = new Set((process.env.BENCH_ONLY || 'list,editors,hello,add,log,reload').split(','));
// BENCH_LOG_LINES=EARLY,LATE: how long the log is when its scrolling is timed early and late.
const [LOG_EARLY, LOG_LATE] = (process.env.BENCH_LOG_LINES || '300,10000').split(',').map(Number);
// BENCH_TRACE=FILE writes chromium's timeline of the run to FILE (for a look at where a frame's time goes;
// tracing slows the page, so figures of a report come from runs without it).
const TRACE = process.env.BENCH_TRACE || '';
// BENCH_TRACE_MORE=CATEGORY,...: more of chromium's trace categories, e.g. disabled-by-default-blink.debug for
// the time each style selector took.
const TRACE_MORE = (process.env.BENCH_TRACE_MORE || '').split(',').filter(Boolean);
// BENCH_PROFILE=FILE writes the page's script profile (V8's sampling profiler) of each action and reload to FILE, a
// JSON list of .cpuprofile objects (an action's with the names of what it measures in `actions`); like tracing,
// it slows the page.
const PROFILE = process.env.BENCH_PROFILE || '';
// BENCH_PRESS=MS: how long a measured click holds the button (60 ms by default; 0 is the driver's own click,
// with no pointer moved onto the target before).
const PRESS = Number(process.env.BENCH_PRESS ?? 60);
// Chromium in a browser window of its own on an X server (Xvfb), the pointer and its button real X events, as on a
// user's desktop (tests/e2e/desktop.mjs); BENCH_WINDOW=0: headless chromium with the driver's input.
const WINDOW = process.env.BENCH_WINDOW !== '0';
// BENCH_A11Y=1: the renderer's accessibility on, as when a screen reader (or any assistive program) is running.
const A11Y = process.env.BENCH_A11Y === '1' ? ['--force-renderer-accessibility'] : [];
// How long the page is left after it is armed before a turn of the wheel (ms).
const SETTLE_MS = 60;
const DEMO = join(build, 'demo');
const FLAGS = ['--headless', '--no-sandbox', '--disable-gpu', '--disable-background-networking',
  '--disable-component-update', '--disable-sync', '--no-first-run', '--disable-quic'];
const started = Date.now();
const load = [loadavg()];

// ---------------------------------------------------------------- the demo

const { demo, exited: demoExit, url, shown, nsTerminals, consolePid } = await startBenchDemo({
  build, port: 8791, terminals: TERMINALS, name: 'browser-console' });
const rssKb = async () => {
  const pid = consolePid();
  if (!pid) return null;
  const m = /VmRSS:\s+(\d+)/.exec(await readFile(`/proc/${pid}/status`, 'utf8'));
  return m ? Number(m[1]) : null;
};

// ---------------------------------------------------------------- the page and its harness

// Runs in the page before its own script. Predicates are data (the page's policy allows no code from text).
function harness() {
  const h = { t0: null, watching: null, results: null, seqAtArm: -1 };
  window.vxBench = h;
  // The page is looked at when it changes, not in every animation frame: a page that asks for every frame makes
  // chromium hold its network tasks after a click until the next frame is drawn (its deferral of tasks after an
  // input), so the console's answer would wait a frame that a user's page, which asks for none, does not wait.
  // The first change after which the action's result is in the page asks for the frame that shows it.
  const watcher = new MutationObserver(() => look());
  const stamp = (e) => {
    if (!h.watching || h.t0 !== null || !e.isTrusted) return;
    h.t0 = e.timeStamp;
    h.seenAt = performance.now();
    look();
  };
  // A click is timed from the button's release, as the user's hand lets it go; a key from its press, a turn of
  // the wheel from the turn.
  addEventListener('pointerup', stamp, true);
  addEventListener('keydown', stamp, true);
  addEventListener('wheel', stamp, { capture: true, passive: true });
  const q = (sel) => document.querySelector(sel);
  const test = (p) => {
    switch (p.kind) {
      case 'exists': return !!q(p.sel);
      case 'absent': return !q(p.sel);
      case 'attr': { const e = q(p.sel); return !!e && e.getAttribute(p.name) === p.value; }
      case 'class': { const e = q(p.sel); return !!e && e.classList.contains(p.value); }
      case 'text': { const e = q(p.sel); return !!e && e.textContent === p.value; }
      case 'textHas': { const e = q(p.sel); return !!e && e.textContent.includes(p.value); }
      case 'disabled': { const e = q(p.sel); return !!e && e.disabled === true; }
      case 'count': return document.querySelectorAll(p.sel).length >= p.n;
      case 'not': return !test(p.p);
      case 'all': return p.list.every(test);
      default: return false;
    }
  };
  const look = () => {
    const w = h.watching;
    if (!w) { watcher.disconnect(); return; }
    if (h.t0 === null) return;
    for (const [name, p] of Object.entries(w)) {
      if (h.results[name] !== undefined || !test(p)) continue;
      h.results[name] = null;
      const seq = window.vxMirror ? window.vxMirror.lastSeq : -1;
      // The animation frame callback runs just before the frame is drawn; a task of the highest priority posted
      // from it runs right after that frame, before the page's own tasks that were already waiting (the rest of
      // a change, applied after the frame that shows its first part: a plain message would wait behind it and
      // time that work, not the frame). The plain message's time is noted beside it (`tasksMs`).
      requestAnimationFrame(() => {
        const frameAt = performance.now();
        // The next frame's callback: the frame that shows the result has been drawn by then (the compositor asks
        // for no new frame before the last one is out), so this bounds it from above by at most a frame's interval.
        requestAnimationFrame(() => {
          const r = h.results[name];
          const ms = performance.now() - h.t0;
          if (r) r.nextFrameMs = ms; else h.nextFrame[name] = ms;
          if (h.t0 === 0 && h.done()) console.debug('vxbench: shown');
        });
        const shown = (afterTasks) => {
          const ms = performance.now() - h.t0;
          const r = h.results[name];
          // Where the time went: the event's time stamp to its handler (the way in, and the wait for the frame
          // that a turn of the wheel is dispatched in), and to the animation frame of the frame that shows it.
          const split = h.seenAt === null ? {} : { inMs: h.seenAt - h.t0, frameAtMs: frameAt - h.t0 };
          if (r) { if (afterTasks) r.tasksMs = ms; } else {
            h.results[name] = afterTasks ? { ms, tasksMs: ms, seq, ...split } : { ms, seq, ...split };
            if (h.nextFrame[name] !== undefined) h.results[name].nextFrameMs = h.nextFrame[name];
          }
          // The driver waits for the first display without asking the page: its questions would run in the
          // page while the display is measured.
          if (h.t0 === 0 && h.done()) console.debug('vxbench: shown');
        };
        if (window.scheduler && scheduler.postTask) scheduler.postTask(() => shown(false), { priority: 'user-blocking' });
        const channel = new MessageChannel();
        channel.port1.onmessage = () => shown(true);
        channel.port2.postMessage(0);
      });
    }
    if (Object.keys(w).every((name) => h.results[name] !== undefined)) {
      h.watching = null;
      watcher.disconnect();
    }
  };
  // Watch for the results named in `preds`; t0 comes from the next trusted click or key, or is given.
  h.arm = (preds, t0 = null) => {
    h.results = {};
    h.nextFrame = {};
    h.t0 = t0;
    h.seenAt = null;
    h.seqAtArm = window.vxMirror ? window.vxMirror.lastSeq : -1;
    h.watching = preds;
    watcher.observe(document, { subtree: true, childList: true, attributes: true, characterData: true });
    look();
  };
  // A time given after arming (a hello's batch has no input event).
  h.start = (t0) => { h.t0 = t0; look(); };
  h.done = () => !h.watching && Object.values(h.results).every((r) => r !== null && r.tasksMs !== undefined &&
    r.nextFrameMs !== undefined);
  // The first display of this navigation: the first view (the rows a list shows at first and the editor with
  // its terminal) and the whole list (every row drawn; the count is kept in the tab).
  const rows = Number(sessionStorage.getItem('vxBenchRows') || 0);
  const listed = 'widget#terminals_widget > vx-option[tlgid]';
  if (rows) {
    h.arm({
      firstView: { kind: 'all', list: [{ kind: 'count', sel: listed, n: Math.min(rows, 30) },
        { kind: 'exists', sel: 'div#main_tabs:not([tlgid="0"])' }] },
      firstDisplay: { kind: 'count', sel: listed, n: rows },
    }, 0);
  }
}

const profile = await mkdtemp(join(tmpdir(), 'vxc-bench-chromium-'));
const context = WINDOW ? await launchChromiumWindow(profile, { width: 1400, height: 1000 }, { args: A11Y })
  : await chromium.launchPersistentContext(profile, {
    executablePath: '/usr/bin/chromium', headless: true, args: [...FLAGS, ...A11Y], ignoreDefaultArgs: ['--hide-scrollbars'],
    viewport: { width: 1400, height: 1000 },
  });
await context.addInitScript(harness);
const page = context.pages()[0] || await context.newPage();
page.setDefaultTimeout(20000);
shown.page = page;
page.on('pageerror', (e) => console.error('page error:', e.message));
await page.goto(url);
// The pointer of the desktop: moves and the button as X events (xdotool), as a user's hand makes them.
if (WINDOW) await realPointerAndKeys(context, page);
await page.waitForFunction(() => window.vxMirror && window.vxMirror.ready, null, { timeout: 60000 });
const ROWS = 'widget#terminals_widget > vx-option[tlgid]';
const SHOWN_ROWS = 'widget#terminals_widget:not([hidden]) > vx-option[tlgid]';
await page.waitForFunction((sel) => document.querySelectorAll(sel).length >= 20, ROWS, { timeout: 60000 });

// The page is quiet: no batch for a while (the demo's own terminals say hello now and then).
async function quiet(ms = 250) {
  await page.waitForFunction(([wait]) => {
    const m = window.vxMirror;
    const now = performance.now();
    if (m.lastSeq !== m.benchSeq) { m.benchSeq = m.lastSeq; m.benchSince = now; }
    return now - m.benchSince >= wait;
  }, [ms], { timeout: 30000, polling: 50 });
}
await quiet(1500);
const rowCount = await page.locator(ROWS).count();

// ---------------------------------------------------------------- measuring

const figures = {};
const misses = {};  // results that did not show within 15 s
const note = (name, sample) => { (figures[name] ??= []).push(sample); };

// A user's click on `target`: the pointer is moved onto it in a few steps and left there until the page is
// quiet (what the pointer over it changes, a hover's look, is drawn before the press), then the button is pressed,
// held PRESS ms and released (a driver's click presses and releases within a fraction of a millisecond). With
// PRESS 0, the driver's own click.
const clickOn = (target, options = {}) => ({ target, options });
async function aim(target) {
  await target.scrollIntoViewIfNeeded();
  const box = await target.boundingBox();
  if (!box) throw new Error(`nothing to point at: ${target}`);
  await page.mouse.move(box.x + box.width / 2, box.y + box.height / 2, { steps: 4 });
  // Quiet counted from the pointer's last move: the frames its moves asked for are drawn before the action (a
  // wheel turned while the renderer still draws them waits for their next frame).
  await page.evaluate(() => { const m = window.vxMirror; m.benchSeq = m.lastSeq; m.benchSince = performance.now(); });
  await quiet();
}
async function hold({ button = 'left' } = {}) {
  if (WINDOW) {
    const b = button === 'right' ? '3' : '1';
    await context.xdotool('mousedown', b);
    await page.waitForTimeout(PRESS);
    await context.xdotool('mouseup', b);
    return;
  }
  await page.mouse.down({ button });
  await page.waitForTimeout(PRESS);
  await page.mouse.up({ button });
}

// Arms the page, does the action (a function, or a click made with clickOn), and waits for every named result;
// the batches between are noted with it.
async function measure(preds, act, t0 = null, pointAt = null) {
  const click = typeof act === 'function' ? null : act;
  if (click && PRESS) await aim(click.target);
  if (pointAt) await aim(pointAt);
  await page.evaluate(([p, t]) => window.vxBench.arm(p, t), [preds, t0]);
  const armedAt = await page.evaluate(() => window.vxBench.seqAtArm);
  if (profiler) await profiler.send('Profiler.start');
  // The questions that arm the page are answered in it, and a frame is drawn after them: a turn of the wheel sent
  // at once came within that frame's interval and waited for the next one (the event to its handler 12–18 ms in
  // most runs, 3–5 in others), which a user's turn, made while the page is quiet, does not. A click is released
  // after its hold.
  if (!click && t0 === null) await page.waitForTimeout(SETTLE_MS);
  if (!click) await act();
  else if (PRESS) await hold(click.options);
  else await click.target.click(click.options);
  const shown = await page.waitForFunction(() => window.vxBench.done(), null, { timeout: 15000, polling: 20 })
    .then(() => true, () => false);
  if (profiler) profiles.push({ actions: Object.keys(preds), ...(await profiler.send('Profiler.stop')).profile });
  if (!shown) {
    const missing = await page.evaluate(() => {
      const h = window.vxBench;
      const names = Object.keys(h.watching || {}).filter((n) => !h.results[n]);
      h.watching = null;
      return names;
    });
    const shownInEditor = await page.evaluate(() => document.querySelector('div#main_tabs')?.getAttribute('tlgid'));
    for (const name of missing) (misses[name] ??= []).push(`the editor shows ${shownInEditor}`);
    await page.screenshot({ path: join(build, `bench-browser-console-missed-${missing[0]}.png`) }).catch(() => {});
  }
  // The mirror notes a batch's figures once its frame is drawn.
  await page.waitForTimeout(30);
  const out = await page.evaluate((from) => ({
    results: window.vxBench.results,
    t0: window.vxBench.t0,
    origin: performance.timeOrigin,
    batches: window.vxMirror.stats.filter((s) => s.seq > from),
  }), armedAt);
  for (const [name, r] of Object.entries(out.results)) {
    if (!r) continue;
    // A batch received before the event answered the button's press (the click is timed from its release): it
    // is none of the figure's.
    const batches = out.batches.filter((s) => s.seq <= r.seq && (out.t0 === null || s.at >= out.t0));
    // Where the time went before the page had anything: the event to the first batch received, and of that the
    // console's part (from the server taking the input to the batch published).
    const first = batches.find((s) => s.inputUs !== undefined) || batches[0];
    note(name, { ms: r.ms, tasksMs: r.tasksMs ?? r.ms, nextFrameMs: r.nextFrameMs ?? null, inMs: r.inMs ?? null, frameAtMs: r.frameAtMs ?? null, bytes: batches.reduce((a, s) => a + s.bytes, 0),
      engineMs: batches.reduce((a, s) => a + (s.engineUs || 0), 0) / 1000,
      applyMs: batches.reduce((a, s) => a + s.applyMs, 0), batches: batches.length,
      firstBatchMs: first && out.t0 !== null ? first.at - out.t0 : null,
      consoleMs: first && first.inputUs !== undefined ? first.inputUs / 1000 : null,
      // The way up (the event to the server taking the input) on the wall clock the page and the console share.
      upMs: first && first.inputAt !== undefined && out.t0 !== null ? first.inputAt / 1000 - (out.origin + out.t0) : null });
  }
  return out;
}

const tlgid = (mac) => `vx-option[tlgid="${mac}"]`;
// The terminals of the demo's installation that have a configuration (their editor shows its tabs; the others
// show the page that names the terminal's MAC, which a row chosen is timed to as well).
const configured = new Set();
for (const name of await readdir(join(DEMO, 'data', 'terminals'))) {
  if ((await readdir(join(DEMO, 'data', 'terminals', name))).includes('config.vxc')) {
    configured.add(name.split(/[.:-]/).map((p) => p.toUpperCase()).join(':'));
  }
}
const macs = await page.locator(ROWS).evaluateAll((rows) => rows.slice(0, 30).map((r) => r.getAttribute('tlgid')));

// A row of those in view; the editor then shows that terminal.
// Turn about a terminal with a configuration and one without (when the rows in view hold one).
let rowTurn = 0;
let choice = 0;
const bare = macs.filter((m) => !configured.has(m));
async function selectRow() {
  const from = bare.length > 1 && choice++ % 2 ? bare : macs;
  let mac = from[rowTurn++ % from.length];
  const shown = await page.locator('div#main_tabs').getAttribute('tlgid');
  if (mac === shown) mac = from[rowTurn++ % from.length];
  await measure({
    selectRow: { kind: 'class', sel: tlgid(mac), value: 'vx-current' },
    selectRowEditor: { kind: 'all', list: [{ kind: 'class', sel: tlgid(mac), value: 'vx-current' },
      { kind: 'attr', sel: 'div#main_tabs', name: 'tlgid', value: mac }] },
    // The editor filled: a terminal without a configuration names its MAC on the editor's page.
    ...(configured.has(mac) ? {} : { selectRowFilled: { kind: 'all', list: [
      { kind: 'class', sel: tlgid(mac), value: 'vx-current' }, { kind: 'text', sel: 'code#mac1', value: mac }] } }),
  }, clickOn(page.locator(tlgid(mac))));
  await quiet();
}

// The editor's tabs that need no peer (the log tab opens a log session with the terminal).
const TABS = ['panel-templates', 'panel-text', 'panel-video', 'panel-dhcp', 'panel-workplace1', 'panel-workplace2'];
let tabTurn = 0;
async function switchTab() {
  const present = await page.evaluate((tabs) => tabs.filter((t) => {
    const tab = document.querySelector(`div#main_tabs [panel="${t}"]`);
    return tab && tab.offsetParent !== null && !tab.hasAttribute('selected');
  }), TABS);
  if (!present.length) return;
  const tab = present[tabTurn++ % present.length];
  await measure({ switchTab: { kind: 'exists', sel: `div#main_tabs [panel="${tab}"][selected]` } },
    clickOn(page.locator(`div#main_tabs [panel="${tab}"]`)));
  await quiet();
}

// Pages of the utilities pane that need no peer or outside program to show.
const UTILITIES = [
  ['hiddenterminal', 'Список скрытых терминалов'], ['groupslist', 'Список групп терминалов'],
  ['interfaces', 'Интерфейсы'], ['dhcpranges', 'Диапазоны IP-адресов DHCP'], ['vxrc', 'Хранение паролей удаленного управления'],
  ['setuppass', 'Пароль для входа в Varnex Setup, HTTPS и удаленного управления'], ['updateImages', 'Файлы для обновления'],
];
let utilTurn = 0;
async function toolsRound() {
  await measure({ tools: { kind: 'exists', sel: 'widget#utility_widget vx-option#versions' } },
    clickOn(page.locator('button#tools')));
  await quiet();
  await measure({ utilityVersions: { kind: 'text', sel: '.utility_header', value: 'Версии терминалов' } },
    clickOn(page.locator('widget#utility_widget vx-option#versions')));
  await quiet();
  const [id, title] = UTILITIES[utilTurn++ % UTILITIES.length];
  await measure({ utilityOther: { kind: 'text', sel: '.utility_header', value: title } },
    clickOn(page.locator(`widget#utility_widget vx-option#${id}`)));
  await quiet();
  // A service page: its state asked of the service manager, its header shown (`utilityTftp`) and its log drawn
  // (`utilityTftpLog`), which the console sends in a batch of its own after the page.
  await measure({ utilityTftp: { kind: 'text', sel: '.utility_header', value: 'Служба TFTP' },
    utilityTftpLog: { kind: 'exists', sel: 'widget#service_log > .vx-paint > *' } },
    clickOn(page.locator('widget#utility_widget vx-option#tftpservice')));
  await quiet();
  const n = await page.evaluate(() => Number(sessionStorage.getItem('vxBenchRows')));
  // The list stays in the page, hidden, while the utilities are shown: back means shown again.
  await measure({ backToList: { kind: 'count', sel: SHOWN_ROWS, n } }, clickOn(page.locator('button#terminals')));
  await quiet();
}

// The option editor of a terminal that has a configuration and a version.
async function terminalWithConfig() {
  const root = join(DEMO, 'data', 'terminals');
  const listed = new Set(await page.locator(ROWS).evaluateAll((rows) => rows.map((r) => r.getAttribute('tlgid'))));
  for (const name of (await readdir(root)).sort()) {
    const files = await readdir(join(root, name));
    if (!files.includes('config.vxc') || !files.includes('version')) continue;
    const mac = name.split(/[.:-]/).map((p) => p.toUpperCase()).join(':');
    if (listed.has(mac)) return mac;
  }
  throw new Error('no listed demo terminal with a configuration');
}
async function showTerminal(mac) {
  if (await page.locator('div#main_tabs').getAttribute('tlgid') === mac) return;
  await page.locator(tlgid(mac)).scrollIntoViewIfNeeded();
  await page.locator(tlgid(mac)).click();
  await page.waitForSelector(`div#main_tabs[tlgid="${mac}"]`, { timeout: 20000 });
  await quiet();
}
async function showTab(panel, visible) {
  const tab = page.locator(`div#main_tabs [panel="${panel}"]`);
  if (!(await tab.evaluate((t) => t.hasAttribute('selected')))) {
    await tab.click();
    await page.waitForSelector(visible, { state: 'visible', timeout: 20000 });
    await quiet();
  }
}
// Once, unmeasured: what the terminal's version refuses in its configuration is shown first and deleted, and
// the change saved, so that the measured rounds open the editor and close it without questions.
async function optionEditorFirst(mac) {
  await showTerminal(mac);
  await showTab('panel-templates', 'button#add_option');
  await page.locator('button#add_option').click();
  await page.waitForSelector('table#terminal_options, table#contents', { timeout: 20000 });
  if (await page.locator('table#contents').count()) {
    await page.locator('button#deleteParams').click();
    await page.waitForSelector('table#terminal_options', { timeout: 20000 });
  }
  await page.locator('button#options_cancel').click();
  await page.waitForSelector('table#terminal_options, .vx-msgbox', { state: 'detached', timeout: 3000 }).catch(() => {});
  while (await page.locator('.vx-msgbox').count()) {
    await page.locator('.vx-msgbox button', { hasText: 'Да' }).first().click();
    await page.waitForTimeout(300);
  }
  await page.waitForSelector('table#terminal_options', { state: 'detached', timeout: 20000 });
  await quiet();
}
async function optionEditorRound(mac) {
  await showTerminal(mac);
  await showTab('panel-templates', 'button#add_option');
  await measure({ optionEditorOpen: { kind: 'exists', sel: 'table#terminal_options' } },
    clickOn(page.locator('button#add_option')));
  await quiet();
  await measure({ optionEditorClose: { kind: 'absent', sel: 'table#terminal_options' } },
    clickOn(page.locator('button#options_cancel')));
  await quiet();
}

// The find dialog over the list of every terminal: opened by the main window's button, closed by its Cancel.
async function findDialogRound() {
  await measure({ findDialogOpen: { kind: 'exists', sel: 'button#findTerminal_cancel' } },
    clickOn(page.locator('button#find_terminal')));
  await quiet();
  await measure({ findDialogClose: { kind: 'absent', sel: 'button#findTerminal_cancel' } },
    clickOn(page.locator('button#findTerminal_cancel')));
  await quiet();
}

// The DHCP option editor of the shown terminal: open, one option saved, closed.
let saveTurn = 0;
async function dhcpRound() {
  await showTab('panel-dhcp', 'button#terminals_dhcp_new');
  await measure({ dhcpEditorOpen: { kind: 'exists', sel: 'table#dhcp_options' } },
    clickOn(page.locator('button#terminals_dhcp_new')));
  await quiet();
  await page.locator('table#dhcp_options tr[num="67"]').click();
  const onOff = page.locator('table#dhcp_options tr[num="67"] button[type="checkbox"]');
  await onOff.waitFor({ timeout: 20000 });
  if (!(await onOff.evaluate((b) => b.classList.contains('vx-checked')))) await onOff.click();
  await quiet();
  const input = page.locator('input#str_editValue');
  await input.fill('');
  await input.pressSequentially(`bench${saveTurn++}.pxe`);
  await page.waitForFunction(() => document.querySelector('button#options_apply')?.disabled === false, null,
    { timeout: 20000 });
  await quiet();
  await measure({ saveOption: { kind: 'disabled', sel: 'button#options_apply' } },
    clickOn(page.locator('button#options_apply')));
  await quiet();
  await measure({ dhcpEditorClose: { kind: 'absent', sel: 'table#dhcp_options' } },
    clickOn(page.locator('button#options_cancel')));
  await quiet();
}

// A terminal added by hand: timed from the answer "Да" to the frame that lists it and shows it in the editor.
// The console's table holds 1024 terminals, which the demo fills once its new terminals have announced
// themselves: one of the last listed is removed first (through the list's menu, not timed) to make room.
let added = 0;
async function makeRoom() {
  const mac = await page.locator(ROWS).evaluateAll((rows) => {
    const own = rows.map((r) => r.getAttribute('tlgid')).filter((m) => m.startsWith('00:1A:2B:00:'));
    return own[own.length - 1];
  });
  const row = page.locator(tlgid(mac));
  await row.scrollIntoViewIfNeeded();
  await row.click();
  await page.waitForSelector(`div#main_tabs[tlgid="${mac}"]`, { timeout: 20000 });
  await quiet();
  await row.click({ button: 'right' });
  const remove = page.locator('menu#list_context li#terminal_remove');
  await remove.waitFor({ state: 'visible', timeout: 20000 });
  await remove.click();
  const box = page.locator('.vx-msgbox');
  await box.first().waitFor({ timeout: 20000 });
  await box.first().locator('button', { hasText: 'Да' }).click();
  await page.waitForSelector(tlgid(mac), { state: 'detached', timeout: 20000 });
  await quiet();
}
async function addTerminal() {
  await makeRoom();
  const n = added++;
  const mac = `00:1A:2B:7E:${(n >> 8).toString(16).toUpperCase().padStart(2, '0')}:${(n & 255).toString(16).toUpperCase().padStart(2, '0')}`;
  await page.locator('button#add_terminal').click();
  const add = page.locator('.vx-win', { has: page.locator('.vx-caption', { hasText: 'Добавить терминал' }) });
  await add.waitFor({ timeout: 20000 });
  await add.locator('button#addTerminal_clear').click();
  for (const [sel, text] of [['input#MACValue', mac], ['input#IPValue', `10.7.${n >> 8}.${(n & 255) + 1}`],
    ['input#hostValue', `bench-${n}`], ['input#commentValue', 'bench']]) {
    await add.locator(sel).fill('');
    await add.locator(sel).pressSequentially(text);
  }
  await add.locator('button#addTerminal_ok').click();
  const box = page.locator('.vx-msgbox');
  await box.first().waitFor({ timeout: 20000 });
  await quiet();
  // Terminals that announce themselves may take the place made before the OK: the console says at once that
  // the list is full, and asks nothing (no sample; noted with the misses).
  const fullAtOnce = page.locator('.vx-msgbox', { hasText: 'Список терминалов заполнен' });
  if (await fullAtOnce.count()) {
    (misses.addTerminalListed ??= []).push('the list was full again before the question');
    await fullAtOnce.first().locator('button', { hasText: 'OK' }).click();
    await add.locator('button#addTerminal_cancel').click();
    await add.waitFor({ state: 'detached', timeout: 20000 }).catch(() => {});
    await quiet();
    return;
  }
  const out = await measure({
    addTerminalListed: { kind: 'exists', sel: tlgid(mac) },
    addTerminalShown: { kind: 'attr', sel: 'div#main_tabs', name: 'tlgid', value: mac },
  }, clickOn(box.first().locator('button', { hasText: 'Да' })));
  // Terminals that announce themselves may take the place made before the answer: the console then says the
  // list is full (the sample is a miss, noted so); the box is closed for the next round.
  const full = page.locator('.vx-msgbox', { hasText: 'Список терминалов заполнен' });
  if (await full.count()) {
    for (const name of ['addTerminalListed', 'addTerminalShown']) {
      if (!out.results[name] && misses[name]?.length) misses[name][misses[name].length - 1] = 'the list was full again before the answer';
    }
    await full.first().locator('button', { hasText: 'OK' }).click();
  }
  await page.evaluate(() => sessionStorage.setItem('vxBenchRows',
    String(document.querySelectorAll('widget#terminals_widget > vx-option[tlgid]').length)));
  await quiet();
}

// A hello from one of the listed terminals under a new host name: from the batch received to its frame.
let helloTurn = 0;
async function hello() {
  const mac = macs[3];
  const host = `hello-${helloTurn++}`;
  const sel = `${tlgid(mac)} [name="host_item"]`;
  await page.evaluate(([p]) => window.vxBench.arm(p, null), [{ hello: { kind: 'textHas', sel, value: host } }]);
  // No input event: the time starts at the batch that brings the row (read back from the mirror's figures).
  await page.evaluate(() => window.vxBench.start(0));
  execFileSync('ip', ['netns', 'exec', nsTerminals, join(build, 'tools/vxsim_terminal'), 'send', '--mac', mac,
    '--host', host, '--version', '6.2.79', '--self', '192.0.2.2', '--to', '192.0.2.1'], { stdio: 'ignore' });
  await page.waitForFunction(() => window.vxBench.done(), null, { timeout: 30000, polling: 20 });
  await page.waitForTimeout(30);
  const s = await page.evaluate(() => {
    const r = window.vxBench.results.hello;
    return window.vxMirror.stats.find((x) => x.seq === r.seq) || null;
  });
  if (s) note('hello', { ms: s.frameMs, bytes: s.bytes, engineMs: (s.engineUs || 0) / 1000, applyMs: s.applyMs, batches: 1 });
  await quiet();
}

// A terminal's log as it grows: its view scrolled a page back with the wheel (the pointer resting over it) and
// the end button clicked, timed while the log holds LOG_EARLY lines and again at LOG_LATE (a log keeps at most
// 10240). The lines come as a boot service's lines that name the terminal, through the console's log pipe, as the
// demo's services send theirs; the log is shown as they come.
let logLines = 0;
const LOG_VIEW = 'widget[type="logview" i]';
const BOTTOM_LINE = `${LOG_VIEW} > .vx-paint > .vx-run`;  // the first painted: the view is drawn from its bottom
async function growLog(mac, lines) {
  while (logLines < lines) {
    const args = ['log', '--code', '2'];
    for (let i = 0; i < 500 && logLines < lines; ++i) args.push('--line', `[${mac}] bench line ${++logLines} of the log`);
    execFileSync(join(build, 'tools/vxsim_service'), args, { env: { ...process.env, VARNEX_RUN: join(DEMO, 'run') },
      stdio: 'ignore' });
  }
  await page.waitForFunction(([sel, text]) => document.querySelector(sel)?.textContent.includes(text),
    [BOTTOM_LINE, `bench line ${logLines} `], { timeout: 60000, polling: 100 });
  await quiet(500);
}
async function logRound(phase) {
  const last = { kind: 'textHas', sel: BOTTOM_LINE, value: `bench line ${logLines} ` };
  await measure({ [`logScroll${phase}`]: { kind: 'not', p: last } }, async () => {
    await page.mouse.wheel(0, -100);
  }, null, page.locator(LOG_VIEW));
  await quiet();
  await measure({ [`logEnd${phase}`]: last }, clickOn(page.locator('button#terminals_logEnd')));
  await quiet();
}
async function logPart(mac) {
  await showTerminal(mac);
  await showTab('panel-logs', LOG_VIEW);
  for (const [phase, lines] of [['Early', LOG_EARLY], ['Late', LOG_LATE]]) {
    progress(`log ${lines}`);
    await growLog(mac, lines);
    for (let i = 0; i < SAMPLES; ++i) await logRound(phase);
  }
  await showTab('panel-templates', 'button#add_option');
}

const profiles = [];
async function firstDisplay() {
  // The pointer rests over the list, as a user's does who reloads the page.
  const list = await page.locator('widget#terminals_widget').boundingBox();
  if (list) await page.mouse.move(list.x + list.width / 2, list.y + list.height / 3, { steps: 4 });
  const shown = page.waitForEvent('console', { predicate: (m) => m.text() === 'vxbench: shown', timeout: 60000 });
  if (profiler) await profiler.send('Profiler.start');
  await page.reload({ waitUntil: 'commit' });
  await shown;
  if (profiler) profiles.push({ actions: ['firstDisplay'], ...(await profiler.send('Profiler.stop')).profile });
  const r = await page.evaluate(() => ({ ms: window.vxBench.results.firstDisplay.ms,
    nextFrameMs: window.vxBench.results.firstDisplay.nextFrameMs,
    oldPageGone: performance.getEntriesByType('navigation')[0]?.unloadEventEnd ?? 0,
    view: window.vxBench.results.firstView.ms, viewSeq: window.vxBench.results.firstView.seq,
    bytes: window.vxMirror.stats.reduce((a, s) => a + s.bytes, 0),
    applyMs: window.vxMirror.stats.reduce((a, s) => a + s.applyMs, 0), batches: window.vxMirror.stats.length,
    pieces: window.vxMirror.stats.map((s) => ({ at: Math.round(s.at), bytes: s.bytes, applyMs: Math.round(s.applyMs * 10) / 10,
      frameMs: Math.round(s.frameMs * 10) / 10, engineMs: Math.round((s.engineUs || 0) / 100) / 10 })),
    viewBytes: window.vxMirror.stats.filter((s) => s.seq <= window.vxBench.results.firstView.seq)
      .reduce((a, s) => a + s.bytes, 0) }));
  // Also from the end of the old page's unload: a reload's time before it is the old page's, which under the
  // driver is restyled and drawn once more as its DevTools session closes (no user's reload has that).
  note('firstDisplay', { ms: r.ms, nextFrameMs: r.nextFrameMs, sinceOldPageMs: r.ms - r.oldPageGone, bytes: r.bytes, applyMs: r.applyMs,
    batches: r.batches, pieces: r.pieces });
  note('firstView', { ms: r.view, sinceOldPageMs: r.view - r.oldPageGone, bytes: r.viewBytes, applyMs: 0, batches: 0 });
  await quiet(500);
}

// ---------------------------------------------------------------- the run

await page.evaluate((n) => sessionStorage.setItem('vxBenchRows', String(n)), rowCount);
const cdp = TRACE ? await context.newCDPSession(page) : null;
if (cdp) {
  await cdp.send('Tracing.start', { transferMode: 'ReturnAsStream',
    traceConfig: { includedCategories: ['devtools.timeline', 'disabled-by-default-devtools.timeline', 'blink', 'loading', 'netlog', 'toplevel', ...TRACE_MORE] } });
}
const profiler = PROFILE ? await context.newCDPSession(page) : null;
if (profiler) {
  await profiler.send('Profiler.enable');
  await profiler.send('Profiler.setSamplingInterval', { interval: 100 });
}
const rss = [await rssKb()];
const optionMac = await terminalWithConfig();
const progress = (what) => process.stderr.write(`${what} `);
for (let i = 0; ONLY.has('list') && i < SAMPLES; ++i) {
  progress(`list ${i}`);
  await selectRow();
  await switchTab();
  await toolsRound();
  if (i % 10 === 0) rss.push(await rssKb());
}
if (ONLY.has('editors')) await optionEditorFirst(optionMac);
for (let i = 0; ONLY.has('editors') && i < SAMPLES; ++i) {
  progress(`editors ${i}`);
  await optionEditorRound(optionMac);
  await dhcpRound();
  await findDialogRound();
}
progress('hello');
for (let i = 0; ONLY.has('hello') && i < SAMPLES; ++i) await hello();
progress('add');
for (let i = 0; ONLY.has('add') && i < SAMPLES; ++i) await addTerminal();
rss.push(await rssKb());
progress('reload');
if (ONLY.has('log')) await logPart(optionMac);
for (let i = 0; ONLY.has('reload') && i < SAMPLES; ++i) await firstDisplay();
rss.push(await rssKb());
process.stderr.write('\n');
load.push(loadavg());
if (cdp) {
  const complete = new Promise((done) => cdp.once('Tracing.tracingComplete', done));
  await cdp.send('Tracing.end');
  const { stream } = await complete;
  let text = '';
  for (;;) {
    const chunk = await cdp.send('IO.read', { handle: stream, size: 1 << 20 });
    text += chunk.base64Encoded ? Buffer.from(chunk.data, 'base64').toString('utf8') : chunk.data;
    if (chunk.eof) break;
  }
  await cdp.send('IO.close', { handle: stream });
  await writeFile(TRACE, text);
}
if (profiler) await writeFile(PROFILE, JSON.stringify(profiles));

await context.close();
demo.kill('SIGINT');
await demoExit;
await rm(profile, { recursive: true, force: true });

// ---------------------------------------------------------------- the figures

const sorted = (xs) => [...xs].sort((a, b) => a - b);
const pct = (xs, p) => { const s = sorted(xs); return s[Math.max(0, Math.ceil(p * s.length) - 1)]; };
// Two frames of a 60 Hz screen: a row chosen is drawn within them nearly always, a tab shown within them usually.
const TARGETS = { selectRow: [33, 33], switchTab: [33, 50], firstView: [null, 500], firstDisplay: [null, 500] };
const out = {
  terminals: TERMINALS, rowsListed: rowCount, samples: SAMPLES, cores: availableParallelism(),
  loadAverage: { start: load[0], end: load[1] }, minutes: (Date.now() - started) / 60000,
  consoleRssKb: rss,
  pressMs: PRESS,
  browserWindow: WINDOW,
  rendererAccessibility: A11Y.length > 0,
  method: 'event timeStamp of the click the console acts on (the button held pressMs), to a user-blocking task handled right after the frame ' +
    'that follows the first change of the page that puts the result in it (a mutation observer: no animation frame is asked for ' +
    'before); firstView (the first 30 rows and the editor ' +
    'with its terminal) and firstDisplay (every row): from the navigation start; hello: from the batch received',
  excluded: {
    'panel-logs tab': 'opens a log session with the terminal (a peer)',
    'utility pages seconddhcp, speed, cdboot and the HTTP, HTTPS and DHCP service pages': 'wait on the network, the remote-desktop channel or an outside program',
    'hello (network part)': 'the simulated terminal and the console reading its hello; timed from the batch received',
    'removing a terminal before each addition': 'makes room in the 1024-terminal table; not timed',
  },
  actions: {},
  misses,
};
function spread(samples, key) {
  const v = samples.map((s) => s[key]).filter((x) => typeof x === 'number');
  return v.length ? { p50: pct(v, 0.5), p95: pct(v, 0.95) } : null;
}
for (const [name, samples] of Object.entries(figures)) {
  const ms = samples.map((s) => s.ms);
  const [p50Target, p95Target] = TARGETS[name] || [null, 100];
  out.actions[name] = {
    n: ms.length, p50: pct(ms, 0.5), p95: pct(ms, 0.95), max: Math.max(...ms),
    bytesMedian: pct(samples.map((s) => s.bytes), 0.5),
    engineMsMedian: pct(samples.map((s) => s.engineMs ?? 0), 0.5),
    applyMsMedian: pct(samples.map((s) => s.applyMs), 0.5),
    firstBatchMsMedian: pct(samples.map((s) => s.firstBatchMs ?? 0), 0.5),
    consoleMsMedian: pct(samples.map((s) => s.consoleMs ?? 0), 0.5),
    upMsMedian: pct(samples.map((s) => s.upMs ?? 0), 0.5),
    // The event's time stamp to its handler, and to the animation frame of the frame that shows the result.
    inMs: spread(samples, 'inMs'),
    frameAtMs: spread(samples, 'frameAtMs'),
    target: { p50: p50Target, p95: p95Target },
    // The same moment told by a plain message from the frame's callback, which waits behind the page's tasks
    // already queued (the measure of this benchmark until 2026-12-15).
    afterTasks: { p50: pct(samples.map((s) => s.tasksMs), 0.5), p95: pct(samples.map((s) => s.tasksMs), 0.95) },
    // The next frame's callback: the frame that shows the result is out by then.
    nextFrame: spread(samples, 'nextFrameMs'),
    samples,
  };
  if (samples[0].sinceOldPageMs !== undefined) {
    const since = samples.map((s) => s.sinceOldPageMs);
    out.actions[name].sinceOldPage = { p50: pct(since, 0.5), p95: pct(since, 0.95) };
  }
}
await writeFile(join(build, 'bench-browser-console.json'), `${JSON.stringify(out, null, 2)}\n`);
if (Object.keys(misses).length) console.log(`missed (not shown within 15 s, or no place in the list): ${JSON.stringify(misses)}`);
console.log(`${rowCount} rows listed of ${TERMINALS} terminals, ${out.cores} cores, load ${load[0].map((x) => x.toFixed(1)).join(' ')} → ` +
  `${load[1].map((x) => x.toFixed(1)).join(' ')}, console RSS ${rss.map((k) => (k / 1024).toFixed(1)).join(' / ')} MB`);
for (const [name, a] of Object.entries(out.actions)) {
  const t = a.target;
  const ok = (t.p50 === null || a.p50 <= t.p50) && (t.p95 === null || a.p95 <= t.p95);
  console.log(`${name.padEnd(18)} p50 ${a.p50.toFixed(1).padStart(7)} ms  p95 ${a.p95.toFixed(1).padStart(7)} ms  ` +
    `(n ${a.n}, ${Math.round(a.bytesMedian)} B, first batch ${a.firstBatchMsMedian.toFixed(1)} ms: up ` +
    `${a.upMsMedian.toFixed(1)}, console ${a.consoleMsMedian.toFixed(1)}; apply ${a.applyMsMedian.toFixed(1)} ms)  ` +
    `${ok ? 'ok' : 'OVER TARGET'}`);
  if (a.afterTasks.p50 !== undefined && (a.afterTasks.p50 !== a.p50 || a.afterTasks.p95 !== a.p95)) {
    console.log(`${''.padEnd(18)} after the page's waiting tasks: p50 ${a.afterTasks.p50.toFixed(1).padStart(7)} ms  ` +
      `p95 ${a.afterTasks.p95.toFixed(1).padStart(7)} ms`);
  }
  if (a.inMs && a.frameAtMs) {
    console.log(`${''.padEnd(18)} the event to its handler: p50 ${a.inMs.p50.toFixed(1).padStart(7)} ms  p95 ` +
      `${a.inMs.p95.toFixed(1).padStart(7)} ms; to the frame's callback: p50 ${a.frameAtMs.p50.toFixed(1).padStart(7)} ms  ` +
      `p95 ${a.frameAtMs.p95.toFixed(1).padStart(7)} ms`);
  }
  if (a.nextFrame) {
    console.log(`${''.padEnd(18)} to the next frame's callback: p50 ${a.nextFrame.p50.toFixed(1).padStart(7)} ms  p95 ` +
      `${a.nextFrame.p95.toFixed(1).padStart(7)} ms`);
  }
  if (a.sinceOldPage) {
    console.log(`${''.padEnd(18)} from the old page's unload: p50 ${a.sinceOldPage.p50.toFixed(1).padStart(7)} ms  ` +
      `p95 ${a.sinceOldPage.p95.toFixed(1).padStart(7)} ms`);
  }
}
