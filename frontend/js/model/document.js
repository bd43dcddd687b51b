// The drawing document as the editor holds it: defaults, layers, entity
// bounds, moves, ids and hit tests.  Documents are plain JSON objects in
// millimetres, y pointing down; unknown keys are carried along untouched.
import { alignShare } from './text_align.js';
import {
  isPoint,
  pointList,
  polygonBbox,
  distToPolyline,
  distToSegment,
  distance,
  pointInPolygon,
  tidy,
} from './geometry.js';
import {
  arcSegments,
  arcPolylineBounds,
  distToBulgeSegment,
  flattenArcPolyline,
  bulgeAt,
  hasBulges,
} from './bulge.js';

export const ENTITY_TYPES = [
  'line',
  'polyline',
  'rect',
  'circle',
  'ellipse',
  'text',
  'dimension',
  'hatch',
  'fillarea',
  'image',
];

// The six line styles the editor offers, with the SVG dash pattern each writes.
export const LINE_TYPES = [
  { name: 'solid', dasharray: '' },
  { name: 'construction', dasharray: '4 2' },
  { name: 'center1', dasharray: '12 3 3 3' },
  { name: 'center2', dasharray: '12 3 3 3 3 3' },
  { name: 'dot', dasharray: '0.5 1.5' },
  { name: 'dash', dasharray: '6 3' },
];

export function dasharrayFor(lineType) {
  return LINE_TYPES.find((t) => t.name === lineType)?.dasharray ?? '';
}

export const PAPER_SIZES = {
  A4: [210, 297],
  A3: [297, 420],
  A2: [420, 594],
  A1: [594, 841],
  A0: [841, 1189],
};

export function paperSize(name, orientation) {
  const [w, h] = PAPER_SIZES[String(name || 'A4').toUpperCase()] ?? PAPER_SIZES.A4;
  return String(orientation || 'portrait').toLowerCase() === 'landscape' ? [h, w] : [w, h];
}

export function defaultLayers() {
  const layers = [];
  for (let i = 1; i <= 12; i++) {
    layers.push({
      id: `layer_${String(i).padStart(2, '0')}`,
      name: i === 1 ? '外形線' : `レイヤー ${i}`,
      visible: true,
      printable: true,
      locked: false,
      group: i <= 10 ? 'main' : 'image',
      order: i,
      scale: 1,
      scaleDrawing: 1,
      scaleReal: 1,
    });
  }
  return layers;
}

// firstLayers (new records) come first in the list and the stacking order, the default layers after them.
export function newDocument(firstLayers = []) {
  const layers = [...firstLayers, ...defaultLayers()];
  layers.forEach((l, i) => {
    l.order = i + 1;
  });
  return {
    app: 'Quorlin',
    version: '1.000',
    unit: 'mm',
    paper: { size: 'A4', orientation: 'landscape', width: 297, height: 210 },
    scale: { real: 1, drawing: 1 },
    layers,
    entities: [],
  };
}

// Fills what the editor relies on without touching anything it doesn't know.
export function completeDocument(doc) {
  const d = doc && typeof doc === 'object' && !Array.isArray(doc) ? doc : {};
  if (!d.paper || typeof d.paper !== 'object')
    d.paper = { size: 'A4', orientation: 'landscape', width: 297, height: 210 };
  if (!Array.isArray(d.layers) || d.layers.length === 0) d.layers = defaultLayers();
  if (!Array.isArray(d.entities)) d.entities = [];
  d.entities = d.entities.filter((e) => e && typeof e === 'object' && !Array.isArray(e));
  return d;
}

export function num(v, dflt) {
  if (typeof v === 'number') return Number.isFinite(v) ? v : dflt;
  if (typeof v === 'boolean') return v ? 1 : 0;
  if (typeof v === 'string' && v.trim() !== '' && Number.isFinite(Number(v))) return Number(v);
  return dflt;
}

export function layerFlag(layer, key) {
  if (!layer || !(key in layer)) return key !== 'locked';
  const v = layer[key];
  return !(
    v === false ||
    v === null ||
    v === 0 ||
    v === '' ||
    (Array.isArray(v) && v.length === 0) ||
    (typeof v === 'object' && v !== null && Object.keys(v).length === 0)
  );
}

