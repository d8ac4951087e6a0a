// The password-storage page of the console in headless chromium: the master password refused when the two
// fields differ, set (the 48-byte check file and the registry values), changed after the console's question,
// and the built-in key material chosen again.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { readFile, stat } from 'node:fs/promises';
import { join } from 'node:path';
import { BUILD, DEMO, consoleForTests } from './consoleDemo.mjs';
import { openUtilitiesPane, openUtility } from './consolePages.mjs';

let page;

consoleForTests({ terminals: 4 }, async (opened) => {
  page = opened.page;
  await openUtilitiesPane(page);
  await openUtility(page, 'vxrc', 'Хранение паролей удаленного управления');
});

const checkFile = join(DEMO, 'data/keys/vxrc_key.vxc');

async function saveType() {
  const hive = await readFile(join(DEMO, 'registry', 'user.reg'), 'utf8');
  const m = /"VXRC_saveType"=dword:([0-9a-f]{8})/i.exec(hive);
  return m ? parseInt(m[1], 16) : undefined;
}

// Answers the next message box with the button and returns its text.
async function answerBox(button) {
  const box = page.locator('.vx-msgbox');
  await box.waitFor({ timeout: 10000 });
  const text = await box.locator('.vx-box-text').textContent();
  await box.locator('button', { hasText: button }).click();
  await box.waitFor({ state: 'detached' });
  return text;
}

async function typeBoth(first, second) {
  for (const [id, text] of [['VXMaster', first], ['VXMaster2', second]]) {
    const input = page.locator(`input#${id}`);
    await input.fill('');
    await input.pressSequentially(text);
  }
}

async function pageRebuilt() {
  await page.waitForFunction(() => {
    const i = document.querySelector('input#VXMaster');
    return i && i.value === '' && /encrypted/.test(i.getAttribute('novalue') || i.placeholder || '');
  }, null, { timeout: 10000 });
}

test('the master password is refused, set and changed from the page', async () => {
  assert.equal(await saveType(), 0);
  const block = page.locator('div#div_encrypted');
  await page.locator('button#VXRC_saveencrypted').click();
  await page.waitForFunction(() => !document.querySelector('div#div_encrypted').classList.contains('vx-disabled'),
    null, { timeout: 10000 });

  await typeBoth('master one', 'master on');
  await page.locator('button#saveVXRCSettings').click();
  assert.equal(await answerBox('OK'), 'Пароли не совпадают.');
  await assert.rejects(stat(checkFile));

  await typeBoth('master one', 'master one');
  await page.locator('button#saveVXRCSettings').click();
  await pageRebuilt();
  const first = await readFile(checkFile);
  assert.equal(first.length, 48);
  assert.equal((await stat(checkFile)).mode & 0o777, 0o600);
  assert.equal(await saveType(), 1);
  assert.equal(await block.evaluate((el) => el.classList.contains('vx-disabled')), false);

  // Another password: the console asks first.
  await typeBoth('master two', 'master two');
  await page.locator('button#saveVXRCSettings').click();
  assert.match(await answerBox('Да'), /Пароль шифрования паролей уже был установлен ранее/);
  await pageRebuilt();
  const second = await readFile(checkFile);
  assert.equal(second.length, 48);
  assert.notDeepEqual(second, first);
  await page.screenshot({ path: join(BUILD, 'e2e-console-password-store.png') });
});

test('the built-in key material chosen again keeps the check file', async () => {
  const before = await readFile(checkFile);
  await page.locator('button#VXRC_save').click();
  await page.locator('button#saveVXRCSettings').click();
  for (let i = 0; i < 600 && await saveType() !== 0; ++i) await new Promise((r) => setTimeout(r, 100));
  assert.equal(await saveType(), 0);
  await page.waitForFunction(() => document.querySelector('input#VXMaster')?.getAttribute('novalue') === '',
    null, { timeout: 10000 });
  assert.deepEqual(await readFile(checkFile), before);
});
