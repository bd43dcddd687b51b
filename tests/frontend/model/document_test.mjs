// The editor's document helpers: default layers, bounds, moves, hit distances, ids.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import {
  defaultLayers,
  newDocument,
  entityBounds,
  translateEntity,
  entityDistance,
  nextEntityNumber,
  entityId,
  isEntityEditable,
  isEntityVisible,
  paintOrder,
  paperSize,
  dasharrayFor,
  LINE_TYPES,
  completeDocument,
  closedOutline,
  outlineAround,
  shapeAround,
  countsForExtent,
  isEntityPrinted,
  isBulged,
  flattenedPoints,
} from '../../../frontend/js/model/document.js';

test('twelve default layers', () => {
  const layers = defaultLayers();
  assert.equal(layers.length, 12);
  assert.deepEqual(
    layers.map((l) => l.id),
    Array.from({ length: 12 }, (_, i) => `layer_${String(i + 1).padStart(2, '0')}`),
  );
  assert.equal(layers[0].name, '外形線');
  assert.equal(layers[9].name, 'レイヤー 10');
  assert.deepEqual(
    layers.map((l) => l.group),
    [...Array(10).fill('main'), 'image', 'image'],
  );
  assert.notEqual(defaultLayers()[0], layers[0], 'new records on every call');
  assert.deepEqual(newDocument().paper, {
    size: 'A4',
    orientation: 'landscape',
    width: 297,
    height: 210,
  });
});

test('bounds per kind', () => {
  const cases = [
    [
      { type: 'text', x: 0, y: 10, text: 'AB', size: 5 },
      { x1: 0, y1: 5, x2: 6, y2: 11.25 },
    ],
    [
      { type: 'rect', x: 10, y: 10, width: -4, height: 2 },
      { x1: 6, y1: 10, x2: 10, y2: 12 },
    ],
    [
      { type: 'circle', cx: 1, cy: 1, r: -3 },
      { x1: -2, y1: -2, x2: 4, y2: 4 },
    ],
    [
      { type: 'line', start: [0, 0], end: [3, -4] },
      { x1: 0, y1: -4, x2: 3, y2: 0 },
    ],
    [
      { type: 'dimension', center: [0, 0], edge: [5, 0], tx: 2, ty: -3 },
      { x1: 0, y1: -3, x2: 5, y2: 0 },
    ],
    [{ type: 'polyline', points: [[1]] }, null],
    [{ type: 'widget' }, null],
  ];
  for (const [e, b] of cases) assert.deepEqual(entityBounds(e), b, JSON.stringify(e));
});

test('moving keeps every geometric key in step', () => {
  const e = translateEntity(
    {
      type: 'dimension',
      p1: [0, 0],
      p2: [10, 0],
      d1: [0, 5],
      d2: [10, 5],
      tx: 5,
      ty: 4,
      measureP1: [0.1, 0.2, 7],
      textAngle: 30,
      size: 3,
    },
    0.2,
    -1,
  );
  assert.deepEqual(
    [e.p1, e.d2, e.tx, e.ty, e.measureP1, e.textAngle, e.size],
    [[0.2, -1], [10.2, 4], 5.2, 3, [0.3, -0.8, 7], 30, 3],
  );
  const poly = translateEntity(
    { type: 'polyline', points: [[0, 0], 'x'], center: [1, 1], radius: 2 },
    1,
    1,
  );
  assert.deepEqual([poly.points, poly.center, poly.radius], [[[1, 1], 'x'], [2, 2], 2]);
});

test('hit distances', () => {
  const cases = [
    [{ type: 'rect', x: 0, y: 0, width: 10, height: 10 }, [5, 5], 5],
    [{ type: 'rect', x: 0, y: 0, width: 10, height: 10, fill: '#000000' }, [5, 5], 0],
    [{ type: 'circle', cx: 0, cy: 0, r: 5 }, [8, 0], 3],
    [
      {
        type: 'fillarea',
        points: [
          [0, 0],
          [10, 0],
          [10, 10],
        ],
      },
      [8, 2],
      0,
    ],
    [
      {
        type: 'polyline',
        points: [
          [0, 0],
          [10, 0],
          [10, 10],
        ],
        closed: true,
      },
      [4, 6],
      Math.hypot(1, 1),
    ],
    [
      {
        type: 'line',
        points: [
          [0, 0],
          [10, 0],
        ],
      },
      [5, -2],
      2,
    ],
  ];
  for (const [e, p, d] of cases)
    assert.ok(
      Math.abs(entityDistance(e, p) - d) < 1e-9,
      `${JSON.stringify(e)} ${entityDistance(e, p)}`,
    );
});

