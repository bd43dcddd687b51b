// The page's bulge rule and arc fit, case for case as the service's own tables, so both sides
// read a polyline's arcs alike: middle point, centre, radius, bounds, chords, fit.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import {
  arcOfBulge,
  bulgeMidpoint,
  bulgeSegmentLength,
  bulgeSegmentBounds,
  bulgeOfSweep,
  appendBulgePoints,
  readBulges,
  hasBulges,
  flattenArcPolyline,
  bulgeAt,
  fitArcs,
  bulgeThrough,
  nearestOnBulgeSegment,
  distToBulgeSegment,
  splitBulgeSegment,
  arcSegments,
} from '../../../frontend/js/model/bulge.js';

const PI = Math.PI;
const close = (a, b, eps, what = '') => assert.ok(Math.abs(a - b) <= eps, `${what} ${a} vs ${b}`);
const q = Math.tan(PI / 8);
const r = Math.sqrt(0.5);

test('middle point, centre and radius follow the rule', () => {
  const cases = [
    // Half circles either way over a chord along x.
    { a: [0, 0], b: [2, 0], bulge: 1, mid: [1, -1], center: [1, 0], radius: 1, sweep: PI },
    { a: [0, 0], b: [2, 0], bulge: -1, mid: [1, 1], center: [1, 0], radius: 1, sweep: -PI },
    // The same chord walked backwards bulges to the other side.
    { a: [2, 0], b: [0, 0], bulge: 1, mid: [1, 1], center: [1, 0], radius: 1, sweep: PI },
    // A chord along y: (dy, -dx) points along +x.
    { a: [0, 0], b: [0, 2], bulge: 1, mid: [1, 1], center: [0, 1], radius: 1, sweep: PI },
    { a: [1, 0], b: [0, 1], bulge: q, mid: [r, r], center: [0, 0], radius: 1, sweep: PI / 2 },
    {
      a: [1, 0],
      b: [0, -1],
      bulge: Math.tan((3 * PI) / 8),
      mid: [-r, r],
      center: [0, 0],
      radius: 1,
      sweep: (3 * PI) / 2,
    },
  ];
  for (const c of cases) {
    const what = `bulge ${c.bulge} from ${c.a}`;
    const mid = bulgeMidpoint(c.a, c.b, c.bulge);
    close(mid[0], c.mid[0], 1e-12, what);
    close(mid[1], c.mid[1], 1e-12, what);
    const arc = arcOfBulge(c.a, c.b, c.bulge);
    assert.ok(arc, what);
    close(arc.center[0], c.center[0], 1e-12, what);
    close(arc.center[1], c.center[1], 1e-12, what);
    close(arc.radius, c.radius, 1e-12, what);
    close(arc.sweepRad, c.sweep, 1e-12, what);
    const t = arc.startRad + arc.sweepRad / 2;
    close(arc.center[0] + arc.radius * Math.cos(t), c.mid[0], 1e-12, what);
    close(arc.center[1] + arc.radius * Math.sin(t), c.mid[1], 1e-12, what);
    close(bulgeSegmentLength(c.a, c.b, c.bulge), c.radius * Math.abs(c.sweep), 1e-12, what);
    close(bulgeOfSweep(c.sweep), c.bulge, 1e-12, what);
    // The arc through both ends and the middle point has the bulge back.
    close(bulgeThrough(c.a, c.mid, c.b), c.bulge, 1e-9, what);
  }
});

test('straight segments have no arc', () => {
  assert.equal(arcOfBulge([0, 0], [1, 0], 0), null);
  assert.equal(arcOfBulge([0, 0], [0, 0], 1), null);
  assert.equal(arcOfBulge([0, 0], [1, 0], NaN), null);
  assert.equal(arcOfBulge([0, 0], [1, 0], Infinity), null);
  assert.equal(bulgeSegmentLength([0, 0], [3, 4], 0), 5);
  assert.equal(bulgeThrough([0, 0], [1, 0], [2, 0]), 0);
});

