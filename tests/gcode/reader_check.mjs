// The written G-code read back by an independent reader (gcode-toolpath): the laser-on toolpath
// must follow the drawing's geometry within 0.01 mm (arcs included, with G2/G3 and without),
// carry each operation's power and feed, and fill the fill layer's shape with scan lines.
// Usage: node reader_check.mjs PATH/TO/tresk
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import Toolpath from 'gcode-toolpath';

const tresk = process.argv[2];
assert.ok(tresk, 'usage: node reader_check.mjs TRESK');

const SHEET_H = 120;
// Sheet coordinates (y down) to machine coordinates (y up from the front-left corner).
const toMachine = ([x, y]) => [x, SHEET_H - y];

const drawing = {
  paper: { width: 160, height: SHEET_H },
  layers: [
    { id: 'Cut', name: 'Cut', operation: 'cut' },
    { id: 'Engrave', name: 'Engrave', operation: 'engrave' },
  ],
  entities: [
    { id: 'square', type: 'rect', layer: 'Cut', x: 10, y: 10, width: 40, height: 30 },
    { id: 'hole', type: 'circle', layer: 'Cut', cx: 30, cy: 25, r: 6 },
    // A slot: straight sides and half-circle ends as bulges.
    {
      id: 'slot',
      type: 'polyline',
      layer: 'Cut',
      points: [
        [70, 10],
        [90, 10],
        [90, 20],
        [70, 20],
        [70, 10],
      ],
      bulges: [0, 1, 0, 1],
    },
    {
      id: 'fillet',
      type: 'polyline',
      layer: 'Cut',
      cornerKind: 'fillet',
      center: [120, 30],
      radius: 8,
      startAngleDeg: 0,
      endAngleDeg: 135,
      ccw: true,
    },
    { id: 'patch', type: 'rect', layer: 'Engrave', x: 20, y: 70, width: 30, height: 10 },
  ],
};
const operations = {
  Cut: { speed_mm_min: 600, power_pct: 85, passes: 1 },
  Engrave: {
    mode: 'fill',
    speed_mm_min: 3000,
    power_pct: 25,
    fill_interval_mm: 0.5,
    fill_angle_deg: 0,
    overscan_mm: 2,
  },
};
const S_MAX = 1000;
const FILL_BOX = { x1: 20, x2: 50, y1: SHEET_H - 80, y2: SHEET_H - 70 };

// The drawing's cut outlines as dense point lists in machine coordinates, computed here from
// the entities' own definitions (not from the program).
function outlines() {
  const out = [];
  const r = drawing.entities[0];
  out.push(
    [
      [r.x, r.y],
      [r.x + r.width, r.y],
      [r.x + r.width, r.y + r.height],
      [r.x, r.y + r.height],
      [r.x, r.y],
    ].map(toMachine),
  );
  const c = drawing.entities[1];
  out.push(
    Array.from({ length: 2001 }, (_, i) =>
      toMachine([
        c.cx + c.r * Math.cos((i / 2000) * 2 * Math.PI),
        c.cy + c.r * Math.sin((i / 2000) * 2 * Math.PI),
      ]),
    ),
  );
  // Slot: a segment from a to b with bulge k bows through m + k (dy, -dx) / 2 (sheet coordinates).
  const s = drawing.entities[2];
  const slot = [];
  for (let i = 0; i + 1 < s.points.length; ++i) {
    const [a, b, k] = [s.points[i], s.points[i + 1], s.bulges[i]];
    if (k === 0) {
      slot.push(a, b);
      continue;
    }
    const mid = [
      (a[0] + b[0]) / 2 + (k * (b[1] - a[1])) / 2,
      (a[1] + b[1]) / 2 - (k * (b[0] - a[0])) / 2,
    ];
    const centre = [(a[0] + b[0]) / 2, (a[1] + b[1]) / 2]; // half circles: the chord's middle
    const rad = Math.hypot(a[0] - centre[0], a[1] - centre[1]);
    const a0 = Math.atan2(a[1] - centre[1], a[0] - centre[0]);
    const am = Math.atan2(mid[1] - centre[1], mid[0] - centre[0]);
    let sweep = am - a0;
    while (sweep > Math.PI) sweep -= 2 * Math.PI;
    while (sweep < -Math.PI) sweep += 2 * Math.PI;
    for (let j = 0; j <= 1000; ++j) {
      const t = a0 + 2 * sweep * (j / 1000);
      slot.push([centre[0] + rad * Math.cos(t), centre[1] + rad * Math.sin(t)]);
    }
  }
  out.push(slot.map(toMachine));
  const f = drawing.entities[3];
  out.push(
    Array.from({ length: 1001 }, (_, i) => {
      const t =
        ((f.startAngleDeg + (f.endAngleDeg - f.startAngleDeg) * (i / 1000)) * Math.PI) / 180;
      return toMachine([
        f.center[0] + f.radius * Math.cos(t),
        f.center[1] + f.radius * Math.sin(t),
      ]);
    }),
  );
  return out;
}

