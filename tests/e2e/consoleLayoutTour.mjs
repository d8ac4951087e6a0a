// The layout of every view of the real console started as the demo starts it: each pane, tab, utility page,
// dialog (the file dialogs, each value editor of the option editor and of the DHCP option editor, the name
// dialogs of a new template and a new connection, the wait after a wrong remote-control password among them)
// and boot-media wizard page, with the message boxes they show, at 1200×950 and in a larger tab with the main
// window enlarged to it; last, started again on its installation, the master-password window, which only asks
// after a start. A view fails on a control outside its window's client area or under another control, a
// window's own button out of view until its page is scrolled, a button with neither text nor image, text cut
// inside its box, or a log view taller than its pane or whose newest line is out of sight.
// The browser draws its scrollbars, as a user's does. At 1200×950 a screenshot of each main pane and
// utility page is written to <build>/e2e-screenshots/, and the list is printed at the end.
// The walks at 1200×950 judge each view with axe-core too (consoleA11y.mjs): what a screen reader or a user with
// weak sight gets from it, told by tests of their own beside the layout's, so that a view is opened once for both.
// The tours are here; each console-layout*.test.mjs file takes some of them (layoutTests), on a console of its
// own, so that the files run side by side.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { mkdir, stat } from 'node:fs/promises';
import { join } from 'node:path';
import { BUILD, DEMO, openConsole } from './consoleDemo.mjs';
import { layoutProblems } from './consoleLayout.mjs';
import { a11yFindings } from './consoleA11y.mjs';
import { answerBox, handled, panelShows, terminalsListed, wizardWindow } from './consolePages.mjs';

const SHOTS = join(BUILD, 'e2e-screenshots');
const SMALL = { width: 1200, height: 950 };
const LARGE = { width: 1680, height: 1180 };
// A terminal of the demo with a configuration whose log the simulated TFTP service fills.
const LOGGED = '00:1A:2B:00:00:05';

let run;
let page;
const written = [];
// Where axe's findings go while a walk judges the views for access too (judgedForAccess); null: the layout alone.
let accessFound = null;

// Judges what is shown now: its layout into found, and, in a walk judged for access, what axe finds (after the
// layout, which axe's run cannot disturb then); with a name, also writes its screenshot.
async function look(found, view, shot) {
  await settle();
  found.push(...await layoutProblems(page, view));
  if (accessFound) accessFound.push(...await a11yFindings(page, view));
  if (shot) {
    const path = join(SHOTS, `${shot}.png`);
    await page.screenshot({ path });
    written.push(path);
  }
}

