// The showcase's windows in headless chromium: what a user does in the page must reach the console's
// page engine, and what the engine decides must come back. Runs inside the private network namespace
// that ./run makes; the showcase listens on that namespace's loopback.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { spawn } from 'node:child_process';
import { mkdir, mkdtemp, rm, writeFile } from 'node:fs/promises';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import http from 'node:http';
import { chromium } from 'playwright-core';

const SHOWCASE = process.env.VXC_SHOWCASE;
const OUT = process.env.VXC_OUT || tmpdir();
const PORT = 8779;
const FLAGS = ['--headless', '--no-sandbox', '--disable-gpu', '--disable-background-networking',
  '--disable-component-update', '--disable-sync', '--no-first-run', '--disable-quic'];

let showcase;
let profile;
let context;
let page;
let url;

function startShowcase() {
  return new Promise((resolve, reject) => {
    const child = spawn(SHOWCASE, ['--port', String(PORT), '--files', files], { stdio: ['ignore', 'pipe', 'inherit'] });
    let out = '';
    const timer = setTimeout(() => reject(new Error('the showcase printed no address')), 10000);
    child.stdout.on('data', (chunk) => {
      out += chunk;
      const m = /VXC_URL (\S+)/.exec(out);
      if (m) { clearTimeout(timer); resolve({ child, url: m[1] }); }
    });
    child.on('exit', (code) => { clearTimeout(timer); reject(new Error(`the showcase ended early (${code})`)); });
  });
}

function plainGet(path, headers = {}) {
  return new Promise((resolve, reject) => {
    const req = http.get({ host: '127.0.0.1', port: PORT, path, headers }, (res) => {
      res.resume();
      res.on('end', () => resolve(res));
    });
    req.on('error', reject);
  });
}

const status = () => page.locator('#status').textContent();
async function statusBecomes(text) {
  await page.waitForFunction((t) => document.querySelector('#status')?.textContent === t, text, { timeout: 20000 });
}

let files;

before(async () => {
  files = await mkdtemp(join(tmpdir(), 'vxc-files-'));
  await mkdir(join(files, 'images'));
  await writeFile(join(files, 'images', 'boot.iso'), '');
  await writeFile(join(files, 'readme.txt'), '');
  ({ child: showcase, url } = await startShowcase());
  profile = await mkdtemp(join(tmpdir(), 'vxc-chromium-'));
  context = await chromium.launchPersistentContext(profile, {
    executablePath: '/usr/bin/chromium', headless: true, args: FLAGS, viewport: { width: 1280, height: 760 },
  });
  page = context.pages()[0] || await context.newPage();
  page.on('pageerror', (e) => console.error('page error:', e.message));
  await page.goto(url);
  await page.waitForFunction(() => window.vxMirror && window.vxMirror.ready);
});

after(async () => {
  await context?.close();
  showcase?.kill('SIGTERM');
  if (profile) await rm(profile, { recursive: true, force: true });
  if (files) await rm(files, { recursive: true, force: true });
});

test('the page comes only with the token, and holds no inline script', async () => {
  assert.equal((await plainGet('/')).statusCode, 403);
  assert.equal((await plainGet('/?token=wrong')).statusCode, 403);
  assert.equal((await plainGet('/', { Host: 'evil.example' })).statusCode, 421);
  assert.equal(new URL(page.url()).search, '', 'the token leaves the address bar');
  assert.equal(await page.locator('script:not([src])').count(), 0);
  await page.locator('.vx-win .vx-caption', { hasText: 'Varnex — консоль (витрина)' }).waitFor();
  assert.equal(await status(), 'Готово');
  // The page's own style idioms became browser CSS: the toolbar lays its buttons out in a row.
  assert.equal(await page.locator('.toolbar').evaluate((el) => getComputedStyle(el).display), 'flex');
});

test('typing into a filtered input keeps what the filter allows', async () => {
  const input = page.locator('#ip_filter');
  await input.click();
  await input.pressSequentially('19a2.0x.2.1');
  await page.waitForFunction(() => document.querySelector('#ip_filter').value === '192.0.2.1', null, { timeout: 20000 });
  await statusBecomes('Фильтр IP: 192.0.2.1');
});

