// A real screen reader listening to a real browser, as a blind user has them on a Linux desktop: Debian's Orca on
// an X server of its own (Xvfb), with a session bus of its own and the accessibility bus (at-spi2-core's bus
// launcher, its status set enabled), and Debian's chromium (its renderer's accessibility on) or Firefox ESR
// (GNOME_ACCESSIBILITY) in a browser window on the same display. Orca runs with no speech synthesizer: what it
// would say is each "SPEECH OUTPUT" line of its debug file, which it writes line by line here. Keys are real X key
// events (xdotool), which reach Orca through the accessibility bus as they reach the browser.
//
// startReader(folder) starts the display, the buses and Orca; `launchChromium(reader)` and `launchFirefox(reader)`
// give openConsole (consoleDemo.mjs) a browser on them; reader.press(key) presses a key and returns what Orca said
// for it and how late. Everything started is owned (owned.mjs) and ended with the file.
import { execFile, spawn } from 'node:child_process';
import { existsSync, mkdirSync, openSync, readSync, closeSync, readFileSync, statSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { promisify } from 'node:util';
import puppeteer from 'puppeteer-core';
import { browserEnvironment } from './browser.mjs';
import { attachChromium } from './desktop.mjs';
import { startX } from './firefox.mjs';
import { endChild, own } from './owned.mjs';

const run = promisify(execFile);
const pause = (ms) => new Promise((r) => setTimeout(r, ms));
// Debian's own python: Orca's modules are installed for it (a python of the user's own may stand first in PATH).
const PYTHON = '/usr/bin/python3';

// Orca as /usr/bin/orca starts it, with what a test needs: beside the Orcas of other test files; its debug file
// written line by line (Orca opens it with a block buffer); time to start on a busy machine; no key echo (the names of the keys pressed would be said for every key, and a silent stop would
// not be silent); and an item's place said ("3 of 10"), as many blind users have it.
const ORCA_LAUNCHER = `
import builtins, runpy, subprocess, sys
target, prefs = sys.argv[1], sys.argv[2]
# Orca will not start beside another Orca of the same user (it asks pgrep), which is right on one desktop; here each
# test file has a display and buses of its own, and files run side by side.
_Popen = subprocess.Popen
class Popen(_Popen):
    def __init__(self, args, *rest, **kwargs):
        if isinstance(args, str) and args.startswith('pgrep ') and args.endswith(' -x orca'):
            args = 'true'
        super().__init__(args, *rest, **kwargs)
subprocess.Popen = Popen
_open = builtins.open
def lineByLine(file, mode='r', *args, **kwargs):
    if file == target and 'w' in mode:
        return _open(file, mode, buffering=1, encoding='utf-8', errors='replace')
    return _open(file, mode, *args, **kwargs)
builtins.open = lineByLine
import orca.debug, orca.settings
# The debug file holds what the test reads, and no more: what Orca says, the keys it takes, its start, and the
# beginning and end of each event it handles (so that a still file is an Orca with nothing to do). At the level of
# --debug-file, Orca writes every event's details, the accessible objects' states, relations and paths, and the
# timings of its generators, asking the browser for each over the accessibility bus: a second reader of the page
# beside the one tested, which made most of the reader's, the bus's and the browser's work on a tour.
_println = orca.debug.println
KEEP = ("SPEECH OUTPUT: ", "\\nvvvvv PROCESS ", "^^^^^ PROCESS ", "ORCA: Starting ATSPI registry")
def println(level, text="", timestamp=False):
    if isinstance(text, str) and text.startswith(KEEP):
        _println(orca.debug.LEVEL_OFF, text, timestamp)
orca.debug.println = println
# --debug-file sets the level to LEVEL_ALL: this makes it the highest, so that what Orca gathers only to write it
# into the file is not gathered.
orca.debug.LEVEL_ALL = orca.debug.LEVEL_OFF
# Orca kills itself when its start takes longer than this (10 s), which a busy machine's takes.
orca.settings.timeoutTime = 300
orca.settings.enableKeyEcho = False
orca.settings.enablePositionSpeaking = True
sys.argv = ['orca', '--debug-file', target, '-u', prefs]
runpy.run_path('/usr/bin/orca', run_name='__main__')
`;

// A started child process, owned, ended with SIGTERM.
function started(what, command, args, env, stdio = 'ignore') {
  const child = spawn(command, args, { env, stdio });
  const exit = new Promise((r) => child.on('exit', (code, signal) => r(code ?? signal)));
  const owner = own(`${what} (process ${child.pid})`, () => endChild(child, exit, 'SIGTERM', 10000));
  return { child, exit, owner };
}

// The first line a child prints on its standard output.
const firstLine = (child, what) => new Promise((resolve, reject) => {
  let out = '';
  child.stdout.on('data', (chunk) => {
    out += chunk;
    if (out.includes('\n')) resolve(out.split('\n')[0].trim());
  });
  child.on('exit', (code) => reject(new Error(`${what} ended (${code})`)));
});

// The processors this process may use, and their idle and total times (/proc/stat, in ticks).
const allowed = (() => {
  const list = /Cpus_allowed_list:\s*(\S+)/.exec(readFileSync('/proc/self/status', 'utf8'))?.[1] ?? '';
  const cpus = new Set();
  for (const part of list.split(',')) {
    const [from, to = from] = part.split('-').map(Number);
    for (let c = from; c <= to; c++) cpus.add(c);
  }
  return cpus;
})();
function processorTimes() {
  let idle = 0;
  let total = 0;
  for (const line of readFileSync('/proc/stat', 'utf8').split('\n')) {
    const m = /^cpu(\d+) (.*)$/.exec(line);
    if (!m || !allowed.has(Number(m[1]))) continue;
    const t = m[2].trim().split(/\s+/).map(Number);
    idle += t[3] + t[4];
    total += t.slice(0, 8).reduce((a, b) => a + b, 0);
  }
  return { idle, total };
}
// The share of the time between two readings that the test's processors were idle (1 when no tick passed).
const idleShare = (from, to) => (to.total > from.total ? (to.idle - from.idle) / (to.total - from.total) : 1);

// The debug file read as it grows: each line Orca said (with the time it said it) and each key it took.
class DebugLog {
  constructor(file) {
    this.file = file;
    this.offset = 0;
    this.rest = '';
    this.entries = [];
    this.changed = Date.now();
    this.day = new Date();
    this.timer = setInterval(() => this.read(), 20);
  }

  // Orca's times are of the day (local time): taken as of the day the test started, or the next one.
  stamp(hms) {
    const [h, m, s] = hms.split(':');
    const d = new Date(this.day);
    d.setHours(Number(h), Number(m), 0, 0);
    let at = d.getTime() + Number(s) * 1000;
    if (at < this.day.getTime() - 3600000) at += 86400000;
    return at;
  }

  read() {
    let fd;
    try {
      fd = openSync(this.file, 'r');
    } catch {
      return;
    }
    try {
      const size = statSync(this.file).size;
      if (size <= this.offset) return;
      const buffer = Buffer.alloc(size - this.offset);
      const n = readSync(fd, buffer, 0, buffer.length, this.offset);
      this.offset += n;
      this.changed = Date.now();
      const text = this.rest + buffer.subarray(0, n).toString('utf8');
      const lines = text.split('\n');
      this.rest = lines.pop();
      for (const line of lines) this.take(line);
    } finally {
      closeSync(fd);
    }
  }

  take(line) {
    const last = this.entries.at(-1);
    // An utterance with line breaks goes on in lines indented by the time's width.
    if (last?.open && line.startsWith(' '.repeat(18))) {
      last.raw += `\n${line.slice(18)}`;
      this.close(last);
      return;
    }
    if (last?.open) last.open = false;
    let m = /^(\d\d:\d\d:\d\d\.\d+) - SPEECH OUTPUT: '(.*)$/.exec(line);
    if (m) {
      const entry = { kind: 'speech', at: this.stamp(m[1]), raw: m[2], open: true };
      this.close(entry);
      this.entries.push(entry);
      return;
    }
    m = /^vvvvv PROCESS ATSPI_KEY_(PRESSED|RELEASED)_EVENT: '(.*)' \(\d+\) vvvvv$/.exec(line);
    if (m) this.entries.push({ kind: m[1] === 'PRESSED' ? 'down' : 'up', key: m[2], at: Date.now() });
    else if (/ - ORCA: Starting ATSPI registry\./.test(line)) this.entries.push({ kind: 'ready', at: Date.now() });
  }

  // The said text: the quoted part, without the voice Orca names after it.
  close(entry) {
    const m = /^([\s\S]*)'(?: voice=\w+)?(\{[^{}]*\})?$/.exec(entry.raw);
    entry.text = m ? m[1] : entry.raw;
  }

  stop() {
    clearInterval(this.timer);
    this.read();
  }
}

// Waits until test() holds, looking every 20 ms, for at most ms.
async function until(test, ms, what) {
  const end = Date.now() + ms;
  for (;;) {
    const value = test();
    if (value) return value;
    if (Date.now() > end) throw new Error(`screen reader: ${what} (waited ${ms / 1000} s)`);
    await pause(20);
  }
}

// What Orca says of its own mode in a web page, each time the focus goes between a control it browses and one it
// hands the keys to: counted, not judged.
export const MODE_SWITCH = /^(Focus mode|Browse mode)$/;

export async function startReader(folder) {
  if (!existsSync('/usr/bin/orca')) throw new Error('/usr/bin/orca is missing (scripts/install-deps installs it)');
  mkdirSync(folder, { recursive: true });
  const home = join(folder, 'home');
  mkdirSync(home, { recursive: true });
  const { x, display } = await startX(browserEnvironment(home));
  own(`the reader's display ${display}`, async () => { x.kill(); });
  const env = browserEnvironment(home, display);
  delete env.NO_AT_BRIDGE;
  delete env.GTK_A11Y;

  // The session bus, and on it the accessibility bus's launcher, which starts that bus (and its registry) at once.
  const bus = started('the reader\'s session bus', 'dbus-daemon', ['--session', '--nofork', '--print-address=1'], env,
    ['ignore', 'pipe', 'ignore']);
  env.DBUS_SESSION_BUS_ADDRESS = await firstLine(bus.child, 'dbus-daemon');
  started('the accessibility bus', '/usr/libexec/at-spi-bus-launcher', ['--launch-immediately'], env);
  const busCall = (...args) => run('dbus-send', ['--session', '--print-reply', '--dest=org.a11y.Bus', '/org/a11y/bus',
    ...args], { env });
  for (let i = 0; ; i++) {
    try {
      await busCall('org.a11y.Bus.GetAddress');
      break;
    } catch (e) {
      if (i === 300) throw new Error(`the accessibility bus never came: ${e.message}`);
      await pause(100);
    }
  }
  // What a desktop's accessibility setting switches on: toolkits then talk to the bus.
  await busCall('org.freedesktop.DBus.Properties.Set', 'string:org.a11y.Status', 'string:IsEnabled',
    'variant:boolean:true');

  const file = join(folder, 'orca-debug.out');
  writeFileSync(join(folder, 'orca-launch.py'), ORCA_LAUNCHER);
  const log = new DebugLog(file);
  own('the reader\'s debug file', () => log.stop());
  const orca = started('orca', PYTHON, [join(folder, 'orca-launch.py'), file, join(folder, 'orca-prefs')], env);
  let ended = null;
  orca.exit.then((code) => { ended = code; });
  await until(() => {
    if (ended !== null) throw new Error(`Orca ended (${ended}) before it started; see ${file}`);
    return log.entries.some((e) => e.kind === 'ready');
  }, 300000, 'Orca never started');

  const reader = {
    env,
    display,
    log,
    xdotool: (...args) => run('xdotool', args, { env }),
    // Everything Orca said from entry `from` on.
    saidSince: (from) => log.entries.slice(from).filter((e) => e.kind === 'speech'),
  };
  return reader;
}

// Key names as playwright writes them ("Shift+F10") → xdotool's.
const X_KEYS = { Shift: 'shift', Control: 'ctrl', Alt: 'alt', ContextMenu: 'Menu', Escape: 'Escape', Enter: 'Return',
  ArrowDown: 'Down', ArrowUp: 'Up', ArrowLeft: 'Left', ArrowRight: 'Right', ' ': 'space', Space: 'space' };
const xKey = (key) => (key === '+' ? 'plus' : key.split('+').map((k) => X_KEYS[k] ?? k).join('+'));
// The name Orca gives the last key of it.
const orcaKey = (key) => {
  const last = xKey(key).split('+').at(-1);
  return { Menu: 'Menu', space: 'space' }[last] ?? last;
};

// Presses a key as a user does and returns once Orca has taken it, the page has handled it (settled(), a promise
// the caller gives), and Orca has said what it had to: { key, said: [texts], late (ms from the key to the first
// utterance, or null), idle (the test's processors' idle share meanwhile), entries }. Silent keys (`quiet`) are
// waited for until Orca has been still a while; the others until it has said something, then been still as long
// again as it took to start (at least 0.3 s, at most 1.5 s), so that the tail of a slow answer is not given to the
// next key.
export async function pressFor(reader, key, settled, { quiet = false } = {}) {
  const { log } = reader;
  log.read();
  const from = log.entries.length;
  const before = processorTimes();
  const at = Date.now();
  // "type:TEXT" types the text (ASCII), each key as the user presses it.
  const typed = key.startsWith('type:') ? key.slice(5) : null;
  if (typed) await reader.xdotool('type', '--delay', '30', '--', typed);
  else await reader.xdotool('key', '--clearmodifiers', xKey(key));
  const name = typed ? typed.at(-1) : orcaKey(key);
  await until(() => log.entries.slice(from).some((e) => e.kind === 'up' && e.key.toLowerCase() === name.toLowerCase()),
    60000, `Orca never took the key ${key}`);
  await settled();
  let first = null;
  if (!quiet) {
    first = await until(() => reader.saidSince(from)[0], 30000, `nothing said for ${key}`).catch(() => null);
  }
  const still = Math.max(300, Math.min(first ? first.at - at : 0, 1500), quiet ? 600 : 0);
  await until(() => Date.now() - log.changed > still, 120000, `Orca never went still after ${key}`);
  log.read();
  const after = processorTimes();
  const said = reader.saidSince(from);
  return { key, said: said.map((e) => e.text), late: said.length ? said[0].at - at : null, idle: idleShare(before, after) };
}

// ---- the browsers, on the reader's display and buses ----

// Debian's chromium in a browser window, its renderer's accessibility on, reached through the DevTools protocol.
export function launchChromium(reader) {
  return async (profile, viewport) => {
    const browser = spawn('/usr/bin/chromium', ['--no-sandbox', '--disable-gpu', '--disable-background-networking',
      '--disable-component-update', '--disable-sync', '--no-first-run', '--disable-quic', '--no-default-browser-check',
      '--disable-features=Translate,MediaRouter,OptimizationHints', '--password-store=basic',
      '--force-renderer-accessibility', `--user-data-dir=${profile}`, '--remote-debugging-port=0',
      '--window-position=0,0', `--window-size=${viewport.width},${viewport.height}`, 'about:blank'],
    { env: { ...reader.env, HOME: profile }, stdio: 'ignore' });
    const ended = new Promise((r) => browser.on('exit', r));
    const end = async () => {
      if (browser.exitCode === null && browser.signalCode === null) browser.kill();
      await ended;
    };
    try {
      const { connected, context, window: win } = await attachChromium(profile, reader.xdotool);
      context.close = async () => {
        try {
          const session = await connected.newBrowserCDPSession();
          await session.send('Browser.close').catch(() => {});
          await Promise.race([ended, pause(20000)]);
        } finally {
          await end();
        }
      };
      const page = context.pages()[0];
      await takeFocus(reader, win, () => page.evaluate(() => document.hasFocus()));
      return context;
    } catch (e) {
      await end();
      throw e;
    }
  };
}

// Firefox ESR in a browser window, told by GNOME_ACCESSIBILITY that a reader listens, driven over WebDriver BiDi
// behind the few calls of playwright's page that openConsole and the tour use.
export function launchFirefox(reader) {
  return async (profile, viewport) => {
    const browser = await puppeteer.launch({
      browser: 'firefox', protocol: 'webDriverBiDi', executablePath: '/usr/bin/firefox-esr', headless: false,
      userDataDir: profile, args: [`--width=${viewport.width}`, `--height=${viewport.height}`],
      extraPrefsFirefox: { 'app.update.auto': false, 'app.update.enabled': false, 'app.normandy.enabled': false,
        'browser.shell.checkDefaultBrowser': false, 'datareporting.policy.dataSubmissionEnabled': false,
        'datareporting.healthreport.uploadEnabled': false, 'toolkit.telemetry.enabled': false,
        'network.captive-portal-service.enabled': false, 'network.connectivity-service.enabled': false,
        'services.settings.server': 'http://127.0.0.1:9/', 'extensions.update.enabled': false },
      env: { ...reader.env, HOME: profile, GNOME_ACCESSIBILITY: '1', MOZ_CRASHREPORTER_DISABLE: '1',
        MOZ_DISABLE_AUTO_SAFE_MODE: '1' },
    });
    try {
      const raw = (await browser.pages())[0] || await browser.newPage();
      const { stdout } = await reader.xdotool('search', '--sync', '--onlyvisible', '--class', 'firefox');
      const win = stdout.trim().split('\n')[0];
      await takeFocus(reader, win, () => raw.evaluate(() => document.hasFocus()));
      const page = {
        goto: (url) => raw.goto(url),
        evaluate: (fn, arg) => raw.evaluate(fn, arg),
        waitForFunction: (fn, arg, { timeout, polling } = {}) =>
          raw.waitForFunction(fn, { ...(timeout === undefined ? {} : { timeout }), ...(polling ? { polling } : {}) }, arg),
        on: (event, listener) => raw.on(event, listener),
      };
      return {
        pages: () => [page],
        setDefaultTimeout: (ms) => raw.setDefaultTimeout(ms),
        close: () => browser.close().catch(() => {}),
      };
    } catch (e) {
      await browser.close().catch(() => {});
      throw e;
    }
  };
}

// The desktop's keys go to the focused X window: with no window manager, a click into the window makes it so (a
// click the browser takes while it still sets its window up is lost, so it is made again until the page has the
// focus).
async function takeFocus(reader, win, hasFocus) {
  for (let i = 0; ; i++) {
    await reader.xdotool('windowfocus', '--sync', win);
    await reader.xdotool('mousemove', '--window', win, '700', '500', 'click', '1');
    await pause(300);
    if (await hasFocus().catch(() => false)) return;
    if (i === 30) throw new Error('the browser\'s page never took the focus');
  }
}
