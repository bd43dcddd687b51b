// Transforms of selections: each entity kind under scaling, turning and
// mirroring; handle drags; typed sizes; alignment, distribution, stacking.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import {
  transformedEntity,
  rotation,
  scaling,
  compose,
  placeBox,
  handleScale,
  flipping,
  rotationAbout,
  alignMoves,
  distributeMoves,
  restacked,
  withGroups,
  units,
  newGroupId,
  dragAngle,
  applyPoint,
  regroup,
  withFollowers,
} from '../../../frontend/js/model/transform.js';
import { imageCorners } from '../../../frontend/js/model/document.js';
import {
  boundsOf,
  entityBounds,
  entityDistance,
  polylineSegments,
} from '../../../frontend/js/model/document.js';
import { appendBulgePoints } from '../../../frontend/js/model/bulge.js';
import { distToPolyline } from '../../../frontend/js/model/geometry.js';

const near = (a, b, eps = 1e-6) => Math.abs(a - b) <= eps;
const box = (list) => {
  const b = boundsOf(list);
  return [b.x1, b.y1, b.x2 - b.x1, b.y2 - b.y1].map((v) => Math.round(v * 1e6) / 1e6);
};

test('each kind keeps its own form where the document can hold the result', () => {
  const cases = [
    // Even scale: a circle stays a circle; uneven: an ellipse of the same centre.
    {
      e: { type: 'circle', cx: 10, cy: 10, r: 5 },
      m: scaling(2, 2, 0, 0),
      want: { type: 'circle', cx: 20, cy: 20, r: 10 },
    },
    {
      e: { type: 'circle', cx: 10, cy: 10, r: 5 },
      m: scaling(2, 1, 10, 10),
      want: { type: 'ellipse', cx: 10, cy: 10, rx: 10, ry: 5 },
    },
    {
      e: { type: 'circle', cx: 10, cy: 0, r: 5 },
      m: rotation(37, 0, 0),
      want: { type: 'circle', r: 5 },
    },
    // A quarter turn keeps rectangles and ellipses, swapping their sides.
    {
      e: { type: 'rect', x: 0, y: 0, width: 40, height: 10 },
      m: rotation(90, 0, 0),
      want: { type: 'rect', x: -10, y: 0, width: 10, height: 40 },
    },
    {
      e: { type: 'ellipse', cx: 0, cy: 0, rx: 8, ry: 3 },
      m: rotation(-90, 0, 0),
      want: { type: 'ellipse', cx: 0, cy: 0, rx: 3, ry: 8 },
    },
    // Mirroring a rectangle keeps it a rectangle with a positive size.
    {
      e: { type: 'rect', x: 0, y: 0, width: 40, height: 10 },
      m: scaling(-1, 1, 50, 0),
      want: { type: 'rect', x: 60, y: 0, width: 40, height: 10 },
    },
    {
      e: {
        type: 'line',
        points: [
          [0, 0],
          [10, 0],
        ],
      },
      m: rotation(90, 0, 0),
      want: {
        type: 'line',
        points: [
          [0, 0],
          [0, 10],
        ],
      },
    },
    {
      e: { type: 'line', start: [0, 0], end: [10, 0] },
      m: scaling(1, 1, 0, 0),
      want: { start: [0, 0], end: [10, 0] },
    },
  ];
  for (const c of cases) {
    const out = transformedEntity(c.e, c.m);
    for (const [k, v] of Object.entries(c.want))
      assert.deepEqual(out[k], v, `${JSON.stringify(c.e)} ${k}`);
  }
});

