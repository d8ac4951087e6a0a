// A list too long for one batch on the real console: a page loaded, a second tab and a reload each get every
// row once, and a tab that already holds the list gets none of the rows another tab is sent.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { consoleForTests } from './consoleDemo.mjs';
import { handled, openUtilitiesPane, openUtility, terminalsAllListed, terminalsListed } from './consolePages.mjs';

let page;
let context;
// More rows than the console sends with the page: the rest comes in later batches.
const LONG = 240;

consoleForTests({ terminals: 300 }, async (opened) => {
  ({ page, context } = opened);
  await terminalsAllListed(page, LONG);
});

const rows = (tab) => tab.evaluate(() =>
  [...document.querySelectorAll('widget#terminals_widget > vx-option[tlgid]')].map((r) => r.getAttribute('tlgid')));

// Both tabs list the same terminals, each once, once the console has settled for both. A terminal of the demo
// that announces itself between the two looks changes the list again: the tabs are looked at once more then.
async function sameRowsOnce(a, b) {
  let last = [];
  for (let i = 0; i < 20; ++i) {
    await handled(a);
    await handled(b);
    last = [await rows(a), await rows(b)];
    if (last[0].length >= LONG && last[0].join() === last[1].join()) break;
  }
  for (const list of last) {
    assert.ok(list.length >= LONG, `only ${list.length} rows`);
    assert.equal(new Set(list).size, list.length, 'a row listed twice');
  }
  assert.deepEqual(last[1], last[0]);
}

test('a second tab gets the whole list, and the first one no row of it again', async () => {
  const other = await context.newPage();
  await other.goto(await page.evaluate(() => window.vxMirror.newAddress()));
  await terminalsListed(other, LONG);
  await sameRowsOnce(page, other);
  // The first tab reloaded: its new page gets the list whole, the second tab nothing of it.
  await page.reload();
  await terminalsListed(page, LONG);
  await sameRowsOnce(page, other);
  await other.close();
});

test('a reloaded page is drawn with its first rows before its list is whole', async () => {
  // Each frame notes how many rows the page held when it was drawn (until the list is whole).
  await page.addInitScript((sel) => {
    window.vxFrames = [];
    const look = () => {
      const n = document.querySelectorAll(sel).length;
      if (n) window.vxFrames.push(n);
      if (n < 240) requestAnimationFrame(look);
    };
    requestAnimationFrame(look);
  }, 'widget#terminals_widget > vx-option[tlgid]');
  await page.reload();
  await terminalsListed(page, LONG);
  const frames = await page.evaluate(() => window.vxFrames);
  assert.ok(frames.length > 0 && frames[0] < LONG, `the first frame with rows held ${frames[0]} of them: ${frames}`);
});

test('the list shown again after the tools shows its current row, and every scrollbar is placed at its value', async () => {
  // The list scrolled to its end: back from the tools, the console chooses a row and has it shown. The page
  // measures (a row shown, a scrollbar's size) once the browser has laid out what the batch changed.
  await page.locator('widget#terminals_widget').evaluate((w) => { w.scrollTop = w.scrollHeight; });
  await openUtilitiesPane(page);
  await page.locator('button#terminals').click();
  await terminalsListed(page, LONG);
  const placed = () => page.evaluate(() => {
    const list = document.querySelector('widget#terminals_widget');
    const current = list.querySelector(':scope > vx-option.vx-current');
    const view = list.getBoundingClientRect();
    const row = current?.getBoundingClientRect();
    const bars = [...document.querySelectorAll('widget.vx-scrollbar')].map((bar) => {
      const num = (name, d) => (bar.hasAttribute(name) && Number.isFinite(Number(bar.getAttribute(name))) ? Number(bar.getAttribute(name)) : d);
      const min = num('min', 0); const max = Math.max(min, num('max', 100)); const page = Math.max(1, num('page', 10));
      const value = Math.min(max, Math.max(min, num('value', min)));
      const unit = Math.max(1, bar.clientHeight / page);
      const track = bar.querySelector(':scope > .vx-sb');
      return { id: bar.id, track: track ? track.style.height : null, want: `${Math.round((max - min + page) * unit)}px`,
        top: Math.round(bar.scrollTop), wantTop: Math.min(Math.round((value - min) * unit), bar.scrollHeight - bar.clientHeight) };
    });
    return { current: current?.getAttribute('tlgid') ?? null, shown: !!row && row.top >= view.top - 1 && row.bottom <= view.bottom + 1,
      scrolled: list.scrollTop, bars };
  });
  await handled(page);
  const state = await placed();
  assert.ok(state.current, 'no current row');
  assert.ok(state.shown, `the current row ${state.current} is out of view (the list scrolled to ${state.scrolled})`);
  assert.ok(state.bars.length > 0, 'no scrollbar widget in the page');
  for (const b of state.bars) {
    assert.equal(b.track, b.want, `${b.id}: the track`);
    assert.ok(Math.abs(b.top - b.wantTop) <= 1, `${b.id}: at ${b.top}, not ${b.wantTop}`);
  }
});

