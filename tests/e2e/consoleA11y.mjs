// What a screen reader or a user with weak sight gets from the real console: axe-core, the accessibility checker,
// run over every view the layout tours open at 1200×950 (each pane and tab, each utility page, each dialog with
// its message boxes and value editors, each wizard page), in the same walk as their layout (consoleLayoutTour.mjs).
// A view fails on a serious or critical finding of the rules below: a button, field or select without a name, a
// dialog without one, an ARIA attribute its element may not carry, or text too faint against its background. The
// few findings kept on purpose are listed with their reasons. A file's findings are told once per file.
import { readFile } from 'node:fs/promises';
import { createRequire } from 'node:module';

const RULES = ['button-name', 'label', 'select-name', 'aria-dialog-name', 'aria-allowed-attr', 'color-contrast',
  'image-alt', 'tabindex', 'scrollable-region-focusable', 'aria-required-children', 'aria-required-parent',
  'aria-allowed-role', 'aria-valid-attr-value', 'aria-input-field-name'];

// Findings kept on purpose: the rule, what the element's markup starts with, and why.
const EXCEPTIONS = [
];

const axeSource = await readFile(createRequire(import.meta.url).resolve('axe-core/axe.min.js'), 'utf8');

// The contrast check is the dear one (a second or more of a busy machine's time on the main window): the views of
// one window that differ only in a value editor ("dialog option editor, option X") share their colours, so it runs
// at the first view of each such window only. The names are checked at every view.
const contrastSeen = new Set();

// The page's policy refuses scripts it did not load itself; playwright's evaluate is the browser's own and is
// not held by it, so axe is put in the page that way (once per page load).
export const injectAxe = (page) => page.evaluate((source) => { if (!window.axe) (0, eval)(source); }, axeSource);
async function axeFindings(page, view) {
  await injectAxe(page);
  const place = view.split(',')[0];
  const rules = contrastSeen.has(place) ? RULES.filter((r) => r !== 'color-contrast') : RULES;
  contrastSeen.add(place);
  const violations = await page.evaluate(async (which) => {
    // A dialog or box in front is judged alone: the windows behind it were judged when they were in front.
    const result = await window.axe.run(window.vxMirror.front() || document, {
      runOnly: { type: 'rule', values: which }, resultTypes: ['violations'],
    });
    return result.violations.map((v) => ({
      rule: v.id,
      nodes: v.nodes.filter((n) => n.impact === 'serious' || n.impact === 'critical')
        .map((n) => ({ html: n.html, target: n.target.join(' '), why: n.failureSummary.split('\n').slice(1, 2).join('').trim() })),
    }));
  }, rules);
  const found = [];
  for (const v of violations) {
    for (const n of v.nodes) {
      if (EXCEPTIONS.some((e) => e.rule === v.rule && n.html.startsWith(e.html))) continue;
      found.push(`${view}: ${v.rule} ${n.target} ${n.html.slice(0, 120)} — ${n.why}`);
    }
  }
  return found;
}

// What axe finds in the view shown now, as sentences naming the view. A window that stays open behind the next
// views (the main window) would be told once per view: each finding is told at the first view that shows it.
const told = new Set();
export async function a11yFindings(page, view) {
  const out = [];
  for (const f of await axeFindings(page, view)) {
    const key = f.slice(f.indexOf(': ') + 2);
    if (told.has(key)) continue;
    told.add(key);
    out.push(f);
  }
  return out;
}

// What a screen reader says for the focus, read from Chromium's accessibility tree through the DevTools protocol
// (cdp: a CDP session of the page): the node the focus is on, or the one the focused node names as its active
// descendant (the current row of a focused list, the item of a menu), with its role, name, whether it is selected
// or disabled, its description, a check box's state ('true', 'false'), and the nearest container a reader tells on
// the way in (menu, grid, listbox, tablist, dialog).
const CONTAINERS = new Set(['menu', 'menubar', 'grid', 'treegrid', 'listbox', 'tablist', 'dialog', 'alertdialog', 'table']);
export async function heard(cdp) {
  const { result } = await cdp.send('Runtime.evaluate', { expression: 'document.activeElement' });
  if (!result.objectId) return { role: 'nothing', name: '' };
  let { nodes } = await cdp.send('Accessibility.getPartialAXTree', { objectId: result.objectId, fetchRelatives: true });
  const prop = (n, name) => n.properties?.find((p) => p.name === name)?.value;
  const { node: dom } = await cdp.send('DOM.describeNode', { objectId: result.objectId });
  let node = nodes.find((n) => n.backendDOMNodeId === dom.backendNodeId) || nodes[0];
  const active = node && prop(node, 'activedescendant')?.relatedNodes?.[0]?.backendDOMNodeId;
  if (active) {
    ({ nodes } = await cdp.send('Accessibility.getPartialAXTree', { backendNodeId: active, fetchRelatives: true }));
    node = nodes.find((n) => n.backendDOMNodeId === active) || node;
  }
  if (!node) return { role: 'nothing', name: '' };
  const byId = new Map(nodes.map((n) => [n.nodeId, n]));
  let container = null;
  for (let up = byId.get(node.parentId); up && !container; up = byId.get(up.parentId)) {
    if (!up.ignored && CONTAINERS.has(up.role?.value)) container = { role: up.role.value, name: up.name?.value ?? '' };
  }
  return {
    role: node.role?.value ?? '', name: node.name?.value ?? '', description: node.description?.value ?? '',
    node: node.backendDOMNodeId, checked: prop(node, 'checked')?.value,
    selected: prop(node, 'selected')?.value === true, disabled: prop(node, 'disabled')?.value === true,
    focused: prop(node, 'focused')?.value === true, by: active ? 'activedescendant' : 'focus', container,
  };
}
