// What several console test files do on the console's page, and where they read what it saved in the demo
// installation.
import assert from 'node:assert/strict';
import { chmod, readFile, readlink, rm, symlink, writeFile } from 'node:fs/promises';
import { join } from 'node:path';
import { DEMO, shellWord } from './consoleDemo.mjs';

// ---------------------------------------------------------------- the terminal list and a terminal's files

// The terminal list shown with at least `count` rows (it stays in the page, hidden, while the utilities are shown).
export async function terminalsListed(page, count) {
  await page.waitForFunction((n) => document.querySelectorAll(
    'widget#terminals_widget:not([hidden]) > vx-option[tlgid]').length >= n, count);
}

// The demo's terminals that announce themselves a few seconds after its start (scripts/demo: four, MACs counted up
// from 02:56:58:00:01:00). The list is sorted, and they go in among the rows already listed, ahead of the rows
// that follow the terminals: a test of the rows' places (the last one, a page down) starts once they are in.
const ANNOUNCED = ['02:56:58:00:01:00', '02:56:58:00:01:01', '02:56:58:00:01:02', '02:56:58:00:01:03'];
export async function terminalsAllListed(page, count) {
  await terminalsListed(page, count);
  await page.waitForFunction((macs) => macs.every((mac) =>
    document.querySelector(`widget#terminals_widget > vx-option[tlgid="${mac}"]`)), ANNOUNCED);
}

export const terminalFolder = (mac) => join(DEMO, 'data', 'terminals', mac.replaceAll(':', '.'));
// "config.vxc" is UTF-16LE behind a byte-order mark.
export const storedConfig = async (mac) =>
  (await readFile(join(terminalFolder(mac), 'config.vxc'))).subarray(2).toString('utf16le');

// Waits until the console has settled (vxMirror.settled): it has answered every event the page sent (clicks,
// typed text), nothing they set off waits in its queue, every batch it sent is applied and drawn, and no scroll
// or size report of the page is due. What a handler changes, and what it leaves for later in the queue, is on
// the page then; a save that waits shows its window disabled meanwhile.
export async function handled(page, timeout = 60000) {
  await page.evaluate((ms) => window.vxMirror.settled(ms), timeout);
}

// Waits until the button is enabled (on) or disabled.
export async function lit(page, id, on) {
  await page.waitForFunction(([which, want]) => {
    const b = document.querySelector(`button#${which}`);
    return b && b.disabled === !want;
  }, [id, on]);
}

// ---------------------------------------------------------------- the console's own log

// The INTERNAL ERROR lines of the demo's vxc.log, less those matching one of `expected` (faults the calling test
// causes on purpose).
export async function internalErrors(expected = []) {
  const text = await readFile(join(DEMO, 'data', 'logs', 'vxc.log'), 'utf8').catch(() => '');
  return text.split(/\r?\n/).filter((l) => l.includes('INTERNAL ERROR') && !expected.some((p) => p.test(l)));
}

// Fails on any INTERNAL ERROR in vxc.log that the test did not cause on purpose.
export async function noInternalErrors(expected = []) {
  assert.deepEqual(await internalErrors(expected), [], 'vxc.log reports an INTERNAL ERROR');
}

// ---------------------------------------------------------------- the log view

// The lines the log view draws, as text.
export const logViewText = (page) => page.evaluate(() => {
  const layer = document.querySelector('widget[type="logview" i] > .vx-paint');
  return layer ? [...layer.querySelectorAll('.vx-run')].map((r) => r.textContent).join('\n') : '';
});

// Waits until the lines the log view draws match the pattern.
export const waitForLogView = (page, pattern, timeout) => page.waitForFunction((source) => {
  const layer = document.querySelector('widget[type="logview" i] > .vx-paint');
  return !!layer && new RegExp(source).test([...layer.querySelectorAll('.vx-run')].map((r) => r.textContent).join('\n'));
}, pattern.source, { timeout });

// Waits until the log view is back at its last line: the one seen before (`last`), or one the services added
// since, with the scrollbar at its end.
export const waitForLogEnd = (page, last, timeout = 10000) => page.waitForFunction((was) => {
  const runs = [...document.querySelectorAll('widget[type="logview" i] > .vx-paint .vx-run')].map((r) => r.textContent);
  const bar = document.querySelector('widget#log_scrollbar');
  const value = (name) => Number(bar?.getAttribute(name));
  return runs.length > 0 && runs[0] !== '' &&
    (runs[0] === was || (bar && value('value') + value('page') >= value('max') && value('max') > 0));
}, last, { timeout });

// ---------------------------------------------------------------- steps both browsers' drivers can take

