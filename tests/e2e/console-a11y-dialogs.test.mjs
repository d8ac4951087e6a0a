// What a screen reader or a user with weak sight gets from every dialog of the real console and the message boxes
// they show (consoleA11y.mjs).
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { tours } from './consoleLayoutTour.mjs';
import { a11yTour } from './consoleA11y.mjs';

a11yTour();

test('every dialog and message box is a named dialog whose controls are named', async () => {
  const found = [];
  await tours.dialogs(found, '1200×950');
  assert.deepEqual(found, []);
});
