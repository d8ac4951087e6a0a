// What the layout check judges on the console's page in the browser: every shown window (the console's
// windows, message boxes and file dialogs) and the controls in it. The judgement runs inside the page, on
// the boxes the browser laid out.
import { handled } from './consolePages.mjs';

// Runs in the page. Returns a list of plain sentences, one per fault found.
function judgeLayout() {
  const problems = [];
  const SLACK = 1.5;  // sub-pixel rounding of borders and zoom
  const shown = (el) => {
    if (!el.isConnected || el.closest('[hidden]')) return false;
    const cs = getComputedStyle(el);
    if (cs.visibility === 'hidden' || cs.display === 'none' || Number(cs.opacity) === 0) return false;
    const r = el.getBoundingClientRect();
    return r.width > 0 && r.height > 0 && el.getClientRects().length > 0;
  };
  const name = (el) => {
    const id = el.id ? `#${el.id}` : '';
    const text = (el.textContent || el.value || '').trim().replace(/\s+/g, ' ').slice(0, 40);
    const tag = el.dataset && el.dataset.tag ? el.dataset.tag : el.localName;
    const type = el.getAttribute('type') ? `[type=${el.getAttribute('type')}]` : '';
    return `${tag}${type}${id}${text ? ` "${text}"` : ''}`;
  };
  const clips = (cs) => cs.overflowX !== 'visible' || cs.overflowY !== 'visible';
  // The nearest ancestor below `stop` that clips its content, or null.
  const clipper = (el, stop) => {
    for (let n = el.parentElement; n && n !== stop; n = n.parentElement) if (clips(getComputedStyle(n))) return n;
    return null;
  };
  const inside = (r, box) => r.left >= box.left - SLACK && r.top >= box.top - SLACK &&
    r.right <= box.right + SLACK && r.bottom <= box.bottom + SLACK;
  const overlap = (a, b) => Math.min(a.right, b.right) - Math.max(a.left, b.left) > 2 &&
    Math.min(a.bottom, b.bottom) - Math.max(a.top, b.top) > 2;
  // The part of the element's box that its clipping ancestors let show.
  const visibleBox = (el, stop) => {
    const r = el.getBoundingClientRect();
    let box = { left: r.left, top: r.top, right: r.right, bottom: r.bottom };
    for (let n = el.parentElement; n && n !== stop; n = n.parentElement) {
      if (!clips(getComputedStyle(n))) continue;
      const c = n.getBoundingClientRect();
      box = { left: Math.max(box.left, c.left), top: Math.max(box.top, c.top), right: Math.min(box.right, c.right),
        bottom: Math.min(box.bottom, c.bottom) };
    }
    return box;
  };

  const panels = [...document.querySelectorAll('.vx-win')].filter(shown);
  const CONTROLS = 'button, input, select, textarea, widget[type="select" i], widget[type="logview" i]';
  for (const panel of panels) {
    const caption = panel.querySelector(':scope > .vx-title .vx-caption')?.textContent || '';
    const where = `window "${caption}"`;
    const client = panel.querySelector(':scope > .vx-client') || panel;
    const clientBox = panel.classList.contains('vx-msgbox') || panel.classList.contains('vx-filedlg')
      ? panel.getBoundingClientRect() : client.getBoundingClientRect();
    const vr = { left: 0, top: 0, right: innerWidth, bottom: innerHeight };
    const pr = panel.getBoundingClientRect();
    if (!inside(pr, vr)) problems.push(`${where} lies outside the browser tab (${Math.round(pr.left)},${Math.round(pr.top)} ${Math.round(pr.width)}×${Math.round(pr.height)})`);
    if (client !== panel && (client.scrollHeight > client.clientHeight + 1 || client.scrollWidth > client.clientWidth + 1)) {
      problems.push(`${where}: the page is larger than the window (${client.scrollWidth}×${client.scrollHeight} in ${client.clientWidth}×${client.clientHeight})`);
    }
    const controls = [...panel.querySelectorAll(CONTROLS)].filter((el) => shown(el) && !el.closest('.vx-title'));
    const seen = [];
    for (const el of controls) {
      const r = el.getBoundingClientRect();
      const clip = clipper(el, client);
      // A control a scrolled list holds may lie out of sight; the list itself is judged as a scroller.
      const scrolled = clip && (clip.scrollHeight > clip.clientHeight + 1 || clip.scrollWidth > clip.clientWidth + 1) &&
        /auto|scroll/.test(getComputedStyle(clip).overflowY + getComputedStyle(clip).overflowX);
      if (!scrolled) {
        if (!inside(r, clientBox)) problems.push(`${where}: ${name(el)} lies outside the window's client area`);
        else if (clip && !inside(r, clip.getBoundingClientRect())) problems.push(`${where}: ${name(el)} is cut by ${name(clip)}`);
      }
      if (el.localName === 'button' && !/^(checkbox|radio)$/i.test(el.getAttribute('type') || '')) {
        const text = el.textContent.trim();
        const image = el.querySelector('img') || [el, ...el.querySelectorAll('*')].some((n) => {
          const cs = getComputedStyle(n);
          return (cs.backgroundImage && cs.backgroundImage !== 'none' && !/gradient/.test(cs.backgroundImage)) ||
            /url\(/.test(getComputedStyle(n, '::before').backgroundImage || '') ||
            /url\(|"[^"]/.test(getComputedStyle(n, '::before').content || '');
        });
        if (!text && !image) problems.push(`${where}: ${name(el)} is a button with neither text nor image`);
      }
      // Covered: the point in the middle of the control's visible part belongs to something else.
      const v = visibleBox(el, client);
      if (v.right - v.left > 4 && v.bottom - v.top > 4) {
        const x = (v.left + v.right) / 2; const y = (v.top + v.bottom) / 2;
        const top = document.elementFromPoint(x, y);
        if (top && top !== el && !el.contains(top) && !top.contains(el) && panel.contains(top) &&
            !(el.localName === 'select' && top.localName === 'option')) {
          const over = top.closest(CONTROLS) || top;
          problems.push(`${where}: ${name(el)} lies under ${name(over)}`);
        }
      }
      for (const other of seen) {
        if (other.contains(el) || el.contains(other)) continue;
        if (overlap(visibleBox(other, client), v)) problems.push(`${where}: ${name(el)} overlaps ${name(other)}`);
      }
      seen.push(el);
    }
    // The window's own buttons are in view without scrolling its page. The page is the client, every box as
    // large as it (the page's html and body) and the panel a tab shows: their scrolling counts for nothing
    // here. A button in a list that scrolls inside the page is the list's, and judged with it above.
    const cb = client.getBoundingClientRect();
    const asPage = (n) => {
      if (n === client) return true;
      const tab = n.getAttribute('name');
      if (tab && [...(n.parentElement?.querySelectorAll(':scope > .strip > [panel]') || [])]
        .some((t) => t.getAttribute('panel') === tab)) return true;
      const r = n.getBoundingClientRect();
      return Math.abs(r.left - cb.left) <= SLACK && Math.abs(r.top - cb.top) <= SLACK &&
        Math.abs(r.right - cb.right) <= SLACK && Math.abs(r.bottom - cb.bottom) <= SLACK;
    };
    // The part of a box its scroll bars leave for the content.
    const inner = (n) => {
      const r = n.getBoundingClientRect();
      const left = r.left + n.clientLeft; const top = r.top + n.clientTop;
      return { left, top, right: left + n.clientWidth, bottom: top + n.clientHeight };
    };
    for (const el of controls) {
      if (el.localName !== 'button') continue;
      let view = client === panel ? panel.getBoundingClientRect() : inner(client);
      let dx = 0; let dy = 0; let list = false;
      for (let n = el.parentElement; n && n !== panel; n = n.parentElement) {
        const cs = getComputedStyle(n);
        if (!/auto|scroll/.test(cs.overflowX + cs.overflowY)) continue;
        if (!asPage(n)) { list = true; break; }
        dx += n.scrollLeft; dy += n.scrollTop;
        const v = inner(n);
        view = { left: Math.max(view.left, v.left), top: Math.max(view.top, v.top),
          right: Math.min(view.right, v.right), bottom: Math.min(view.bottom, v.bottom) };
      }
      if (list) continue;
      const r = el.getBoundingClientRect();
      const unscrolled = { left: r.left + dx, top: r.top + dy, right: r.right + dx, bottom: r.bottom + dy };
      if (!inside(unscrolled, view)) {
        const off = [unscrolled.right - view.right, unscrolled.bottom - view.bottom]
          .map((d) => Math.max(0, Math.round(d)));
        problems.push(`${where}: ${name(el)} is out of view until the page is scrolled (${off[0]} px right, ${off[1]} px down)`);
      }
    }
    // Text cut inside its box: a clipping element whose own text is wider or taller than it.
    for (const el of panel.querySelectorAll('.vx-client *, .vx-box-body *, .vx-box-buttons *')) {
      if (!shown(el) || /^(input|textarea|select|widget|vx-inert|option)$/.test(el.localName)) continue;
      if (el.closest('widget[type="logview" i], .vx-paint, .vx-file-list, popup, menu')) continue;
      const ownText = [...el.childNodes].some((n) => n.nodeType === 3 && n.data.trim());
      if (!ownText) continue;
      const cs = getComputedStyle(el);
      if (clips(cs) && (el.scrollWidth > el.clientWidth + 1 || (cs.overflowY !== 'visible' && el.scrollHeight > el.clientHeight + 1)) &&
          cs.overflowX !== 'auto' && cs.overflowX !== 'scroll' && cs.overflowY !== 'auto' && cs.overflowY !== 'scroll') {
        problems.push(`${where}: the text of ${name(el)} is cut (${el.scrollWidth}×${el.scrollHeight} in ${el.clientWidth}×${el.clientHeight})`);
        continue;
      }
      const own = el.getBoundingClientRect();
      for (const n of el.childNodes) {
        if (n.nodeType !== 3 || !n.data.trim()) continue;
        const range = document.createRange();
        range.selectNodeContents(n);
        const t = range.getBoundingClientRect();
        if (t.width > 0 && (t.right > own.right + 2 || t.left < own.left - 2 || t.bottom > own.bottom + 2)) {
          problems.push(`${where}: the text of ${name(el)} runs past its box`);
          break;
        }
      }
    }
    // Scrolling boxes inside the page must themselves lie within the window.
    for (const el of client.querySelectorAll('*')) {
      if (!shown(el)) continue;
      const cs = getComputedStyle(el);
      if (!/auto|scroll/.test(cs.overflowY + cs.overflowX)) continue;
      if (!inside(el.getBoundingClientRect(), clientBox) && !clipper(el, client)) problems.push(`${where}: the scrolling ${name(el)} lies outside the window's client area`);
    }
    // Log views: within their pane, the newest line in sight, no painted gaps.
    for (const view of panel.querySelectorAll('widget[type="logview" i]')) {
      if (!shown(view)) continue;
      const r = view.getBoundingClientRect();
      const pane = view.parentElement.getBoundingClientRect();
      if (r.height > pane.height + SLACK || !inside(r, clientBox)) problems.push(`${where}: the log view (${Math.round(r.height)} px) is taller than its pane (${Math.round(pane.height)} px) or out of the window`);
      const runs = [...view.querySelectorAll(':scope > .vx-paint > .vx-run')];
      if (!runs.length) continue;
      const lowest = runs.reduce((a, b) => (b.getBoundingClientRect().bottom > a.getBoundingClientRect().bottom ? b : a));
      const lb = lowest.getBoundingClientRect();
      const seenBox = visibleBox(view, client);
      if (lb.bottom > seenBox.bottom + SLACK || lb.top < seenBox.top - SLACK) problems.push(`${where}: the newest log line is out of sight`);
      for (const run of runs) {
        const rr = run.getBoundingClientRect();
        if (rr.right > r.right + SLACK && run.textContent.trim()) { problems.push(`${where}: a log line runs past the view`); break; }
      }
      if (view.querySelector(':scope > .vx-paint > .vx-fill')) {
        // Fills paint the background and the selection; one that stands right of a line's text is a gap.
        for (const fill of view.querySelectorAll(':scope > .vx-paint > .vx-fill')) {
          const f = fill.getBoundingClientRect();
          const bg = getComputedStyle(fill).backgroundColor;
          const viewBg = getComputedStyle(view).backgroundColor;
          if (bg !== viewBg && f.width < r.width - 4 && f.height <= lb.height + 1 && !fill.dataset.sel) {
            problems.push(`${where}: the log view paints a box of another colour beside a line (${Math.round(f.width)}×${Math.round(f.height)})`);
            break;
          }
        }
      }
    }
  }
  // The page's own buttons over the windows (a new tab) cover none of the windows' controls.
  for (const own of document.querySelectorAll('body > button')) {
    if (!shown(own)) continue;
    const r = own.getBoundingClientRect();
    for (const panel of panels) {
      for (const el of panel.querySelectorAll(CONTROLS)) {
        if (shown(el) && overlap(r, visibleBox(el, panel))) problems.push(`the page's ${name(own)} covers ${name(el)}`);
      }
    }
  }
  return [...new Set(problems)];
}

// The faults of what the page shows once the console has settled, as sentences naming the view. A log view
// paints its lines for a new size in a batch of its own, after the page told the console the size: settled, the
// page has that batch.
export async function layoutProblems(page, view) {
  await handled(page);
  const found = await page.evaluate(judgeLayout);
  return found.map((p) => `${view}: ${p}`);
}
