// Entity markup on the canvas matches what the SVG export writes for each kind.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { entityMarkup } from '../../../frontend/js/canvas/render.js';
import { esc } from '../../../frontend/js/ui/html_text.js';

test('entity markup per kind', () => {
  const cases = [
    [
      { type: 'rect', x: 10, y: 20, width: 30.5, height: 40 },
      '<rect x="10" y="20" width="30.5" height="40" stroke="#000000" stroke-width="0.25" fill="none" />',
    ],
    [
      { type: 'circle', cx: 5, cy: 6, r: 2, color: '#ff0000', lineWidth: 0.5, dasharray: '6 3' },
      '<circle cx="5" cy="6" r="2" stroke="#ff0000" stroke-width="0.5" fill="none" stroke-dasharray="6 3" />',
    ],
    [
      { type: 'line', start: [0, 0], end: [3, 4] },
      '<line x1="0" y1="0" x2="3" y2="4" stroke="#000000" stroke-width="0.25" fill="none" />',
    ],
    [
      {
        type: 'line',
        points: [
          [0, 0],
          [1, 1],
          [3, 4],
        ],
      },
      '<line x1="0" y1="0" x2="3" y2="4" stroke="#000000" stroke-width="0.25" fill="none" />',
    ],
    [{ type: 'polyline', points: [[1, 2]] }, ''],
    [
      {
        type: 'polyline',
        points: [
          [1, 2],
          [3, 4, 9],
        ],
      },
      '<polyline points="1,2 3,4" stroke="#000000" stroke-width="0.25" fill="none" />',
    ],
    [
      {
        type: 'fillarea',
        points: [
          [0, 0],
          [4, 0],
          [4, 4],
        ],
      },
      '<polygon points="0,0 4,0 4,4" stroke="#000000" stroke-width="0.25" fill="#dbeafe" fill-opacity="0.65" />',
    ],
    [
      {
        type: 'fillarea',
        points: [
          [0, 0],
          [4, 0],
          [4, 4],
        ],
        fill: '#123456',
      },
      '<polygon points="0,0 4,0 4,4" stroke="#000000" stroke-width="0.25" fill="#123456" fill-opacity="0.65" />',
    ],
    [
      { type: 'text', x: 1, y: 2, text: 'a<b\ny' },
      '<text x="1" y="2" font-size="5" font-family="Arial" fill="#000000" xml:space="preserve"><tspan x="1" dy="0">a&lt;b</tspan><tspan x="1" dy="1.2em">y</tspan></text>',
    ],
    [
      { type: 'image', href: 'data:image/png;base64,AA==', x: 1, y: 2, width: 30, height: 20 },
      '<image href="data:image/png;base64,AA==" x="1" y="2" width="30" height="20" preserveAspectRatio="none" />',
    ],
    [
      { type: 'image', href: 'p.png', x: 1, y: 2, width: 30, height: 20, rotation: -45 },
      '<image href="p.png" x="1" y="2" width="30" height="20" preserveAspectRatio="none" transform="rotate(-45 16 12)" />',
    ],
    [
      {
        type: 'polyline',
        points: [
          [10, 0],
          [7.07, 7.07],
          [0, 10],
        ],
        cornerKind: 'fillet',
        center: [0, 0],
        radius: 10,
        curveKind: 'spline',
      },
      '<polyline points="10,0 7.07,7.07 0,10" stroke="#000000" stroke-width="0.25" fill="none" />',
    ],
    [{ type: 'unknown', x: 1 }, ''],
  ];
  for (const [entity, expected] of cases)
    assert.equal(entityMarkup(entity), expected, JSON.stringify(entity));
});

test('hairlines are widened on screen only up to the minimum', () => {
  assert.match(entityMarkup({ type: 'circle', r: 1, lineWidth: 0.1 }, 0.3), /stroke-width="0.3"/);
  assert.match(entityMarkup({ type: 'circle', r: 1, lineWidth: 0.5 }, 0.3), /stroke-width="0.5"/);
});

test('dimensions: linear lines and arrows, radial line and arrow, rotated label', () => {
  const linear = entityMarkup({
    type: 'dimension',
    kind: 'linear',
    p1: [0, 0],
    p2: [10, 0],
    d1: [0, 5],
    d2: [10, 5],
    tx: 5,
    ty: 4,
    text: '10',
    textAngle: 0,
  });
  assert.equal((linear.match(/<line /g) ?? []).length, 3 + 4);
  assert.match(linear, /text-anchor="middle" transform="rotate\(0 5 4\)">10<\/text>$/);
  const missing = entityMarkup({
    type: 'dimension',
    kind: 'linear',
    p1: [0, 0],
    p2: [10, 0],
    d1: [0, 5],
    text: 'x',
  });
  assert.equal((missing.match(/<line /g) ?? []).length, 0);
  assert.doesNotMatch(missing, /transform=/);
  const radial = entityMarkup({ type: 'dimension', center: [0, 0], edge: [5, 0], text: 'R5' });
  assert.equal((radial.match(/<line /g) ?? []).length, 1 + 2);
});

