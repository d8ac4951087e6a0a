// How scripts/demo hands out the console's address: the console's output, which holds the launch key, stays in
// the private run folder and is its owner's alone; the address is printed only once the relay listens on the
// port, and a port another program holds ends the demo with a message instead of an address for that program.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { spawn } from 'node:child_process';
import { readFile, stat } from 'node:fs/promises';
import { createServer } from 'node:net';
import { join } from 'node:path';
import { BUILD, DEMO, ROOT } from './consoleDemo.mjs';
import { endChild, own } from './owned.mjs';

const PORT = 8781;

// Starts the demo; resolves once it printed its address or ended, with what it printed so far.
function runDemo() {
  const child = spawn('bash', [join(ROOT, 'scripts/demo'), '--port', String(PORT), '--terminals', '4'], {
    env: { ...process.env, VX_DEMO_NO_BUILD: '1', VX_BUILD: BUILD, VX_DEMO_DIR: DEMO },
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
