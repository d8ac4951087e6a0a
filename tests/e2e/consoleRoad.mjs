// A new user's road through the console, one set of steps for both engines (console-road-ENGINE.test.mjs), as it
// ended the console by itself before: an option switched off in the DHCP option editor and saved, saves refused for
// want of rights (a terminal's configuration, a router file of the interfaces page, the DHCP ranges, a terminal's
// version) with the next terminal chosen over an unsaved edit, then USB images made by the boot-media wizard while
// its close box and Esc are given at several moments of the image tool's run, and the wizard closed from its end
// page. The console runs on after each of them: its main window closes only when its user closes it. The steps use
// only what both drivers have (evaluate, waitForFunction, the keyboard, the pointer at a point).
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { existsSync } from 'node:fs';
import { access, readdir, readFile, rm, writeFile } from 'node:fs/promises';
import { join } from 'node:path';
import { DEMO, consoleForTests, unwritable } from './consoleDemo.mjs';
import { handled, pointerSteps, storedConfig, terminalFolder, terminalsListed, wrapImageTool } from './consolePages.mjs';

const TITLE = 'Загрузочный USB диск для x86 и x64 (UEFI)';
const LOG = join(DEMO, 'data', 'logs', 'vxc.log');
const exists = (f) => access(f).then(() => true, () => false);
const pause = (ms) => new Promise((r) => setTimeout(r, ms));

// Runs the step with the folder unwritable for the console (as a read-only disk would be).
async function whileUnwritable(folder, step) {
  const { restore } = await unwritable(folder);
  try {
    return await step();
  } finally {
    restore();
  }
}

// A listed terminal whose configuration has monitor-2 screens and another one with a configuration.
async function twoTerminals() {
  let m2 = null;
  let other = null;
  for (const name of (await readdir(join(DEMO, 'data', 'terminals'))).sort()) {
    const folder = join(DEMO, 'data', 'terminals', name);
    if (!/^00\.1A\.2B/i.test(name) || existsSync(join(folder, 'hidden')) || !existsSync(join(folder, 'config.vxc'))) continue;
    const mac = name.replaceAll('.', ':').toUpperCase();
    if (!m2 && /^M2_next screen/m.test(await storedConfig(mac))) m2 = mac;
    else if (!other) other = mac;
  }
  return [other, m2];
}

// Holds the page's input requests on their way (its own fetch made to wait) until releaseInput, as a loaded machine
// does, where a request waits behind others: what the user gives meanwhile is made, and reaches the console later.
// The page sends one request at a time, so the first holds the rest back. releaseInput: how many it held.
export function holdInput(page) {
  return page.evaluate(() => {
    const real = window.fetch;
    const held = [];
    window.fetch = (url, init) => (url !== '/input' ? real(url, init)
      : new Promise((resolve, reject) => { held.push(() => real(url, init).then(resolve, reject)); }));
    window.vxReleaseInput = () => {
      window.fetch = real;
      for (const go of held) go();
      return held.length;
    };
  });
}
export const releaseInput = (page) => page.evaluate(() => window.vxReleaseInput());

// The image rounds: how long into the image tool's run the close box and Esc are given, and whether their requests
// are held on their way until the image is ready.
const IMAGE_ROUNDS = [[0, false], [2500, false], [4500, false], [2500, true]];

