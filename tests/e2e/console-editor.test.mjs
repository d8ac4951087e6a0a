// The terminal configuration editor in the browser: templates dragged from the source list into a demo
// terminal's list and reordered, the configuration saved, the text view edited and saved, and both found in the
// terminal's "config.vxc"; the tab change that asks for unsaved text.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { existsSync } from 'node:fs';
import { readFile, readdir } from 'node:fs/promises';
import { join } from 'node:path';
import { BUILD, DEMO, consoleForTests } from './consoleDemo.mjs';
import { handled, lit, storedConfig, terminalFolder, terminalsListed } from './consolePages.mjs';

let page;
let mac;

const templateOrder = () => page.locator('ul#templates_list > li').evaluateAll((items) => items.map((li) => li.getAttribute('file')));
async function answerBox(answer) {
  const box = page.locator('.vx-msgbox');
  await box.waitFor({ timeout: 10000 });
  const text = await box.textContent();
  await box.locator(`button[data-answer="${answer}"]`).click();
  await box.waitFor({ state: 'detached', timeout: 10000 });
  return text;
}

// A terminal of the installation that is listed, has a configuration, and names neither of the two
// templates the test adds.
async function pickTerminal() {
  for (const name of (await readdir(join(DEMO, 'data', 'terminals'))).sort()) {
    const folder = join(DEMO, 'data', 'terminals', name);
    if (!/^00\.1A\.2B/i.test(name) || existsSync(join(folder, 'hidden')) || !existsSync(join(folder, 'config.vxc'))) continue;
    const text = (await readFile(join(folder, 'config.vxc'))).subarray(2).toString('utf16le');
    if (!/template kiosk|template video_fhd/.test(text)) return name.replaceAll('.', ':').toUpperCase();
  }
  throw new Error('no demo terminal fits');
}

consoleForTests({}, async (opened) => {
  page = opened.page;
  await terminalsListed(page, 20);
  mac = await pickTerminal();
});