test('layers decide visibility, locking and painting order', () => {
  const doc = completeDocument({
    layers: [
      { id: 'a', order: 2 },
      { id: 'b', order: 1, locked: true },
      { id: 'c', order: 3, visible: false },
    ],
    entities: [
      { id: '1', layer: 'a' },
      { id: '2', layer: 'b' },
      { id: '3', layer: 'c' },
      { id: '4', layer: 'zz' },
    ],
  });
  const [ea, eb, ec, ez] = doc.entities;
  assert.deepEqual(
    [ea, eb, ec, ez].map((e) => isEntityVisible(doc, e)),
    [true, true, false, true],
  );
  assert.deepEqual(
    [ea, eb, ec, ez].map((e) => isEntityEditable(doc, e)),
    [true, false, false, true],
  );
  assert.deepEqual(
    paintOrder(doc).map((e) => e.id),
    ['4', '2', '1', '3'],
  );
  // Malformed records don't stop the drawing from showing.
  const odd = completeDocument({
    layers: [null, { id: 'a' }],
    entities: [null, 3, { id: '1', layer: 'a', type: 'circle', r: 'x' }],
  });
  assert.deepEqual(
    paintOrder(odd).map((e) => e.id),
    ['1'],
  );
  assert.deepEqual(entityBounds(odd.entities[0]), { x1: 0, y1: 0, x2: 0, y2: 0 });
});

test('ids, sheets and line types', () => {
  assert.equal(
    nextEntityNumber({ entities: [{ id: 'ent_00009' }, { id: 'svg_00100' }, { id: 'ent_x' }] }),
    10,
  );
  assert.equal(entityId(123456), 'ent_123456');
  assert.deepEqual(paperSize('a3', 'LANDSCAPE'), [420, 297]);
  assert.deepEqual(paperSize(null, null), [210, 297]);
  assert.deepEqual(
    LINE_TYPES.map((t) => t.name),
    ['solid', 'construction', 'center1', 'center2', 'dot', 'dash'],
  );
  assert.equal(dasharrayFor('solid'), '');
  assert.equal(new Set(LINE_TYPES.map((t) => t.dasharray)).size, 6);
});

test('closed outlines and the innermost one around a point', () => {
  const cases = [
    [
      { type: 'rect', x: 10, y: 10, width: -4, height: 2 },
      [
        [6, 10],
        [10, 10],
        [10, 12],
        [6, 12],
      ],
    ],
    [
      {
        type: 'polyline',
        points: [
          [0, 0],
          [4, 0],
          [4, 4],
          [0, 0],
        ],
      },
      [
        [0, 0],
        [4, 0],
        [4, 4],
      ],
    ],
    [
      {
        type: 'polyline',
        points: [
          [0, 0],
          [4, 0],
          [4, 4],
        ],
        closed: true,
      },
      [
        [0, 0],
        [4, 0],
        [4, 4],
      ],
    ],
    [
      {
        type: 'polyline',
        points: [
          [0, 0],
          [4, 0],
          [4, 4],
        ],
      },
      null,
    ],
    [
      {
        type: 'line',
        points: [
          [0, 0],
          [4, 0],
        ],
      },
      null,
    ],
    [{ type: 'circle', cx: 0, cy: 0, r: 0 }, null],
  ];
  for (const [e, ring] of cases) assert.deepEqual(closedOutline(e), ring, JSON.stringify(e));
  const circle = closedOutline({ type: 'circle', cx: 5, cy: 5, r: 2 });
  assert.equal(circle.length, 72);
  assert.ok(circle.every(([x, y]) => Math.abs(Math.hypot(x - 5, y - 5) - 2) < 1e-6));
  const plate = { type: 'rect', x: 0, y: 0, width: 100, height: 60 };
  const hole = { type: 'circle', cx: 50, cy: 30, r: 8 };
  assert.equal(outlineAround([plate, hole], [50, 30]).length, 72, 'the hole, not the plate');
  assert.equal(outlineAround([plate, hole], [10, 10]).length, 4);
  assert.equal(outlineAround([plate, hole], [200, 10]), null);
});

// A 30 x 8 slot (half circles of radius 4 at both ends, bulging outwards) and a circle of
// diameter 10 as a closed two-point polyline with a closing arc.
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