export function layersInOrder(doc) {
  return doc.layers
    .map((l, i) => ({ l, i }))
    .filter((x) => x.l && typeof x.l === 'object')
    .sort((a, b) => num(a.l.order, 0) - num(b.l.order, 0) || a.i - b.i)
    .map((x) => x.l);
}

export function layerOf(doc, entity) {
  let found = null;
  for (const l of doc.layers) if (l && l.id === entity.layer) found = l;
  return found;
}

export function isEntityVisible(doc, e) {
  return layerFlag(layerOf(doc, e), 'visible');
}

// Whether an export prints the entity: its layer is shown and printed.
export function isEntityPrinted(doc, e) {
  const l = layerOf(doc, e);
  return layerFlag(l, 'visible') && layerFlag(l, 'printable');
}

// Whether the entity counts for the drawing's extent (fitting the view to the drawing, the
// off-sheet warning, the exported page): a picture on a layer that is not printed, such as
// a trace's reference photo, is only something to draw against.
export function countsForExtent(doc, e) {
  return isEntityVisible(doc, e) && (e.type !== 'image' || isEntityPrinted(doc, e));
}

export function isEntityEditable(doc, e) {
  const l = layerOf(doc, e);
  return layerFlag(l, 'visible') && !(l && layerFlag(l, 'locked') && 'locked' in l);
}

// Entities in painting order: images (the reference pictures of traces) under
// everything, then layers by their stacking order, then document order.
export function paintOrder(doc) {
  const rank = new Map();
  layersInOrder(doc).forEach((l, i) => rank.set(l.id, i));
  return doc.entities
    .map((e, i) => ({
      e,
      i,
      r: rank.has(e.layer) ? rank.get(e.layer) : -1,
      under: e.type === 'image' ? 0 : 1,
    }))
    .sort((a, b) => a.under - b.under || a.r - b.r || a.i - b.i)
    .map((x) => x.e);
}

export function linePoints(e) {
  const pts = pointList(e.points);
  if (Array.isArray(e.points) && e.points.length > 0) return pts;
  return pointList([e.start, e.end]);
}

const DIMENSION_POINT_KEYS = [
  'p1',
  'p2',
  'd1',
  'd2',
  'center',
  'edge',
  'measureP1',
  'measureP2',
  'leaderStart',
  'leaderEnd',
];
const MOVABLE_POINT_KEYS = ['start', 'end', ...DIMENSION_POINT_KEYS];

// True when a polyline carries an arc: a non-zero bulge for one of its segments (the closing
// one counts for a closed polyline), as the exports decide between arcs and plain points.
export function isBulged(e) {
  if (e.type !== 'polyline' || !Array.isArray(e.bulges) || !Array.isArray(e.points)) return false;
  const n = e.points.length;
  return hasBulges(e, e.closed === true ? n : n - 1);
}

// The segments of a polyline with their bulges, the closing one included when it is closed.
export function polylineSegments(e) {
  return arcSegments(
    linePoints(e).map((p) => [+p[0], +p[1]]),
    e.bulges,
    e.closed === true,
  );
}

// A polyline's points with its arcs drawn as chords within sagitta mm (the closing arc too).
export function flattenedPoints(e, sagitta) {
  const pts = linePoints(e).map((p) => [+p[0], +p[1]]);
  if (!isBulged(e)) return pts;
  const flat = flattenArcPolyline(pts, e.bulges, sagitta);
  const segs = arcSegments(pts, e.bulges, e.closed === true);
  const closing = segs.length > pts.length - 1 ? segs[segs.length - 1] : null;
  if (closing && bulgeAt(e.bulges, closing.index) !== 0)
    flattenArcPolyline([closing.a, closing.b], [closing.bulge], sagitta)
      .slice(1)
      .forEach((p) => flat.push(p));
  return flat;
}

// The turn of an image about its centre, in degrees (clockwise on the page, as SVG's
// rotate): x, y, width and height give its box before the turn.
export function imageTurn(e) {
  return num(e.rotation, 0);
}

