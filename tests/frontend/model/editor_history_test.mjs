// Undo and redo by recorded steps: every kind of change comes back exactly,
// untouched entities keep their identity, and one edit in a big drawing is a
// step of one entity rather than a copy of the drawing.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import {
  editor,
  setDocument,
  change,
  undo,
  redo,
  beginChange,
  commit,
  editEntities,
  addEntities,
  removeEntities,
  setEntityOrder,
  editDocument,
  setSelection,
} from '../../../frontend/js/model/editor.js';

const text = () => JSON.stringify(editor.doc);

function drawing(count = 4) {
  const entities = [];
  for (let i = 0; i < count; i++)
    entities.push({
      id: `e${i + 1}`,
      layer: 'layer_01',
      type: 'polyline',
      points: [
        [i, 0],
        [i + 1, 2],
        [i, 4],
      ],
      color: '#000000',
    });
  setDocument({ version: 1, paper: { width: 297, height: 210 }, entities });
}

const cases = [
  [
    'point moved in place',
    (doc) => {
      doc.entities[1].points[1][0] = 9;
    },
  ],
  [
    'field added and removed',
    (doc) => {
      doc.entities[0].dasharray = '2 1';
      delete doc.entities[2].color;
    },
  ],
  [
    'entity added',
    (doc) => {
      doc.entities.push({ id: 'e9', layer: 'layer_01', type: 'circle', cx: 1, cy: 1, r: 2 });
    },
  ],
  [
    'entities removed',
    (doc) => {
      doc.entities.splice(1, 2);
    },
  ],
  [
    'order changed',
    (doc) => {
      doc.entities.reverse();
    },
  ],
  [
    'entity replaced by a new object',
    (doc) => {
      doc.entities[3] = {
        ...doc.entities[3],
        points: [
          [0, 0],
          [5, 5],
        ],
      };
    },
  ],
  [
    'layer renamed and paper resized',
    (doc) => {
      doc.layers[0].name = 'Cut';
      doc.paper.width = 500;
    },
  ],
  [
    'several at once',
    (doc) => {
      doc.entities[0].points.push([7, 7]);
      doc.entities.shift();
      doc.layers[1].visible = false;
    },
  ],
];

test('each kind of change undoes and redoes exactly', () => {
  for (const [name, edit] of cases) {
    drawing();
    const before = text();
    const kept = editor.doc.entities.slice();
    change(edit);
    const after = text();
    assert.notEqual(after, before, name);
    undo();
    assert.equal(text(), before, `${name}: undo`);
    // Entities are the same objects again, so the selection and other references stay valid.
    assert.ok(
      editor.doc.entities.every((e, i) => e === kept[i]),
      `${name}: identity`,
    );
    redo();
    assert.equal(text(), after, `${name}: redo`);
    undo();
    assert.equal(text(), before, `${name}: undo again`);
  }
});

test('a chain of steps unwinds in order, and the selection comes back', () => {
  drawing();
  const states = [text()];
  setSelection([editor.doc.entities[0]]);
  change((doc) => {
    doc.entities[0].points[0][1] = 3;
  });
  states.push(text());
  const drag = beginChange();
  editor.doc.entities[2].points[2][0] += 1;
  editor.doc.entities[2].points[2][0] += 1;
  commit(drag);
  states.push(text());
  change((doc) => {
    doc.entities.pop();
  });
  states.push(text());
  for (let i = states.length - 2; i >= 0; i--) {
    undo();
    assert.equal(text(), states[i]);
  }
  assert.deepEqual(
    [...editor.selection].map((e) => e.id),
    ['e1'],
  );
  for (let i = 1; i < states.length; i++) {
    redo();
    assert.equal(text(), states[i]);
  }
});

test('a change made outside change() is its own step and is not lost by undo', () => {
  drawing();
  const first = text();
  change((doc) => {
    doc.entities[0].color = '#ff0000';
  });
  const second = text();
  editor.doc.entities[1].color = '#00ff00';
  const stray = text();
  undo();
  assert.equal(text(), second);
  undo();
  assert.equal(text(), first);
  redo();
  redo();
  assert.equal(text(), stray);
});

test('one edit in a big drawing records one entity, not the drawing', () => {
  drawing(20000);
  change((doc) => {
    doc.entities[12345].points[0][0] = -1;
  });
  const step = editor.undoStack.at(-1);
  assert.equal(step.changed.length, 1);
  assert.equal(step.listBefore, null);
  assert.equal(step.restBefore, null);
  change((doc) => {
    doc.layers[0].name = 'x';
  });
  assert.equal(editor.undoStack.at(-1).changed.length, 0);
});

