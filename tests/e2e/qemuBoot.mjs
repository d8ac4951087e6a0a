// Boots a disk or CD image in QEMU (TCG: no KVM needed; no network device; no window) and waits until the serial
// port shows a line that matches, as the boot media tests' stand-in kernel and UEFI loader write there. When the
// line does not come, the text screen (VGA text memory read through QEMU's monitor) tells where the boot stopped.
// The emulator is killed when the wait ends, whatever its outcome.
import { spawn } from 'node:child_process';
import { mkdtemp, readFile, rm } from 'node:fs/promises';
import { connect } from 'node:net';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { endChild, own } from './owned.mjs';

const OVMF = '/usr/share/ovmf/OVMF.fd';
// What the BIOS and the loaders show when they give up: the loader's prompt, its failures, no boot medium.
const STOPPED = /^boot:|failed|not a bootable disk|No bootable device|Boot failed: press a key/im;

// The 80x25 text screen as lines, read from the monitor's dump of the VGA text memory.
async function screenText(socket) {
  const dump = await new Promise((resolve) => {
    let out = '';
    const monitor = connect(socket);
    const done = () => { monitor.destroy(); resolve(out); };
    monitor.on('error', done);
    monitor.on('data', (d) => {
      out += d.toString('latin1');
      // The prompt after the dump: 4000 bytes as 2000 words, eight to a line.
      if ((out.match(/\(qemu\)/g) || []).length >= 2) done();
    });
    monitor.on('connect', () => monitor.write('xp /2000hx 0xb8000\n'));
    setTimeout(done, 10000);
  });
  const words = [...dump.matchAll(/^[0-9a-f]+:((?:\s+0x[0-9a-f]{4})+)/gm)]
    .flatMap((m) => m[1].trim().split(/\s+/).map((w) => parseInt(w, 16)));
  const chars = words.map((w) => { const c = w & 0xff; return c >= 32 && c < 127 ? String.fromCharCode(c) : ' '; }).join('');
  const lines = [];
  for (let i = 0; i < chars.length; i += 80) lines.push(chars.slice(i, i + 80).trimEnd());
  return lines.join('\n').trim();
}

// image: the file; as: 'cd' or 'disk'; uefi: boot through the firmware's UEFI; until: the serial
// output's pattern. Returns the serial output up to the match. The wait is a safety net far above a boot's
// seconds: a busy machine runs the emulator slowly.
export async function bootImage({ image, as, uefi = false, until, timeout = 240000 }) {
  const work = await mkdtemp(join(tmpdir(), 'vx-boot-'));
  const serial = join(work, 'serial.txt');
  const monitor = join(work, 'monitor.sock');
  // A comma ends a value among QEMU's options unless doubled: a path may hold one.
  const value = (path) => path.replaceAll(',', ',,');
  const args = ['-machine', 'pc,accel=tcg', '-m', uefi ? '256' : '128', '-nic', 'none', '-display', 'none',
    '-no-reboot', '-serial', `file:${value(serial)}`, '-monitor', `unix:${value(monitor)},server=on,wait=off`];
  if (uefi) args.push('-bios', OVMF);
  if (as === 'cd') args.push('-drive', `file=${value(image)},format=raw,media=cdrom,readonly=on`, '-boot', 'd');
  // snapshot: the guest's writes go to a temporary file, never to the image.
  else args.push('-drive', `file=${value(image)},format=raw,snapshot=on`, '-boot', 'c');
  const qemu = spawn('qemu-system-x86_64', args, { stdio: ['ignore', 'ignore', 'pipe'] });
  let errors = '';
  qemu.stderr.on('data', (d) => { errors += d; });
  const ended = new Promise((r) => qemu.on('exit', (code, signal) => r({ code, signal })));
  const owner = own(`qemu booting ${image}`, () => endChild(qemu, ended, 'SIGKILL', 0));
  let exited = null;
  ended.then((e) => { exited = e; });
  const started = Date.now();
  const what = `${image} as ${as}${uefi ? ' (UEFI)' : ''}`;
  try {
    for (let round = 1; ; round++) {
      const text = await readFile(serial, 'latin1').catch(() => '');
      const m = until.exec(text);
      if (m) return text.slice(0, m.index + m[0].length);
      if (exited) throw new Error(`qemu ended (${JSON.stringify(exited)}) booting ${what}: ${errors}\nserial:\n${text}`);
      const late = Date.now() - started > timeout;
      // Now and then, and at the end, the screen: a loader that stopped at its prompt or a firmware that found
      // nothing to boot ends the wait at once.
      if (late || (!uefi && round % 20 === 0)) {
        const screen = await screenText(monitor).catch((e) => `(no screen: ${e.message})`);
        if (late || STOPPED.test(screen)) {
          throw new Error(`${late ? `no ${until} within ${timeout / 1000} s of` : 'a stop in'} booting ${what}` +
            `\nscreen:\n${screen}\nserial:\n${text}`);
        }
      }
      await new Promise((r) => setTimeout(r, 100));
    }
  } finally {
    await owner.close();
    await rm(work, { recursive: true, force: true });
  }
}