const settle = () => handled(page);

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
  // A password the viewer refuses, not stored: the box (OK asks again); a refused one again within ten seconds:
  // the wait window first, then the box once more, cancelled (the session ends).
  const refuse = async () => {
    await password.locator('input#VXRCPassword').pressSequentially('not the password');
    const store = password.locator('button#check_tostore');
    if ((await store.getAttribute('class') ?? '').includes('vx-checked')) await store.click();
    await password.locator('button#password_ok').click();
    await password.waitFor({ state: 'detached', timeout: 20000 });
  };
  // The console waits out ten seconds (and one more) from the refusal, which comes after this.
  const refusedAfter = performance.now();
  await refuse();
  await page.locator('.vx-msgbox').waitFor({ timeout: 20000 });
  await look(found, `${size} box of a wrong remote-control password`);
  await answerBox(page, /Указан неверный пароль для удаленного управления/, 'OK');
  await password.waitFor({ timeout: 20000 });
  await refuse();
  // On a busy machine the second password may come after those eleven seconds: then there is no rest to wait
  // and no wait window, and the box comes at once.
  const wait = dialog('Внимание');
  await wait.or(page.locator('.vx-msgbox')).first().waitFor({ timeout: 20000 });
  if (await wait.count()) {
    await look(found, `${size} window of the wait after a wrong remote-control password`);
    await wait.waitFor({ state: 'detached', timeout: 15000 });
  } else {
    assert.ok(performance.now() - refusedAfter >= 11000, 'the box came again within the wait, without the wait window');
  }
  await answerBox(page, /Указан неверный пароль для удаленного управления/, 'Отмена');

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
  // Each option's editor; then a changed value, and the question on closing, cancelled; Esc drops the change.
  const rows = await grid.locator('tr').evaluateAll((trs) =>
    trs.map((r, i) => [i, r.querySelector('td')?.textContent.trim()]).filter(([, n]) => n));
  assert.ok(rows.length > 0);
  for (const [i, option] of rows) {
    await grid.locator('tr').nth(i).locator('td').first().click();
    await look(found, `${size} dialog option editor, option ${option}`);
  }
  await grid.locator('td', { hasText: /^log_level$/ }).click();
  await page.locator('div#option_editor input#editValue').fill('7');
  // This test judges the layout of the closing question; typing right after choosing a row and cancelling at
  // once is console-opteditor's case. The console takes the change before the Cancel.
  await handled(page);
  await page.locator('button#options_cancel').click();
  await page.locator('.vx-msgbox').waitFor({ timeout: 10000 });
  await look(found, `${size} box of the option editor on closing`);
  await answerBox(page, /Сохранить изменения/, 'Отмена');
  await page.keyboard.press('Escape');
  await grid.waitFor({ state: 'detached', timeout: 10000 });

  // The name dialog of a new template, from the templates' menu.
  await page.locator('#templates > li:not(.all_template)').first().click({ button: 'right' });
  await page.locator('li#templates_source_new:visible').click();
  const name = dialog('Создать шаблон');
  await name.waitFor({ timeout: 10000 });
  await look(found, `${size} dialog new template`);
  await name.locator('button#fileName_cancel').click();
  await name.waitFor({ state: 'detached', timeout: 10000 });

  // The name dialog of a new connection, from the menu of the screens tab's connection list.
  await chooseTerminal(EDITORS[0]);
  await showTab('panel-workplace1');
  await page.locator('ul#connections > li').first().click({ button: 'right' });
  await page.locator('li#connections_source_new:visible').click();
  const connection = dialog('Создать соединение');
  await connection.waitFor({ timeout: 10000 });
  await look(found, `${size} dialog new connection`);
  await connection.locator('button#fileName_cancel').click();
  await connection.waitFor({ state: 'detached', timeout: 10000 });
  await chooseTerminal(LOGGED);

  // The DHCP pane's option editor with each option's editor, the new option's editor of each type and the
  // open dialog of its data from a file; then the address dialog.
  await showTab('panel-dhcp');
  await page.locator('button#terminals_dhcp_new').click();
  const dhcp = dialog(`DHCP параметры терминала ${LOGGED}`);
  await dhcp.waitFor({ timeout: 10000 });
  await dhcp.locator('table#dhcp_options tr[num="67"]').click();
  await dhcp.locator('input#str_editValue').waitFor({ timeout: 10000 });
  await look(found, `${size} dialog DHCP options`);
  for (const num of await dhcp.locator('table#dhcp_options tr[num]').evaluateAll((rows) => rows.map((r) => r.getAttribute('num')))) {
    await dhcp.locator(`table#dhcp_options tr[num="${num}"]`).click();
    await look(found, `${size} dialog DHCP options, option ${num}`);
  }
  await dhcp.locator('button#options_add').click();
  const types = dhcp.locator('select#option_type');
  await types.waitFor({ timeout: 10000 });
  for (const type of await types.locator('option').allTextContents()) {
    await types.selectOption({ label: type });
    await look(found, `${size} dialog DHCP options, new option of type ${type}`);
  }
  await dhcp.locator('button#binarySelect').click();
  const open = page.locator('.vx-filedlg');
  await open.waitFor({ timeout: 10000 });
  await look(found, `${size} open-file dialog of the DHCP options`);
  await open.locator('button', { hasText: 'Отмена' }).click();
  await open.waitFor({ state: 'detached', timeout: 10000 });
  // Closed with the new option unsaved: the question, answered no.
  await dhcp.locator('button#options_cancel').click();
  await page.locator('.vx-msgbox').waitFor({ timeout: 10000 });
  await look(found, `${size} box of the DHCP options on closing`);
  await answerBox(page, /Сохранить изменения/, 'Нет');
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

  // Saving the terminal's log: the question before it, the save dialog and the box that follows the save.
  await showTab('panel-logs');
  await page.locator('button#terminals_logSave').click();
  await page.locator('.vx-msgbox').waitFor({ timeout: 10000 });
  await look(found, `${size} box before saving the log`);
  await answerBox(page, /Перед сохранением лога терминала/, 'Нет');
  const save = page.locator('.vx-filedlg');
  await save.waitFor({ timeout: 10000 });
  await look(found, `${size} save-file dialog of the log`);
  await save.locator('input.vx-file-name').fill(join(DEMO, `layout-log-${Date.now()}`));
  await save.locator('.vx-file-ok').click();
  await page.locator('.vx-msgbox', { hasText: 'Отправьте этот лог целиком на почту' }).waitFor({ timeout: 10000 });
  await look(found, `${size} box after saving the log`);
  await answerBox(page, /Отправьте этот лог/, 'OK');

  // A message box of the log pane.
  await page.locator('input#WOL_port').fill('99999');
  await page.locator('button#WOL').click();
  await page.locator('.vx-msgbox').waitFor({ timeout: 10000 });
  await look(found, `${size} box of the log pane`);
  await answerBox(page, /от 1 до 65535/, 'OK');
  await page.locator('input#WOL_port').fill('7');
  await showTab('panel-templates');

  // Saving a service's log from its utility page: the save dialog, and the question when the file is there.
  await page.locator('button#tools').click();
  await page.waitForSelector('widget#utility_widget', { timeout: 20000 });
  await page.locator('widget#utility_widget vx-option#tftpservice').click();
  await page.locator('widget#service_log').waitFor({ timeout: 10000 });
  await logDrawn();
  const serviceLog = join(DEMO, `layout-service-log-${Date.now()}`);
  const serviceSave = page.locator('.vx-filedlg');
  for (const again of [false, true]) {
    await page.locator('button#service_logSave').click();
    await serviceSave.waitFor({ timeout: 10000 });
    if (!again) await look(found, `${size} save-file dialog of a service log`);
    await serviceSave.locator('input.vx-file-name').fill(serviceLog);
    await serviceSave.locator('.vx-file-ok').click();
    if (!again) await serviceSave.waitFor({ state: 'detached', timeout: 10000 });
  }
  await page.locator('.vx-msgbox', { hasText: 'уже существует' }).waitFor({ timeout: 10000 });
  await look(found, `${size} box of a service log saved over its file`);
  await answerBox(page, /уже существует/, 'Нет');
  await serviceSave.locator('button', { hasText: 'Отмена' }).click();
  await serviceSave.waitFor({ state: 'detached', timeout: 10000 });
  await page.locator('button#terminals').click();
  await terminalsListed(page, 12);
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

