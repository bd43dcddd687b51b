// Dimension construction: horizontal, vertical or aligned by where the line is placed.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { linearDimension, radialDimension } from '../../../frontend/js/tools/drawing_tools.js';

test('linear dimension modes', () => {
  const cases = [
    {
      p1: [0, 0],
      p2: [30, 40],
      q: [10, 60],
      aligned: false,
      d1: [0, 60],
      d2: [30, 60],
      text: '30',
    },
    {
      p1: [0, 0],
      p2: [30, 40],
      q: [50, 10],
      aligned: false,
      d1: [50, 0],
      d2: [50, 40],
      text: '40',
    },
    { p1: [0, 0], p2: [30, 40], q: [10, 10], aligned: false, d1: null, d2: null, text: '50' },
    { p1: [0, 0], p2: [30, 40], q: [10, 60], aligned: true, d1: null, d2: null, text: '50' },
    {
      p1: [0, 0],
      p2: [0, 25.125],
      q: [-10, 5],
      aligned: false,
      d1: [-10, 0],
      d2: [-10, 25.125],
      text: '25.13',
    },
  ];
  for (const c of cases) {
    const e = linearDimension(c.p1, c.p2, c.q, c.aligned);
    assert.equal(e.kind, 'linear');
    assert.equal(e.text, c.text, JSON.stringify(c));
    if (c.d1) assert.deepEqual([e.d1, e.d2], [c.d1, c.d2]);
    else {
      // Aligned: the dimension line is parallel to p1–p2 and passes through q's offset.
      const cross =
        (e.d2[0] - e.d1[0]) * (c.p2[1] - c.p1[1]) - (e.d2[1] - e.d1[1]) * (c.p2[0] - c.p1[0]);
      assert.ok(Math.abs(cross) < 1e-6);
    }
    // The label sits at the middle of the dimension line, lifted off it.
    const mid = [(e.d1[0] + e.d2[0]) / 2, (e.d1[1] + e.d2[1]) / 2];
    assert.ok(Math.abs(Math.hypot(e.tx - mid[0], e.ty - mid[1]) - e.size * 0.35) < 1e-6);
  }
});

test('radial dimension', () => {
  const e = radialDimension([10, 10], [13, 14]);
  assert.deepEqual([e.kind, e.text, e.center, e.edge], ['radial', 'R5', [10, 10], [13, 14]]);
});
