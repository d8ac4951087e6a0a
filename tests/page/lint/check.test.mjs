// The check of the page's modules (check.mjs) finds each fault it is for: each case plants one in a copy of the real
// modules (platform/view/page/) and expects those lines among the faults, and nothing else; the copy as it is has none.
import assert from 'node:assert/strict';
import { cp, mkdtemp, readFile, rm, writeFile } from 'node:fs/promises';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { after, before, describe, it } from 'node:test';
import { fileURLToPath } from 'node:url';
import { checkModules } from './check.mjs';

const modules = fileURLToPath(new URL('../../../platform/view/page', import.meta.url));

// `plant`: file -> [text to find, text to put in its place]; `faults`: what the check must say, one pattern a fault.
const CASES = [
  { what: 'the modules as they are', plant: {}, faults: [] },
  {
    what: 'an import cycle (names.js and menus.js import each other)',
    plant: { 'names.js': ["import { atBatch,", "import { noteContextPoint } from './menus.js';\nimport { atBatch,"] },
    faults: [/^names\.js:\d+: imports menus\.js of layer 4, above its own layer 3$/,
      /^an import cycle: menus\.js -> names\.js -> menus\.js$/],
  },
  {
    what: 'the core importing a concern (no cycle)',
    plant: { 'tree.js': ["import { acked } from './stream.js';", "import { acked } from './stream.js';\nimport { nameMenu } from './names.js';"] },
    faults: [/^tree\.js:\d+: imports names\.js of layer 3, above its own layer 2$/],
  },
  {
    what: 'an import between two modules of one layer',
    plant: { 'focus.js': ["import { acked,", "import { nameMenu } from './names.js';\nimport { acked,"] },
    faults: [/^focus\.js:\d+: imports names\.js of its own layer 3$/],
  },
  {
    what: 'a typo in a name the joined page would meet only when the line runs',
    plant: { 'tree.js': ['if (node !== kid) replaceNode(kid, node);', 'if (node !== kid) replaceNodes(kid, node);'] },
    faults: [/^tree\.js:\d+:\d+: 'replaceNodes' is not defined\. \(no-undef\)$/],
  },
  {
    what: 'a name used but not imported',
    plant: { 'stream.js': ['import { batchStep, desktop, drawingDue,', 'import { batchStep, desktop,'] },
    faults: [/^stream\.js:\d+:\d+: 'drawingDue' is not defined\. \(no-undef\)$/],
  },
  {
    what: 'a name imported that the module does not export',
    plant: { 'menus.js': ["import { nameMenu, tellMenuShown } from './names.js';", "import { nameMenu, tellMenuShown, labelText } from './names.js';"] },
    faults: [/^menus\.js:\d+: imports labelText, which names\.js does not export$/],
  },
  {
    what: 'an imported binding assigned',
    plant: { 'windows.js': ['putInFront(null);', 'front = null;'] },
    faults: [/^windows\.js:\d+:\d+: 'front' is read-only\. \(no-import-assign\)$/],
  },
  {
    what: 'an aria- attribute written outside names.js',
    plant: { 'windows.js': ['  boxes.set(op.box, { panel, backdrop });', "  boxes.set(op.box, { panel, backdrop });\n  panel.setAttribute('aria-busy', 'true');"] },
    faults: [/^windows\.js:\d+: writes a role or an aria- attribute, which names\.js alone writes$/],
  },
  {
    what: 'a module whose comment names no layer',
    plant: { 'notes.js': ['// Layer 3, a concern: imports the core only.\n', ''] },
    faults: [/^notes\.js: its opening comment names no layer \("Layer N"\)$/],
  },
];

describe('the check of the page\'s modules', () => {
  let folder;
  before(async () => { folder = await mkdtemp(join(tmpdir(), 'vx-page-lint-')); });
  after(() => rm(folder, { recursive: true, force: true }));

  for (const c of CASES) {
    it(`finds ${c.faults.length} fault(s) in ${c.what}`, async () => {
      const copy = join(folder, String(CASES.indexOf(c)));
      await cp(modules, copy, { recursive: true });
      for (const [file, [find, put]] of Object.entries(c.plant)) {
        const text = await readFile(join(copy, file), 'utf8');
        assert.ok(text.includes(find), `${file} holds ${JSON.stringify(find)} to plant the fault in`);
        await writeFile(join(copy, file), text.replace(find, put));
      }
      const { faults } = await checkModules(copy);
      assert.equal(faults.length, c.faults.length, `the faults found:\n${faults.join('\n')}`);
      for (const pattern of c.faults) assert.ok(faults.some((f) => pattern.test(f)), `${pattern} among:\n${faults.join('\n')}`);
    });
  }
});
