// The drawing canvas: view transform (pan and zoom), sheet, grid, rulers,
// entities, and the overlays (selection, tool preview, snap marker, box).
import { editor, selectedEntities } from '../model/editor.js';
import { entityMarkup } from './render.js';
import { esc } from '../ui/html_text.js';
import { gripMarkup } from './grips.js';
import { boxMarkup } from './selection_box.js';
import { nearestSnap } from '../model/snapping.js';
import {
  drawRaster,
  markStale,
  markChanged,
  markRemoved,
  markOutlinesChanged,
  setHairlines,
} from './raster.js';
import { layerOperation } from '../model/laser_layers.js';
import { buildGrid, gridCandidates, moveGridItem } from '../model/spatial_index.js';
import {
  paintOrder,
  isEntityVisible,
  isEntityEditable,
  boundsOf,
  entityBounds,
  entityDistance,
  shapeAround,
  countsForExtent,
  num,
} from '../model/document.js';

const SVG_NS = 'http://www.w3.org/2000/svg';
const STEPS = [0.1, 0.2, 0.5, 1, 2, 5, 10, 20, 50, 100, 200, 500, 1000, 2000];

export const view = { s: 3, tx: 40, ty: 40 }; // screen px = world mm * s + t

let svg,
  world,
  gridPath,
  gridMajor,
  paperRect,
  paperShadow,
  entitiesG,
  selG,
  previewG,
  overlayG,
  selStyle;
let rulerTop, rulerLeft;
let renderedMinWidth = 0;
let painted = [];
let elementOf = new Map();
let framePending = false;
let dirtyEntities = true;
// Whether the next regrouping of a big drawing's entities checks every entity's outline
// (false when the history named all entities whose content changed: namedChanges).
let recheckAll = true;
let namedChanges = [];
// Drawings from this many entities on are drawn on the canvas under the SVG overlays.
const RASTER_MIN_ENTITIES = 3000;
let raster = null;
let rasterShown = false;
// The hairline rule the big drawing's outlines were last grouped by.
let hairRule = '';

export function initCanvas() {
  svg = document.getElementById('canvas');
  rulerTop = document.getElementById('ruler-top');
  rulerLeft = document.getElementById('ruler-left');
  raster = document.createElement('canvas');
  raster.id = 'entity-raster';
  raster.setAttribute('aria-hidden', 'true');
  svg.before(raster);
  svg.innerHTML = `
    <style id="sel-style"></style>
    <style id="hair-style"></style>
    <g id="world">
      <rect id="paper-shadow" fill="rgba(15,23,42,0.18)" />
      <rect id="paper" fill="#ffffff" />
      <path id="grid-minor" fill="none" stroke="#e6e9ef" />
      <path id="grid-major" fill="none" stroke="#cfd5df" />
      <g id="entities"></g>
      <g id="selection" class="sel"></g>
      <g id="preview" class="preview"></g>
      <g id="overlay"></g>
      <g id="range-marker"></g>
      <g id="grips"></g>
    </g>`;
  world = svg.querySelector('#world');
  paperRect = svg.querySelector('#paper');
  paperShadow = svg.querySelector('#paper-shadow');
  gridPath = svg.querySelector('#grid-minor');
  gridMajor = svg.querySelector('#grid-major');
  entitiesG = svg.querySelector('#entities');
  selG = svg.querySelector('#selection');
  previewG = svg.querySelector('#preview');
  overlayG = svg.querySelector('#overlay');
  selStyle = svg.querySelector('#sel-style');
  // A hairline is one device pixel, whatever the zoom: the stroke is not scaled with the view.
  svg.querySelector('#hair-style').textContent =
    `#canvas:not(.line-widths) #entities .hair * { stroke-width: ${1 / (window.devicePixelRatio || 1)}px; vector-effect: non-scaling-stroke; }`;
  new ResizeObserver(() => requestDraw()).observe(svg);
  darkScheme.addEventListener('change', () => requestDraw());
}