// The corners of an image's box, turned: top-left, top-right, bottom-right, bottom-left.
export function imageCorners(e) {
  const x = num(e.x, 0),
    y = num(e.y, 0),
    w = num(e.width, 0),
    h = num(e.height, 0);
  const cx = x + w / 2,
    cy = y + h / 2;
  const a = (imageTurn(e) * Math.PI) / 180,
    cos = Math.cos(a),
    sin = Math.sin(a);
  return [
    [x, y],
    [x + w, y],
    [x + w, y + h],
    [x, y + h],
  ].map(([px, py]) => [
    cx + (px - cx) * cos - (py - cy) * sin,
    cy + (px - cx) * sin + (py - cy) * cos,
  ]);
}

export function entityBounds(e) {
  const t = e.type;
  if (t === 'polyline' && isBulged(e)) {
    const b = arcPolylineBounds(linePoints(e), e.bulges, e.closed === true);
    return b && { x1: b[0], y1: b[1], x2: b[2], y2: b[3] };
  }
  if (t === 'line' || t === 'hatch' || t === 'fillarea' || t === 'polyline') {
    const pts = linePoints(e);
    if (!pts.length) return null;
    const [x1, y1, x2, y2] = polygonBbox(pts);
    return { x1, y1, x2, y2 };
  }
  if (t === 'image' && imageTurn(e) !== 0) {
    const [x1, y1, x2, y2] = polygonBbox(imageCorners(e));
    return { x1, y1, x2, y2 };
  }
  if (t === 'rect' || t === 'image') {
    const x = num(e.x, 0),
      y = num(e.y, 0),
      w = num(e.width, 0),
      h = num(e.height, 0);
    return {
      x1: Math.min(x, x + w),
      y1: Math.min(y, y + h),
      x2: Math.max(x, x + w),
      y2: Math.max(y, y + h),
    };
  }
  if (t === 'circle') {
    const r = Math.abs(num(e.r, 0)),
      cx = num(e.cx, 0),
      cy = num(e.cy, 0);
    return { x1: cx - r, y1: cy - r, x2: cx + r, y2: cy + r };
  }
  if (t === 'ellipse') {
    const rx = Math.abs(num(e.rx, 0)),
      ry = Math.abs(num(e.ry, 0)),
      cx = num(e.cx, 0),
      cy = num(e.cy, 0);
    return { x1: cx - rx, y1: cy - ry, x2: cx + rx, y2: cy + ry };
  }
  if (t === 'text') {
    const x = num(e.x, 0),
      y = num(e.y, 0),
      size = num(e.size, 5);
    const lines = String(e.text ?? '').split('\n');
    const widest = Math.max(1, ...lines.map((s) => [...s].length)) * size * 0.6;
    const left = x - widest * alignShare(e);
    return {
      x1: left,
      y1: y - size,
      x2: left + widest,
      y2: y + (lines.length - 1) * size * 1.2 + size * 0.25,
    };
  }
  if (t === 'dimension') {
    const pts = DIMENSION_POINT_KEYS.map((k) => e[k]).filter(isPoint);
    if (e.tx != null && e.ty != null) pts.push([num(e.tx, 0), num(e.ty, 0)]);
    if (!pts.length) return null;
    const [x1, y1, x2, y2] = polygonBbox(pts);
    return { x1, y1, x2, y2 };
  }
  return null;
}

export function boundsOf(entities) {
  let out = null;
  for (const e of entities) {
    const b = entityBounds(e);
    if (!b || ![b.x1, b.y1, b.x2, b.y2].every(Number.isFinite)) continue;
    out = out
      ? {
          x1: Math.min(out.x1, b.x1),
          y1: Math.min(out.y1, b.y1),
          x2: Math.max(out.x2, b.x2),
          y2: Math.max(out.y2, b.y2),
        }
      : { ...b };
  }
  return out;
}

