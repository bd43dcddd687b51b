// Points the cursor snaps to: ends and corners, midpoints of segments, centres
// of round and rectangular shapes, and intersections of the segments and
// circles under the cursor.  Each candidate says what it is, so the canvas can
// show a marker of its kind.
import {
  num,
  linePoints,
  entityBounds,
  snapPoints,
  isBulged,
  polylineSegments,
} from './document.js';
import { bulgeMidpoint, appendBulgePoints } from './bulge.js';
import { distToSegment } from './geometry.js';

// Straight pieces an entity draws: lines, polyline legs, rectangle sides, outline edges.
export function segmentsOf(e) {
  const t = e.type;
  if (t === 'line') {
    const pts = linePoints(e);
    return pts.length >= 2 ? [[pts[0], pts[pts.length - 1]]] : [];
  }
  if (isBulged(e)) {
    // Arcs as chords within 0.01 mm, so crossings with them land on the arc.
    const segs = [];
    for (const s of polylineSegments(e)) {
      let prev = s.a;
      for (const q of appendBulgePoints(s.a, s.b, s.bulge, 0.01, [])) {
        segs.push([prev, q]);
        prev = q;
      }
    }
    return segs;
  }
  if (t === 'polyline' || t === 'hatch' || t === 'fillarea') {
    const pts = linePoints(e).map((p) => [+p[0], +p[1]]);
    const segs = [];
    for (let i = 0; i + 1 < pts.length; i++) segs.push([pts[i], pts[i + 1]]);
    const closes = t !== 'polyline' || e.closed === true;
    if (closes && pts.length > 2) {
      const a = pts[pts.length - 1],
        b = pts[0];
      if (a[0] !== b[0] || a[1] !== b[1]) segs.push([a, b]);
    }
    return segs;
  }
  if (t === 'rect') {
    const b = entityBounds(e);
    const c = [
      [b.x1, b.y1],
      [b.x2, b.y1],
      [b.x2, b.y2],
      [b.x1, b.y2],
    ];
    return c.map((p, i) => [p, c[(i + 1) % 4]]);
  }
  return [];
}

function circleOf(e) {
  return e.type === 'circle' ? { c: [num(e.cx, 0), num(e.cy, 0)], r: Math.abs(num(e.r, 0)) } : null;
}

// Halfway along each piece: on the arc for a bulged segment.
export function midpointsOf(e) {
  if (isBulged(e)) return polylineSegments(e).map((s) => bulgeMidpoint(s.a, s.b, s.bulge));
  return segmentsOf(e).map(([a, b]) => [(a[0] + b[0]) / 2, (a[1] + b[1]) / 2]);
}

export function centresOf(e) {
  if (e.type === 'circle' || e.type === 'ellipse') return [[num(e.cx, 0), num(e.cy, 0)]];
  if (e.type === 'rect') {
    const b = entityBounds(e);
    return [[(b.x1 + b.x2) / 2, (b.y1 + b.y2) / 2]];
  }
  return [];
}

// Crossing point of segments ab and cd, or null.
export function segmentIntersection(a, b, c, d) {
  const rx = b[0] - a[0],
    ry = b[1] - a[1],
    sx = d[0] - c[0],
    sy = d[1] - c[1];
  const den = rx * sy - ry * sx;
  if (Math.abs(den) < 1e-12) return null;
  const t = ((c[0] - a[0]) * sy - (c[1] - a[1]) * sx) / den;
  const u = ((c[0] - a[0]) * ry - (c[1] - a[1]) * rx) / den;
  const eps = 1e-9;
  if (t < -eps || t > 1 + eps || u < -eps || u > 1 + eps) return null;
  return [a[0] + t * rx, a[1] + t * ry];
}

// Points where segment ab meets the circle (c, r).
export function segmentCircle(a, b, { c, r }) {
  const dx = b[0] - a[0],
    dy = b[1] - a[1];
  const fx = a[0] - c[0],
    fy = a[1] - c[1];
  const A = dx * dx + dy * dy,
    B = 2 * (fx * dx + fy * dy),
    C = fx * fx + fy * fy - r * r;
  const disc = B * B - 4 * A * C;
  if (A < 1e-18 || disc < 0) return [];
  const out = [];
  for (const s of [-1, 1]) {
    const t = (-B + s * Math.sqrt(disc)) / (2 * A);
    if (t >= -1e-9 && t <= 1 + 1e-9) out.push([a[0] + t * dx, a[1] + t * dy]);
  }
  return out;
}

// At equal distance: an end, then a crossing, then a centre, then a midpoint.
const RANK = { end: 0, intersection: 1, centre: 2, mid: 3 };

// The nearest snap point within tol of p among the entities, or null.
// Kinds: 'end', 'mid', 'centre', 'intersection'.
export function nearestSnap(entities, p, tol) {
  let best = null;
  const consider = (q, kind) => {
    const d = Math.hypot(q[0] - p[0], q[1] - p[1]);
    if (d > tol) return;
    const closer = !best || d < best.d - 1e-9;
    const same = best && Math.abs(d - best.d) <= 1e-9;
    if (closer || (same && RANK[kind] < RANK[best.kind])) best = { pt: [q[0], q[1]], kind, d };
  };
  const nearSegs = [],
    nearCircles = [];
  for (const e of entities) {
    const centres = centresOf(e);
    for (const q of snapPoints(e)) {
      const isCentre = centres.some((c) => c[0] === +q[0] && c[1] === +q[1]);
      consider([+q[0], +q[1]], isCentre ? 'centre' : 'end');
    }
    for (const q of centres) consider(q, 'centre');
    for (const q of midpointsOf(e)) consider(q, 'mid');
    segmentsOf(e).forEach((s, k) => {
      if (distToSegment(p, s[0], s[1]) <= tol) nearSegs.push(Object.assign(s, { e, k }));
    });
    const circle = circleOf(e);
    if (circle && Math.abs(Math.hypot(p[0] - circle.c[0], p[1] - circle.c[1]) - circle.r) <= tol)
      nearCircles.push(circle);
  }
  // Crossings of what passes under the cursor; a handful of pieces at most.
  const segs = nearSegs.slice(0, 60);
  for (let i = 0; i < segs.length; i++) {
    for (let j = i + 1; j < segs.length; j++) {
      // Neighbouring pieces of one entity meet at its own vertex (an arc's chords at every one).
      if (segs[i].e === segs[j].e && Math.abs(segs[i].k - segs[j].k) === 1) continue;
      const q = segmentIntersection(segs[i][0], segs[i][1], segs[j][0], segs[j][1]);
      if (q) consider(q, 'intersection');
    }
    for (const c of nearCircles)
      for (const q of segmentCircle(segs[i][0], segs[i][1], c)) consider(q, 'intersection');
  }
  if (!best) return null;
  return {
    pt: [Math.round(best.pt[0] * 1e6) / 1e6, Math.round(best.pt[1] * 1e6) / 1e6],
    kind: best.kind,
  };
}
