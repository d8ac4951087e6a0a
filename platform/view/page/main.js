// The page's start, the last of the joined modules: the offer of a new tab, then the login and the stream.
// Layer 6, the start: imports every module, each of which plugs itself into dom.js as it runs (the join runs them
// all before this one in its order, platform/view/CMakeLists.txt).

import './styles.js';
import './names.js';
import './scrollbars.js';
import './logView.js';
import './focus.js';
import './menus.js';
import './windows.js';
import './input.js';
import { offerNewTab, showNote } from './notes.js';
import { connect, login, pageSecret } from './stream.js';

offerNewTab();
login().then(() => {
  if (!pageSecret) { showNote('key'); return; }
  connect();
});
