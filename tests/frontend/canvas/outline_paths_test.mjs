// The big-drawing canvas's outlines: what path commands a bulged polyline becomes at a level of
// detail (true arcs, or chords where they bow out under half the tolerance) and its box, checked
// against the document's own reading of the same bulges.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { outlineOf, addOutline, outlineBox } from '../../../frontend/js/canvas/outline_paths.js';
import { entityBounds, flattenedPoints } from '../../../frontend/js/model/document.js';

const close = (a, b, eps, what = '') => assert.ok(Math.abs(a - b) <= eps, `${what} ${a} vs ${b}`);

// A path that records its commands, rounded to 1e-9.
function recorder() {
  const calls = [];
  const round = (v) => (typeof v === 'number' ? Math.round(v * 1e9) / 1e9 + 0 : v);
  const path = new Proxy(
    {},
    {
      get:
        (_, name) =>
        (...args) =>
          calls.push([name, ...args.map(round)]),
    },
  );
  return { path, calls };
}

function outline(e) {
  const pts = e.points;
  return outlineOf(e, Float64Array.from(pts.flatMap((p) => [+p[0], +p[1]])));
}

function commands(e, tol = 0) {
  const { path, calls } = recorder();
  addOutline(path, outline(e), tol);
  return calls;
}

const PI = Math.PI;
const q = Math.tan(PI / 8); // a quarter circle's bulge

const slot = {
  type: 'polyline',
  closed: true,
  points: [
    [4, 0],
    [26, 0],
    [26, 8],
    [4, 8],
  ],
  bulges: [0, 1, 0, 1],
};

test('bulged polylines become lines and true arcs', () => {
  const cases = [
    [
      'a slot: two half circles, the closing one back to the first point',
      slot,
      [
        ['moveTo', 4, 0],
        ['lineTo', 26, 0],
        ['arc', 26, 4, 4, -PI / 2, PI / 2, false],
        ['lineTo', 4, 8],
        ['arc', 4, 4, 4, PI / 2, (3 * PI) / 2, false],
        ['closePath'],
      ],
    ],
    [
      'an open polyline: a quarter circle turning against the angles between two lines',
      {
        type: 'polyline',
        points: [
          [0, 0],
          [10, 0],
          [20, 10],
          [20, 20],
        ],
        bulges: [0, -q, 0],
      },
      [
        ['moveTo', 0, 0],
        ['lineTo', 10, 0],
        ['arc', 20, 0, 10, PI, PI / 2, true],
        ['lineTo', 20, 20],
      ],
    ],
    [
      'an open polyline keeps no closing arc although its list holds one',
      {
        type: 'polyline',
        points: [
          [0, 0],
          [10, 0],
          [10, 10],
        ],
        bulges: [0, 0, 1],
      },
      [
        ['moveTo', 0, 0],
        ['lineTo', 10, 0],
        ['lineTo', 10, 10],
      ],
    ],
    [
      'a closed triangle whose closing segment alone is an arc',
      {
        type: 'polyline',
        closed: true,
        points: [
          [0, 0],
          [10, 0],
          [10, 10],
        ],
        bulges: [0, 0, -1],
      },
      [
        ['moveTo', 0, 0],
        ['lineTo', 10, 0],
        ['lineTo', 10, 10],
        ['arc', 5, 5, Math.hypot(5, 5), PI / 4, (-3 * PI) / 4, true],
        ['closePath'],
      ],
    ],
  ];
  for (const [what, e, want] of cases) {
    const got = commands(e);
    assert.equal(got.length, want.length, `${what}: ${JSON.stringify(got)}`);
    got.forEach((call, i) => {
      assert.equal(call[0], want[i][0], what);
      for (let k = 1; k < want[i].length; k++) {
        if (typeof want[i][k] === 'boolean') assert.equal(call[k], want[i][k], what);
        else close(call[k], want[i][k], 1e-9, `${what}, call ${i} argument ${k}`);
      }
    });
  }
});

