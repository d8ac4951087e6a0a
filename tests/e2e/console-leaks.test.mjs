// Windows opened and closed again and again on the real console leave nothing behind in the page: after a forced
// collection (through the DevTools protocol), the page's event listeners and nodes are where they were before, for
// every kind of window: dialogs, message boxes, the file dialog, wizards and menus.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { consoleForTests } from './consoleDemo.mjs';
import { handled, openUtilitiesPane, openUtility, terminalsAllListed } from './consolePages.mjs';

let page;
let cdp;

consoleForTests({ terminals: 12 }, async (opened) => {
  page = opened.page;
  await terminalsAllListed(page, 12);
  cdp = await page.context().newCDPSession(page);
});

// A leak grows with every round: a listener or a few nodes left by each opening show in three rounds as in twenty.
const ROUNDS = 3;
// What one window's first opening may leave for good (a sheet kept for the next opening, a scrollbar's track made
// once, a text node that a hello's batch split differently): far below one window's worth of either. The nodes'
// is two a round, so that a window that leaves three nodes a round fails, whatever the number of rounds; a
// listener a round is past the listeners' in the third round.
const SLACK = { listeners: 2, nodes: 2 * ROUNDS };

const dialog = (title) => page.locator('.vx-win', { has: page.locator('.vx-caption', { hasText: title }) });
const shownTerminal = () => page.locator('div#main_tabs').getAttribute('tlgid');

// The page's listeners and nodes once the console has settled, the windows closed last have left the page (they
// linger a while for a screen reader), and everything unreachable is collected.
async function reading() {
  await handled(page);
  await page.evaluate(() => window.vxMirror.letGoLingering());
  await cdp.send('HeapProfiler.collectGarbage');
  await cdp.send('HeapProfiler.collectGarbage');
  const { nodes, jsEventListeners } = await cdp.send('Memory.getDOMCounters');
  return { listeners: jsEventListeners, nodes };
}
const same = (a, b) => a.listeners === b.listeners && a.nodes === b.nodes;
// The counts once they hold still. On a busy machine a reading has counted now and then 16 nodes and a listener
// more that a later one no longer had: elements of a closed window the browser still held for a step of its own
// (the element last under the pointer is let go once the browser looks again where the pointer is). So the
// pointer is moved to the page's corner, away from the windows, and the counts are read until two readings agree.
async function counts() {
  await page.mouse.move(1, 1);
  let last = await reading();
  for (let i = 0; i < 20; i++) {
    const now = await reading();
    if (same(now, last)) return now;
    console.log(`the counts moved between two readings: ${JSON.stringify(last)}, then ${JSON.stringify(now)}`);
    last = now;
  }
  return last;
}

async function closedBy(shown, close) {
  await shown.waitFor();
  await handled(page);
  await close();
  await shown.waitFor({ state: 'detached' });
  await handled(page);
}

// Each kind of window: where it is opened from (once, before its rounds), and one opening and closing.
const KINDS = [
  {
    what: 'the add dialog, cancelled',
    round: async () => {
      await page.locator('button#add_terminal').click();
      const add = dialog('Добавить терминал');
      await closedBy(add, () => add.locator('button#addTerminal_cancel').click());
    },
  },
  {
    what: 'the find dialog, cancelled',
    round: async () => {
      await page.locator('button#find_terminal').click();
      const find = dialog('Найти терминал');
      await closedBy(find, () => find.locator('button#findTerminal_cancel').click());
    },
  },
  {
    what: 'the find dialog, closed by Esc',
    round: async () => {
      await page.locator('button#find_terminal').click();
      const find = dialog('Найти терминал');
      await closedBy(find, () => page.keyboard.press('Escape'));
    },
  },
  {
    what: "the terminal list's menu, closed by Esc",
    round: async () => {
      const rows = page.locator('widget#terminals_widget > vx-option[tlgid]');
      await rows.nth(2).click({ button: 'right' });
      const menu = page.locator('menu#list_context.vx-popup-open');
      await closedBy(menu, () => page.keyboard.press('Escape'));
    },
  },
  {
    what: 'the boot USB wizard, closed by its close box',
    round: async () => {
      await page.locator('button#BOOT_USB').click();
      const wizard = dialog('Загрузочный USB диск для x86 и x64 (UEFI)');
      await closedBy(wizard, () => wizard.locator('.vx-close').click());
    },
  },
  {
    what: "a message box: the question before a terminal's log is saved, answered",
    before: async () => {
      // ws-0005's log holds the demo TFTP service's lines.
      const mac = '00:1A:2B:00:00:05';
      await page.locator(`vx-option[tlgid="${mac}"]`).click();
      await page.waitForFunction((m) => document.querySelector('div#main_tabs')?.getAttribute('tlgid') === m, mac);
      await page.locator('div[panel="panel-logs"]').click();
      await page.locator('button#terminals_logSave').waitFor({ state: 'visible' });
      assert.equal(await shownTerminal(), mac);
    },
    round: async () => {
      await page.locator('button#terminals_logSave').click();
      const box = page.locator('.vx-msgbox', { hasText: 'Перед сохранением лога терминала' });
      await closedBy(box, () => box.locator('button', { hasText: 'Да' }).click());
    },
  },
  {
    // Not a window, but the log window's drawing: each page that shows a log has its own element for it.
    what: "two service pages in turn, each log turned back and to its end",
    before: async () => {
      await openUtilitiesPane(page);
    },
    round: async () => {
      for (const [id, title] of [['tftpservice', 'Служба TFTP'], ['dhcpservice', 'Служба DHCP']]) {
        await openUtility(page, id, title);
        await page.locator('widget[type="logview" i] > .vx-paint').waitFor();
        await handled(page);
        await page.locator('widget[type="logview" i]').hover();
        await page.mouse.wheel(0, -100);
        await handled(page);
        await page.locator('button#service_logEnd').click();
        await handled(page);
      }
    },
  },
  {
    what: "the file dialog: a service's log saved, cancelled",
    before: async () => {
      await openUtility(page, 'tftpservice', 'Служба TFTP');
    },
    round: async () => {
      await page.locator('button#service_logSave').click();
      const files = page.locator('.vx-filedlg');
      await closedBy(files, () => files.locator('button', { hasText: 'Отмена' }).click());
    },
    after: async () => {
      await page.locator('button#terminals').click();
      await handled(page);
    },
  },
];

for (const kind of KINDS) {
  test(`${kind.what} ${ROUNDS} times leaves the page's listeners and nodes where they were`, async () => {
    await kind.before?.();
    // A first round makes what stays for every later one (a window's style sheet, a skin file fetched).
    await kind.round();
    const before = await counts();
    for (let i = 0; i < ROUNDS; ++i) await kind.round();
    let after = await counts();
    const over = () => after.listeners - before.listeners > SLACK.listeners || after.nodes - before.nodes > SLACK.nodes;
    // What the browser still held goes within a few readings; a leak stays.
    for (let i = 0; i < 10 && over(); i++) {
      console.log(`read again, past the allowance: ${JSON.stringify(after)}`);
      after = await reading();
    }
    await kind.after?.();
    const grown = { listeners: after.listeners - before.listeners, nodes: after.nodes - before.nodes };
    console.log(`${kind.what}: ${JSON.stringify(before)} -> ${JSON.stringify(after)}`);
    assert.ok(grown.listeners <= SLACK.listeners && grown.nodes <= SLACK.nodes,
      `${kind.what}, ${ROUNDS} times: ${JSON.stringify(before)} before, ${JSON.stringify(after)} after`);
  });
}