// Moves an entity in place by (dx, dy) millimetres.
export function translateEntity(e, dx, dy) {
  const mv = (p) => (isPoint(p) ? [tidy(+p[0] + dx), tidy(+p[1] + dy), ...p.slice(2)] : p);
  if (Array.isArray(e.points)) e.points = e.points.map(mv);
  for (const k of MOVABLE_POINT_KEYS) if (k in e) e[k] = mv(e[k]);
  for (const k of ['x', 'cx', 'tx']) if (k in e && e[k] != null) e[k] = tidy(num(e[k], 0) + dx);
  for (const k of ['y', 'cy', 'ty']) if (k in e && e[k] != null) e[k] = tidy(num(e[k], 0) + dy);
  return e;
}

export function nextEntityNumber(doc) {
  let max = 0;
  for (const e of doc.entities) {
    const m = /^ent_(\d+)$/.exec(String(e.id ?? ''));
    if (m) max = Math.max(max, Number(m[1]));
  }
  return max + 1;
}

export function entityId(n) {
  return `ent_${String(n).padStart(5, '0')}`;
}

// Distance in mm from p to what the entity draws; filled shapes count their inside as 0.
export function entityDistance(e, p) {
  const t = e.type;
  if (t === 'line') {
    const pts = linePoints(e);
    return pts.length >= 2 ? distToSegment(p, pts[0], pts[pts.length - 1]) : Infinity;
  }
  if (t === 'polyline' && isBulged(e)) {
    let best = Infinity;
    for (const s of polylineSegments(e))
      best = Math.min(best, distToBulgeSegment(p, s.a, s.b, s.bulge));
    return best;
  }
  if (t === 'polyline') {
    const pts = linePoints(e);
    return pts.length ? distToPolyline(p, pts, e.closed === true) : Infinity;
  }
  if (t === 'hatch' || t === 'fillarea') {
    const pts = linePoints(e);
    if (pts.length < 3) return Infinity;
    return pointInPolygon(p, pts) ? 0 : distToPolyline(p, pts, true);
  }
  if (t === 'rect') {
    const b = entityBounds(e);
    const pts = [
      [b.x1, b.y1],
      [b.x2, b.y1],
      [b.x2, b.y2],
      [b.x1, b.y2],
    ];
    const filled = e.fill && e.fill !== 'none';
    return filled && pointInPolygon(p, pts) ? 0 : distToPolyline(p, pts, true);
  }
  if (t === 'circle') {
    const d = distance(p, [num(e.cx, 0), num(e.cy, 0)]);
    const r = Math.abs(num(e.r, 0));
    return e.fill && e.fill !== 'none' && d <= r ? 0 : Math.abs(d - r);
  }
  if (t === 'ellipse') {
    const rx = Math.abs(num(e.rx, 0)) || 1e-9,
      ry = Math.abs(num(e.ry, 0)) || 1e-9;
    const dx = p[0] - num(e.cx, 0),
      dy = p[1] - num(e.cy, 0);
    const k = Math.hypot(dx / rx, dy / ry);
    if (e.fill && e.fill !== 'none' && k <= 1) return 0;
    return Math.abs(k - 1) * Math.min(rx, ry);
  }
  if (t === 'text' || t === 'image') {
    const b = entityBounds(e);
    return p[0] >= b.x1 && p[0] <= b.x2 && p[1] >= b.y1 && p[1] <= b.y2 ? 0 : Infinity;
  }
  if (t === 'dimension') {
    let best = Infinity;
    const segs =
      e.kind === 'linear'
        ? [
            [e.p1, e.d1],
            [e.p2, e.d2],
            [e.d1, e.d2],
          ]
        : [[e.center, e.edge]];
    for (const [a, b] of segs)
      if (isPoint(a) && isPoint(b)) best = Math.min(best, distToSegment(p, a, b));
    const size = num(e.size, 4),
      tx = num(e.tx, 0),
      ty = num(e.ty, 0);
    const half = Math.max(1, [...String(e.text ?? '')].length) * size * 0.3;
    if (Math.abs(p[0] - tx) <= half && p[1] <= ty + size * 0.2 && p[1] >= ty - size) best = 0;
    return best;
  }
  return Infinity;
}