// Entities changed in place since the last frame, when nothing else changed, and entities
// taken out of the drawing, when nothing else happened to the list.
let changedOnly = new Set();
let removedOnly = new Set();

export function requestDraw(entitiesChanged = false) {
  if (entitiesChanged) {
    dirtyEntities = true;
    selectionDirty = true;
    recheckAll = true;
  }
  if (framePending) return;
  framePending = true;
  requestAnimationFrame(() => {
    framePending = false;
    draw();
  });
}

// Redraws after a change of the document: of only the entities it names when it says
// so ({ entities, whole } as the editor records it), else of everything.  The bounds of
// the entities it names are measured again; the hit-test grid, which follows the painting
// order, is made again after a change of the whole.
export function redrawAfter(change) {
  if (!change) forgetGeometry();
  else {
    if (change.whole) hitGrid = null;
    forgetGeometry(change.entities);
  }
  if (change?.removed && !change.entities.length && rasterShown && !dirtyEntities) {
    for (const e of change.removed) removedOnly.add(e);
    selectionDirty = true;
    requestDraw();
    return;
  }
  if (change?.whole && rasterShown) {
    // Regrouped, but only the entities the history names are measured again.
    dirtyEntities = true;
    selectionDirty = true;
    for (const e of change.entities) namedChanges.push(e);
    requestDraw();
    return;
  }
  if (!change || change.whole || !rasterShown) {
    requestDraw(true);
    return;
  }
  for (const e of change.entities) changedOnly.add(e);
  selectionDirty = true;
  requestDraw();
}

export function toWorld(clientX, clientY) {
  const r = svg.getBoundingClientRect();
  return [(clientX - r.left - view.tx) / view.s, (clientY - r.top - view.ty) / view.s];
}

export function toScreen(p) {
  const r = svg.getBoundingClientRect();
  return [r.left + view.tx + p[0] * view.s, r.top + view.ty + p[1] * view.s];
}

export function pxToMm(px) {
  return px / view.s;
}

export function zoomAt(clientX, clientY, factor) {
  const r = svg.getBoundingClientRect();
  const cx = clientX - r.left,
    cy = clientY - r.top;
  const s = Math.min(400, Math.max(0.02, view.s * factor));
  view.tx = cx - ((cx - view.tx) * s) / view.s;
  view.ty = cy - ((cy - view.ty) * s) / view.s;
  view.s = s;
  requestDraw();
}

export function panBy(dx, dy) {
  view.tx += dx;
  view.ty += dy;
  requestDraw();
}

export function fitBox(b) {
  if (!b) return;
  const r = svg.getBoundingClientRect();
  const w = Math.max(b.x2 - b.x1, 1),
    h = Math.max(b.y2 - b.y1, 1);
  const pad = 48;
  view.s = Math.max(0.02, Math.min((r.width - 2 * pad) / w, (r.height - 2 * pad) / h));
  view.tx = (r.width - w * view.s) / 2 - b.x1 * view.s;
  view.ty = (r.height - h * view.s) / 2 - b.y1 * view.s;
  requestDraw();
}

export function fitSheet() {
  const p = editor.doc.paper ?? {};
  fitBox({ x1: 0, y1: 0, x2: num(p.width, 297), y2: num(p.height, 210) });
}

export function fitDrawing() {
  const visible = editor.doc.entities.filter(
    (e) =>
      countsForExtent(editor.doc, e) || (editor.selection.has(e) && isEntityVisible(editor.doc, e)),
  );
  const b = boundsOf(visible);
  if (b) fitBox(b);
  else fitSheet();
}

// Grid spacing in mm: the smallest step that stays at least minPx apart on screen.
export function gridStep(minPx = 8) {
  return STEPS.find((st) => st * view.s >= minPx) ?? STEPS[STEPS.length - 1];
}

// The step the cursor snaps to: the chosen grid step, or one that follows the zoom.
export function snapGridStep() {
  return editor.gridStepMm > 0 ? editor.gridStepMm : Math.max(gridStep(), 0.5);
}

