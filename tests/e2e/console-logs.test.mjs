// The log pane of a terminal in the real console started as the demo starts it: restart, shutdown and
// Wake-on-LAN reach the simulated terminal, the confirmation lines appear in the drawn log, the wheel and the
// scrollbar move the log, the log saves as a UTF-16 file, replacing a saved one only after the question, a
// restart from the versions page reaches the log that is not on screen then, and a service page's log scrolls by
// the wheel as a terminal's does and stays where the user left it while lines come.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { readFile, rm, writeFile } from 'node:fs/promises';
import { join } from 'node:path';
import { BUILD, DEMO, consoleForTests } from './consoleDemo.mjs';
import { answerBox, handled, logViewText, openUtilitiesPane, openUtility, waitForLogEnd, waitForLogView } from './consolePages.mjs';

let page;

const logText = () => logViewText(page);
const waitForLog = (pattern, timeout = 60000) => waitForLogView(page, pattern, timeout);
const fileText = async (name) => readFile(join(DEMO, name), 'utf8').catch(() => '');
async function waitForFile(name, pattern, timeout = 60000) {
  const end = Date.now() + timeout;
  for (;;) {
    const text = await fileText(name);
    if (pattern.test(text)) return text;
    if (Date.now() > end) throw new Error(`${name} never matched ${pattern}: ${text}`);
    await new Promise((r) => setTimeout(r, 200));
  }
}
const bottomLine = async () => {
  const lines = (await logText()).split('\n').filter((l) => l.trim());
  return lines[0] || '';
};

// Selects a terminal that answers commands and shows its log pane; returns its MAC. The demo's terminals answer
// from 192.0.2.2, where the simulated terminal takes commands on TCP 514.
async function openAnsweringTerminalLogs() {
  const row = page.locator('widget#terminals_widget > vx-option[tlgid]', { hasText: '192.0.2.2' }).first();
  await row.waitFor({ timeout: 40000 });
  const mac = await row.getAttribute('tlgid');
  await row.click();
  await page.waitForSelector(`div#main_tabs[tlgid="${mac}"]`, { timeout: 10000 });
  await page.locator('div[panel="panel-logs"]').click();
  await page.waitForSelector('button#reboot_terminal', { state: 'visible', timeout: 10000 });
  return mac;
}

consoleForTests({}, async (opened) => {
  page = opened.page;
});

