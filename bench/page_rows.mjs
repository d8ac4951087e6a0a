// A long list's cost in the page's modules alone, with chromium's accessibility on (as when a screen reader runs)
// or off: the page's modules (platform/view/page/) in chromium's browser window without the console, fed the
// batches the console sends for a terminal list of ROWS rows (the first 60 with the page, the rest in one batch),
// then the list focused and a row made current five times, the list hidden and shown again (the editor's tab and
// back to the list), each timed from the moment the batch is applied to the end of the frame that shows it, and
// to the end of the work it set off (chromium sends the accessibility tree's changes in tasks of their own, some
// of them after the frame).
//
//   node bench/page_rows.mjs [ROWS] [RUNS]     (in a private network namespace with its loopback up)
//   BENCH_A11Y=1: --force-renderer-accessibility. BENCH_WINDOW=0: the headless shell, which has no browser's side
//   of the accessibility tree.
//   BENCH_GROUPS=32,all,none: how the rows are owned, each a variant of names.js loaded in turn, run by run: rows
//   per group as names.js has it (`32`, the anchor: the page as it is), another number of rows per group, one group
//   owning every row (`all`), or no group (`none`).
//
// Prints the median of RUNS page loads of each variant (each a fresh page) in ms, and its ratio to the first
// variant's, measured in the same run.
import { mkdtemp, readFile, rm } from 'node:fs/promises';
import { createServer } from 'node:http';
import { loadavg, tmpdir } from 'node:os';
import { join } from 'node:path';
import { fileURLToPath } from 'node:url';
import { chromium } from '../tests/e2e/node_modules/playwright-core/index.mjs';
import { launchChromiumWindow } from '../tests/e2e/desktop.mjs';

const root = fileURLToPath(new URL('..', import.meta.url));
const ROWS = Number(process.argv[2] || 1024);
const RUNS = Number(process.argv[3] || 5);
const A11Y = process.env.BENCH_A11Y === '1';
const MODULES = ['dom', 'stream', 'tree', 'styles', 'names', 'windows', 'scrollbars', 'logView', 'focus', 'menus',
  'input', 'notes'];
const FIXTURE = `<!doctype html><html><head><meta charset="utf-8"><link rel="stylesheet" href="/mirror.css"></head>
<body><script type="module" src="/fake.js"></script><script type="module" src="harness.js"></script></body></html>`;
const FAKE = `window.fetch = async () => new Response('{}', { status: 200 });`;
// `timed(ops)`: the batch applied; resolves with [to the frame drawn, to the page idle again] in ms.
const HARNESS = `${MODULES.map((m) => `import * as ${m} from './page/${m}.js';`).join('\n')}
let seq = 0;
// Busy until: the end of the last gap of more than 50 ms in a chain of short timers run for 1.5 s after the frame
// (chromium sends the accessibility tree's changes in tasks of their own, some of them well after the frame).
const idle = (from) => new Promise((resolve) => {
  let last = performance.now(); let busy = from === undefined ? last : from;
  const end = last + 1500;
  const tick = () => {
    const now = performance.now();
    if (now - last > 50) busy = now;
    last = now;
    if (now < end) setTimeout(tick, 4); else resolve(busy);
  };
  setTimeout(tick, 4);
});
window.timed = async (ops) => {
  const t0 = performance.now();
  stream.applyBatch({ seq: ++seq, ops }, 0);
  const drawn = await new Promise((resolve) => stream.afterFrameDrawn(() => resolve(performance.now())));
  const quiet = await idle(drawn);
  return [drawn - t0, quiet - t0 - 0];
};
window.settle = idle;
window.fixtureReady = true;`;

