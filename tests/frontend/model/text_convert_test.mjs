// Texts replaced by the service's paths: placed at the text, on its layer and colour, grouped,
// in the text's place in the drawing order.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import {
  replaceTextsWithPaths,
  textOutlineRequest,
  isConvertibleText,
} from '../../../frontend/js/model/text_convert.js';
import { newDocument } from '../../../frontend/js/model/document.js';

// Two paths as the service gives them for a text of size 10: baseline from (0, 10).
const reply = () => [
  {
    id: 'text_00001',
    type: 'polyline',
    points: [
      [1, 10],
      [2, 3],
      [3, 10],
      [1, 10],
    ],
    sourceType: 'text_outline',
    fill: 'none',
  },
  {
    id: 'text_00002',
    type: 'polyline',
    points: [
      [4, 10],
      [5, 3],
    ],
    bulges: [0.5],
    sourceType: 'text_outline',
    fill: 'none',
  },
];

test('texts become grouped paths where they stood, the rest untouched', () => {
  const d = newDocument([{ id: 'engrave', name: 'Engrave', operation: 'engrave' }]);
  const a = { id: 'ent_00001', type: 'rect', layer: 'engrave', x: 0, y: 0, width: 1, height: 1 };
  const t1 = {
    id: 'ent_00002',
    type: 'text',
    layer: 'engrave',
    x: 100,
    y: 50,
    size: 10,
    text: 'A',
    color: '#ff0000',
  };
  const t2 = { id: 'ent_00003', type: 'text', layer: 'engrave', x: 0, y: 20, size: 10, text: 'B' };
  const b = { id: 'ent_00004', type: 'circle', layer: 'engrave', cx: 0, cy: 0, r: 1 };
  d.entities = [a, t1, t2, b];
  const created = replaceTextsWithPaths(
    d,
    new Map([
      [t1, reply()],
      [t2, reply()],
    ]),
  );
  assert.equal(created.length, 4);
  assert.deepEqual(
    d.entities.map((e) => e.id),
    ['ent_00001', 'ent_00005', 'ent_00006', 'ent_00007', 'ent_00008', 'ent_00004'],
  );
  const cases = [
    { e: d.entities[1], first: [101, 50], color: '#ff0000' },
    { e: d.entities[2], first: [104, 50], color: '#ff0000' },
    { e: d.entities[3], first: [1, 20], color: '#000000' },
  ];
  for (const c of cases) {
    assert.deepEqual(c.e.points[0], c.first);
    assert.equal(c.e.color, c.color);
    assert.equal(c.e.layer, 'engrave');
  }
  assert.deepEqual(d.entities[2].bulges, [0.5]);
  assert.equal(d.entities[1].groupId, d.entities[2].groupId);
  assert.notEqual(d.entities[1].groupId, d.entities[3].groupId);
  assert.ok(!d.entities.some((e) => e.type === 'text'));
});

test('the request carries the export defaults, and blank texts are not converted', () => {
  assert.deepEqual(textOutlineRequest({ type: 'text', text: 'x' }, 'strokes'), {
    text: 'x',
    font: 'Arial',
    size_mm: 5,
    mode: 'strokes',
  });
  assert.deepEqual(
    textOutlineRequest({ type: 'text', text: 'x', font: 'IPAGothic', size: '8' }, 'outlines'),
    { text: 'x', font: 'IPAGothic', size_mm: 8, mode: 'outlines' },
  );
  // The alignment travels when it is not the default; an unknown word is not sent.
  for (const [align, sent] of [
    ['center', 'center'],
    ['right', 'right'],
    ['left', undefined],
    ['middle', undefined],
    [undefined, undefined],
  ]) {
    assert.equal(textOutlineRequest({ type: 'text', text: 'x', align }, 'outlines').align, sent);
  }
  assert.equal(isConvertibleText({ type: 'text', text: '  ' }), false);
  assert.equal(isConvertibleText({ type: 'text', text: 'a' }), true);
  assert.equal(isConvertibleText({ type: 'dimension', text: 'a' }), false);
});
