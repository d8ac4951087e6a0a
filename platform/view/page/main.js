// The page's start, the last of the joined modules: the offer of a new tab, then the login and the stream.

import { offerNewTab, showNote } from './notes.js';
import { connect, login, pageSecret } from './stream.js';

offerNewTab();
login().then(() => {
  if (!pageSecret) { showNote('key'); return; }
  connect();
});
