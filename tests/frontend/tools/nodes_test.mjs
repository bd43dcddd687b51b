// Node editing of polylines and turning shapes into polylines.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import {
  segmentAt,
  insertNode,
  deleteNode,
  setClosed,
  asPolyline,
} from '../../../frontend/js/tools/nodes.js';

const open = () => ({
  type: 'polyline',
  points: [
    [0, 0],
    [10, 0],
    [10, 10],
  ],
});
const ring = () => ({
  type: 'polyline',
  points: [
    [0, 0],
    [10, 0],
    [10, 10],
    [0, 10],
    [0, 0],
  ],
  closed: true,
});

test('segments under the cursor, with the closing one of a closed path', () => {
  assert.equal(segmentAt(open(), [5, 0.2], 0.5), 0);
  assert.equal(segmentAt(open(), [10.3, 6], 0.5), 1);
  assert.equal(segmentAt(open(), [5, 5], 0.5), -1);
  assert.equal(
    segmentAt({ ...open(), closed: true }, [5, 5], 0.5),
    2,
    'the implicit closing segment',
  );
  assert.equal(segmentAt(ring(), [0, 5], 0.5), 3);
});

test('adding and deleting nodes keeps the path well formed', () => {
  assert.deepEqual(
    insertNode(open(), 0, [4, 3]).points,
    [
      [0, 0],
      [4, 0],
      [10, 0],
      [10, 10],
    ],
    'projected onto the segment',
  );
  assert.deepEqual(insertNode(ring(), 3, [0, 2]).points, [
    [0, 0],
    [10, 0],
    [10, 10],
    [0, 10],
    [0, 2],
    [0, 0],
  ]);
  const e = open();
  assert.equal(deleteNode(e, 1), true);
  assert.deepEqual(e.points, [
    [0, 0],
    [10, 10],
  ]);
  assert.equal(deleteNode(e, 0), false, 'an open path keeps two nodes');
  // Deleting the seam node of a repeated-first-point outline moves the seam.
  const r = ring();
  assert.equal(deleteNode(r, 0), true);
  assert.deepEqual(r.points, [
    [10, 0],
    [10, 10],
    [0, 10],
    [10, 0],
  ]);
  assert.equal(deleteNode(r, 1), false, 'a closed path keeps three nodes');
});

test('opening and closing, and shapes as polylines', () => {
  const r = setClosed(ring(), false);
  assert.deepEqual([r.closed, r.points.length], [false, 4]);
  assert.deepEqual(setClosed(open(), true), {
    type: 'polyline',
    points: [
      [0, 0],
      [10, 0],
      [10, 10],
      [0, 0],
    ],
    closed: true,
  });
  const rect = asPolyline({
    id: 'a',
    type: 'rect',
    x: 0,
    y: 0,
    width: 20,
    height: 10,
    color: '#ff0000',
    layer: 'Cut',
  });
  assert.deepEqual(rect, {
    id: 'a',
    type: 'polyline',
    color: '#ff0000',
    layer: 'Cut',
    points: [
      [0, 0],
      [20, 0],
      [20, 10],
      [0, 10],
      [0, 0],
    ],
    closed: true,
  });
  const circle = asPolyline({ type: 'circle', cx: 5, cy: 5, r: 2 }, 8);
  assert.equal(circle.points.length, 9);
  assert.ok(circle.points.every(([x, y]) => Math.abs(Math.hypot(x - 5, y - 5) - 2) < 1e-6));
  assert.deepEqual(asPolyline({ type: 'ellipse', cx: 0, cy: 0, rx: 4, ry: 1 }, 4).points, [
    [4, 0],
    [0, 1],
    [-4, 0],
    [0, -1],
    [4, 0],
  ]);
  assert.equal(
    asPolyline({
      type: 'line',
      points: [
        [0, 0],
        [1, 1],
      ],
    }),
    null,
  );
});

// A path of an arc, a line and an arc: a half circle up over (0, 0)-(10, 0), a line down, a
// quarter-ish arc back.
const arcs = () => ({
  type: 'polyline',
  points: [
    [0, 0],
    [10, 0],
    [10, 10],
    [0, 10],
  ],
  bulges: [1, 0, 0.5],
});

test('nodes on arcs: picking, adding splits the arc, deleting keeps the other arcs', () => {
  // The arc's top is 5 mm above its chord; the chord itself is no segment of it.
  assert.equal(segmentAt(arcs(), [5, -4.8], 0.5), 0);
  assert.equal(segmentAt(arcs(), [5, 0], 0.5), -1);
  const split = insertNode(arcs(), 0, [5, -6]);
  assert.deepEqual(split.points[1], [5, -5], 'the new node lies on the arc');
  split.bulges
    .slice(0, 2)
    .forEach((k) =>
      assert.ok(Math.abs(k - Math.tan(Math.PI / 8)) < 1e-9, `quarter circles: ${split.bulges}`),
    );
  assert.deepEqual(split.bulges.slice(2), [0, 0.5]);
  const cases = [
    // Deleting a middle node joins its two segments into one straight one.
    [1, [0, 0.5]],
    [2, [1, 0]],
    [0, [0, 0.5]],
    [3, [1, 0]],
  ];
  for (const [i, want] of cases) {
    const e = arcs();
    assert.equal(deleteNode(e, i), true);
    assert.deepEqual(e.bulges, want, `node ${i}`);
  }
  // The seam of a repeated-first-point outline: its two segments join, the rest keep theirs.
  const r = {
    type: 'polyline',
    points: [
      [0, 0],
      [10, 0],
      [10, 10],
      [0, 10],
      [0, 0],
    ],
    bulges: [0.2, 0.3, 0.4, 0.5],
    closed: true,
  };
  assert.equal(deleteNode(r, 0), true);
  assert.deepEqual(r.points, [
    [10, 0],
    [10, 10],
    [0, 10],
    [10, 0],
  ]);
  assert.deepEqual(r.bulges, [0.3, 0.4, 0]);
  // A closed flag without the repeat: the closing element moves along with the points.
  const c = {
    type: 'polyline',
    points: [
      [0, 0],
      [10, 0],
      [10, 10],
      [0, 10],
    ],
    bulges: [0.2, 0.3, 0.4, 0.5],
    closed: true,
  };
  assert.equal(deleteNode(c, 1), true);
  assert.deepEqual(c.bulges, [0, 0.4, 0.5]);
  // Polylines without the list stay without it.
  const plain = open();
  insertNode(plain, 0, [4, 0]);
  deleteNode(plain, 2);
  assert.equal('bulges' in plain, false);
});
