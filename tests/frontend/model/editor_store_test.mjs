// The store's named writes: each changes its field, sends one notice naming what
// changed, and leaves the undo history and the unsaved mark alone unless that is what
// it is for; the view other modules get refuses assignments.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import {
  editor,
  subscribe,
  setDocument,
  setActiveTool,
  setSelectedNode,
  setActiveLayer,
  markDirty,
  markSaved,
  markDiscarded,
  setClipboard,
  setProjectFile,
  toggleGrid,
  setGridStep,
  setSnap,
} from '../../../frontend/js/model/editor.js';

const line = {
  id: 'e1',
  layer: 'layer_01',
  type: 'line',
  points: [
    [0, 0],
    [5, 0],
  ],
};

// A known start: a drawing just opened from a project, the page's settings as on start.
function freshDrawing() {
  setDocument(
    { version: 1, paper: { width: 297, height: 210 }, entities: [{ ...line }] },
    { filename: 'a.tresk', projectName: 'a.tresk' },
  );
  setActiveTool('select');
  setClipboard([]);
  if (!editor.showGrid) toggleGrid();
  setGridStep(0);
  setSnap('grid', true);
  setSnap('end', true);
}

// The fields a write may touch, as plain values to compare.
const FIELDS = [
  'tool',
  'selectedNode',
  'activeLayer',
  'clipboard',
  'showGrid',
  'gridStepMm',
  'snapGrid',
  'snapEnd',
  'dirty',
  'filename',
  'projectName',
  'currentPath',
];
const snapshot = () => Object.fromEntries(FIELDS.map((k) => [k, editor[k]]));

// [name, write, fields it must leave as given, notice, dirty afterwards]
const writes = [
  ['setActiveTool', () => setActiveTool('circle'), { tool: 'circle' }, 'tool', false],
  [
    'setSelectedNode',
    () => setSelectedNode({ entity: line, index: 1 }),
    { selectedNode: { entity: line, index: 1 } },
    'node',
    false,
  ],
  [
    'setSelectedNode to none',
    () => {
      setSelectedNode(null);
    },
    { selectedNode: null },
    'node',
    false,
  ],
  [
    'setActiveLayer',
    () => setActiveLayer('layer_02'),
    { activeLayer: 'layer_02' },
    'layers',
    false,
  ],
  [
    'setClipboard',
    () => setClipboard([{ type: 'circle', cx: 1, cy: 1, r: 1 }]),
    { clipboard: [{ type: 'circle', cx: 1, cy: 1, r: 1 }] },
    'clipboard',
    false,
  ],
  ['toggleGrid', () => toggleGrid(), { showGrid: false }, 'grid', false],
  ['setGridStep', () => setGridStep(2.5), { gridStepMm: 2.5 }, 'grid', false],
  ['setSnap grid', () => setSnap('grid', false), { snapGrid: false, snapEnd: true }, 'snap', false],
  ['setSnap end', () => setSnap('end', false), { snapGrid: true, snapEnd: false }, 'snap', false],
  ['markDirty', () => markDirty(), { dirty: true }, 'file', true],
  [
    'setProjectFile, some places',
    () => setProjectFile({ projectName: 'b.tresk', filename: 'b.tresk' }),
    { projectName: 'b.tresk', filename: 'b.tresk', currentPath: null },
    'file',
    false,
  ],
  [
    'setProjectFile, no project',
    () => setProjectFile({ projectName: null }),
    { projectName: null, filename: 'a.tresk' },
    'file',
    false,
  ],
  [
    'markSaved',
    () => markSaved({ path: '/x/c.tresk', filename: 'c.tresk' }, { projectName: null }),
    { dirty: false, currentPath: '/x/c.tresk', filename: 'c.tresk', projectName: null },
    'file',
    false,
  ],
  [
    'markSaved keeps the project unless told',
    () => markSaved({ filename: 'a.tresk' }),
    { projectName: 'a.tresk' },
    'file',
    false,
  ],
];

test('each named write changes its field, notifies once and records no undo step', () => {
  for (const [name, write, fields, notice, dirty] of writes) {
    freshDrawing();
    assert.equal(editor.showGrid, true, `${name}: starts with the grid shown`);
    const before = snapshot();
    const undoBefore = editor.undoStack.length;
    const docBefore = JSON.stringify(editor.doc);
    const seen = [];
    const stop = subscribe((what) => seen.push(what));
    try {
      write();
    } finally {
      stop();
    }
    for (const [key, value] of Object.entries(fields))
      assert.deepEqual(editor[key], value, `${name}: ${key}`);
    // Nothing else changes.
    for (const key of FIELDS)
      if (!(key in fields) && key !== 'dirty')
        assert.deepEqual(editor[key], before[key], `${name}: ${key} untouched`);
    assert.deepEqual(seen, [notice], `${name}: notices`);
    assert.equal(editor.undoStack.length, undoBefore, `${name}: undo steps`);
    assert.equal(editor.dirty, dirty, `${name}: unsaved mark`);
    assert.equal(JSON.stringify(editor.doc), docBefore, `${name}: document`);
  }
});

test('markDiscarded drops the unsaved mark of an edited drawing with one notice', () => {
  freshDrawing();
  markDirty();
  const seen = [];
  const stop = subscribe((what) => seen.push(what));
  markDiscarded();
  stop();
  assert.equal(editor.dirty, false);
  assert.deepEqual(seen, ['file']);
});

test('toggleGrid and setSnap turn back', () => {
  freshDrawing();
  toggleGrid();
  toggleGrid();
  assert.equal(editor.showGrid, true);
  setSnap('end', false);
  setSnap('end', true);
  assert.equal(editor.snapEnd, true);
  assert.throws(() => setSnap('centre', true));
});

test('the state other modules see cannot be assigned, extended or emptied', () => {
  freshDrawing();
  const faults = [
    [
      'assign',
      () => {
        editor.tool = 'line';
      },
    ],
    [
      'toggle',
      () => {
        editor.showGrid = !editor.showGrid;
      },
    ],
    [
      'count up',
      () => {
        editor.session++;
      },
    ],
    [
      'add to',
      () => {
        editor.gridStepMm += 1;
      },
    ],
    [
      'delete',
      () => {
        delete editor.clipboard;
      },
    ],
    [
      'new field',
      () => {
        editor.extra = 1;
      },
    ],
  ];
  setActiveTool('select');
  if (!editor.showGrid) toggleGrid();
  for (const [name, fault] of faults) assert.throws(fault, TypeError, name);
  assert.equal(editor.tool, 'select');
  assert.equal(editor.showGrid, true);
  assert.ok(!('extra' in editor));
  // Reads go on seeing the live state, the open document included.
  assert.equal(editor.doc.entities[0].id, 'e1');
  assert.deepEqual(Object.keys({ ...editor }).sort(), Object.keys(editor).sort());
  for (const key of [
    ...FIELDS,
    'doc',
    'selection',
    'undoStack',
    'redoStack',
    'session',
    'lastChange',
  ])
    assert.ok(key in editor && editor[key] !== undefined, `${key} readable`);
});
