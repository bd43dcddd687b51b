// Layers as laser operations: colours by layer, own colours, and the copy an export gets.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import {
  operationLayers,
  layerColour,
  layerOperation,
  followLayerColour,
  laserOutputDocument,
  HAIRLINE_MM,
} from '../../../frontend/js/model/laser_layers.js';
import { newDocument } from '../../../frontend/js/model/document.js';

const doc = () => {
  const d = newDocument(operationLayers((op) => op.toUpperCase()));
  d.layers.push({ id: 'pink', name: 'Pink cut', operation: 'cut', color: '#FF00AA' });
  d.entities = [
    {
      id: 'a',
      type: 'rect',
      layer: 'Cut',
      x: 0,
      y: 0,
      width: 10,
      height: 10,
      color: '#123456',
      fill: '#000000',
      lineWidth: 0.5,
    },
    {
      id: 'b',
      type: 'polyline',
      layer: 'Engrave',
      points: [
        [0, 0],
        [5, 0],
        [5, 5],
        [0, 0],
      ],
      color: '#000000',
    },
    {
      id: 'c',
      type: 'polyline',
      layer: 'Engrave',
      points: [
        [0, 0],
        [5, 0],
        [5, 5],
      ],
      color: '#000000',
    },
    {
      id: 'd',
      type: 'circle',
      layer: 'Score',
      cx: 0,
      cy: 0,
      r: 3,
      color: '#00ff00',
      ownColor: true,
    },
    {
      id: 'e',
      type: 'line',
      layer: 'layer_01',
      points: [
        [0, 0],
        [1, 1],
      ],
      color: '#00ff00',
      lineWidth: 0.3,
    },
    { id: 'f', type: 'text', layer: 'Cut', x: 0, y: 0, text: 'T', color: '#000000' },
    { id: 'g', type: 'circle', layer: 'pink', cx: 0, cy: 0, r: 1 },
  ];
  return d;
};

test('a new drawing starts with Cut, Engrave and Score, then the usual twelve', () => {
  const d = newDocument(operationLayers((op) => `name-${op}`));
  assert.deepEqual(
    d.layers
      .slice(0, 4)
      .map((l) => [l.id, l.name, l.order, l.operation ?? 'none', l.color ?? null]),
    [
      ['Cut', 'name-cut', 1, 'cut', '#ff0000'],
      ['Engrave', 'name-engrave', 2, 'engrave', '#000000'],
      ['Score', 'name-score', 3, 'score', '#0000ff'],
      ['layer_01', '外形線', 4, 'none', null],
    ],
  );
  assert.equal(d.layers.length, 15);
  assert.deepEqual(
    d.layers.map((l) => l.order),
    Array.from({ length: 15 }, (_, i) => i + 1),
  );
  // Layers of older files carry no operation: they are "none" and set no colour.
  assert.deepEqual(
    [layerOperation({ id: 'x' }), layerColour({ id: 'x' }), layerOperation({ operation: 'weld' })],
    ['none', null, 'none'],
  );
  assert.equal(
    layerColour({ operation: 'engrave' }),
    '#000000',
    'an operation without a colour uses its usual one',
  );
});

test('entities follow their layer colour unless they have their own', () => {
  const d = doc();
  const [a, , , dd, e, , g] = d.entities.map((x) => followLayerColour(d, { ...x }));
  assert.deepEqual(
    [a.color, dd.color, e.color, g.color],
    ['#ff0000', '#00ff00', '#00ff00', '#ff00aa'],
  );
});

test('the export copy strokes cut and score as hairlines and fills closed engravings', () => {
  const d = doc();
  const before = JSON.stringify(d);
  const out = laserOutputDocument(d);
  assert.equal(JSON.stringify(d), before, 'the open drawing is left alone');
  const by = Object.fromEntries(out.entities.map((x) => [x.id, x]));
  assert.deepEqual([by.a.color, by.a.fill, by.a.lineWidth], ['#ff0000', 'none', HAIRLINE_MM]);
  assert.deepEqual(
    [by.b.fill, by.c.fill],
    ['#000000', undefined],
    'only closed outlines are filled',
  );
  assert.deepEqual([by.d.color, by.d.fill, by.d.lineWidth], ['#00ff00', 'none', HAIRLINE_MM]);
  assert.equal(
    by.e,
    d.entities[4],
    'entities on layers without an operation are passed as they are',
  );
  assert.deepEqual([by.f.color, 'lineWidth' in by.f], ['#ff0000', false]);
  // A layer that names its operation but no colour hands the usual one to the DXF layer table.
  const bare = {
    layers: [
      { id: 's', operation: 'score' },
      { id: 'n', name: 'none' },
    ],
    entities: [],
  };
  assert.deepEqual(laserOutputDocument(bare).layers, [
    { id: 's', operation: 'score', color: '#0000ff' },
    { id: 'n', name: 'none' },
  ]);
  assert.equal(laserOutputDocument(d).layers.find((l) => l.id === 'pink').color, '#ff00aa');
});

test('pictures on layers that are not printed stay out of the export; printed ones go', () => {
  const doc = newDocument(operationLayers((op) => op));
  doc.layers.push(
    { id: 'photo', name: 'photo', visible: true, printable: false, locked: true },
    { id: 'art', name: 'art', visible: true, printable: true },
  );
  doc.entities = [
    { id: 'ref', type: 'image', layer: 'photo', x: 0, y: 0, width: 500, height: 500 },
    { id: 'logo', type: 'image', layer: 'art', x: 0, y: 0, width: 20, height: 20 },
    {
      id: 'note',
      type: 'line',
      layer: 'photo',
      points: [
        [0, 0],
        [1, 1],
      ],
    },
    { id: 'cut', type: 'rect', layer: 'Cut', x: 1, y: 1, width: 5, height: 5 },
  ];
  assert.deepEqual(
    laserOutputDocument(doc).entities.map((e) => e.id),
    ['logo', 'note', 'cut'],
  );
  assert.equal(doc.entities.length, 4, 'the open drawing keeps them');
});