test('an arc is drawn as its chord where it bows out under half the tolerance', () => {
  // A bulge of 0.1 over a 10 mm chord bows out 0.5 mm.
  const e = {
    type: 'polyline',
    points: [
      [0, 0],
      [10, 0],
      [20, 0],
    ],
    bulges: [0.1, 0],
  };
  const cases = [
    [0, 'arc'],
    [0.5, 'arc'],
    [0.99, 'arc'],
    [1.01, 'lineTo'],
    [4, 'lineTo'],
  ];
  for (const [tol, kind] of cases) assert.equal(commands(e, tol)[1][0], kind, `tolerance ${tol}`);
});

// A few hundred random polylines with random bulges: each arc starts where the pen is and ends
// on the segment's far point, turning the bulge's way, and the box holds the document's.
test('arcs join their segments and the box holds every arc', () => {
  let seed = 7;
  const random = () => {
    seed = (seed * 16807) % 2147483647;
    return seed / 2147483647;
  };
  for (let n = 0; n < 300; n++) {
    const count = 2 + Math.floor(random() * 6);
    const points = Array.from({ length: count }, () => [
      Math.round(random() * 2000) / 100,
      Math.round(random() * 2000) / 100,
    ]);
    const bulges = Array.from({ length: count }, () =>
      random() < 0.5 ? 0 : Math.round((random() * 4 - 2) * 100) / 100,
    );
    const e = { type: 'polyline', points, bulges, closed: random() < 0.5 };
    const sh = outline(e);
    // Polylines whose drawn segments are all straight are plain outlines.
    if (sh.kind !== 'arcs') continue;
    // The document's box of the arcs is that of their dense chords; the outline's box holds it
    // and reaches past it by no more than the largest sagitta (a diameter past half a circle).
    const want = entityBounds(e);
    const dense = flattenedPoints(e, 1e-4);
    close(Math.min(...dense.map((p) => p[0])), want.x1, 1e-3, 'x1 of the chords');
    close(Math.min(...dense.map((p) => p[1])), want.y1, 1e-3, 'y1 of the chords');
    close(Math.max(...dense.map((p) => p[0])), want.x2, 1e-3, 'x2 of the chords');
    close(Math.max(...dense.map((p) => p[1])), want.y2, 1e-3, 'y2 of the chords');
    const box = outlineBox(sh);
    let reach = 0;
    for (let i = 0; i < sh.count; i++) {
      const a = points[i],
        b = points[(i + 1) % count];
      const chord = Math.hypot(b[0] - a[0], b[1] - a[1]),
        k = Math.abs(bulges[i]);
      reach = Math.max(reach, k <= 1 ? (k * chord) / 2 : (chord * (1 + k * k)) / (2 * k));
    }
    for (const [k, inward] of [
      ['x1', 1],
      ['y1', 1],
      ['x2', -1],
      ['y2', -1],
    ]) {
      assert.ok(inward * (want[k] - box[k]) >= -1e-9, `box ${k} ${box[k]} inside ${want[k]}`);
      assert.ok(inward * (want[k] - box[k]) <= reach + 1e-9, `box ${k} ${box[k]} too wide`);
    }
    // Without a tolerance every segment is drawn: the i-th ends on point i + 1 (the closing
    // one on the first point).
    let pen = null,
      segment = 0,
      arcs = 0;
    for (const [name, ...a] of commands(e)) {
      if (name === 'closePath') continue;
      if (name === 'arc') {
        const [cx, cy, r, start, end, ccw] = a;
        close(cx + r * Math.cos(start), pen[0], 1e-6, 'arc starts at the pen');
        close(cy + r * Math.sin(start), pen[1], 1e-6, 'arc starts at the pen');
        assert.equal(ccw, bulges[segment] < 0, 'turns the way of its bulge');
        close(Math.abs(end - start), 4 * Math.atan(Math.abs(bulges[segment])), 1e-9, 'sweep');
        pen = [cx + r * Math.cos(end), cy + r * Math.sin(end)];
        arcs += 1;
      } else {
        pen = a;
      }
      if (name !== 'moveTo') {
        const want = points[(segment + 1) % count];
        close(pen[0], want[0], 1e-6, `segment ${segment} ends on its point`);
        close(pen[1], want[1], 1e-6, `segment ${segment} ends on its point`);
        segment += 1;
      }
    }
    assert.equal(segment, sh.count);
    const bent = bulges.slice(0, sh.count).filter((k) => k !== 0).length;
    assert.equal(arcs, bent, 'one arc a bulged segment');
  }
});
