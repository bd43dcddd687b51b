// Plane geometry of the editor: hatch lines, arrowheads, hit distances, label angles.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import {
  hatchLineSegments,
  dimensionArrowSegments,
  distToSegment,
  pointInPolygon,
  readableAngle,
  rectsOverlap,
  distToPolyline,
  tidy,
} from '../../../frontend/js/model/geometry.js';

const close = (a, b, eps = 1e-9) => assert.ok(Math.abs(a - b) <= eps, `${a} vs ${b}`);

test('hatch lines of a 10 mm square at 45° every 5 mm', () => {
  const segs = hatchLineSegments(
    [
      [0, 0],
      [10, 0],
      [10, 10],
      [0, 10],
    ],
    45,
    5,
  );
  assert.equal(segs.length, 17);
  for (const [a, b] of segs)
    close(Math.hypot(b[0] - a[0], b[1] - a[1]), 2 * (Math.hypot(10, 10) + 20), 1e-9);
  // First line's middle lies 41.2132… from the centre along the normal.
  const [a, b] = segs[0];
  close(
    Math.hypot((a[0] + b[0]) / 2 - 5, (a[1] + b[1]) / 2 - 5),
    Math.SQRT2 * 5 + Math.hypot(10, 10) + 20,
    1e-9,
  );
});

test('hatch degenerate inputs', () => {
  const cases = [
    {
      points: [
        [0, 0],
        [1, 1],
      ],
      angle: 45,
      spacing: 5,
      count: 0,
    },
    {
      points: [
        [0, 0],
        [10, 0],
        [10, 10],
      ],
      angle: 0,
      spacing: 0,
      count: null,
    }, // spacing 0 steps by 5
    {
      points: [
        [0, 0],
        [10, 0],
        [10, 10],
      ],
      angle: 0,
      spacing: 0.01,
      count: null,
    }, // never below 0.1
  ];
  for (const c of cases) {
    const segs = hatchLineSegments(c.points, c.angle, c.spacing);
    if (c.count !== null) assert.equal(segs.length, c.count);
    else if (segs.length > 1) {
      const step = segs[1][0][1] - segs[0][0][1];
      assert.ok(step >= 0.1 - 1e-12, `step ${step}`);
    }
  }
  const zero = hatchLineSegments(
    [
      [0, 0],
      [10, 0],
      [10, 10],
    ],
    0,
    0,
  );
  close(zero[1][0][1] - zero[0][0][1], 5);
});

test('arrowhead strokes open 0.45 rad either side and end at the tip', () => {
  const [[w1, t1], [t2, w2]] = dimensionArrowSegments([0, 0], [10, 0], 3);
  assert.deepEqual(t1, [0, 0]);
  assert.deepEqual(t2, [0, 0]);
  close(w1[0], 3 * Math.cos(0.45));
  close(w1[1], 3 * Math.sin(0.45));
  close(w2[0], 3 * Math.cos(-0.45));
  close(w2[1], 3 * Math.sin(-0.45));
  const cases = [
    { tip: [0, 0], toward: [0, 5], size: 0, len: 3 },
    { tip: [0, 0], toward: [0, 5], size: 0.05, len: 0.2 },
    { tip: [0, 0], toward: [0, null], size: 3, len: null },
    { tip: [0], toward: [1, 1], size: 3, len: null },
  ];
  for (const c of cases) {
    const segs = dimensionArrowSegments(c.tip, c.toward, c.size);
    if (c.len === null) assert.deepEqual(segs, []);
    else close(Math.hypot(segs[0][0][0], segs[0][0][1]), c.len);
  }
});

test('distances and inside tests', () => {
  const cases = [
    { p: [5, 3], a: [0, 0], b: [10, 0], d: 3 },
    { p: [-4, 3], a: [0, 0], b: [10, 0], d: 5 },
    { p: [2, 2], a: [2, 2], b: [2, 2], d: 0 },
  ];
  for (const c of cases) close(distToSegment(c.p, c.a, c.b), c.d);
  const square = [
    [0, 0],
    [10, 0],
    [10, 10],
    [0, 10],
  ];
  assert.equal(pointInPolygon([5, 5], square), true);
  assert.equal(pointInPolygon([15, 5], square), false);
});

test('labels stay upright', () => {
  const cases = [
    { a: [0, 0], b: [10, 0], deg: 0 },
    { a: [10, 0], b: [0, 0], deg: 0 },
    { a: [0, 0], b: [0, 10], deg: 90 },
    { a: [0, 10], b: [0, 0], deg: 90 },
    { a: [0, 0], b: [10, -10], deg: -45 },
    { a: [10, -10], b: [0, 0], deg: -45 },
  ];
  for (const c of cases) assert.equal(readableAngle(c.a, c.b), c.deg, JSON.stringify(c));
  assert.equal(tidy(0.1 + 0.2), 0.3);
  assert.ok(Object.is(tidy(-1e-9), 0));
});

test('readable angles fold into (-90, 90] and boxes overlap only when they share area or an edge', () => {
  const angles = [
    [[0, 0], [0, 5], 90],
    [[0, 5], [0, 0], 90],
    [[0, 0], [-5, 0], 0],
    [[0, 0], [-5, -5], 45],
    [[0, 0], [5, -5], -45],
  ];
  for (const [a, b, want] of angles) assert.equal(readableAngle(a, b), want, `${a} -> ${b}`);
  const box = { x1: 0, y1: 0, x2: 10, y2: 10 };
  const others = [
    [{ x1: 5, y1: 5, x2: 15, y2: 15 }, true],
    [{ x1: 10, y1: 0, x2: 20, y2: 10 }, true],
    [{ x1: 11, y1: 0, x2: 20, y2: 10 }, false],
    [{ x1: -20, y1: 0, x2: -1, y2: 10 }, false],
    [{ x1: 0, y1: 11, x2: 10, y2: 20 }, false],
    [{ x1: 0, y1: -20, x2: 10, y2: -1 }, false],
  ];
  for (const [other, want] of others) {
    assert.equal(rectsOverlap(box, other), want, JSON.stringify(other));
    assert.equal(rectsOverlap(other, box), want, JSON.stringify(other));
  }
});

test('a closed polyline measures its closing edge; a single point is measured to itself', () => {
  const square = [
    [0, 0],
    [10, 0],
    [10, 10],
    [0, 10],
  ];
  assert.equal(distToPolyline([-2, 5], square, true), 2);
  assert.equal(distToPolyline([-2, 5], square, false), Math.hypot(2, 5));
  assert.equal(distToPolyline([3, 4], [[0, 0]], false), 5);
});