test('a terminal restarted from the versions page logs its line without a paint error, shown on return', async () => {
  const mac = await openAnsweringTerminalLogs();
  const errors = async () => (await fileText('data/logs/vxc.log')).split('\n')
    .filter((l) => /logviewControl|logging \(/.test(l) && /INTERNAL ERROR/.test(l));
  const before = await errors();
  const restartLines = async () => (await logText()).split('\n').filter((l) => /Терминал сейчас будет перегружен/.test(l)).length;
  const drawnBefore = await restartLines();
  await rm(join(DEMO, 'terminal-commands.txt'), { force: true });
  await openUtilitiesPane(page);
  await openUtility(page, 'versions', 'Версии терминалов');
  const tick = page.locator(`table#terminalsVersions_list button#versionTerminal[tlgid="${mac}"]`);
  await tick.click();
  await page.locator('button#restartChangedVersions').click();
  await handled(page);
  await page.locator('button#changeToVersion').click();
  await answerBox(page, /^Установить на 1 терминале версию /, 'OK');
  await waitForFile('terminal-commands.txt', /^restart$/m);
  // Back on the terminal's log: the restart's line is drawn, and no paint went wrong while the log was away.
  await page.locator('button#terminals').click();
  const back = page.locator(`widget#terminals_widget:not([hidden]) > vx-option[tlgid="${mac}"]`);
  await back.waitFor({ timeout: 10000 });
  await back.click();
  await page.waitForSelector(`div#main_tabs[tlgid="${mac}"]`, { timeout: 10000 });
  await page.locator('div[panel="panel-logs"]').click();
  for (let i = 0; i < 600 && (await restartLines()) <= drawnBefore; ++i) await page.waitForTimeout(100);
  assert.ok((await restartLines()) > drawnBefore, await logText());
  assert.deepEqual(await errors(), before);
});

test('a terminal restarted and shut down from its log pane confirms in its log', async () => {
  const mac = await openAnsweringTerminalLogs();
  await rm(join(DEMO, 'terminal-commands.txt'), { force: true });

  await page.locator('button#reboot_terminal').click();
  await waitForLog(/\[vxc\.exe\] Терминал сейчас будет перегружен\./);
  await waitForFile('terminal-commands.txt', /^restart$/m);
  // Each line drawn now is marked on its element with its text and place; the restart's line is the newest of
  // them that says so (a restart line that comes later, as one did under load, is not the one followed).
  const runs = 'widget[type="logview" i] > .vx-paint > .vx-run';
  const restartLine = await page.evaluate((sel) => {
    for (const r of document.querySelectorAll(sel)) r.vxMark = { t: r.textContent, top: r.style.top };
    return [...document.querySelectorAll(sel)].find((run) => /перегружен/.test(run.textContent))?.textContent;
  }, runs);
  await page.locator('button#shutdown_terminal').click();
  await waitForLog(/\[vxc\.exe\] Терминал сейчас будет выключен\./);
  await waitForFile('terminal-commands.txt', /^shutdown$/m);
  // The confirmation is the newest line: drawn at the bottom.
  assert.match(await bottomLine(), /выключен/);
  // The lines drawn before moved up, each in its own element (their text was not written and laid out anew).
  const restart = await page.evaluate(([sel, text]) => {
    const r = [...document.querySelectorAll(sel)].find((run) => run.textContent === text);
    return r && { t: r.textContent, top: r.style.top, mark: r.vxMark || null };
  }, [runs, restartLine]);
  assert.ok(restart && restart.mark, JSON.stringify(restart));
  assert.equal(restart.mark.t, restart.t);
  assert.ok(parseFloat(restart.top) < parseFloat(restart.mark.top), JSON.stringify(restart));
  await page.screenshot({ path: join(BUILD, 'e2e-console-log-pane.png') });
});

test('Wake On Lan sends the magic packet to the port typed, and a wrong port sends nothing', async () => {
  const mac = await page.locator('div#main_tabs').getAttribute('tlgid');
  await rm(join(DEMO, 'wake-on-lan.txt'), { force: true });
  await page.locator('input#WOL_port').fill('9');
  await page.locator('button#WOL').click();
  await waitForFile('wake-on-lan.txt', new RegExp(`^ok ${mac} from 192\\.0\\.2\\.1 `, 'm'));
  await page.locator('input#WOL_port').fill('99999');
  await page.locator('button#WOL').click();
  const box = page.locator('.vx-msgbox');
  await box.waitFor({ timeout: 10000 });
  assert.match(await box.textContent(), /от 1 до 65535/);
  await box.locator('button').first().click();
  await box.waitFor({ state: 'detached', timeout: 10000 });
  const lines = (await fileText('wake-on-lan.txt')).trim().split('\n');
  assert.equal(lines.length, 1, lines.join('\n'));
});

test('the wheel and the scrollbar move the log, and the end button goes back to the last line', async () => {
  // The simulated TFTP service sent about eighty lines naming ws-0005 by its MAC, more than the view shows.
  // A service's line joins a terminal's log without a repaint: choosing the terminal anew draws it.
  const mac = '00:1A:2B:00:00:05';
  await page.locator('widget#terminals_widget > vx-option[tlgid]').first().click();
  await page.locator(`vx-option[tlgid="${mac}"]`).click();
  await page.waitForSelector(`div#main_tabs[tlgid="${mac}"]`, { timeout: 10000 });
  await page.locator('div[panel="panel-logs"]').click();
  await waitForLog(/sent block \d+ of varnex\.pxe/);
  const last = await bottomLine();
  const view = page.locator('widget[type="logview" i]');
  await view.hover();
  await page.mouse.wheel(0, -300);
  await page.waitForFunction((was) => {
    const runs = [...document.querySelectorAll('widget[type="logview" i] > .vx-paint .vx-run')].map((r) => r.textContent);
    return runs.length && runs[0] !== was;
  }, last, { timeout: 10000 });
  const afterWheel = await bottomLine();
  assert.notEqual(afterWheel, last);
  // The scrollbar follows the view; dragging it to the top shows the first lines.
  const bar = page.locator('widget#log_scrollbar');
  await page.waitForFunction(() => Number(document.querySelector('widget#log_scrollbar')?.getAttribute('max')) > 0,
    null, { timeout: 10000 });
  // Dragged to the top, the view shows the first lines. A page timer set after the drag's own ones runs after
  // them: once it ran, the page has told all it tells of the drag.
  await bar.evaluate((el) => {
    window.vxDragTold = new Promise((told) => el.addEventListener('scroll', () => setTimeout(told, 150), { once: true }));
    el.scrollTop = 0;
  });
  await waitForLog(/RRQ varnex\.pxe/);
  await page.locator('button#terminals_logEnd').click();
  // Back at the last line: the one seen before, or one the services added since (the scrollbar is at its end).
  const atEnd = () => waitForLogEnd(page, last);
  await atEnd();
  // Nothing the page tells of the drag later takes the view back up.
  await page.evaluate(() => window.vxDragTold);
  await handled(page);
  await atEnd();
});

test('a turn of the wheel shows its page in the frame of the turn, and the console then draws the same', async () => {
  // Still ws-0005's log at its last line. The page draws a turn from what the console's last paint sent with it:
  // looked at as the turn's event leaves the page (before the console has it), the view has moved already.
  const view = page.locator('widget[type="logview" i]');
  await view.hover();
  await handled(page);
  const last = await bottomLine();
  const turns = [
    { deltaY: -100, moved: (drawn) => drawn[0]?.t.trim() && drawn[0].t !== last, back: 'a page up' },
    // Back at the end: a line the services added since would be drawn by the console's paint, not by the turn.
    { deltaY: 100, moved: (drawn) => drawn[0]?.t === last, back: 'the last line', mayGrow: true },
  ];
  for (const turn of turns) {
    await page.evaluate(async () => {
      // Once the frame after the console's last paint is drawn, the turns stand drawn in the hidden layers.
      await new Promise((drawn) => requestAnimationFrame(() => setTimeout(drawn, 0)));
      const layers = 'widget[type="logview" i] > :is(.vx-paint, .vx-paint-ahead)';
      window.vxDrawn = () => [...document.querySelectorAll('widget[type="logview" i] > .vx-paint > .vx-run')]
        .map((r) => ({ t: r.textContent, top: r.style.top }));
      const hidden = [...document.querySelectorAll('widget[type="logview" i] > .vx-paint-ahead')];
      const seenLayers = () => [...document.querySelectorAll(layers)].map((l) => ({ shown: l.classList.contains('vx-paint'),
        visible: l.checkVisibility({ visibilityProperty: true }), before: hidden.includes(l) ? 'hidden' : 'shown' }));
      // After the page's own handler (on the log view), in the same dispatch; and the frame that shows the turn.
      let heardAt = 0;
      addEventListener('wheel', () => { heardAt = performance.now(); }, { once: true, capture: true });
      window.vxTurn = new Promise((seen) => addEventListener('wheel', () => {
        const at = { drawn: window.vxDrawn(), answered: window.vxMirror.acked >= window.vxMirror.sent,
          layers: seenLayers(), heardAt };
        requestAnimationFrame(() => { at.frameAt = performance.now(); seen(at); });
      }, { once: true }));
      // When each request of the page's events to the console began.
      if (!window.vxInputStarts) {
        window.vxInputStarts = [];
        new PerformanceObserver((list) => {
          for (const e of list.getEntries()) if (new URL(e.name).pathname === '/input') window.vxInputStarts.push(e.startTime);
        }).observe({ type: 'resource' });
      }
    });
    // Every request before the turn is done.
    await page.evaluate(() => window.vxMirror.flush());
    await page.mouse.wheel(0, turn.deltaY);
    const seen = await page.evaluate(() => window.vxTurn);
    assert.equal(seen.answered, false);
    assert.ok(turn.moved(seen.drawn), `the turn to ${turn.back} is drawn at once: ${JSON.stringify(seen.drawn.slice(0, 3))}`);
    // The turn shows a layer that held its page, laid out, before the turn; one layer alone is seen.
    assert.deepEqual(seen.layers.filter((l) => l.visible), [{ shown: true, visible: true, before: 'hidden' }],
      JSON.stringify(seen.layers));
    await handled(page);
    // The turn's request is made once that frame is drawn, not in its time (the turn was shown without it).
    const sentAt = await page.waitForFunction((heard) => window.vxInputStarts.find((t) => t >= heard), seen.heardAt)
      .then((h) => h.jsonValue());
    assert.ok(sentAt >= seen.frameAt, `the turn's request began ${(seen.frameAt - sentAt).toFixed(1)} ms before the frame that shows it`);
    const after = await page.evaluate(() => window.vxDrawn());
    if (!turn.mayGrow || after[0].t === last) assert.deepEqual(after, seen.drawn);
  }
  // Pages up, then the end button: the page shows the end at once too, from the layer that held it (the one a turn
  // down shows, one page up; a layer of its own, further up), and the click's request goes after that frame.
  for (const pages of [1, 3]) {
    await view.hover();
    for (let i = 0; i < pages; ++i) {
      await page.mouse.wheel(0, -100);
      await handled(page);
    }
    await page.evaluate(async () => {
      await new Promise((drawn) => requestAnimationFrame(() => setTimeout(drawn, 0)));
      const host = document.querySelector('widget[type="logview" i]');
      const hidden = [...host.querySelectorAll(':scope > .vx-paint-ahead')];
      let heardAt = 0;
      addEventListener('pointerup', () => { heardAt = performance.now(); }, { once: true, capture: true });
      window.vxEnd = new Promise((seen) => addEventListener('click', () => {
        const end = host.vxPaint.end || [];
        const at = { drawn: window.vxDrawn(), answered: window.vxMirror.acked >= window.vxMirror.sent, heardAt,
          end: end.find((r) => r.t !== undefined && r.t.trim())?.t,
          layers: [...host.querySelectorAll(':scope > :is(.vx-paint, .vx-paint-ahead)')]
            .filter((l) => l.checkVisibility({ visibilityProperty: true }))
            .map((l) => (hidden.includes(l) ? 'hidden before' : 'shown before')) };
        requestAnimationFrame(() => { at.frameAt = performance.now(); seen(at); });
      }, { once: true }));
    });
    await page.evaluate(() => window.vxMirror.flush());
    await page.locator('button#terminals_logEnd').click();
    const seen = await page.evaluate(() => window.vxEnd);
    assert.equal(seen.answered, false);
    assert.ok(seen.end, `${pages} page(s) up, the last paint has the end to show`);
    assert.equal(seen.drawn[0]?.t, seen.end, `${pages} page(s) up, the end is drawn at once`);
    assert.deepEqual(seen.layers, ['hidden before'], `${pages} page(s) up: one layer, laid out before the click`);
    await handled(page);
    const sentAt = await page.waitForFunction((heard) => window.vxInputStarts.find((t) => t >= heard), seen.heardAt)
      .then((h) => h.jsonValue());
    assert.ok(sentAt >= seen.frameAt, `the click's request began ${(seen.frameAt - sentAt).toFixed(1)} ms before the frame that shows the end`);
    const after = await page.evaluate(() => window.vxDrawn());
    // The console then draws the same (unless lines came meanwhile).
    if (after[0].t === seen.drawn[0].t) assert.deepEqual(after, seen.drawn);
    await waitForLogEnd(page, last);
  }
});

test('only a drawn window asks the page before a turn of the wheel scrolls; the terminal list scrolls natively', async () => {
  // A wheel listener that may cancel makes the browser ask the page before it scrolls what lies under it.
  const cdp = await page.context().newCDPSession(page);
  try {
    const blocking = async (expression) => {
      const { result } = await cdp.send('Runtime.evaluate', { expression });
      const { listeners } = await cdp.send('DOMDebugger.getEventListeners', { objectId: result.objectId });
      return listeners.filter((l) => /^(wheel|mousewheel)$/.test(l.type) && !l.passive).length;
    };
    assert.equal(await blocking('window'), 0, 'a wheel listener that may cancel on the window');
    assert.equal(await blocking('document'), 0, 'a wheel listener that may cancel on the document');
    assert.equal(await blocking('document.querySelector(\'widget[type="logview" i]\')'), 1);
  } finally {
    await cdp.detach();
  }
  const list = page.locator('widget#terminals_widget');
  await list.hover();
  const top = await list.evaluate((el) => el.scrollTop);
  await page.mouse.wheel(0, 300);
  await page.waitForFunction((was) => document.querySelector('widget#terminals_widget').scrollTop > was, top,
    { timeout: 10000 });
  await page.mouse.wheel(0, -300);
  await page.waitForFunction((was) => document.querySelector('widget#terminals_widget').scrollTop <= was, top,
    { timeout: 10000 });
  await handled(page);
});

test('the log saves as a UTF-16 file after the question and names the support address', async () => {
  await page.locator('button#terminals_logSave').click();
  const question = page.locator('.vx-msgbox');
  await question.waitFor({ timeout: 10000 });
  assert.match(await question.textContent(), /Перед сохранением лога терминала/);
  await question.locator('button', { hasText: /Нет|No/ }).click();
  const dialog = page.locator('.vx-win', { has: page.locator('.vx-file-ok') });
  await dialog.waitFor({ timeout: 10000 });
  const target = join(DEMO, 'saved-terminal-log');
  const name = dialog.locator('input').last();
  await name.fill(target);
  await dialog.locator('.vx-file-ok').click();
  const info = page.locator('.vx-msgbox', { hasText: 'Отправьте этот лог целиком на почту' });
  await info.waitFor({ timeout: 10000 });
  await info.locator('button').first().click();
  const bytes = await readFile(`${target}.txt`);
  assert.equal(bytes[0], 0xff);
  assert.equal(bytes[1], 0xfe);
  const text = bytes.subarray(2).toString('utf16le');
  assert.match(text, /^\[\d\d-\d\d-\d\d-\d\d\d\] /);
  assert.match(text, /\] \[TFTP\] sent block 80 of varnex\.pxe\r\n/);
});

