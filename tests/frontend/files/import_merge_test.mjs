// Imported drawings merged into the open one: layers by name, ids, placement.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import {
  mergeImported,
  placementShift,
  reachesOutside,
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
