// The console itself in headless chromium, started the way scripts/demo starts it: a demo installation,
// the console and the simulated terminals in private network namespaces, the page relayed to loopback.
// Runs inside the private network namespace that ./run makes.
import { execFileSync } from 'node:child_process';
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { readFile } from 'node:fs/promises';
import { join } from 'node:path';
import { BUILD, DEMO, consoleForTests } from './consoleDemo.mjs';
import { noInternalErrors, openUtilitiesPane, terminalsListed } from './consolePages.mjs';

let demoExit;
let demo;
let page;

const rows = () => page.locator('widget#terminals_widget > vx-option[tlgid]');

consoleForTests({}, async (opened) => {
  page = opened.page;
  demo = opened.demo;
  demoExit = opened.exit;
});

test('the main window shows the terminals of the installation and those that announce themselves', async () => {
  await page.waitForSelector('.vx-win .vx-caption', { timeout: 20000 });
  assert.match(await page.locator('.vx-win .vx-caption').first().textContent(), /Varnex Zuzove/);
  await page.waitForFunction(() => document.querySelectorAll('widget#terminals_widget > vx-option[tlgid]').length >= 20,
    null, { timeout: 20000 });
  // A terminal that is not in the installation announces itself (the demo sends after a few seconds). Its row
  // may show before its hello does, made by a service's line about it (its address, without a host name): the
  // hello then gives the row its host.
  await page.waitForFunction(() => /new-term/.test(
    document.querySelector('vx-option[tlgid="02:56:58:00:01:00"]')?.textContent || ''), null, { timeout: 40000 });
  const row = page.locator('vx-option[tlgid="02:56:58:00:01:00"]');
  assert.match(await row.textContent(), /new-term/);
  await page.screenshot({ path: join(BUILD, 'e2e-console-terminals.png') });
});

// The demo's console has a server's network: its start (the first request to every terminal included) and the
// first hellos leave nothing in vxc.log that asks for tech support.
test('the console starts without an INTERNAL ERROR in its log', async () => {
  await page.waitForSelector('vx-option[tlgid="02:56:58:00:01:03"]', { timeout: 40000 });
  await noInternalErrors();
});

test('the pictures of a row are drawn from the skin files its markup names', async () => {
  const pictures = await page.evaluate(() => [...document.querySelectorAll('widget#terminals_widget > vx-option[tlgid] img')]
    .slice(0, 6).map((img) => ({ file: img.getAttribute('data-vx-src'), content: getComputedStyle(img).content,
      width: img.getBoundingClientRect().width, height: img.getBoundingClientRect().height })));
  assert.equal(pictures.length, 6);
  for (const p of pictures) {
    assert.match(p.file, /^[\w-]+\.png$/);
    assert.ok(p.content.includes(`/res/${p.file}`), `${p.file}: ${p.content}`);
    assert.ok(p.width > 0 && p.height > 0, `${p.file} is drawn: ${p.width}x${p.height}`);
  }
  // The picture itself came from the console, each file once.
  const loaded = await page.evaluate(() => performance.getEntriesByType('resource').map((e) => new URL(e.name).pathname));
  for (const file of new Set(pictures.map((p) => p.file))) assert.ok(loaded.includes(`/res/${file}`), `${file} loaded`);
});

test('the tools button switches to the utilities and the terminals button back', async () => {
  const box = (sel) => page.locator(sel).evaluate((e) => {
    const r = e.getBoundingClientRect();
    return { left: r.left, top: r.top };
  });
  const listBox = await box('widget#terminals_widget');
  await page.locator('button#tools').click();
  await page.waitForSelector('widget#utility_widget', { timeout: 10000 });
  // The terminal list stays in the page, hidden: it takes no room, none of its rows shows, and the utility list
  // starts where it started.
  assert.deepEqual(await page.locator('widget#terminals_widget').evaluate((w) => {
    const r = w.getBoundingClientRect();
    return { hidden: w.hidden, width: r.width, height: r.height,
      rowShown: !!w.querySelector('vx-option[tlgid]')?.checkVisibility() };
  }), { hidden: true, width: 0, height: 0, rowShown: false });
  assert.deepEqual(await box('widget#utility_widget'), listBox);
  assert.equal(await page.locator('button#add_terminal').count(), 0);
  await page.screenshot({ path: join(BUILD, 'e2e-console-tools.png') });
  await page.locator('button#terminals').click();
  await page.waitForSelector('widget#terminals_widget:not([hidden]) > vx-option[tlgid]', { timeout: 10000 });
  assert.ok(await rows().count() >= 20);
  assert.deepEqual(await box('widget#terminals_widget'), listBox);
  assert.equal(await page.locator('widget#utility_widget').count(), 0);
});

