// A busy two-processor machine for the file that imports it: the file's own process, and so the demo, the console,
// the browser and the driver it starts, run on two processors only, where stress-ng keeps workers busy as long as
// the file runs. The two are the last of those the file may use, so that files run side by side share the load.
import { execFileSync, spawn } from 'node:child_process';
import { endChild, own } from './owned.mjs';

// The processors a process may run on, from `taskset -pc`'s list (0-3,6).
function allowedProcessors(pid) {
  const list = execFileSync('taskset', ['-pc', String(pid)], { encoding: 'utf8' }).split(':').pop().trim();
  const cpus = [];
  for (const part of list.split(',')) {
    const [from, to = from] = part.split('-').map(Number);
    for (let c = from; c <= to; c++) cpus.push(c);
  }
  return cpus;
}

// Holds this process and every thread of it to `count` processors and starts `workers` stress-ng workers on them,
// owned by the file. Returns the processors.
export function onBusyProcessors({ count = 2, workers = 4 } = {}) {
  const cpus = allowedProcessors(process.pid).slice(-count).join(',');
  execFileSync('taskset', ['-a', '-pc', cpus, String(process.pid)], { stdio: 'ignore' });
  const load = spawn('stress-ng', ['--cpu', String(workers), '--cpu-method', 'all', '--taskset', cpus, '--timeout', '0',
    '--quiet'], { stdio: 'ignore' });
  const exit = new Promise((r) => load.on('exit', (code) => r(code)));
  own(`the load (stress-ng, process ${load.pid})`, () => endChild(load, exit, 'SIGTERM', 10000));
  return cpus;
}
