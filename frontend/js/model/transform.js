// Transforms of whole selections: affine matrices, their exact effect on each
// entity kind, the selection box and its handles, typed position and size,
// rotation, mirroring, alignment, distribution, grouping and stacking.
//
// A matrix [a, b, c, d, e, f] maps (x, y) to (a x + c y + e, b x + d y + f),
// in the document's millimetres with y pointing down.  Every entity keeps its
// own kind where the document can hold the result (a circle scaled evenly
// stays a circle, unevenly an ellipse) and becomes a closed polyline where it
// cannot (a rectangle or an ellipse turned by an odd angle).  Texts and
// dimension labels stay upright and readable: their anchor follows the
// transform, their letters are never mirrored.
import {
  num,
  entityBounds,
  boundsOf,
  linePoints,
  isBulged,
  polylineSegments,
  imageTurn,
} from './document.js';
import { isPoint, tidy } from './geometry.js';
import { appendBulgePoints, fitArcs } from './bulge.js';

export const IDENTITY = [1, 0, 0, 1, 0, 0];
const EPS = 1e-9;

// m2 after m1.
export function compose(m2, m1) {
  const [a1, b1, c1, d1, e1, f1] = m1,
    [a2, b2, c2, d2, e2, f2] = m2;
  return [
    a2 * a1 + c2 * b1,
    b2 * a1 + d2 * b1,
    a2 * c1 + c2 * d1,
    b2 * c1 + d2 * d1,
    a2 * e1 + c2 * f1 + e2,
    b2 * e1 + d2 * f1 + f2,
  ];
}

export function translation(dx, dy) {
  return [1, 0, 0, 1, dx, dy];
}

export function scaling(sx, sy, cx = 0, cy = 0) {
  return [sx, 0, 0, sy, cx - sx * cx, cy - sy * cy];
}

// Rotation by deg degrees about (cx, cy); positive turns clockwise on screen (y down).
export function rotation(deg, cx = 0, cy = 0) {
  const r = (deg * Math.PI) / 180;
  // Whole quarter turns are exact, so rotating by 90° four times gives back the same numbers.
  const q = Math.round(deg / 90);
  const exact = Math.abs(deg / 90 - q) < 1e-12;
  const cos = exact ? [1, 0, -1, 0][((q % 4) + 4) % 4] : Math.cos(r);
  const sin = exact ? [0, 1, 0, -1][((q % 4) + 4) % 4] : Math.sin(r);
  return [cos, sin, -sin, cos, cx - cos * cx + sin * cy, cy - sin * cx - cos * cy];
}

export function applyPoint(m, p) {
  return [m[0] * p[0] + m[2] * p[1] + m[4], m[1] * p[0] + m[3] * p[1] + m[5]];
}

function mapPoint(m, p) {
  const q = applyPoint(m, [+p[0], +p[1]]);
  return [tidy(q[0]), tidy(q[1]), ...p.slice(2)];
}

function isTranslation(m) {
  return (
    Math.abs(m[0] - 1) < EPS &&
    Math.abs(m[1]) < EPS &&
    Math.abs(m[2]) < EPS &&
    Math.abs(m[3] - 1) < EPS
  );
}

// Axis-parallel: x depends on x only and y on y only.
function isAxisParallel(m) {
  return Math.abs(m[1]) < EPS && Math.abs(m[2]) < EPS;
}

// Quarter turn (with any scale): x depends on y only and y on x only.
function isQuarterTurn(m) {
  return Math.abs(m[0]) < EPS && Math.abs(m[3]) < EPS;
}

// Rotation and even scale, mirrored or not: circles stay circles.
function similarityScale(m) {
  const s1 = Math.hypot(m[0], m[1]),
    s2 = Math.hypot(m[2], m[3]);
  const dot = m[0] * m[2] + m[1] * m[3];
  return Math.abs(s1 - s2) < 1e-9 * Math.max(1, s1) && Math.abs(dot) < 1e-9 * Math.max(1, s1 * s2)
    ? s1
    : null;
}

// How much lengths grow on average (sizes of texts and arrowheads follow it).
function meanScale(m) {
  return Math.sqrt(Math.abs(m[0] * m[3] - m[1] * m[2]));
}