test('bounds take in every axis extreme the arc passes', () => {
  const cases = [
    { a: [1, 0], b: [0, 1], bulge: q, box: [0, 0, 1, 1] },
    { a: [0, 1], b: [-1, 0], bulge: q, box: [-1, 0, 0, 1] },
    { a: [-1, 0], b: [0, -1], bulge: q, box: [-1, -1, 0, 0] },
    { a: [0, -1], b: [1, 0], bulge: q, box: [0, -1, 1, 0] },
    { a: [r, -r], b: [r, r], bulge: q, box: [r, -r, 1, r] },
    { a: [r, r], b: [-r, r], bulge: q, box: [-r, r, r, 1] },
    { a: [-r, r], b: [-r, -r], bulge: q, box: [-1, -r, -r, r] },
    { a: [-r, -r], b: [r, -r], bulge: q, box: [-r, -1, r, -r] },
    { a: [r, r], b: [r, -r], bulge: -q, box: [r, -r, 1, r] },
    { a: [0, 0], b: [2, 0], bulge: 1, box: [0, -1, 2, 0] },
    { a: [0, 0], b: [2, 0], bulge: -1, box: [0, 0, 2, 1] },
    { a: [1, 0], b: [0, -1], bulge: Math.tan((3 * PI) / 8), box: [-1, -1, 1, 1] },
    { a: [0, 0], b: [4, 0], bulge: 0, box: [0, 0, 4, 0] },
  ];
  for (const c of cases) {
    const box = bulgeSegmentBounds(c.a, c.b, c.bulge);
    for (let i = 0; i < 4; i++)
      close(box[i], c.box[i], 1e-12, `from ${c.a} bulge ${c.bulge} [${i}]`);
  }
});

test('chords stay within the sagitta and end on the end point', () => {
  // A half circle of radius 10: 2 acos(1 - s / 10) per chord.
  const cases = [
    [1, 0.01, 36],
    [1, 0.25, 8],
    [-1, 0.25, 8],
    [1, 100, 2],
    [0, 0.01, 1],
    [0.1, 1000, 1],
  ];
  for (const [bulge, sagitta, chords] of cases) {
    const a = [0, 0],
      b = [20, 0];
    const points = appendBulgePoints(a, b, bulge, sagitta, []);
    assert.equal(points.length, chords, `bulge ${bulge} sagitta ${sagitta}`);
    assert.deepEqual(points[points.length - 1], b);
    const arc = arcOfBulge(a, b, bulge);
    let previous = a;
    for (const p of points) {
      if (arc) {
        close(Math.hypot(p[0] - arc.center[0], p[1] - arc.center[1]), arc.radius, 1e-9);
        const middle = [(p[0] + previous[0]) / 2, (p[1] + previous[1]) / 2];
        const inside =
          arc.radius - Math.hypot(middle[0] - arc.center[0], middle[1] - arc.center[1]);
        assert.ok(inside <= Math.min(sagitta, arc.radius) + 1e-9, `inside ${inside}`);
      }
      previous = p;
    }
  }
});

test('mirroring y and negating the bulge draws the mirrored arc', () => {
  const a = [3, 1],
    b = [-2, 5];
  for (const bulge of [0.3, -0.7, 1, 2.5]) {
    const drawn = appendBulgePoints(a, b, bulge, 0.01, []);
    const mirrored = appendBulgePoints([a[0], -a[1]], [b[0], -b[1]], -bulge, 0.01, []);
    assert.equal(drawn.length, mirrored.length);
    drawn.forEach((p, i) => {
      close(p[0], mirrored[i][0], 1e-9);
      close(p[1], -mirrored[i][1], 1e-9);
    });
  }
});

test("reads the entity's list one number a segment", () => {
  const cases = [
    [{ type: 'polyline' }, 2, [0, 0], false],
    [{ bulges: [1, -0.5] }, 2, [1, -0.5], true],
    // Shorter lists are straight for the rest; a closing segment may have its own element.
    [{ bulges: [0.25] }, 3, [0.25, 0, 0], true],
    [{ bulges: [0, 0, 1] }, 3, [0, 0, 1], true],
    [{ bulges: [0, 0, 1] }, 2, [0, 0], false],
    [{ bulges: [1, '1', null, true] }, 4, [1, 0, 0, 0], true],
    [{ bulges: '1' }, 1, [0], false],
    [{ bulges: [0, 0] }, 2, [0, 0], false],
  ];
  for (const [entity, segments, bulges, any] of cases) {
    assert.deepEqual(readBulges(entity, segments), bulges, JSON.stringify(entity));
    assert.equal(hasBulges(entity, segments), any, JSON.stringify(entity));
  }
});

