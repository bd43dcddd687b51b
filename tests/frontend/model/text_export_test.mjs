// The export's text choice: outlines by default for texts on laser layers, and the count the
// dialog warns about.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import {
  defaultTextAs,
  liveLaserTexts,
  laserTexts,
} from '../../../frontend/js/model/text_export.js';
import { operationLayers } from '../../../frontend/js/model/laser_layers.js';
import { newDocument } from '../../../frontend/js/model/document.js';

const doc = (entities) => {
  const d = newDocument(operationLayers((op) => op.toUpperCase()));
  d.layers.push({ id: 'notes', name: 'Notes', operation: 'none' });
  d.entities = entities;
  return d;
};

test('texts on cut, engrave and score layers leave as outlines unless told otherwise', () => {
  const cases = [
    { entities: [], textAs: 'text', live: 0 },
    {
      entities: [{ id: 'a', type: 'text', layer: 'Engrave', text: 'Quorlin 木製' }],
      textAs: 'outlines',
      live: 1,
    },
    {
      entities: [
        { id: 'a', type: 'text', layer: 'Cut', text: 'A' },
        { id: 'b', type: 'text', layer: 'Score', text: 'B' },
      ],
      textAs: 'outlines',
      live: 2,
    },
    {
      entities: [{ id: 'a', type: 'text', layer: 'notes', text: 'memo' }],
      textAs: 'text',
      live: 0,
    },
    { entities: [{ id: 'a', type: 'text', layer: 'Cut', text: '' }], textAs: 'text', live: 0 },
    {
      entities: [{ id: 'a', type: 'rect', layer: 'Cut', x: 0, y: 0, width: 1, height: 1 }],
      textAs: 'text',
      live: 0,
    },
  ];
  for (const c of cases) {
    const d = doc(c.entities);
    assert.equal(defaultTextAs(d), c.textAs, JSON.stringify(c.entities));
    assert.equal(laserTexts(d).length, c.live);
    assert.equal(liveLaserTexts(d, 'text'), c.live);
    assert.equal(liveLaserTexts(d, 'outlines'), 0);
    assert.equal(liveLaserTexts(d, 'strokes'), 0);
  }
});
