// Node editing of polylines and turning shapes into polylines.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { segmentAt, insertNode, deleteNode, setClosed, asPolyline } from '../../../frontend/js/tools/nodes.js';

const open = () => ({ type: 'polyline', points: [[0, 0], [10, 0], [10, 10]] });
const ring = () => ({ type: 'polyline', points: [[0, 0], [10, 0], [10, 10], [0, 10], [0, 0]], closed: true });

test('segments under the cursor, with the closing one of a closed path', () => {
  assert.equal(segmentAt(open(), [5, 0.2], 0.5), 0);
  assert.equal(segmentAt(open(), [10.3, 6], 0.5), 1);
  assert.equal(segmentAt(open(), [5, 5], 0.5), -1);
  assert.equal(segmentAt({ ...open(), closed: true }, [5, 5], 0.5), 2, 'the implicit closing segment');
  assert.equal(segmentAt(ring(), [0, 5], 0.5), 3);
});

test('adding and deleting nodes keeps the path well formed', () => {
  assert.deepEqual(insertNode(open(), 0, [4, 3]).points, [[0, 0], [4, 0], [10, 0], [10, 10]], 'projected onto the segment');
  assert.deepEqual(insertNode(ring(), 3, [0, 2]).points, [[0, 0], [10, 0], [10, 10], [0, 10], [0, 2], [0, 0]]);
  const e = open();
  assert.equal(deleteNode(e, 1), true);
  assert.deepEqual(e.points, [[0, 0], [10, 10]]);
  assert.equal(deleteNode(e, 0), false, 'an open path keeps two nodes');
  // Deleting the seam node of a repeated-first-point outline moves the seam.
  const r = ring();
  assert.equal(deleteNode(r, 0), true);
  assert.deepEqual(r.points, [[10, 0], [10, 10], [0, 10], [10, 0]]);
  assert.equal(deleteNode(r, 1), false, 'a closed path keeps three nodes');
});

test('opening and closing, and shapes as polylines', () => {
  const r = setClosed(ring(), false);
  assert.deepEqual([r.closed, r.points.length], [false, 4]);
  assert.deepEqual(setClosed(open(), true), { type: 'polyline', points: [[0, 0], [10, 0], [10, 10], [0, 0]], closed: true });
  const rect = asPolyline({ id: 'a', type: 'rect', x: 0, y: 0, width: 20, height: 10, color: '#ff0000', layer: 'Cut' });
  assert.deepEqual(rect, { id: 'a', type: 'polyline', color: '#ff0000', layer: 'Cut', points: [[0, 0], [20, 0], [20, 10], [0, 10], [0, 0]], closed: true });
  const circle = asPolyline({ type: 'circle', cx: 5, cy: 5, r: 2 }, 8);
  assert.equal(circle.points.length, 9);
  assert.ok(circle.points.every(([x, y]) => Math.abs(Math.hypot(x - 5, y - 5) - 2) < 1e-6));
  assert.deepEqual(asPolyline({ type: 'ellipse', cx: 0, cy: 0, rx: 4, ry: 1 }, 4).points, [[4, 0], [0, 1], [-4, 0], [0, -1], [4, 0]]);
  assert.equal(asPolyline({ type: 'line', points: [[0, 0], [1, 1]] }), null);
});
