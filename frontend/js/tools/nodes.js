// Node editing of polylines: the segment under the cursor, adding and deleting
// nodes, opening and closing a path, and turning rectangles, circles and
// ellipses into polylines.  A closed outline may repeat its first point at the
// end (as importers write it); these functions keep that form as they find it.  Bulged
// segments stay arcs: the other segments keep their bulges, and a node added on an arc splits
// it into two arcs of the same circle.
import { num, entityBounds, linePoints } from '../model/document.js';
import { tidy } from '../model/geometry.js';
import { bulgeAt, nearestOnBulgeSegment, splitBulgeSegment } from '../model/bulge.js';

function repeatsFirst(pts) {
  const n = pts.length;
  return n > 2 && +pts[0][0] === +pts[n - 1][0] && +pts[0][1] === +pts[n - 1][1];
}

// Index i of the segment from node i to node i+1 nearest to p within tol, or -1.
export function segmentAt(e, p, tol) {
  const pts = linePoints(e);
  let best = -1,
    bestD = tol;
  const n = pts.length;
  const closed = e.closed === true && !repeatsFirst(pts);
  for (let i = 0; i < n - 1 + (closed ? 1 : 0); i++) {
    const d = nearestOnBulgeSegment(
      p,
      pts[i].map(Number),
      pts[(i + 1) % n].map(Number),
      bulgeAt(e.bulges, i),
    ).distance;
    if (d <= bestD) {
      best = i;
      bestD = d;
    }
  }
  return best;
}

// A new node at p after node i, projected onto that segment (onto its arc for a bulged one,
// which becomes two arcs).
export function insertNode(e, i, p) {
  const pts = e.points;
  const a = pts[i].map(Number),
    b = pts[(i + 1) % pts.length].map(Number);
  const bulge = bulgeAt(e.bulges, i);
  const { fraction } = nearestOnBulgeSegment(p, a, b, bulge);
  const { point, before, after } = splitBulgeSegment(a, b, bulge, fraction);
  e.points = [...pts.slice(0, i + 1), [tidy(point[0]), tidy(point[1])], ...pts.slice(i + 1)];
  if (Array.isArray(e.bulges))
    e.bulges = [...listOf(e.bulges, i), before, after, ...e.bulges.slice(i + 1)];
  return e;
}

// The first count elements of a bulge list, straight where it is shorter.
function listOf(bulges, count) {
  return Array.from({ length: count }, (_, j) => bulgeAt(bulges, j));
}

// The bulges after node i of n is removed: the two segments that met there become one straight
// segment, every other segment keeps its own.
function bulgesWithout(e, i, n, repeats) {
  const b = e.bulges;
  const closedFlag = e.closed === true && !repeats;
  const segs = closedFlag ? n : n - 1;
  if (repeats && (i === 0 || i === n - 1)) return [...listOf(b, n - 2).slice(1), 0];
  if (i === 0)
    return closedFlag ? [...listOf(b, segs).slice(1, n - 1), 0] : listOf(b, segs).slice(1);
  if (i === n - 1) return closedFlag ? [...listOf(b, n - 2), 0] : listOf(b, n - 2);
  return [...listOf(b, i - 1), 0, ...listOf(b, segs).slice(i + 1)];
}

// Removes node i; a path keeps at least two nodes (three when closed).  False when refused.
export function deleteNode(e, i) {
  const pts = e.points;
  const repeats = repeatsFirst(pts);
  const distinct = repeats ? pts.length - 1 : pts.length;
  if (distinct <= (e.closed === true || repeats ? 3 : 2)) return false;
  if (Array.isArray(e.bulges)) e.bulges = bulgesWithout(e, i, pts.length, repeats);
  let next = pts.filter((_, j) => j !== i);
  // Removing the first node of an outline that repeats it moves the seam to the new first node.
  if (repeats && (i === 0 || i === pts.length - 1)) {
    next = pts.slice(1, -1);
    next.push([...next[0]]);
  }
  e.points = next;
  return true;
}

// Closing repeats the first point at the end, as the properties panel does, so the
// SVG export and the canvas draw the closing segment too; opening drops the repeat.
export function setClosed(e, closed) {
  const pts = e.points ?? [];
  const repeats = repeatsFirst(pts);
  if (closed) {
    e.closed = true;
    if (!repeats && pts.length >= 2) e.points = [...pts, [...pts[0]]];
  } else {
    e.closed = false;
    if (repeats) e.points = pts.slice(0, -1);
  }
  return e;
}

const GEOMETRY_KEYS = ['x', 'y', 'width', 'height', 'cx', 'cy', 'r', 'rx', 'ry'];

// The same shape as a closed polyline, keeping its other members; null for other kinds.
// Round shapes get `segments` nodes.
export function asPolyline(e, segments = 72) {
  let pts;
  if (e.type === 'rect') {
    const b = entityBounds(e);
    pts = [
      [b.x1, b.y1],
      [b.x2, b.y1],
      [b.x2, b.y2],
      [b.x1, b.y2],
    ];
  } else if (e.type === 'circle' || e.type === 'ellipse') {
    const cx = num(e.cx, 0),
      cy = num(e.cy, 0);
    const rx = Math.abs(num(e.type === 'circle' ? e.r : e.rx, 0)),
      ry = Math.abs(num(e.type === 'circle' ? e.r : e.ry, 0));
    pts = Array.from({ length: segments }, (_, i) => {
      const a = (i * 2 * Math.PI) / segments;
      return [tidy(cx + rx * Math.cos(a)), tidy(cy + ry * Math.sin(a))];
    });
  } else {
    return null;
  }
  const out = {};
  for (const [k, v] of Object.entries(e)) if (!GEOMETRY_KEYS.includes(k)) out[k] = v;
  out.type = 'polyline';
  out.points = [...pts, [...pts[0]]];
  out.closed = true;
  return out;
}