test('back from the tools, the list keeps its rows when none changed and shows a row that changed meanwhile', async () => {
  // The same elements come back (the console and the page keep them aside); a hello of the demo's own
  // terminals can change the list in between, so a few rounds may be needed.
  // The user chose another row before: the list comes back with the first one chosen, as a new list does.
  let kept = false;
  for (let round = 0; round < 4 && !kept; ++round) {
    await page.locator('vx-option[tlgid="00:1A:2B:00:00:05"]').click();
    await page.waitForSelector('div#main_tabs[tlgid="00:1A:2B:00:00:05"]', { timeout: 10000 });
    await page.evaluate(() => {
      for (const r of document.querySelectorAll('widget#terminals_widget > vx-option[tlgid]')) r.vxBefore = true;
    });
    await page.locator('button#tools').click();
    await page.waitForSelector('widget#utility_widget', { timeout: 10000 });
    await page.locator('button#terminals').click();
    await page.waitForSelector('widget#terminals_widget:not([hidden]) > vx-option[tlgid]', { timeout: 10000 });
    kept = await page.evaluate(() => {
      const now = [...document.querySelectorAll('widget#terminals_widget > vx-option[tlgid]')];
      return now.length >= 20 && now.every((r) => r.vxBefore);
    });
  }
  assert.ok(kept, 'the rows were built again every time');
  const first = await rows().first().getAttribute('tlgid');
  await page.waitForSelector(`div#main_tabs[tlgid="${first}"]`, { timeout: 10000 });
  assert.deepEqual(await page.locator('widget#terminals_widget > vx-option.vx-current').evaluateAll(
    (chosen) => chosen.map((r) => r.getAttribute('tlgid'))), [first]);
  // A terminal that does not answer the console's requests says hello under a new host name while the
  // utilities are shown: its folder holds the name before the console's window hears of it, and the click
  // on the terminals button reaches that window after it. Its row is made again in place: the list comes back
  // with the same elements (a new terminal of the demo's own may make it anew, so a few rounds may be needed).
  const mac = '00:1A:2B:00:00:16';
  const row = `widget#terminals_widget > vx-option[tlgid="${mac}"]`;
  let keptWithTheChange = false;
  for (let round = 0; round < 4 && !keptWithTheChange; ++round) {
    const host = `ws-renamed-${round}`;
    await page.evaluate(() => {
      for (const r of document.querySelectorAll('widget#terminals_widget > vx-option[tlgid]')) r.vxBefore = true;
    });
    await page.locator('button#tools').click();
    await page.waitForSelector('widget#utility_widget', { timeout: 10000 });
    execFileSync('ip', ['netns', 'exec', `vxdemo${demo.pid}-t`, join(BUILD, 'tools/vxsim_terminal'), 'send', '--mac', mac,
      '--host', host, '--version', '6.2.79', '--self', '192.0.2.2', '--to', '192.0.2.1'], { stdio: 'ignore' });
    const hostFile = join(DEMO, 'data', 'terminals', mac.replaceAll(':', '.'), 'host');
    for (let i = 0; i < 600 && !(await readFile(hostFile, 'utf8').catch(() => '')).includes(host); ++i) {
      await new Promise((done) => { setTimeout(done, 50); });
    }
    await page.locator('button#terminals').click();
    await page.waitForFunction(([sel, name]) => document.querySelector(`widget#terminals_widget:not([hidden]) > ${sel}`)
      ?.textContent.includes(name), [row.replace('widget#terminals_widget > ', ''), host], { timeout: 10000 });
    keptWithTheChange = await page.evaluate(() => {
      const now = [...document.querySelectorAll('widget#terminals_widget > vx-option[tlgid]')];
      return now.length >= 20 && now.every((r) => r.vxBefore);
    });
  }
  assert.ok(keptWithTheChange, 'the list was built again every time a row changed');
});

test('the list settings menu opens and closes again', async () => {
  await page.locator('button#menu_terminals').click();
  const menu = page.locator('menu.checkmenu');
  await page.waitForFunction(() => {
    const m = document.querySelector('menu.checkmenu');
    return m && m.getBoundingClientRect().height > 0 && m.querySelector('button#showMAC');
  }, null, { timeout: 10000 });
  assert.ok(await menu.locator('select#filter_terminals').count() === 1);
  await page.keyboard.press('Escape');
  // Closed: gone from view (a menu closed with the focus in it stays a while for a screen reader, unseen and
  // letting the pointer through).
  await page.waitForFunction(() => {
    const m = document.querySelector('menu.checkmenu');
    if (!m || m.getBoundingClientRect().height === 0) return true;
    const style = getComputedStyle(m);
    return style.opacity === '0' && style.pointerEvents === 'none';
  }, null, { timeout: 10000 });
});