// Degrees of the direction that the x axis takes, folded so text stays upright.
function readableDirection(m, baseDeg) {
  const r = (baseDeg * Math.PI) / 180;
  const v = [m[0] * Math.cos(r) + m[2] * Math.sin(r), m[1] * Math.cos(r) + m[3] * Math.sin(r)];
  let deg = (Math.atan2(v[1], v[0]) * 180) / Math.PI;
  if (deg > 90 + 1e-9) deg -= 180;
  if (deg <= -90 + 1e-9) deg += 180;
  return tidy(deg);
}

const ARC_KEYS = ['cornerKind', 'center', 'radius', 'startAngleDeg', 'endAngleDeg', 'ccw'];
const STYLE_AND_MEMBER_SKIP = new Set(['x', 'y', 'width', 'height', 'cx', 'cy', 'r', 'rx', 'ry']);

// Keeps every member but the geometry ones; gives the record a new kind.
function reshaped(e, type, geometry) {
  const out = {};
  for (const [k, v] of Object.entries(e)) if (!STYLE_AND_MEMBER_SKIP.has(k)) out[k] = v;
  out.type = type;
  return Object.assign(out, geometry);
}

function ellipseRing(cx, cy, rx, ry, m, segments = 96) {
  const pts = [];
  for (let i = 0; i < segments; i++) {
    const a = (i * 2 * Math.PI) / segments;
    pts.push(mapPoint(m, [cx + rx * Math.cos(a), cy + ry * Math.sin(a)]));
  }
  pts.push([...pts[0]]);
  return pts;
}

function lengthText(v) {
  return String(Math.round(v * 100) / 100);
}

function dimensionLength(e) {
  if (e.kind === 'linear')
    return isPoint(e.d1) && isPoint(e.d2) ? Math.hypot(e.d2[0] - e.d1[0], e.d2[1] - e.d1[1]) : null;
  return isPoint(e.center) && isPoint(e.edge)
    ? Math.hypot(e.edge[0] - e.center[0], e.edge[1] - e.center[1])
    : null;
}

// How far a fitted arc may stray from the transformed one (mm).
export const ARC_REFIT_TOLERANCE = 0.01;

// A bulged polyline's points and bulges after m.  A rotation or even scale keeps each bulge and
// a mirror negates it; an uneven scale turns circles into ellipses, so each arc is drawn finely,
// mapped, and fitted again with lines and arcs within ARC_REFIT_TOLERANCE.
function transformedArcs(e, m) {
  const det = m[0] * m[3] - m[1] * m[2];
  const segs = polylineSegments(e);
  if (similarityScale(m) != null) {
    const bulges = segs.map((s) => (det < 0 && s.bulge !== 0 ? -s.bulge : s.bulge));
    return { points: linePoints(e).map((p) => mapPoint(m, p)), bulges };
  }
  // The chain is drawn within a fifth of the tolerance of the mapped arc, the fit within the rest.
  const stretch = Math.max(Math.hypot(m[0], m[1]), Math.hypot(m[2], m[3])) || 1;
  const sagitta = ARC_REFIT_TOLERANCE / 5 / stretch;
  // A refitted closing arc ends on the first point again, so the outline closes by its points.
  const points = [mapPoint(m, segs[0].a)];
  const bulges = [];
  for (const s of segs) {
    const end = mapPoint(m, s.b);
    if (s.bulge === 0) {
      points.push(end);
      bulges.push(0);
      continue;
    }
    const chain = [
      applyPoint(m, s.a),
      ...appendBulgePoints(s.a, s.b, s.bulge, sagitta, []).map((p) => applyPoint(m, p)),
    ];
    chain[chain.length - 1] = end;
    const fitted = fitArcs(chain, (ARC_REFIT_TOLERANCE * 4) / 5);
    for (let i = 1; i < fitted.points.length; i++) {
      const p = fitted.points[i];
      points.push(i === fitted.points.length - 1 ? end : [tidy(p[0]), tidy(p[1])]);
      bulges.push(fitted.bulges[i - 1]);
    }
  }
  return { points, bulges };
}

