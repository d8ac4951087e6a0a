// Tab into the console's filled text fields (consoleTabFields.mjs) in Debian's Firefox ESR (firefox.mjs).
import { tabFieldTests } from './consoleTabFields.mjs';
import { launchFirefox } from './firefox.mjs';

tabFieldTests({ launch: launchFirefox });
