// The 1024-row list rebuilt in the browser, against the same table built directly in a blank page.
//
//   bench/browser-rebuild BUILD_DIR [PAIRS]
//
// The showcase's "rebuild" turns the order of its 1024 rows over, so every row shows another terminal (the list
// after a change of the sort column). Each pair is one rebuild through the mirror, timed from the patch received
// to the frame that shows it (the mirror's own figures), and the anchor: the same table (its header, the same row
// texts, the mirror's table styles) built with createElement in a blank page of the same browser and timed the
// same way. The two are interleaved so that both see the same load. Prints the medians and their ratio, and
// writes every sample to BUILD_DIR/bench-browser-rebuild.json. A row click's patch-to-frame time is printed too.
import { spawn } from 'node:child_process';
import { mkdtemp, rm, writeFile } from 'node:fs/promises';
import { tmpdir } from 'node:os';
import { join, resolve } from 'node:path';
import { chromium } from '../tests/e2e/node_modules/playwright-core/index.mjs';

const build = resolve(process.argv[2] || 'build');
const pairs = Number(process.argv[3] || 21);
const FLAGS = ['--headless', '--no-sandbox', '--disable-gpu', '--disable-background-networking',
  '--disable-component-update', '--disable-sync', '--no-first-run', '--disable-quic'];

const files = await mkdtemp(join(tmpdir(), 'vxc-bench-files-'));
const docs = await mkdtemp(join(tmpdir(), 'vxc-bench-docs-'));
const showcase = spawn(join(build, 'tools/showcase'), ['--port', '8781', '--files', files, '--docs', docs],
  { stdio: ['ignore', 'pipe', 'inherit'] });
const url = await new Promise((done, fail) => {
  let out = '';
  const timer = setTimeout(() => fail(new Error('the showcase printed no address')), 10000);
  showcase.stdout.on('data', (chunk) => {
    out += chunk;
    const m = /VXC_URL (\S+)/.exec(out);
    if (m) { clearTimeout(timer); done(m[1]); }
  });
  showcase.on('exit', (code) => { clearTimeout(timer); fail(new Error(`the showcase ended early (${code})`)); });
});

const browser = await chromium.launch({
  executablePath: '/usr/bin/chromium', headless: true, args: FLAGS, ignoreDefaultArgs: ['--hide-scrollbars'],
});
const context = await browser.newContext({ viewport: { width: 1280, height: 760 } });
const page = await context.newPage();
await page.goto(url);
await page.waitForFunction(() => window.vxMirror && window.vxMirror.ready);
await page.locator('#rebuild').waitFor({ state: 'visible' });

const blank = await context.newPage();
const tableStyles = await page.evaluate(() => [...document.styleSheets]
  .flatMap((sheet) => [...sheet.cssRules])
  .map((rule) => rule.cssText)
  .filter((text) => /^(table|th, td|thead th|tbody tr:nth-child)/.test(text))
  .join('\n'));
await blank.evaluate((css) => {
  const style = document.createElement('style');
  style.textContent = `${css}\nbody { margin: 0; font: 13px/1.35 "DejaVu Sans", sans-serif; }`;
  document.head.appendChild(style);
}, tableStyles);
const buildStaticTable = (descending) => blank.evaluate((descending) => new Promise((done) => {
  const start = performance.now();
  const names = ['Бухгалтерия', 'Склад', 'Приёмная', 'Касса', 'Цех', 'Офис'];
  const hex = (n) => n.toString(16).toUpperCase().padStart(2, '0');
  const box = document.createElement('div');
  box.style.cssText = 'height:330px;overflow:auto';
  const table = document.createElement('table');
  const head = document.createElement('thead');
  const headRow = document.createElement('tr');
  for (const text of ['MAC-адрес', 'IP-адрес', 'Имя', 'Версия', 'Комментарий']) {
    const th = document.createElement('th');
    th.textContent = text;
    headRow.appendChild(th);
  }
  head.appendChild(headRow);
  const body = document.createElement('tbody');
  for (let place = 0; place < 1024; ++place) {
    const r = descending ? 1023 - place : place;
    const tr = document.createElement('tr');
    for (const text of [`00:1A:2B:${hex((r >> 16) & 255)}:${hex((r >> 8) & 255)}:${hex(r & 255)}`, `192.0.2.${1 + (r % 250)}`,
      `TERM-${String(r + 1).padStart(4, '0')}`, r % 3 ? '7.1.15' : '6.2.79', names[r % 6]]) {
      const td = document.createElement('td');
      td.textContent = text;
      tr.appendChild(td);
    }
    body.appendChild(tr);
  }
  table.append(head, body);
  box.appendChild(table);
  document.body.replaceChildren(box);
  // The animation frame callback runs just before the frame is rendered; the message right after it.
  requestAnimationFrame(() => {
    const channel = new MessageChannel();
    channel.port1.onmessage = () => done(performance.now() - start);
    channel.port2.postMessage(0);
  });
}), descending);