test('choosing in a select reaches the page', async () => {
  await page.selectOption('#group', { label: 'Склад' });
  await statusBecomes('Группа: Склад');
  await page.waitForFunction(() => document.querySelector('#group').value === 'store');
});

test('a check box flips in the engine, not in the browser', async () => {
  const box = page.locator('#show_hidden');
  await box.click();
  await statusBecomes('Скрытые терминалы показаны');
  assert.match(await box.getAttribute('class'), /vx-checked/);
  await box.click();
  await statusBecomes('Скрытые терминалы не показаны');
  assert.doesNotMatch(await box.getAttribute('class') || '', /vx-checked/);
});

test('a row click makes it the current row', async () => {
  const row = page.locator('#terminal_rows tr').nth(2);
  await row.locator('td').first().click();
  await statusBecomes('Выбран терминал 00:1A:2B:00:00:02');
  await page.waitForFunction(() => document.querySelectorAll('#terminal_rows tr')[2].classList.contains('vx-current'));
  assert.equal(await page.locator('#terminal_rows tr.vx-current').count(), 1);
});

test('a popup menu opens and its item runs', async () => {
  await page.locator('#actions').click();
  await page.locator('#actions_menu.vx-popup-open').waitFor();
  await page.locator('#menu_wol').click();
  await statusBecomes('Команда: Разбудить по сети');
});

test('a message box is answered in the page', async () => {
  await page.locator('#delete_terminal').click();
  const box = page.locator('.vx-msgbox');
  await box.waitFor();
  assert.match(await box.locator('.vx-box-text').textContent(), /Удалить терминал 00:1A:2B:00:00:00/);
  assert.equal(await page.locator('.vx-backdrop:not([hidden])').count() >= 1, true);
  await box.locator('button', { hasText: 'Нет' }).click();
  await statusBecomes('Ответ: Нет');
  await box.waitFor({ state: 'detached' });
});

test('a modal dialog blocks its owner and closes with Esc', async () => {
  await page.locator('#open_dialog').click();
  const dialog = page.locator('.vx-win', { has: page.locator('.vx-caption', { hasText: 'Настройки терминала' }) });
  await dialog.waitFor();
  await page.waitForFunction(() => [...document.querySelectorAll('.vx-win')].some((w) => w.classList.contains('vx-disabled')));
  assert.equal(await page.locator('.vx-win.vx-modal + .vx-backdrop, .vx-backdrop + .vx-win.vx-modal').count(), 1);

  const port = dialog.locator('#port');
  await port.fill('');
  await port.pressSequentially('80x80');
  await page.waitForFunction(() => document.querySelector('#port').value === '8080', null, { timeout: 20000 });
  await dialog.locator('#versions option', { hasText: '7.1.15' }).click();
  await statusBecomes('Версия: 7.1.15');
  await dialog.locator('#boot_http').click();
  await statusBecomes('Загрузка: HTTP');
  await dialog.locator('#wol').click();
  await page.waitForFunction(() => document.querySelector('#wol').classList.contains('vx-checked'));
  await page.screenshot({ path: join(OUT, 'showcase.png') });

  await port.press('Escape');
  await dialog.waitFor({ state: 'detached' });
  await statusBecomes('Настройки не изменены');
  await page.waitForFunction(() => ![...document.querySelectorAll('.vx-win')].some((w) => w.classList.contains('vx-disabled')));
});

test('the dialog hands its values back on OK', async () => {
  await page.locator('#open_dialog').click();
  const dialog = page.locator('.vx-win', { has: page.locator('.vx-caption', { hasText: 'Настройки терминала' }) });
  await dialog.waitFor();
  await dialog.locator('#versions option', { hasText: '7.2.3' }).click();
  await statusBecomes('Версия: 7.2.3');
  await dialog.locator('#ok').click();
  await dialog.waitFor({ state: 'detached' });
  await statusBecomes('Сохранено: порт 779, имя TERM-01, версия 7.2.3, загрузка TFTP');
});

