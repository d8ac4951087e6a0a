// Remote control of a demo terminal from the browser, against the simulated viewer the demo installs as
// bin/vxrc (its script accepts the password "vxdemo" and writes a transcript into the demo folder): the password
// asked, refused with the wait, stored and reused, and the viewer's display closed again; the link of the row
// shown works from the start and after an announcement draws the row again.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { readFile, stat } from 'node:fs/promises';
import { join } from 'node:path';
import { BUILD, DEMO, consoleForTests, unwritable } from './consoleDemo.mjs';
import { handled } from './consolePages.mjs';

let page;
let demo;

const MAC = '00:1A:2B:00:00:05';
const window = (caption) => page.locator('.vx-win', { has: page.locator('.vx-caption', { hasText: caption }) });
const transcript = async () => readFile(join(DEMO, 'viewer.transcript'), 'utf8').catch(() => '');
const count = (text, part) => text.split(part).length - 1;

async function waitForTranscript(predicate, timeout = 60000) {
  const end = Date.now() + timeout;
  for (;;) {
    const text = await transcript();
    if (predicate(text)) return text;
    if (Date.now() > end) throw new Error(`transcript:\n${text}`);
    await new Promise((r) => setTimeout(r, 100));
  }
}

async function typePassword(password, store) {
  const dialog = window('Пароль для удаленного управления');
  await dialog.waitFor();
  const input = dialog.locator('#VXRCPassword');
  await input.click();
  await input.pressSequentially(password);
  // The check as the console holds it, once it has settled.
  await handled(page);
  const check = dialog.locator('#check_tostore');
  if ((await check.getAttribute('class') ?? '').includes('vx-checked') !== store) await check.click();
  await dialog.locator('#password_ok').click();
  await dialog.waitFor({ state: 'detached' });
}

consoleForTests({}, async (opened) => {
  page = opened.page;
  demo = opened.demo;
  await page.waitForSelector(`vx-option[tlgid="${MAC}"]`);
});

const vxrcLink = (mac) => page.locator(`widget#terminals_widget > vx-option[tlgid="${mac}"] a`, { hasText: 'VXRC' });

// The terminal announces itself with another last login, as the demo's terminals do when they answer the
// console's request each minute; its row is drawn again with that login.
async function announce(mac, login) {
  const table = await readFile(join(DEMO, 'terminals.txt'), 'utf8');
  const facts = table.split('\n').map((line) => line.split(' ')).find((f) => f[0] === mac);
  assert.ok(facts, `${mac} is one of the demo's terminals`);
  execFileSync('ip', ['netns', 'exec', `vxdemo${demo.pid}-t`, join(BUILD, 'tools/vxsim_terminal'), 'send', '--mac', mac,
    '--ip', facts[2], '--host', facts[1], '--login', login, '--version', facts[3], '--platform', facts[4],
    '--self', '192.0.2.2',
    '--to', '192.0.2.1'], { stdio: 'ignore' });
  await page.waitForFunction(([m, h]) => document.querySelector(`widget#terminals_widget > vx-option[tlgid="${m}"]`)
    ?.textContent.includes(h), [mac, login]);
}

// The link starts a viewer, which asks for the password; the window is cancelled again.
async function linkAsksForThePassword(mac) {
  await vxrcLink(mac).click();
  const dialog = window('Пароль для удаленного управления');
  await dialog.waitFor();
  await dialog.locator('#password_cancel').click();
  await dialog.waitFor({ state: 'detached' });
}

test('the VXRC link of the row shown works from the start and after an announcement draws its row again', async () => {
  const first = await page.locator('widget#terminals_widget > vx-option.vx-current').getAttribute('tlgid');
  await page.waitForSelector(`div#main_tabs[tlgid="${first}"]`);
  await announce(first, 'vxrc-first');
  await linkAsksForThePassword(first);

  await page.locator(`vx-option[tlgid="${MAC}"]`).click();
  await page.waitForSelector(`div#main_tabs[tlgid="${MAC}"]`);
  await announce(MAC, 'vxrc-shown');
  await announce(first, 'vxrc-first-again');
  // Only the row shown has its links on.
  assert.equal(await vxrcLink(first).evaluate((a) => a.classList.contains('vx-disabled')), true);
  assert.equal(await vxrcLink(MAC).evaluate((a) => a.classList.contains('vx-disabled')), false);
  await linkAsksForThePassword(MAC);
});