test('hatch is clipped to its outline', () => {
  const m = entityMarkup(
    {
      type: 'hatch',
      points: [
        [0, 0],
        [10, 0],
        [10, 10],
        [0, 10],
      ],
      hatchAngle: 45,
      hatchSpacing: 5,
    },
    0,
    'clip_7',
  );
  assert.match(
    m,
    /^<defs><clipPath id="clip_7" clipPathUnits="userSpaceOnUse"><polygon points="0,0 10,0 10,10 0,10" \/><\/clipPath><\/defs>/,
  );
  assert.equal((m.match(/<line /g) ?? []).length, 17);
  assert.match(m, /<g clip-path="url\(#clip_7\)">/);
});

test('escaping', () => {
  assert.equal(esc(`<a href="x">&'`), '&lt;a href=&quot;x&quot;&gt;&amp;&#x27;');
});

// Arc polylines are paths as the SVG export writes them (radii in the page's own number text).
test('polylines with arcs are paths of lines and arcs', () => {
  const style = '" stroke="#000000" stroke-width="0.25" fill="none" />';
  const cases = [
    [
      {
        points: [
          [0, 0],
          [10, 0],
        ],
        bulges: [1],
      },
      'M0,0 A5 5 0 0 1 10,0',
    ],
    [
      {
        points: [
          [0, 0],
          [10, 0],
        ],
        bulges: [-1],
      },
      'M0,0 A5 5 0 0 0 10,0',
    ],
    [
      {
        points: [
          [0, 0],
          [10, 0],
        ],
        bulges: [0.5],
      },
      'M0,0 A6.25 6.25 0 0 1 10,0',
    ],
    [
      {
        points: [
          [0, 0],
          [10, 0],
        ],
        bulges: [-0.5],
      },
      'M0,0 A6.25 6.25 0 0 0 10,0',
    ],
    [
      {
        points: [
          [0, 0],
          [10, 0],
        ],
        bulges: [2],
      },
      'M0,0 A6.25 6.25 0 1 1 10,0',
    ],
    [
      {
        points: [
          [0, 0],
          [10, 0],
        ],
        bulges: [-2],
      },
      'M0,0 A6.25 6.25 0 1 0 10,0',
    ],
    [
      {
        points: [
          [0, 0],
          [10, 0],
          [10, 5.5],
        ],
        bulges: [0, 1],
      },
      'M0,0 L10,0 A2.75 2.75 0 0 1 10,5.5',
    ],
    [
      {
        points: [
          [0, 0],
          [10, 0],
        ],
        bulges: [1, 1],
        closed: true,
      },
      'M0,0 A5 5 0 0 1 10,0 A5 5 0 0 1 0,0 Z',
    ],
    [
      {
        points: [
          [0, 0],
          [10, 0],
          [10, 10],
        ],
        bulges: [-1],
        closed: true,
      },
      'M0,0 A5 5 0 0 0 10,0 L10,10 Z',
    ],
    [
      {
        points: [
          [0, 0],
          [10, 0],
          [0, 0],
        ],
        bulges: [1, 1],
      },
      'M0,0 A5 5 0 0 1 10,0 A5 5 0 0 1 0,0 Z',
    ],
    [
      {
        points: [
          [0, 0],
          [10, 0],
          [10, 10],
        ],
        bulges: [1, 'x', null, 1],
      },
      'M0,0 A5 5 0 0 1 10,0 L10,10',
    ],
  ];
  for (const [e, d] of cases)
    assert.equal(
      entityMarkup({ type: 'polyline', ...e }),
      `<path d="${d}${style}`,
      JSON.stringify(e),
    );
  // Without an arc for one of its segments a polyline stays a polyline.
  for (const bulges of [[], [0, 0], [0, 0, 1], ['1', null, true], 7]) {
    assert.equal(
      entityMarkup({
        type: 'polyline',
        points: [
          [0, 0],
          [10, 0],
          [10, 10],
        ],
        bulges,
      }),
      `<polyline points="0,0 10,0 10,10${style}`,
      JSON.stringify(bulges),
    );
  }
});