test('flattens a polyline segment by segment', () => {
  const points = [
      [0, 0],
      [10, 0],
      [10, 4],
      [0, 4],
      [0, 0],
    ],
    bulges = [0, 1, 0, 1];
  const flat = flattenArcPolyline(points, bulges, 0.01);
  assert.deepEqual(flat[0], [0, 0]);
  assert.deepEqual(flat[flat.length - 1], [0, 0]);
  const xs = flat.map((p) => p[0]);
  // Bulge 1 from (10, 0) to (10, 4) turns through +x; from (0, 4) to (0, 0) through -x.
  close(Math.max(...xs), 12, 0.01);
  close(Math.min(...xs), -2, 0.01);
  assert.equal(bulgeAt(bulges, 3), 1);
  assert.equal(bulgeAt(bulges, 7), 0);
});

test('segments of a polyline, the closing one with the element after the last pair', () => {
  const pts = [
    [0, 0],
    [10, 0],
    [10, 4],
  ];
  assert.deepEqual(
    arcSegments(pts, [0.5], false).map((s) => [s.index, s.bulge]),
    [
      [0, 0.5],
      [1, 0],
    ],
  );
  assert.deepEqual(
    arcSegments(pts, [0, 0, -1], true).map((s) => [s.index, s.bulge]),
    [
      [0, 0],
      [1, 0],
      [2, -1],
    ],
  );
  assert.equal(
    arcSegments([...pts, [0, 0]], [], true).length,
    3,
    'ends that meet need no closing segment',
  );
  assert.equal(
    arcSegments(
      [
        [0, 0],
        [10, 0],
      ],
      [1, 1],
      true,
    ).length,
    2,
    'two points and two half circles: a circle',
  );
  assert.equal(
    arcSegments(
      [
        [0, 0],
        [10, 0],
      ],
      [1],
      true,
    ).length,
    1,
    'no straight way back over the same chord',
  );
});

test('nearest point and distance on an arc', () => {
  // Upper half circle of radius 5 around (5, 0) from (0, 0) to (10, 0) (y down: bulge 1 is up).
  const a = [0, 0],
    b = [10, 0];
  const cases = [
    { p: [5, -7], point: [5, -5], fraction: 0.5, distance: 2 },
    { p: [5, -3], point: [5, -5], fraction: 0.5, distance: 2 },
    { p: [5, 0], distance: 5 },
    // Below the chord the arc is not: the nearer end is nearest.
    { p: [1, 3], point: [0, 0], fraction: 0, distance: Math.hypot(1, 3) },
    { p: [12, 1], point: [10, 0], fraction: 1, distance: Math.hypot(2, 1) },
  ];
  for (const c of cases) {
    const got = nearestOnBulgeSegment(c.p, a, b, 1);
    close(got.distance, c.distance, 1e-9, `distance from ${c.p}`);
    close(distToBulgeSegment(c.p, a, b, 1), c.distance, 1e-9);
    if (c.point) {
      close(got.point[0], c.point[0], 1e-9);
      close(got.point[1], c.point[1], 1e-9);
      close(got.fraction, c.fraction, 1e-9);
    }
  }
  // Straight segments measure to the chord.
  close(distToBulgeSegment([5, -3], a, b, 0), 3, 1e-12);
});

