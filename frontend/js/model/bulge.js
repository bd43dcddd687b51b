// Circular arcs carried as bulges: the page's one reading of a polyline's `bulges`, worked out as
// the service's common/bulge and common/arc_fit do so that both sides draw the same arcs.
//
// A segment from a to b with bulge k is the circular arc through a and b whose middle point is
// m + k * (dy, -dx) / 2, m the chord's midpoint and (dx, dy) = b - a; k = tan(theta / 4) for the
// signed included angle theta: 0 straight, +-1 a half circle.  A positive bulge turns the way
// atan2(y, x) grows, clockwise on the y-down page, so a mirror negates every bulge while a
// rotation or uniform scale keeps it.  Points are [x, y] arrays; nothing here touches the DOM.

const TAU = 2 * Math.PI;

// The circle a bulged segment runs on, { center, radius, startRad, sweepRad } with sweepRad
// signed as the bulge; null when the segment is straight (0, not finite, or a and b the same).
export function arcOfBulge(a, b, bulge) {
  const v = new Array(5);
  if (!writeArcOfBulge(a[0], a[1], b[0], b[1], bulge, v)) return null;
  return { center: [v[0], v[1]], radius: v[2], startRad: v[3], sweepRad: v[4] };
}

// arcOfBulge of the segment from (ax, ay) to (bx, by) written into out from index k: centre x,
// centre y, radius, start angle, sweep; false, nothing written, when the segment is straight.
// Big drawings read their arcs through it without making an object per arc.
export function writeArcOfBulge(ax, ay, bx, by, bulge, out, k = 0) {
  const dx = bx - ax,
    dy = by - ay;
  const chord = Math.hypot(dx, dy);
  if (bulge === 0 || !Number.isFinite(bulge) || !(chord > 0)) return false;
  const mx = (ax + bx) / 2 + (bulge * dy) / 2,
    my = (ay + by) / 2 - (bulge * dx) / 2;
  const radius = (chord * (1 + bulge * bulge)) / (4 * Math.abs(bulge));
  // The centre lies on the chord's perpendicular, one radius from the middle point towards the
  // chord (past it for arcs longer than half a circle).
  const tx = (-bulge * dy) / 2,
    ty = (bulge * dx) / 2;
  const t = Math.hypot(tx, ty);
  const cx = mx + (radius * tx) / t,
    cy = my + (radius * ty) / t;
  out[k] = cx;
  out[k + 1] = cy;
  out[k + 2] = radius;
  out[k + 3] = Math.atan2(ay - cy, ax - cx);
  out[k + 4] = 4 * Math.atan(bulge);
  return true;
}

// Widens box ([x1, y1, x2, y2]) by the axis extremes of its circle that an arc passes.
export function widenByArcExtremes(box, cx, cy, radius, startRad, sweepRad) {
  const span = Math.abs(sweepRad);
  for (let quarter = 0; quarter < 4; quarter++) {
    const t = (quarter * Math.PI) / 2;
    let offset = (sweepRad >= 0 ? t - startRad : startRad - t) % TAU;
    if (offset < 0) offset += TAU;
    if (offset > span) continue;
    const x = cx + radius * Math.cos(t),
      y = cy + radius * Math.sin(t);
    if (x < box[0]) box[0] = x;
    if (y < box[1]) box[1] = y;
    if (x > box[2]) box[2] = x;
    if (y > box[3]) box[3] = y;
  }
}

// Angle t as seen from the arc's start in its turning direction, in [0, 2 pi).
function turnedFromStart(arc, t) {
  let offset = arc.sweepRad >= 0 ? t - arc.startRad : arc.startRad - t;
  offset %= TAU;
  return offset < 0 ? offset + TAU : offset;
}

function pointAt(arc, t) {
  return [arc.center[0] + arc.radius * Math.cos(t), arc.center[1] + arc.radius * Math.sin(t)];
}

// The point halfway along the segment (on the arc for a bulged one).
export function bulgeMidpoint(a, b, bulge) {
  const k = Number.isFinite(bulge) ? bulge : 0;
  const dx = b[0] - a[0],
    dy = b[1] - a[1];
  return [(a[0] + b[0]) / 2 + (k * dy) / 2, (a[1] + b[1]) / 2 - (k * dx) / 2];
}

export function bulgeSegmentLength(a, b, bulge) {
  const arc = arcOfBulge(a, b, bulge);
  return arc ? arc.radius * Math.abs(arc.sweepRad) : Math.hypot(b[0] - a[0], b[1] - a[1]);
}

