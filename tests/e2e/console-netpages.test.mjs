// The network pages of the utilities pane in headless chromium, on the demo's namespaces: the interfaces page
// is saved on a boot network without a gateway and the services restart, a DHCP range is added and saved, a
// terminal is put on the DHCP ignore list, and the search finds the demo's foreign DHCP server.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { readFile } from 'node:fs/promises';
import { join } from 'node:path';
import { BUILD, DEMO, consoleForTests } from './consoleDemo.mjs';
import { handled, openUtilitiesPane, openUtility } from './consolePages.mjs';

let page;

consoleForTests({ terminals: 4 }, async (opened) => {
  page = opened.page;
  await openUtilitiesPane(page);
});

// The page takes input again once a save or a search has finished its waits.
async function idle(timeout = 30000) {
  await page.waitForFunction(() => !document.querySelector('.vx-win.vx-disabled'), null, { timeout });
}

const dhcpFile = (name) => readFile(join(DEMO, 'data/dhcp', name), 'utf8').catch(() => null);

// A save's click reaches the console after the page may already look idle: wait until the file holds what the
// save writes, answering "Да" to the question a save may ask on the way. The file's text, or its last reading.
async function savedFile(name, holds, timeout = 30000) {
  let text = await dhcpFile(name);
  for (const end = Date.now() + timeout; !holds(text ?? '') && Date.now() < end;) {
    const box = page.locator('.vx-msgbox');
    if (await box.count()) await box.locator('button', { hasText: 'Да' }).click().catch(() => {});
    await new Promise((r) => setTimeout(r, 100));
    text = await dhcpFile(name);
  }
  return text;
}

test('the interfaces page saves on a boot network without a gateway and restarts the services', async () => {
  await openUtility(page, 'interfaces', 'Интерфейсы');
  const router = page.locator('input[name=routerIP]');
  await router.first().waitFor();
  assert.equal(await router.count(), 1);
  // The demo's network has no gateway: the interface's own address stands as its default router.
  assert.equal(await router.first().inputValue(), '192.0.2.1');
  assert.equal(await page.locator('button[name=defaultRouter]').first().getAttribute('aria-checked'), 'true');

  await page.locator('button#radioInterfacesList').click();
  const tick = page.locator('button[name=interfaceIP]').first();
  await page.waitForFunction(() => !document.querySelector('button[name=interfaceIP]').disabled, null,
    { timeout: 10000 });
  await tick.click();
  await page.locator('button#saveInterfaces').click();
  // The page looks idle before the click reaches the console, too.
  await handled(page);
  await idle();
  assert.equal(await page.locator('.vx-msgbox').count(), 0);
  const hive = await readFile(join(DEMO, 'registry/system.reg'), 'utf8');
  assert.match(hive, /"BindIP"=hex\(7\):00\s/);

  // The DHCP service was restarted: its log shows a second start.
  await openUtility(page, 'dhcpservice', 'Служба DHCP');
  await page.waitForFunction(() => [...document.querySelectorAll('widget#service_log > .vx-paint > .vx-run')]
    .filter((r) => /Varnex DHCP started/.test(r.textContent)).length >= 2, null, { timeout: 20000 });
  await page.screenshot({ path: join(BUILD, 'e2e-console-interfaces.png') });
});

test('a DHCP range is chosen, edited and saved, and the DHCP service reads it', async () => {
  await openUtility(page, 'dhcpranges', 'Диапазоны IP-адресов DHCP');
  await page.locator('select#iterfacesList[num=new]').selectOption({ label: '192.0.2.1' });
  const first = page.locator('input#firstip_editValue').last();
  await page.waitForFunction(() => document.querySelectorAll('input#firstip_editValue').length >= 1
    && [...document.querySelectorAll('input#lastip_editValue')].some((i) => i.value === '192.0.2.254'), null,
  { timeout: 10000 });
  assert.equal(await first.inputValue(), '192.0.2.1');
  await first.fill('192.0.2.100');
  await page.locator('input#lastip_editValue').last().fill('192.0.2.150');
  await page.locator('button#saveRanges').click();
  const range = await savedFile('ip_range', (t) => t === '192.0.2.100-192.0.2.150\n');
  await idle();
  assert.equal(range, '192.0.2.100-192.0.2.150\n');
  // The page is built again from the file.
  await page.waitForFunction(() => document.querySelector('select#iterfacesList[num="0"]'), null, { timeout: 10000 });
  assert.equal(await page.locator('input#firstip_editValue').first().inputValue(), '192.0.2.100');

  await openUtility(page, 'dhcpservice', 'Служба DHCP');
  await page.waitForFunction(() => [...document.querySelectorAll('widget#service_log > .vx-paint > .vx-run')]
    .some((r) => /Address ranges: 192\.0\.2\.100-192\.0\.2\.150/.test(r.textContent)), null, { timeout: 20000 });
});

test('a terminal is put on the DHCP ignore list and the list is saved', async () => {
  await openUtility(page, 'ignorelist', 'Список терминалов, игнорируемых службой ZAZODI');
  const option = page.locator('widget#notIgnoredList vx-option').first();
  await option.waitFor();
  const mac = await option.getAttribute('mac');
  await option.click();
  await page.locator('button#addFromList').click();
  await page.waitForFunction((m) => document.querySelector(`widget#ignoredList vx-option[mac="${m}"]`), mac,
    { timeout: 10000 });
  await page.locator('button#saveIgnoreList').click();
  const saved = new RegExp(`^${mac}$`, 'm');
  const list = await savedFile('ignore_macs', (t) => saved.test(t));
  await idle();
  assert.match(list ?? '', saved);
  await page.screenshot({ path: join(BUILD, 'e2e-console-ignorelist.png') });
});

test('the search finds the foreign DHCP server on the terminals\' network', async () => {
  await openUtility(page, 'seconddhcp', 'Поиск DHCP-серверов в сети');
  await page.locator('button#startSearch').click();
  await page.waitForFunction(() => document.querySelector('p#result')?.textContent === 'Найдены DHCP-сервера: ', null,
    { timeout: 30000 });
  const text = await page.locator('#text_result').evaluate((e) => e.value ?? e.textContent);
  assert.match(text, /^192\.0\.2\.2\b/);
});
