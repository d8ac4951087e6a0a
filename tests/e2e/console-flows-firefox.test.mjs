// The main flows (consoleFlows.mjs) in Debian's Firefox ESR (firefox.mjs).
import { mainFlows } from './consoleFlows.mjs';
import { launchFirefox } from './firefox.mjs';

mainFlows({ launch: launchFirefox });
