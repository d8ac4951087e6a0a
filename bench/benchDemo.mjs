// The demo a browser benchmark drives: scripts/demo of this checkout on BUILD_DIR's programs (nothing built), with
// TERMINALS rows listed, on its own port. Whatever happens, the demo (and with it the console and its peers) ends
// with the benchmark; a benchmark that goes wrong leaves a picture of what its page showed beside its figures.
import { execFileSync, spawn } from 'node:child_process';
import { join, resolve } from 'node:path';

const ROOT = resolve(import.meta.dirname, '..');
// The groups, the special entries and the terminals that announce themselves, which scripts/demo lists besides
// the terminals of its installation.
const DEMO_ADDS = 10;

// Starts the demo and waits for the address it prints. `name` names the picture (BUILD_DIR/bench-NAME-failed.png),
// `addressWaitMs` how long the demo may take to print its address, `signals` whether SIGINT and SIGTERM end the
// benchmark as a failure. Returns the demo's process, a promise of its exit, `end()`, the address, `shown` (set
// `shown.page` to the page to picture), the simulated terminals' namespace and `consolePid()`, the console's
// process id if it runs.
export async function startBenchDemo({ build, port, terminals, name, addressWaitMs = 120000, signals = false }) {
  const demo = spawn('bash', [join(ROOT, 'scripts/demo'), '--port', String(port), '--terminals',
    String(terminals - DEMO_ADDS)], {
    env: { ...process.env, VX_DEMO_NO_BUILD: '1', VX_BUILD: build },
    stdio: ['ignore', 'pipe', 'inherit'],
  });
  const exited = new Promise((done) => demo.on('exit', done));
  const end = () => { if (demo.exitCode === null) demo.kill('SIGINT'); };
  process.on('exit', end);
  const shown = { page: null };
  const failed = async (e) => {
    console.error(e);
    if (shown.page) await shown.page.screenshot({ path: join(build, `bench-${name}-failed.png`) }).catch(() => {});
    end();
    process.exit(1);
  };
  process.on('uncaughtException', failed);
  process.on('unhandledRejection', failed);
  if (signals) {
    process.on('SIGINT', () => failed(new Error('stopped')));
    process.on('SIGTERM', () => failed(new Error('stopped')));
  }
  const url = await new Promise((done, fail) => {
    let out = '';
    const timer = setTimeout(() => fail(new Error('the demo printed no address')), addressWaitMs);
    demo.stdout.on('data', (chunk) => {
      out += chunk;
      const m = /open (http\S+)/.exec(out);
      if (m) { clearTimeout(timer); done(m[1]); }
    });
    demo.on('exit', (code) => { clearTimeout(timer); fail(new Error(`the demo ended early (${code})`)); });
  });
  // scripts/demo names its namespaces after its process id: the console's and the simulated terminals'.
  const nsConsole = `vxdemo${demo.pid}-c`;
  const consolePid = () => {
    const pids = execFileSync('ip', ['netns', 'pids', nsConsole], { encoding: 'utf8' }).split(/\s+/).filter(Boolean);
    return pids.find((p) => { try { return execFileSync('cat', [`/proc/${p}/comm`], { encoding: 'utf8' }).trim() === 'vxc'; } catch { return false; } });
  };
  return { demo, exited, end, url, shown, nsTerminals: `vxdemo${demo.pid}-t`, consolePid };
}
