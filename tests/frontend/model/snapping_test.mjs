// Snap points: ends, midpoints, centres and intersections near the cursor.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import {
  nearestSnap,
  segmentIntersection,
  segmentCircle,
} from '../../../frontend/js/model/snapping.js';

const cross = [
  {
    type: 'line',
    points: [
      [0, 0],
      [20, 20],
    ],
  },
  {
    type: 'line',
    points: [
      [0, 20],
      [20, 0],
    ],
  },
  { type: 'rect', x: 30, y: 0, width: 20, height: 10 },
  { type: 'circle', cx: 80, cy: 10, r: 5 },
  {
    type: 'line',
    points: [
      [70, 10],
      [90, 10],
    ],
  },
];

test('the nearest point of each kind wins', () => {
  const table = [
    [[10.4, 9.7], { pt: [10, 10], kind: 'intersection' }],
    [[0.3, 0.2], { pt: [0, 0], kind: 'end' }],
    [[40.2, 0.3], { pt: [40, 0], kind: 'mid' }],
    [[40.3, 5.2], { pt: [40, 5], kind: 'centre' }],
    [[80.2, 9.8], { pt: [80, 10], kind: 'centre' }],
    // The line through the circle meets it at its quadrant points: those are ends already.
    [[75.1, 10.2], { pt: [75, 10], kind: 'end' }],
    [[60, 30], null],
  ];
  for (const [p, want] of table) assert.deepEqual(nearestSnap(cross, p, 1), want, String(p));
});

test('intersections of segments and of segments with circles', () => {
  assert.deepEqual(segmentIntersection([0, 0], [10, 0], [5, -5], [5, 5]), [5, 0]);
  assert.equal(segmentIntersection([0, 0], [10, 0], [0, 1], [10, 1]), null, 'parallel');
  assert.equal(segmentIntersection([0, 0], [4, 0], [5, -5], [5, 5]), null, 'beyond the end');
  const hits = segmentCircle([0, 3], [10, 3], { c: [5, 0], r: 5 });
  assert.deepEqual(
    hits.map((q) => q.map((v) => Math.round(v * 1e9) / 1e9)),
    [
      [1, 3],
      [9, 3],
    ],
  );
  const diagonal = [
    {
      type: 'line',
      points: [
        [70, 5],
        [90, 15],
      ],
    },
    { type: 'circle', cx: 80, cy: 10, r: 5 },
  ];
  const got = nearestSnap(diagonal, [84.5, 12.2], 1);
  assert.equal(got.kind, 'intersection');
  assert.ok(Math.abs(Math.hypot(got.pt[0] - 80, got.pt[1] - 10) - 5) < 1e-6, String(got.pt));
});

test('arcs snap at their ends and halfway along the arc, not the chord', () => {
  // A half circle of radius 5 over (0, 0)-(10, 0) bulging up (y down: bulge 1), then a line.
  const arcs = [
    {
      type: 'polyline',
      points: [
        [0, 0],
        [10, 0],
        [10, 10],
      ],
      bulges: [1],
    },
  ];
  const table = [
    [[5.2, -4.8], { pt: [5, -5], kind: 'mid' }],
    // The chord's middle is no snap point of an arc.
    [[5, 0.3], null],
    [[10.3, 0.2], { pt: [10, 0], kind: 'end' }],
    [[10.2, 5.3], { pt: [10, 5], kind: 'mid' }],
  ];
  for (const [p, want] of table) assert.deepEqual(nearestSnap(arcs, p, 1), want, String(p));
  // A line across the arc meets it on the circle.
  const crossed = [
    ...arcs,
    {
      type: 'line',
      points: [
        [1, -6],
        [1, 2],
      ],
    },
  ];
  const got = nearestSnap(crossed, [1.1, -3.1], 1);
  assert.equal(got.kind, 'intersection');
  assert.ok(Math.abs(got.pt[1] + 3) < 0.01, String(got.pt));
});

test('segments cross only within both of them', () => {
  const cases = [
    [
      [0, 0],
      [10, 0],
      [5, -5],
      [5, 5],
      [5, 0],
    ],
    // Lines through each other's extension: the second segment stops short of the first.
    [[0, 0], [10, 0], [5, 1], [5, 5], null],
    // The first segment stops short of the second.
    [[0, 0], [4, 0], [5, -5], [5, 5], null],
    [[0, 0], [10, 0], [0, 1], [10, 1], null],
  ];
  for (const [a, b, c, d, want] of cases)
    assert.deepEqual(segmentIntersection(a, b, c, d), want, `${a} ${b} x ${c} ${d}`);
});