// [x1, y1, x2, y2] of the segment, the arc's axis extremes included.
export function bulgeSegmentBounds(a, b, bulge) {
  const box = [
    Math.min(a[0], b[0]),
    Math.min(a[1], b[1]),
    Math.max(a[0], b[0]),
    Math.max(a[1], b[1]),
  ];
  const v = new Array(5);
  if (writeArcOfBulge(a[0], a[1], b[0], b[1], bulge, v))
    widenByArcExtremes(box, v[0], v[1], v[2], v[3], v[4]);
  return box;
}

export function bulgeOfSweep(sweepRad) {
  return Math.tan(sweepRad / 4);
}

// Appends the points after a up to b (b itself last) of the segment drawn as chords within
// sagitta of the arc; a straight segment appends b alone.
export function appendBulgePoints(a, b, bulge, sagitta, out) {
  const arc = arcOfBulge(a, b, bulge);
  if (!arc) {
    out.push(b);
    return out;
  }
  // Largest step whose chord stays within the sagitta; at least one chord per quarter circle.
  let step = Math.PI / 2;
  if (sagitta > 0 && sagitta < arc.radius)
    step = Math.min(step, 2 * Math.acos(1 - sagitta / arc.radius));
  const pieces = Math.ceil(Math.abs(arc.sweepRad) / step - 1e-9);
  const count = Math.min(Math.max(pieces, 1), 100000);
  for (let i = 1; i < count; i++) out.push(pointAt(arc, arc.startRad + (arc.sweepRad * i) / count));
  out.push(b);
  return out;
}

// The bulge of segment i, 0 where the list is shorter or holds no finite number there.
export function bulgeAt(bulges, i) {
  const k = Array.isArray(bulges) ? bulges[i] : undefined;
  return typeof k === 'number' && Number.isFinite(k) ? k : 0;
}

// One bulge a segment for segmentCount segments of an entity's `bulges`.
export function readBulges(entity, segmentCount) {
  const list = entity && typeof entity === 'object' ? entity.bulges : undefined;
  return Array.from({ length: segmentCount }, (_, i) => bulgeAt(list, i));
}

export function hasBulges(entity, segmentCount) {
  const list = entity && typeof entity === 'object' ? entity.bulges : undefined;
  if (!Array.isArray(list)) return false;
  const n = Math.min(segmentCount, list.length);
  for (let i = 0; i < n; i++) if (bulgeAt(list, i) !== 0) return true;
  return false;
}

// All points of a polyline with its arcs drawn as chords within sagitta.
export function flattenArcPolyline(points, bulges, sagitta) {
  if (!points.length) return [];
  const out = [points[0]];
  for (let i = 0; i + 1 < points.length; i++)
    appendBulgePoints(points[i], points[i + 1], bulgeAt(bulges, i), sagitta, out);
  return out;
}

// The bulge of the arc from a through p to b; 0 when the three lie on a line.  The sweep may
// pass half a circle, as a dragged middle point asks.
export function bulgeThrough(a, p, b) {
  const turn = (p[0] - a[0]) * (b[1] - p[1]) - (p[1] - a[1]) * (b[0] - p[0]);
  const center = circumcentre(a, p, b);
  if (turn === 0 || !center) return 0;
  const direction = turn > 0 ? 1 : -1;
  const start = Math.atan2(a[1] - center[1], a[0] - center[0]);
  let sweep = (direction * (Math.atan2(b[1] - center[1], b[0] - center[0]) - start)) % TAU;
  if (sweep < 0) sweep += TAU;
  return sweep > 0 ? direction * bulgeOfSweep(sweep) : 0;
}

function circumcentre(a, m, b) {
  const d = 2 * (a[0] * (m[1] - b[1]) + m[0] * (b[1] - a[1]) + b[0] * (a[1] - m[1]));
  if (d === 0) return null;
  const a2 = a[0] * a[0] + a[1] * a[1],
    m2 = m[0] * m[0] + m[1] * m[1],
    b2 = b[0] * b[0] + b[1] * b[1];
  const c = [
    (a2 * (m[1] - b[1]) + m2 * (b[1] - a[1]) + b2 * (a[1] - m[1])) / d,
    (a2 * (b[0] - m[0]) + m2 * (a[0] - b[0]) + b2 * (m[0] - a[0])) / d,
  ];
  return Number.isFinite(c[0]) && Number.isFinite(c[1]) ? c : null;
}

