// Trace and plug-in replies put into a document: layers, entities, the
// reference image, unique ids, and plug-in "document" / "add_entities".
import { test } from 'node:test';
import assert from 'node:assert/strict';
import {
  traceMaterial,
  insertTrace,
  applyPluginReply,
  replyMode,
} from '../../../frontend/js/trace/trace_insert.js';
import { newDocument } from '../../../frontend/js/model/document.js';
import { operationLayers } from '../../../frontend/js/model/laser_layers.js';

const layer = (id, order) => ({
  id,
  name: id,
  visible: true,
  printable: true,
  locked: false,
  group: 'image',
  order,
  scale: 1,
  scaleDrawing: 1,
  scaleReal: 1,
});
const refLayer = { ...layer('image_reference_layer', 97), printable: false, locked: true };
const poly = (id, layerId, pts) => ({
  id,
  type: 'polyline',
  layer: layerId,
  points: pts,
  color: '#000000',
  fill: 'none',
  lineType: 'solid',
  dasharray: '',
  lineWidth: 0.25,
});
const refImage = { data_url: 'data:image/png;base64,AAAA', x: 0, y: 0, width: 64.0, height: 48.0 };

const outlineReply = {
  ok: true,
  layer: layer('image_trace_layer', 99),
  reference_layer: refLayer,
  reference_image: refImage,
  entities: [
    poly('trace_00001', 'image_trace_layer', [
      [0, 0],
      [1, 0],
      [0, 0],
    ]),
    { id: 'trace_00002', type: 'circle', layer: 'image_trace_layer', cx: 5.0, cy: 5.0, r: 2.0 },
  ],
};
const colorReply = {
  ok: true,
  color_mode: true,
  reference_layer: refLayer,
  reference_image: refImage,
  color_layers: [
    {
      color: '#000000',
      layer: layer('image_trace_color_layer_0', 80),
      entities: [
        poly('trace_00001', 'image_trace_color_layer_0', [
          [0, 0],
          [2, 0],
          [0, 0],
        ]),
      ],
    },
    {
      color: '#ff0000',
      layer: layer('image_trace_color_layer_1', 81),
      entities: [
        poly('trace_00001', 'image_trace_color_layer_1', [
          [1, 1],
          [3, 1],
          [1, 1],
        ]),
      ],
    },
  ],
};
const centerlineReply = {
  ok: true,
  centerline_mode: true,
  layer: layer('image_trace_centerline_layer', 99),
  reference_layer: refLayer,
  reference_image: refImage,
  entities: [
    poly('centerline_00001', 'image_trace_centerline_layer', [
      [0, 0],
      [9, 9],
    ]),
  ],
};

test('each reply gives its layers and entities, reference image first', () => {
  const cases = [
    [
      outlineReply,
      'outline',
      ['image_reference_layer', 'image_trace_layer'],
      ['reference_image', 'trace_00001', 'trace_00002'],
    ],
    [
      colorReply,
      'color',
      ['image_reference_layer', 'image_trace_color_layer_0', 'image_trace_color_layer_1'],
      ['reference_image', 'trace_00001', 'trace_00001'],
    ],
    [
      centerlineReply,
      'centerline',
      ['image_reference_layer', 'image_trace_centerline_layer'],
      ['reference_image', 'centerline_00001'],
    ],
  ];
  for (const [reply, mode, layerIds, entityIds] of cases) {
    assert.equal(replyMode(reply), mode);
    const { layers, entities } = traceMaterial(reply);
    assert.deepEqual(
      layers.map((l) => l.id),
      layerIds,
      mode,
    );
    assert.deepEqual(
      entities.map((e) => e.id),
      entityIds,
      mode,
    );
    assert.deepEqual(entities[0], {
      id: 'reference_image',
      type: 'image',
      layer: 'image_reference_layer',
      href: refImage.data_url,
      x: 0,
      y: 0,
      width: 64.0,
      height: 48.0,
    });
  }
});

