// The console inside the remote-desktop session of a terminal fresh from its setup wizard (its settings are
// offered and saved, its log arrives, the caption names it), and a second console on the same server that
// asks the running one to close: refused first, then taken over; a question nobody answers hands over too.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { spawn } from 'node:child_process';
import { readFile } from 'node:fs/promises';
import { join } from 'node:path';
import { BUILD, DEMO, openConsole } from './consoleDemo.mjs';
import { endChild, own } from './owned.mjs';
import { handled, noInternalErrors } from './consolePages.mjs';

const RDP_MAC = '00:1A:2B:00:00:03';
let consoleRun;
let page;
let running;  // the console that took over last

before(async () => {
  consoleRun = await openConsole({ demoArgs: ['--rdp-terminal', RDP_MAC] });
  page = consoleRun.page;
});

after(async () => {
  await consoleRun?.close();
});

// A box of the page whose text contains the words; resolves to its locator.
async function box(words, timeout = 20000) {
  const panel = page.locator('.vx-msgbox', { hasText: words });
  await panel.first().waitFor({ timeout });
  return panel.first();
}

test('the settings of the terminal the console runs in are offered, saved into its configuration', async () => {
  const question = await box('после работы мастера настройки терминала');
  const text = await question.locator('.vx-box-text').textContent();
  assert.match(text, new RegExp(`Вы загрузили терминал с маком ${RDP_MAC}`));
  assert.match(text, /screen_resolution=1920x1080/);
  assert.match(text, /Сохранить эти настройки в конфигурационный файл терминала\?/);
  assert.equal(await question.locator('.vx-caption').textContent(), 'Varnex');
  await page.screenshot({ path: join(BUILD, 'e2e-console-rdp-settings.png') });
  await question.locator('button[data-answer="1"]').click();
  await question.waitFor({ state: 'detached', timeout: 10000 });

  // The caption names the terminal; its configuration holds the settings.
  await page.waitForFunction(() => /Varnex v\.6\.2\.79 on 00\.1A\.2B\.00\.00\.03/.test(
    document.querySelector('b#ver_caption')?.textContent ?? ''), null, { timeout: 15000 });
  const saved = (await readFile(join(DEMO, 'data/terminals/00.1A.2B.00.00.03/config.vxc'))).toString('utf16le');
  assert.match(saved, /keyboard=ru/);
  assert.match(saved, /screen_resolution=1920x1080/);
  // Its log came over the channel too: the terminal's log pane shows it, the tag on the first line only.
  const row = page.locator(`widget#terminals_widget > vx-option[tlgid="${RDP_MAC}"]`);
  await row.click();
  await page.waitForSelector(`div#main_tabs[tlgid="${RDP_MAC}"]`, { timeout: 10000 });
  await page.locator('div[panel="panel-logs"]').click();
  await page.waitForFunction(() => {
    const runs = [...document.querySelectorAll('widget[type="logview" i] > .vx-paint .vx-run')].map((r) => r.textContent);
    return runs.some((t) => t.includes('[VXVCL] boot: kernel started'))
      && runs.some((t) => /boot: network up/.test(t) && !t.includes('[VXVCL]'));
  }, null, { timeout: 15000 });
  await page.screenshot({ path: join(BUILD, 'e2e-console-rdp-log.png') });
  // The terminal wizard offers its settings once: no second question comes once the console has settled.
  await handled(page);
  assert.equal(await page.locator('.vx-msgbox', { hasText: 'после работы мастера' }).count(), 0);
});

// Another console started on the same server: it asks on its terminal (without one it takes the default,
// Yes), the running console's page asks its user.
function secondConsole() {
  const child = spawn(join(BUILD, 'vxc/vxc'), [], {
    env: { ...process.env, VARNEX_REGISTRY: join(DEMO, 'registry'), VARNEX_RUN: join(DEMO, 'run') },
    stdio: ['ignore', 'pipe', 'pipe'],
  });
  let out = '';
  let err = '';
  child.stdout.on('data', (c) => { out += c; });
  child.stderr.on('data', (c) => { err += c; });
  const exit = new Promise((r) => child.on('exit', (code) => r(code)));
  own(`a second console (process ${child.pid})`, () => endChild(child, exit, 'SIGKILL', 0));
  return { child, exit, out: () => out, err: () => err };
}

test('a second console is refused, a third takes over', async () => {
  const refused = secondConsole();
  let question = await box('Получен запрос закрыть конфигуратор.');
  assert.match(await question.locator('.vx-box-text').textContent(),
    /Нажмите OK, чтобы закрыть конфигуратор, или Отмена, чтобы продолжить работу\.\s+Иначе через 30 секунд/);
  await page.screenshot({ path: join(BUILD, 'e2e-console-instance-question.png') });
  await question.locator('button[data-answer="2"]').click();
  assert.equal(await refused.exit, 0);
  assert.match(refused.err(), /Другой пользователь отказался закрыть конфигуратор\. Невозможно запустить приложение\./);
  assert.doesNotMatch(refused.out(), /VXC_URL/);

  // The running console keeps listening: the next request is asked again, and OK ends it at once.
  const later = secondConsole();
  question = await box('Получен запрос закрыть конфигуратор.');
  await question.locator('button[data-answer="1"]').click();
  assert.equal(await consoleRun.exit, 0);
  const deadline = Date.now() + 15000;
  while (!/VXC_URL/.test(later.out()) && Date.now() < deadline) await new Promise((r) => setTimeout(r, 100));
  assert.match(later.out(), /VXC_URL/, later.err());
  running = later;
});

// Nobody answers the running console's question: it ends after its 30 s, and the waiting console, whose limit
// is 31 s, takes over and starts, whichever of its timers comes first.
test('an unanswered question hands the server to the waiting console', async () => {
  assert.ok(running, 'the console that took over is running');
  const waiting = secondConsole();
  assert.equal(await running.exit, 0);
  // The consoles started beside the demo's, on a network like a server's, as the demo's: whole runs, without an
  // INTERNAL ERROR in the log they share.
  await noInternalErrors();
  const deadline = Date.now() + 60000;
  while (!/VXC_URL/.test(waiting.out()) && waiting.child.exitCode === null && Date.now() < deadline) {
    await new Promise((r) => setTimeout(r, 100));
  }
  assert.match(waiting.out(), /VXC_URL/, waiting.err());
  assert.doesNotMatch(waiting.err(), /отказался закрыть конфигуратор/);
  waiting.child.kill('SIGTERM');
});