// The new record for e after m; e itself is left alone.  The copy is shallow: every
// member the transform changes gets a new value, the others (texts, styles, members
// the editor does not know) are shared with e, which keeps large traces quick to drag.
export function transformedEntity(e, m) {
  const t = e.type;
  const c = { ...e };
  if (t === 'polyline' && isBulged(e) && !isTranslation(m)) {
    const { points, bulges } = transformedArcs(e, m);
    c.points = points;
    c.bulges = bulges;
    if (c.cornerKind != null) for (const k of ARC_KEYS) delete c[k];
    return c;
  }
  if (t === 'line' || t === 'polyline' || t === 'hatch' || t === 'fillarea') {
    if (Array.isArray(c.points)) c.points = c.points.map((p) => (isPoint(p) ? mapPoint(m, p) : p));
    for (const k of ['start', 'end']) if (isPoint(c[k])) c[k] = mapPoint(m, c[k]);
    if (t === 'polyline' && c.cornerKind != null) {
      if (isTranslation(m)) {
        if (isPoint(c.center)) c.center = mapPoint(m, c.center);
      } else if (linePoints(e).length >= 2) {
        // The arc's points carry the turned or scaled shape; its circle members would not.
        for (const k of ARC_KEYS) delete c[k];
      }
    }
    if (t === 'hatch') {
      c.hatchAngle = readableDirection(m, num(e.hatchAngle, 45));
      if (e.hatchSpacing != null)
        c.hatchSpacing = tidy(num(e.hatchSpacing, 5) * (meanScale(m) || 1));
    }
    return c;
  }
  // (A half turn is axis-parallel too, but it turns the picture upside down.)
  const halfTurn = m[0] < 0 && m[3] < 0;
  if (t === 'image' && (!isAxisParallel(m) || halfTurn || imageTurn(e) !== 0)) {
    // A picture turns about its centre and keeps its proportions: the centre follows the
    // transform, the size its mean scale, the turn the direction its x axis takes.  A mirror
    // never mirrors the picture: it takes the mirrored box the way up nearer upright.
    const x = num(e.x, 0),
      y = num(e.y, 0),
      w0 = Math.abs(num(e.width, 0)),
      h0 = Math.abs(num(e.height, 0));
    const k = meanScale(m) || 1;
    const w = w0 * k,
      h = h0 * k;
    const [mx, my] = applyPoint(m, [x + w0 / 2, y + h0 / 2]);
    const a = (imageTurn(e) * Math.PI) / 180;
    let turn =
      (Math.atan2(
        m[1] * Math.cos(a) + m[3] * Math.sin(a),
        m[0] * Math.cos(a) + m[2] * Math.sin(a),
      ) *
        180) /
      Math.PI;
    const [low, high] = m[0] * m[3] - m[1] * m[2] < 0 ? [-90, 90] : [-180, 180];
    while (turn > high + 1e-9) turn -= high - low;
    while (turn <= low + 1e-9) turn += high - low;
    Object.assign(c, {
      x: tidy(mx - w / 2),
      y: tidy(my - h / 2),
      width: tidy(w),
      height: tidy(h),
    });
    if (Math.abs(tidy(turn)) > 0) c.rotation = tidy(turn);
    else delete c.rotation;
    return c;
  }
  if (t === 'rect' || t === 'image') {
    const b = entityBounds(e);
    const corners = [
      [b.x1, b.y1],
      [b.x2, b.y1],
      [b.x2, b.y2],
      [b.x1, b.y2],
    ].map((p) => mapPoint(m, p));
    if (isAxisParallel(m) || isQuarterTurn(m)) {
      // (A mirrored image keeps an unmirrored picture over the mirrored box.)
      const xs = corners.map((p) => p[0]),
        ys = corners.map((p) => p[1]);
      const x1 = Math.min(...xs),
        y1 = Math.min(...ys);
      return Object.assign(c, {
        x: x1,
        y: y1,
        width: tidy(Math.max(...xs) - x1),
        height: tidy(Math.max(...ys) - y1),
      });
    }
    return reshaped(c, 'polyline', { points: [...corners, [...corners[0]]], closed: true });
  }
  if (t === 'circle' || t === 'ellipse') {
    const cx = num(e.cx, 0),
      cy = num(e.cy, 0);
    const rx = Math.abs(num(t === 'circle' ? e.r : e.rx, 0)),
      ry = Math.abs(num(t === 'circle' ? e.r : e.ry, 0));
    const [ncx, ncy] = mapPoint(m, [cx, cy]);
    const s = similarityScale(m);
    if (t === 'circle' && s != null) return Object.assign(c, { cx: ncx, cy: ncy, r: tidy(rx * s) });
    if (isAxisParallel(m)) {
      return reshaped(c, 'ellipse', {
        cx: ncx,
        cy: ncy,
        rx: tidy(rx * Math.abs(m[0])),
        ry: tidy(ry * Math.abs(m[3])),
      });
    }
    if (isQuarterTurn(m)) {
      return reshaped(c, 'ellipse', {
        cx: ncx,
        cy: ncy,
        rx: tidy(ry * Math.abs(m[2])),
        ry: tidy(rx * Math.abs(m[1])),
      });
    }
    return reshaped(c, 'polyline', { points: ellipseRing(cx, cy, rx, ry, m), closed: true });
  }
  if (t === 'text') {
    // The text's box centre follows the transform; the letters stay upright.
    const b = entityBounds(e);
    const k = meanScale(m) || 1;
    const size = num(e.size, 5) * k;
    const [mx, my] = applyPoint(m, [(b.x1 + b.x2) / 2, (b.y1 + b.y2) / 2]);
    c.size = tidy(size);
    const nb = entityBounds({ ...c, x: 0, y: 0 });
    c.x = tidy(mx - (nb.x1 + nb.x2) / 2);
    c.y = tidy(my - (nb.y1 + nb.y2) / 2);
    return c;
  }
  if (t === 'dimension') {
    const before = dimensionLength(e);
    for (const key of [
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
    ]) {
      if (isPoint(c[key])) c[key] = mapPoint(m, c[key]);
    }
    if (e.tx != null && e.ty != null) [c.tx, c.ty] = mapPoint(m, [num(e.tx, 0), num(e.ty, 0)]);
    const k = meanScale(m) || 1;
    if (e.size != null) c.size = tidy(num(e.size, 4) * k);
    if (e.arrowSize != null) c.arrowSize = tidy(num(e.arrowSize, 3) * k);
    if (!isTranslation(m)) {
      const angle = readableDirection(m, e.textAngle == null ? 0 : num(e.textAngle, 0));
      c.textAngle = e.textAngle == null && angle === 0 ? e.textAngle : angle;
    }
    // A label that shows the measured length shows the new one.
    const after = dimensionLength(c);
    const text = String(e.text ?? '');
    const prefix = text.startsWith('R') ? 'R' : '';
    if (before != null && after != null && text === `${prefix}${lengthText(before)}`)
      c.text = `${prefix}${lengthText(after)}`;
    return c;
  }
  return c;
}

