// Outlines of entities for the big-drawing canvas: each entity's geometry read once into plain
// numbers (its box with it), and the path commands that draw it at a level of detail.  A bulged
// polyline keeps each arc's circle, so the canvas draws it with its own arc() at every zoom, and
// an arc that bows out less than half the detail tolerance is drawn as its chord.
import { num, isBulged } from '../model/document.js';
import { arcOfBulge, bulgeAt, hasClosingSegment } from '../model/bulge.js';

// A bulged polyline's arcs, one record a bulged segment in segment order: the segment's index,
// its circle's centre x and y, radius, start angle and sweep.  Its straight segments need none.
export const ARC_STRIDE = 6;

// The axis points of its circle that an arc passes widen the box.
function widenByArc(box, cx, cy, r, start, sweep) {
  const dir = sweep >= 0 ? 1 : -1;
  const span = Math.abs(sweep);
  for (let quarter = 0; quarter < 4; quarter++) {
    let along = (dir * ((quarter * Math.PI) / 2 - start)) % (2 * Math.PI);
    if (along < 0) along += 2 * Math.PI;
    if (along > span) continue;
    const x = quarter === 0 ? cx + r : quarter === 2 ? cx - r : cx,
      y = quarter === 1 ? cy + r : quarter === 3 ? cy - r : cy;
    if (x < box.x1) box.x1 = x;
    if (x > box.x2) box.x2 = x;
    if (y < box.y1) box.y1 = y;
    if (y > box.y2) box.y2 = y;
  }
}

// The outline of a bulged polyline: its points as x, y pairs (flat, kept as they are), its
// bulges and whether it is closed; null without a segment.  Straight segments cost nothing
// beyond their points, so an outline with a few arcs weighs little more than a plain one.
export function arcOutline(flat, bulges, closed) {
  const n = flat.length / 2;
  const meet = n > 0 && flat[0] === flat[2 * n - 2] && flat[1] === flat[2 * n - 1];
  const count = Math.max(n - 1, 0) + (hasClosingSegment(n, meet, bulges, closed) ? 1 : 0);
  if (!count) return null;
  const box = boxOf(flat);
  const found = [];
  for (let i = 0; i < count; i++) {
    const k = bulgeAt(bulges, i);
    if (k === 0) continue;
    const b = i + 1 < n ? 2 * (i + 1) : 0;
    const arc = arcOfBulge([flat[2 * i], flat[2 * i + 1]], [flat[b], flat[b + 1]], k);
    if (!arc) continue;
    found.push(i, arc.center[0], arc.center[1], arc.radius, arc.startRad, arc.sweepRad);
    widenByArc(box, arc.center[0], arc.center[1], arc.radius, arc.startRad, arc.sweepRad);
  }
  return { kind: 'arcs', list: flat, arcs: Float64Array.from(found), count, closed, box };
}

function boxOf(flat) {
  let x1 = Infinity,
    y1 = Infinity,
    x2 = -Infinity,
    y2 = -Infinity;
  for (let k = 0; k < flat.length; k += 2) {
    const x = flat[k],
      y = flat[k + 1];
    if (x < x1) x1 = x;
    if (x > x2) x2 = x;
    if (y < y1) y1 = y;
    if (y > y2) y2 = y;
  }
  return { x1, y1, x2, y2 };
}

// The outline of an entity as plain numbers; flat holds its points as x, y pairs (null for
// kinds without points).  Paths
// are made from it only for chunks and for the few entities drawn one by one, since a live path
// object per entity weighs on the browser's memory manager in every frame of a 100,000-entity
// drawing.
export function outlineOf(e, flat) {
  const t = e.type;
  if (isBulged(e)) return arcOutline(flat, e.bulges, e.closed === true);
  if (t === 'polyline' || t === 'line' || t === 'fillarea' || t === 'hatch') {
    // A line runs from its first point to its last, as the SVG export draws it.
    const list =
      t === 'line' && flat.length >= 4
        ? Float64Array.of(flat[0], flat[1], flat[flat.length - 2], flat[flat.length - 1])
        : flat;
    return list.length >= 4
      ? { kind: 'poly', list, closed: t === 'fillarea' || t === 'hatch' }
      : null;
  }
  if (t === 'rect') {
    const x = num(e.x, 0),
      y = num(e.y, 0),
      w = num(e.width, 0),
      h = num(e.height, 0);
    return {
      kind: 'rect',
      x: Math.min(x, x + w),
      y: Math.min(y, y + h),
      w: Math.abs(w),
      h: Math.abs(h),
    };
  }
  if (t === 'circle' || t === 'ellipse') {
    const rx = Math.abs(t === 'circle' ? num(e.r, 0) : num(e.rx, 0)),
      ry = Math.abs(t === 'circle' ? num(e.r, 0) : num(e.ry, 0));
    return { kind: 'ellipse', cx: num(e.cx, 0), cy: num(e.cy, 0), rx, ry };
  }
  if (t === 'image') {
    const x = num(e.x, 0),
      y = num(e.y, 0);
    return { kind: 'rect', x, y, w: Math.abs(num(e.width, 0)), h: Math.abs(num(e.height, 0)) };
  }
  return null;
}