// The drawn minor grid: the chosen step, or a multiple of it where it would crowd the screen.
function drawnGridStep() {
  if (!(editor.gridStepMm > 0)) return gridStep(8);
  let st = editor.gridStepMm;
  while (st * view.s < 6) st *= 10;
  return st;
}

// Entity bounds, kept until the document changes; hit tests reject most entities by them.
let boundsCache = new WeakMap();

let hitGrid = null;

// Drops the kept bounds: of the listed entities (changed in place, the list and their
// order the same), or of all.
export function forgetGeometry(list = null) {
  if (!list) {
    boundsCache = new WeakMap();
    hitGrid = null;
    return;
  }
  for (const e of list) {
    boundsCache.delete(e);
    if (hitGrid && !moveGridItem(hitGrid, e, cachedBounds(e))) hitGrid = null;
  }
}

function cachedBounds(e) {
  let b = boundsCache.get(e);
  if (b === undefined) {
    b = entityBounds(e);
    boundsCache.set(e, b);
  }
  return b;
}

// Built on the first pointer move after a change, in painting order.
function hitGridNow() {
  if (!hitGrid)
    hitGrid = buildGrid(paintOrder(editor.doc).map((e) => ({ item: e, box: cachedBounds(e) })));
  return hitGrid;
}

// Topmost editable entity within a few pixels of the world point p.
export function hitTest(p) {
  const tol = 6 / view.s;
  const order = gridCandidates(hitGridNow(), p, tol);
  let best = null,
    bestD = Infinity;
  for (let i = order.length - 1; i >= 0; i--) {
    const e = order[i];
    if (!isEntityEditable(editor.doc, e)) continue;
    const d = entityDistance(e, p);
    if (d <= tol && d < bestD - 1e-9) {
      best = e;
      bestD = d;
      if (d === 0) break;
    }
  }
  return best;
}

// The smallest editable closed shape around the world point p, found among the entities
// whose box holds it, or null.
export function shapeAt(p) {
  const inside = gridCandidates(hitGridNow(), p, 0).filter((e) => isEntityEditable(editor.doc, e));
  return shapeAround(inside, p);
}

// The point the cursor snaps to, with what it snapped to ('end', 'grid' or null).
// exclude: an entity, or a set of entities, whose own points are not snapped to.
export function snap(p, { exclude = null } = {}) {
  const skip = exclude instanceof Set ? (e) => exclude.has(e) : (e) => e === exclude;
  if (editor.snapEnd) {
    const tol = 8 / view.s;
    const near = [];
    for (const e of editor.doc.entities) {
      if (skip(e)) continue;
      const b = cachedBounds(e);
      if (b && (p[0] < b.x1 - tol || p[0] > b.x2 + tol || p[1] < b.y1 - tol || p[1] > b.y2 + tol))
        continue;
      if (!isEntityVisible(editor.doc, e)) continue;
      near.push(e);
    }
    const best = nearestSnap(near, p, tol);
    if (best) return best;
  }
  if (editor.snapGrid) {
    const st = snapGridStep();
    const r = (v) => Math.round(Math.round(v / st) * st * 1e6) / 1e6;
    return { pt: [r(p[0]), r(p[1])], kind: 'grid' };
  }
  return { pt: [Math.round(p[0] * 1000) / 1000, Math.round(p[1] * 1000) / 1000], kind: null };
}

// The output range being chosen for an export, drawn while its dialog is open.
let rangeBox = null;

export function showRange(b) {
  rangeBox = b;
  requestDraw();
}

function drawRange() {
  const g = svg.querySelector('#range-marker');
  if (!rangeBox) {
    g.innerHTML = '';
    return;
  }
  const { x1, y1, x2, y2 } = rangeBox;
  const w = 1.5 / view.s;
  g.innerHTML = `<rect x="${x1}" y="${y1}" width="${x2 - x1}" height="${y2 - y1}" fill="rgba(249,115,22,0.07)" stroke="#f97316" stroke-width="${w}" stroke-dasharray="${6 / view.s} ${4 / view.s}" />`;
}