test('an odd angle turns rectangles and ellipses into closed outlines with the exact corners', () => {
  const rect = transformedEntity(
    {
      type: 'rect',
      x: 0,
      y: 0,
      width: 20,
      height: 10,
      color: '#ff0000',
      layer: 'L',
      id: 'ent_00001',
    },
    rotation(30, 0, 0),
  );
  assert.equal(rect.type, 'polyline');
  assert.equal(rect.closed, true);
  assert.deepEqual(
    [rect.color, rect.layer, rect.id, 'x' in rect, 'width' in rect],
    ['#ff0000', 'L', 'ent_00001', false, false],
  );
  assert.equal(rect.points.length, 5);
  assert.deepEqual(rect.points[0], rect.points[4]);
  const c = Math.cos(Math.PI / 6),
    s = Math.sin(Math.PI / 6);
  assert.ok(
    near(rect.points[2][0], 20 * c - 10 * s) && near(rect.points[2][1], 20 * s + 10 * c),
    String(rect.points[2]),
  );
  const ell = transformedEntity(
    { type: 'ellipse', cx: 0, cy: 0, rx: 10, ry: 4 },
    rotation(45, 0, 0),
  );
  assert.equal(ell.type, 'polyline');
  // Every outline point lies on the turned ellipse.
  const back = rotation(-45, 0, 0);
  for (const p of ell.points) {
    const [x, y] = applyPoint(back, p);
    assert.ok(near((x / 10) ** 2 + (y / 4) ** 2, 1, 1e-5), String(p));
  }
});

test('images turn but never stretch: their centre follows, the picture keeps its shape', () => {
  const image = { type: 'image', href: 'data:x', x: 0, y: 0, width: 40, height: 20 };
  assert.deepEqual(
    ['x', 'y', 'width', 'height'].map((k) => transformedEntity(image, rotation(90, 0, 0))[k]),
    [-30, 10, 40, 20],
  );
  assert.equal(transformedEntity(image, rotation(90, 0, 0)).rotation, 90);
  assert.deepEqual(
    ['x', 'y', 'width', 'height'].map((k) => transformedEntity(image, scaling(2, 0.5, 0, 0))[k]),
    [0, 0, 80, 10],
  );
  assert.deepEqual(
    ['x', 'y', 'width', 'height'].map((k) => transformedEntity(image, scaling(-1, 1, 50, 0))[k]),
    [60, 0, 40, 20],
  );
});

test('four quarter turns and two mirrors give back the same numbers', () => {
  const all = [
    { type: 'rect', x: 1.5, y: 2.25, width: 30, height: 12 },
    {
      type: 'polyline',
      points: [
        [0.1, 0.2],
        [10.3, 4.7],
        [3, 9],
      ],
      closed: false,
    },
    { type: 'circle', cx: 3.3, cy: 7.7, r: 2 },
    { type: 'ellipse', cx: 5, cy: 5, rx: 4, ry: 1 },
    { type: 'text', x: 2, y: 10, text: 'Quorlin', size: 5 },
    { type: 'image', href: 'data:x', x: 3, y: 4, width: 40, height: 30 },
    {
      type: 'dimension',
      kind: 'linear',
      p1: [0, 0],
      p2: [30, 0],
      d1: [0, 5],
      d2: [30, 5],
      tx: 15,
      ty: 4,
      text: '30',
      textAngle: 0,
      size: 3.5,
    },
  ];
  for (const e of all) {
    let x = e;
    for (let i = 0; i < 4; i++) x = transformedEntity(x, rotation(90, 12, 7));
    assert.deepEqual(x, e, `turns ${e.type}`);
    const f = flipping(entityBounds(e), true);
    assert.deepEqual(transformedEntity(transformedEntity(e, f), f), e, `mirrors ${e.type}`);
  }
});

test('texts and dimension labels stay upright and measure the new length', () => {
  const text = { type: 'text', x: 0, y: 10, text: 'ABC', size: 10 };
  const b = entityBounds(text);
  const flipped = transformedEntity(text, flipping({ x1: 0, y1: 0, x2: 100, y2: 20 }, true));
  const fb = entityBounds(flipped);
  // Mirrored about x = 50: the box lands on the other side, the letters read left to right.
  assert.ok(
    near(fb.x1, 100 - b.x2) && near(fb.x2, 100 - b.x1) && near(fb.y1, b.y1),
    JSON.stringify(fb),
  );
  assert.equal(flipped.text, 'ABC');
  const dim = {
    type: 'dimension',
    kind: 'linear',
    p1: [0, 0],
    p2: [40, 0],
    d1: [0, 6],
    d2: [40, 6],
    tx: 20,
    ty: 5,
    text: '40',
    textAngle: 0,
    size: 3.5,
  };
  const turned = transformedEntity(dim, rotation(-90, 0, 0));
  assert.equal(
    turned.textAngle,
    90,
    'a label turned a quarter either way reads bottom to top or top to bottom, never upside down',
  );
  const upside = transformedEntity(dim, rotation(180, 20, 0));
  assert.equal(upside.textAngle, 0);
  const scaled = transformedEntity(dim, scaling(0.5, 0.5, 0, 0));
  assert.deepEqual([scaled.text, scaled.d2, scaled.size], ['20', [20, 3], 1.75]);
  // A label the user wrote stays as written.
  assert.equal(transformedEntity({ ...dim, text: 'W' }, scaling(2, 2)).text, 'W');
  const radial = transformedEntity(
    { type: 'dimension', kind: 'radial', center: [0, 0], edge: [5, 0], text: 'R5', tx: 2, ty: 0 },
    scaling(3, 3),
  );
  assert.equal(radial.text, 'R15');
});

