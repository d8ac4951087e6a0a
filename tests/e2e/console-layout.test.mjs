// The layout of every view of the real console started as the demo starts it: each pane, tab, utility page,
// dialog and boot-media wizard page, with the message boxes they show, at 1200×950 and in a larger tab with
// the main window enlarged to it. A view fails on a control outside its window's client area or under
// another control, a window's own button out of view until its page is scrolled, a button with neither text
// nor image, text cut inside its box, or a log view taller than its pane or whose newest line is out of sight.
// The browser draws its scrollbars, as a user's does. At 1200×950 a screenshot of each main pane and
// utility page is written to <build>/e2e-screenshots/, and the list is printed at the end.
import { test, after } from 'node:test';
import assert from 'node:assert/strict';
import { mkdir } from 'node:fs/promises';
import { join } from 'node:path';
import { BUILD, consoleForTests } from './consoleDemo.mjs';
import { layoutProblems } from './consoleLayout.mjs';
import { answerBox, panelShows, terminalsListed, wizardWindow } from './consolePages.mjs';

const SHOTS = join(BUILD, 'e2e-screenshots');
const SMALL = { width: 1200, height: 950 };
const LARGE = { width: 1680, height: 1180 };
// A terminal of the demo with a configuration whose log the simulated TFTP service fills.
const LOGGED = '00:1A:2B:00:00:05';

let page;
const written = [];

consoleForTests({ terminals: 24, viewport: SMALL }, async (opened) => {
  page = opened.page;
  await mkdir(SHOTS, { recursive: true });
  await terminalsListed(page, 12);
});

after(() => {
  if (written.length) console.log(`screenshots of the panes and utility pages:\n${written.map((f) => `  ${f}`).join('\n')}`);
});

// Judges what is shown now; with a name, also writes its screenshot.
async function look(found, view, shot) {
  await settle();
  found.push(...await layoutProblems(page, view));
  if (shot) {
    const path = join(SHOTS, `${shot}.png`);
    await page.screenshot({ path });
    written.push(path);
  }
}

// Waits until the console has answered every event of the page and the browser has drawn the answer.
async function settle() {
  await page.waitForFunction(() => window.vxMirror.acked >= window.vxMirror.sent, null, { timeout: 20000 });
  await page.evaluate(() => new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r))));
}

async function chooseTerminal(mac) {
  // The list may be rebuilt under the pointer while the demo's terminals say hello: click again then.
  for (let i = 0; ; i++) {
    await page.locator(`widget#terminals_widget > vx-option[tlgid="${mac}"]`).click();
    const shown = await page.waitForSelector(`div#main_tabs[tlgid="${mac}"]`, { timeout: 3000 }).then(() => true, () => false);
    if (shown) return;
    assert.ok(i < 10, `the terminal ${mac} is never shown`);
  }
}
async function showTab(name) {
  await page.locator(`div[panel="${name}"]`).click();
  await page.waitForSelector(`div[name="${name}"][selected]`, { timeout: 10000 });
}
const dialog = (title) => page.locator('.vx-win', { has: page.locator('.vx-caption', { hasText: title }) });

// A dialog opens centred over the main window (as far as the tab lets it).
async function centred(found, view, title) {
  const off = await page.evaluate((t) => {
    const wins = [...document.querySelectorAll('.vx-win:not(.vx-msgbox):not(.vx-filedlg)')];
    const main = wins[0].getBoundingClientRect();
    const win = wins.find((w) => w.querySelector('.vx-caption')?.textContent.includes(t));
    const r = win.getBoundingClientRect();
    const want = (lo, size, full, limit) => Math.max(0, Math.min(lo + (full - size) / 2, limit - size));
    return [Math.round(r.left - want(main.left, r.width, main.width, innerWidth)),
      Math.round(r.top - want(main.top, r.height, main.height, innerHeight))];
  }, title);
  if (Math.abs(off[0]) > 2 || Math.abs(off[1]) > 2) found.push(`${view}: the window is ${off.join(',')} px off the centre of the main window`);
}

// The log view shows the lines it holds, the newest at its bottom.
async function logDrawn() {
  await page.waitForFunction(() => {
    const view = [...document.querySelectorAll('widget[type="logview" i]')].find((v) => v.offsetParent);
    return view && view.querySelectorAll(':scope > .vx-paint > .vx-run').length > 0;
  }, null, { timeout: 20000 });
}

