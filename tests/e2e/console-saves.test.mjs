// Every save writes what its tab shows and keeps what is not on screen, in the browser on the demo console:
// for an x86 terminal and a Raspberry Pi terminal that both have monitor-2 screens and an x86 terminal without
// them, each editor tab is edited and saved once with its Save button and once with Ctrl+S. After each save "config.vxc" (or the terminal's
// comment) holds the edit, the pane still shows it, and the monitor-2 screens are all still there. A save that
// fails says why and keeps the edit for the save after it.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { existsSync } from 'node:fs';
import { readFile, readdir } from 'node:fs/promises';
import { join } from 'node:path';
import { DEMO, consoleForTests, unwritable } from './consoleDemo.mjs';
import { answerBox, handled, lit, storedConfig, terminalFolder, terminalsListed } from './consolePages.mjs';

let page;
const picked = {};

const count = (text, pattern) => (text.match(pattern) ?? []).length;
const m2Screens = (text) => count(text, /^M2_next screen/gm);
// The first screen of monitor 1 has a line of its own only when it is hidden.
const m1Screens = (text) => 1 + count(text, /^next screen/gm);

// A listed installed terminal of each kind: an x86 terminal (which has the video tab) and a Pi whose
// configurations have monitor-2 screens, and an x86 terminal without them ('x86 plain').
async function pickTerminals() {
  for (const name of (await readdir(join(DEMO, 'data', 'terminals'))).sort()) {
    const folder = join(DEMO, 'data', 'terminals', name);
    if (!/^00\.1A\.2B/i.test(name) || existsSync(join(folder, 'hidden')) || !existsSync(join(folder, 'config.vxc'))) continue;
    const mac = name.replaceAll('.', ':').toUpperCase();
    const monitor2 = /^M2_next screen/m.test(await storedConfig(mac));
    const platform = (await readFile(join(folder, 'platform'), 'utf8')).trim();
    const kind = /^Pi/.test(platform) ? (monitor2 ? 'pi' : null) : platform === 'x86' ? (monitor2 ? 'x86' : 'x86 plain') : null;
    if (kind && !picked[kind]) picked[kind] = mac;
  }
  assert.ok(picked.x86 && picked.pi && picked['x86 plain'], `an x86 and a Pi terminal with monitor-2 screens and an x86 one without (${JSON.stringify(picked)})`);
}

// Whether the terminal is shown (`tlgid`) or the tab (`panel`) in the page, or (with orAsked) a question is.
function shown([what, value, orAsked]) {
  if (orAsked && document.querySelector('.vx-msgbox')) return true;
  if (what === 'tlgid') return !!document.querySelector(`div#main_tabs[tlgid="${value}"]`);
  return !!document.querySelector(`div[panel="${value}"]`)?.hasAttribute('selected');
}

// Runs the step and waits until it shows. A save question there is what a case that failed before left
// unsaved: it is answered No, so that each case starts from what is saved.
async function settled(step, what, value) {
  await step();
  await page.waitForFunction(shown, [what, value, true]);
  if (await page.locator('.vx-msgbox').count()) {
    await page.locator('.vx-msgbox button[data-answer="7"]').click();
    await page.waitForFunction(shown, [what, value, false]);
  }
  await handled(page);
}

async function select(mac) {
  if ((await page.locator('div#main_tabs').getAttribute('tlgid')) === mac) return;
  const row = page.locator(`vx-option[tlgid="${mac}"]`);
  await row.scrollIntoViewIfNeeded();
  await settled(() => row.click(), 'tlgid', mac);
}

async function showTab(panel) {
  await settled(() => page.locator(`div[panel="${panel}"]`).click(), 'panel', panel);
}

async function commentOf(mac) {
  const bytes = await readFile(join(terminalFolder(mac), 'comment'));
  return bytes[0] === 0xff && bytes[1] === 0xfe ? bytes.subarray(2).toString('utf16le') : bytes.toString('utf8');
}