const VARIANTS = (process.env.BENCH_GROUPS || '32,all,none').split(',');
// names.js as a variant has it: its rows per group replaced, or its groups left out.
async function namesOf(variant) {
  const text = await readFile(join(root, 'platform/view/page/names.js'), 'utf8');
  const out = variant === 'none' ? text.replace('if (listsToOwn.size) ownRows();', 'listsToOwn.clear();')
    : text.replace(/const ROWS_PER_GROUP = \d+;/, `const ROWS_PER_GROUP = ${variant === 'all' ? 1e9 : Number(variant)};`);
  if (out === text && variant !== text.match(/const ROWS_PER_GROUP = (\d+);/)[1]) throw new Error(`names.js has no place for the variant ${variant}`);
  return out;
}
// Each variant's page and modules under /v/VARIANT/, so that the modules' own imports stay among its files.
function serve() {
  const server = createServer(async (req, res) => {
    const path = new URL(req.url, 'http://x').pathname;
    const answer = (type, body) => { res.writeHead(200, { 'Content-Type': type, 'Cache-Control': 'no-store' }); res.end(body); };
    try {
      if (path === '/mirror.css') return answer('text/css', await readFile(join(root, 'platform/view/mirror.css')));
      if (path === '/fake.js') return answer('text/javascript', FAKE);
      const v = /^\/v\/([a-z0-9]+)\/(.*)$/.exec(path);
      if (v && VARIANTS.includes(v[1])) {
        if (v[2] === '') return answer('text/html; charset=utf-8', FIXTURE);
        if (v[2] === 'harness.js') return answer('text/javascript', HARNESS);
        if (v[2] === 'page/names.js') return answer('text/javascript', await namesOf(v[1]));
        const m = /^page\/([A-Za-z]+)\.js$/.exec(v[2]);
        if (m) return answer('text/javascript', await readFile(join(root, 'platform/view/page', `${m[1]}.js`)));
      }
    } catch (e) { console.error(e.message); }
    res.writeHead(404);
    res.end();
  });
  return new Promise((resolve) => { server.listen(0, '127.0.0.1', () => resolve(server)); });
}

// The console's patches: a terminal list's rows as the console builds them (two pictures with tooltips, the MAC,
// the name, the address as a link), in a window with the tooltips.
let ids = 1000;
function el(tag, attrs = {}, kids = [], s = undefined) {
  const d = { tag, id: ++ids, a: Object.entries(attrs).flat() };
  if (kids.length) d.k = kids.map((k) => (typeof k === 'string' ? { id: ++ids, t: k } : k));
  if (s !== undefined) d.s = s;
  return d;
}
const hex = (n) => n.toString(16).toUpperCase().padStart(2, '0');
function row(i) {
  const mac = `00:1A:2B:00:${hex(i >> 8)}:${hex(i & 255)}`;
  return el('option', { tlgid: mac, class: i % 3 ? 'online' : '' }, [
    el('div', { class: 'div_h' }, [
      el('div', { class: 'platform_img' }, [el('img', { titleid: 'tip_x86', src: 'x86.png' })]),
      el('div', { class: 'config_img' }, [el('img', { titleid: 'tip_cfg', src: 'cfg.png' })]),
      el('div', { class: 'div_v' }, [
        el('span', { class: 'MAC_item' }, [mac]),
        el('span', { class: 'name_item' }, [`Терминал ${i}`]),
        el('span', { class: 'IP_item' }, [el('a', { href: `http://192.0.2.${i % 250}/` }, [`192.0.2.${i % 250}`])]),
      ]),
    ]),
  ]);
}
const FIRST = 60;
function pageOps(rows) {
  const list = el('widget', { type: 'select', id: 'terminals_widget', style: 'height: 600px; overflow: auto' },
    rows.slice(0, FIRST), 0x2000);
  const editor = el('div', { id: 'editor' }, [el('label', { for: 'name' }, ['Имя']), el('input', { type: 'text', id: 'name' })]);
  const tips = el('div', { hidden: '' }, [el('popup', { id: 'tip_x86' }, ['x86 терминал']), el('popup', { id: 'tip_cfg' }, ['Есть конфигурация'])]);
  const body = el('html', {}, [el('body', {}, [list, editor, tips])]);
  return {
    list,
    first: [
      { op: 'win', win: 1, title: 'Терминалы', x: 0, y: 0, w: 1100, h: 800, visible: true, enabled: true, z: 0 },
      { op: 'page', win: 1, node: body },
    ],
    rest: [{ op: 'append', id: list.id, k: rows.slice(FIRST) }],
  };
}

