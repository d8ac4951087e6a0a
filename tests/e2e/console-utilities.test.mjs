// The utilities pane of the console in headless chromium: the service pages stop, start and restart the
// simulated boot services that the demo console supervises and show their live logs; the HTTPS administrator
// password is set and the HTTPS service reads it; the setup-password page shows the hash of what is typed.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { createHash } from 'node:crypto';
import { stat } from 'node:fs/promises';
import { join } from 'node:path';
import { BUILD, DEMO, consoleForTests } from './consoleDemo.mjs';
import { openUtilitiesPane, openUtility } from './consolePages.mjs';

let page;

consoleForTests({ terminals: 4 }, async (opened) => {
  page = opened.page;
  await openUtilitiesPane(page);
});

const logText = () => page.evaluate(() =>
  [...document.querySelectorAll('widget#service_log > .vx-paint > .vx-run')].map((r) => r.textContent).join('\n'));

// The log shows a line that matches; a failure tells what it shows and where its scrollbar stands.
async function logShows(re, timeout = 20000) {
  try {
    await page.waitForFunction((source) => new RegExp(source).test(
      [...document.querySelectorAll('widget#service_log > .vx-paint > .vx-run')].map((r) => r.textContent).join('\n')),
    re.source, { timeout });
  } catch (e) {
    const bar = await page.evaluate(() => {
      const b = document.querySelector('widget#log_scrollbar');
      return b ? ['min', 'max', 'page', 'value'].map((a) => `${a}=${b.getAttribute(a)}`).join(' ') : 'none';
    });
    e.message += `\nthe log shows:\n${await logText()}\nits scrollbar: ${bar}`;
    throw e;
  }
}

const count = (text, part) => text.split(part).length - 1;

// A button is usable once the page is no longer waiting (the window takes input again) and it is enabled.
async function enabled(selector, timeout = 20000) {
  await page.waitForFunction((s) => {
    const b = document.querySelector(s);
    return b && !b.disabled && !b.classList.contains('vx-disabled')
      && !document.querySelector('.vx-win.vx-disabled');
  }, selector, { timeout });
}

test('the DHCP page stops, starts and restarts the simulated DHCP service and shows its log', async () => {
  await openUtility(page, 'dhcpservice', 'Служба DHCP');
  // The console started the service: stop and restart are offered, start is not.
  await enabled('button#service_stop');
  assert.equal(await page.locator('button#service_start').isDisabled(), true);

  await page.locator('button#service_stop').click();
  await enabled('button#service_start');
  assert.equal(await page.locator('button#service_stop').isDisabled(), true);
  assert.equal(await page.locator('button#service_restart').isDisabled(), true);
  await logShows(/Varnex DHCP stopped\./);

  await page.locator('button#service_start').click();
  await enabled('button#service_stop');
  // The start watch wakes the new process, which sends what it logged at its start.
  await logShows(/Varnex DHCP started \(simulated\)/);
  await logShows(/Address ranges: /);

  await page.locator('button#service_restart').click();
  await enabled('button#service_restart');
  await page.waitForFunction(() => [...document.querySelectorAll('widget#service_log > .vx-paint > .vx-run')]
    .filter((r) => /Varnex DHCP started/.test(r.textContent)).length >= 2, null, { timeout: 20000 });
  // The view shows the newest lines: the restart's stop comes before its start.
  assert.match(await logText(), /Varnex DHCP stopped\.[\s\S]*Varnex DHCP started/);
  await page.screenshot({ path: join(BUILD, 'e2e-console-service-dhcp.png') });
});

test('the HTTPS page sets the administrator password, and the restarted service reads it', async () => {
  await openUtility(page, 'httpsservice', 'Управление сервером по HTTPS');
  const block = page.locator('div#div_password');
  assert.equal(await block.isVisible(), false);
  await page.locator('button#https_change_password').click();
  await block.waitFor({ state: 'visible' });

  await page.locator('input#input_https_password').pressSequentially('s3cret pass');
  await page.locator('button#save_httpspass').click();
  const box = page.locator('.vx-msgbox');
  await box.waitFor();
  assert.match(await box.locator('.vx-box-text').textContent(), /Сохранить пароль службы HTTPS для пользователя admin\?/);
  await box.locator('button', { hasText: 'Да' }).click();
  await box.waitFor({ state: 'detached' });

  // The page is built again: the block folded, the input empty, and a password shown as set.
  await page.waitForFunction(() => {
    const i = document.querySelector('input#input_https_password');
    return i && i.value === '' && /encrypted/.test(i.getAttribute('novalue') || i.placeholder || '');
  }, null, { timeout: 10000 });
  const key = await stat(join(DEMO, 'data/keys/HTTPS_key.vxc'));
  assert.equal(key.size, 49);
  assert.equal(key.mode & 0o777, 0o600);

  await enabled('button#service_restart');
  await page.locator('button#service_restart').click();
  await logShows(/Administrator admin: password set/);
});

test('the setup-password page shows the hash of the typed password at every keystroke', async () => {
  await openUtility(page, 'setuppass', 'Пароль для входа в Varnex Setup, HTTPS и удаленного управления');
  const hashOf = (p) => {
    const bytes = Buffer.from(p, 'latin1');
    const inner = createHash('md5').update(bytes).digest();
    return createHash('md5').update(Buffer.concat([inner, Buffer.from([0x5a]), bytes])).digest('hex');
  };
  const input = page.locator('input#utility_pass');
  await input.pressSequentially('ab');
  await page.waitForFunction((h) => document.querySelector('input#utility_hash').value === h, hashOf('ab'),
    { timeout: 10000 });
  await input.press('Backspace');
  await input.press('Backspace');
  await page.waitForFunction((h) => document.querySelector('input#utility_hash').value === h, hashOf(''),
    { timeout: 10000 });
  assert.equal(await page.locator('input#utility_hash').getAttribute('readonly') !== null, true);
});