export function setPreview(markup) {
  previewG.innerHTML = markup;
}

export function setOverlay(markup) {
  overlayG.innerHTML = markup;
}

// Marker drawn at a snapped point, one shape per kind: a square on end points, a
// triangle on midpoints, a circle on centres, an X on intersections, a cross on the grid.
export function snapMarker(snapped) {
  if (!snapped?.kind) return '';
  const [x, y] = snapped.pt;
  const h = 5 / view.s,
    w = 1.5 / view.s;
  const style = `fill="none" stroke="#f97316" stroke-width="${w}" class="snap-${snapped.kind}"`;
  if (snapped.kind === 'end')
    return `<rect x="${x - h}" y="${y - h}" width="${2 * h}" height="${2 * h}" ${style} />`;
  if (snapped.kind === 'mid')
    return `<path d="M${x} ${y - h}L${x + h} ${y + h * 0.8}H${x - h}Z" ${style} />`;
  if (snapped.kind === 'centre') return `<circle cx="${x}" cy="${y}" r="${h}" ${style} />`;
  if (snapped.kind === 'intersection')
    return `<path d="M${x - h} ${y - h}L${x + h} ${y + h}M${x - h} ${y + h}L${x + h} ${y - h}" ${style} />`;
  return `<path d="M${x - h} ${y}H${x + h}M${x} ${y - h}V${y + h}" ${style} />`;
}

function drawGrid(width, height) {
  const paper = editor.doc.paper ?? {};
  const pw = num(paper.width, 297),
    ph = num(paper.height, 210);
  paperRect.setAttribute('width', pw);
  paperRect.setAttribute('height', ph);
  const off = 2 / view.s;
  paperShadow.setAttribute('x', off);
  paperShadow.setAttribute('y', off);
  paperShadow.setAttribute('width', pw);
  paperShadow.setAttribute('height', ph);
  if (!editor.showGrid) {
    gridPath.setAttribute('d', '');
    gridMajor.setAttribute('d', '');
    return;
  }
  const minor = drawnGridStep();
  const major =
    editor.gridStepMm > 0
      ? minor * 5
      : (STEPS.find((st) => st >= minor * 5 - 1e-9 && st * view.s >= 40) ?? minor * 10);
  const x0 = -view.tx / view.s,
    y0 = -view.ty / view.s;
  const x1 = x0 + width / view.s,
    y1 = y0 + height / view.s;
  const lines = (step) => {
    let d = '';
    for (let x = Math.ceil(x0 / step) * step; x <= x1; x += step) d += `M${x} ${y0}V${y1}`;
    for (let y = Math.ceil(y0 / step) * step; y <= y1; y += step) d += `M${x0} ${y}H${x1}`;
    return d;
  };
  gridPath.setAttribute('d', lines(minor));
  gridPath.setAttribute('stroke-width', 1 / view.s);
  gridMajor.setAttribute('d', lines(major));
  gridMajor.setAttribute('stroke-width', 1 / view.s);
}

// Cursor position in mm, marked on both rulers.
let cursorMm = null;

export function setCursor(p) {
  cursorMm = p;
  requestDraw();
}

// The rulers are drawn, not styled, so they ask for the system's colour scheme themselves.
const darkScheme = window.matchMedia('(prefers-color-scheme: dark)');