// Replaces e's members with its transformed record, keeping the object (the selection holds it).
export function transformEntity(e, m) {
  const next = transformedEntity(e, m);
  for (const k of Object.keys(e)) delete e[k];
  return Object.assign(e, next);
}

// --- Selection box and its handles -------------------------------------------------

// Handle names clockwise from the top-left corner; each says which box sides it moves.
export const HANDLES = ['nw', 'n', 'ne', 'e', 'se', 's', 'sw', 'w'];

export function handlePoints(box) {
  const mx = (box.x1 + box.x2) / 2,
    my = (box.y1 + box.y2) / 2;
  return {
    nw: [box.x1, box.y1],
    n: [mx, box.y1],
    ne: [box.x2, box.y1],
    e: [box.x2, my],
    se: [box.x2, box.y2],
    s: [mx, box.y2],
    sw: [box.x1, box.y2],
    w: [box.x1, my],
  };
}

// The matrix that drags handle h of box to p.  keepAspect scales both ways alike
// (corner handles follow the larger change); fromCentre keeps the box centre fixed.
export function handleScale(box, h, p, { keepAspect = false, fromCentre = false } = {}) {
  const w = box.x2 - box.x1,
    hgt = box.y2 - box.y1;
  const moveX = h.includes('e') ? 1 : h.includes('w') ? -1 : 0;
  const moveY = h.includes('s') ? 1 : h.includes('n') ? -1 : 0;
  const cx = (box.x1 + box.x2) / 2,
    cy = (box.y1 + box.y2) / 2;
  // The fixed point: the opposite side, the centre with Alt, the middle across a side handle.
  const ax = fromCentre || !moveX ? cx : moveX > 0 ? box.x1 : box.x2;
  const ay = fromCentre || !moveY ? cy : moveY > 0 ? box.y1 : box.y2;
  const half = fromCentre ? 0.5 : 1;
  let sx = 1,
    sy = 1;
  if (moveX && w > EPS) sx = (p[0] - ax) / (moveX * w * half);
  if (moveY && hgt > EPS) sy = (p[1] - ay) / (moveY * hgt * half);
  if (keepAspect) {
    if (moveX && moveY) {
      const s = Math.abs(sx) >= Math.abs(sy) ? sx : sy;
      sx = s;
      sy = s;
    } else if (moveX) sy = Math.abs(sx);
    else if (moveY) sx = Math.abs(sy);
  }
  return scaling(sx, sy, ax, ay);
}

