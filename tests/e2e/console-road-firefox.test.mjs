// A new user's road of failed saves into the boot-media wizard (consoleRoad.mjs) in Debian's Firefox ESR (firefox.mjs).
import { roadTests } from './consoleRoad.mjs';
import { launchFirefox } from './firefox.mjs';

roadTests({ launch: launchFirefox });