// The store's writes name what they touch; their steps come from that alone.
const writes = [
  [
    'entities edited in place',
    () => {
      const [a, b] = editor.doc.entities;
      editEntities([a, b], () => {
        a.points[0][0] = 8;
        b.dasharray = '1 1';
        delete b.color;
      });
    },
  ],
  [
    'entities added',
    () =>
      addEntities([
        { type: 'circle', cx: 1, cy: 1, r: 2 },
        {
          type: 'line',
          points: [
            [0, 0],
            [1, 1],
          ],
        },
      ]),
  ],
  ['entities removed', () => removeEntities([editor.doc.entities[1], editor.doc.entities[3]])],
  ['order changed', () => setEntityOrder([...editor.doc.entities].reverse())],
  [
    'layers and paper',
    () =>
      editDocument((doc) => {
        doc.layers[0].name = 'Cut';
        doc.paper.width = 500;
      }),
  ],
  [
    'layer added with entities',
    () =>
      editDocument((doc) => {
        doc.layers.push({ id: 'layer_09', name: 'Trace', visible: true });
        doc.entities.push({
          id: 'e20',
          layer: 'layer_09',
          type: 'polyline',
          points: [
            [0, 0],
            [3, 3],
          ],
        });
      }),
  ],
  [
    'layer recoloured with its entities',
    () =>
      editDocument(
        (doc) => {
          doc.layers[0].color = '#ff0000';
          for (const e of doc.entities) e.color = '#ff0000';
        },
        { entities: editor.doc.entities },
      ),
  ],
  [
    'drag ended with what it moved',
    () => {
      const before = beginChange();
      const e = editor.doc.entities[2];
      for (const p of e.points) p[1] += 5;
      commit(before, { entities: [e] });
    },
  ],
];

test('each store write undoes and redoes exactly', () => {
  for (const [name, write] of writes) {
    drawing();
    const before = text();
    const kept = editor.doc.entities.slice();
    write();
    const after = text();
    assert.notEqual(after, before, name);
    assert.equal(editor.undoStack.length, 1, name);
    undo();
    assert.equal(text(), before, `${name}: undo`);
    assert.ok(
      editor.doc.entities.every((e, i) => e === kept[i]),
      `${name}: identity`,
    );
    redo();
    assert.equal(text(), after, `${name}: redo`);
    undo();
    assert.equal(text(), before, `${name}: undo again`);
  }
});

test('undo keeps a change made directly to an entity it writes back as its own step', () => {
  drawing();
  const first = text();
  const e = editor.doc.entities[0];
  editEntities([e], () => {
    e.points[0][0] = 5;
  });
  const second = text();
  e.color = '#00ff00';
  const stray = text();
  undo();
  assert.equal(text(), second);
  undo();
  assert.equal(text(), first);
  redo();
  redo();
  assert.equal(text(), stray);
});

test('a named write in a big drawing records the entity it names and undoes it', () => {
  drawing(20000);
  const before = text();
  const e = editor.doc.entities[12345];
  editEntities([e], () => {
    e.points[0][0] = -1;
  });
  const step = editor.undoStack.at(-1);
  assert.deepEqual(
    step.changed.map(([x]) => x),
    [e],
  );
  assert.equal(step.listBefore, null);
  assert.deepEqual(editor.lastChange, { entities: [e], whole: false, removed: null });
  undo();
  assert.equal(text(), before);
});

test('what a step did is described for redrawing: in place, entities taken out, or the whole', () => {
  drawing(6);
  const [, b, c] = editor.doc.entities;
  const described = () => ({
    ...editor.lastChange,
    entities: editor.lastChange.entities.map((e) => e.id),
    removed: editor.lastChange.removed?.map((e) => e.id) ?? null,
  });
  removeEntities([b, c]);
  assert.deepEqual(described(), { entities: [], whole: true, removed: ['e2', 'e3'] });
  undo();
  assert.deepEqual(described(), { entities: [], whole: true, removed: null });
  redo();
  assert.deepEqual(described(), { entities: [], whole: true, removed: ['e2', 'e3'] });
  // Taken out and reordered, taken out with the layers changed, moved to another layer: the whole.
  setEntityOrder(editor.doc.entities.slice(1).reverse());
  assert.deepEqual(described(), { entities: [], whole: true, removed: null });
  editDocument((doc) => {
    doc.entities.pop();
    doc.layers[0].name = 'x';
  });
  assert.deepEqual(described(), { entities: [], whole: true, removed: null });
  const first = editor.doc.entities[0];
  editEntities([first], () => {
    first.layer = 'layer_02';
  });
  assert.deepEqual(described(), { entities: ['e6'], whole: true, removed: null });
});

test('a new edit after an undo clears the redo steps', () => {
  drawing();
  change((doc) => {
    doc.entities[0].color = '#ff0000';
  });
  undo();
  assert.equal(editor.redoStack.length, 1);
  change((doc) => {
    doc.entities[1].color = '#00ff00';
  });
  const after = text();
  assert.equal(editor.redoStack.length, 0);
  redo();
  assert.equal(text(), after);
});

test('the history keeps the last 200 steps', () => {
  drawing();
  const states = [text()];
  for (let i = 1; i <= 201; i++) {
    change((doc) => {
      doc.entities[0].points[0][0] = i;
    });
    states.push(text());
  }
  assert.equal(editor.undoStack.length, 200);
  for (let i = 0; i < 200; i++) undo();
  // The oldest step was dropped: 200 undos reach the state after the first edit, no further.
  assert.equal(text(), states[1]);
  undo();
  assert.equal(text(), states[1]);
});