test('a file dialog browses the server folders and answers', async () => {
  await page.locator('#open_image').click();
  const dialog = page.locator('.vx-filedlg');
  await dialog.waitFor();
  assert.equal(await dialog.locator('.vx-file-dir').textContent(), `${files}/`);
  // Only folders and disk images pass the first filter.
  assert.deepEqual(await dialog.locator('.vx-file-entry').allTextContents(), ['images/']);
  await dialog.locator('.vx-file-entry', { hasText: 'images/' }).click();
  await page.waitForFunction((f) => document.querySelector('.vx-filedlg .vx-file-dir')?.textContent === `${f}/images/`, files);
  await page.screenshot({ path: join(OUT, 'showcase-file.png') });
  await page.locator('.vx-filedlg .vx-file-entry', { hasText: 'boot.iso' }).dblclick();
  await statusBecomes(`Выбран файл: ${files}/images/boot.iso`);
  await dialog.waitFor({ state: 'detached' });
});

test('the log view scrolls with the wheel', async () => {
  await page.locator('#tab_log').click();
  const log = page.locator('#service_log');
  await log.waitFor({ state: 'visible' });
  const firstLine = () => log.locator('.vx-run').first().textContent();
  await page.waitForFunction(() => document.querySelector('#service_log .vx-run')?.textContent.startsWith('001'));
  await log.hover();
  await page.mouse.wheel(0, 100);
  await page.waitForFunction(() => document.querySelector('#service_log .vx-run')?.textContent.startsWith('004'), null, { timeout: 20000 });
  await page.mouse.wheel(0, 300);
  await page.waitForFunction(() => document.querySelector('#service_log .vx-run')?.textContent.startsWith('013'), null, { timeout: 20000 });
  assert.match(await firstLine(), /^013 /);
  await page.screenshot({ path: join(OUT, 'showcase-log.png') });
  // The next test reloads the page: the switch back must have reached the console by then, or the
  // reload can drop its request and leave the terminal list hidden for the tests after it.
  await page.locator('#tab_terminals').click();
  await page.waitForFunction(() => document.querySelector('#tab_terminals')?.classList.contains('vx-current'));
  await page.locator('#rebuild').waitFor({ state: 'visible' });
});

test('a reloaded page gets the whole state back', async () => {
  const before = await status();
  await page.reload();
  await page.waitForFunction(() => window.vxMirror && window.vxMirror.ready);
  await statusBecomes(before);
  assert.equal(await page.locator('#terminal_rows tr.vx-current').count(), 1);
  assert.equal(await page.locator('#ip_filter').inputValue(), '192.0.2.1');
});

test('with a second tab open and the first one reloaded, each page takes only its own acknowledgements', async () => {
  const other = await context.newPage();
  other.on('pageerror', (e) => console.error('page error (second tab):', e.message));
  await other.goto(new URL('/', page.url()).href);
  await other.waitForFunction(() => window.vxMirror && window.vxMirror.ready && window.vxMirror.page > 0);
  const before = await page.evaluate(() => window.vxMirror.page);
  await page.reload();
  await page.waitForFunction(() => window.vxMirror && window.vxMirror.ready && window.vxMirror.page > 0);
  const numbers = [before, await page.evaluate(() => window.vxMirror.page), await other.evaluate(() => window.vxMirror.page)];
  assert.equal(new Set(numbers).size, 3, `every page and every load of one gets its own number: ${numbers}`);

  // The second tab numbers far more events than the freshly loaded page; its acknowledgements must not
  // count as the reloaded page's.
  const otherInput = other.locator('#ip_filter');
  await otherInput.fill('');
  await otherInput.pressSequentially('x10.20.30.40');
  await other.waitForFunction(() => document.querySelector('#ip_filter').value === '10.20.30.40', null, { timeout: 20000 });
  const input = page.locator('#ip_filter');
  await input.fill('');
  await input.pressSequentially('1a9');
  await page.waitForFunction(() => document.querySelector('#ip_filter').value === '19', null, { timeout: 20000 });
  await statusBecomes('Фильтр IP: 19');
  await other.waitForFunction(() => document.querySelector('#ip_filter').value === '19', null, { timeout: 20000 });
  for (const [name, p] of [['reloaded page', page], ['second tab', other]]) {
    const { sent, acked } = await p.evaluate(() => ({ sent: window.vxMirror.sent, acked: window.vxMirror.acked }));
    assert.ok(acked > 0 && acked <= sent, `${name}: acknowledged ${acked} of its ${sent} events`);
  }
  await other.close();
});