function segmentDistance(p, a, b) {
  const dx = b[0] - a[0],
    dy = b[1] - a[1];
  const len2 = dx * dx + dy * dy;
  const t =
    len2 > 0 ? Math.max(0, Math.min(1, ((p[0] - a[0]) * dx + (p[1] - a[1]) * dy) / len2)) : 0;
  return Math.hypot(p[0] - a[0] - t * dx, p[1] - a[1] - t * dy);
}

function distanceToPolylines(p, lines) {
  let best = Infinity;
  for (const line of lines)
    for (let i = 0; i + 1 < line.length; ++i)
      best = Math.min(best, segmentDistance(p, line[i], line[i + 1]));
  return best;
}

// Reads the program: every move with its motion, S and F (modal, taken from the move's own line).
function readProgram(text) {
  const moves = [];
  let pending = [];
  const modal = { S: 0, F: 0 };
  const toolpath = new Toolpath({
    position: { x: 0, y: 0, z: 0 },
    addLine: (m, v1, v2) =>
      pending.push({ motion: m.motion, from: [v1.x, v1.y], to: [v2.x, v2.y] }),
    addArcCurve: (m, v1, v2, v0) =>
      pending.push({
        motion: m.motion,
        from: [v1.x, v1.y],
        to: [v2.x, v2.y],
        centre: [v0.x, v0.y],
      }),
  });
  toolpath.loadFromStringSync(text, (data) => {
    for (const [letter, value] of data.words)
      if (letter === 'S' || letter === 'F') modal[letter] = value;
    for (const m of pending) moves.push({ ...m, S: modal.S, F: modal.F });
    pending = [];
  });
  return moves;
}

// Points along a move, arcs followed about their centre the way G2/G3 turn.
function samples(move, step = 0.05) {
  if (!move.centre) {
    const n = Math.max(
      1,
      Math.ceil(Math.hypot(move.to[0] - move.from[0], move.to[1] - move.from[1]) / step),
    );
    return Array.from({ length: n + 1 }, (_, i) => [
      move.from[0] + ((move.to[0] - move.from[0]) * i) / n,
      move.from[1] + ((move.to[1] - move.from[1]) * i) / n,
    ]);
  }
  const [cx, cy] = move.centre;
  const r = Math.hypot(move.from[0] - cx, move.from[1] - cy);
  const a0 = Math.atan2(move.from[1] - cy, move.from[0] - cx);
  let sweep = Math.atan2(move.to[1] - cy, move.to[0] - cx) - a0;
  if (move.motion === 'G3' && sweep <= 0) sweep += 2 * Math.PI;
  if (move.motion === 'G2' && sweep >= 0) sweep -= 2 * Math.PI;
  const n = Math.max(2, Math.ceil((Math.abs(sweep) * r) / step));
  return Array.from({ length: n + 1 }, (_, i) => [
    cx + r * Math.cos(a0 + (sweep * i) / n),
    cy + r * Math.sin(a0 + (sweep * i) / n),
  ]);
}

const inFillBox = (p, slack = 1e-6) =>
  p[0] >= FILL_BOX.x1 - slack &&
  p[0] <= FILL_BOX.x2 + slack &&
  p[1] >= FILL_BOX.y1 - slack &&
  p[1] <= FILL_BOX.y2 + slack;

// Within 0.01 mm, and the half micron of three decimals on top.
const TOLERANCE = 0.0105;

