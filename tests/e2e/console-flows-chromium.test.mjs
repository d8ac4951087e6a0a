// The main flows (consoleFlows.mjs) in Chromium.
import { mainFlows } from './consoleFlows.mjs';

mainFlows();
