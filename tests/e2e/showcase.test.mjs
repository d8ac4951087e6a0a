// The showcase's windows in headless chromium: what a user does in the page must reach the console's
// page engine, and what the engine decides must come back. Runs inside the private network namespace
// that ./run makes; the showcase listens on that namespace's loopback.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { spawn } from 'node:child_process';
import { copyFile, mkdir, mkdtemp, rm, writeFile } from 'node:fs/promises';
import { existsSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import http from 'node:http';
import { launchBrowser } from './browser.mjs';
import { endChild, own, within } from './owned.mjs';

const SHOWCASE = process.env.VXC_SHOWCASE;
const OUT = process.env.VXC_OUT || tmpdir();
const PORT = 8779;
const OTHER_PORT = 8780;  // another program on the loopback, as a hostile local user would run one
const FONT = '/usr/share/fonts/truetype/dejavu/DejaVuSansMono.ttf';

let showcase;
let profile;
let context;
let page;
let url;

function startShowcase() {
  return new Promise((resolve, reject) => {
    const child = spawn(SHOWCASE, ['--port', String(PORT), '--files', files, '--docs', docs], { stdio: ['ignore', 'pipe', 'inherit'] });
    const exit = new Promise((r) => child.on('exit', r));
    own('the showcase', () => endChild(child, exit, 'SIGTERM', 10000));
    let out = '';
    // A safety net: the showcase is up in a second, but the machine may be busy (what it started ends with the
    // file, owned.mjs).
    const timer = setTimeout(() => reject(new Error('the showcase printed no address')), 60000);
    child.stdout.on('data', (chunk) => {
      out += chunk;
      const m = /VXC_URL (\S+)/.exec(out);
      if (m) { clearTimeout(timer); resolve({ child, url: m[1] }); }
    });
    child.on('exit', (code) => { clearTimeout(timer); reject(new Error(`the showcase ended early (${code})`)); });
  });
}

function plainRequest(method, path, headers = {}, body = '') {
  return new Promise((resolve, reject) => {
    const req = http.request({ host: '127.0.0.1', port: PORT, method, path, headers }, (res) => {
      res.resume();
      res.on('end', () => resolve(res));
    });
    req.on('error', reject);
    req.end(body);
  });
}
const plainGet = (path, headers = {}) => plainRequest('GET', path, headers);

const status = () => page.locator('#status').textContent();

// Waits until a tab holds a stream of its own. A stream the console has not yet seen end (a tab just closed, a
// page just reloaded) still counts against the limit, and the page tries once more only 1.5 s later: on a busy
// machine the console may not have seen the old one go by then. The tab then shows the note and asks again,
// as a user would, until the console has let the old stream go.
async function untilConnected(tab) {
  for (let tries = 0; tries < 40; ++tries) {
    await tab.waitForFunction(() => window.vxMirror && (window.vxMirror.ready || window.vxMirror.note === 'tabs'));
    if (await tab.evaluate(() => window.vxMirror.ready)) return;
    await tab.locator('.vx-lost button', { hasText: 'Повторить' }).click();
  }
  assert.fail('the tab was refused again and again');
}
// Waits until the console has settled for the tab: every event it sent answered, nothing they set off still in
// the console's queue, every batch applied and drawn, no scroll or size report due.
const settled = (tab) => tab.evaluate(() => window.vxMirror.settled(60000));
async function statusBecomes(text) {
  await page.waitForFunction((t) => document.querySelector('#status')?.textContent === t, text);
}

let files;
let docs;

before(async () => {
  files = await mkdtemp(join(tmpdir(), 'vxc-files-'));
  await mkdir(join(files, 'images'));
  await writeFile(join(files, 'images', 'boot.iso'), '');
  await writeFile(join(files, 'readme.txt'), '');
  docs = await mkdtemp(join(tmpdir(), 'vxc-docs-'));
  await mkdir(join(docs, 'fonts'));
  await writeFile(join(docs, 'config.html'), '<!DOCTYPE html><meta charset="utf-8"><title>Справка</title><h1 id="fonts">Справка: шрифты</h1>');
  if (existsSync(FONT)) await copyFile(FONT, join(docs, 'fonts', 'Mono.ttf'));
  ({ child: showcase, url } = await startShowcase());
  profile = await mkdtemp(join(tmpdir(), 'vxc-chromium-'));
  own('the browser', async () => {
    try {
      if (context) await within(context.close(), 30000);
    } finally {
      await rm(profile, { recursive: true, force: true });
    }
  });
  context = await launchBrowser(profile, { width: 1280, height: 760 });
  // Waits without a time-out of their own wait for the event; this is only the safety net.
  context.setDefaultTimeout(60000);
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
  if (docs) await rm(docs, { recursive: true, force: true });
});

test('the console answers only the page that holds its key, the key leaves the address bar, and no inline script', async () => {
  assert.equal((await plainGet('/events')).statusCode, 403);
  assert.equal((await plainGet('/', { Host: 'evil.example' })).statusCode, 421);
  const address = new URL(page.url());
  assert.equal(address.hash, '', 'the key leaves the address bar');
  assert.equal(address.search, '');
  assert.equal(await page.locator('script:not([src])').count(), 0);
  await page.locator('.vx-win .vx-caption', { hasText: 'Varnex — консоль (витрина)' }).waitFor();
  assert.equal(await status(), 'Готово');
  // The page's own style idioms became browser CSS: the toolbar lays its buttons out in a row.
  assert.equal(await page.locator('.toolbar').evaluate((el) => getComputedStyle(el).display), 'flex');

  // The printed address worked once: opened again (from the history, say) it connects nothing.
  const again = await context.newPage();
  await again.goto(url);
  await again.waitForFunction(() => window.vxMirror && window.vxMirror.note === 'key');
  assert.equal(await again.evaluate(() => window.vxMirror.ready), false);
  assert.equal(new URL(again.url()).hash, '');
  await again.close();
});

test('a page of another loopback port cannot drive the console, and no cookie the browser gives it is worth anything', async () => {
  const cookiesSeen = [];
  const evilScript = `(async () => {
    document.cookie = 'vxc_session=tossed-by-script; path=/';
    const click = JSON.stringify({ type: 'click', id: 1, win: 1 });
    const results = [];
    for (const mode of ['no-cors', 'cors']) {
      try {
        const r = await fetch('http://127.0.0.1:${PORT}/input', { method: 'POST', mode, credentials: 'include',
          headers: { 'Content-Type': 'text/plain' }, body: click });
        results.push(r.status);
      } catch (e) { results.push('refused'); }
    }
    try { results.push((await fetch('http://127.0.0.1:${PORT}/events', { credentials: 'include' })).status); } catch (e) { results.push('refused'); }
    window.done = results;
  })();`;
  const other = http.createServer((req, res) => {
    cookiesSeen.push(req.headers.cookie || '');
    if (req.url === '/') {
      // Cookies do not keep ports apart: this one reaches the console's port too.
      res.setHeader('Set-Cookie', 'vxc_session=tossed-by-header; Path=/');
      res.setHeader('Content-Type', 'text/html');
      res.end('<!DOCTYPE html><script src="/other.js"></script>');
    } else if (req.url === '/other.js') {
      res.setHeader('Content-Type', 'text/javascript');
      res.end(evilScript);
    } else {
      res.statusCode = 404;
      res.end();
    }
  });
  await new Promise((resolve) => { other.listen(OTHER_PORT, '127.0.0.1', resolve); });
  try {
    const before = await status();
    const foreign = await context.newPage();
    // A top-level navigation, as a redirect from any page would make it: the browser brings its cookies.
    await foreign.goto(`http://127.0.0.1:${OTHER_PORT}/`);
    await foreign.waitForFunction(() => window.done);
    await foreign.goto(`http://127.0.0.1:${OTHER_PORT}/`);
    await foreign.close();
    // Whatever the browser sent the other port, replayed by a program that speaks as it likes.
    for (const cookie of cookiesSeen) {
      const headers = { Cookie: cookie, Origin: `http://127.0.0.1:${PORT}`, 'Content-Type': 'application/json' };
      const input = await plainRequest('POST', '/input', headers, JSON.stringify({ type: 'click', id: 1, win: 1 }));
      assert.equal(input.statusCode, 403, `input with "${cookie}"`);
      assert.equal((await plainGet('/events', { Cookie: cookie })).statusCode, 403, `stream with "${cookie}"`);
    }
    assert.equal(await status(), before);
    // The cookies the other port tossed in do not lock the console's own page out.
    await page.locator('#show_hidden').click();
    await statusBecomes('Скрытые терминалы показаны');
    await page.locator('#show_hidden').click();
    await statusBecomes('Скрытые терминалы не показаны');
  } finally {
    other.closeAllConnections();
    await new Promise((resolve) => { other.close(resolve); });
  }
});

test('typing into a filtered input keeps what the filter allows', async () => {
  const input = page.locator('#ip_filter');
  await input.click();
  await input.pressSequentially('19a2.0x.2.1');
  await page.waitForFunction(() => document.querySelector('#ip_filter').value === '192.0.2.1');
  await statusBecomes('Фильтр IP: 192.0.2.1');
});

test('what the user types stays one step for undo while the console writes the status line at each key', async () => {
  // The console writes the status line after each key: a change elsewhere in the page, between the keys.
  const input = page.locator('#ip_filter');
  const before = await input.inputValue();
  await input.click();
  await page.keyboard.press('Control+A');
  for (const typed of ['1', '10', '10.']) {
    await page.keyboard.type(typed.slice(-1));
    await statusBecomes(`Фильтр IP: ${typed}`);
  }
  await page.keyboard.press('Control+Z');
  await statusBecomes(`Фильтр IP: ${before}`);
  assert.equal(await input.inputValue(), before);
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
  // The dialog's style sheet lays out its own body; the main window's body behind it keeps its layout.
  await page.waitForFunction(() => {
    const bodies = [...document.querySelectorAll('.vx-win > .vx-client vx-body')];
    return bodies.length === 2 && bodies.some((b) => getComputedStyle(b).rowGap === '8px');
  });
  const gaps = await page.evaluate(() => [...document.querySelectorAll('.vx-win')].map((w) => {
    const body = w.querySelector('.vx-client vx-body');
    return body ? getComputedStyle(body).rowGap : null;
  }));
  assert.deepEqual(gaps.filter((g) => g !== null).sort(), ['8px', 'normal']);

  const port = dialog.locator('#port');
  await port.fill('');
  await port.pressSequentially('80x80');
  await page.waitForFunction(() => document.querySelector('#port').value === '8080');
  await dialog.locator('#versions vx-option', { hasText: '7.1.15' }).click();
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
  await dialog.locator('#versions vx-option', { hasText: '7.2.3' }).click();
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

test('a file dialog\'s list is a list of the keys too: the arrows choose, Enter opens a folder or takes the file', async () => {
  await page.locator('#open_image').click();
  const dialog = page.locator('.vx-filedlg');
  await dialog.waitFor();
  await dialog.locator('select.vx-file-filter').selectOption({ index: 1 });
  const list = dialog.getByRole('listbox', { name: 'Файлы' });
  await list.getByRole('option', { name: 'readme.txt' }).waitFor();
  // The dialog opens on its name field; the list stands before it.
  await page.keyboard.press('Shift+Tab');
  assert.equal(await list.evaluate((l) => document.activeElement === l), true);
  await page.keyboard.press('Home');
  assert.equal(await list.getByRole('option', { selected: true }).textContent(), 'images/');
  await page.keyboard.press('End');
  assert.equal(await list.getByRole('option', { selected: true }).textContent(), 'readme.txt');
  assert.equal(await dialog.locator('input.vx-file-name').inputValue(), 'readme.txt');
  await page.keyboard.press('ArrowUp');
  await page.keyboard.press('Enter');
  await page.waitForFunction((f) => document.querySelector('.vx-filedlg .vx-file-dir')?.textContent === `${f}/images/`, files);
  await page.keyboard.press('Shift+Tab');
  await page.keyboard.press('ArrowDown');
  await page.keyboard.press('ArrowDown');
  assert.equal(await dialog.locator('input.vx-file-name').inputValue(), 'boot.iso');
  await page.keyboard.press('Home');
  await page.keyboard.press('End');
  await page.keyboard.press('Enter');
  await dialog.waitFor({ state: 'detached' });
  assert.equal(await status(), `Выбран файл: ${files}/images/boot.iso`);
});

test('the log view scrolls with the wheel', async () => {
  await page.locator('#tab_log').click();
  const log = page.locator('#service_log');
  await log.waitFor({ state: 'visible' });
  const firstLine = () => log.locator(':scope > .vx-paint > .vx-run').first().textContent();
  await page.waitForFunction(() => document.querySelector('#service_log > .vx-paint > .vx-run')?.textContent.startsWith('001'));
  await log.hover();
  await page.mouse.wheel(0, 100);
  await page.waitForFunction(() => document.querySelector('#service_log > .vx-paint > .vx-run')?.textContent.startsWith('004'));
  await page.mouse.wheel(0, 300);
  await page.waitForFunction(() => document.querySelector('#service_log > .vx-paint > .vx-run')?.textContent.startsWith('013'));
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
  // Its first event, the size of its tab, is acknowledged like any other: a wait for every event answered
  // returns before the page has sent anything else.
  await page.waitForFunction(() => window.vxMirror.sent > 0 && window.vxMirror.acked >= window.vxMirror.sent);
  assert.equal(await page.locator('#terminal_rows tr.vx-current').count(), 1);
  assert.equal(await page.locator('#ip_filter').inputValue(), '192.0.2.1');
});

test('a message of the stream comes out whole wherever its chunks are cut', async () => {
  const stream = 'event: page\ndata: 7\n\ndata: {"a":1}\ndata: {"b":2}\n\n: note\n\nevent: refused\ndata: x\n\n';
  const expected = [['page', '7'], ['message', '{"a":1}\n{"b":2}'], ['message', null], ['refused', 'x']];
  // Every place of one cut, the text a character at a time, and the cuts right between the two line feeds.
  const cuttings = [...Array(stream.length - 1).keys()].map((i) => [i + 1]);
  cuttings.push([...Array(stream.length - 1).keys()].map((i) => i + 1));
  cuttings.push([...stream.matchAll(/\n\n/g)].map((m) => m.index + 1));
  const results = await page.evaluate(([text, cuts]) => cuts.map((at) => {
    const splitter = window.vxMirror.eventSplitter();
    const out = [];
    let from = 0;
    for (const to of [...at, text.length]) { for (const m of splitter.push(text.slice(from, to))) out.push([m.event, m.data]); from = to; }
    return out;
  }), [stream, cuttings]);
  results.forEach((got, i) => assert.deepEqual(got, expected, `cut at ${cuttings[i]}`));
});

test('with a second tab open and the first one reloaded, each page takes only its own acknowledgements', async (t) => {
  const other = await context.newPage();
  // A tab left open would take a stream from the tests after this one.
  t.after(() => other.close());
  other.on('pageerror', (e) => console.error('page error (second tab):', e.message));
  // The printed address worked once; the open page hands out a new one for another tab.
  const address = await page.evaluate(() => window.vxMirror.newAddress());
  assert.match(address, new RegExp(`^http://127\\.0\\.0\\.1:${PORT}/#[0-9a-f]{64}$`));
  await other.goto(address);
  await other.waitForFunction(() => window.vxMirror && window.vxMirror.ready && window.vxMirror.page > 0);
  const before = await page.evaluate(() => window.vxMirror.page);
  await page.reload();
  await page.waitForFunction(() => window.vxMirror && window.vxMirror.ready && window.vxMirror.page > 0);
  const numbers = [before, await page.evaluate(() => window.vxMirror.page), await other.evaluate(() => window.vxMirror.page)];
  assert.equal(new Set(numbers).size, 3, `every page and every load of one gets its own number: ${numbers}`);

  // The second tab numbers far more events than the freshly loaded page; its acknowledgements must not
  // count as the reloaded page's.
  // Its requests are slowed, as on a busy machine: each tab sends its input one request after another, so
  // the second tab's typing is still on its way when its field shows it. The console takes the two tabs'
  // input in the order it arrives; the first page types only once the second tab's typing has all arrived.
  const network = await context.newCDPSession(other);
  await network.send('Network.enable');
  await network.send('Network.emulateNetworkConditions', { offline: false, latency: 100, downloadThroughput: -1, uploadThroughput: -1 });
  const otherInput = other.locator('#ip_filter');
  await otherInput.fill('');
  await otherInput.pressSequentially('x10.20.30.40');
  await other.waitForFunction(() => document.querySelector('#ip_filter').value === '10.20.30.40');
  await settled(other);
  await statusBecomes('Фильтр IP: 10.20.30.40');
  const input = page.locator('#ip_filter');
  await input.fill('');
  await input.pressSequentially('1a9');
  await page.waitForFunction(() => document.querySelector('#ip_filter').value === '19');
  await statusBecomes('Фильтр IP: 19');
  await other.waitForFunction(() => document.querySelector('#ip_filter').value === '19');
  for (const [name, p] of [['reloaded page', page], ['second tab', other]]) {
    const { sent, acked } = await p.evaluate(() => ({ sent: window.vxMirror.sent, acked: window.vxMirror.acked }));
    assert.ok(acked > 0 && acked <= sent, `${name}: acknowledged ${acked} of its ${sent} events`);
  }
  await other.close();
});

test('elements named like the DOM functions the page uses do not break it', async () => {
  for (const times of [1, 2]) {
    await page.locator('#named').click();
    await statusBecomes(`Имена вставлены: ${times}`);
    await page.waitForFunction((n) => document.querySelector('#named_count')?.textContent === String(n), times);
  }
  assert.equal(await page.locator('#named_box img[name="createElement"]').count(), 1);
  const input = page.locator('#ip_filter');
  await input.fill('');
  await input.pressSequentially('192.0.2.1');
  await page.waitForFunction(() => document.querySelector('#ip_filter').value === '192.0.2.1');
  await statusBecomes('Фильтр IP: 192.0.2.1');
});

test('a docs page opens in a new tab, and the page fonts come from the docs folder', async () => {
  const fontLoads = [];
  const onResponse = (r) => { if (r.url().includes('/docs/fonts/')) fontLoads.push([new URL(r.url()).pathname, r.status()]); };
  context.on('response', onResponse);
  const [help] = await Promise.all([context.waitForEvent('page'), page.locator('#help').click()]);
  await help.waitForLoadState();
  assert.equal(new URL(help.url()).pathname + new URL(help.url()).hash, '/docs/config.html#fonts');
  assert.equal(await help.locator('h1').textContent(), 'Справка: шрифты');
  await help.close();
  await statusBecomes('Справка открыта');
  if (existsSync(FONT)) {
    // The font was loaded with the page already; a reload asks for it again while we watch (the browser keeps
    // it, so the answer may be that it did not change).
    const fontLoaded = context.waitForEvent('response', (r) => r.url().includes('/docs/fonts/'));
    await page.reload();
    await page.waitForFunction(() => window.vxMirror && window.vxMirror.ready);
    await fontLoaded;
    assert.ok(fontLoads.some(([path, code]) => path === '/docs/fonts/Mono.ttf' && (code === 200 || code === 304)),
      JSON.stringify(fontLoads));
  }
  context.off('response', onResponse);
});

test('a tab beyond the limit is told so, and the open tabs stay', async (t) => {
  // The first page holds one of the four streams; three more tabs take the rest.
  // Each tab is connected before the next one opens: which tab is the one too many does not depend on which
  // stream reaches the console first.
  const tabs = [];
  t.after(() => Promise.all(tabs.map((tab) => tab.close())));
  for (let i = 0; i < 4; ++i) {
    const tab = await context.newPage();
    await tab.goto(await page.evaluate(() => window.vxMirror.newAddress()));
    if (i < 3) await untilConnected(tab);
    tabs.push(tab);
  }
  const extra = tabs[3];
  await extra.waitForFunction(() => window.vxMirror && window.vxMirror.note === 'tabs');
  assert.equal(await extra.evaluate(() => window.vxMirror.ready), false);
  await extra.locator('.vx-lost', { hasText: 'Консоль уже открыта' }).waitFor();
  // The others were not pushed out: a click in the first page still comes back.
  await page.locator('#show_hidden').click();
  await statusBecomes('Скрытые терминалы показаны');
  await page.locator('#show_hidden').click();
  await statusBecomes('Скрытые терминалы не показаны');
  for (const tab of tabs.slice(0, 3)) assert.equal(await tab.evaluate(() => window.vxMirror.note ?? null), null);
  // One tab closed, the refused one connects when asked again (once the console has seen the closed tab go).
  await tabs[0].close();
  await extra.locator('.vx-lost button', { hasText: 'Повторить' }).click();
  await untilConnected(extra);
  for (const tab of tabs.slice(1)) await tab.close();
});

test('a dragged item is dropped into the engine, a splitter reports the frames it moved, a scrolled box its place', async () => {
  const mirrorId = (css) => page.locator(css).evaluate((el) => el.vxId);
  // Onto another list: the engine moves it to the end of that list and tells the page's handler.
  await page.locator('li#item_1').dragTo(page.locator('ul#group_b'));
  await statusBecomes('Перенесён item_1 в group_b, место 1');
  assert.deepEqual(await page.locator('ul#group_b > li').evaluateAll((els) => els.map((e) => e.id)), ['item_3', 'item_1']);
  // Onto an item: into that item's list, before it when dropped on its upper half.
  await page.locator('li#item_2').dragTo(page.locator('li#item_3'), { targetPosition: { x: 5, y: 2 } });
  await statusBecomes('Перенесён item_2 в group_b, место 0');
  assert.deepEqual(await page.locator('ul#group_b > li').evaluateAll((els) => els.map((e) => e.id)), ['item_2', 'item_3', 'item_1']);
  assert.equal(await page.locator('ul#group_a > li').count(), 0);
  assert.ok(await mirrorId('li#item_2'), 'the moved node is still the engine\'s');

  // The splitter: the browser moves it, the engine learns the left frame's new width at the release.
  const split = await page.locator('splitter#split').boundingBox();
  const left = await page.locator('#left_frame').boundingBox();
  await page.mouse.move(split.x + split.width / 2, split.y + split.height / 2);
  await page.mouse.down();
  await page.mouse.move(split.x + split.width / 2 + 60, split.y + split.height / 2, { steps: 4 });
  await page.mouse.up();
  const width = Math.round(await page.locator('#left_frame').evaluate((el) => el.clientWidth));
  assert.ok(Math.abs(width - (left.width + 60)) <= 2, `the frame follows the splitter (${width} against ${left.width + 60})`);
  await statusBecomes(`Ширина левой части: ${width}`);

  // Scrolling a box reaches the engine's scroll handlers with the position.
  await page.locator('#scroll_box').evaluate((el) => { el.scrollTop = 120; });
  await statusBecomes('Прокрутка: 120');
});

// How long this takes is measured by bench/browser-rebuild; here only what the rebuild must show.
test('a 1024-row rebuild arrives as one patch and the kept rows show the new order', async () => {
  // Each rebuild turns the order over, so every row shows another terminal, as after a change of the sort column.
  const rowTexts = (n) => page.locator('#terminal_rows tr').nth(n).locator('td').nth(2).textContent();
  assert.equal(await rowTexts(0), 'TERM-0001');
  for (const expected of [['TERM-1024', 'TERM-1023', 'TERM-0001'], ['TERM-0001', 'TERM-0002', 'TERM-1024'],
    ['TERM-1024', 'TERM-1023', 'TERM-0001']]) {
    await page.locator('#rebuild').click();
    await settled(page);
    assert.equal(await page.locator('#terminal_rows tr').count(), 1024);
    assert.deepEqual([await rowTexts(0), await rowTexts(1), await rowTexts(1023)], expected);
    // An attribute goes with its terminal, wherever its row now stands.
    assert.deepEqual(await page.locator('#terminal_rows tr.first td:nth-child(3)').allTextContents(), ['TERM-0001']);
  }
  // The engine's selection reaches a kept row through the row's new id.
  await page.locator('#terminal_rows tr').nth(15).locator('td').first().click();
  await page.waitForFunction(() => document.querySelectorAll('#terminal_rows tr')[15].classList.contains('vx-current'));
  assert.deepEqual(await page.locator('#terminal_rows tr.vx-current td:nth-child(3)').allTextContents(), ['TERM-1009']);
});

test('a class the page gives the current row keeps the row current, and a rebuild keeps no stale state', async () => {
  const current = page.locator('#terminal_rows tr.vx-current');
  await page.locator('#terminal_rows tr').nth(4).locator('td').first().click();
  await page.waitForFunction(() => document.querySelectorAll('#terminal_rows tr.vx-current').length === 1 &&
    document.querySelectorAll('#terminal_rows tr')[4].classList.contains('vx-current'));
  await page.locator('#mark_row').click();
  await statusBecomes('Строка отмечена');
  assert.deepEqual(await current.evaluateAll((rows) => rows.map((r) => r.classList.contains('marked'))), [true]);
  await page.locator('#mark_row').click();
  await statusBecomes('Отметка снята');
  assert.deepEqual(await current.evaluateAll((rows) => rows.map((r) => r.classList.contains('marked'))), [false]);
  // A rebuild makes new rows: the kept browser rows lose the old row's current mark and page class.
  await page.locator('#mark_row').click();
  await statusBecomes('Строка отмечена');
  await page.locator('#rebuild').click();
  await statusBecomes('Список перестроен: 1024 строк');
  assert.equal(await page.locator('#terminal_rows tr.marked').count(), 0);
  assert.equal(await current.count(), 0);
});