// The handle above the box's top edge that turns the selection.
export function rotateHandlePoint(box, offsetMm) {
  return [(box.x1 + box.x2) / 2, box.y1 - offsetMm];
}

// Angle in degrees of the turn that takes `from` to `to` about the box centre;
// snapStep (degrees) rounds it, as Shift does.
export function dragAngle(box, from, to, snapStep = 0) {
  const cx = (box.x1 + box.x2) / 2,
    cy = (box.y1 + box.y2) / 2;
  let deg =
    ((Math.atan2(to[1] - cy, to[0] - cx) - Math.atan2(from[1] - cy, from[0] - cx)) * 180) / Math.PI;
  if (snapStep > 0) deg = Math.round(deg / snapStep) * snapStep;
  return tidy(deg);
}

// --- Typed placement ----------------------------------------------------------------

// The matrix that gives box the typed position and size; values left null keep
// theirs.  With lockRatio a typed width also sets the height and the other way round.
export function placeBox(box, { x = null, y = null, w = null, h = null } = {}, lockRatio = false) {
  const bw = box.x2 - box.x1,
    bh = box.y2 - box.y1;
  let sx = w != null && bw > EPS ? w / bw : 1;
  let sy = h != null && bh > EPS ? h / bh : 1;
  if (lockRatio) {
    if (w != null && h == null) sy = bh > EPS ? sx : 1;
    else if (h != null && w == null) sx = bw > EPS ? sy : 1;
  }
  const nx = x ?? box.x1,
    ny = y ?? box.y1;
  return compose(translation(nx - box.x1, ny - box.y1), scaling(sx, sy, box.x1, box.y1));
}

export function rotationAbout(box, deg) {
  return rotation(deg, (box.x1 + box.x2) / 2, (box.y1 + box.y2) / 2);
}

export function flipping(box, horizontal) {
  const cx = (box.x1 + box.x2) / 2,
    cy = (box.y1 + box.y2) / 2;
  return horizontal ? scaling(-1, 1, cx, cy) : scaling(1, -1, cx, cy);
}

// --- Groups, alignment, distribution, stacking ---------------------------------------

// Entities that move as one: each group id is one unit, every other entity its own.
export function units(list) {
  const out = [];
  const byGroup = new Map();
  for (const e of list) {
    if (e.groupId != null && e.groupId !== '') {
      let u = byGroup.get(e.groupId);
      if (!u) {
        u = [];
        byGroup.set(e.groupId, u);
        out.push(u);
      }
      u.push(e);
    } else {
      out.push([e]);
    }
  }
  return out;
}

// The selection widened to whole groups.
export function withGroups(all, picked) {
  const ids = new Set(picked.map((e) => e.groupId).filter((g) => g != null && g !== ''));
  if (!ids.size) return picked;
  const set = new Set(picked);
  return all.filter((e) => set.has(e) || ids.has(e.groupId));
}

