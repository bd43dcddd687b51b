// How deep closed shapes lie inside each other: outlines, holes, islands; open paths none.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { containmentDepths } from '../../../frontend/js/model/containment.js';

const square = (x, y, s) => ({
  type: 'polyline',
  points: [
    [x, y],
    [x + s, y],
    [x + s, y + s],
    [x, y + s],
    [x, y],
  ],
});

test('outline 0, hole 1, island 2; side by side shapes 0; open paths null', () => {
  const cases = [
    [[square(0, 0, 100)], [0]],
    [
      [square(0, 0, 100), square(10, 10, 80), square(20, 20, 60)],
      [0, 1, 2],
    ],
    // The same nesting given innermost first.
    [
      [square(20, 20, 60), square(10, 10, 80), square(0, 0, 100)],
      [2, 1, 0],
    ],
    [
      [square(0, 0, 10), square(20, 0, 10)],
      [0, 0],
    ],
    // Two holes in one plate, a circle in one of them.
    [
      [
        square(0, 0, 100),
        square(10, 10, 30),
        square(60, 10, 30),
        { type: 'circle', cx: 25, cy: 25, r: 5 },
      ],
      [0, 1, 1, 2],
    ],
    [
      [
        square(0, 0, 100),
        {
          type: 'polyline',
          points: [
            [10, 10],
            [20, 20],
          ],
        },
        {
          type: 'line',
          points: [
            [5, 5],
            [6, 6],
          ],
        },
      ],
      [0, null, null],
    ],
    // A hole touching its outline at a corner is still inside it.
    [
      [
        square(0, 0, 100),
        {
          type: 'polyline',
          points: [
            [0, 0],
            [50, 10],
            [10, 50],
            [0, 0],
          ],
        },
      ],
      [0, 1],
    ],
    [[], []],
  ];
  for (const [list, want] of cases) assert.deepEqual(containmentDepths(list), want);
});