function drawRuler(canvas, horizontal) {
  const dpr = window.devicePixelRatio || 1;
  const w = canvas.clientWidth,
    h = canvas.clientHeight;
  if (canvas.width !== w * dpr || canvas.height !== h * dpr) {
    canvas.width = w * dpr;
    canvas.height = h * dpr;
  }
  const g = canvas.getContext('2d');
  g.setTransform(dpr, 0, 0, dpr, 0, 0);
  const dark = darkScheme.matches;
  g.fillStyle = dark ? '#1a202a' : '#f1f3f7';
  g.fillRect(0, 0, w, h);
  g.strokeStyle = dark ? '#5b6676' : '#9aa3b2';
  g.fillStyle = dark ? '#aab3c0' : '#4b5563';
  g.font = '10px system-ui, sans-serif';
  const label = STEPS.find((st) => st * view.s >= 60) ?? 2000;
  const tick = STEPS.find((st) => st * view.s >= 6) ?? label;
  const len = horizontal ? w : h;
  const t0 = horizontal ? view.tx : view.ty;
  const start = Math.floor(-t0 / view.s / tick) * tick;
  g.beginPath();
  for (let v = start; v * view.s + t0 <= len; v += tick) {
    const pos = Math.round(v * view.s + t0) + 0.5;
    const isLabel = Math.abs(v / label - Math.round(v / label)) < 1e-6;
    const size = isLabel
      ? 10
      : Math.abs(v / (tick * 5) - Math.round(v / (tick * 5))) < 1e-6
        ? 6
        : 3;
    if (horizontal) {
      g.moveTo(pos, h);
      g.lineTo(pos, h - size);
      if (isLabel) g.fillText(String(Math.round(v * 10) / 10), pos + 2, 10);
    } else {
      g.moveTo(w, pos);
      g.lineTo(w - size, pos);
      if (isLabel) {
        g.save();
        g.translate(10, pos + 2);
        g.rotate(-Math.PI / 2);
        g.fillText(String(Math.round(v * 10) / 10), 0, 0);
        g.restore();
      }
    }
  }
  g.stroke();
  if (cursorMm) {
    const pos = Math.round((horizontal ? cursorMm[0] : cursorMm[1]) * view.s + t0) + 0.5;
    g.strokeStyle = '#f97316';
    g.beginPath();
    if (horizontal) {
      g.moveTo(pos, 0);
      g.lineTo(pos, h);
    } else {
      g.moveTo(0, pos);
      g.lineTo(w, pos);
    }
    g.stroke();
  }
}

// Traced reference images arrive as data URLs of many megabytes; on screen each
// is shown through an object URL made once, so redrawing the drawing neither
// copies the text into the page again nor decodes the picture anew.
const LARGE_HREF_CHARS = 65536;
const displayUrls = new Map();

function displayHref(href) {
  if (typeof href !== 'string' || href.length < LARGE_HREF_CHARS || !href.startsWith('data:'))
    return href;
  let url = displayUrls.get(href);
  if (url) return url;
  const m = /^data:([^;,]*)(;base64)?,/.exec(href.slice(0, 256));
  if (!m || !m[2]) return href;
  const bin = atob(href.slice(m[0].length));
  const bytes = new Uint8Array(bin.length);
  for (let i = 0; i < bin.length; i++) bytes[i] = bin.charCodeAt(i);
  url = URL.createObjectURL(new Blob([bytes], { type: m[1] || 'application/octet-stream' }));
  if (displayUrls.size >= 32) {
    const [oldest, oldUrl] = displayUrls.entries().next().value;
    displayUrls.delete(oldest);
    URL.revokeObjectURL(oldUrl);
  }
  displayUrls.set(href, url);
  return url;
}

// Thinnest stroke on screen, between half a pixel and one pixel: stepping by powers
// of two means zooming redraws the entities only when it crosses a step.
function screenMinWidth() {
  return 2 ** Math.floor(Math.log2(1 / view.s));
}

// The ids of the layers whose geometry goes to the laser (cut, engrave, score): the canvas
// draws it as hairlines unless line widths are shown.  The last record of an id counts.
function operationLayerIds(doc) {
  const ids = new Set();
  for (const l of doc.layers) {
    if (!l) continue;
    if (layerOperation(l) === 'none') ids.delete(l.id);
    else ids.add(l.id);
  }
  return ids;
}

