// The browser the tests drive: Chromium's headless shell (Debian's chromium-headless-shell), the same engine as
// a user's Chromium without the desktop browser around it, which costs a third of the tests' processor time.
// It draws its scrollbars as a user's browser does (the driver hides them unless told not to).
import { mkdirSync } from 'node:fs';
import { join } from 'node:path';
import { chromium } from 'playwright-core';

const BROWSER = '/usr/bin/chromium-headless-shell';
const FLAGS = ['--no-sandbox', '--disable-gpu', '--disable-background-networking', '--disable-component-update',
  '--disable-sync', '--no-first-run', '--disable-quic'];

// What the session of the user who runs the tests passes on (their display, their session bus, their home and
// its browser profiles) is none of a test browser's business. Its home and the folders the desktop's rules put
// in it (settings, caches, the runtime folder with the sockets of the desktop's services) are the profile
// folder's; it has no display but one `display` names, and no session bus: an address that is none
// ("disabled:") is no address to start a bus for, where a missing one lets the browser's D-Bus library start
// one of its own (dbus-launch's autolaunch, with dbus-x11 installed) that outlives the browser, and no
// accessibility bus either (NO_AT_BRIDGE), which would be asked to start another.
export function browserEnvironment(profile, display) {
  const env = {};
  for (const [name, value] of Object.entries(process.env)) {
    if (/^(DISPLAY|WAYLAND_DISPLAY|XAUTHORITY|DBUS_|XDG_|SESSION_MANAGER$|GNOME_|KDE_|DESKTOP_SESSION$|AT_SPI_)/
      .test(name)) continue;
    env[name] = value;
  }
  const runtime = join(profile, '.runtime');
  mkdirSync(runtime, { recursive: true, mode: 0o700 });
  return {
    ...env,
    ...(display ? { DISPLAY: display } : {}),
    HOME: profile,
    XDG_CONFIG_HOME: join(profile, '.config'),
    XDG_CACHE_HOME: join(profile, '.cache'),
    XDG_DATA_HOME: join(profile, '.local/share'),
    XDG_STATE_HOME: join(profile, '.local/state'),
    XDG_RUNTIME_DIR: runtime,
    DBUS_SESSION_BUS_ADDRESS: 'disabled:',
    NO_AT_BRIDGE: '1',
    GTK_A11Y: 'none',
  };
}

// A browser with a profile folder of its own; its first page is context.pages()[0].
export function launchBrowser(profile, viewport) {
  return chromium.launchPersistentContext(profile, {
    executablePath: BROWSER, headless: true, args: FLAGS, ignoreDefaultArgs: ['--hide-scrollbars'], viewport,
    env: browserEnvironment(profile),
  });
}