// Terminals with the demo's three kinds of editor: one whose version shows the video and screens tabs,
// one whose version shows two monitors, one without a configuration.
const EDITORS = ['00:1A:2B:00:00:00', LOGGED, '00:1A:2B:00:00:03'];

async function tourTerminalsPane(found, size, shots) {
  await page.locator('button#terminals').click();
  await terminalsListed(page, 12);
  const shot = new Set();
  for (const mac of EDITORS) {
    await chooseTerminal(mac);
    await look(found, `${size} terminal list, ${mac}`);
    for (const tab of await page.locator('div#main_tabs > .strip > div[panel]').evaluateAll(
      (tabs) => tabs.filter((t) => t.offsetParent && !t.classList.contains('vx-disabled')).map((t) => t.getAttribute('panel')))) {
      await showTab(tab);
      if (tab === 'panel-logs' && mac === LOGGED) await logDrawn();
      const name = `pane-terminals-${tab.replace('panel-', '')}`;
      await look(found, `${size} ${mac} tab ${tab}`, shots && !shot.has(name) && name);
      shot.add(name);
    }
  }
  await chooseTerminal(LOGGED);
  await showTab('panel-templates');
}

async function tourUtilities(found, size, shots) {
  await page.locator('button#tools').click();
  await page.waitForSelector('widget#utility_widget', { timeout: 20000 });
  await look(found, `${size} utilities pane`);
  const pages = await page.locator('widget#utility_widget vx-option[id]').evaluateAll((os) => os.map((o) => o.id));
  assert.ok(pages.length >= 10, pages.join());
  for (const id of pages) {
    await page.locator(`widget#utility_widget vx-option#${id}`).click();
    await page.waitForFunction((which) => document.querySelector(`widget#utility_widget vx-option#${which}`)
      ?.classList.contains('vx-current'), id, { timeout: 10000 });
    await page.waitForSelector('.utility_header', { timeout: 10000 });
    if (await page.locator('widget#service_log').count()) await logDrawn();
    await look(found, `${size} utility ${id}`, shots && `utility-${id}`);
  }
  await page.locator('button#terminals').click();
  await terminalsListed(page, 12);
}