// Each tab: its panel, its Save button, the edit (returns what the check needs), and the check of what was
// saved and what the pane shows. `n` tells the two saves of a tab apart.
const tabs = [
  {
    name: 'templates', panel: 'panel-templates', button: 'save_config', kinds: ['pi', 'x86', 'x86 plain'],
    async edit() {
      const listed = await page.locator('ul#templates_list > li').evaluateAll((ls) => ls.map((l) => l.getAttribute('file')));
      const name = ['kiosk', 'video_fhd', 'office', 'classroom'].find((t) => !listed.includes(t));
      // From the template's menu in the list of all templates, as a user adds one.
      await page.locator(`ul#templates > li[file="${name}"]`).click({ button: 'right' });
      const add = page.locator('menu#templates_source_context li#templates_source_add');
      await add.waitFor({ state: 'visible' });
      await add.click();
      await page.waitForFunction((f) => document.querySelector(`ul#templates_list > li[file="${f}"]`), name);
      return name;
    },
    async check(mac, name) {
      assert.match(await storedConfig(mac), new RegExp(`^template ${name}\\r?$`, 'm'));
      assert.equal(await page.locator(`ul#templates_list > li[file="${name}"]`).count(), 1);
    },
    screens: { m1: 0, m2: 0 },
  },
  {
    name: 'video', panel: 'panel-video', button: 'save_video', kinds: ['x86', 'x86 plain'],
    async edit() {
      const select = page.locator('select#vp_bpp');
      const current = await select.inputValue();
      const other = (await select.locator('option').evaluateAll((os) => os.map((o) => o.value))).find((v) => v && v !== current);
      await select.selectOption(other);
      return other;
    },
    async check(mac, bpp) {
      assert.match(await storedConfig(mac), new RegExp(`^bpp=${bpp}\\r?$`, 'm'));
      assert.equal(await page.locator('select#vp_bpp').inputValue(), bpp);
    },
    screens: { m1: 0, m2: 0 },
  },
  {
    name: 'screens of monitor 1', panel: 'panel-workplace1', button: 'save_screens_config', kinds: ['pi', 'x86', 'x86 plain'],
    async edit() {
      const before = await page.locator('div#screens ul').count();
      await page.locator('button#add_screen').click();
      await page.waitForFunction((n) => document.querySelectorAll('div#screens ul').length === n, before + 1);
      return before + 1;
    },
    async check(mac, shown) {
      assert.equal(m1Screens(await storedConfig(mac)), shown);
      assert.equal(await page.locator('div#screens ul').count(), shown);
    },
    screens: { m1: 1, m2: 0 },
  },
  {
    name: 'screens of monitor 2', panel: 'panel-workplace2', button: 'M2_save_screens_config', kinds: ['pi', 'x86'],
    async edit() {
      await page.waitForSelector('div#M2_panels', { state: 'visible' });
      const before = await page.locator('div#M2_screens ul').count();
      await page.locator('button#M2_add_screen').click();
      await page.waitForFunction((n) => document.querySelectorAll('div#M2_screens ul').length === n, before + 1);
      return before + 1;
    },
    async check(mac, shown) {
      assert.equal(m2Screens(await storedConfig(mac)), shown);
      assert.equal(await page.locator('div#M2_screens ul').count(), shown);
    },
    screens: { m1: 0, m2: 1 },
  },
  {
    name: 'text', panel: 'panel-text', button: 'save_textconfig', kinds: ['pi', 'x86', 'x86 plain'],
    async edit(n) {
      const view = page.locator('#textConfig');
      const value = `screensaver=${40 + n}`;
      await view.fill((await view.inputValue()).replace(/^screensaver=\d+/m, value));
      return value;
    },
    async check(mac, value) {
      assert.match(await storedConfig(mac), new RegExp(`^${value}\\r?$`, 'm'));
      assert.match(await page.locator('#textConfig').inputValue(), new RegExp(`^${value}\\r?$`, 'm'));
    },
    screens: { m1: 0, m2: 0 },
  },
  {
    name: 'DHCP', panel: 'panel-dhcp', button: 'terminals_dhcp_save', kinds: ['pi', 'x86', 'x86 plain'],
    async edit(n) {
      const value = `e2e-saved-${n}`;
      await page.locator('input#terminal_comment').fill(value);
      return value;
    },
    async check(mac, value) {
      assert.equal(await commentOf(mac), value);
      assert.equal(await page.locator('input#terminal_comment').inputValue(), value);
    },
    screens: { m1: 0, m2: 0 },
  },
];