test('the reference image paints under the traced lines', () => {
  // Outline and centerline layers (99) already lie above the reference layer (97): kept as given.
  for (const reply of [outlineReply, centerlineReply])
    assert.deepEqual(traceMaterial(reply).layers[0], refLayer);
  // Colour layers (80, 81) would lie under it: the reference layer goes just below them.
  const [ref, ...colours] = traceMaterial(colorReply).layers;
  assert.deepEqual(ref, { ...refLayer, order: 79 });
  assert.deepEqual(
    colours.map((l) => l.order),
    [80, 81],
  );
  assert.equal(refLayer.order, 97);
});

test('inserting keeps the reply records and gives every entity its own id', () => {
  const doc = newDocument();
  doc.entities.push(
    poly('trace_00002', 'layer_01', [
      [0, 0],
      [5, 5],
    ]),
  );
  const first = insertTrace(doc, colorReply);
  assert.deepEqual(
    first.map((e) => e.id),
    ['reference_image', 'trace_00001', 'trace_00001_2'],
  );
  assert.deepEqual(first[2].points, [
    [1, 1],
    [3, 1],
    [1, 1],
  ]);
  assert.equal(first[2].layer, 'image_trace_color_layer_1');
  const second = insertTrace(doc, outlineReply);
  assert.deepEqual(
    second.map((e) => e.id),
    ['reference_image_2', 'trace_00001_3', 'trace_00002_2'],
  );
  // Layers already in the document are not added twice; new ones are copied whole.
  assert.deepEqual(
    doc.layers.slice(12).map((l) => l.id),
    [
      'image_reference_layer',
      'image_trace_color_layer_0',
      'image_trace_color_layer_1',
      'image_trace_layer',
    ],
  );
  assert.deepEqual(doc.layers[12], { ...refLayer, order: 79 });
  assert.deepEqual(doc.layers[15], outlineReply.layer);
  assert.notEqual(doc.layers[15], outlineReply.layer);
  assert.equal(new Set(doc.entities.map((e) => e.id)).size, doc.entities.length);
  // The reply itself is untouched.
  assert.equal(colorReply.color_layers[1].entities[0].id, 'trace_00001');
});

test('plug-in replies: document, added entities, or nothing', () => {
  const doc = newDocument();
  doc.entities.push(
    poly('ent_00001', 'layer_01', [
      [0, 0],
      [1, 1],
    ]),
  );
  const added = applyPluginReply(
    doc,
    {
      add_entities: [
        { type: 'circle', cx: 1, cy: 1, r: 1 },
        { id: 'ent_00001', type: 'circle', layer: 'layer_02', cx: 2, cy: 2, r: 1 },
        'junk',
        null,
        {
          id: 'box_00001',
          type: 'polyline',
          layer: 'layer_01',
          points: [
            [0, 0],
            [3, 0],
          ],
        },
      ],
      message: 'done',
    },
    'layer_03',
  );
  assert.deepEqual(
    added.map((e) => [e.id, e.layer]),
    [
      ['ent_00002', 'layer_03'],
      ['ent_00001_2', 'layer_02'],
      ['box_00001', 'layer_01'],
    ],
  );
  assert.equal(doc.entities.length, 4);

  const same = doc;
  const replaced = applyPluginReply(doc, {
    document: {
      layers: [],
      entities: [
        poly('a', 'layer_01', [
          [0, 0],
          [1, 0],
        ]),
      ],
      note: 'kept',
    },
    add_entities: [],
  });
  assert.equal(doc, same);
  assert.deepEqual(replaced, []);
  assert.deepEqual(
    doc.entities.map((e) => e.id),
    ['a'],
  );
  assert.equal(doc.layers.length, 12);
  assert.equal(doc.note, 'kept');

  const before = JSON.stringify(doc);
  assert.deepEqual(applyPluginReply(doc, { message: 'nothing to do' }), []);
  assert.deepEqual(applyPluginReply(doc, { document: [1], add_entities: 'x' }), []);
  assert.equal(JSON.stringify(doc), before);
});

