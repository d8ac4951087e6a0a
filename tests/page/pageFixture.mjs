// The page's modules (platform/view/page/) in a real browser without the console: a fixture page served on
// loopback by the test itself loads them as ES modules, a fake stream gives them batches (`feed`) and what they
// send the console is kept in the page (`sent`) instead of posted. The engine is VX_PAGE_ENGINE: chromium (the
// headless shell of the browser tests) or firefox (Firefox ESR through tests/e2e/firefox.mjs's driver).
import { mkdtemp, readFile, rm } from 'node:fs/promises';
import { createServer } from 'node:http';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { fileURLToPath } from 'node:url';
import { launchBrowser } from '../e2e/browser.mjs';
import { launchFirefox } from '../e2e/firefox.mjs';

const root = fileURLToPath(new URL('../..', import.meta.url));
export const engine = process.env.VX_PAGE_ENGINE || 'chromium';

// Every module but main.js, which would log in and connect.
const MODULES = ['dom', 'stream', 'tree', 'styles', 'names', 'windows', 'scrollbars', 'logView', 'focus', 'menus',
  'input', 'notes'];
const FIXTURE = `<!doctype html><html><head><meta charset="utf-8"><link rel="stylesheet" href="/mirror.css"></head>
<body><script type="module" src="/fake.js"></script><script type="module" src="/harness.js"></script></body></html>`;
// Before the modules: what they post goes into `sent`, every request is answered at once.
const FAKE = `window.sent = [];
window.fetch = async (url, init) => {
  if (url === '/input') window.sent.push(JSON.parse(init.body));
  return new Response('{}', { status: url === '/input' ? 200 : 404 });
};`;
const HARNESS = `${MODULES.map((m) => `import * as ${m} from '/page/${m}.js';`).join('\n')}
let seq = 0;
window.page = { ${MODULES.join(', ')} };
// A batch of the fake stream, applied as the stream applies one.
window.feed = (ops) => stream.applyBatch({ seq: ++seq, ops }, 0);
// In a task after the next frame is drawn: what waits for the end of a batch or a frame has run.
window.drawn = () => new Promise((resolve) => { stream.afterFrameDrawn(() => resolve()); });
window.taken = () => window.sent.splice(0);
window.fixtureReady = true;`;

function serve() {
  const server = createServer(async (req, res) => {
    const path = new URL(req.url, 'http://x').pathname;
    const answer = (type, body) => { res.writeHead(200, { 'Content-Type': type, 'Cache-Control': 'no-store' }); res.end(body); };
    try {
      if (path === '/') return answer('text/html; charset=utf-8', FIXTURE);
      if (path === '/fake.js') return answer('text/javascript', FAKE);
      if (path === '/harness.js') return answer('text/javascript', HARNESS);
      if (path === '/mirror.css') return answer('text/css', await readFile(join(root, 'platform/view/mirror.css')));
      const m = /^\/page\/([A-Za-z]+)\.js$/.exec(path);
      if (m) return answer('text/javascript', await readFile(join(root, 'platform/view/page', `${m[1]}.js`)));
    } catch (e) { /* a file that is not there */ }
    res.writeHead(404);
    res.end();
  });
  return new Promise((resolve) => { server.listen(0, '127.0.0.1', () => resolve(server)); });
}

// One browser and server for a test file; `fresh()` loads the fixture page anew for each case group.
export async function openFixture() {
  const server = await serve();
  const profile = await mkdtemp(join(tmpdir(), `vx-page-${engine}-`));
  const viewport = { width: 1200, height: 900 };
  const context = engine === 'firefox' ? await launchFirefox(profile, viewport) : await launchBrowser(profile, viewport);
  context.setDefaultTimeout(20000);
  const page = context.pages()[0];
  const url = `http://127.0.0.1:${server.address().port}/`;
  return {
    page,
    async fresh() {
      await page.goto(url);
      await page.waitForFunction(() => window.fixtureReady === true);
    },
    feed: async (ops) => { await page.evaluate((o) => window.feed(o), ops); await page.evaluate(() => window.drawn()); },
    taken: () => page.evaluate(() => window.taken()),
    async close() {
      await context.close().catch(() => {});
      server.close();
      await rm(profile, { recursive: true, force: true });
    },
  };
}

// The console's patches as the stream writes them.
export const STATE = { focus: 0x08, current: 0x20, checked: 0x40, disabled: 0x80, focusable: 0x2000, popup: 0x08000000 };
let ids = 1000;
// An element: el('input', { type: 'text', value: 'abc' }, [kids...], state).
export function el(tag, attrs = {}, kids = [], s = undefined) {
  const d = { tag, id: ++ids, a: Object.entries(attrs).flat() };
  if (kids.length) d.k = kids.map((k) => (typeof k === 'string' ? { id: ++ids, t: k } : k));
  if (s !== undefined) d.s = s;
  return d;
}
// A window of the console with its page.
export function windowOps(win, node, more = {}) {
  return [
    { op: 'win', win, title: `Окно ${win}`, x: 20, y: 20, w: 700, h: 500, visible: true, enabled: true, z: 0, ...more },
    { op: 'page', win, node },
  ];
}