test('a click on a row loads that terminal into the editor', async () => {
  await page.locator('vx-option[tlgid="00:1A:2B:00:00:05"]').click();
  await page.waitForSelector('div#main_tabs[tlgid="00:1A:2B:00:00:05"]', { timeout: 10000 });
  await page.locator('vx-option[tlgid="00:1A:2B:00:00:03"]').click();
  await page.waitForSelector('div#main_tabs[tlgid="00:1A:2B:00:00:03"]', { timeout: 10000 });
});

test('a long list leaves its rows out of view undrawn, a short list is drawn whole', async () => {
  // The terminal list is long once it has had more than 40 rows; the editor's DHCP options are a short list.
  const lists = await page.evaluate(() => {
    const look = (sel) => {
      const list = document.querySelector(sel);
      const item = list && list.querySelector(':scope > vx-option');
      return list && { long: list.hasAttribute('data-long'), items: list.children.length,
        cv: item ? getComputedStyle(item).contentVisibility : null };
    };
    return { terminals: look('widget#terminals_widget'), dhcp: look('widget#terminals_DHCP') };
  });
  assert.ok(lists.terminals && lists.dhcp, JSON.stringify(lists));
  assert.equal(lists.terminals.long, lists.terminals.items > 40, JSON.stringify(lists));
  if (lists.terminals.long) assert.equal(lists.terminals.cv, 'auto');
  assert.equal(lists.dhcp.long, false);
  if (lists.dhcp.cv !== null) assert.equal(lists.dhcp.cv, 'visible');
});