// A plate with a hole and an island in the hole, traced as outlines.
const ring = (id, x, y, s) =>
  poly(id, 'image_trace_layer', [
    [x, y],
    [x + s, y],
    [x + s, y + s],
    [x, y + s],
    [x, y],
  ]);
const plateReply = {
  ...outlineReply,
  entities: [
    ring('trace_00001', 0, 0, 60),
    ring('trace_00002', 10, 10, 40),
    ring('trace_00003', 20, 20, 20),
  ],
};

test('on the laser layers: the output style decides where each traced shape goes', () => {
  const laserDoc = () => newDocument(operationLayers((op) => `op ${op}`));
  // [reply, style, expected (layer, fill) of each non-picture entity, in order]
  const cases = [
    [
      plateReply,
      'stroke',
      [
        ['Cut', 'none'],
        ['Cut', 'none'],
        ['Cut', 'none'],
      ],
    ],
    [
      plateReply,
      'fill',
      [
        ['Engrave', '#000000'],
        ['Engrave', 'none'],
        ['Engrave', '#000000'],
      ],
    ],
    [
      plateReply,
      'cut_and_engrave',
      [
        ['Engrave', '#000000'],
        ['Engrave', 'none'],
        ['Engrave', '#000000'],
        ['Cut', 'none'],
      ],
    ],
    [centerlineReply, 'fill', [['Score', 'none']]],
    // A colour trace keeps its colour layers.
    [
      colorReply,
      'fill',
      [
        ['image_trace_color_layer_0', 'none'],
        ['image_trace_color_layer_1', 'none'],
      ],
    ],
  ];
  for (const [reply, style, want] of cases) {
    const doc = laserDoc();
    const added = insertTrace(doc, reply, { placement: 'operations', style });
    const [picture, ...traced] = added;
    assert.equal(picture.layer, 'image_reference_layer', style);
    assert.deepEqual(
      traced.map((e) => [e.layer, e.fill]),
      want,
      `${replyMode(reply)} ${style}`,
    );
    // Entities on an operation layer take its colour; the cut copy is the outermost outline.
    for (const e of traced.filter((x) => x.layer === 'Cut')) assert.equal(e.color, '#ff0000');
    if (style === 'cut_and_engrave')
      assert.deepEqual(traced[3].points, plateReply.entities[0].points);
    // The trace layer is not added, the picture's layer is; all of it is one group.
    assert.equal(
      doc.layers.some((l) => l.id === 'image_trace_layer'),
      false,
      style,
    );
    assert.ok(doc.layers.some((l) => l.id === 'image_reference_layer'));
    assert.equal(new Set(added.map((e) => e.groupId)).size, 1);
    assert.ok(added[0].groupId);
    assert.equal(new Set(doc.entities.map((e) => e.id)).size, doc.entities.length);
  }
  // The reply's own style counts when none is given; 'traced' keeps the trace layer.
  const styled = insertTrace(
    laserDoc(),
    { ...plateReply, settings: { output_style: 'stroke' } },
    {
      placement: 'operations',
    },
  );
  assert.deepEqual(new Set(styled.slice(1).map((e) => e.layer)), new Set(['Cut']));
  const traced = insertTrace(laserDoc(), plateReply, { placement: 'traced', style: 'stroke' });
  assert.deepEqual(new Set(traced.slice(1).map((e) => e.layer)), new Set(['image_trace_layer']));
});

test('a drawing without the operation layer gets one, named and stacked on top', () => {
  const doc = newDocument();
  const added = insertTrace(doc, plateReply, {
    placement: 'operations',
    style: 'stroke',
    names: (op) => `named ${op}`,
  });
  const cut = doc.layers.find((l) => l.operation === 'cut');
  assert.deepEqual([cut.id, cut.name, cut.order], ['Cut', 'named cut', 13]);
  assert.equal(added[1].layer, 'Cut');
  assert.equal(doc.layers.filter((l) => l.operation).length, 1);
});