// The remote-control password of a terminal, typed into its window and stored.
async function typeRemotePassword(password) {
  const dialog = windowOf('Пароль для удаленного управления');
  await dialog.waitFor({ timeout: 20000 });
  await dialog.locator('input#VXRCPassword').pressSequentially(password);
  const store = dialog.locator('button#check_tostore');
  if (!(await store.getAttribute('class') ?? '').includes('vx-checked')) await store.click();
  await dialog.locator('button#password_ok').click();
  await dialog.waitFor({ state: 'detached', timeout: 20000 });
}
const windowOf = (title) => page.locator('.vx-win', { has: page.locator('.vx-caption', { hasText: title }) });
// Remote control of a terminal from its row's link.
async function remoteControl(mac) {
  await chooseTerminal(mac);
  await page.locator(`vx-option[tlgid="${mac}"] a`, { hasText: 'VXRC' }).click();
}
const display = () => windowOf(/VXRC [0-9.]+ Display 1/);
async function closeDisplay() {
  await display().locator('.vx-close').click();
  await display().waitFor({ state: 'detached', timeout: 10000 });
}

// The main window enlarged to a larger tab.
async function enlarge() {
  await page.setViewportSize(LARGE);
  await page.locator('.vx-win:not(.vx-msgbox) > .vx-title').first().dblclick();
  await page.waitForFunction(([w, h]) => {
    const main = document.querySelector('.vx-win');
    const r = main.getBoundingClientRect();
    return r.left === 0 && r.top === 0 && r.width === w && r.height === h;
  }, [LARGE.width, LARGE.height], { timeout: 10000 });
}

