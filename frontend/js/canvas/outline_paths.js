// Outlines of entities for the big-drawing canvas: each entity's geometry read once into plain
// numbers (its box with it), and the path commands that draw it at a level of detail.  A bulged
// polyline keeps each arc's circle, so the canvas draws it with its own arc() at every zoom, and
// an arc that bows out less than half the detail tolerance is drawn as its chord.
import { num, isBulged, entityBounds, imageTurn } from '../model/document.js';
import { bulgeAt, hasClosingSegment, writeArcOfBulge } from '../model/bulge.js';

// The circle of the arc being added to a path (centre x, y, radius, start angle, sweep).
const circle = new Float64Array(5);

// The outline of a bulged polyline: its points as x, y pairs (flat, kept as they are), a bulge a
// segment and whether it is closed; null without a segment.  Nothing of an arc but its bulge is
// worked out here: a path asks for its circle only when it draws it as an arc, so a drawing of
// small arcs opens as fast as one of plain outlines.  Its box holds every arc without measuring
// it: an arc lies within its sagitta (bulge times half the chord) of the chord's box, and one
// past half a circle within its diameter.
export function arcOutline(flat, bulges, closed) {
  const n = flat.length / 2;
  const meet = n > 0 && flat[0] === flat[2 * n - 2] && flat[1] === flat[2 * n - 1];
  const count = Math.max(n - 1, 0) + (hasClosingSegment(n, meet, bulges, closed) ? 1 : 0);
  if (!count) return null;
  const box = boxOf(flat);
  const list = new Float64Array(count);
  for (let i = 0; i < count; i++) {
    const k = bulgeAt(bulges, i);
    if (k === 0) continue;
    list[i] = k;
    const e = i + 1 < n ? 2 * (i + 1) : 0;
    const ax = flat[2 * i],
      ay = flat[2 * i + 1],
      bx = flat[e],
      by = flat[e + 1];
    const chord = Math.hypot(bx - ax, by - ay);
    const reach =
      Math.abs(k) <= 1 ? (Math.abs(k) * chord) / 2 : (chord * (1 + k * k)) / (2 * Math.abs(k));
    if (Math.min(ax, bx) - reach < box.x1) box.x1 = Math.min(ax, bx) - reach;
    if (Math.min(ay, by) - reach < box.y1) box.y1 = Math.min(ay, by) - reach;
    if (Math.max(ax, bx) + reach > box.x2) box.x2 = Math.max(ax, bx) + reach;
    if (Math.max(ay, by) + reach > box.y2) box.y2 = Math.max(ay, by) + reach;
  }
  return { kind: 'arcs', list: flat, bulges: list, count, closed, box };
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
    const w = Math.abs(num(e.width, 0)),
      h = Math.abs(num(e.height, 0));
    // A turned picture is drawn from its own box; the shape is what it covers.
    if (imageTurn(e) !== 0) {
      const b = entityBounds(e);
      return {
        kind: 'rect',
        x: b.x1,
        y: b.y1,
        w: b.x2 - b.x1,
        h: b.y2 - b.y1,
        picture: { x, y, w, h },
      };
    }
    return { kind: 'rect', x, y, w, h };
  }
  return null;
}

// How many points an outline adds to a path (ellipses count as a few dozen, an arc as four points).
export function outlinePoints(sh) {
  if (sh.kind === 'arcs') {
    let bent = 0;
    for (let i = 0; i < sh.count; i++) if (sh.bulges[i] !== 0) bent += 1;
    return sh.list.length / 2 + bent * 3;
  }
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
      bulges = sh.bulges,
      n = sh.count,
      last = l.length / 2 - 1;
    let lx = l[0],
      ly = l[1];
    path.moveTo(lx, ly);
    for (let i = 0; i < n; i++) {
      const end = i < last ? 2 * (i + 1) : 0;
      const x = l[end],
        y = l[end + 1];
      const k = bulges[i];
      if (k !== 0) {
        const ax = l[2 * i],
          ay = l[2 * i + 1];
        // The sagitta, bulge times half the chord, is how far the arc bows out.
        const bow = (Math.abs(k) * Math.hypot(x - ax, y - ay)) / 2;
        if (bow > tol / 2 && writeArcOfBulge(ax, ay, x, y, k, circle)) {
          path.arc(circle[0], circle[1], circle[2], circle[3], circle[3] + circle[4], k < 0);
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