test('typed sizes are applied exactly, with and without the ratio lock', () => {
  // A traced horse of 400 x 328 mm made 100 mm wide with the lock on: 100 x 82.
  const horse = [
    {
      type: 'polyline',
      points: [
        [10, 20],
        [410, 20],
        [410, 348],
        [10, 348],
        [10, 20],
      ],
    },
    { type: 'circle', cx: 200, cy: 200, r: 50 },
  ];
  const b = boundsOf(horse);
  const m = placeBox(b, { w: 100 }, true);
  assert.deepEqual(box(horse.map((e) => transformedEntity(e, m))), [10, 20, 100, 82]);
  const free = placeBox(b, { w: 100 }, false);
  assert.deepEqual(box(horse.map((e) => transformedEntity(e, free))), [10, 20, 100, 328]);
  const both = placeBox(b, { x: 10, y: 10, h: 41 }, true);
  assert.deepEqual(box(horse.map((e) => transformedEntity(e, both))), [10, 10, 50, 41]);
  // A flat line has no height to scale: the width alone changes.
  const flat = [
    {
      type: 'line',
      points: [
        [0, 5],
        [20, 5],
      ],
    },
  ];
  assert.deepEqual(
    box(flat.map((e) => transformedEntity(e, placeBox(boundsOf(flat), { w: 50 }, true)))),
    [0, 5, 50, 0],
  );
});

test('handle drags scale from the opposite side, the centre with Alt, evenly with Shift', () => {
  const b = { x1: 0, y1: 0, x2: 40, y2: 20 };
  const table = [
    {
      h: 'se',
      p: [80, 30],
      o: {},
      want: [
        [0, 0],
        [80, 30],
      ],
    },
    {
      h: 'se',
      p: [80, 30],
      o: { keepAspect: true },
      want: [
        [0, 0],
        [80, 40],
      ],
    },
    {
      h: 'nw',
      p: [-40, 10],
      o: {},
      want: [
        [-40, 10],
        [40, 20],
      ],
    },
    {
      h: 'e',
      p: [60, 99],
      o: {},
      want: [
        [0, 0],
        [60, 20],
      ],
    },
    {
      h: 'e',
      p: [60, 99],
      o: { fromCentre: true },
      want: [
        [-20, 0],
        [60, 20],
      ],
    },
    {
      h: 'n',
      p: [5, -20],
      o: { keepAspect: true },
      want: [
        [-20, -20],
        [60, 20],
      ],
    },
    // Dragged past the opposite side: a mirror image.
    {
      h: 'w',
      p: [60, 0],
      o: {},
      want: [
        [40, 0],
        [60, 20],
      ],
    },
  ];
  for (const c of table) {
    const m = handleScale(b, c.h, c.p, c.o);
    const corners = [applyPoint(m, [0, 0]), applyPoint(m, [40, 20])];
    const got = [
      [Math.min(corners[0][0], corners[1][0]), Math.min(corners[0][1], corners[1][1])],
      [Math.max(corners[0][0], corners[1][0]), Math.max(corners[0][1], corners[1][1])],
    ];
    assert.deepEqual(got, c.want, `${c.h} ${JSON.stringify(c.o)}`);
  }
  // A side handle with keep-aspect dragged past the far side mirrors along its own axis only:
  // the corner at the origin goes to `want`, and the other axis is not flipped.
  const mirrors = [
    { h: 'e', p: [-40, 5], want: [0, 0], far: [-40, 20] },
    { h: 'w', p: [80, 5], want: [80, 0], far: [40, 20] },
    { h: 's', p: [5, -20], want: [0, 0], far: [40, -20] },
    { h: 'n', p: [5, 40], want: [0, 40], far: [40, 20] },
  ];
  for (const c of mirrors) {
    const m = handleScale(b, c.h, c.p, { keepAspect: true });
    assert.deepEqual(applyPoint(m, [0, 0]), c.want, `${c.h} origin`);
    assert.deepEqual(applyPoint(m, [40, 20]), c.far, `${c.h} far corner`);
  }
  assert.equal(dragAngle(b, [20, -10], [50, 10]), 90);
  assert.equal(dragAngle(b, [20, -10], [40, -8], 15), 45);
  assert.deepEqual(
    applyPoint(compose(rotationAbout(b, 90), rotationAbout(b, -90)), [3, 4]),
    [3, 4],
  );
});

