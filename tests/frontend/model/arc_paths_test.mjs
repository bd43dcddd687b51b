// Polylines turned into lines and arcs within a tolerance, and arcs back into chords.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { fittedToArcs, flattenedToLines, shownArc } from '../../../frontend/js/model/arc_paths.js';
import {
  entityDistance,
  polylineSegments,
  entityBounds,
} from '../../../frontend/js/model/document.js';
import { appendBulgePoints } from '../../../frontend/js/model/bulge.js';

// A 30 x 8 slot drawn as 0.1 mm-sagitta chords, closed by its flag or by its points.
function chordSlot(closedBy) {
  const exact = {
    type: 'polyline',
    points: [
      [4, 0],
      [26, 0],
      [26, 8],
      [4, 8],
      [4, 0],
    ],
    bulges: [0, 1, 0, 1],
  };
  const pts = [[4, 0]];
  for (const s of polylineSegments(exact)) appendBulgePoints(s.a, s.b, s.bulge, 0.02, pts);
  if (closedBy === 'flag') pts.pop();
  return {
    type: 'polyline',
    points: pts,
    closed: closedBy === 'flag',
    color: '#ff0000',
    id: 'ent_00001',
  };
}

function samples(e) {
  const out = [];
  for (const s of polylineSegments(e))
    out.push(s.a, ...appendBulgePoints(s.a, s.b, s.bulge, 0.001, []));
  return out;
}

test('chords of a slot come back as its two lines and two half circles', () => {
  for (const closedBy of ['flag', 'points']) {
    const before = chordSlot(closedBy);
    const after = fittedToArcs(before, 0.05);
    assert.ok(after, closedBy);
    assert.equal(
      after.bulges.filter((k) => Math.abs(Math.abs(k) - 1) < 0.01).length,
      2,
      `${closedBy}: ${after.bulges}`,
    );
    assert.ok(after.points.length <= 6, `${closedBy}: ${after.points.length} points`);
    assert.deepEqual(
      after.points[0],
      after.points[after.points.length - 1],
      'ends on its first point',
    );
    assert.equal(after.color, '#ff0000');
    assert.equal(after.id, 'ent_00001');
    // Within the tolerance both ways.
    assert.ok(Math.max(...samples(before).map((p) => entityDistance(after, p))) <= 0.05);
    assert.ok(Math.max(...samples(after).map((p) => entityDistance(before, p))) <= 0.05);
  }
});

test('a tighter tolerance keeps more pieces; straight paths and other kinds are left alone', () => {
  const loose = fittedToArcs(chordSlot('points'), 0.5),
    tight = fittedToArcs(chordSlot('points'), 0.001);
  assert.ok(tight === null || tight.points.length > loose.points.length);
  assert.equal(
    fittedToArcs(
      {
        type: 'polyline',
        points: [
          [0, 0],
          [10, 0],
          [10, 10],
        ],
      },
      0.05,
    ),
    null,
  );
  assert.equal(
    fittedToArcs(
      {
        type: 'line',
        points: [
          [0, 0],
          [10, 0],
        ],
      },
      0.05,
    ),
    null,
  );
});

test('flattening draws each arc as chords within 0.01 mm and drops the bulges', () => {
  const cases = [
    {
      type: 'polyline',
      points: [
        [4, 0],
        [26, 0],
        [26, 8],
        [4, 8],
        [4, 0],
      ],
      bulges: [0, 1, 0, 1],
    },
    // A circle as two points and a closing arc: the chords close on the first point.
    {
      type: 'polyline',
      points: [
        [0, 0],
        [10, 0],
      ],
      bulges: [1, 1],
      closed: true,
    },
  ];
  for (const e of cases) {
    const flat = flattenedToLines(e);
    assert.equal('bulges' in flat, false);
    assert.ok(flat.points.length > 20);
    assert.deepEqual(flat.points[0], flat.points[flat.points.length - 1]);
    assert.ok(Math.max(...samples(e).map((p) => entityDistance(flat, p))) <= 0.01 + 1e-6);
    const b = entityBounds(e),
      fb = entityBounds(flat);
    assert.ok(Math.abs(b.x2 - fb.x2) <= 0.01 && Math.abs(b.y1 - fb.y1) <= 0.01, JSON.stringify(fb));
  }
  assert.equal(
    flattenedToLines({
      type: 'polyline',
      points: [
        [0, 0],
        [1, 0],
      ],
      bulges: [0],
    }),
    null,
  );
});

test('the arc the properties panel describes', () => {
  const slot = {
    type: 'polyline',
    points: [
      [4, 0],
      [26, 0],
      [26, 8],
      [4, 8],
      [4, 0],
    ],
    bulges: [0, 1, 0, 0.5],
  };
  const quarterish = (4 * Math.atan(0.5) * 180) / Math.PI;
  const cases = [
    [null, null, 'two arcs and nothing picked'],
    [{ segment: 1 }, { segment: 1, radius: 4, angleDeg: 180 }],
    [{ segment: 0 }, null, 'a straight segment'],
    [{ segment: 3 }, { segment: 3, radius: (8 * 1.25) / 2, angleDeg: quarterish }],
    // A node: the segment after it, else the one before.
    [{ index: 1 }, { segment: 1, radius: 4, angleDeg: 180 }],
    [{ index: 4 }, { segment: 3, radius: 5, angleDeg: quarterish }],
  ];
  for (const [picked, want, what] of cases) {
    const got = shownArc(slot, picked);
    if (want === null) {
      assert.equal(got, null, what);
      continue;
    }
    assert.equal(got.segment, want.segment, JSON.stringify(picked));
    assert.ok(
      Math.abs(got.radius - want.radius) < 1e-9 && Math.abs(got.angleDeg - want.angleDeg) < 1e-9,
      JSON.stringify(got),
    );
  }
  const single = {
    type: 'polyline',
    points: [
      [0, 0],
      [10, 0],
      [10, 5],
    ],
    bulges: [0, -1],
  };
  assert.deepEqual(shownArc(single), { segment: 1, radius: 2.5, angleDeg: 180 });
  assert.equal(
    shownArc({
      type: 'polyline',
      points: [
        [0, 0],
        [1, 0],
      ],
    }),
    null,
  );
});
