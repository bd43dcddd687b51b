// The grid of entity boxes offers exactly the entities a brute-force box test
// would, in the order they were given.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import {
  buildGrid,
  gridCandidates,
  moveGridItem,
} from '../../../frontend/js/model/spatial_index.js';

function brute(entries, p, tol) {
  return entries.filter(
    ({ box: b }) =>
      !b || (p[0] >= b.x1 - tol && p[0] <= b.x2 + tol && p[1] >= b.y1 - tol && p[1] <= b.y2 + tol),
  );
}

function randomEntries(rnd) {
  const entries = [];
  for (let i = 0; i < 3000; i++) {
    const x = rnd() * 500,
      y = rnd() * 300,
      w = rnd() < 0.05 ? rnd() * 400 : rnd() * 6,
      h = rnd() * 6;
    entries.push({ item: i, box: { x1: x, y1: y, x2: x + w, y2: y + h } });
  }
  entries.push({ item: 'no box', box: null });
  return entries;
}

function assertSameAsBrute(grid, entries, rnd) {
  for (let k = 0; k < 400; k++) {
    const p = [rnd() * 560 - 30, rnd() * 360 - 30],
      tol = rnd() * 4;
    const want = brute(entries, p, tol).map((e) => e.item);
    const got = gridCandidates(grid, p, tol);
    assert.deepEqual(got.map(String).sort(), want.map(String).sort());
    assert.deepEqual(
      got.filter((v) => typeof v === 'number'),
      want.filter((v) => typeof v === 'number'),
    );
  }
}

test('candidates equal the brute-force box test on random boxes', () => {
  let seed = 7;
  const rnd = () => (seed = (seed * 1103515245 + 12345) % 2147483648) / 2147483648;
  const entries = randomEntries(rnd);
  assertSameAsBrute(buildGrid(entries), entries, rnd);
});

test('items given new boxes in place, inside and beyond the grid, are found where they are now', () => {
  let seed = 11;
  const rnd = () => (seed = (seed * 1103515245 + 12345) % 2147483648) / 2147483648;
  const entries = randomEntries(rnd);
  const grid = buildGrid(entries);
  for (let k = 0; k < 300; k++) {
    const i = Math.floor(rnd() * 3000);
    const x = rnd() * 700 - 100,
      y = rnd() * 500 - 100,
      w = rnd() < 0.1 ? rnd() * 300 : rnd() * 6;
    entries[i] = { item: i, box: { x1: x, y1: y, x2: x + w, y2: y + rnd() * 6 } };
    assert.equal(moveGridItem(grid, i, entries[i].box), true);
  }
  assertSameAsBrute(grid, entries, rnd);
  // An item kept without a box, or losing its box, needs a new grid.
  assert.equal(moveGridItem(grid, 'no box', { x1: 0, y1: 0, x2: 1, y2: 1 }), false);
  assert.equal(moveGridItem(grid, 5, null), false);
});

test('degenerate drawings: one point, one line, all boxes equal', () => {
  for (const boxes of [
    [{ x1: 5, y1: 5, x2: 5, y2: 5 }],
    [{ x1: 0, y1: 3, x2: 100, y2: 3 }],
    [
      { x1: 1, y1: 1, x2: 2, y2: 2 },
      { x1: 1, y1: 1, x2: 2, y2: 2 },
    ],
  ]) {
    const grid = buildGrid(boxes.map((box, item) => ({ item, box })));
    assert.deepEqual(
      gridCandidates(grid, [boxes[0].x1, boxes[0].y1], 0.1),
      boxes.map((_, i) => i),
    );
    assert.deepEqual(gridCandidates(grid, [-50, -50], 0.1), []);
  }
});
