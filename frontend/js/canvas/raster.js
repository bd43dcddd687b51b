// Draws big drawings on a 2D canvas instead of as SVG elements: tens of
// thousands of elements make every zoom and pan step of the SVG canvas cost
// hundreds of milliseconds, while cached paths on a canvas redraw in a few.
// Each entity's path is built once and kept with the coordinates it was built
// from; after a change only entities whose coordinates or style differ are
// rebuilt.  Consecutive entities of one plain stroke style are merged into
// chunks of one path each, and only chunks whose box meets the view are drawn.
import { textAnchor } from '../model/text_align.js';
import { pointList, hatchLineSegments, dimensionArrowSegments } from '../model/geometry.js';
import { num, linePoints, isBulged, imageTurn } from '../model/document.js';
import { bulgeAt } from '../model/bulge.js';
import { outlineOf, outlineBox, outlinePoints, addOutline } from './outline_paths.js';

const CHUNK = 256;
// Strokes up to two device pixels wide are drawn one pixel wide (a hairline) while more
// outline points than this are on screen: a wider stroke costs the software rasteriser
// several times a hairline's, about a millisecond per thousand points, and one pixel
// against two is hard to tell apart among thousands of outlines.  Fewer outlines, as when
// zoomed in far, keep their true width.
const HAIRLINE_POINTS = 20_000;
const HAIRLINE_MAX_PX = 2;
const cache = new WeakMap(); // entity -> { coords, key, href, hair, path, box, plain, style, shape }
const chunkOf = new WeakMap(); // entity -> the chunk that draws it
let chunks = [];
let chunkSource = null; // the painted list the chunks were made from
let stale = true;
// Whether an entity is drawn as a hairline, one device pixel whatever its width (the canvas
// says: laser operation layers while line widths are not shown).
let hairline = () => false;

// Sets the hairline rule; a new rule takes effect for entities looked at again (markStale).
export function setHairlines(rule) {
  hairline = rule;
}

// The document changed somewhere: check every entity on the next draw.
export function markStale() {
  stale = true;
}

// The list changed and only these entities changed content: their outlines are made
// again now, every other entity keeps its own when the chunks are next regrouped.
export function markOutlinesChanged(list) {
  if (stale) return;
  for (const e of list) if (cache.has(e)) entry(e, true);
}

function coordsOf(e) {
  const t = e.type;
  if (t === 'polyline' || t === 'fillarea' || t === 'hatch') return pointList(e.points);
  if (t === 'line') return linePoints(e);
  return null;
}

function sameCoords(flat, pts) {
  if (!flat || !pts || flat.length !== pts.length * 2) return false;
  for (let i = 0, k = 0; i < pts.length; i++, k += 2) {
    if (flat[k] !== +pts[i][0] || flat[k + 1] !== +pts[i][1]) return false;
  }
  return true;
}

// Whether the entity's bulges draw what its outline was built from: each segment's bulge as the
// outline read it, or none when it was built without arcs.  Compared number by number: joining
// them into the key text cost more than the rest of the check on a drawing of bulged outlines.
function sameBulges(shape, e) {
  if (shape?.kind !== 'arcs') return !isBulged(e);
  for (let i = 0; i < shape.count; i++) if (shape.bulges[i] !== bulgeAt(e.bulges, i)) return false;
  return true;
}

// Everything but the point list, the bulges and the picture decides how an entity looks.
// Lines and polylines, the bulk of big drawings, look only at their stroke fields.
function keyOf(e) {
  if (e.type === 'polyline' && Array.isArray(e.bulges))
    return `polyline|${e.color}|${e.lineWidth}|${e.dasharray}|${e.fill}|${e.closed}|bulged`;
  if (e.type === 'polyline' || e.type === 'line')
    return `${e.type}|${e.color}|${e.lineWidth}|${e.dasharray}|${e.fill}`;
  return JSON.stringify(e, (k, v) =>
    k === 'points' || k === 'href' || k === 'id' ? undefined : v,
  );
}

// The path of a chunk at a zoom step (scale between 2^step and 2^(step+1) px per mm),
// made when first drawn at that step and kept until a member changes.
function chunkPath(ch, step) {
  let path = ch.paths.get(step);
  if (!path) {
    const tol = 1 / 2 ** (step + 1);
    path = new Path2D();
    for (const m of ch.members) addOutline(path, cache.get(m).shape, tol);
    ch.paths.set(step, path);
  }
  return path;
}