test('alignment, distribution, groups and stacking', () => {
  const a = { id: 'a', type: 'rect', x: 0, y: 0, width: 10, height: 10 };
  const b = { id: 'b', type: 'rect', x: 30, y: 5, width: 20, height: 10, groupId: 'group_001' };
  const c = { id: 'c', type: 'circle', cx: 100, cy: 50, r: 5, groupId: 'group_001' };
  const d = { id: 'd', type: 'rect', x: 200, y: 0, width: 10, height: 10 };
  const moves = (list) => list.map(([u, dx, dy]) => [u.map((e) => e.id).join(''), dx, dy]);
  assert.deepEqual(moves(alignMoves([a, b, c], { x1: 0, y1: 0, x2: 297, y2: 210 }, 'right')), [
    ['a', 287, 0],
    ['bc', 192, 0],
  ]);
  assert.deepEqual(moves(alignMoves([a, d], boundsOf([a, d]), 'middle')), [
    ['a', 0, 0],
    ['d', 0, 0],
  ]);
  assert.deepEqual(moves(alignMoves([a, d], { x1: 0, y1: 0, x2: 297, y2: 210 }, 'centre')), [
    ['a', 143.5, 0],
    ['d', -56.5, 0],
  ]);
  // Widths 10, 75 (the group), 10 over a span of 210: gaps of 57.5.
  assert.deepEqual(moves(distributeMoves([d, b, c, a], true)), [
    ['a', 0, 0],
    ['bc', 37.5, 0],
    ['d', 0, 0],
  ]);
  assert.deepEqual(distributeMoves([a, d], true), []);
  assert.deepEqual(
    units([a, b, c]).map((u) => u.length),
    [1, 2],
  );
  assert.deepEqual(
    withGroups([a, b, c, d], [c]).map((e) => e.id),
    ['b', 'c'],
  );
  assert.equal(newGroupId([a, b, { groupId: 'group_009' }]), 'group_010');
  // Pasted copies of two groups become two new groups, apart from their originals.
  const copies = regroup(
    [{ groupId: 'group_001' }, { groupId: 'group_001' }, { groupId: 'x' }, {}],
    [a, b, c, d],
  );
  assert.deepEqual(
    copies.map((e) => e.groupId),
    ['group_002', 'group_002', 'group_003', undefined],
  );
  assert.deepEqual(
    restacked([a, b, c, d], [b], true).map((e) => e.id),
    ['a', 'c', 'd', 'b'],
  );
  assert.deepEqual(
    restacked([a, b, c, d], [c, d], false).map((e) => e.id),
    ['c', 'd', 'a', 'b'],
  );
});