test('a refused password is asked again after the wait, then the accepted one is stored', async () => {
  await page.locator(`vx-option[tlgid="${MAC}"] a`, { hasText: 'VXRC' }).click();
  await window('Пароль для удаленного управления').waitFor();
  await page.screenshot({ path: join(BUILD, 'e2e-console-remote-password.png') });
  // The console counts its ten seconds (and one more) from the refusal, which comes after this click.
  const refusedAfter = performance.now();
  await typePassword('nope', true);

  const box = page.locator('.vx-msgbox');
  await box.waitFor();
  assert.match(await box.locator('.vx-box-text').textContent(), /Указан неверный пароль для удаленного управления/);
  await page.screenshot({ path: join(BUILD, 'e2e-console-remote-refused.png') });
  await box.locator('button[data-answer="1"]').click();
  await box.waitFor({ state: 'detached' });

  await typePassword('vxdemo', true);
  // The rest of the ten seconds after the refusal, then a new viewer gets the new password. On a busy machine
  // the new password may come after the ten seconds: then there is no rest to wait, and the display comes at
  // once. That is so only when the display came more than eleven seconds after the wrong password was sent.
  const wait = window('Внимание');
  const display = window(/VXRC [0-9.]+ Display 1/);
  // The wait window's text as soon as it is drawn (the window may be up only a moment), or the display alone.
  const seen = await (await page.waitForFunction(() => {
    const wins = [...document.querySelectorAll('.vx-win')];
    const caption = (w) => w.querySelector('.vx-caption')?.textContent ?? '';
    const text = wins.find((w) => caption(w).includes('Внимание'))?.querySelector('.vx-dlg-text');
    if (text && text.getBoundingClientRect().width > 0) {
      const t = text.getBoundingClientRect();
      const c = text.closest('.vx-client').getBoundingClientRect();
      return { text: text.textContent,
        inside: t.height > 0 && t.left >= c.left && t.right <= c.right && t.top >= c.top && t.bottom <= c.bottom };
    }
    return wins.some((w) => /VXRC [0-9.]+ Display 1/.test(caption(w))) ? { display: true } : null;
  }, null, { timeout: 60000 })).jsonValue();
  if (seen.display) {
    assert.ok(performance.now() - refusedAfter >= 11000, 'the display came within the wait, without the wait window');
    await confirmDisplay(display);
    return;
  }
  // The wait window is a template dialog: its text is drawn in the page, whole and inside the window.
  assert.equal(seen.text, 'Пожалуйста, подождите 10 секунд после неправильного ввода пароля...');
  assert.ok(seen.inside, 'the wait text is shown whole inside its window');
  await page.screenshot({ path: join(BUILD, 'e2e-console-remote-wait.png') });
  await wait.waitFor({ state: 'detached' });
  await confirmDisplay(display);
});

// The viewer got the new password, once, and it is stored; no password text reached the viewer.
async function confirmDisplay(display) {
  await display.waitFor();
  await page.screenshot({ path: join(BUILD, 'e2e-console-remote-display.png') });

  const text = await waitForTranscript((t) => count(t, '] sent 3') === 1);
  assert.equal(count(text, '] sent 4'), 1);
  assert.ok(!text.includes('vxdemo') && !text.includes('nope'), 'no password text reaches the viewer');
  const file = join(DEMO, 'data', 'keys', '00.1A.2B.00.00.05.vxrcpassword');
  const bytes = await readFile(file);
  assert.equal(bytes.length, 49);
  assert.equal(String.fromCharCode(bytes[0]), '0');
  assert.equal((await stat(file)).mode & 0o777, 0o600);
}

