// Imported drawings merged into the open one: layers by name, ids, placement.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import {
  mergeImported,
  placementShift,
  reachesOutside,
  freeSpot,
} from '../../../frontend/js/files/import_merge.js';
import { newDocument, boundsOf } from '../../../frontend/js/model/document.js';
import { operationLayers } from '../../../frontend/js/model/laser_layers.js';

const open = () => {
  const d = newDocument(operationLayers((op) => op[0].toUpperCase() + op.slice(1)));
  d.entities = [{ id: 'ent_00007', type: 'circle', cx: 5, cy: 5, r: 1, layer: 'layer_01' }];
  return d;
};

const file = {
  layers: [
    { id: 'layer_01', name: 'Outline' },
    { id: 'dxf_layer_01', name: 'Cut' },
    { id: 'dxf_layer_02', name: 'Unused' },
  ],
  entities: [
    {
      id: 'dxf_00001',
      type: 'line',
      points: [
        [100, 200],
        [150, 200],
      ],
      layer: 'dxf_layer_01',
      color: '#00ff00',
    },
    {
      id: 'dxf_00002',
      type: 'rect',
      x: 120,
      y: 180,
      width: 40,
      height: 30,
      layer: 'layer_01',
      groupId: 'g',
    },
    { id: 'dxf_00003', type: 'circle', cx: 130, cy: 190, r: 5, layer: 'nowhere', groupId: 'g' },
  ],
};

test('layers merge by name, new ones are added with free ids, entities get new ids', () => {
  const d = open();
  const added = mergeImported(d, file, { fallbackLayer: 'Engrave' });
  assert.equal(d.entities.length, 4);
  assert.deepEqual(
    added.map((e) => e.id),
    ['ent_00008', 'ent_00009', 'ent_00010'],
  );
  // "Cut" joins the open drawing's Cut layer and takes its colour; "Outline" is new,
  // and since its id is taken it gets a free one; the unused layer is not brought in.
  assert.deepEqual(
    added.map((e) => e.layer),
    ['Cut', 'layer_13', 'Engrave'],
  );
  assert.equal(added[0].color, '#ff0000');
  const outline = d.layers.find((l) => l.id === 'layer_13');
  assert.deepEqual([outline.name, outline.order], ['Outline', 16]);
  assert.ok(!d.layers.some((l) => l.name === 'Unused'));
  assert.equal(added[1].groupId, added[2].groupId);
  assert.notEqual(added[1].groupId, 'g');
  assert.equal(file.entities[0].id, 'dxf_00001', 'the reply is left alone');
});

test('placement: the top-left margin on the sheet, or the file coordinates kept', () => {
  const placed = mergeImported(open(), file);
  const b = boundsOf(placed);
  assert.deepEqual([b.x1, b.y1, b.x2, b.y2], [10, 10, 70, 40]);
  const kept = mergeImported(open(), file, { keepCoordinates: true });
  assert.deepEqual(Object.values(boundsOf(kept)), [100, 180, 160, 210]);
  assert.deepEqual(placementShift({ x1: -5, y1: 3, x2: 0, y2: 4 }, 10), [15, 7]);
  assert.equal(reachesOutside(kept, { x1: 0, y1: 0, x2: 297, y2: 210 }), false);
  assert.equal(reachesOutside(kept, { x1: 0, y1: 0, x2: 297, y2: 200 }), true);
});

test('a file without entities adds nothing and changes nothing', () => {
  const d = open();
  const before = JSON.stringify(d);
  for (const empty of [{ layers: file.layers, entities: [] }, {}, null, { entities: [null, 3] }]) {
    assert.deepEqual(mergeImported(d, empty), []);
    assert.equal(JSON.stringify(d), before);
  }
});

test('free space: the top-left margin when free, else beside or below what is there', () => {
  const sheet = { x1: 0, y1: 0, x2: 297, y2: 210 };
  const box = (x1, y1, x2, y2) => ({ x1, y1, x2, y2 });
  // [occupied, size, expected top-left]
  const cases = [
    [[], [60, 30], [10, 10]],
    [[box(190, 140, 210, 160)], [60, 30], [10, 10]],
    // Right of the first import, at its top.
    [[box(10, 10, 70, 40)], [60, 30], [75, 10]],
    [
      [box(10, 10, 70, 40), box(75, 10, 135, 40)],
      [60, 30],
      [140, 10],
    ],
    // No room to the right on the sheet: below, from the left margin.
    [[box(10, 10, 250, 40)], [60, 30], [10, 45]],
    // Too big for anywhere on the sheet: right of everything.
    [[box(10, 10, 100, 100)], [400, 300], [105, 10]],
    // Content lower down the left edge leaves room above it.
    [[box(10, 100, 100, 150)], [60, 30], [10, 10]],
    // Content in the middle leaves the top-left free.
    [[box(100, 60, 200, 150)], [80, 40], [10, 10]],
  ];
  for (const [occupied, size, want] of cases)
    assert.deepEqual(freeSpot(occupied, size, sheet), want, JSON.stringify(occupied));
  // The placed content overlaps none of the boxes in any case.
  const crowd = [box(10, 10, 100, 60), box(105, 10, 200, 100), box(10, 65, 60, 200)];
  const [x, y] = freeSpot(crowd, [50, 50], sheet);
  for (const b of crowd) assert.ok(x + 50 <= b.x1 || x >= b.x2 || y + 50 <= b.y1 || y >= b.y2);
  assert.deepEqual([x, y], [205, 10]);
});

test('an import goes beside the drawing, on the chosen layer when one is named', () => {
  const d = open();
  d.entities.push({ id: 'ent_00008', type: 'rect', x: 10, y: 10, width: 60, height: 30 });
  const sheet = { x1: 0, y1: 0, x2: 297, y2: 210 };
  const occupied = [{ x1: 10, y1: 10, x2: 70, y2: 40 }];
  const layersBefore = d.layers.length;
  const added = mergeImported(d, file, { occupied, sheet, toLayer: 'Engrave' });
  const b = boundsOf(added);
  assert.deepEqual([b.x1, b.y1, b.x2, b.y2], [75, 10, 135, 40]);
  assert.deepEqual(
    added.map((e) => e.layer),
    ['Engrave', 'Engrave', 'Engrave'],
  );
  assert.equal(d.layers.length, layersBefore, 'no layer of the file added');
  assert.equal(added[0].color, '#000000', 'the chosen layer colours them');
});
