// A new user's road of failed saves into the boot-media wizard (consoleRoad.mjs) in Debian's chromium in a browser
// window of its own on an X server (desktop.mjs), every click and key a real X event of the desktop's pointer and
// keyboard (xdotool), made as a hand makes it: the pointer moved onto the element, the button held and let go.
import { roadTests } from './consoleRoad.mjs';
import { launchChromiumWindow, realPointerAndKeys } from './desktop.mjs';

roadTests({
  launch: (profile, viewport) => launchChromiumWindow(profile, viewport),
  ready: (opened) => realPointerAndKeys(opened.context, opened.page),
});
