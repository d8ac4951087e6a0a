// The console's demo under a folder whose path is longer than a Unix socket's address holds: every socket it
// makes or reaches (the services' pipe, the mailslots, the session's channel, the page's own socket) still
// works. And a closed last tab no longer locks its user out: `scripts/demo --address` (vxc --address, as root)
// gives a new one-time address of the running console, which shows the windows and the unsaved edit as they were.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { readFile, stat } from 'node:fs/promises';
import { join } from 'node:path';
import { DEMO, consoleForTests, newDemoAddress, terminalWithConfig } from './consoleDemo.mjs';
import { handled, waitForLogView } from './consolePages.mjs';

// Long enough that the services' pipe lies past the 108 bytes of a socket's address, however short DEMO is.
const demoDir = join(DEMO, 'a-folder-whose-path-is-longer-than-a-socket-address-holds-'.padEnd(Math.max(60, 150 - DEMO.length), 'x'));
const pipePath = join(demoDir, 'run', 'pipe', 'varnex_configurator');
let run;

consoleForTests({ demoDir }, async (opened) => {
  run = opened;
});

const consoleLog = () => readFile(join(demoDir, 'data', 'logs', 'vxc.log'), 'utf8').catch(() => '');

test('under a long folder the console serves its pipe, mailslots and page, and the services\' lines arrive', async () => {
  assert.ok(pipePath.length > 108, pipePath);
  for (const socket of [pipePath, join(demoDir, 'run', 'mailslot', 'VXCInstance'), join(demoDir, 'run', 'console.sock')])
    assert.ok((await stat(socket)).isSocket(), socket);
  // The simulated TFTP service's lines about ws-0005 came through the pipe into the terminal's log.
  const mac = '00:1A:2B:00:00:05';
  const page = run.page;
  await page.locator(`vx-option[tlgid="${mac}"]`).click();
  await page.waitForSelector(`div#main_tabs[tlgid="${mac}"]`, { timeout: 10000 });
  await page.locator('div[panel="panel-logs"]').click();
  await waitForLogView(page, /sent block \d+ of varnex\.pxe/, 60000);
  const log = await consoleLog();
  assert.doesNotMatch(log, /INTERNAL ERROR \(123\)|Умер поток/, log);
});

test('the last tab closed with an unsaved edit, a new address from the machine finds the window and the edit', async () => {
  let page = run.page;
  const { mac } = await terminalWithConfig(demoDir);
  await page.locator(`vx-option[tlgid="${mac}"]`).click();
  await page.waitForSelector(`div#main_tabs[tlgid="${mac}"]`, { timeout: 10000 });
  await page.locator('div[panel="panel-templates"]').click();
  await page.locator('button#add_option').click();
  const grid = page.locator('table#terminal_options');
  const refused = page.locator('table#contents');
  await Promise.race([grid.waitFor({ timeout: 10000 }), refused.waitFor({ timeout: 10000 })]);
  if (await refused.count()) {
    await page.locator('button#deleteParams').click();
    await grid.waitFor({ timeout: 10000 });
  }
  await grid.locator('td', { hasText: /^log_level$/ }).click();
  await handled(page);
  await page.locator('div#option_editor input#editValue').fill('7');
  await handled(page);
  const used = page.url();
  await page.close();

  const address = await newDemoAddress(demoDir);
  assert.match(address, /^http:\/\/127\.0\.0\.1:\d+\/#[0-9a-f]{64}$/);
  page = await run.context.newPage();
  await page.goto(address);
  await page.waitForFunction(() => window.vxMirror && window.vxMirror.ready);
  const caption = page.locator('.vx-win .vx-caption', { hasText: /Параметры конфигурационного файла/ });
  await caption.waitFor({ timeout: 20000 });
  const field = page.locator('div#option_editor input#editValue');
  await field.waitFor({ timeout: 10000 });
  assert.equal(await field.inputValue(), '7');
  assert.equal(await page.locator(`div#main_tabs[tlgid="${mac}"]`).count(), 1);

  // The new address opened its one page; it opens no second one, nor does the first address.
  for (const again of [address, used]) {
    const other = await run.context.newPage();
    await other.goto(again);
    await other.waitForFunction(() => window.vxMirror && window.vxMirror.note === 'key', null, { timeout: 20000 });
    await other.close();
  }
  // The edit is still the console's to ask about: Cancel brings the closing question.
  await page.locator('button#options_cancel').click();
  const box = page.locator('.vx-msgbox');
  await box.waitFor({ timeout: 10000 });
});
