// The check of the page's modules (platform/view/page/) for what the join (embedAssets.cmake) and the page tests
// would find late or never:
// - the layers: each module's opening comment names its layer ("Layer N"), and a module imports only modules of
//   a lower layer, so the core (dom.js, stream.js, tree.js) imports no concern and no two modules import each
//   other; an import cycle is named as such, with its path;
// - the imports: each names a module of the folder and names that it exports (the join leaves imports out, so a
//   missing export works in the joined page and fails only where the modules load as modules, in the page tests);
// - roles and aria- attributes are written by names.js alone;
// - eslint over each module: a name used but neither declared nor imported (`no-undef`: a typo the joined page would
//   only meet at run time, when that line runs), and an assignment to an imported binding (`no-import-assign`: one
//   closure variable in the joined page, a TypeError in a module).
// Run: node tests/page/lint/check.mjs [FOLDER]  (tests/page/lint/run installs eslint first)
import { readdir, readFile } from 'node:fs/promises';
import { join, resolve } from 'node:path';
import { fileURLToPath } from 'node:url';
import { ESLint } from 'eslint';
import globals from 'globals';

const IMPORT = /^import\s+(?:\{([^}]*)\}\s+from\s+)?'\.\/([A-Za-z]+\.js)';$/;
const EXPORT = /^export\s+(?:async\s+function|function|const|let|class)\s+([A-Za-z_$][\w$]*)/;
// A role or aria- attribute set, removed or toggled, or an aria property of an element assigned.
const ARIA_WRITE = /\b(?:set|remove|toggle)Attribute\(\s*['"`](?:role|aria-)|\.(?:role|aria[A-Z]\w*)\s*=[^=]/;
const ARIA_WRITER = 'names.js';

// Reads each module: its layer, imports (line, module, names) and exports.
async function readModules(folder) {
  const modules = new Map();
  for (const file of (await readdir(folder)).filter((f) => f.endsWith('.js')).sort()) {
    const lines = (await readFile(join(folder, file), 'utf8')).split('\n');
    const m = { file, layer: null, imports: [], exports: new Set(), lines, unread: [] };
    for (let i = 0; i < lines.length && lines[i].startsWith('//'); ++i) {
      const at = /\bLayer (\d+)\b/.exec(lines[i]);
      if (at && m.layer === null) m.layer = Number(at[1]);
    }
    lines.forEach((line, i) => {
      if (line.startsWith('import')) {
        const im = IMPORT.exec(line);
        if (!im) { m.unread.push(i + 1); return; }
        const names = im[1] ? im[1].split(',').map((n) => n.trim()).filter(Boolean) : [];
        m.imports.push({ line: i + 1, from: im[2], names });
      }
      const ex = EXPORT.exec(line);
      if (ex) m.exports.add(ex[1]);
    });
    modules.set(file, m);
  }
  return modules;
}

// Every cycle of the import graph once, each from its first module in name order: a -> b -> a.
function cycles(modules) {
  const found = new Map();
  const path = [];
  const state = new Map();  // file -> 'open' while on the path, 'done' once every way from it is seen
  const visit = (file) => {
    state.set(file, 'open');
    path.push(file);
    for (const { from } of modules.get(file).imports) {
      if (!modules.has(from)) continue;
      if (state.get(from) === 'open') {
        const ring = path.slice(path.indexOf(from));
        const first = ring.indexOf([...ring].sort()[0]);
        const turned = [...ring.slice(first), ...ring.slice(0, first)];
        found.set(turned.join(' -> '), [...turned, turned[0]].join(' -> '));
      } else if (!state.has(from)) {
        visit(from);
      }
    }
    path.pop();
    state.set(file, 'done');
  };
  for (const file of modules.keys()) if (!state.has(file)) visit(file);
  return [...found.values()];
}

async function lint(folder) {
  const eslint = new ESLint({
    cwd: folder,
    overrideConfigFile: true,
    overrideConfig: [{
      files: ['*.js'],
      languageOptions: { ecmaVersion: 'latest', sourceType: 'module', globals: { ...globals.browser } },
      rules: { 'no-undef': 'error', 'no-import-assign': 'error', 'no-unused-vars': 'off' },
    }],
  });
  const faults = [];
  for (const result of await eslint.lintFiles(['*.js'])) {
    const file = result.filePath.split('/').pop();
    for (const m of result.messages) faults.push(`${file}:${m.line}:${m.column}: ${m.message}${m.ruleId ? ` (${m.ruleId})` : ''}`);
  }
  return faults;
}

// The faults of the modules in `folder`, each a line of text; none when the modules are as they should be.
export async function checkModules(folder) {
  const modules = await readModules(folder);
  const faults = [];
  for (const m of modules.values()) {
    if (m.layer === null) faults.push(`${m.file}: its opening comment names no layer ("Layer N")`);
    for (const line of m.unread) faults.push(`${m.file}:${line}: an import the check cannot read (one line: import { a, b } from './x.js';)`);
    for (const { line, from, names } of m.imports) {
      const other = modules.get(from);
      if (!other) { faults.push(`${m.file}:${line}: imports ${from}, which is not a module of the page`); continue; }
      for (const name of names) {
        if (!other.exports.has(name)) faults.push(`${m.file}:${line}: imports ${name}, which ${from} does not export`);
      }
      if (m.layer === null || other.layer === null) continue;
      if (other.layer > m.layer) faults.push(`${m.file}:${line}: imports ${from} of layer ${other.layer}, above its own layer ${m.layer}`);
      else if (other.layer === m.layer) faults.push(`${m.file}:${line}: imports ${from} of its own layer ${m.layer}`);
    }
    if (m.file !== ARIA_WRITER) {
      m.lines.forEach((line, i) => {
        if (!line.trim().startsWith('//') && ARIA_WRITE.test(line)) {
          faults.push(`${m.file}:${i + 1}: writes a role or an aria- attribute, which ${ARIA_WRITER} alone writes`);
        }
      });
    }
  }
  for (const ring of cycles(modules)) faults.push(`an import cycle: ${ring}`);
  faults.push(...await lint(folder));
  return { faults, modules: modules.size, layers: new Set([...modules.values()].map((m) => m.layer)).size };
}

if (process.argv[1] && resolve(process.argv[1]) === fileURLToPath(import.meta.url)) {
  const folder = resolve(process.argv[2] || fileURLToPath(new URL('../../../platform/view/page', import.meta.url)));
  const { faults, modules, layers } = await checkModules(folder);
  for (const f of faults) console.log(f);
  console.log(faults.length ? `${faults.length} fault(s) in the page's modules` : `the page's modules: ${modules} in ${layers} layers, no fault`);
  process.exitCode = faults.length ? 1 : 0;
}