// How many points an outline adds to a path (ellipses count as a few dozen, an arc as four points).
export function outlinePoints(sh) {
  if (sh.kind === 'arcs') return sh.list.length / 2 + (sh.arcs.length / ARC_STRIDE) * 3;
  return sh.kind === 'poly' ? sh.list.length / 2 : sh.kind === 'rect' ? 4 : 32;
}

export function outlineBox(sh) {
  if (!sh) return null;
  if (sh.kind === 'arcs') return sh.box;
  if (sh.kind === 'poly') return boxOf(sh.list);
  if (sh.kind === 'rect') return { x1: sh.x, y1: sh.y, x2: sh.x + sh.w, y2: sh.y + sh.h };
  return { x1: sh.cx - sh.rx, y1: sh.cy - sh.ry, x2: sh.cx + sh.rx, y2: sh.cy + sh.ry };
}

// Adds an outline to a path (a Path2D or anything with its moveTo, lineTo, arc, rect, ellipse
// and closePath).  tol (mm) drops points closer than that to the last one kept, draws arcs that
// bow out less than half of it as their chords, and ellipses smaller than a few times it as
// their box: a 24-point ring two pixels across on screen costs the same as four points, and the
// stroke looks alike.
export function addOutline(path, sh, tol = 0) {
  if (sh.kind === 'poly') {
    const l = sh.list,
      n = l.length;
    let lx = l[0],
      ly = l[1];
    path.moveTo(lx, ly);
    for (let k = 2; k < n; k += 2) {
      const x = l[k],
        y = l[k + 1];
      if (k < n - 2 && Math.abs(x - lx) + Math.abs(y - ly) < tol) continue;
      path.lineTo(x, y);
      lx = x;
      ly = y;
    }
    if (sh.closed) path.closePath();
  } else if (sh.kind === 'arcs') {
    const l = sh.list,
      arcs = sh.arcs,
      n = sh.count,
      last = l.length / 2 - 1;
    let lx = l[0],
      ly = l[1];
    path.moveTo(lx, ly);
    for (let i = 0, j = 0; i < n; i++) {
      const end = i < last ? 2 * (i + 1) : 0;
      const x = l[end],
        y = l[end + 1];
      if (j < arcs.length && arcs[j] === i) {
        const r = arcs[j + 3],
          start = arcs[j + 4],
          sweep = arcs[j + 5];
        const cx = arcs[j + 1],
          cy = arcs[j + 2];
        j += ARC_STRIDE;
        if (r * (1 - Math.cos(sweep / 2)) > tol / 2) {
          path.arc(cx, cy, r, start, start + sweep, sweep < 0);
          lx = x;
          ly = y;
          continue;
        }
      }
      // Straight, or an arc bowing out less than half the tolerance: its chord, dropped as in
      // plain outlines when shorter than the tolerance.
      if (i < n - 1 && Math.abs(x - lx) + Math.abs(y - ly) < tol) continue;
      path.lineTo(x, y);
      lx = x;
      ly = y;
    }
    if (sh.closed) path.closePath();
  } else if (sh.kind === 'rect') {
    path.rect(sh.x, sh.y, sh.w, sh.h);
  } else if (Math.max(sh.rx, sh.ry) < 3 * tol) {
    path.rect(sh.cx - sh.rx, sh.cy - sh.ry, 2 * sh.rx, 2 * sh.ry);
  } else {
    path.moveTo(sh.cx + sh.rx, sh.cy);
    path.ellipse(sh.cx, sh.cy, sh.rx, sh.ry, 0, 0, 2 * Math.PI);
  }
}