function check(arcs) {
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'quorlin-gcode-'));
  fs.writeFileSync(path.join(dir, 'part.tresk'), JSON.stringify(drawing));
  fs.writeFileSync(path.join(dir, 'ops.json'), JSON.stringify(operations));
  fs.writeFileSync(path.join(dir, 'machine.json'), JSON.stringify({ s_max: S_MAX, arcs }));
  execFileSync(tresk, [
    'gcode',
    path.join(dir, 'part.tresk'),
    '-o',
    path.join(dir, 'part.gcode'),
    '--operations',
    path.join(dir, 'ops.json'),
    '--machine',
    path.join(dir, 'machine.json'),
    '--estimate',
    path.join(dir, 'est.json'),
  ]);
  const text = fs.readFileSync(path.join(dir, 'part.gcode'), 'utf8');
  const estimate = JSON.parse(fs.readFileSync(path.join(dir, 'est.json'), 'utf8'));
  fs.rmSync(dir, { recursive: true });

  const moves = readProgram(text);
  const burns = moves.filter((m) => m.motion !== 'G0' && m.S > 0);
  const cuts = burns.filter((m) => !(inFillBox(m.from) && inFillBox(m.to)));
  const fills = burns.filter((m) => inFillBox(m.from) && inFillBox(m.to));
  assert.equal(cuts.length + fills.length, burns.length);
  assert.equal(
    cuts.some((m) => m.centre),
    arcs,
    `arcs ${arcs}: G2/G3 present`,
  );

  // Powers and feeds of each operation.
  for (const m of cuts)
    assert.deepEqual(
      [m.S, m.F],
      [(operations.Cut.power_pct * S_MAX) / 100, operations.Cut.speed_mm_min],
    );
  for (const m of fills)
    assert.deepEqual(
      [m.S, m.F],
      [(operations.Engrave.power_pct * S_MAX) / 100, operations.Engrave.speed_mm_min],
    );

  // Both ways within the tolerance: the burned path near the drawing, the drawing near the path.
  const shapes = outlines();
  let worst = 0;
  for (const m of cuts)
    for (const p of samples(m)) worst = Math.max(worst, distanceToPolylines(p, shapes));
  assert.ok(worst <= TOLERANCE, `arcs ${arcs}: the toolpath strays ${worst} mm from the drawing`);
  const burned = cuts.map((m) => samples(m, 0.5));
  let missed = 0;
  for (const shape of shapes)
    for (const p of shape.filter((_, i) => i % 7 === 0))
      missed = Math.max(missed, distanceToPolylines(p, burned));
  assert.ok(missed <= TOLERANCE, `arcs ${arcs}: the drawing lies ${missed} mm from the toolpath`);

  // Fill: one burn per scan line, interval apart, spanning the shape; overscan runs at S0.
  const rows = [...new Set(fills.map((m) => m.from[1].toFixed(3)))]
    .map(Number)
    .sort((a, b) => a - b);
  assert.equal(rows.length, 10 / operations.Engrave.fill_interval_mm);
  rows.forEach((y, i) =>
    assert.ok(Math.abs(y - (FILL_BOX.y1 + 0.25 + 0.5 * i)) < 1e-9, `row ${i} at ${y}`),
  );
  for (const m of fills) {
    assert.equal(m.from[1], m.to[1]);
    assert.deepEqual(
      [Math.min(m.from[0], m.to[0]), Math.max(m.from[0], m.to[0])],
      [FILL_BOX.x1, FILL_BOX.x2],
    );
  }
  const overscans = moves.filter(
    (m) =>
      m.motion === 'G1' &&
      m.S === 0 &&
      inFillBox(m.from, 2.001) &&
      Math.abs(Math.abs(m.to[0] - m.from[0]) - 2) < 1e-9,
  );
  assert.equal(overscans.length, 2 * rows.length);

  // The estimate counts what the program burns.
  const burnedLength = burns.reduce((sum, m) => {
    const pts = samples(m, 0.01);
    let len = 0;
    for (let i = 1; i < pts.length; ++i)
      len += Math.hypot(pts[i][0] - pts[i - 1][0], pts[i][1] - pts[i - 1][1]);
    return sum + len;
  }, 0);
  assert.ok(
    Math.abs(estimate.cut_mm - burnedLength) < 0.05,
    `estimate cut ${estimate.cut_mm} vs ${burnedLength}`,
  );
  assert.deepEqual(
    estimate.layers.map((l) => l.layer),
    ['Engrave', 'Cut'],
  );
  console.log(
    `arcs ${arcs}: ${burns.length} burns, strays at most ${worst.toFixed(4)} mm, misses at most ${missed.toFixed(4)} mm, ${estimate.seconds} s`,
  );
}

check(true);
check(false);
