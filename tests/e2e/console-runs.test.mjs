// How the project's commands and a browser test file run and end. From a copy of the checkout and its build under a
// folder whose path holds blanks, an apostrophe and Cyrillic letters, the demo starts and a browser file passes. A
// file whose set-up fails once its demo and browser run, and one that passes its time limit, end at once with the
// failure and leave no process or network namespace. The stress command stopped by SIGINT or SIGTERM while a round
// runs, also when started in the background of a script, leaves none either. A file that uses the desktop session
// it runs in fails.
import { describe, test, before } from 'node:test';
import assert from 'node:assert/strict';
import { execFile, spawn } from 'node:child_process';
import { mkdir, readFile, rm, symlink, writeFile } from 'node:fs/promises';
import { join } from 'node:path';
import { promisify } from 'node:util';
import { BUILD, ROOT, processesWith } from './consoleDemo.mjs';
import { endChild, own, within } from './owned.mjs';

const run = promisify(execFile);
const WORK = process.env.VXC_E2E_RUN;
const COPY = join(WORK, 'Мои проекты', "a very long folder name with spaces, it's here", 'checkout');
const COPY_BUILD = join(COPY, 'build');

// The network namespaces a demo makes are named after its process id (vxdemoPID-c, -t).
async function demoNamespaces() {
  const { stdout } = await run('ip', ['netns', 'list']);
  return stdout.split('\n').map((l) => l.split(' ')[0]).filter((ns) => /^vxdemo\d+-[ct]$/.test(ns));
}

// Follows, until stop() is called, which demos among those whose namespaces appear carry the line `marker` in their
// environment: the demos of one run, not of the files that run beside it. stop() resolves with their process ids.
function followDemos(marker) {
  const seen = new Set();
  const own = new Set();
  let going = true;
  const looking = (async () => {
    while (going) {
      for (const ns of await demoNamespaces()) {
        const pid = /^vxdemo(\d+)-/.exec(ns)[1];
        if (seen.has(pid)) continue;
        const env = await readFile(`/proc/${pid}/environ`, 'utf8').catch(() => null);
        if (env === null) continue;
        seen.add(pid);
        if (env.split('\0').includes(marker)) own.add(pid);
      }
      await new Promise((r) => setTimeout(r, 50));
    }
  })();
  return async () => { going = false; await looking; return [...own]; };
}

// Waits until nothing carries the marker (a process ended is reaped a moment after its parent saw it go), at most
// 20 s; returns what is left.
async function leftWith(marker) {
  let left = [];
  for (let i = 0; i < 200; i++) {
    left = await processesWith(marker);
    if (!left.length) break;
    await new Promise((r) => setTimeout(r, 100));
  }
  return left;
}

// Runs a file of fixtures/ as tests/e2e/run runs a file (in node's own process); resolves with its exit code and
// output once it ended.
function runFixture(name, env) {
  const child = spawn('node', ['--test-reporter=tap', join(import.meta.dirname, 'fixtures', name)], {
    env: { ...process.env, ...env }, stdio: ['ignore', 'pipe', 'pipe'],
  });
  let out = '';
  child.stdout.on('data', (c) => { out += c; });
  child.stderr.on('data', (c) => { out += c; });
  const exit = new Promise((r) => child.on('exit', (code) => r(code)));
  own(`the fixture ${name}`, () => endChild(child, exit, 'SIGTERM'));
  return exit.then((code) => ({ code, out }));
}

before(async () => {
  // The checkout without its build folders and packages, the build with what the demo and the browser tests run.
  await rm(join(WORK, 'Мои проекты'), { recursive: true, force: true });
  await mkdir(COPY_BUILD, { recursive: true });
  await run('bash', ['-c', 'tar -C "$0" --exclude=./.git --exclude="./build*" --exclude=node_modules -cf - . | ' +
    'tar -C "$1" -xf -', ROOT, COPY]);
  await symlink(join(ROOT, 'tests/e2e/node_modules'), join(COPY, 'tests/e2e/node_modules'));
  await run('bash', ['-c', 'cd "$0" && tar --exclude="*.o" --exclude="*.a" --exclude=CMakeFiles -cf - vxc tools ' +
    'plugins skin docs | tar -C "$1" -xf -', BUILD, COPY_BUILD]);
});