test('the templates tab lists the terminal\'s options with their sources and its templates', async () => {
  await page.locator(`vx-option[tlgid="${mac}"]`).click();
  await page.waitForSelector(`div#main_tabs[tlgid="${mac}"]`, { timeout: 10000 });
  await page.locator('div[panel="panel-templates"]').click();
  await page.waitForSelector('ul#templates_list > li', { state: 'visible', timeout: 10000 });
  const own = await storedConfig(mac);
  const names = [...own.matchAll(/^template (\S+)/gm)].map((m) => m[1]);
  assert.deepEqual(await templateOrder(), names);
  assert.equal(await page.locator('ul#templates > li').first().getAttribute('file'), 'all');
  const options = page.locator('widget#terminals_templates_options > [id="screensaver"]');
  assert.match(await options.textContent(), /screensaver=\d+ \/Конфигурация терминала\//);
});

test('templates dragged into the terminal\'s list and reordered are saved in config.vxc', async () => {
  const before = await templateOrder();
  await page.locator('ul#templates > li[file="kiosk"]').dragTo(page.locator('ul#templates_list'));
  await page.waitForFunction(() => document.querySelector('ul#templates_list > li[file="kiosk"]'), null, { timeout: 10000 });
  await lit(page, 'save_config', true);
  assert.deepEqual(await templateOrder(), [...before, 'kiosk']);

  // Within the list the page holds the order; the next drop of a template takes it into the configuration.
  await page.locator('ul#templates_list > li[file="kiosk"]').dragTo(page.locator('ul#templates_list > li').first(),
    { targetPosition: { x: 5, y: 2 } });
  await page.waitForFunction(() => document.querySelector('ul#templates_list > li')?.getAttribute('file') === 'kiosk',
    null, { timeout: 10000 });
  await page.locator('ul#templates > li[file="video_fhd"]').dragTo(page.locator('ul#templates_list'));
  await page.waitForFunction(() => document.querySelector('ul#templates_list > li[file="video_fhd"]'), null,
    { timeout: 10000 });
  const expected = ['kiosk', ...before, 'video_fhd'];
  assert.deepEqual(await templateOrder(), expected);

  await page.locator('button#save_config').click();
  await lit(page, 'save_config', false);
  const saved = [...(await storedConfig(mac)).matchAll(/^template (\S+)/gm)].map((m) => m[1]);
  assert.deepEqual(saved, expected);
  await page.screenshot({ path: join(BUILD, 'e2e-console-editor-templates.png') });
});

test('the text view is edited, asks before another tab is shown, and is saved into config.vxc', async () => {
  await page.locator('div[panel="panel-text"]').click();
  const view = page.locator('#textConfig');
  await view.waitFor({ state: 'visible', timeout: 10000 });
  const text = await view.inputValue();
  assert.equal([...text.matchAll(/^template (\S+)/gm)][0]?.[1], 'kiosk');
  // Options of the common part stand before the first connection; later lines would belong to it.
  const edited = text.replace(/^screensaver=\d+/m, 'screensaver=7\nnumlock=off');
  await view.fill(edited);
  await lit(page, 'save_textconfig', true);

  // Leaving the tab asks; Cancel comes back to the text with its edit.
  await page.locator('div[panel="panel-templates"]').click();
  assert.match(await answerBox(2), /изменен/);
  await page.waitForFunction(() => document.querySelector('#textConfig')?.offsetParent !== null, null, { timeout: 10000 });
  assert.equal((await view.inputValue()).replaceAll('\r\n', '\n'), edited.replaceAll('\r\n', '\n'));

  await page.locator('button#save_textconfig').click();
  // Options of the added templates may not fit the terminal's version: that is a warning, and the save goes on.
  await page.waitForFunction(() => document.querySelector('.vx-msgbox') || document.querySelector('button#save_textconfig')?.disabled,
    null, { timeout: 10000 });
  if (await page.locator('.vx-msgbox').count()) assert.match(await answerBox(1), /несовместим/);
  await lit(page, 'save_textconfig', false);
  const stored = await storedConfig(mac);
  assert.deepEqual([...stored.matchAll(/^template (\S+)/gm)].map((m) => m[1])[0], 'kiosk');
  assert.match(stored, /^screensaver=7\r?$/m);
  assert.match(stored, /^numlock=off\r?$/m);
  // The options list shows the saved text.
  await page.locator('div[panel="panel-templates"]').click();
  await page.waitForFunction(() => /screensaver=7 /.test(document.querySelector(
    'widget#terminals_templates_options > [id="screensaver"]')?.textContent ?? ''), null, { timeout: 10000 });
  await page.screenshot({ path: join(BUILD, 'e2e-console-editor-text.png') });
});

test('a template added from the source list\'s menu shows its options in the options list at once, and after the save', async () => {
  await page.locator('div[panel="panel-templates"]').click();
  await page.waitForSelector('ul#templates_list > li', { state: 'visible', timeout: 10000 });
  // The demo's terminals name one of these two; the other one is added.
  const name = (await templateOrder()).includes('classroom') ? 'office' : 'classroom';
  const fromTemplate = () => page.evaluate((n) => [...document.querySelectorAll('widget#terminals_templates_options > *')]
    .map((o) => o.textContent).filter((t) => t.includes(`/Шаблон ${n}/`)), name);
  assert.deepEqual(await fromTemplate(), []);
  await page.locator(`ul#templates > li[file="${name}"]`).click({ button: 'right' });
  await page.locator('li#templates_source_add').click();
  await page.waitForFunction((n) => document.querySelector(`ul#templates_list > li[file="${n}"]`), name, { timeout: 10000 });
  await handled(page);
  assert.notDeepEqual(await fromTemplate(), [], 'the options list shows the added template\'s options');
  await page.locator('button#save_config').click();
  await lit(page, 'save_config', false);
  assert.notDeepEqual(await fromTemplate(), []);
});

test('a terminal without configuration shows its MAC and gets an empty configuration', async () => {
  let bare;
  for (const name of (await readdir(join(DEMO, 'data', 'terminals'))).sort()) {
    const folder = join(DEMO, 'data', 'terminals', name);
    if (/^00\.1A\.2B/i.test(name) && !existsSync(join(folder, 'hidden')) && !existsSync(join(folder, 'config.vxc'))) {
      bare = name.replaceAll('.', ':').toUpperCase();
      break;
    }
  }
  assert.ok(bare, 'the demo has a terminal without configuration');
  await page.locator(`vx-option[tlgid="${bare}"]`).click();
  await page.waitForSelector(`div#main_tabs[tlgid="${bare}"]`, { timeout: 10000 });
  await page.waitForSelector('button#create_config', { state: 'visible', timeout: 10000 });
  assert.equal(await page.locator('code#mac1').textContent(), bare);
  assert.equal(await page.locator('div[panel="panel-templates"]').isVisible(), false);

  await page.locator('button#create_config').click();
  await page.waitForSelector('div[panel="panel-templates"]', { state: 'visible', timeout: 10000 });
  assert.ok(existsSync(join(terminalFolder(bare), 'config.vxc')));
  assert.equal(await page.locator('div[panel="panel-noConfig"]').isVisible(), false);
  assert.equal(await page.locator('div[panel="panel-text"]').isVisible(), true);
});

test('a template file dropped on the trash is deleted after the question and no terminal names it any more', async () => {
  const users = [];
  for (const name of await readdir(join(DEMO, 'data', 'terminals'))) {
    const file = join(DEMO, 'data', 'terminals', name, 'config.vxc');
    if (existsSync(file) && /^template classroom\r?$/m.test((await readFile(file)).subarray(2).toString('utf16le'))) {
      users.push(name.replaceAll('.', ':').toUpperCase());
    }
  }
  assert.ok(users.length > 0);
  await page.locator('div[panel="panel-templates"]').click();
  await page.locator('ul#templates > li[file="classroom"]').dragTo(page.locator('div[name="panel-templates"] div#trash'));
  const question = await answerBox(6);
  assert.match(question, /Удаление шаблона classroom повлияет на параметры следующих терминалов/);
  for (const user of users) assert.ok(question.includes(user), user);
  const file = join(DEMO, 'data', 'templates', 'classroom.vxc');
  for (let i = 0; i < 600 && existsSync(file); ++i) await new Promise((r) => setTimeout(r, 100));
  await handled(page);
  assert.equal(await page.locator('.vx-msgbox').count(), 0, 'no terminal failed to save');
  assert.equal(existsSync(file), false);
  await page.waitForFunction(() => document.querySelector('ul#templates > li[file="office"]')
    && !document.querySelector('ul#templates > li[file="classroom"]'), null, { timeout: 10000 });
  for (const user of users) {
    assert.doesNotMatch(await storedConfig(user), /template classroom/, user);
  }
});

test('after a template the shown terminal names is deleted, No at the question on leaving asks nothing more', async () => {
  // A listed terminal that names the template, shown without unsaved changes.
  let user;
  for (const name of (await readdir(join(DEMO, 'data', 'terminals'))).sort()) {
    const folder = join(DEMO, 'data', 'terminals', name);
    if (!/^00\.1A\.2B/i.test(name) || existsSync(join(folder, 'hidden')) || !existsSync(join(folder, 'config.vxc'))) continue;
    const candidate = name.replaceAll('.', ':').toUpperCase();
    if (candidate !== mac && /^template office\r?$/m.test(await storedConfig(candidate))) {
      user = candidate;
      break;
    }
  }
  assert.ok(user, 'a listed terminal names the template');
  await page.locator(`widget#terminals_widget > vx-option[tlgid="${user}"]`).click();
  await page.waitForSelector(`div#main_tabs[tlgid="${user}"]`, { timeout: 10000 });
  await page.locator('div[panel="panel-templates"]').click();
  await page.locator('ul#templates > li[file="office"]').dragTo(page.locator('div[name="panel-templates"] div#trash'));
  assert.match(await answerBox(6), /Удаление шаблона office повлияет на параметры следующих терминалов/);
  const file = join(DEMO, 'data', 'templates', 'office.vxc');
  for (let i = 0; i < 600 && existsSync(file); ++i) await new Promise((r) => setTimeout(r, 100));
  assert.equal(existsSync(file), false);
  assert.doesNotMatch(await storedConfig(user), /template office/);

  // The terminal is shown with its configuration page marked: leaving it asks, and No restores what the console
  // itself wrote, without taking that for a change from outside.
  await page.locator(`widget#terminals_widget > vx-option[tlgid="${mac}"]`).click();
  assert.match(await answerBox(7), /изменен\. Сохранить \(YES\) или отменить \(NO\)/);
  await page.waitForFunction((m) => document.querySelector('.vx-msgbox')
    || document.querySelector(`div#main_tabs[tlgid="${m}"]`), mac, { timeout: 10000 });
  const more = page.locator('.vx-msgbox');
  assert.equal(await more.count(), 0, await more.count() ? await more.textContent() : '');
  assert.doesNotMatch(await storedConfig(user), /template office/);
});