function build(e, pts, key, hair) {
  const t = e.type;
  const flat = pts ? new Float64Array(pts.length * 2) : null;
  if (pts)
    pts.forEach((p, i) => {
      flat[2 * i] = +p[0];
      flat[2 * i + 1] = +p[1];
    });
  const shape = outlineOf(e, flat);
  const box = outlineBox(shape);
  // Plain strokes (no fill, no dashes, not a picture or lettering) are merged into chunks.
  const fill = e.fill ?? 'none';
  const plain =
    shape !== null &&
    (t === 'polyline' || t === 'line' || t === 'rect' || t === 'circle' || t === 'ellipse') &&
    (fill === 'none' || fill === '') &&
    !e.dasharray;
  const style = `${e.color ?? '#000000'}|${hair ? 'hair' : num(e.lineWidth, 0.25)}`;
  return { coords: flat, key, href: e.href, hair, shape, box, plain, style, path: null };
}

// The path of an entity drawn on its own, made on first use.
function pathOf(c) {
  if (!c.path) {
    c.path = new Path2D();
    if (c.shape) addOutline(c.path, c.shape);
  }
  return c.path;
}

function entry(e, force = false) {
  let c = cache.get(e);
  if (c && !stale && !force) return c;
  const pts = coordsOf(e);
  const key = keyOf(e);
  const hair = hairline(e);
  if (
    c &&
    c.key === key &&
    c.href === e.href &&
    c.hair === hair &&
    sameBulges(c.shape, e) &&
    (pts ? sameCoords(c.coords, pts) : c.coords === null)
  )
    return c;
  c = build(e, pts, key, hair);
  c.changed = true;
  cache.set(e, c);
  return c;
}

function union(a, b) {
  return {
    x1: Math.min(a.x1, b.x1),
    y1: Math.min(a.y1, b.y1),
    x2: Math.max(a.x2, b.x2),
    y2: Math.max(a.y2, b.y2),
  };
}

// Groups the painted entities into runs: merged chunks of plain strokes, single others.
function rebuildChunks(painted, visible) {
  const old = new Map();
  for (const ch of chunks) if (ch.members) old.set(ch.members[0], ch);
  const out = [];
  let run = null;
  const keep = (members, style, color, width, hair) => {
    const prev = old.get(members[0]);
    if (
      prev &&
      prev.members.length === members.length &&
      prev.style === style &&
      members.every((m, i) => m === prev.members[i] && !cache.get(m).changed)
    ) {
      out.push(prev);
      return;
    }
    let box = cache.get(members[0]).box;
    let points = 0;
    for (const m of members) {
      const c = cache.get(m);
      box = union(box, c.box);
      points += outlinePoints(c.shape);
    }
    const ch = { style, color, width, hair, members, box, points, paths: new Map() };
    for (const m of members) chunkOf.set(m, ch);
    out.push(ch);
  };
  // Strokes of one style may be drawn in any order, so a long run is cut into chunks of
  // neighbours (by tiles of its extent): a zoomed-in view then draws only the chunks it shows.
  const close = () => {
    if (!run) return;
    let members = run.members;
    if (members.length > CHUNK) {
      const side = Math.ceil(Math.sqrt(members.length / CHUNK));
      const b = run.box;
      const tw = Math.max((b.x2 - b.x1) / side, 1e-9),
        th = Math.max((b.y2 - b.y1) / side, 1e-9);
      const tile = (m) => {
        const mb = cache.get(m).box;
        const tx = Math.min(side - 1, Math.floor(((mb.x1 + mb.x2) / 2 - b.x1) / tw));
        const ty = Math.min(side - 1, Math.floor(((mb.y1 + mb.y2) / 2 - b.y1) / th));
        return ty * side + tx;
      };
      members = members
        .map((m) => [tile(m), m])
        .sort((a, c) => a[0] - c[0])
        .map((x) => x[1]);
    }
    for (let i = 0; i < members.length; i += CHUNK)
      keep(members.slice(i, i + CHUNK), run.style, run.color, run.width, run.hair);
    run = null;
  };
  for (const e of painted) {
    if (!visible(e)) continue;
    const c = entry(e);
    if (c.plain) {
      if (run && run.style !== c.style) close();
      if (!run)
        run = {
          style: c.style,
          members: [],
          box: c.box,
          color: e.color ?? '#000000',
          width: num(e.lineWidth, 0.25),
          hair: c.hair,
        };
      run.members.push(e);
      run.box = union(run.box, c.box);
    } else {
      close();
      const ch = { entity: e, box: c.box };
      chunkOf.set(e, ch);
      out.push(ch);
    }
  }
  close();
  for (const e of painted) {
    const c = cache.get(e);
    if (c) c.changed = false;
  }
  chunks = out;
  chunkSource = painted;
  stale = false;
}