// Each dialog of the terminals pane opened, judged with the box it shows, and closed.
async function tourDialogs(found, size) {
  await chooseTerminal(LOGGED);
  // The remote-control password window from the list's link.
  await page.locator(`vx-option[tlgid="${LOGGED}"] a`, { hasText: 'VXRC' }).click();
  const password = dialog('Пароль для удаленного управления');
  await password.waitFor({ timeout: 10000 });
  await look(found, `${size} dialog remote-control password`);
  await centred(found, `${size} dialog remote-control password`, 'Пароль для удаленного управления');
  await password.locator('button#password_cancel').click();
  await password.waitFor({ state: 'detached', timeout: 10000 });

  for (const [button, title, close] of [
    ['add_terminal', 'Добавить терминал', 'button#addTerminal_cancel'],
    ['find_terminal', 'Найти терминал', 'button#findTerminal_cancel'],
  ]) {
    await page.locator(`button#${button}`).click();
    await dialog(title).waitFor({ timeout: 10000 });
    await look(found, `${size} dialog ${title}`);
    await centred(found, `${size} dialog ${title}`, title);
    await dialog(title).locator(close).click();
    await dialog(title).waitFor({ state: 'detached', timeout: 10000 });
  }
  // The find dialog's answer when nothing matches.
  await page.locator('button#find_terminal').click();
  const find = dialog('Найти терминал');
  await find.waitFor({ timeout: 10000 });
  await find.locator('button#findTerminal_clear').click();
  await find.locator('input#commentValue').pressSequentially('nobody-here');
  await find.locator('button#findTerminal_ok').click();
  await page.locator('.vx-msgbox').waitFor({ timeout: 10000 });
  await look(found, `${size} box of the find dialog`);
  await answerBox(page, /не найден/, 'OK');
  await find.locator('button#findTerminal_cancel').click();
  await find.waitFor({ state: 'detached', timeout: 10000 });

  // The option editor of the terminal's configuration, after the window of what its version refuses.
  await showTab('panel-templates');
  await page.locator('button#add_option').click();
  const grid = page.locator('table#terminal_options');
  const refused = page.locator('table#contents');
  await Promise.race([grid.waitFor({ timeout: 10000 }), refused.waitFor({ timeout: 10000 })]);
  if (await refused.count()) {
    await look(found, `${size} dialog of a refused version`);
    await page.locator('button#deleteParams').click();
  }
  await grid.locator('td').first().waitFor({ timeout: 10000 });
  await look(found, `${size} dialog option editor`);
  await page.locator('button#options_cancel').click();
  await grid.waitFor({ state: 'detached', timeout: 10000 });

  // The name dialog of a new template, from the templates' menu.
  await page.locator('#templates > li:not(.all_template)').first().click({ button: 'right' });
  await page.locator('li#templates_source_new:visible').click();
  const name = dialog('Создать шаблон');
  await name.waitFor({ timeout: 10000 });
  await look(found, `${size} dialog new template`);
  await name.locator('button#fileName_cancel').click();
  await name.waitFor({ state: 'detached', timeout: 10000 });

  // The DHCP pane's option editor and address dialog.
  await showTab('panel-dhcp');
  await page.locator('button#terminals_dhcp_new').click();
  const dhcp = dialog(`DHCP параметры терминала ${LOGGED}`);
  await dhcp.waitFor({ timeout: 10000 });
  await dhcp.locator('table#dhcp_options tr[num="67"]').click();
  await dhcp.locator('input#str_editValue').waitFor({ timeout: 10000 });
  await look(found, `${size} dialog DHCP options`);
  await dhcp.locator('button#options_cancel').click();
  await dhcp.waitFor({ state: 'detached', timeout: 10000 });
  await page.locator('button#dhcp_ip').click();
  const ip = dialog('Изменить IP терминала');
  await ip.waitFor({ timeout: 10000 });
  await look(found, `${size} dialog terminal IP`);
  await centred(found, `${size} dialog terminal IP`, 'Изменить IP терминала');
  await ip.locator('input#terminal_ip').fill('');
  await ip.locator('input#terminal_ip').pressSequentially('10.0.0.3');
  await ip.locator('button#terminalIP_save').click();
  await page.locator('.vx-msgbox').waitFor({ timeout: 10000 });
  await look(found, `${size} box of the terminal IP dialog`);
  // Whatever the check found, nothing is saved.
  const ipBox = page.locator('.vx-msgbox');
  const no = ipBox.locator('button', { hasText: 'Нет' });
  await ((await no.count()) ? no : ipBox.locator('button', { hasText: 'OK' })).click();
  await ipBox.waitFor({ state: 'detached', timeout: 10000 });
  await page.keyboard.press('Escape');
  await ip.waitFor({ state: 'detached', timeout: 10000 });

  // The copy dialog from the list's menu.
  await page.locator(`vx-option[tlgid="${LOGGED}"]`).click({ button: 'right' });
  await page.locator('li#terminal_copyto').click();
  const copy = dialog('Выберите терминал');
  await copy.waitFor({ timeout: 10000 });
  await look(found, `${size} dialog copy configuration`);
  await page.keyboard.press('Escape');
  await copy.waitFor({ state: 'detached', timeout: 10000 });

  // A message box of the log pane.
  await showTab('panel-logs');
  await page.locator('input#WOL_port').fill('99999');
  await page.locator('button#WOL').click();
  await page.locator('.vx-msgbox').waitFor({ timeout: 10000 });
  await look(found, `${size} box of the log pane`);
  await answerBox(page, /от 1 до 65535/, 'OK');
  await page.locator('input#WOL_port').fill('7');
  await showTab('panel-templates');
}

