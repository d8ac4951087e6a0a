// How scripts/demo hands out the console's address: the console's output, which holds the launch key, stays in
// the private run folder and is its owner's alone; the address is printed only once the relay listens on the
// port, and a port another program holds ends the demo with a message instead of an address for that program. A demo
// stopped at any moment of its set-up ends, and what it had started and made with it.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { spawn } from 'node:child_process';
import { access, chmod, mkdir, readFile, rm, stat, writeFile } from 'node:fs/promises';
import { createServer } from 'node:net';
import { join } from 'node:path';
import { BUILD, DEMO, ROOT, processesWith } from './consoleDemo.mjs';
import { endChild, own, within } from './owned.mjs';

const PORT = 8781;

// Starts the demo (of the build folder `build`); resolves once it printed its address or ended, with what it
// printed so far.
function runDemo(terminals = 4, build = BUILD) {
  const child = spawn('bash', [join(ROOT, 'scripts/demo'), '--port', String(PORT), '--terminals', String(terminals)], {
    env: { ...process.env, VX_DEMO_NO_BUILD: '1', VX_BUILD: build, VX_DEMO_DIR: DEMO },
    stdio: ['ignore', 'pipe', 'pipe'],
  });
  const run = { child, out: '', err: '' };
  run.exit = new Promise((r) => child.on('exit', (code) => r(code)));
  run.owner = own(`the demo (process ${child.pid})`, () => endChild(child, run.exit, 'SIGINT'));
  child.stderr.on('data', (chunk) => { run.err += chunk; });
  run.started = new Promise((resolve) => {
    child.stdout.on('data', (chunk) => {
      run.out += chunk;
      if (/open http\S+/.test(run.out)) resolve(true);
    });
    run.exit.then(() => resolve(false));
  });
  return run;
}

test('the console\'s output with its key stays in the private run folder, its owner\'s alone', { timeout: 120000 }, async () => {
  const run = runDemo();
  try {
    assert.ok(await run.started, `the demo printed no address: ${run.err}`);
    const key = /#(\S+)/.exec(run.out)[1];
    const folder = await stat(join(DEMO, 'run'));
    assert.equal(folder.mode & 0o777, 0o700);
    const out = join(DEMO, 'run/console.out');
    assert.equal((await stat(out)).mode & 0o777, 0o600);
    assert.match(await readFile(out, 'utf8'), /^VXC_URL /m);
    await assert.rejects(stat(join(DEMO, 'console.out')), { code: 'ENOENT' });
    // Nothing else in the demo folder that others may read gives the key away.
    for (const name of ['console.err', 'relay.err']) {
      const text = await readFile(join(DEMO, name), 'utf8').catch(() => '');
      assert.ok(!text.includes(key), name);
    }
  } finally {
    await run.owner.close();
  }
});

test('a port another program holds ends the demo with a message, never with the address', { timeout: 120000 }, async () => {
  const holder = createServer(() => {});
  await new Promise((resolve) => holder.listen(PORT, '127.0.0.1', resolve));
  const run = runDemo();
  try {
    assert.equal(await run.started, false, 'the address was printed for a port another program holds');
    assert.notEqual(await run.exit, 0);
    assert.match(run.err, new RegExp(`could not listen on 127\\.0\\.0\\.1:${PORT}`));
    assert.doesNotMatch(run.out, /#/);
  } finally {
    await run.owner.close();
    holder.close();
  }
});

// Resolves once `ready()` is true, looking every 5 ms; false when the demo ended first.
async function whenDemo(run, ready) {
  let ended = false;
  run.exit.then(() => { ended = true; });
  while (!ended) {
    if (await ready()) return true;
    await new Promise((r) => setTimeout(r, 5));
  }
  return false;
}

// A build folder whose installer makes the installation's folder and then goes on for ever, as one writing a large
// installation to a slow disk does: a demo stopped meanwhile ends at once all the same, and ends the installer.
async function stalledInstaller() {
  const build = join(process.env.VXC_E2E_RUN, 'stalled-build');
  await mkdir(join(build, 'tools'), { recursive: true });
  const installer = join(build, 'tools', 'vxdemo_install');
  await writeFile(installer, '#!/bin/sh\nmkdir -p "$1"\nexec sleep infinity\n');
  await chmod(installer, 0o755);
  return build;
}

// A stop while the installation is written (before any namespace), and one once the console's namespace is made.
const exists = (path) => access(path).then(() => true, () => false);
const moments = [
  { moment: 'while the installation is written', build: stalledInstaller, ready: () => exists(DEMO) },
  { moment: 'once its namespaces are being made', ready: (run) => exists(`/run/netns/vxdemo${run.child.pid}-c`) },
];
for (const { moment, build, ready } of moments) {
  for (const signal of ['SIGINT', 'SIGTERM']) {
    test(`a demo stopped by ${signal} ${moment} ends at once with all it started`, { timeout: 120000 }, async () => {
      // The folder is made anew.
      await rm(DEMO, { recursive: true, force: true });
      const run = runDemo(4, build ? await build() : BUILD);
      try {
        assert.ok(await whenDemo(run, () => ready(run)), `the demo ended before the moment: ${run.err}`);
        run.child.kill(signal);
        // It ends by its own way out (an exit code), having ended what it started.
        const exit = await within(run.exit, 30000, 'still running 30 s after the signal');
        assert.ok(typeof exit === 'number' && exit !== 0, `exit: ${exit}; ${run.err}`);
        // The demo and all it started carry the name of its folder.
        assert.deepEqual(await processesWith(`VX_DEMO_DIR=${DEMO}`), []);
        for (const ns of ['c', 't']) assert.equal(await exists(`/run/netns/vxdemo${run.child.pid}-${ns}`), false, ns);
        assert.doesNotMatch(run.out, /open http/);
      } finally {
        await run.owner.close();
      }
    });
  }
}
