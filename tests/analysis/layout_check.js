// Injected at the end of a copy of a report page: measures, in the browser
// and with the fonts it found, every label (an SVG text) and every legend
// against its panel, and writes the verdict as JSON into
// <pre id="layout-verdict">, for headless Chromium's --dump-dom to hand back.
//
// A panel is an <svg class="panel">; an SVG with none inside is a panel of
// its own (a page drawn as one SVG). A plot's data area is its
// <rect class="data-area"> (or, in pages drawn before that class, the framed
// rect of a <g class="plot">). Faults:
//   - a label or legend not wholly inside its panel;
//   - a label or legend across the edge of a data area (partly in, partly out);
//   - a legend entry outside the legend's box;
//   - two labels or legends of a panel on top of each other.
(function () {
  const slack = 0.5;  // pixels: rounding of the browser's boxes
  const problems = [];
  const inside = (a, b) =>
    a.left >= b.left - slack && a.right <= b.right + slack && a.top >= b.top - slack && a.bottom <= b.bottom + slack;
  const overlap = (a, b) =>
    a.left < b.right - slack && b.left < a.right - slack && a.top < b.bottom - slack && b.top < a.bottom - slack;
  const outermost = (el) => {
    let svg = el.closest('svg');
    while (svg && svg.parentElement && svg.parentElement.closest('svg')) svg = svg.parentElement.closest('svg');
    return svg;
  };
  const panel_of = (el) => el.closest('svg.panel') || outermost(el);
  const panel_name = (p) => 'panel ' + (p.getAttribute('data-panel') || p.id || '(the page)');
  const text_of = (el) => el.textContent.trim().replace(/\s+/g, ' ');
  const name_of = (el) =>
    el.matches('g.legend')
      ? 'legend "' + Array.from(el.querySelectorAll('text'), text_of).join(' / ') + '"'
      : 'label "' + text_of(el) + '"';
  const areas_of = (p) =>
    Array.from(p.querySelectorAll('rect.data-area, g.plot > rect[fill="none"]')).filter((a) => panel_of(a) === p);
  const area_name = (a) => {
    const plot = a.closest('g.plot');
    return 'the data area of ' + (plot && plot.id ? 'plot ' + plot.id : 'a plot');
  };

  const items = Array.from(document.querySelectorAll('svg text, svg g.legend')).filter(
    (el) => el.matches('g.legend') || !el.closest('g.legend'));
  const panels = new Map();
  for (const el of items) {
    const p = panel_of(el);
    if (!panels.has(p)) panels.set(p, []);
    panels.get(p).push(el);
  }
  for (const [p, members] of panels) {
    const pbox = p.getBoundingClientRect();
    const areas = areas_of(p);
    const boxes = members.map((el) => el.getBoundingClientRect());
    members.forEach((el, k) => {
      const b = boxes[k];
      const what = name_of(el) + ' in ' + panel_name(p);
      if (!inside(b, pbox))
        problems.push(what + ': outside its panel (' + [b.left, b.top, b.right, b.bottom].map(Math.round) +
                      ' against ' + [pbox.left, pbox.top, pbox.right, pbox.bottom].map(Math.round) + ')');
      for (const a of areas) {
        const abox = a.getBoundingClientRect();
        if (overlap(b, abox) && !inside(b, abox)) problems.push(what + ': across the edge of ' + area_name(a));
      }
      if (el.matches('g.legend')) {
        const frame = el.querySelector('rect');
        const fbox = frame ? frame.getBoundingClientRect() : b;
        for (const t of el.querySelectorAll('text'))
          if (!inside(t.getBoundingClientRect(), fbox))
            problems.push('legend entry "' + text_of(t) + '" in ' + panel_name(p) + ': outside the legend box');
      }
      for (let j = 0; j < k; ++j)
        if (overlap(b, boxes[j])) problems.push(what + ': on top of ' + name_of(members[j]));
    });
  }
  const out = document.createElement('pre');
  out.id = 'layout-verdict';
  out.textContent = JSON.stringify({panels: panels.size, items: items.length, problems: problems});
  (document.body || document.documentElement).appendChild(out);
})();