// A 30 x 8 slot as two straights and two half circles, and a circle as a closed two-point
// polyline whose closing segment has its own bulge.
const slot = {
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
const ring = {
  type: 'polyline',
  points: [
    [0, 0],
    [10, 0],
  ],
  bulges: [1, 1],
  closed: true,
};

// Farthest any of probes lies from the entity, by the exact distance to its arcs.
function farthest(entity, probes) {
  return Math.max(...probes.map((p) => entityDistance(entity, p)));
}

// Points every 0.2 mm along an arc polyline, exactly on its arcs.
function fineSamples(e) {
  const out = [];
  for (const s of polylineSegments(e))
    out.push(s.a, ...appendBulgePoints(s.a, s.b, s.bulge, 1e-6, []));
  return out;
}

test('moves, turns and even scales keep bulges; mirrors negate them', () => {
  const cases = [
    { name: 'move', m: [1, 0, 0, 1, 5, -3], sign: 1 },
    { name: 'turn', m: rotation(37, 3, 4), sign: 1 },
    { name: 'quarter turn', m: rotation(90, 0, 0), sign: 1 },
    { name: 'even scale', m: scaling(2.5, 2.5, 1, 1), sign: 1 },
    { name: 'mirror left-right', m: flipping(entityBounds(slot), true), sign: -1 },
    { name: 'mirror up-down', m: flipping(entityBounds(slot), false), sign: -1 },
    { name: 'mirror and scale', m: scaling(-2, 2, 0, 0), sign: -1 },
  ];
  for (const c of cases) {
    for (const e of [slot, ring]) {
      const out = transformedEntity(e, c.m);
      assert.equal(out.points.length, e.points.length, `${c.name}: same points`);
      assert.deepEqual(
        out.bulges,
        e.bulges.map((k) => (k === 0 ? 0 : c.sign * k)),
        c.name,
      );
      // The result runs exactly through the mapped arcs.
      const mapped = fineSamples(e).map((p) => applyPoint(c.m, p));
      assert.ok(farthest(out, mapped) < 1e-6, `${c.name}: ${farthest(out, mapped)}`);
    }
  }
  assert.deepEqual(
    transformedEntity(
      transformedEntity(slot, flipping(entityBounds(slot), true)),
      flipping(entityBounds(slot), true),
    ),
    slot,
  );
});

test('an uneven scale refits the arcs within 0.01 mm, still as arcs', () => {
  const cases = [
    { name: 'wide slot', e: slot, m: scaling(2, 1, 0, 0) },
    { name: 'tall slot', e: slot, m: scaling(1, 3, 10, 4) },
    { name: 'ring to ellipse', e: ring, m: scaling(1, 0.5, 0, 0) },
    { name: 'slanted', e: slot, m: [1, 0, 0.5, 1, 0, 0] },
  ];
  for (const c of cases) {
    const out = transformedEntity(c.e, c.m);
    assert.equal(
      out.bulges.length,
      out.points.length - 1,
      `${c.name}: one bulge a segment, closing by its points`,
    );
    assert.ok(out.bulges.filter((k) => k !== 0).length >= 4, `${c.name}: arcs, not chords`);
    assert.ok(out.points.length < 60, `${c.name}: ${out.points.length} points`);
    const mapped = fineSamples(c.e).map((p) => applyPoint(c.m, p));
    assert.ok(
      farthest(out, mapped) <= 0.01,
      `${c.name}: the shape is within 0.01 mm of the result (${farthest(out, mapped)})`,
    );
    const worst = Math.max(...fineSamples(out).map((p) => distToPolyline(p, mapped, false)));
    assert.ok(worst <= 0.01, `${c.name}: the result is within 0.01 mm of the shape (${worst})`);
  }
});

test('a typed width with the ratio lock off refits; with it on the bulges stay', () => {
  const b = entityBounds(slot);
  const uneven = placeBox(b, { w: 60 }, false);
  const even = placeBox(b, { w: 60 }, true);
  const wide = transformedEntity(slot, uneven);
  assert.ok(wide.points.length > slot.points.length, 'uneven: fitted pieces');
  const eb = entityBounds(wide);
  assert.ok(near(eb.x2 - eb.x1, 60, 0.01) && near(eb.y2 - eb.y1, 8, 0.01), JSON.stringify(eb));
  assert.deepEqual(transformedEntity(slot, even).bulges, slot.bulges);
});

test('a grouped picture follows its group only when the whole group is in the list', () => {
  const photo = { id: 'photo', type: 'image', groupId: 'g1' };
  const [a, b] = [
    { id: 'a', type: 'line', groupId: 'g1' },
    { id: 'b', type: 'circle', groupId: 'g1' },
  ];
  const loose = { id: 'loose', type: 'rect' };
  const lonePhoto = { id: 'lone', type: 'image' };
  const other = { id: 'other', type: 'image', groupId: 'g2' };
  const all = [photo, a, b, loose, lonePhoto, other];
  const ids = (list) => withFollowers(all, list).map((e) => e.id);
  const cases = [
    [
      [a, b],
      ['a', 'b', 'photo'],
    ],
    [
      [a, b, loose],
      ['a', 'b', 'loose', 'photo'],
    ],
    [[a], ['a']],
    [
      [b, loose],
      ['b', 'loose'],
    ],
    [[loose], ['loose']],
    [
      [photo, a, b],
      ['photo', 'a', 'b'],
    ],
    [[], []],
  ];
  for (const [list, want] of cases) assert.deepEqual(ids(list), want, list.map((e) => e.id).join());
  // A group of pictures alone has no member to follow.
  assert.deepEqual(withFollowers([other], []), []);
});

test('Shift turns in 15 degree steps, to the nearest step', () => {
  const b = { x1: 0, y1: 0, x2: 40, y2: 20 };
  const top = [20, -10];
  const at = (deg) => [
    20 + 20 * Math.sin((deg * Math.PI) / 180),
    10 - 20 * Math.cos((deg * Math.PI) / 180),
  ];
  const cases = [
    [30, 15, 30],
    [37, 15, 30],
    [38, 15, 45],
    [7, 15, 0],
    [8, 15, 15],
    [-22, 15, -15],
    [-23, 15, -30],
    [37, 0, 37],
  ];
  for (const [deg, step, want] of cases)
    assert.ok(near(dragAngle(b, top, at(deg), step), want), `${deg} by ${step}`);
});

test('a turned picture keeps turning, scaling and moving with its drawing', () => {
  const photo = { type: 'image', href: 'p', x: 0, y: 0, width: 40, height: 20 };
  const rect = { type: 'rect', x: 0, y: 0, width: 40, height: 20 };
  // [matrix, the picture's turn after it]
  const cases = [
    [rotation(30, 0, 0), 30],
    [rotation(-45, 10, 10), -45],
    [compose(rotation(30, 0, 0), scaling(2, 2, 0, 0)), 30],
    [rotation(180, 20, 10), 180],
    [scaling(0.5, 0.5, 0, 0), undefined],
  ];
  for (const [m, turn] of cases) {
    const moved = transformedEntity(photo, m);
    assert.equal(moved.rotation, turn, `${m}`);
    // Its corners land where the same corners of a rectangle of its box land.
    const want = [
      [0, 0],
      [40, 0],
      [40, 20],
      [0, 20],
    ].map((p) => applyPoint(m, p));
    imageCorners(moved).forEach((p, i) =>
      assert.ok(near(p[0], want[i][0]) && near(p[1], want[i][1]), `${m}: corner ${i} ${p}`),
    );
  }
  // Turned twice, it sums the turns; a mirror takes the box the way nearer upright.
  const twice = transformedEntity(transformedEntity(photo, rotation(30, 0, 0)), rotation(15, 0, 0));
  assert.ok(near(twice.rotation, 45));
  const turned = transformedEntity(photo, rotation(30, 20, 10));
  assert.ok(
    near(transformedEntity(turned, flipping({ x1: 0, y1: 0, x2: 40, y2: 20 }, true)).rotation, -30),
  );
  assert.ok(
    near(
      transformedEntity(turned, flipping({ x1: 0, y1: 0, x2: 40, y2: 20 }, false)).rotation,
      -30,
    ),
  );
  // Turned back to level, the member goes.
  assert.equal('rotation' in transformedEntity(turned, rotation(-30, 20, 10)), false);
  const [got, want] = [turned, transformedEntity(rect, rotation(30, 20, 10))].map((e) =>
    Object.values(boundsOf([e])),
  );
  got.forEach((v, i) => assert.ok(near(v, want[i]), `bound ${i}: ${v} ${want[i]}`));
});