// The browser sorts a page's rules by the tag, class or id of their last compound and tries a rule without one on
// every element at each restyle: a rule whose last compound is only a choice of the option tags would be tried on
// each of the thousand rows' elements. The skin's options and the page's own are named by their tags.
test('no rule of the page ends in a bare choice of the option tags or has a drawn run look at its layer, and the rows are styled by the skin', async () => {
  const found = await page.evaluate(() => {
    const bare = [];
    // A turn of the wheel trades the classes of a drawn window's layers: a rule of a run that named its layer
    // would restyle every run of both.
    const layered = [];
    let rules = 0;
    // The last compound of each selector of a list, in one scan: a comma or a combinator outside parentheses
    // and brackets starts a new one.
    const lastCompounds = (sel) => {
      const out = [];
      let depth = 0;
      let from = 0;
      let start = 0;
      for (let i = 0; i <= sel.length; ++i) {
        const ch = sel[i] ?? ',';
        depth += '(['.includes(ch) ? 1 : ')]'.includes(ch) ? -1 : 0;
        if (depth !== 0) continue;
        if (ch === ',') {
          out.push({ one: sel.slice(from, i).trim(), last: sel.slice(start, i).trim() });
          from = i + 1;
        }
        if (/[\s>+~,]/.test(ch)) start = i + 1;
      }
      return out;
    };
    const walk = (list) => {
      for (const rule of list) {
        if (rule.selectorText !== undefined) {
          for (const { one, last } of lastCompounds(rule.selectorText)) {
            ++rules;
            // What stands outside the parentheses: a tag, class, id or attribute sorts the rule.
            const outside = last.replace(/\([^()]*(\([^()]*\)[^()]*)*\)/g, '');
            if (/^:is\(\s*option/i.test(last) && !/[.#[]/.test(outside)) bare.push(one);
            if (/\.vx-(run|fill)\b/.test(last) && /\.vx-paint/.test(one)) layered.push(one);
          }
        }
        if (rule.cssRules) walk(rule.cssRules);
      }
    };
    for (const sheet of [...document.styleSheets, ...document.adoptedStyleSheets]) walk(sheet.cssRules);
    const row = document.querySelector('widget#terminals_widget > vx-option[tlgid]');
    return { bare, layered, rules, rowPadding: row && getComputedStyle(row).padding };
  });
  assert.ok(found.rules > 100, `the page's rules were read: ${found.rules}`);
  assert.deepEqual(found.bare, []);
  assert.deepEqual(found.layered, []);
  // The skin's rule for the terminal rows reaches them under their page tag.
  assert.equal(found.rowPadding, '4px 8px 4px 5px');
});

test('the list menu changes the columns and the sort order', async () => {
  const firstRow = () => page.locator('widget#terminals_widget > vx-option[tlgid]').first().getAttribute('tlgid');
  assert.match(await firstRow(), /^00:1A:2B/);  // sorted by MAC
  assert.ok(await page.locator('widget#terminals_widget a', { hasText: 'VXRC' }).count() > 0);
  await page.locator('button#menu_terminals').click();
  await page.waitForSelector('menu.checkmenu button#showIP', { timeout: 10000 });
  await page.locator('menu.checkmenu button#showIP').click();
  await page.waitForFunction(() => !document.querySelector('select#sort_terminals option#sort_ip'), null, { timeout: 10000 });
  await page.selectOption('select#sort_terminals', { label: 'Host' });
  await page.keyboard.press('Escape');
  // Sorted by host (Latin case ignored), the terminals with a host first: the announced "new-term-*", then the
  // installation's "ws-*" (those that answer the console's request announce the host their folder holds).
  await page.waitForFunction(() => {
    const rows = [...document.querySelectorAll('widget#terminals_widget > vx-option[tlgid]:not([tmplt])')];
    const hosts = rows.map((r) => r.querySelector('.host_item')?.textContent.toLowerCase() ?? null);
    const named = hosts.filter((h) => h !== null);
    const last = hosts.lastIndexOf(named[named.length - 1]);
    return !document.querySelector('widget#terminals_widget .IP_item') && named.length > 0 && hosts[0] !== null
      && hosts.slice(0, last + 1).every((h) => h !== null)
      && named.every((h, i) => i === 0 || named[i - 1] <= h)
      && named[0].startsWith('new-term') && named.some((h) => h.startsWith('ws-'));
  }, null, { timeout: 10000 });
  assert.equal(await page.locator('widget#terminals_widget a', { hasText: 'VXRC' }).count(), 0);
  await page.screenshot({ path: join(BUILD, 'e2e-console-sorted.png') });
});

// Every tab of the editor for terminals of each kind, every utility page and back: the console's log stays clean.
test('a walk of the main pages leaves no INTERNAL ERROR in the console\'s log', async () => {
  for (const mac of ['00:1A:2B:00:00:00', '00:1A:2B:00:00:05', '00:1A:2B:00:00:03', '02:56:58:00:01:00']) {
    await page.locator(`widget#terminals_widget > vx-option[tlgid="${mac}"]`).click();
    await page.waitForSelector(`div#main_tabs[tlgid="${mac}"]`, { timeout: 10000 });
    const tabs = await page.locator('div#main_tabs > .strip > div[panel]').evaluateAll(
      (all) => all.filter((t) => t.offsetParent && !t.classList.contains('vx-disabled')).map((t) => t.getAttribute('panel')));
    assert.ok(tabs.length > 0, mac);
    for (const tab of tabs) {
      await page.locator(`div[panel="${tab}"]`).click();
      await page.waitForSelector(`div[name="${tab}"][selected]`, { timeout: 10000 });
    }
  }
  await openUtilitiesPane(page);
  const utilities = await page.locator('widget#utility_widget vx-option[id]').evaluateAll((os) => os.map((o) => o.id));
  assert.ok(utilities.length >= 10, utilities.join());
  for (const id of utilities) {
    await page.locator(`widget#utility_widget vx-option#${id}`).click();
    await page.waitForFunction((which) => document.querySelector(`widget#utility_widget vx-option#${which}`)
      ?.classList.contains('vx-current'), id, { timeout: 10000 });
    await page.waitForSelector('.utility_header', { timeout: 10000 });
  }
  await page.locator('button#terminals').click();
  await terminalsListed(page, 20);
  await noInternalErrors();
});

test('closing the window from the browser ends the console with code 0 and keeps its place', async () => {
  await page.locator('.vx-win .vx-close').first().click();
  const code = await demoExit;
  assert.equal(code, 0);
  const exit = (await readFile(join(DEMO, 'console.exit'), 'utf8')).trim();
  assert.equal(exit, '0');
  const hive = await readFile(join(DEMO, 'registry', 'user.reg'), 'utf8');
  for (const name of ['posX', 'posY', 'width', 'height', 'terminalswidth']) assert.match(hive, new RegExp(`"${name}"=dword:`));
  // The list settings changed in the menu stay for the next start.
  assert.match(hive, /"sortColumn"=dword:00000003/i);
  assert.match(hive, /"showIP"=dword:00000000/i);
});
