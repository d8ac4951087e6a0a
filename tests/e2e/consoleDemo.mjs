// Starts the console the way scripts/demo starts it (a demo installation, the console and the simulated
// terminals in private network namespaces, the page relayed to loopback) and opens its page in headless
// chromium (browser.mjs), which draws its scrollbars as a user's browser does.
// Each console test file starts its own demo on a demo folder of its own (VXC_DEMO, which ./run sets
// per file; BUILD/demo otherwise), inside the private network namespace ./run makes for the file.
import { execFile, execFileSync, spawn } from 'node:child_process';
import { mkdtemp, readFile, readdir, readlink, rm } from 'node:fs/promises';
import { tmpdir } from 'node:os';
import { join, resolve } from 'node:path';
import { before, after } from 'node:test';
import { launchBrowser } from './browser.mjs';
import { endChild, own, within } from './owned.mjs';

export const ROOT = resolve(import.meta.dirname, '../..');
export const BUILD = process.env.VXC_OUT;
export const DEMO = process.env.VXC_DEMO || join(BUILD ?? '', 'demo');
const PORT = 8781;

// Starts scripts/demo and resolves once it printed the page's address. The demo is owned from its start (owned.mjs):
// however the file goes on, it is asked to end with SIGINT, which it answers by ending all it started.
function startDemo(args, keep, demoDir) {
  const child = spawn('bash', [join(ROOT, 'scripts/demo'), '--port', String(PORT), ...args], {
    env: { ...process.env, VX_DEMO_NO_BUILD: '1', VX_BUILD: BUILD, VX_DEMO_DIR: demoDir, ...(keep ? { VX_DEMO_KEEP: '1' } : {}) },
    stdio: ['ignore', 'pipe', 'inherit'],
  });
  const exit = new Promise((r) => child.on('exit', (code) => r(code)));
  const owner = own(`the demo (process ${child.pid})`, () => endChild(child, exit, 'SIGINT'));
  return new Promise((resolveStart, reject) => {
    let out = '';
    // A safety net: the demo is up in seconds, but many demos start side by side on a busy machine. A demo that
    // gives up is ended at once, not at the file's end.
    const fail = (why) => { clearTimeout(timer); owner.close().finally(() => reject(new Error(why))); };
    const timer = setTimeout(() => fail('the demo printed no address'), 180000);
    child.stdout.on('data', (chunk) => {
      out += chunk;
      const m = /open (http\S+)/.exec(out);
      if (m) { clearTimeout(timer); resolveStart({ child, exit, url: m[1], owner }); }
    });
    child.on('exit', (code) => fail(`the demo ended early (${code})`));
  });
}

// Returns { page, context, demo, exit (a promise of the demo's exit code), close(), errors }. With keep, the console
// starts again on the installation the last run left behind; demoArgs: further options of scripts/demo;
// demoDir: the demo installation's folder (DEMO by default); urlOf: the address the page opens, made of the one the
// demo printed (a test of a page that cannot load gives one that cannot); launch: the browser (launchBrowser, or
// launchFirefox of firefox.mjs). errors: what the page reported as errors, from its load on. clockBehind (ms): the
// page's clocks (its time origin and Date.now) read that much behind the machine's, as when the machine's clock
// was set forward after the browser started.
export async function openConsole({ terminals = 24, viewport = { width: 1400, height: 1000 }, keep = false,
  demoArgs = [], demoDir = DEMO, urlOf = (url) => url, launch = launchBrowser, clockBehind = 0 } = {}) {
  const started = await startDemo(['--terminals', String(terminals), ...demoArgs], keep, demoDir);
  let context;
  let profile;
  // The browser and its profile folder end before the demo: what is owned closes the last started first.
  const browser = own('the browser', async () => {
    try {
      if (context) await within(context.close(), 30000);
    } finally {
      if (profile) await rm(profile, { recursive: true, force: true });
    }
  });
  const close = async () => {
    try {
      await browser.close();
    } finally {
      await started.owner.close();
    }
  };
  try {
    profile = await mkdtemp(join(tmpdir(), 'vxc-console-chromium-'));
    context = await launch(profile, viewport);
    // Waits without a time-out of their own wait for the event; this is only the safety net.
    context.setDefaultTimeout(60000);
    if (clockBehind) {
      await context.addInitScript((ms) => {
        const origin = performance.timeOrigin - ms;
        Object.defineProperty(Performance.prototype, 'timeOrigin', { get: () => origin, configurable: true });
        const now = Date.now;
        Date.now = () => now.call(Date) - ms;
      }, clockBehind);
    }
    const page = context.pages()[0] || await context.newPage();
    // A wait for a condition in the page looks again every 50 ms, not in every frame: asking for every frame keeps
    // the browser drawing sixty frames a second for the whole wait, the dearest part of a test run.
    const waitForFunction = page.waitForFunction.bind(page);
    page.waitForFunction = (condition, arg, options = {}) => waitForFunction(condition, arg, { polling: 50, ...options });
    const errors = [];
    page.on('pageerror', (e) => { errors.push(e.message); console.error('page error:', e.message); });
    page.on('console', (m) => { if (m.type() === 'error') errors.push(m.text()); });
    await page.goto(urlOf(started.url));
    await page.waitForFunction(() => window.vxMirror && window.vxMirror.ready);
    return { page, context, demo: started.child, exit: started.exit, close, errors };
  } catch (e) {
    // A set-up that fails ends what it started at once, so the file reports and ends within seconds.
    await close();
    throw e;
  }
}

