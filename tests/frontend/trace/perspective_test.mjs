// Perspective arithmetic of the correction panel: homography, output size and
// the mapping of photo points into the corrected image.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import {
  roundHalfEven,
  computeHomography,
  applyHomography,
  suggestOutputSize,
  plannedOutput,
  photoToCorrected,
} from '../../../frontend/js/trace/perspective.js';

const close = (a, b, eps = 1e-9) => assert.ok(Math.abs(a - b) <= eps, `${a} vs ${b}`);

test('round half to even', () => {
  for (const [v, r] of [
    [0.5, 0],
    [1.5, 2],
    [2.5, 2],
    [3.5, 4],
    [2.4999, 2],
    [2.5001, 3],
    [100.5, 100],
    [7, 7],
  ])
    assert.equal(roundHalfEven(v), r, String(v));
});

test('homographies of a pure crop and of a scale with shift', () => {
  const rect = (w, h) => [
    [0, 0],
    [w, 0],
    [w, h],
    [0, h],
  ];
  const id = computeHomography(rect(100, 50), [
    [0, 0],
    [100, 0],
    [100, 50],
    [0, 50],
  ]);
  [1, 0, 0, 0, 1, 0, 0, 0].forEach((v, i) => close(id[i], v));
  const h = computeHomography(rect(200, 100), [
    [10, 20],
    [110, 20],
    [110, 70],
    [10, 70],
  ]);
  [0.5, 0, 10, 0, 0.5, 20, 0, 0].forEach((v, i) => close(h[i], v, 1e-12));
  assert.throws(() =>
    computeHomography(rect(10, 10), [
      [0, 0],
      [1, 1],
      [2, 2],
      [3, 3],
    ]),
  );
  assert.throws(() => computeHomography(rect(10, 10).slice(0, 3), rect(10, 10).slice(0, 3)));
});

test('points on a tilted photo land where they lie on the sheet', () => {
  // A sheet of 300 x 200 seen at an angle: a true projective map from sheet to photo.
  const toPhoto = [0.9, 0.15, 40, -0.05, 0.8, 60, 0.0006, 0.0004];
  const sheet = [
    [0, 0],
    [300, 0],
    [300, 200],
    [0, 200],
  ];
  const corners = sheet.map((p) => applyHomography(toPhoto, p));
  const back = photoToCorrected(corners, 300, 200);
  for (const p of [
    [0, 0],
    [150, 100],
    [299, 1],
    [37.5, 180],
  ]) {
    const q = applyHomography(back, applyHomography(toPhoto, p));
    close(q[0], p[0], 1e-6);
    close(q[1], p[1], 1e-6);
  }
});

test('output size suggested from the corners, or chosen by the real size', () => {
  assert.deepEqual(
    suggestOutputSize([
      [0, 0],
      [100.5, 0],
      [100.5, 40],
      [0, 40],
    ]),
    [100, 40],
  );
  assert.deepEqual(
    suggestOutputSize([
      [5, 5],
      [5, 5],
      [5, 5],
      [5, 5],
    ]),
    [1, 1],
  );
  const quad = [
    [0, 0],
    [120, 0],
    [120, 80],
    [0, 80],
  ];
  const cases = [
    [
      { realWidthMm: 100, realHeightMm: 50 },
      { width: 1000, height: 500, scale: 0.1 },
    ],
    [
      { realWidthMm: '100', realHeightMm: '50', pxPerMm: 4 },
      { width: 400, height: 200, scale: 0.25 },
    ],
    [
      { realWidthMm: 100, realHeightMm: 50, pxPerMm: 0 },
      { width: 1000, height: 500, scale: 0.1 },
    ],
    [{ realWidthMm: 100 }, { width: 120, height: 80, scale: null }],
    [
      { realWidthMm: 100, realHeightMm: 50, pxPerMm: -5 },
      { width: 120, height: 80, scale: null },
    ],
    [
      { realWidthMm: 0.04, realHeightMm: 0.05, pxPerMm: 10 },
      { width: 1, height: 1, scale: 0.1 },
    ],
  ];
  for (const [params, want] of cases)
    assert.deepEqual(plannedOutput(quad, params), want, JSON.stringify(params));
});