// Only these entities changed (the list, the layers and the order did not): their
// outlines are made again and the chunks holding them forget their paths.  An entity
// whose style no longer matches its merged chunk leaves it and is drawn on its own right
// after it (strokes of one run are drawn in any order anyway), so a new colour costs no
// pass over the drawing.  Falls back to checking everything for an entity not drawn yet.
export function markChanged(list) {
  if (stale) return;
  for (const e of list) {
    const before = cache.get(e);
    const ch = chunkOf.get(e);
    const c = entry(e, true);
    c.changed = false;
    if (!before || !ch) {
      stale = true;
      return;
    }
    if (!ch.members) {
      ch.box = c.box;
      continue;
    }
    ch.paths = new Map();
    if (c.plain && c.style === ch.style) {
      if (c.box) ch.box = union(ch.box, c.box);
      continue;
    }
    ch.members.splice(ch.members.indexOf(e), 1);
    ch.points -= outlinePoints(before.shape);
    const own = { entity: e, box: c.box };
    chunkOf.set(e, own);
    chunks.splice(chunks.indexOf(ch) + 1, 0, own);
  }
}

// These entities were taken out of the drawing and nothing else happened to the list:
// they leave their chunks, and `painted` (the list without them) becomes the one the
// chunks stand for.
export function markRemoved(list, painted) {
  if (stale) return;
  for (const e of list) {
    const ch = chunkOf.get(e);
    chunkOf.delete(e);
    if (!ch) continue;
    if (ch.members) {
      const i = ch.members.indexOf(e);
      if (i < 0) continue;
      ch.members.splice(i, 1);
      ch.points -= outlinePoints(cache.get(e).shape);
      ch.paths = new Map();
    } else {
      const k = chunks.indexOf(ch);
      if (k >= 0) chunks.splice(k, 1);
    }
  }
  chunkSource = painted;
}

// Pictures are decoded once per source and drawn when ready.
const pictures = new Map();

function picture(href, onReady) {
  let img = pictures.get(href);
  if (!img) {
    img = new Image();
    img.onload = onReady;
    img.src = href;
    if (pictures.size >= 32) pictures.delete(pictures.keys().next().value);
    pictures.set(href, img);
  }
  return img.complete && img.naturalWidth ? img : null;
}

// hairPx: the width of a hairline, or 0 to draw the entity's own width.
function strokeStyle(g, e, minWidth, hairPx) {
  g.strokeStyle = e.color ?? '#000000';
  g.lineWidth = hairPx || Math.max(num(e.lineWidth, 0.25), minWidth);
  const dash = String(e.dasharray ?? '')
    .split(/[\s,]+/)
    .map(Number)
    .filter((v) => Number.isFinite(v) && v >= 0);
  g.setLineDash(dash.length ? dash : []);
}

function segments(g, list) {
  g.beginPath();
  for (const [a, b] of list) {
    g.moveTo(a[0], a[1]);
    g.lineTo(b[0], b[1]);
  }
  g.stroke();
}

function lettering(g, e, x, y, size, color, anchor = 'start') {
  g.fillStyle = color;
  g.font = `${size}px ${e.font ?? 'Arial'}`;
  g.textAlign = anchor;
  g.textBaseline = 'alphabetic';
  String(e.text ?? '')
    .split('\n')
    .forEach((line, i) => g.fillText(line, x, y + i * 1.2 * size));
}