// The mirror's figures of the next batch that is a rebuild (big) or a click's answer (small), once it is shown.
const nextStat = async (big) => {
  const seen = await page.evaluate(() => window.vxMirror.stats.length);
  return async () => (await page.waitForFunction(([n, wantBig]) => {
    const s = window.vxMirror.stats.slice(n).find((x) => (wantBig ? x.bytes > 100000 : x.ops >= 2));
    return s || null;
  }, [seen, big], { timeout: 20000 })).jsonValue();
};

const rebuilds = [];
const anchor = [];
let descending = await page.locator('#terminal_rows tr td:nth-child(3)').first().textContent() !== 'TERM-0001';
for (let i = 0; i < pairs; ++i) {
  // A page behind another one gets its frames late: each is brought to the front for its turn.
  await page.bringToFront();
  const stat = await nextStat(true);
  await page.locator('#rebuild').click();
  rebuilds.push(await stat());
  descending = !descending;
  await blank.bringToFront();
  anchor.push(await buildStaticTable(descending));
}
await page.bringToFront();
const clicks = [];
for (let i = 0; i < 7; ++i) {
  const stat = await nextStat(false);
  await page.locator('#terminal_rows tr').nth(3 + i * 2).locator('td').first().click();
  clicks.push(await stat());
}
await browser.close();
showcase.kill('SIGTERM');
await Promise.all([rm(files, { recursive: true, force: true }), rm(docs, { recursive: true, force: true })]);

const median = (xs) => { const s = [...xs].sort((a, b) => a - b); return s[Math.floor(s.length / 2)]; };
const figures = {
  rows: 1024,
  pairs,
  patchBytes: median(rebuilds.map((r) => r.bytes)),
  engineFlushMsMedian: median(rebuilds.map((r) => r.engineUs / 1000)),
  applyMsMedian: median(rebuilds.map((r) => r.applyMs)),
  frameMsMedian: median(rebuilds.map((r) => r.frameMs)),
  anchorStaticTableFrameMsMedian: median(anchor),
  rowClickFrameMsMedian: median(clicks.map((r) => r.frameMs)),
  samples: { rebuilds, anchor, clicks },
};
figures.ratioToStaticTable = figures.frameMsMedian / figures.anchorStaticTableFrameMsMedian;
await writeFile(join(build, 'bench-browser-rebuild.json'), `${JSON.stringify(figures, null, 2)}\n`);
console.log(`rebuild of 1024 rows: ${figures.patchBytes} bytes, engine flush ${figures.engineFlushMsMedian.toFixed(2)} ms, ` +
  `apply ${figures.applyMsMedian.toFixed(1)} ms, to frame ${figures.frameMsMedian.toFixed(1)} ms; ` +
  `anchor, the same table built in a blank page: ${figures.anchorStaticTableFrameMsMedian.toFixed(1)} ms ` +
  `(ratio ${figures.ratioToStaticTable.toFixed(2)}); a row click, patch to frame: ` +
  `${figures.rowClickFrameMsMedian.toFixed(1)} ms (medians of ${pairs}, ${pairs} and 7)`);