test('saving over a saved log asks first: No brings the dialog back, Yes replaces the file', async () => {
  const target = join(DEMO, 'saved-terminal-log');
  await writeFile(`${target}.txt`, 'the log saved before');
  await page.locator('button#terminals_logSave').click();
  const first = page.locator('.vx-msgbox', { hasText: 'Перед сохранением лога терминала' });
  await first.waitFor({ timeout: 10000 });
  await first.locator('button', { hasText: /Нет|No/ }).click();
  const dialog = page.locator('.vx-win', { has: page.locator('.vx-file-ok') });
  const question = page.locator('.vx-msgbox', { hasText: 'уже существует' });
  const choose = async () => {
    await dialog.waitFor({ timeout: 10000 });
    await dialog.locator('input').last().fill(target);  // the name without ".txt" is saved with it
    await dialog.locator('.vx-file-ok').click();
    await question.waitFor({ timeout: 10000 });
    assert.equal(await question.locator('.vx-caption').textContent(), 'Сохранить лог терминала как...');
    assert.match(await question.locator('.vx-box-text').textContent(), /saved-terminal-log\.txt уже существует\./);
  };
  await choose();
  await question.locator('button', { hasText: 'Нет' }).click();
  await question.waitFor({ state: 'detached' });
  assert.equal((await readFile(`${target}.txt`)).toString(), 'the log saved before');
  await choose();
  await question.locator('button', { hasText: 'Да' }).click();
  const info = page.locator('.vx-msgbox', { hasText: 'Отправьте этот лог целиком на почту' });
  await info.waitFor({ timeout: 10000 });
  await info.locator('button').first().click();
  const bytes = await readFile(`${target}.txt`);
  assert.equal(bytes[0], 0xff);
  assert.equal(bytes[1], 0xfe);
});