// rounds: the image rounds (IMAGE_ROUNDS); byElement: the wizard's close box and its end page's "Закрыть" are
// clicked by the driver's own element click (found by selector, as a script drives a page), not by the pointer at
// a point the test reckons.
export function roadTests({ ready, rounds = IMAGE_ROUNDS, byElement = false, ...options } = {}) {
  let page;
  let demoExit = null;

  consoleForTests({ terminals: 24, ...options }, async (opened) => {
    page = opened.page;
    if (ready) await ready(opened);
    opened.exit.then((code) => { demoExit = code; });
    await terminalsListed(page, 30);
  });

  const settled = () => handled(page);
  const steps = pointerSteps(() => page);
  const { shows, gone } = steps;
  const count = (selector) => page.evaluate((s) => document.querySelectorAll(s).length, selector);
  // A press of the pointer on the element's middle; the steps settle where they need to (a press given while the
  // image tool runs must not wait for the console).
  const clickOn = (selector) => steps.clickOn(selector, { settle: false });
  // The element the test marks (`data-road`) so that a selector finds it: of those the selector finds, the first,
  // the last, the one whose text is `text`, or the one in the window of caption `caption`.
  async function mark(selector, which) {
    const found = await page.evaluate(([s, w]) => {
      document.querySelectorAll('[data-road]').forEach((e) => e.removeAttribute('data-road'));
      const list = [...document.querySelectorAll(s)];
      const el = w === 'last' ? list[list.length - 1]
        : w.text !== undefined ? list.find((x) => x.textContent.trim() === w.text)
          : w.caption !== undefined ? list.find((x) => x.closest('.vx-win')?.querySelector('.vx-caption')?.textContent === w.caption)
            : list[0];
      if (el) el.setAttribute('data-road', '');
      return !!el;
    }, [selector, which]);
    assert.ok(found, `an element ${selector}`);
    return '[data-road]';
  }
  // Types the text over the field's value, as a user who selects it all first.
  async function typeOver(selector, text) {
    await clickOn(selector);
    await settled();
    await page.keyboard.press('Control+a');
    await page.keyboard.type(text);
    await settled();
  }
  // Answers the box that comes, whose text must match the pattern, with the button of that text, then every box
  // that follows it with its first button; returns their texts.
  async function answerBoxes(pattern, button) {
    await shows('.vx-msgbox');
    const texts = [];
    for (let first = true; await count('.vx-msgbox'); first = false) {
      const text = await page.evaluate(() => document.querySelector('.vx-msgbox .vx-box-text').textContent);
      texts.push(text);
      if (first) assert.match(text, pattern);
      await clickOn(await mark('.vx-msgbox button', first ? { text: button } : 'first'));
      await settled();
    }
    return texts;
  }
  async function select(mac) {
    await clickOn(`widget#terminals_widget > vx-option[tlgid="${mac}"]`);
  }
  async function showTab(panel) {
    await clickOn(`div[panel="${panel}"]`);
    await page.waitForFunction((p) => document.querySelector(`div[panel="${p}"]`)?.hasAttribute('selected'), panel);
    await settled();
  }
  async function openUtility(id, title) {
    if (!(await count('widget#utility_widget'))) await clickOn('button#tools');
    await shows(`widget#utility_widget vx-option#${id}`);
    await clickOn(`widget#utility_widget vx-option#${id}`);
    await page.waitForFunction((t) => document.querySelector('.utility_header')?.textContent === t, title,
      { timeout: 20000 });
    await settled();
  }
  // The console is there and answers its main page (unless `look` is false: the road goes on from where it is);
  // it never wrote an end to its log.
  async function stillRunning(logBefore, what, { look = true } = {}) {
    await settled();
    if (look) {
      await clickOn('button#tools');
      await shows('widget#utility_widget');
      await clickOn('button#terminals');
      await settled();
    }
    assert.equal(demoExit, null, `the console ended after ${what}`);
    assert.equal(await count('.vx-lost'), 0, `the page lost the console after ${what}`);
    assert.doesNotMatch((await readFile(LOG, 'latin1').catch(() => '')).slice(logBefore.length), /-- END --/, what);
  }
  const wizardOpen = () => page.evaluate((t) => [...document.querySelectorAll('.vx-win .vx-caption')]
    .some((c) => c.textContent === t), TITLE);

  test('the road of failed saves and USB images built with their close given meanwhile leaves the console running', async () => {
    const logBefore = await readFile(LOG, 'latin1').catch(() => '');
    const [first, second] = await twoTerminals();
    assert.ok(first && second, 'a terminal with monitor-2 screens and another');

    // 1. The DHCP option editor of a terminal: a row that is not the selected one switched off, and saved.
    await select(first);
    await shows(`div#main_tabs[tlgid="${first}"]`);
    await showTab('panel-dhcp');
    await clickOn('button#terminals_dhcp_new');
    await shows('table#dhcp_options tr[num="67"]');
    await clickOn('table#dhcp_options tr[num="67"]');
    await settled();
    await clickOn(await mark('table#dhcp_options tr:not([num="67"]) button[type="checkbox"].vx-checked', 'first'));
    await settled();
    await clickOn('button#options_apply');
    await settled();
    if (await count('.vx-msgbox')) await answerBoxes(/./, 'Да');
    await clickOn('button#options_cancel');
    await gone('table#dhcp_options');
    await settled();

    // 2. A terminal whose configuration cannot be written: an edit on the second monitor's tab is refused and told,
    // and choosing another terminal asks about the edit.
    await select(second);
    await shows(`div#main_tabs[tlgid="${second}"]`);
    await settled();
    await showTab('panel-workplace2');
    await whileUnwritable(terminalFolder(second), async () => {
      await shows('div#M2_panels');
      await clickOn('button#M2_add_screen');
      await page.waitForFunction(() => document.querySelector('button#M2_save_screens_config')?.disabled === false);
      await settled();
      await clickOn('button#M2_save_screens_config');
      await answerBoxes(/Невозможно сохранить/, 'OK');
      await select(first);
      await answerBoxes(/./, 'Нет');
      await shows(`div#main_tabs[tlgid="${first}"]`);
      await settled();
    });

    // 3. The interfaces page's router file, the DHCP ranges and a terminal's version file cannot be written: each
    // save says so.
    await whileUnwritable(join(DEMO, 'data', 'dhcp'), async () => {
      await openUtility('interfaces', 'Интерфейсы');
      await shows('input[name=routerIP]');
      await clickOn('button#radioInterfacesList');
      await page.waitForFunction(() => !document.querySelector('button[name=interfaceIP]').disabled);
      await settled();
      if (await page.evaluate(() => document.querySelector('button[name=interfaceIP]').getAttribute('aria-checked')) !== 'true') {
        await clickOn('button[name=interfaceIP]');
      }
      await clickOn('button[name=defaultRouter]');
      await settled();
      await typeOver('input[name=routerIP]', '192.0.2.9');
      await clickOn('button#saveInterfaces');
      assert.match((await answerBoxes(/Невозможно сохранить файл/, 'OK'))[0], /router_/);

      await openUtility('dhcpranges', 'Диапазоны IP-адресов DHCP');
      // The interface of a new row, chosen as the select's own change would.
      await page.evaluate(() => {
        const select = document.querySelector('select#iterfacesList[num=new]');
        select.value = [...select.options].find((o) => o.textContent.trim() === '192.0.2.1').value;
        select.dispatchEvent(new Event('change', { bubbles: true }));
      });
      await page.waitForFunction(() => [...document.querySelectorAll('input#lastip_editValue')].some((i) => i.value === '192.0.2.254'));
      await settled();
      await typeOver(await mark('input#firstip_editValue', 'last'), '192.0.2.100');
      await typeOver(await mark('input#lastip_editValue', 'last'), '192.0.2.150');
      await clickOn('button#saveRanges');
      assert.match((await answerBoxes(/Невозможно сохранить файл/, 'OK'))[0], /ip_range/);
    });
    await openUtility('versions', 'Версии терминалов');
    await shows('table#terminalsVersions_list button#versionTerminal');
    const mac = await page.evaluate(() => [...document.querySelectorAll('table#terminalsVersions_list button#versionTerminal')]
      .find((b) => b.getAttribute('version') !== '7.1.15')?.getAttribute('tlgid'));
    assert.ok(mac, 'a terminal on another version');
    await whileUnwritable(terminalFolder(mac), async () => {
      await clickOn(`table#terminalsVersions_list button#versionTerminal[tlgid="${mac}"]`);
      await settled();
      await page.evaluate(() => {
        const select = document.querySelector('select#version_change_to');
        select.value = [...select.options].find((o) => o.textContent.trim() === '7.1.15').value;
        select.dispatchEvent(new Event('change', { bubbles: true }));
      });
      await settled();
      await clickOn('button#changeToVersion');
      const texts = await answerBoxes(/Установить на 1 терминале/, 'OK');
      assert.match(texts[1] ?? '', /Невозможно сохранить версию/);
    });
    // The wizard is opened from the versions page, as the user who made these saves would.
    await stillRunning(logBefore, 'the failed saves', { look: false });

    // 4. USB images: the tool runs until the close box and Esc given meanwhile, at several moments of its run, have
    // reached the console, and until the wizard is seen still open two seconds after them (when that falls within
    // four seconds of the tool's start); they leave the wizard open. "Закрыть" on its end page
    // closes the wizard alone. The later rounds write over the image of the first (the save dialog asks first).
    // In the last round their requests are held on their way until the image is ready, as on a loaded machine,
    // where a request waits behind others: made while the tool ran, they still leave the wizard open.
    const { started, gate, restore } = await wrapImageTool();
    const image = join(DEMO, 'road.iso');
    try {
      await rm(image, { force: true });
      for (const [delay, late] of rounds) {
        await rm(started, { force: true });
        await rm(gate, { force: true });
        await clickOn('button#BOOT_USB');
        await shows('button#usbiso');
        await settled();
        await clickOn('button#usbiso');
        for (let i = 0; i < 8; i++) {
          await settled();
          if (await page.evaluate(() => document.querySelector('div[panel="panel-wizard7"]')?.hasAttribute('selected'))) break;
          await clickOn('button#wizard_next');
        }
        await clickOn('button#wizard_done');
        await shows('.vx-file-ok');
        await typeOver(await mark('.vx-filedlg input', 'last'), image);
        assert.equal(await page.evaluate(() => [...document.querySelectorAll('.vx-filedlg input')].at(-1).value), image,
          'the image\'s path typed into the save dialog');
        await clickOn('.vx-file-ok');
        if (await exists(image)) await answerBoxes(/уже существует/, 'Да');
        for (let i = 0; i < 1200 && !(await exists(started)); i++) await pause(50);
        assert.ok(await exists(started), 'the image tool started');
        const toolStarted = Date.now();
        await pause(delay);
        if (late) await holdInput(page);
        if (byElement) await page.locator(await mark('.vx-win .vx-close', { caption: TITLE })).click();
        else await clickOn(await mark('.vx-win .vx-close', { caption: TITLE }));
        // As a desktop's close box, the frame's takes no focus: a later Space or Enter cannot press it.
        assert.equal(await page.evaluate(() => document.activeElement?.classList.contains('vx-close')), false);
        await page.keyboard.press('Escape');
        // Both are at the console (it has taken their requests) before the tool goes on, or held on their way.
        if (!late) await page.evaluate(() => window.vxMirror.flush());
        // Two seconds later, while the tool still runs, the wizard is open.
        if (Date.now() - toolStarted < 4000) {
          await pause(toolStarted + delay + 2000 - Date.now());
          assert.ok(await wizardOpen(), `the close box and Esc given ${delay} ms into the tool's run leave the wizard open while it runs`);
        }
        // The tool goes on at once: what the round needs of its run is done.
        await writeFile(gate, '');
        await page.waitForFunction((t) => /подготовлен/.test(document.querySelector('div#wizardwait div#text')?.textContent || '') ||
          ![...document.querySelectorAll('.vx-win .vx-caption')].some((c) => c.textContent === t), TITLE, { timeout: 120000 });
        if (late) assert.equal(await releaseInput(page), 1, 'the close box\'s request was held (Esc\'s waits behind it)');
        const given = `the close box and Esc given ${delay} ms into the tool's run${late ? ', taken after its end,' : ''}`;
        // A driver by elements clicks "Закрыть" as soon as the end page shows it, as a script would.
        if (!byElement) await settled();
        assert.ok(await wizardOpen(), `${given} leave the wizard open`);
        if (byElement) await page.locator('button#wizard_endcancel').click();
        else await clickOn('div#wizardwait button#wizard_endcancel');
        await page.waitForFunction((t) => ![...document.querySelectorAll('.vx-win .vx-caption')].some((c) => c.textContent === t),
          TITLE, { timeout: 10000 });
        // The console's log names the input that closed the wizard: the click on its end page, made for it.
        const closedBy = (await readFile(LOG, 'utf8')).split('\n').filter((l) => l.includes(`"${TITLE}" is closed by input`)).at(-1);
        assert.match(closedBy ?? '', new RegExp(`: click on element \\d+ \\(page \\d+, event \\d+\\), made for window \\d+ "${TITLE.replace(/[()]/g, '\\$&')}"`),
          `the log names the click that closed the wizard (${given})`);
        await stillRunning(logBefore, `the wizard closed from its end page (${given})`);
      }
    } finally {
      await restore();
      await rm(image, { force: true });
    }
  });
}
