// Plane geometry shared by the canvas and the tools: hatch lines, arrowheads,
// bounds, distances and hit tests.  Pure functions over plain arrays, no DOM.

export function isPoint(p) {
  return Array.isArray(p) && p.length >= 2;
}

// A number, or a text that reads wholly as one; null otherwise.
function readNumber(v) {
  if (typeof v === 'number') return Number.isFinite(v) ? v : null;
  if (typeof v === 'string' && v.trim() !== '' && Number.isFinite(Number(v))) return Number(v);
  return null;
}

export function pointList(points) {
  return Array.isArray(points) ? points.filter(isPoint) : [];
}

export function polygonBbox(points) {
  let x1 = Infinity,
    y1 = Infinity,
    x2 = -Infinity,
    y2 = -Infinity;
  for (const p of points) {
    x1 = Math.min(x1, +p[0]);
    y1 = Math.min(y1, +p[1]);
    x2 = Math.max(x2, +p[0]);
    y2 = Math.max(y2, +p[1]);
  }
  return [x1, y1, x2, y2];
}

// Unclipped parallel lines covering the outline's box; the caller clips them
// to the outline.  Same stepping as the SVG export so canvas and file agree.
export function hatchLineSegments(points, angle, spacing) {
  const pts = pointList(points);
  if (pts.length < 3) return [];
  const [x1, y1, x2, y2] = polygonBbox(pts);
  const cx = (x1 + x2) / 2,
    cy = (y1 + y2) / 2;
  const reach = Math.hypot(x2 - x1, y2 - y1) + 4 * Math.max(spacing, 0.1);
  const theta = (angle * Math.PI) / 180;
  const ux = Math.cos(theta),
    uy = Math.sin(theta);
  const nx = -Math.sin(theta),
    ny = Math.cos(theta);
  const ds = [
    [x1, y1],
    [x2, y1],
    [x2, y2],
    [x1, y2],
  ].map(([x, y]) => (x - cx) * nx + (y - cy) * ny);
  let d = Math.min(...ds) - reach;
  const end = Math.max(...ds) + reach;
  const step = Math.max(0.1, spacing === 0 ? 5 : spacing);
  const out = [];
  while (d <= end) {
    const mx = cx + nx * d,
      my = cy + ny * d;
    out.push([
      [mx - ux * reach, my - uy * reach],
      [mx + ux * reach, my + uy * reach],
    ]);
    d += step;
  }
  return out;
}

// The two strokes of an arrowhead at tip pointing away from toward.
export function dimensionArrowSegments(tip, toward, size) {
  if (!isPoint(tip) || !isPoint(toward)) return [];
  const vals = [tip[0], tip[1], toward[0], toward[1]].map(readNumber);
  if (vals.some((v) => v === null)) return [];
  let s = Number(size);
  if (!s) s = 3.0;
  s = Math.max(0.2, s);
  const [tx, ty, ox, oy] = vals;
  const phi = Math.atan2(oy - ty, ox - tx);
  const w1 = [tx + s * Math.cos(phi + 0.45), ty + s * Math.sin(phi + 0.45)];
  const w2 = [tx + s * Math.cos(phi - 0.45), ty + s * Math.sin(phi - 0.45)];
  return [
    [w1, [tx, ty]],
    [[tx, ty], w2],
  ];
}

export function distance(a, b) {
  return Math.hypot(b[0] - a[0], b[1] - a[1]);
}

export function distToSegment(p, a, b) {
  const dx = b[0] - a[0],
    dy = b[1] - a[1];
  const len2 = dx * dx + dy * dy;
  let t = len2 > 0 ? ((p[0] - a[0]) * dx + (p[1] - a[1]) * dy) / len2 : 0;
  t = Math.max(0, Math.min(1, t));
  return Math.hypot(p[0] - (a[0] + t * dx), p[1] - (a[1] + t * dy));
}

export function distToPolyline(p, pts, closed) {
  let best = Infinity;
  for (let i = 0; i + 1 < pts.length; i++)
    best = Math.min(best, distToSegment(p, pts[i], pts[i + 1]));
  if (closed && pts.length > 2)
    best = Math.min(best, distToSegment(p, pts[pts.length - 1], pts[0]));
  if (pts.length === 1) best = distance(p, pts[0]);
  return best;
}

// Even-odd test, which matches what a user sees as "inside" for simple outlines.
export function pointInPolygon(p, pts) {
  let inside = false;
  for (let i = 0, j = pts.length - 1; i < pts.length; j = i++) {
    const [xi, yi] = pts[i],
      [xj, yj] = pts[j];
    if (yi > p[1] !== yj > p[1] && p[0] < ((xj - xi) * (p[1] - yi)) / (yj - yi) + xi)
      inside = !inside;
  }
  return inside;
}

export function rectsOverlap(a, b) {
  return !(a.x2 < b.x1 || a.x1 > b.x2 || a.y2 < b.y1 || a.y1 > b.y2);
}

export function rectContains(outer, inner) {
  return (
    inner.x1 >= outer.x1 && inner.x2 <= outer.x2 && inner.y1 >= outer.y1 && inner.y2 <= outer.y2
  );
}

// Rounds away binary noise from editing arithmetic (0.1 + 0.2) so stored
// coordinates stay short and predictable.
export function tidy(v) {
  const r = Math.round(v * 1e6) / 1e6;
  return Object.is(r, -0) ? 0 : r;
}

// Label angle that keeps text upright: the direction's angle folded into (-90, 90].
export function readableAngle(a, b) {
  let deg = (Math.atan2(b[1] - a[1], b[0] - a[0]) * 180) / Math.PI;
  if (deg > 90) deg -= 180;
  if (deg <= -90) deg += 180;
  return tidy(deg);
}