test('from a checkout and build under a path with blanks, an apostrophe and Cyrillic letters the demo and a browser file run', async () => {
  const marker = `VXC_E2E_PROBE=copy-${process.pid}`;
  // The copy's run is a run of its own, not a round of the stress command that may run this file.
  const env = { ...process.env, VXC_E2E_PROBE: `copy-${process.pid}` };
  delete env.VXC_E2E_ROUND;
  const child = spawn(join(COPY, 'tests/e2e/run'), [COPY_BUILD, 'console-utilities.test.mjs'], {
    env, stdio: ['ignore', 'pipe', 'pipe'],
  });
  let out = '';
  child.stdout.on('data', (c) => { out += c; });
  child.stderr.on('data', (c) => { out += c; });
  const exit = new Promise((r) => child.on('exit', (code) => r(code)));
  own('the browser file of the copy', () => endChild(child, exit, 'SIGTERM'));
  assert.equal(await exit, 0, out);
  assert.match(out, /^# fail 0$/m, out);
  // Its demo installation lay under the copy's path, and its console started there.
  const log = await readFile(join(COPY_BUILD, 'e2e', 'console-utilities', "Папка демо, it's here", 'demo', 'data', 'logs',
    'vxc.log'), 'utf8');
  assert.ok(log.length > 0);
  assert.deepEqual(await leftWith(marker), []);
});

// A file whose process uses the desktop session the runner gives it (its display, its bus, its home) fails though
// its tests pass, and the runner names the use: a browser that took the user's display, bus or profile would. The
// three files run side by side (each in a folder and a namespace of its own, as ctest runs files).
const sessionUses = [
  { use: 'display', says: /used the desktop session it ran in: its display \(:\d+\)$/m,
    probe: "await reach('xdotool', ['getmouselocation']);" },
  { use: 'bus', says: /used the desktop session it ran in: its bus \(unix:abstract=/m,
    probe: "await reach('dbus-send', ['--session', '--dest=org.freedesktop.DBus', '/', " +
      "'org.freedesktop.DBus.Peer.Ping']);" },
  { use: 'home', says: /used the desktop session it ran in: its home folder \(wrote \.config\)$/m,
    probe: "mkdirSync(join(process.env.HOME, '.config'));" },
];
describe('a file that uses the desktop session', { concurrency: true }, () => {
  for (const { use, says, probe } of sessionUses) {
    test(`a file that uses the session's ${use} fails`, async () => {
      const name = `session-${use}.test.mjs`;
      await writeFile(join(COPY, 'tests/e2e', name), [
        "import { test } from 'node:test';",
        "import { execFile } from 'node:child_process';",
        "import { mkdirSync } from 'node:fs';",
        "import { join } from 'node:path';",
        // A client of the display or the bus (xdotool, dbus-send), as a browser is one: it is turned away.
        'const reach = (program, args) => new Promise((r) => execFile(program, args, () => r()));',
        `test('uses the session', async () => { ${probe} });`,
      ].join('\n'));
      const env = { ...process.env };
      delete env.VXC_E2E_ROUND;
      const child = spawn(join(COPY, 'tests/e2e/run'), [COPY_BUILD, name], { env, stdio: ['ignore', 'pipe', 'pipe'] });
      let out = '';
      child.stdout.on('data', (c) => { out += c; });
      child.stderr.on('data', (c) => { out += c; });
      const exit = new Promise((r) => child.on('exit', (code) => r(code)));
      own(`the browser file ${name} of the copy`, () => endChild(child, exit, 'SIGTERM'));
      assert.equal(await exit, 1, out);
      assert.match(out, /^# fail 0$/m, out);
      assert.match(out, says, out);
    });
  }
});

// A file that fails before its tests, and one that passes its time limit: each ends by itself with the failure,
// closing its demo and browser; nothing it started is left. The time limit is short, so that the case is quick; on a
// busy machine the file can pass it before its demo has even started, which shows nothing: the case is then run
// again with a longer limit.
const fixtures = [
  { name: 'setupFails.mjs', limits: ['0'], says: () => /ERR_|net::|Cannot navigate|unsafe port/i },
  { name: 'neverEnds.mjs', limits: ['8', '30', '90'], says: (limit) => new RegExp(`passed its time limit of ${limit} s`) },
];
for (const { name, limits, says } of fixtures) {
  test(`${name}: the file ends with its failure and leaves no process or network namespace`, async () => {
    let code, out, own, limit;
    for (limit of limits) {
      const probe = `${name}-${process.pid}-${limit}`;
      const demos = followDemos(`VXC_E2E_PROBE=${probe}`);
      ({ code, out } = await within(runFixture(name, { VXC_E2E_LIMIT: limit, VXC_E2E_PROBE: probe }), 150000,
        { code: 'still running after 150 s', out: '' }));
      own = await demos();
      assert.deepEqual(await leftWith(`VXC_E2E_PROBE=${probe}`), []);
      if (own.length > 0) break;
    }
    assert.notEqual(code, 0, out);
    assert.notEqual(code, 'still running after 150 s');
    assert.match(out, says(limit), out);
    // Its demo made its namespaces, and removed them.
    assert.equal(own.length, 1, out);
    assert.deepEqual((await demoNamespaces()).filter((ns) => own.includes(/^vxdemo(\d+)-/.exec(ns)[1])), []);
  });
}

// The stress command in the background of a script (SIGINT ignored there, as a shell leaves it) is stopped once a
// round's demo has made its network namespaces.
for (const signal of ['SIGINT', 'SIGTERM']) {
  test(`the stress command stopped by ${signal} while a round runs ends its rounds and their demos`, async () => {
    const rounds = join(COPY_BUILD, 'e2e');
    const shell = spawn('bash', ['-c', '"$@" & echo "$!"; wait "$!"', 'stress', 'bash', join(COPY, 'scripts/stress'),
      COPY_BUILD, '--rounds', '1', '--load', '0', '--jobs', '1', 'console-saved.test.mjs'],
    { stdio: ['ignore', 'pipe', 'pipe'] });
    let out = '';
    shell.stdout.on('data', (c) => { out += c; });
    shell.stderr.on('data', (c) => { out += c; });
    const exit = new Promise((r) => shell.on('exit', (code) => r(code)));
    own('the stress command', () => endChild(shell, exit, 'SIGTERM'));
    while (!/^\d+$/m.test(out)) await new Promise((r) => setTimeout(r, 50));
    const stress = Number(/^(\d+)$/m.exec(out)[1]);
    // A round's demo: a network namespace named after a process whose environment is the round's.
    let demo = null;
    for (let i = 0; i < 1800 && !demo; i++) {
      const { stdout } = await run('ip', ['netns', 'list']);
      for (const m of stdout.matchAll(/^vxdemo(\d+)-c\b/gm)) {
        const env = await readFile(`/proc/${m[1]}/environ`, 'utf8').catch(() => '');
        if (env.split('\0').some((v) => v.startsWith(`VXC_E2E_RUN=${rounds}/`))) demo = m[1];
      }
      if (!demo) await new Promise((r) => setTimeout(r, 100));
    }
    assert.ok(demo, `no round started a demo: ${out}`);
    process.kill(stress, signal);
    // Stopped, not run to its end: its exit status is the signal's.
    assert.equal(await within(exit, 240000, 'still running after 240 s'), signal === 'SIGINT' ? 130 : 143, out);
    const { stdout } = await run('ip', ['netns', 'list']);
    assert.doesNotMatch(stdout, new RegExp(`^vxdemo${demo}-`, 'm'), out);
    assert.deepEqual(await leftWith(`VXC_E2E_RUN=${rounds}/console-saved.1`), [], out);
  });
}