// Every page of both boot-media wizards, the boxes their checks show, and the SD card writer's last page.
async function tourWizards(found, size, shots) {
  for (const [button, title, first] of [
    ['BOOT_USB', 'Загрузочный USB диск для x86 и x64 (UEFI)', 2],
    ['BOOT_pi', 'Загрузочная SD карта для Raspberry Pi', 1],
  ]) {
    await page.locator(`button#${button}`).click();
    const wizard = wizardWindow(page, title);
    await wizard.waitFor({ timeout: 10000 });
    await panelShows(page, first);
    const tabs = await page.locator('#tabs > .strip > div[panel]').evaluateAll(
      (ts) => ts.filter((t) => t.offsetParent).map((t) => Number(t.getAttribute('num'))));
    for (const kind of tabs) {
      if (await page.locator(`div[panel="panel-wizard${kind}"].vx-disabled`).count()) continue;
      await page.locator(`div[panel="panel-wizard${kind}"]`).click();
      await panelShows(page, kind);
      if (kind === 1) await page.waitForFunction(() => document.querySelectorAll('widget#disk vx-option').length >= 2, null, { timeout: 10000 });
      await look(found, `${size} wizard "${title}" page ${kind}`, shots && `wizard-${button}-page${kind}`);
    }
    // A page check's box: a disk that is not FAT.
    await page.locator('div[panel="panel-wizard1"]').click();
    await panelShows(page, 1);
    await page.locator('widget#disk vx-option#E').click();
    await page.locator('button#wizard_next').click();
    await page.locator('.vx-msgbox').waitFor({ timeout: 10000 });
    await look(found, `${size} box of the wizard's disk page`);
    await answerBox(page, /FAT/, 'OK');
    await page.locator('button#wizard_cancel').click();
    await wizard.waitFor({ state: 'detached', timeout: 10000 });
  }
}

async function tourWriter(found, size) {
  const title = 'Загрузочная SD карта для Raspberry Pi';
  await page.locator('button#BOOT_pi').click();
  const wizard = wizardWindow(page, title);
  await wizard.waitFor({ timeout: 10000 });
  await page.waitForFunction(() => document.querySelectorAll('widget#disk vx-option').length >= 2, null, { timeout: 10000 });
  await page.locator('widget#disk vx-option#D').click();
  await page.locator('div[panel="panel-wizard7"]').click();
  await panelShows(page, 7);
  await page.locator('button#generatesd').click();
  await page.locator('.vx-msgbox').waitFor({ timeout: 10000 });
  await look(found, `${size} box of the SD card writer`);
  await answerBox(page, /ВСЕ данные на диске D:/, 'Да');
  await page.waitForFunction(() => /SD карта с операционной системой/.test(
    document.querySelector('div#wizardwait div#text')?.textContent || ''), null, { timeout: 120000 });
  await look(found, `${size} wizard "${title}" done`, `wizard-BOOT_pi-done`);
  await page.locator('div#wizardwait button#wizard_endcancel').click();
  await wizard.waitFor({ state: 'detached', timeout: 10000 });
}

test('at 1200×950 every pane, tab and utility page is laid out in its window', async () => {
  const found = [];
  await tourTerminalsPane(found, '1200×950', true);
  await tourUtilities(found, '1200×950', true);
  assert.deepEqual(found, []);
});

test('at 1200×950 every dialog and its message boxes are laid out in their windows', async () => {
  const found = [];
  await tourDialogs(found, '1200×950');
  assert.deepEqual(found, []);
});

test('at 1200×950 every wizard page, its boxes and the writer\'s last page are laid out', async () => {
  const found = [];
  await tourWizards(found, '1200×950', true);
  await tourWriter(found, '1200×950');
  assert.deepEqual(found, []);
});

test('in a larger tab the main window is enlarged to it, and every view is laid out again', async () => {
  await page.setViewportSize(LARGE);
  await page.locator('.vx-win:not(.vx-msgbox) > .vx-title').first().dblclick();
  await page.waitForFunction(([w, h]) => {
    const main = document.querySelector('.vx-win');
    const r = main.getBoundingClientRect();
    return r.left === 0 && r.top === 0 && r.width === w && r.height === h;
  }, [LARGE.width, LARGE.height], { timeout: 10000 });
  const found = [];
  await tourTerminalsPane(found, 'large');
  await tourUtilities(found, 'large');
  await tourDialogs(found, 'large');
  await tourWizards(found, 'large');
  assert.deepEqual(found, []);
});

test('in a smaller tab again, the enlarged main window follows the tab; given back its size, it stays within', async () => {
  await page.setViewportSize(SMALL);
  const within = () => page.waitForFunction(([w, h]) => {
    const r = document.querySelector('.vx-win').getBoundingClientRect();
    return r.left >= 0 && r.top >= 0 && r.right <= w && r.bottom <= h;
  }, [SMALL.width, SMALL.height], { timeout: 10000 });
  await within();
  await page.locator('.vx-win > .vx-title').first().dblclick();
  await page.waitForFunction(() => !document.querySelector('.vx-win').classList.contains('vx-enlarged'), null, { timeout: 10000 });
  await within();
  const found = [];
  await tourTerminalsPane(found, 'back to 1200×950');
  assert.deepEqual(found, []);
});