// Figures for the benchmark report, not a pass/fail timing: a full rebuild of a 1024-row list, from the
// patch arriving to the frame that shows it.
test('a 1024-row rebuild arrives as one patch (figures written to e2e-bench.json)', async () => {
  const runs = [];
  for (let i = 0; i < 7; ++i) {
    const seen = await page.evaluate(() => window.vxMirror.stats.length);
    await page.locator('#rebuild').click();
    const stat = await page.waitForFunction((n) => {
      const s = window.vxMirror.stats.slice(n).find((x) => x.bytes > 100000);
      return s || null;
    }, seen, { timeout: 20000 });
    runs.push(await stat.jsonValue());
  }
  assert.equal(await page.locator('#terminal_rows tr').count(), 1024);
  // The anchor, in the same run and page: a click on a row of those 1024, patch received to frame.
  const clicks = [];
  for (let i = 0; i < 7; ++i) {
    const seen = await page.evaluate(() => window.vxMirror.stats.length);
    await page.locator('#terminal_rows tr').nth(3 + i * 2).locator('td').first().click();
    const stat = await page.waitForFunction((n) => {
      const s = window.vxMirror.stats.slice(n).find((x) => x.ops >= 2);
      return s || null;
    }, seen, { timeout: 20000 });
    clicks.push(await stat.jsonValue());
  }
  const median = (xs) => { const s = [...xs].sort((a, b) => a - b); return s[Math.floor(s.length / 2)]; };
  // A second anchor from the same browser: the same table built straight into a blank page of its own
  // (no stream, no engine), timed the same way, so the mirror's share of the figure shows.
  const blank = await context.newPage();
  const staticTable = [];
  for (let i = 0; i < 7; ++i) {
    staticTable.push(await blank.evaluate(() => new Promise((resolve) => {
      const start = performance.now();
      const box = document.createElement('div');
      box.style.cssText = 'height:330px;overflow:auto';
      const table = document.createElement('table');
      const body = document.createElement('tbody');
      for (let r = 0; r < 1024; ++r) {
        const tr = document.createElement('tr');
        for (const text of [`00:1A:2B:00:${r >> 8}:${r & 255}`, `192.0.2.${1 + (r % 250)}`, `TERM-${r + 1}`, '7.1.15', 'Склад']) {
          const td = document.createElement('td');
          td.textContent = text;
          tr.appendChild(td);
        }
        body.appendChild(tr);
      }
      table.appendChild(body);
      box.appendChild(table);
      document.body.replaceChildren(box);
      requestAnimationFrame(() => {
        const channel = new MessageChannel();
        channel.port1.onmessage = () => resolve(performance.now() - start);
        channel.port2.postMessage(0);
      });
    })));
  }
  await blank.close();
  const figures = {
    rows: 1024,
    runs: runs.length,
    patchBytes: median(runs.map((r) => r.bytes)),
    engineFlushMsMedian: median(runs.map((r) => r.engineUs / 1000)),
    applyMsMedian: median(runs.map((r) => r.applyMs)),
    frameMsMedian: median(runs.map((r) => r.frameMs)),
    samples: runs,
    anchorStaticTableFrameMsMedian: median(staticTable),
    anchorRowClick: {
      patchBytes: median(clicks.map((r) => r.bytes)),
      engineFlushMsMedian: median(clicks.map((r) => r.engineUs / 1000)),
      frameMsMedian: median(clicks.map((r) => r.frameMs)),
      samples: clicks,
    },
  };
  await writeFile(join(OUT, 'e2e-bench.json'), `${JSON.stringify(figures, null, 2)}\n`);
  console.log(`rebuild of 1024 rows: ${figures.patchBytes} bytes, engine flush ${figures.engineFlushMsMedian.toFixed(2)} ms, ` +
    `apply ${figures.applyMsMedian.toFixed(1)} ms, ` +
    `to frame ${figures.frameMsMedian.toFixed(1)} ms (medians of ${runs.length}); anchor row click: ` +
    `${figures.anchorRowClick.patchBytes} bytes, to frame ${figures.anchorRowClick.frameMsMedian.toFixed(1)} ms; ` +
    `anchor same table built in a blank page: ${figures.anchorStaticTableFrameMsMedian.toFixed(1)} ms`);
});