test('closing the display ends the session and the next start reuses the password', async () => {
  const display = window(/VXRC [0-9.]+ Display 1/);
  await display.locator('.vx-close').click();
  await display.waitFor({ state: 'detached' });
  await waitForTranscript((t) => count(t, '] end byte') >= 3);

  // The context menu's item: no password window this time.
  await page.locator(`vx-option[tlgid="${MAC}"]`).click({ button: 'right' });
  await page.locator('#terminal_vxrc').click();
  await display.waitFor();
  const text = await waitForTranscript((t) => count(t, '] sent 3') === 2);
  assert.equal(count(text, '] sent 4'), 1);
  assert.equal(await window('Пароль для удаленного управления').count(), 0);
  await display.locator('.vx-close').click();
  await display.waitFor({ state: 'detached' });
});

test('the password window cancelled ends the session without a viewer left', async () => {
  const other = '00:1A:2B:00:00:03';
  await page.locator(`vx-option[tlgid="${other}"]`).click();
  await page.waitForSelector(`div#main_tabs[tlgid="${other}"]`);
  await page.locator(`vx-option[tlgid="${other}"] a`, { hasText: 'VXRC' }).click();
  const dialog = window('Пароль для удаленного управления');
  await dialog.waitFor();
  await dialog.locator('#password_cancel').click();
  await dialog.waitFor({ state: 'detached' });
  const before = await transcript();
  await handled(page);
  assert.equal(count(await transcript(), '] start '), count(before, '] start '));
  assert.equal(await window(/VXRC [0-9.]+ Display 1/).count(), 0);
});

// The store check's choice cannot be written while the registry's folder is not writable (unwritable of
// consoleDemo.mjs): the box names the hive and the cause, the window stays with the password and the check as they
// were, and OK once the folder is writable again stores the choice and goes on to the viewer.
test('a store choice that cannot be written is told and kept in the window', async () => {
  const other = '00:1A:2B:00:00:03';
  const folder = join(DEMO, 'registry');
  const hive = () => readFile(join(folder, 'user.reg'), 'utf8');
  await page.locator(`vx-option[tlgid="${other}"]`).click();
  await page.waitForSelector(`div#main_tabs[tlgid="${other}"]`);
  await page.locator(`vx-option[tlgid="${other}"] a`, { hasText: 'VXRC' }).click();
  const dialog = window('Пароль для удаленного управления');
  await dialog.waitFor();
  const input = dialog.locator('#VXRCPassword');
  await input.click();
  await input.pressSequentially('vxdemo');
  const check = dialog.locator('#check_tostore');
  const checked = async () => (await check.getAttribute('class') ?? '').includes('vx-checked');
  const chosen = !(await checked());
  await check.click();
  const before = await hive();
  const fault = await unwritable(folder);
  try {
    await dialog.locator('#password_ok').click();
    const box = page.locator('.vx-msgbox');
    await box.waitFor();
    const text = await box.locator('.vx-box-text').textContent();
    assert.ok(text.startsWith(`Невозможно сохранить файл ${folder}/`) && text.includes(`: ${fault.cause}.`), text);
    await box.locator('button', { hasText: 'OK' }).click();
    await box.waitFor({ state: 'detached' });
    assert.equal(await dialog.count(), 1);
    assert.equal(await input.inputValue(), 'vxdemo');
    assert.equal(await checked(), chosen);
    assert.equal(await hive(), before);
  } finally {
    fault.restore();
  }
  await dialog.locator('#password_ok').click();
  await dialog.waitFor({ state: 'detached' });
  assert.match(await hive(), new RegExp(`"VXRC_savePasswords"=dword:0000000${chosen ? 1 : 0}`));
  const display = window(/VXRC [0-9.]+ Display 1/);
  await display.waitFor();
  await display.locator('.vx-close').click();
  await display.waitFor({ state: 'detached' });
});