test('bounds of arc polylines take in their arcs', () => {
  const cases = [
    [slot, { x1: 0, y1: 0, x2: 30, y2: 8 }],
    [ring, { x1: 0, y1: -5, x2: 10, y2: 5 }],
    // Only the first half: the closing arc belongs to closed polylines alone.
    [
      { ...ring, closed: false },
      { x1: 0, y1: -5, x2: 10, y2: 0 },
    ],
    // A shorter list leaves the rest straight; a zero list is the plain polyline.
    [
      {
        type: 'polyline',
        points: [
          [0, 0],
          [10, 0],
          [10, 10],
        ],
        bulges: [1],
      },
      { x1: 0, y1: -5, x2: 10, y2: 10 },
    ],
    [
      {
        type: 'polyline',
        points: [
          [0, 0],
          [10, 0],
        ],
        bulges: [0],
      },
      { x1: 0, y1: 0, x2: 10, y2: 0 },
    ],
  ];
  for (const [e, want] of cases) {
    const b = entityBounds(e);
    for (const k of ['x1', 'y1', 'x2', 'y2'])
      assert.ok(Math.abs(b[k] - want[k]) < 1e-9, `${JSON.stringify(e)} ${k} ${b[k]}`);
  }
  assert.equal(isBulged(slot), true);
  assert.equal(
    isBulged({
      type: 'polyline',
      points: [
        [0, 0],
        [1, 0],
      ],
      bulges: [0, '1'],
    }),
    false,
  );
});

test('hit distances to arcs are exact', () => {
  const cases = [
    // The slot's round end: 1 mm outside, 1 mm inside, and on it.
    [slot, [31, 4], 1],
    [slot, [29, 4], 1],
    [slot, [26 + 4 * Math.SQRT1_2, 4 + 4 * Math.SQRT1_2], 0],
    // The chord of an arc is not on the outline: the arc is 4 mm away there.
    [slot, [26, 4], 4],
    [ring, [5, 0], 5],
    [ring, [5, -6], 1],
    [ring, [5, 6], 1],
  ];
  for (const [e, p, want] of cases)
    assert.ok(Math.abs(entityDistance(e, p) - want) < 1e-9, `${p}: ${entityDistance(e, p)}`);
});

test('a closed arc polyline is an outline with round ends', () => {
  const ringPoints = closedOutline(slot);
  const xs = ringPoints.map((p) => p[0]);
  assert.ok(
    Math.abs(Math.min(...xs)) < 0.011 && Math.abs(Math.max(...xs) - 30) < 0.011,
    `${Math.min(...xs)} ${Math.max(...xs)}`,
  );
  assert.ok(outlineAround([slot], [28.5, 4]), 'inside the round end');
  assert.ok(flattenedPoints(ring, 0.01).length > 20);
});

test('a point inside closed shapes picks the smallest; open paths and outside points none', () => {
  const plate = { id: 'plate', type: 'rect', x: 0, y: 0, width: 100, height: 60 };
  const hole = { id: 'hole', type: 'circle', cx: 50, cy: 30, r: 8 };
  const oval = { id: 'oval', type: 'ellipse', cx: 80, cy: 30, rx: 10, ry: 5 };
  const tri = {
    id: 'tri',
    type: 'polyline',
    points: [
      [10, 10],
      [30, 10],
      [10, 30],
      [10, 10],
    ],
  };
  const hook = {
    id: 'hook',
    type: 'polyline',
    points: [
      [60, 50],
      [70, 50],
      [70, 58],
    ],
  };
  const twin = { id: 'twin', type: 'rect', x: 0, y: 0, width: 100, height: 60 };
  const all = [plate, hole, oval, tri, hook, slot];
  const cases = [
    [all, [50, 30], 'hole'],
    [all, [50, 45], 'plate'],
    [all, [81, 31], 'oval'],
    [all, [12, 12], 'tri'],
    [all, [25, 25], 'plate'],
    [all, [69, 51], 'plate'],
    [[hook], [69, 51], null],
    [all, [150, 30], null],
    [all, [28.5, 4], 'slot'],
    [all, [35, 4], 'plate'],
    [[slot], [28.5, 4], 'slot'],
    [[plate, twin], [5, 5], 'twin'],
  ];
  slot.id = 'slot';
  for (const [list, p, want] of cases) assert.equal(shapeAround(list, p)?.id ?? null, want, `${p}`);
});

test('the extent leaves out pictures on layers that are not printed, and hidden entities', () => {
  const doc = newDocument();
  doc.layers.push(
    { id: 'ref', visible: true, printable: false, locked: true },
    { id: 'off', visible: false, printable: true },
  );
  const cases = [
    [{ type: 'image', layer: 'ref' }, false, false],
    [{ type: 'line', layer: 'ref' }, true, false],
    [{ type: 'image', layer: 'layer_01' }, true, true],
    [{ type: 'image', layer: 'off' }, false, false],
    [{ type: 'rect', layer: 'off' }, false, false],
    [{ type: 'image', layer: 'nowhere' }, true, true],
  ];
  for (const [e, counts, printed] of cases) {
    assert.equal(countsForExtent(doc, e), counts, JSON.stringify(e));
    assert.equal(isEntityPrinted(doc, e), printed, JSON.stringify(e));
  }
});