// Points a cursor can snap to: ends, corners, centres.
export function snapPoints(e) {
  const t = e.type;
  if (t === 'line' || t === 'polyline' || t === 'hatch' || t === 'fillarea') {
    const pts = linePoints(e);
    if (t === 'line' && pts.length >= 2) return [pts[0], pts[pts.length - 1]];
    return pts;
  }
  if (t === 'rect' || t === 'image') {
    const b = entityBounds(e);
    return [
      [b.x1, b.y1],
      [b.x2, b.y1],
      [b.x2, b.y2],
      [b.x1, b.y2],
    ];
  }
  if (t === 'circle' || t === 'ellipse') {
    const cx = num(e.cx, 0),
      cy = num(e.cy, 0);
    const rx = Math.abs(num(t === 'circle' ? e.r : e.rx, 0)),
      ry = Math.abs(num(t === 'circle' ? e.r : e.ry, 0));
    return [
      [cx, cy],
      [cx + rx, cy],
      [cx - rx, cy],
      [cx, cy + ry],
      [cx, cy - ry],
    ];
  }
  if (t === 'dimension')
    return DIMENSION_POINT_KEYS.slice(0, 6)
      .map((k) => e[k])
      .filter(isPoint);
  if (t === 'text') return [[num(e.x, 0), num(e.y, 0)]];
  return [];
}

// The outline of a closed shape as a point list, or null for open or unknown shapes.
// Circles and ellipses become 72-sided polygons, fine enough for hatching and filling.
export function closedOutline(e) {
  const t = e.type;
  if (t === 'rect') {
    const b = entityBounds(e);
    return [
      [b.x1, b.y1],
      [b.x2, b.y1],
      [b.x2, b.y2],
      [b.x1, b.y2],
    ];
  }
  if (t === 'circle' || t === 'ellipse') {
    const cx = num(e.cx, 0),
      cy = num(e.cy, 0);
    const rx = Math.abs(num(t === 'circle' ? e.r : e.rx, 0)),
      ry = Math.abs(num(t === 'circle' ? e.r : e.ry, 0));
    if (!(rx > 0 && ry > 0)) return null;
    return Array.from({ length: 72 }, (_, i) => {
      const a = (i * Math.PI) / 36;
      return [tidy(cx + rx * Math.cos(a)), tidy(cy + ry * Math.sin(a))];
    });
  }
  if (t === 'polyline' || t === 'hatch' || t === 'fillarea') {
    // Arcs as chords within 0.01 mm: a filled slot or hole keeps its round ends.
    const pts =
      t === 'polyline' ? flattenedPoints(e, 0.01) : linePoints(e).map((p) => [+p[0], +p[1]]);
    const first = pts[0],
      last = pts[pts.length - 1];
    const repeats = pts.length > 3 && first[0] === last[0] && first[1] === last[1];
    if (t === 'polyline' && e.closed !== true && !repeats) return null;
    const ring = repeats ? pts.slice(0, -1) : pts;
    return ring.length >= 3 ? ring : null;
  }
  return null;
}

function ringArea(pts) {
  let a = 0;
  for (let i = 0, j = pts.length - 1; i < pts.length; j = i++)
    a += pts[j][0] * pts[i][1] - pts[i][0] * pts[j][1];
  return Math.abs(a) / 2;
}

// The entity with the smallest closed outline around p, and that outline; the later
// entity wins a tie, as it is painted on top.  Null when none encloses p.
function smallestAround(entities, p) {
  let best = null,
    bestArea = Infinity;
  for (const e of entities) {
    const ring = closedOutline(e);
    if (!ring || !pointInPolygon(p, ring)) continue;
    const area = ringArea(ring);
    if (area <= bestArea) {
      best = { entity: e, ring };
      bestArea = area;
    }
  }
  return best;
}

// The smallest closed outline around p among the given entities, or null.
export function outlineAround(entities, p) {
  return smallestAround(entities, p)?.ring ?? null;
}

// The closed shape among entities (in painting order) whose inside holds p, the
// smallest winning: a click inside an unfilled outline picks it. Open paths never.
export function shapeAround(entities, p) {
  return smallestAround(entities, p)?.entity ?? null;
}
