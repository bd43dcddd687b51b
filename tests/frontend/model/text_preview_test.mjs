// The text preview's path data: arcs from bulges with the export's flags, and the framing box.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { pathDataOf, previewBox, previewMode } from '../../../frontend/js/model/text_preview.js';

test('bulges become arcs with the sweep and large-arc flags of their sign and size', () => {
  const cases = [
    {
      e: {
        points: [
          [0, 0],
          [10, 0],
        ],
      },
      d: 'M0,0 L10,0',
    },
    {
      e: {
        points: [
          [0, 0],
          [10, 0],
        ],
        bulges: [1],
      },
      d: 'M0,0 A5 5 0 0 1 10,0',
    },
    {
      e: {
        points: [
          [0, 0],
          [10, 0],
        ],
        bulges: [-1],
      },
      d: 'M0,0 A5 5 0 0 0 10,0',
    },
    {
      e: {
        points: [
          [0, 0],
          [10, 0],
          [10, 5],
        ],
        bulges: [0, 0],
      },
      d: 'M0,0 L10,0 L10,5',
    },
    { e: { points: [[0, 0]] }, d: '' },
  ];
  for (const c of cases) assert.equal(pathDataOf(c.e), c.d);
  // A bulge of 2 turns through more than half a circle: the large arc.
  assert.match(
    pathDataOf({
      points: [
        [0, 0],
        [10, 0],
      ],
      bulges: [2],
    }),
    / 0 1 1 10,0$/,
  );
});

test('the box frames every point with the margin; stroke fonts preview as strokes', () => {
  assert.deepEqual(
    previewBox(
      [
        {
          points: [
            [1, 2],
            [5, -3],
          ],
        },
        { points: [[0, 4]] },
      ],
      1,
    ),
    { x: -1, y: -4, width: 7, height: 9 },
  );
  assert.equal(previewBox([]), null);
  assert.equal(previewMode('kst32b', ['kst32b', 'romans']), 'strokes');
  assert.equal(previewMode('DejaVu Sans', ['kst32b']), 'outlines');
});