test('splitting an arc gives two arcs on the same circle', () => {
  const a = [0, 0],
    b = [10, 0];
  for (const [bulge, fraction] of [
    [1, 0.5],
    [-1, 0.25],
    [0.3, 0.8],
  ]) {
    const { point, before, after } = splitBulgeSegment(a, b, bulge, fraction);
    const arc = arcOfBulge(a, b, bulge);
    close(Math.hypot(point[0] - arc.center[0], point[1] - arc.center[1]), arc.radius, 1e-9);
    close(
      bulgeSegmentLength(a, point, before) + bulgeSegmentLength(point, b, after),
      bulgeSegmentLength(a, b, bulge),
      1e-9,
    );
    close(bulgeSegmentLength(a, point, before) / bulgeSegmentLength(a, b, bulge), fraction, 1e-9);
    close(arcOfBulge(a, point, before).center[0], arc.center[0], 1e-9);
    close(arcOfBulge(point, b, after).center[1], arc.center[1], 1e-9);
  }
});

// ---- the fit ----

function circlePoints(center, radius, start, sweep, pieces) {
  return Array.from({ length: pieces + 1 }, (_, i) => {
    const t = start + (sweep * i) / pieces;
    return [center[0] + radius * Math.cos(t), center[1] + radius * Math.sin(t)];
  });
}

function append(to, more) {
  const joined =
    to.length &&
    more.length &&
    Math.hypot(to[to.length - 1][0] - more[0][0], to[to.length - 1][1] - more[0][1]) < 1e-9;
  to.push(...more.slice(joined ? 1 : 0));
  return to;
}

function distanceToSegment(p, a, b) {
  const dx = b[0] - a[0],
    dy = b[1] - a[1],
    l2 = dx * dx + dy * dy;
  const t = l2 === 0 ? 0 : Math.min(1, Math.max(0, ((p[0] - a[0]) * dx + (p[1] - a[1]) * dy) / l2));
  return Math.hypot(p[0] - a[0] - t * dx, p[1] - a[1] - t * dy);
}

function oneWayDistance(from, to) {
  let worst = 0;
  for (const p of from) {
    let best = Infinity;
    for (let i = 0; i + 1 < to.length; i++)
      best = Math.min(best, distanceToSegment(p, to[i], to[i + 1]));
    worst = Math.max(worst, best);
  }
  return worst;
}

test('known shapes come back as their lines and arcs', () => {
  const slot = append(
    append(
      append(
        [
          [4, 0],
          [26, 0],
        ],
        circlePoints([26, 4], 4, -PI / 2, PI, 40),
      ),
      [
        [26, 8],
        [4, 8],
      ],
    ),
    circlePoints([4, 4], 4, PI / 2, PI, 40),
  );
  const rounded = [];
  append(rounded, circlePoints([2, 2], 2, -PI / 2, -PI / 2, 12));
  append(rounded, circlePoints([2, 8], 2, PI, -PI / 2, 12));
  append(rounded, circlePoints([8, 8], 2, PI / 2, -PI / 2, 12));
  append(rounded, circlePoints([8, 2], 2, 0, -PI / 2, 12));
  append(rounded, [
    [8, 0],
    [2, 0],
  ]);
  const cases = [
    [
      'square',
      [
        [0, 0],
        [10, 0],
        [10, 10],
        [0, 10],
        [0, 0],
      ],
      [0, 0, 0, 0],
    ],
    [
      'collinear run',
      [
        [0, 0],
        [1, 0],
        [2, 0],
        [3, 0],
        [4, 0],
      ],
      [0],
    ],
    ['slot', slot, [0, 1, 0, 1]],
    ['full circle', circlePoints([0, 0], 5, 0, 2 * PI, 96), [1, 1]],
    ['quarter', circlePoints([0, 0], 10, 0, PI / 2, 30), [q]],
    ['quarter backwards', circlePoints([0, 0], 10, PI / 2, -PI / 2, 30), [-q]],
    ['rounded square', rounded, [-q, 0, -q, 0, -q, 0, -q, 0]],
  ];
  for (const [name, points, bulges] of cases) {
    const fitted = fitArcs(points, 0.01);
    assert.equal(fitted.bulges.length, bulges.length, name);
    assert.equal(fitted.points.length, bulges.length + 1, name);
    assert.deepEqual(fitted.points[0], points[0], name);
    assert.deepEqual(fitted.points[fitted.points.length - 1], points[points.length - 1], name);
    bulges.forEach((k, i) => close(fitted.bulges[i], k, 1e-6, `${name} segment ${i}`));
  }
});

