// Tab into the console's filled text fields (consoleTabFields.mjs) in Chromium.
import { tabFieldTests } from './consoleTabFields.mjs';

tabFieldTests();