test('the ignore list\'s lists of every terminal scroll in their own boxes: the buttons beside and below stay in view', async () => {
  await openUtilitiesPane(page);
  await openUtility(page, 'ignorelist', 'Список терминалов, игнорируемых службой ZAZODI');
  await page.waitForFunction((n) => document.querySelectorAll('widget#notIgnoredList > vx-option').length >= n, LONG);
  const seen = await page.evaluate(() => {
    const fill = document.querySelector('#utility_fill').getBoundingClientRect();
    const list = document.querySelector('widget#notIgnoredList');
    const inView = (sel) => {
      const r = document.querySelector(sel).getBoundingClientRect();
      return r.height > 0 && r.top >= fill.top && r.bottom <= fill.bottom;
    };
    return { scrolls: list.scrollHeight > list.clientHeight + 1, height: Math.round(list.getBoundingClientRect().height),
      buttons: ['button#addFromList', 'button#removeFromList', 'button#saveIgnoreList', 'button#restoreIgnoreList'].filter((b) => !inView(b)) };
  });
  assert.ok(seen.scrolls, `the list does not scroll in its box (${seen.height} px tall)`);
  assert.deepEqual(seen.buttons, [], 'buttons out of view');
  await page.locator('button#terminals').click();
  await terminalsListed(page, LONG);
});

test('End shows the last row, also when the rows out of view have grown since they were last drawn', async (t) => {
  // The browser lays out the rows of a long list that are out of view with the height they were last drawn
  // with (or an estimate) until it draws them again, and a row's content can change meanwhile (a terminal
  // that announces itself). Here every row grows beyond any height it was drawn with: the rows the scroll to
  // the end brings into view grow once drawn, and push the last one down.
  const list = page.locator('widget#terminals_widget');
  const grow = (height) => list.evaluate((w, h) => { for (const row of w.children) row.style.lineHeight = h; }, height);
  t.after(() => grow(''));
  await list.evaluate((w) => { w.scrollTop = 0; });
  await list.locator(':scope > vx-option[tlgid]').first().click();
  await handled(page);
  await grow('80px');
  await page.keyboard.press('End');
  await handled(page);
  const seen = await list.evaluate((w) => {
    const rows = [...w.querySelectorAll(':scope > vx-option')];
    const at = rows.findIndex((r) => r.classList.contains('vx-current'));
    const view = w.getBoundingClientRect();
    const row = rows[at]?.getBoundingClientRect();
    return { at, count: rows.length, rowTop: row?.top, rowBottom: row?.bottom, viewTop: view.top, viewBottom: view.bottom };
  });
  assert.equal(seen.at, seen.count - 1, 'End makes the last row current');
  assert.ok(seen.rowTop >= seen.viewTop - 1 && seen.rowBottom <= seen.viewBottom + 1, `the last row is out of view: ${JSON.stringify(seen)}`);
});
