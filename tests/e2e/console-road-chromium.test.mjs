// A new user's road of failed saves into the boot-media wizard (consoleRoad.mjs) in Chromium.
import { roadTests } from './consoleRoad.mjs';

roadTests();
