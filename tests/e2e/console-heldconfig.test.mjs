// A template that is missing when the console starts: the terminals whose configuration names it keep their
// "config.vxc" byte for byte, the list and the editor say why their configuration is not loaded, vxc.log tells
// the missing file once, and once the template is back, selecting such a terminal loads its configuration.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { existsSync } from 'node:fs';
import { readFile, readdir, rename } from 'node:fs/promises';
import { join } from 'node:path';
import { DEMO, openConsole } from './consoleDemo.mjs';
import { handled, terminalsListed } from './consolePages.mjs';

const template = join(DEMO, 'data', 'templates', 'office.vxc');
const aside = join(DEMO, 'office.vxc.away');
const terminalsFolder = join(DEMO, 'data', 'terminals');
const reason = 'Template not found: office';

let run;
let page;
// The configuration files of the terminals as they were before the start without the template.
const before_ = new Map();
// The terminal folders whose configuration names the template, and whether the list shows them.
const held = [];

const macOf = (folder) => folder.replaceAll('.', ':').toUpperCase();

async function select(mac) {
  await page.locator(`vx-option[tlgid="${mac}"]`).click();
  await page.waitForSelector(`div#main_tabs[tlgid="${mac}"]`);
  await handled(page);
}

before(async () => {
  // The first start writes the demo installation; the second starts on it without the template.
  const first = await openConsole({});
  await first.close();
  for (const name of await readdir(terminalsFolder)) {
    const file = join(terminalsFolder, name, 'config.vxc');
    if (!existsSync(file)) continue;
    const bytes = await readFile(file);
    before_.set(name, bytes);
    const listed = /^00\.1A\.2B/i.test(name) && !existsSync(join(terminalsFolder, name, 'hidden'));
    if (/^template office\r?$/m.test(bytes.subarray(2).toString('utf16le'))) held.push({ name, listed });
  }
  assert.ok(held.filter((h) => h.listed).length >= 2, 'the demo lists terminals that name the template');
  await rename(template, aside);
  run = await openConsole({ keep: true });
  page = run.page;
  await terminalsListed(page, 20);
});

after(async () => {
  await run?.close();
});

test('no configuration file is moved or changed, and the missing template is told once', async () => {
  for (const [name, bytes] of before_) {
    const folder = join(terminalsFolder, name);
    assert.deepEqual(await readFile(join(folder, 'config.vxc')), bytes, name);
    assert.equal(existsSync(join(folder, 'config.vxc.broken')), false, name);
  }
  const log = await readFile(join(DEMO, 'data', 'logs', 'vxc.log'), 'utf8');
  assert.equal(log.split('\n').filter((line) => line.includes(`${reason} (`)).length, 1);
});

const firstHeld = () => macOf(held.find((h) => h.listed).name);

test('the list and the editor show why the configuration is not loaded', async () => {
  const mac = firstHeld();
  const image = page.locator(`vx-option[tlgid="${mac}"] div.config_img img`);
  assert.match(await image.getAttribute('title'), new RegExp(`not loaded: ${reason}`));
  await select(mac);
  const notice = page.locator('div#config_hold');
  await notice.waitFor({ state: 'visible' });
  assert.match(await notice.textContent(), new RegExp(reason));
  // The text tab shows the terminal's own file; the tabs that would edit a configuration in memory are not there.
  assert.match(await page.locator('#textConfig').inputValue(), /template office/);
  assert.equal(await page.locator('div[panel="panel-templates"]').isVisible(), false);
});

test('with the template back, selecting the terminal again loads its configuration, and the others follow',
  async () => {
    await rename(aside, template);
    const other = (await readdir(terminalsFolder)).find((name) => !held.some((h) => h.name === name)
      && /^00\.1A\.2B/i.test(name) && !existsSync(join(terminalsFolder, name, 'hidden')));
    await select(macOf(other));
    const mac = firstHeld();
    await select(mac);
    await page.waitForSelector('div[panel="panel-templates"]', { state: 'visible' });
    assert.equal(await page.locator('div#config_hold').isVisible(), false);
    await page.locator('div[panel="panel-templates"]').click();
    await page.waitForSelector('ul#templates_list > li[file="office"]', { state: 'visible' });
    for (const h of held.filter((one) => one.listed)) {
      await page.waitForFunction((m) => document.querySelector(`vx-option[tlgid="${m}"] div.config_img img`)
        ?.getAttribute('titleid') === 'config', macOf(h.name));
    }
    for (const [name, bytes] of before_) {
      assert.deepEqual(await readFile(join(terminalsFolder, name, 'config.vxc')), bytes, name);
    }
  });