function nearestOnChord(p, a, b) {
  const dx = b[0] - a[0],
    dy = b[1] - a[1];
  const l2 = dx * dx + dy * dy;
  const t = l2 === 0 ? 0 : Math.min(1, Math.max(0, ((p[0] - a[0]) * dx + (p[1] - a[1]) * dy) / l2));
  return { point: [a[0] + t * dx, a[1] + t * dy], fraction: t };
}

// The point of the segment nearest p, with how far along the segment it lies (0 at a, 1 at b;
// by angle for an arc) and its distance from p.
export function nearestOnBulgeSegment(p, a, b, bulge) {
  const arc = arcOfBulge(a, b, bulge);
  if (!arc) {
    const { point, fraction } = nearestOnChord(p, a, b);
    return { point, fraction, distance: Math.hypot(p[0] - point[0], p[1] - point[1]) };
  }
  const sweep = Math.abs(arc.sweepRad);
  const along = turnedFromStart(arc, Math.atan2(p[1] - arc.center[1], p[0] - arc.center[0]));
  let point, fraction;
  if (along <= sweep) {
    point = pointAt(arc, arc.startRad + Math.sign(arc.sweepRad) * along);
    fraction = along / sweep;
  } else {
    // Off the arc's span the nearer end is nearest.
    const toA = Math.hypot(p[0] - a[0], p[1] - a[1]),
      toB = Math.hypot(p[0] - b[0], p[1] - b[1]);
    [point, fraction] = toA <= toB ? [a, 0] : [b, 1];
  }
  return { point, fraction, distance: Math.hypot(p[0] - point[0], p[1] - point[1]) };
}

export function distToBulgeSegment(p, a, b, bulge) {
  return nearestOnBulgeSegment(p, a, b, bulge).distance;
}

// The segment cut at the fraction along it: the point there and the bulges of both parts.
export function splitBulgeSegment(a, b, bulge, fraction) {
  const arc = arcOfBulge(a, b, bulge);
  if (!arc)
    return {
      point: [a[0] + fraction * (b[0] - a[0]), a[1] + fraction * (b[1] - a[1])],
      before: 0,
      after: 0,
    };
  return {
    point: pointAt(arc, arc.startRad + arc.sweepRad * fraction),
    before: bulgeOfSweep(arc.sweepRad * fraction),
    after: bulgeOfSweep(arc.sweepRad * (1 - fraction)),
  };
}

// ---- Fitting lines and arcs to a chain of points ----
//
// From each kept vertex the fit reaches as far along the chain as one piece can: a line when
// every point in between lies within the tolerance of it, else an arc through the first, the
// middle and the last point when every point lies within the tolerance of that circle, in order
// along it, and every chord stays within the tolerance of the arc.  The reach is found by
// doubling, then halving back.  Arcs turn through at most half a circle (|bulge| <= 1).

function distanceToSegment(p, a, b) {
  const { point } = nearestOnChord(p, a, b);
  return Math.hypot(p[0] - point[0], p[1] - point[1]);
}

function lineFits(points, first, last, tolerance) {
  for (let i = first + 1; i < last; i++)
    if (distanceToSegment(points[i], points[first], points[last]) > tolerance) return false;
  return true;
}

function arcFits(points, first, last, tolerance) {
  const a = points[first],
    m = points[Math.floor((first + last) / 2)],
    b = points[last];
  const turn = (m[0] - a[0]) * (b[1] - m[1]) - (m[1] - a[1]) * (b[0] - m[0]);
  const center = circumcentre(a, m, b);
  if (turn === 0 || !center) return null;
  const radius = Math.hypot(a[0] - center[0], a[1] - center[1]);
  if (!Number.isFinite(radius)) return null;
  const direction = turn > 0 ? 1 : -1;
  const start = Math.atan2(a[1] - center[1], a[0] - center[0]);
  const turned = (p) => {
    let offset = (direction * (Math.atan2(p[1] - center[1], p[0] - center[0]) - start)) % TAU;
    return offset < 0 ? offset + TAU : offset;
  };
  const sweep = turned(b);
  if (!(sweep > 0) || sweep > Math.PI + 1e-12) return null;
  let previous = 0;
  for (let i = first + 1; i <= last; i++) {
    const p = points[i];
    const along = i === last ? sweep : turned(p);
    if (along + 1e-12 < previous || along > sweep + 1e-12) return null;
    if (Math.abs(Math.hypot(p[0] - center[0], p[1] - center[1]) - radius) > tolerance) return null;
    // The chord from the previous point comes nearest the centre at the foot of the perpendicular.
    const from = points[i - 1];
    const dx = p[0] - from[0],
      dy = p[1] - from[1];
    const l2 = dx * dx + dy * dy;
    if (l2 > 0) {
      const t = ((center[0] - from[0]) * dx + (center[1] - from[1]) * dy) / l2;
      if (
        t > 0 &&
        t < 1 &&
        radius - Math.hypot(from[0] + t * dx - center[0], from[1] + t * dy - center[1]) > tolerance
      )
        return null;
    }
    previous = along;
  }
  return direction * bulgeOfSweep(sweep);
}