// Lines of a boot service's own log (TFTP: sender code 2), sent through the console's log pipe as the services send
// theirs.
function serviceLines(texts) {
  const args = ['log', '--code', '2'];
  for (const t of texts) args.push('--line', t);
  execFileSync(join(BUILD, 'tools/vxsim_service'), args, { env: { ...process.env, VARNEX_RUN: join(DEMO, 'run') },
    stdio: 'ignore' });
}

test("a service page's log scrolled back by the wheel stays where the user left it, also when new lines come", async () => {
  const numbered = (from, to) => Array.from({ length: to - from + 1 }, (_, i) => `service wheel line ${from + i} .`);
  serviceLines(numbered(1, 150));
  await openUtilitiesPane(page);
  await openUtility(page, 'tftpservice', 'Служба TFTP');
  await waitForLog(/service wheel line 150 \./);
  await handled(page);
  // What the view shows, and what the console itself last painted there (the page may show a turn ahead of it).
  const seen = () => page.evaluate(() => {
    const host = document.querySelector('widget[type="logview" i]');
    const texts = (runs) => runs.map((r) => r.t ?? r.textContent).filter((t) => t && t.trim());
    const bar = document.querySelector('widget#log_scrollbar');
    const value = (name) => Number(bar?.getAttribute(name));
    return { drawn: texts([...host.querySelectorAll(':scope > .vx-paint > .vx-run')]), painted: texts(host.vxPaint?.runs || []),
      atEnd: value('value') + value('page') >= value('max'), max: value('max') };
  });
  const view = page.locator('widget[type="logview" i]');
  await view.hover();
  await page.mouse.wheel(0, -100);
  await handled(page);
  const turned = await seen();
  assert.ok(turned.painted.length && !turned.painted.some((t) => / line 150 \./.test(t)),
    `the console painted the log a page up: ${turned.painted.slice(0, 2)}`);
  assert.deepEqual(turned.drawn, turned.painted);
  assert.equal(turned.atEnd, false, 'the scrollbar is off its end');

  // New lines while scrolled back: the view stays on the same lines, the scrollbar's range grows.
  serviceLines(numbered(151, 155));
  await page.waitForFunction((was) => Number(document.querySelector('widget#log_scrollbar')?.getAttribute('max')) > was,
    turned.max, { timeout: 20000 });
  await handled(page);
  const after = await seen();
  assert.deepEqual(after.painted, turned.painted);
  assert.deepEqual(after.drawn, turned.painted);

  // A second turn goes further up; one down comes back; the end button shows the newest line.
  await page.mouse.wheel(0, -100);
  await handled(page);
  const further = await seen();
  assert.notDeepEqual(further.painted, turned.painted);
  await page.mouse.wheel(0, 100);
  await handled(page);
  assert.deepEqual((await seen()).painted, turned.painted);
  await page.locator('button#service_logEnd').click();
  await handled(page);
  // At the end: line 155, or below it a line the demo's own TFTP service logged since.
  assert.equal((await seen()).atEnd, true);
  await waitForLogView(page, /service wheel line 155 \./, 10000);
});
