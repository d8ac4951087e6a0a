// What a browser test file started and must end with it — a demo, a browser, the showcase — owned in one place.
// Whatever way the file goes out (its tests done, a failed `before`, an exception in a helper, SIGINT or SIGTERM,
// its own time limit), every entry is closed once, the one started last first, each within a limit of its own, so
// the file ends within seconds and leaves no process, network namespace or link behind.
//
// The file's time limit is VXC_E2E_LIMIT seconds (tests/e2e/run sets it, well inside ctest's): past it the file
// reports that it ran out of time, closes what it owns and ends with a failure.
import { after } from 'node:test';

const entries = [];

// own(what, close): close() ends the thing (it may be asked again; it is run once). Returns the entry:
// entry.close() ends it now (idempotent), entry.release() forgets it without ending it (what ended by itself).
export function own(what, close) {
  let closing = null;
  const entry = {
    what,
    close() {
      if (!closing) {
        closing = Promise.resolve().then(close).finally(() => entry.release());
      }
      return closing;
    },
    release() {
      const i = entries.indexOf(entry);
      if (i >= 0) entries.splice(i, 1);
    },
  };
  entries.push(entry);
  return entry;
}

// Resolves with the promise's value, or with `timedOut` once ms have passed.
export function within(promise, ms, timedOut = undefined) {
  let timer;
  return Promise.race([
    promise,
    new Promise((resolve) => { timer = setTimeout(() => resolve(timedOut), ms); }),
  ]).finally(() => clearTimeout(timer));
}

// Ends a child process the way a user ends it: `signal` first (a demo cleans up on SIGINT), and only when it is
// still there after graceMs, SIGKILL. Resolves once it has gone.
export async function endChild(child, exited, signal = 'SIGINT', graceMs = 60000) {
  if (child.exitCode !== null || child.signalCode !== null) return;
  child.kill(signal);
  if (signal !== 'SIGKILL' && (await within(exited, graceMs, 'late')) !== 'late') return;
  if (signal !== 'SIGKILL') {
    console.error(`owned: process ${child.pid} did not end within ${graceMs / 1000} s of ${signal}; killed`);
    child.kill('SIGKILL');
  }
  await within(exited, 10000);
}

// Closes everything owned, the last first; one failing close does not keep the others open.
export async function closeOwned() {
  while (entries.length) {
    const entry = entries[entries.length - 1];
    try {
      await within(entry.close(), 90000, 'late').then((r) => {
        if (r === 'late') console.error(`owned: closing ${entry.what} took more than 90 s; left to the run's sweep`);
      });
    } catch (e) {
      console.error(`owned: closing ${entry.what} failed: ${e?.message ?? e}`);
    }
    entry.release();
  }
}

after(closeOwned);

// Whoever read the file's output may be gone (a test runner stopped before it): a write that fails then must not
// end the process before it has closed what it owns.
for (const stream of [process.stdout, process.stderr]) stream.on('error', () => {});

let ending = false;
async function endNow(code, why) {
  if (ending) return;
  ending = true;
  console.error(why);
  await closeOwned();
  process.exit(code);
}
process.on('SIGINT', () => endNow(130, 'owned: SIGINT; closing what the file started'));
process.on('SIGTERM', () => endNow(143, 'owned: SIGTERM; closing what the file started'));

const limit = Number(process.env.VXC_E2E_LIMIT) || 0;
if (limit > 0) {
  setTimeout(() => endNow(1, `owned: the file passed its time limit of ${limit} s; closing what it started`),
    limit * 1000).unref();
}