function drawEntities() {
  const doc = editor.doc;
  const minWidth = screenMinWidth();
  const operations = operationLayerIds(doc);
  let out = '';
  let i = 0;
  painted = paintOrder(doc);
  for (const e of painted) {
    i += 1;
    if (!isEntityVisible(doc, e)) continue;
    const m = entityMarkup(e, minWidth, `clip_${i}`, displayHref);
    const hair = operations.has(e.layer) ? ' class="hair"' : '';
    if (m) out += `<g data-index="${i}" data-type="${esc(e.type)}"${hair}>${m}</g>`;
  }
  entitiesG.innerHTML = out;
  renderedMinWidth = minWidth;
  elementOf = new Map();
  for (const g of entitiesG.children) elementOf.set(painted[Number(g.dataset.index) - 1], g);
}

// Redraws just these entities (those being dragged), or everything when one isn't on screen yet.
export function redrawEntities(list) {
  const minWidth = screenMinWidth();
  for (const e of list) {
    const g = elementOf.get(e);
    if (rasterShown) {
      redrawAfter({ entities: list, whole: false });
      return;
    }
    if (!g || renderedMinWidth !== minWidth) {
      requestDraw(true);
      return;
    }
    g.innerHTML = entityMarkup(e, minWidth, `clip_${g.dataset.index}`, displayHref);
  }
  selectionDirty = true;
  forgetGeometry(list);
  requestDraw();
}

// The selection overlay is rebuilt only when the selection or the entities
// change: with thousands of traced entities selected, rebuilding it on every
// pointer move or zoom step would stall the page.  Its stroke widths come from
// the style sheet below, which follows the zoom.
const LARGE_SELECTION = 2000;
let selectionDirty = true;
let shownSelection = null;
let shownSelectionSize = -1;
let shownBox = null;
let styledScale = 0;

// The selection's box as last drawn (hover feedback uses it instead of measuring again).
export function shownSelectionBox() {
  return editor.selection.size ? shownBox : null;
}

export function drawSelection() {
  const sel = editor.selection;
  if (selectionDirty || sel !== shownSelection || sel.size !== shownSelectionSize) {
    const minWidth = 1 / view.s;
    let out = '';
    const list = selectedEntities();
    if (sel.size > LARGE_SELECTION) {
      // Thousands of traced outlines: one box around them instead of a second copy of each.
      const b = boundsOf(list);
      if (b)
        out = `<rect class="sel-box" x="${b.x1}" y="${b.y1}" width="${b.x2 - b.x1}" height="${b.y2 - b.y1}" fill="#2563eb" />`;
    } else {
      list.forEach((e, i) => {
        out += entityMarkup(e, minWidth, `selclip_${i + 1}`, displayHref);
      });
    }
    selG.innerHTML = out;
    shownBox = list.length ? boundsOf(list) : null;
    selectionDirty = false;
    shownSelection = sel;
    shownSelectionSize = sel.size;
  }
  const only = sel.size === 1 ? [...sel][0] : null;
  const selecting = editor.tool === 'select';
  const picked = editor.selectedNode?.entity === only ? editor.selectedNode : null;
  const node = picked?.index ?? -1,
    segment = picked?.segment ?? -1;
  svg.querySelector('#grips').innerHTML =
    (selecting && shownBox ? boxMarkup(shownBox, view.s) : '') +
    (only && selecting ? gripMarkup(only, view.s, node, segment) : '');
  if (styledScale === view.s) return;
  styledScale = view.s;
  selStyle.textContent = `.sel * { stroke: #2563eb !important; stroke-width: ${2.2 / view.s}px !important; fill-opacity: 0.12; }
    .sel text, .sel tspan { fill: #2563eb !important; stroke-width: ${0.6 / view.s}px !important; }
    .hover * { stroke: #60a5fa !important; stroke-width: ${1.8 / view.s}px !important; fill-opacity: 0.08; }
    .hover text, .hover tspan { fill: #60a5fa !important; }
    .preview * { stroke: #0ea5e9 !important; stroke-width: ${1.4 / view.s}px !important; }
    .preview text { fill: #0ea5e9 !important; stroke: none !important; }`;
}

// Whether the drawing is big enough for the canvas (read by tests and the benchmark).
export function drawnOnRaster() {
  return rasterShown;
}