test('short input comes back straight', () => {
  assert.deepEqual(fitArcs([], 0.01).points, []);
  const one = fitArcs([[1, 2]], 0.01);
  assert.equal(one.points.length, 1);
  assert.deepEqual(one.bulges, []);
  assert.deepEqual(
    fitArcs(
      [
        [1, 2],
        [3, 4],
      ],
      0.01,
    ),
    {
      points: [
        [1, 2],
        [3, 4],
      ],
      bulges: [0],
    },
  );
});

test('a zigzag wider than the tolerance keeps its corners', () => {
  const zigzag = [
    [0, 0],
    [1, 1],
    [2, 0],
    [3, 1],
    [4, 0],
  ];
  const fitted = fitArcs(zigzag, 0.1);
  assert.deepEqual(fitted.points, zigzag);
  assert.deepEqual(fitted.bulges, [0, 0, 0, 0]);
});

test('a chain that turns back along its circle keeps the turns', () => {
  const degree = PI / 180;
  const chain = circlePoints([0, 0], 10, 0, 40 * degree, 40);
  append(chain, circlePoints([0, 0], 10, 40 * degree, -20 * degree, 20));
  append(chain, circlePoints([0, 0], 10, 20 * degree, 70 * degree, 70));
  const fitted = fitArcs(chain, 0.01);
  assert.equal(fitted.bulges.length, 3);
  assert.ok(
    fitted.bulges[0] > 0 && fitted.bulges[1] < 0 && fitted.bulges[2] > 0,
    String(fitted.bulges),
  );
  close(fitted.points[1][0], 10 * Math.cos(40 * degree), 1e-9);
  close(fitted.points[2][0], 10 * Math.cos(20 * degree), 1e-9);
});

// A small fixed generator so every run draws the same chains.
function lcg(seed) {
  let s = seed >>> 0;
  return () => {
    s = (Math.imul(s, 1664525) + 1013904223) >>> 0;
    return s / 2 ** 32;
  };
}

test('the result stays within the tolerance of random chains', () => {
  const random = lcg(7);
  const between = (lo, hi) => lo + (hi - lo) * random();
  for (let round = 0; round < 60; round++) {
    const chain = [[0, 0]];
    let heading = 0;
    const length = 20 + round * 5;
    for (let i = 0; i < length; i++) {
      if (i % 15 === 0) heading += between(-0.4, 0.4) * 4;
      const phase = Math.floor(i / 15) % 3;
      heading += (phase === 0 ? 0 : phase === 1 ? 0.08 : -0.05) + between(-0.02, 0.02);
      const d = between(0.05, 1);
      const last = chain[chain.length - 1];
      chain.push([last[0] + d * Math.cos(heading), last[1] + d * Math.sin(heading)]);
    }
    for (const tolerance of [0.01, 0.05, 0.5]) {
      const what = `round ${round} tolerance ${tolerance}`;
      const fitted = fitArcs(chain, tolerance);
      assert.equal(fitted.points.length, fitted.bulges.length + 1, what);
      assert.ok(fitted.points.length <= chain.length, what);
      for (const k of fitted.bulges) assert.ok(Math.abs(k) <= 1 + 1e-12, what);
      const drawn = flattenArcPolyline(fitted.points, fitted.bulges, tolerance / 100);
      assert.ok(oneWayDistance(chain, drawn) <= tolerance * 1.02, what);
      assert.ok(oneWayDistance(drawn, chain) <= tolerance * 1.02, what);
      assert.deepEqual(fitArcs(chain, tolerance), fitted, what);
    }
  }
});

test('more tolerance never gives more pieces on a flattened circle', () => {
  const circle = circlePoints([3, -2], 25, 0.3, 2 * PI, 400);
  let previous = circle.length;
  for (const tolerance of [0.0001, 0.001, 0.01, 0.1, 1]) {
    const pieces = fitArcs(circle, tolerance).bulges.length;
    assert.ok(pieces <= previous, String(tolerance));
    previous = pieces;
  }
  assert.equal(previous, 2);
});
