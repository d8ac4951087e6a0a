// The note at the top of the page (connection lost, no key, too many tabs) and the offer of a new tab.
// Layer 3, a concern: imports the core only.
// Owns: the note shown.
// Needs: stream.js to connect again and ask for a new address.
// Tells the others: `showNote(kind)` (main.js; stream.js's connection through dom.js's `onConnection`),
//   `offerNewTab`.

import { createElement, desktop, onConnection } from './dom.js';
import { newAddress, retryConnect } from './stream.js';

// One note at a time at the top of the page: the connection is lost, the page holds no valid key, or
// it would be one tab too many.
const NOTES = {
  lost: 'Связь с консолью потеряна. Страница подключится снова, когда консоль ответит.',
  key: 'Эта страница не подключена к консоли. Откройте адрес, который напечатала консоль (каждый адрес действует один раз), или возьмите новый в уже открытой вкладке. Если открытых вкладок не осталось, новый адрес напечатает команда «vxc --address», выполненная от root на машине консоли.',
  tabs: 'Консоль уже открыта в наибольшем числе вкладок. Закройте одну из них и нажмите «Повторить».',
};
let note = null;
export function showNote(kind) {
  if (note && note.dataset.kind === kind) return;
  if (note) { note.remove(); note = null; }
  window.vxMirror.note = kind;
  if (!kind) return;
  note = createElement('div');
  note.className = 'vx-lost';
  note.dataset.kind = kind;
  note.append(NOTES[kind]);
  if (kind === 'tabs') {
    const retry = createElement('button');
    retry.type = 'button';
    retry.textContent = 'Повторить';
    retry.addEventListener('click', retryConnect);
    note.append(' ', retry);
  }
  desktop.appendChild(note);
}
// The offer of a new address: the printed one works once, so another tab gets its own.
export function offerNewTab() {
  const button = createElement('button');
  button.type = 'button';
  button.className = 'vx-newtab';
  button.title = 'Открыть консоль в новой вкладке';
  button.textContent = '+';
  button.addEventListener('click', async (e) => {
    e.stopPropagation();
    const address = await newAddress().catch(() => null);
    if (address) window.open(address, '_blank', 'noopener');
  });
  desktop.appendChild(button);
}
onConnection(showNote);