// The list with the images that follow it: an image grouped with entities (a trace's
// reference picture, on its locked layer) is moved, scaled, turned and deleted with them
// when every other member of its group is in the list.
export function withFollowers(all, list) {
  const listed = new Set(list);
  const waiting = new Map();
  for (const e of all) {
    const g = e.groupId;
    if (e.type !== 'image' || g == null || g === '' || listed.has(e)) continue;
    if (!waiting.has(g)) waiting.set(g, []);
    waiting.get(g).push(e);
  }
  if (!waiting.size) return list;
  // A group follows only when one of its members is in the list and none is left out.
  const moved = new Set(),
    left = new Set();
  for (const e of all) {
    if (!waiting.has(e.groupId) || (e.type === 'image' && !listed.has(e))) continue;
    (listed.has(e) ? moved : left).add(e.groupId);
  }
  const followers = [];
  for (const [g, images] of waiting) if (moved.has(g) && !left.has(g)) followers.push(...images);
  return followers.length ? [...list, ...followers] : list;
}

export function newGroupId(all) {
  let n = 0;
  for (const e of all) {
    const m = /^group_(\d+)$/.exec(String(e.groupId ?? ''));
    if (m) n = Math.max(n, Number(m[1]));
  }
  return `group_${String(n + 1).padStart(3, '0')}`;
}

// Gives the groups among copies new ids not used in all, so pasted copies form
// groups of their own instead of joining their originals.
export function regroup(copies, all) {
  let n = Number(newGroupId(all).slice('group_'.length)) - 1;
  const fresh = new Map();
  for (const e of copies) {
    if (e.groupId == null || e.groupId === '') continue;
    if (!fresh.has(e.groupId)) fresh.set(e.groupId, `group_${String(++n).padStart(3, '0')}`);
    e.groupId = fresh.get(e.groupId);
  }
  return copies;
}

// Moves each unit so its box lines up with target's side or middle.
// how: 'left', 'centre', 'right', 'top', 'middle', 'bottom'.
export function alignMoves(list, target, how) {
  const moves = [];
  for (const u of units(list)) {
    const b = boundsOf(u);
    if (!b) continue;
    let dx = 0,
      dy = 0;
    if (how === 'left') dx = target.x1 - b.x1;
    if (how === 'right') dx = target.x2 - b.x2;
    if (how === 'centre') dx = (target.x1 + target.x2) / 2 - (b.x1 + b.x2) / 2;
    if (how === 'top') dy = target.y1 - b.y1;
    if (how === 'bottom') dy = target.y2 - b.y2;
    if (how === 'middle') dy = (target.y1 + target.y2) / 2 - (b.y1 + b.y2) / 2;
    moves.push([u, tidy(dx), tidy(dy)]);
  }
  return moves;
}

// Spreads the units so the gaps between neighbours are equal, keeping the outer two.
export function distributeMoves(list, horizontal) {
  const items = units(list)
    .map((u) => ({ u, b: boundsOf(u) }))
    .filter((x) => x.b);
  if (items.length < 3) return [];
  const lo = horizontal ? 'x1' : 'y1',
    hi = horizontal ? 'x2' : 'y2';
  items.sort((p, q) => p.b[lo] + p.b[hi] - (q.b[lo] + q.b[hi]));
  const span = items[items.length - 1].b[hi] - items[0].b[lo];
  const total = items.reduce((s, x) => s + (x.b[hi] - x.b[lo]), 0);
  const gap = (span - total) / (items.length - 1);
  const moves = [];
  let at = items[0].b[lo];
  for (const { u, b } of items) {
    const d = tidy(at - b[lo]);
    moves.push([u, horizontal ? d : 0, horizontal ? 0 : d]);
    at += b[hi] - b[lo] + gap;
  }
  return moves;
}

// The entity list with the picked ones moved to the top (front) or the bottom
// (back) of the painting order; entities paint by layer first, so each stays in its layer.
export function restacked(all, picked, front) {
  const set = new Set(picked);
  const moved = all.filter((e) => set.has(e)),
    rest = all.filter((e) => !set.has(e));
  return front ? [...rest, ...moved] : [...moved, ...rest];
}