const median = (a) => { const s = [...a].sort((x, y) => x - y); return s[Math.floor((s.length - 1) / 2)]; };
const server = await serve();
const url = `http://127.0.0.1:${server.address().port}/`;
const profile = await mkdtemp(join(tmpdir(), 'vx-bench-rows-'));
const ARGS = A11Y ? ['--force-renderer-accessibility'] : [];
// Chromium in a browser window of its own on an X server, as the browser benchmark runs it (BENCH_WINDOW=0: the
// headless shell, which leaves out the browser's side of the accessibility tree).
const context = process.env.BENCH_WINDOW !== '0' ? await launchChromiumWindow(profile, { width: 1200, height: 900 }, { args: ARGS })
  : await chromium.launchPersistentContext(profile, {
  executablePath: '/usr/bin/chromium-headless-shell', headless: true,
  args: ['--no-sandbox', '--disable-gpu', '--disable-background-networking', '--no-first-run',
    ...ARGS],
  viewport: { width: 1200, height: 900 },
});
const page = context.pages()[0];
page.on('pageerror', (e) => console.error('page error:', e.message));
const results = new Map(VARIANTS.map((v) => [v, {}]));
// A page load untimed first: the browser's first page pays for its own start.
await page.goto(`${url}v/${VARIANTS[0]}/`);
await page.waitForFunction(() => window.fixtureReady === true);
await page.evaluate((o) => window.timed(o), pageOps(Array.from({ length: ROWS }, (_, i) => row(i))).first);
for (let run = 0; run < RUNS; run++) {
  // The variants in turn, each run beginning with the next one.
  for (let k = 0; k < VARIANTS.length; k++) {
    const variant = VARIANTS[(run + k) % VARIANTS.length];
    const got = results.get(variant);
    const note = (name, [frame, quiet]) => {
      (got[`${name}: frame`] ||= []).push(frame);
      (got[`${name}: idle`] ||= []).push(quiet);
    };
    await page.goto(`${url}v/${variant}/`);
    await page.waitForFunction(() => window.fixtureReady === true);
    await page.evaluate(() => window.settle());
    const rows = Array.from({ length: ROWS }, (_, i) => row(i));
    const ops = pageOps(rows);
    note('first rows with the page', await page.evaluate((o) => window.timed(o), ops.first));
    note('the rest of the list', await page.evaluate((o) => window.timed(o), ops.rest));
    // The list takes the focus, as a click on a row gives it (a reader follows its current row then).
    await page.evaluate(() => { document.getElementById('terminals_widget').focus(); return window.settle(); });
    // A row made current, five times down the list (the one before it no longer current).
    let was = null;
    for (const at of [3, 200, 500, 800, 1000].filter((n) => n < ROWS)) {
      const batch = [{ op: 'state', id: rows[at].id, s: 0x20 }];
      if (was) batch.push({ op: 'state', id: was.id, s: 0 });
      note('a row made current', await page.evaluate((o) => window.timed(o), batch));
      was = rows[at];
    }
    note('the list hidden', await page.evaluate((o) => window.timed(o), [{ op: 'attr', id: ops.list.id, name: 'hidden', value: '' }]));
    note('the list shown again', await page.evaluate((o) => window.timed(o), [{ op: 'attr', id: ops.list.id, name: 'hidden', value: null }]));
  }
}
console.log(`page rows: ${ROWS} rows, ${RUNS} loads a variant, accessibility ${A11Y ? 'on' : 'off'}, load ${loadavg()[0].toFixed(1)}; medians in ms (ratio to ${VARIANTS[0]})`);
console.log(['measure'.padEnd(36), ...VARIANTS.map((v) => v.padStart(14))].join(''));
for (const name of Object.keys(results.get(VARIANTS[0]))) {
  const anchor = median(results.get(VARIANTS[0])[name]);
  console.log([name.padEnd(36), ...VARIANTS.map((v) => {
    const m = median(results.get(v)[name]);
    return `${m.toFixed(0)} (${(m / Math.max(anchor, 1)).toFixed(2)})`.padStart(14);
  })].join(''));
}
await context.close();
server.close();
await rm(profile, { recursive: true, force: true });