// A line (0), an arc (its bulge), or null when one piece from first to last does not fit.
function pieceFits(points, first, last, tolerance) {
  if (lineFits(points, first, last, tolerance)) return 0;
  if (last - first < 2) return null;
  return arcFits(points, first, last, tolerance);
}

// { points, bulges }: a subset of the points (first and last kept) with a bulge a segment, within
// tolerance of the chain.  Fewer than three points come back as they are, straight.
export function fitArcs(points, tolerance) {
  const out = { points: [], bulges: [] };
  if (!points.length) return out;
  out.points.push(points[0]);
  const end = points.length - 1;
  let first = 0;
  while (first < end) {
    let good = first + 1,
      goodBulge = 0,
      bad = end + 1;
    for (let step = 2; first + step <= end; step *= 2) {
      const fit = pieceFits(points, first, first + step, tolerance);
      if (fit === null) {
        bad = first + step;
        break;
      }
      good = first + step;
      goodBulge = fit;
    }
    if (bad === end + 1 && good < end) {
      const fit = pieceFits(points, first, end, tolerance);
      if (fit !== null) {
        good = end;
        goodBulge = fit;
      } else {
        bad = end;
      }
    }
    while (bad - good > 1) {
      const probe = good + Math.floor((bad - good) / 2);
      const fit = pieceFits(points, first, probe, tolerance);
      if (fit !== null) {
        good = probe;
        goodBulge = fit;
      } else {
        bad = probe;
      }
    }
    out.points.push(points[good]);
    out.bulges.push(goodBulge);
    first = good;
  }
  return out;
}

// The segments of a polyline as { a, b, bulge, index }: one a pair of neighbours, and for a closed
// one whose ends differ the closing segment, whose bulge is the element after the last pair's
// (two points close only by an arc: a straight way back would retrace the first segment).
export function arcSegments(points, bulges, closed) {
  const segs = [];
  for (let i = 0; i + 1 < points.length; i++)
    segs.push({ a: points[i], b: points[i + 1], bulge: bulgeAt(bulges, i), index: i });
  const n = points.length;
  if (closing(points, bulges, closed))
    segs.push({ a: points[n - 1], b: points[0], bulge: bulgeAt(bulges, n - 1), index: n - 1 });
  return segs;
}

function closing(points, bulges, closed) {
  const n = points.length;
  const meet = n > 0 && points[n - 1][0] === points[0][0] && points[n - 1][1] === points[0][1];
  return hasClosingSegment(n, meet, bulges, closed);
}

// Whether a polyline of pointCount points has the closing segment arcSegments adds, from its
// last point to its first; endsMeet says whether those two points are the same.
export function hasClosingSegment(pointCount, endsMeet, bulges, closed) {
  const closes = pointCount > 2 || (pointCount === 2 && bulgeAt(bulges, 1) !== 0);
  return closed === true && closes && !endsMeet;
}

// [x1, y1, x2, y2] of a polyline's segments, its arcs' axis extremes included (points as
// [x, y], numbers or number texts); null without a point.  Only the bulged segments are
// measured as arcs.
export function arcPolylineBounds(points, bulges, closed) {
  const n = points.length;
  if (!n) return null;
  const box = [Infinity, Infinity, -Infinity, -Infinity];
  const arc = new Float64Array(5);
  const widen = (i, j, k) => {
    if (writeArcOfBulge(+points[i][0], +points[i][1], +points[j][0], +points[j][1], k, arc))
      widenByArcExtremes(box, arc[0], arc[1], arc[2], arc[3], arc[4]);
  };
  for (const p of points) {
    const x = +p[0],
      y = +p[1];
    if (x < box[0]) box[0] = x;
    if (y < box[1]) box[1] = y;
    if (x > box[2]) box[2] = x;
    if (y > box[3]) box[3] = y;
  }
  for (let i = 0; i + 1 < n; i++) {
    const k = bulgeAt(bulges, i);
    if (k !== 0) widen(i, i + 1, k);
  }
  if (closing(points, bulges, closed) && bulgeAt(bulges, n - 1) !== 0)
    widen(n - 1, 0, bulgeAt(bulges, n - 1));
  return box;
}