// What the files that run in Chromium and Firefox alike use to reach an element: only evaluate, waitForFunction and
// the pointer at a point, which both drivers have. pageOf() gives the page, set once the file's console is open.
export function pointerSteps(pageOf) {
  // The element's box in the tab, scrolled into view.
  const box = (selector) => pageOf().evaluate((s) => {
    const el = document.querySelector(s);
    if (!el) return null;
    el.scrollIntoView({ block: 'nearest', inline: 'nearest' });
    const r = el.getBoundingClientRect();
    return { left: r.left, top: r.top, right: r.right, bottom: r.bottom, width: r.width, height: r.height };
  }, selector);
  const shows = (selector, timeout = 20000) => pageOf().waitForFunction((s) => {
    const el = document.querySelector(s);
    return !!el && el.getClientRects().length > 0;
  }, selector, { timeout });
  const gone = (selector) => pageOf().waitForFunction((s) => !document.querySelector(s), selector, { timeout: 20000 });
  // A press of the pointer on the element, at its middle or at (dx, dy) from its top left corner; then, unless
  // `settle` is false (a press given while the console works), the wait until the console has settled.
  async function clickOn(selector, { button = 'left', dx, dy, settle = true } = {}) {
    await shows(selector);
    const b = await box(selector);
    const at = { x: b.left + (dx ?? b.width / 2), y: b.top + (dy ?? b.height / 2) };
    await pageOf().mouse.click(at.x, at.y, { button });
    if (settle) await handled(pageOf());
    return at;
  }
  return { box, shows, gone, clickOn };
}

// ---------------------------------------------------------------- the utilities pane

export async function openUtilitiesPane(page) {
  await page.locator('button#tools').click();
  await page.waitForSelector('widget#utility_widget');
}

// Opens a page of the utilities pane and waits for its header.
export async function openUtility(page, id, title) {
  await page.locator(`widget#utility_widget vx-option#${id}`).click();
  await page.waitForFunction((t) => document.querySelector('.utility_header')?.textContent === t, title);
}

// ---------------------------------------------------------------- the boot media wizards

export const wizardWindow = (page, title) =>
  page.locator('.vx-win', { has: page.locator('.vx-caption', { hasText: title }) });

export async function panelShows(page, kind) {
  await page.waitForFunction((k) => {
    const tab = document.querySelector(`div[panel="panel-wizard${k}"]`);
    return tab && tab.hasAttribute('selected');
  }, kind);
}

// Answers the next message box, whose text must match the pattern, with the button; returns the box's text.
export async function answerBox(page, pattern, button) {
  const box = page.locator('.vx-msgbox');
  await box.waitFor();
  const text = await box.locator('.vx-box-text').textContent();
  assert.match(text, pattern);
  await box.locator('button', { hasText: button }).click();
  await box.waitFor({ state: 'detached' });
  return text;
}

// The boot CD page's "generatecd": the image written to `image` through the save dialog. Returns the box that says
// it is made (still open).
export async function generateCdImage(page, image) {
  await page.locator('button#generatecd').click();
  const dialog = page.locator('.vx-win', { has: page.locator('.vx-file-ok') });
  await dialog.waitFor({ timeout: 20000 });
  await dialog.locator('input').last().fill(image);
  await dialog.locator('.vx-file-ok').click();
  const done = page.locator('.vx-msgbox', { hasText: 'Образ компакт-диска сформирован и записан в файл' });
  await done.waitFor({ timeout: 120000 });
  return done;
}

// ---------------------------------------------------------------- the image tool

// The image tool of the demo's bin folder wrapped: `started` is made once it runs; it then sleeps `seconds`, or,
// without them, goes on only once `gate` is made (or after two minutes), so that what a test gives meanwhile is
// given while it runs, however slow the machine. `restore` puts the link back.
export async function wrapImageTool({ seconds = 0 } = {}) {
  const tool = join(DEMO, 'programs', 'bin', 'mkisofs');
  const target = await readlink(tool);
  const started = join(DEMO, 'mkisofs-started');
  const gate = join(DEMO, 'mkisofs-go');
  await rm(gate, { force: true });
  const wait = seconds ? `sleep ${seconds}\n` : `i=0\nwhile [ ! -e ${shellWord(gate)} ] && [ $i -lt 1200 ]; do\n` +
    '  sleep 0.1\n  i=$((i + 1))\ndone\n';
  await rm(tool);
  await writeFile(tool, `#!/bin/sh\ntouch ${shellWord(started)}\n${wait}exec ${shellWord(target)} "$@"\n`);
  await chmod(tool, 0o755);
  const restore = async () => {
    await rm(tool, { force: true });
    await symlink(target, tool);
    await rm(gate, { force: true });
  };
  return { started, gate, restore };
}
