// Reshaping a selected entity by its grips.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { gripsOf, gripAt } from '../../../frontend/js/canvas/grips.js';

function drag(entity, from, to) {
  const e = JSON.parse(JSON.stringify(entity));
  const grip = gripAt(e, from, 0.5);
  assert.ok(grip, `no grip at ${from}`);
  grip.apply(e, to);
  return e;
}

test('grips reshape each kind', () => {
  const cases = [
    { e: { type: 'rect', x: 0, y: 0, width: 10, height: 5 }, from: [10, 5], to: [20, 8], keys: ['x', 'y', 'width', 'height'], want: [0, 0, 20, 8] },
    // Dragging a corner past the opposite one keeps the size positive.
    { e: { type: 'rect', x: 0, y: 0, width: 10, height: 5 }, from: [10, 5], to: [-4, -3], keys: ['x', 'y', 'width', 'height'], want: [-4, -3, 4, 3] },
    { e: { type: 'circle', cx: 1, cy: 1, r: 2 }, from: [3, 1], to: [1, 6], keys: ['cx', 'r'], want: [1, 5] },
    { e: { type: 'ellipse', cx: 0, cy: 0, rx: 4, ry: 2 }, from: [0, 2], to: [3, -7], keys: ['rx', 'ry'], want: [4, 7] },
    { e: { type: 'line', points: [[0, 0], [10, 0]] }, from: [10, 0], to: [10, 10], keys: ['points'], want: [[[0, 0], [10, 10]]] },
    { e: { type: 'line', start: [0, 0], end: [10, 0] }, from: [0, 0], to: [1, 1], keys: ['start'], want: [[1, 1]] },
    // A closed outline's repeated first point follows its first vertex.
    { e: { type: 'polyline', points: [[0, 0], [10, 0], [10, 10], [0, 0]], closed: true }, from: [0, 0], to: [2, 3], keys: ['points'], want: [[[2, 3], [10, 0], [10, 10], [2, 3]]] },
    { e: { type: 'dimension', kind: 'linear', tx: 5, ty: 4 }, from: [5, 4], to: [6, 2], keys: ['tx', 'ty'], want: [6, 2] },
  ];
  for (const c of cases) {
    const e = drag(c.e, c.from, c.to);
    assert.deepEqual(c.keys.map((k) => e[k]), c.want, JSON.stringify(c.e));
  }
});

test('grip counts and misses', () => {
  assert.equal(gripsOf({ type: 'polyline', points: [[0, 0], [1, 0], [1, 1], [0, 0]] }).length, 3);
  assert.equal(gripsOf({ type: 'text', x: 0, y: 0 }).length, 0);
  assert.equal(gripAt({ type: 'circle', cx: 0, cy: 0, r: 5 }, [0, 0], 1), null);
});