consoleForTests({ terminals: 64 }, async (opened) => {
  page = opened.page;
  await terminalsListed(page, 20);
  await pickTerminals();
});

// The Pi first, as a user comes to it after start-up: the x86 terminals' "joined displays" radio, which a Pi
// never shows, is still checked then. The x86 terminal without monitor 2 comes after the one with separate
// displays, whose radios say "separate" then.
let serial = 0;
for (const kind of ['pi', 'x86', 'x86 plain']) {
  for (const tab of tabs.filter((t) => t.kinds.includes(kind))) {
    for (const way of ['button', 'Ctrl+S']) {
      test(`${kind} terminal, ${tab.name} tab, saved by ${way}: the tab's edit is written and nothing else is lost`, async () => {
        const mac = picked[kind];
        await select(mac);
        await showTab(tab.panel);
        const before = await storedConfig(mac);
        const n = ++serial;
        const expected = await tab.edit(n);
        await lit(page, tab.button, true);
        await handled(page);
        if (way === 'button') await page.locator(`button#${tab.button}`).click();
        else await page.keyboard.press('Control+s');
        await page.waitForFunction((id) => document.querySelector('.vx-msgbox') || document.querySelector(`button#${id}`)?.disabled,
          tab.button, { timeout: 10000 });
        // A text another version wrote is saved after the warning.
        if (await page.locator('.vx-msgbox').count()) await answerBox(page, /несовместим/, 'OK');
        await lit(page, tab.button, false);
        await handled(page);
        await tab.check(mac, expected);
        const after = await storedConfig(mac);
        assert.equal(m2Screens(after), m2Screens(before) + tab.screens.m2, after);
        assert.equal(m1Screens(after), m1Screens(before) + tab.screens.m1, after);
        for (const line of before.split(/\r?\n/).filter((l) => /^(template|connection) \S/.test(l))) {
          assert.ok(after.split(/\r?\n/).includes(line), `${line} is still in config.vxc:\n${after}`);
        }
      });
    }
  }
}

// A save into a folder that cannot be written (unwritable of consoleDemo.mjs, as a read-only disk would be): the box
// names the file and the cause, the edit stays in the pane with Save lit, the file stays as it was, and the save
// after the folder is writable again writes the edit.
test('a failed save tells the file and the cause, keeps the edit and writes it once the fault is gone', async () => {
  const mac = picked.x86;
  await select(mac);
  await showTab('panel-dhcp');
  const folder = terminalFolder(mac);
  const before = await commentOf(mac);
  const value = 'e2e-after-a-failed-save';
  await page.locator('input#terminal_comment').fill(value);
  await lit(page, 'terminals_dhcp_save', true);
  await handled(page);
  const fault = await unwritable(folder);
  try {
    await page.locator('button#terminals_dhcp_save').click();
    // The pane's save writes the DHCP option files of the folder before the comment: the first that fails is named.
    const text = await answerBox(page, /Невозможно сохранить файл/, 'OK');
    assert.ok(text.startsWith(`Невозможно сохранить файл ${folder}/`) && text.includes(`: ${fault.cause}.`), text);
    await handled(page);
    assert.equal(await page.locator('input#terminal_comment').inputValue(), value);
    await lit(page, 'terminals_dhcp_save', true);
    assert.equal(await commentOf(mac), before);
  } finally {
    fault.restore();
  }
  await page.locator('button#terminals_dhcp_save').click();
  await lit(page, 'terminals_dhcp_save', false);
  await handled(page);
  assert.equal(await commentOf(mac), value);
  assert.equal(await page.locator('input#terminal_comment').inputValue(), value);
});