// One entity that is not merged: fills, dashes, pictures, lettering, hatches, dimensions.
function drawSingle(g, e, c, minWidth, hairPx, hrefFor, onReady) {
  const t = e.type;
  if (t === 'image') {
    const img = picture(hrefFor ? hrefFor(e.href ?? '') : (e.href ?? ''), onReady);
    const own = c.shape?.picture;
    if (img && own) {
      g.save();
      g.translate(own.x + own.w / 2, own.y + own.h / 2);
      g.rotate((imageTurn(e) * Math.PI) / 180);
      g.drawImage(img, -own.w / 2, -own.h / 2, own.w, own.h);
      g.restore();
    } else if (img && c.box)
      g.drawImage(img, c.box.x1, c.box.y1, c.box.x2 - c.box.x1, c.box.y2 - c.box.y1);
    return;
  }
  if (t === 'text') {
    lettering(g, e, num(e.x, 0), num(e.y, 0), num(e.size, 5), e.color ?? '#000000', textAnchor(e));
    return;
  }
  strokeStyle(g, e, minWidth, c.hair ? hairPx : 0);
  if (t === 'fillarea') {
    if (!c.box || c.coords.length < 6) return;
    g.globalAlpha = num(e.fillOpacity, 0.65);
    g.fillStyle = e.fillColor ?? e.fill ?? '#dbeafe';
    g.fill(pathOf(c));
    g.globalAlpha = 1;
    g.stroke(pathOf(c));
    return;
  }
  if (t === 'hatch') {
    if (!c.box || c.coords.length < 6) return;
    g.stroke(pathOf(c));
    g.save();
    g.clip(pathOf(c));
    segments(
      g,
      hatchLineSegments(pointList(e.points), num(e.hatchAngle, 45), num(e.hatchSpacing, 5)),
    );
    g.restore();
    return;
  }
  if (t === 'dimension') {
    const has = (k) => Array.isArray(e[k]) && e[k].length >= 2;
    const arrow = num(e.arrowSize, 3);
    if (e.kind === 'linear' && has('p1') && has('p2') && has('d1') && has('d2')) {
      segments(g, [
        [e.p1, e.d1],
        [e.p2, e.d2],
        [e.d1, e.d2],
        ...dimensionArrowSegments(e.d1, e.d2, arrow),
        ...dimensionArrowSegments(e.d2, e.d1, arrow),
      ]);
    } else if (e.kind !== 'linear' && has('center') && has('edge')) {
      segments(g, [[e.center, e.edge], ...dimensionArrowSegments(e.edge, e.center, arrow)]);
    }
    const tx = num(e.tx, 0),
      ty = num(e.ty, 0);
    g.save();
    if (e.textAngle != null) {
      g.translate(tx, ty);
      g.rotate((num(e.textAngle, 0) * Math.PI) / 180);
      g.translate(-tx, -ty);
    }
    lettering(g, e, tx, ty, num(e.size, 4), e.color ?? '#000000', 'center');
    g.restore();
    return;
  }
  if (!c.box) return;
  const fill = e.fill ?? 'none';
  if (fill !== 'none' && fill !== '') {
    g.fillStyle = fill;
    g.fill(pathOf(c));
  }
  g.stroke(pathOf(c));
}

// Draws the painted entities that pass `visible` onto the canvas's 2D context, whose
// transform already maps millimetres to pixels at `scale` px per mm; view is the visible box
// in millimetres.
export function drawRaster(g, painted, visible, view, scale, minWidth, hrefFor, onReady) {
  const step = Math.floor(Math.log2(scale));
  if (stale || painted !== chunkSource) rebuildChunks(painted, visible);
  g.lineJoin = 'miter';
  g.lineCap = 'butt';
  const shown = chunks.filter((ch) => {
    const b = ch.box;
    return !b || !(b.x2 < view.x1 || b.x1 > view.x2 || b.y2 < view.y1 || b.y1 > view.y2);
  });
  let points = 0;
  for (const ch of shown) points += ch.points ?? 0;
  const devicePx = 1 / (scale * (globalThis.devicePixelRatio || 1));
  const thin = points > HAIRLINE_POINTS;
  lastHairlines = thin;
  for (const ch of shown) {
    if (ch.members) {
      let width = ch.hair ? devicePx : Math.max(ch.width, minWidth);
      if (thin && width <= HAIRLINE_MAX_PX * devicePx) width = Math.min(width, devicePx);
      g.strokeStyle = ch.color;
      g.lineWidth = width;
      g.setLineDash([]);
      g.stroke(chunkPath(ch, step));
    } else {
      drawSingle(g, ch.entity, cache.get(ch.entity), minWidth, devicePx, hrefFor, onReady);
    }
  }
}

// Whether the last drawing thinned its strokes to hairlines (tests read it).
let lastHairlines = false;

export function drewHairlines() {
  return lastHairlines;
}

// Number of chunks drawn last (tests read it to see the big-drawing path is in use).
export function rasterChunkCount() {
  return chunks.length;
}
