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
    {
      e: { type: 'rect', x: 0, y: 0, width: 10, height: 5 },
      from: [10, 5],
      to: [20, 8],
      keys: ['x', 'y', 'width', 'height'],
      want: [0, 0, 20, 8],
    },
    // Dragging a corner past the opposite one keeps the size positive.
    {
      e: { type: 'rect', x: 0, y: 0, width: 10, height: 5 },
      from: [10, 5],
      to: [-4, -3],
      keys: ['x', 'y', 'width', 'height'],
      want: [-4, -3, 4, 3],
    },
    {
      e: { type: 'circle', cx: 1, cy: 1, r: 2 },
      from: [3, 1],
      to: [1, 6],
      keys: ['cx', 'r'],
      want: [1, 5],
    },
    {
      e: { type: 'ellipse', cx: 0, cy: 0, rx: 4, ry: 2 },
      from: [0, 2],
      to: [3, -7],
      keys: ['rx', 'ry'],
      want: [4, 7],
    },
    {
      e: {
        type: 'line',
        points: [
          [0, 0],
          [10, 0],
        ],
      },
      from: [10, 0],
      to: [10, 10],
      keys: ['points'],
      want: [
        [
          [0, 0],
          [10, 10],
        ],
      ],
    },
    {
      e: { type: 'line', start: [0, 0], end: [10, 0] },
      from: [0, 0],
      to: [1, 1],
      keys: ['start'],
      want: [[1, 1]],
    },
    // A closed outline's repeated first point follows its first vertex.
    {
      e: {
        type: 'polyline',
        points: [
          [0, 0],
          [10, 0],
          [10, 10],
          [0, 0],
        ],
        closed: true,
      },
      from: [0, 0],
      to: [2, 3],
      keys: ['points'],
      want: [
        [
          [2, 3],
          [10, 0],
          [10, 10],
          [2, 3],
        ],
      ],
    },
    {
      e: { type: 'dimension', kind: 'linear', tx: 5, ty: 4 },
      from: [5, 4],
      to: [6, 2],
      keys: ['tx', 'ty'],
      want: [6, 2],
    },
  ];
  for (const c of cases) {
    const e = drag(c.e, c.from, c.to);
    assert.deepEqual(
      c.keys.map((k) => e[k]),
      c.want,
      JSON.stringify(c.e),
    );
  }
});

test('grip counts and misses', () => {
  const triangle = gripsOf({
    type: 'polyline',
    points: [
      [0, 0],
      [1, 0],
      [1, 1],
      [0, 0],
    ],
  });
  assert.equal(
    triangle.filter((g) => g.index != null).length,
    3,
    'one node a point, the repeated first one once',
  );
  assert.equal(triangle.filter((g) => g.segment != null).length, 3, 'one middle handle a segment');
  assert.equal(triangle.length, 6);
  assert.equal(gripsOf({ type: 'text', x: 0, y: 0 }).length, 0);
  assert.equal(gripAt({ type: 'circle', cx: 0, cy: 0, r: 5 }, [0, 0], 1), null);
});

// Dragging a segment's middle handle bends it through the pointer; the others keep theirs.
test('middle handles set the bulge of their segment', () => {
  const apply = (e, segment, q) => {
    const t = structuredClone(e);
    gripsOf(e)
      .find((g) => g.segment === segment)
      .apply(t, q);
    return t;
  };
  const open = {
    type: 'polyline',
    points: [
      [0, 0],
      [10, 0],
      [10, 10],
    ],
  };
  const cases = [
    // A half circle over the first segment, bulging up (y down) or down.
    [open, 0, [5, -5], [1, 0]],
    [open, 0, [5, 5], [-1, 0]],
    // A quarter of the sagitta ratio: bulge 2 s / chord for a point on the perpendicular.
    [open, 1, [12.5, 5], [0, 0.5]],
    // Back on the chord: straight again; the other segment keeps its arc.
    [{ ...open, bulges: [1, 0.5] }, 0, [5, 0], [0, 0.5]],
    // The closing segment of a closed polyline has its own element.
    [{ ...open, closed: true }, 2, [2, 8], [0, 0, 0.6]],
  ];
  for (const [e, segment, q, want] of cases) {
    const got = apply(e, segment, q).bulges;
    assert.equal(got.length, want.length, JSON.stringify(e));
    want.forEach((k, i) =>
      assert.ok(Math.abs(got[i] - k) < 1e-9, `${JSON.stringify(e)} ${segment}: ${got}`),
    );
  }
  // The handle sits halfway along the arc, not on its chord.
  const at = gripsOf({ ...open, bulges: [1] }).find((g) => g.segment === 0).at;
  assert.deepEqual(at, [5, -5]);
  assert.equal(
    gripsOf({
      type: 'fillarea',
      points: [
        [0, 0],
        [1, 0],
        [1, 1],
      ],
    }).filter((g) => g.segment != null).length,
    0,
    'arcs belong to polylines',
  );
});