// The processes whose environment holds the line `line` (NAME=VALUE): what a run started, found by what it passed on.
export async function processesWith(line) {
  const found = [];
  for (const pid of (await readdir('/proc')).filter((p) => /^\d+$/.test(p))) {
    const env = await readFile(`/proc/${pid}/environ`, 'utf8').catch(() => '');
    if (env.split('\0').includes(line)) found.push(pid);
  }
  return found;
}

// A path as one word of a shell script a test writes: in apostrophes, an apostrophe in it closed, escaped and
// opened again, so blanks, quotes and $ in the demo's folder stay part of the path.
export const shellWord = (text) => `'${text.replaceAll("'", "'\\''")}'`;

// A new one-time address of the running demo console, as an administrator gets it on the machine when no tab
// is left open (scripts/demo --address, which asks the console with vxc --address).
export function newDemoAddress(demoDir = DEMO) {
  return new Promise((resolveAddress, reject) => {
    execFile('bash', [join(ROOT, 'scripts/demo'), '--address'], { env: { ...process.env, VX_BUILD: BUILD, VX_DEMO_DIR: demoDir } },
      (error, stdout, stderr) => (error ? reject(new Error(`scripts/demo --address: ${stderr}`)) : resolveAddress(stdout.trim())));
  });
}

// Starts the console before the calling file's tests and closes it after them. ready(run) runs once the page
// is up: the file keeps what it uses of the run and waits there for what its tests start from.
export function consoleForTests(options, ready) {
  let run;
  before(async () => {
    run = await openConsole(options);
    await ready(run);
    // The tests start on a console that has finished what the set-up set off: a terminal still being loaded into
    // the editor replaces the fields a first test would type into (the page keeps the typed text, not the
    // browser's undo of it).
    await run.page.evaluate((ms) => window.vxMirror.settled(ms), 60000);
  });
  after(async () => {
    await run?.close();
  });
}

// The first demo terminal (by folder name) with a configuration and an installed version: its MAC and its folder.
export async function terminalWithConfig(demoDir = DEMO) {
  const root = join(demoDir, 'data', 'terminals');
  for (const name of (await readdir(root)).sort()) {
    const files = await readdir(join(root, name));
    if (!files.includes('config.vxc') || !files.includes('version')) continue;
    return { mac: name.split(/[.:-]/).map((p) => p.toUpperCase()).join(':'), folder: join(root, name) };
  }
  throw new Error('no demo terminal with a configuration');
}

// Makes a folder the console cannot write into, as a read-only disk would be, until restore() is called; cause is
// how the console names the failure. Root sets the folder immutable (chattr +i: the console is refused, EPERM). An
// ordinary user's run is root of a user namespace only (tests/e2e/run), which may not set that flag: the folder is
// mounted read-only on itself in the console's mount namespace (EROFS; `ip netns exec` gave it one of its own).
export async function unwritable(folder, demoDir = DEMO) {
  try {
    execFileSync('chattr', ['+i', folder], { stdio: 'ignore' });
    return { cause: 'нет прав на запись', restore: () => execFileSync('chattr', ['-i', folder]) };
  } catch {
    // The console of the demo: it carries the demo's folder in its environment.
  }
  const consoles = [];
  for (const pid of await processesWith(`VX_DEMO_DIR=${demoDir}`)) {
    if ((await readlink(`/proc/${pid}/exe`).catch(() => '')).endsWith('/vxc/vxc')) consoles.push(pid);
  }
  if (consoles.length !== 1) throw new Error(`unwritable: ${consoles.length} consoles run on ${demoDir}`);
  const inConsole = (...args) => execFileSync('nsenter', [`--mount=/proc/${consoles[0]}/ns/mnt`, '--', ...args]);
  inConsole('mount', '--bind', folder, folder);
  try {
    inConsole('mount', '-o', 'remount,bind,ro', folder);
  } catch (e) {
    inConsole('umount', folder);
    throw e;
  }
  return { cause: 'файловая система доступна только для чтения', restore: () => inConsole('umount', folder) };
}