// A record of the views a walk judged for access: what axe found in them, and whether the walk got to its end.
const accessRecord = () => ({ found: [], done: false });
async function judgedForAccess(record, walk) {
  accessFound = record.found;
  try {
    await walk();
    record.done = true;
  } finally {
    accessFound = null;
  }
}
// The test of access of the views a walk judged: told apart from their layout, which a test before it judged.
function accessTest(name, record) {
  test(name, () => {
    assert.deepEqual(record.found, []);
    assert.ok(record.done, 'the walk stopped before its end (the layout test before this one says where)');
  });
}

// Registers the layout tests of the parts named, on one console started for them: a test file takes a few parts
// so that the files run side by side. The parts: "panes" (every pane, tab and utility page), "dialogs", "wizards"
// (with the writer's last page), at 1200×950, each view judged for access too; "large" (panes and utility pages in
// a larger tab, then back in the smaller one), "large dialogs" (dialogs and wizard pages in a larger tab); "master"
// (the master-password window after a start, which starts the console again).
export function layoutTests(...parts) {
  before(async () => {
    run = await openConsole({ terminals: 24, viewport: SMALL });
    page = run.page;
    await mkdir(SHOTS, { recursive: true });
    await terminalsListed(page, 12);
  });

  after(async () => {
    if (written.length) console.log(`screenshots of the panes and utility pages:\n${written.map((f) => `  ${f}`).join('\n')}`);
    await run?.close();
  });

  if (parts.includes('panes')) {
    const pane = accessRecord();
    const utilities = accessRecord();
    test('at 1200×950 every pane, tab and utility page is laid out in its window', async () => {
      const found = [];
      await judgedForAccess(pane, () => tourTerminalsPane(found, '1200×950', true));
      await judgedForAccess(utilities, () => tourUtilities(found, '1200×950', true));
      assert.deepEqual(found, []);
    });
    accessTest('every pane and tab of the terminals names its controls and keeps its text readable', pane);
    accessTest('every utility page names its controls and keeps its text readable', utilities);
  }
  if (parts.includes('dialogs')) {
    const dialogs = accessRecord();
    test('at 1200×950 every dialog and its message boxes are laid out in their windows', async () => {
      const found = [];
      await judgedForAccess(dialogs, () => tourDialogs(found, '1200×950'));
      assert.deepEqual(found, []);
    });
    accessTest('every dialog and message box is a named dialog whose controls are named', dialogs);
  }
  if (parts.includes('wizards')) {
    const wizards = accessRecord();
    test('at 1200×950 every wizard page, its boxes and the writer\'s last page are laid out', async () => {
      const found = [];
      await judgedForAccess(wizards, async () => {
        await tourWizards(found, '1200×950', true);
        await tourWriter(found, '1200×950');
      });
      assert.deepEqual(found, []);
    });
    accessTest('every page of the boot-media wizards names its controls and keeps its text readable', wizards);
  }
  if (parts.includes('large')) {
test('in a larger tab the main window is enlarged to it, and every pane and utility page is laid out again', async () => {
  await enlarge();
  const found = [];
  await tourTerminalsPane(found, 'large');
  await tourUtilities(found, 'large');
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
});  }
  if (parts.includes('large dialogs')) {
test('in a larger tab the main window is enlarged to it, and every dialog and wizard page is laid out again', async () => {
  await enlarge();
  const found = [];
  await tourDialogs(found, 'large');
  await tourWizards(found, 'large');
  assert.deepEqual(found, []);
});
  }
  if (parts.includes('master')) {
// The master-password window asks after a start, so the console is started again on its installation once
// the master password is set and a terminal's remote-control password is stored under it. Asked to read that
// password (its cancel: "Не знаю пароль шифрования паролей") and to store another one (its cancel: "Не
// сохранять пароль"), at 1200×950 and enlarged in a larger tab, with the box of a wrong master password.
test('after a start with passwords stored under a master password, its window and box are laid out', async () => {
  const MASTER = 'layout master';
  const OTHER = '00:1A:2B:00:00:03';

  await page.locator('button#tools').click();
  await page.waitForSelector('widget#utility_widget', { timeout: 20000 });
  await page.locator('widget#utility_widget vx-option#vxrc').click();
  await page.locator('button#VXRC_saveencrypted').waitFor({ timeout: 10000 });
  await page.locator('button#VXRC_saveencrypted').click();
  await page.waitForFunction(() => !document.querySelector('div#div_encrypted')?.classList.contains('vx-disabled'),
    null, { timeout: 10000 });
  for (const id of ['VXMaster', 'VXMaster2']) await page.locator(`input#${id}`).pressSequentially(MASTER);
  await page.locator('button#saveVXRCSettings').click();
  await page.waitForFunction(() => /encrypted/.test(document.querySelector('input#VXMaster')?.getAttribute('novalue') || ''),
    null, { timeout: 10000 });
  await page.locator('button#terminals').click();
  await terminalsListed(page, 12);
  const stored = join(DEMO, 'data', 'keys', `${LOGGED.replaceAll(':', '.')}.vxrcpassword`);
  await remoteControl(LOGGED);
  await typeRemotePassword('vxdemo');
  await display().waitFor({ timeout: 20000 });
  for (let i = 0; !(await stat(stored).then((st) => st.size > 0, () => false)); i++) {
    assert.ok(i < 200, 'the remote-control password is never stored');
    await new Promise((r) => setTimeout(r, 100));
  }
  await closeDisplay();

  await run.close();
  run = await openConsole({ terminals: 24, viewport: SMALL, keep: true });
  page = run.page;
  await terminalsListed(page, 12);
  const master = windowOf('Требуется пароль шифрования паролей');

  const found = [];
  // The stored password: the window, cancelled, and then the window of the password itself, cancelled.
  const reading = async (size) => {
    await remoteControl(LOGGED);
    await master.waitFor({ timeout: 20000 });
    await look(found, `${size} master-password window of a stored password`);
    await centred(found, `${size} master-password window of a stored password`, 'Требуется пароль шифрования паролей');
  };
  await reading('1200×950');
  await master.locator('button#password_cancel').click();
  await master.waitFor({ state: 'detached', timeout: 10000 });
  const remote = windowOf('Пароль для удаленного управления');
  await remote.waitFor({ timeout: 20000 });
  await remote.locator('button#password_cancel').click();
  await remote.waitFor({ state: 'detached', timeout: 10000 });

  // A password to store: the window over the viewer's display, cancelled (nothing stored, the display stays).
  const writing = async (size) => {
    await master.waitFor({ timeout: 20000 });
    await look(found, `${size} master-password window of a password to store`);
    await master.locator('button#password_cancel').click();
    await master.waitFor({ state: 'detached', timeout: 10000 });
    await closeDisplay();
  };
  await remoteControl(OTHER);
  await typeRemotePassword('vxdemo');
  await writing('1200×950');

  await page.setViewportSize(LARGE);
  await page.locator('.vx-win:not(.vx-msgbox) > .vx-title').first().dblclick();
  await page.waitForFunction(([w, h]) => {
    const r = document.querySelector('.vx-win').getBoundingClientRect();
    return r.left === 0 && r.top === 0 && r.width === w && r.height === h;
  }, [LARGE.width, LARGE.height], { timeout: 10000 });
  // The console keeps the password it was given: the viewer starts again at once and the window asks again.
  await remoteControl(OTHER);
  await writing('large');
  await reading('large');
  await master.locator('input#VXMaster').pressSequentially('not the master');
  await master.locator('button#password_ok').click();
  await page.locator('.vx-msgbox').waitFor({ timeout: 10000 });
  await look(found, 'large box of a wrong master password');
  await answerBox(page, /Введен неправильный пароль шифрования паролей/, 'OK');
  await master.waitFor({ timeout: 10000 });
  await master.locator('input#VXMaster').pressSequentially(MASTER);
  await master.locator('button#password_ok').click();
  await display().waitFor({ timeout: 20000 });
  await look(found, 'large display of the remote control');
  await closeDisplay();
  assert.deepEqual(found, []);
});  }
}