// Sheet, grid and entities of a big drawing on the canvas, in the SVG's coordinates.
function drawOnRaster(width, height) {
  const dpr = window.devicePixelRatio || 1;
  if (raster.width !== Math.round(width * dpr) || raster.height !== Math.round(height * dpr)) {
    raster.width = Math.round(width * dpr);
    raster.height = Math.round(height * dpr);
  }
  const g = raster.getContext('2d');
  g.setTransform(1, 0, 0, 1, 0, 0);
  g.clearRect(0, 0, raster.width, raster.height);
  g.setTransform(dpr * view.s, 0, 0, dpr * view.s, dpr * view.tx, dpr * view.ty);
  const paper = editor.doc.paper ?? {};
  const pw = num(paper.width, 297),
    ph = num(paper.height, 210);
  g.fillStyle = 'rgba(15,23,42,0.18)';
  g.fillRect(2 / view.s, 2 / view.s, pw, ph);
  g.fillStyle = '#ffffff';
  g.fillRect(0, 0, pw, ph);
  g.lineWidth = 1 / view.s;
  // The grid's colours come from the style sheet, which changes them in dark mode.
  for (const path of [gridPath, gridMajor]) {
    const d = path.getAttribute('d');
    if (!d) continue;
    g.strokeStyle = getComputedStyle(path).stroke;
    g.stroke(new Path2D(d));
  }
  const x1 = -view.tx / view.s,
    y1 = -view.ty / view.s;
  const box = { x1, y1, x2: x1 + width / view.s, y2: y1 + height / view.s };
  const doc = editor.doc;
  drawRaster(
    g,
    painted,
    (e) => isEntityVisible(doc, e),
    box,
    view.s,
    screenMinWidth(),
    displayHref,
    () => requestDraw(),
  );
}

function draw() {
  const r = svg.getBoundingClientRect();
  world.setAttribute('transform', `matrix(${view.s} 0 0 ${view.s} ${view.tx} ${view.ty})`);
  drawGrid(r.width, r.height);
  const big = editor.doc.entities.length >= RASTER_MIN_ENTITIES;
  if (big !== rasterShown) {
    rasterShown = big;
    dirtyEntities = true;
    recheckAll = true;
    svg.classList.toggle('on-raster', big);
    raster.hidden = !big;
    if (big) {
      entitiesG.innerHTML = '';
      elementOf = new Map();
    } else {
      markStale();
    }
  }
  if (rasterShown) {
    if (dirtyEntities) {
      const operations = operationLayerIds(editor.doc);
      const hair = !editor.showLineWidths;
      // Another set of hairline layers changes entities the history did not name.
      const rule = `${hair}|${[...operations].join('|')}`;
      if (rule !== hairRule) recheckAll = true;
      hairRule = rule;
      setHairlines((e) => hair && operations.has(e.layer));
      painted = paintOrder(editor.doc);
      if (recheckAll) markStale();
      else markOutlinesChanged([...namedChanges, ...changedOnly]);
      dirtyEntities = false;
      recheckAll = false;
    } else {
      if (removedOnly.size) {
        painted = painted.filter((e) => !removedOnly.has(e));
        markRemoved([...removedOnly], painted);
      }
      if (changedOnly.size) markChanged([...changedOnly]);
    }
    drawOnRaster(r.width, r.height);
  } else if (dirtyEntities || renderedMinWidth !== screenMinWidth()) {
    drawEntities();
    dirtyEntities = false;
  }
  changedOnly = new Set();
  removedOnly = new Set();
  namedChanges = [];
  drawSelection();
  drawRange();
  drawRuler(rulerTop, true);
  drawRuler(rulerLeft, false);
  const grid = document.getElementById('status-grid');
  if (grid) grid.textContent = `${snapGridStep()} mm`;
  const zoom = document.getElementById('status-zoom');
  if (zoom) zoom.textContent = `${Math.round((view.s / (96 / 25.4)) * 100)}%`;
}
