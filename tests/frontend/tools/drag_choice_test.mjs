// The kind of drag a press on the canvas starts, from the tool, the buttons and keys
// held and what lies under the pointer; and which presses let go of a picked node.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { chooseDrag, dropsNode } from '../../../frontend/js/tools/drag_choice.js';

const NODE = { index: 2 },
  MIDDLE = { segment: 1 },
  GRIP = { index: null },
  ENTITY = { type: 'line' };

// What lies under the pointer as the dispatcher's lookups, noting which were asked.
function underOf({ grip = null, handle = null, hit = null }, asked) {
  const ask = (name, value) => () => {
    asked.push(name);
    return value;
  };
  return { grip: ask('grip', grip), handle: ask('handle', handle), hit: ask('hit', hit) };
}

const left = { button: 0, spaceHeld: false, picking: false, drawing: false, shift: false };

test('a press starts the drag of the tool, the keys and what lies under the pointer', () => {
  const cases = [
    // [what, press, under, kind]
    ['middle button over an entity', { button: 1 }, { hit: ENTITY }, 'pan'],
    ['middle button with a drawing tool', { button: 1, drawing: true }, {}, 'pan'],
    ['left with Space held', { spaceHeld: true }, { hit: ENTITY }, 'pan'],
    ['left with Space held during a range pick', { spaceHeld: true, picking: true }, {}, 'pan'],
    ['right button', { button: 2 }, { hit: ENTITY }, null],
    ['right button with Space held', { button: 2, spaceHeld: true }, {}, null],
    ['range pick over an entity', { picking: true }, { hit: ENTITY, grip: NODE }, 'pick'],
    // A tool chosen during a range pick leaves the pick on.
    ['range pick with a drawing tool', { picking: true, drawing: true }, {}, 'pick'],
    ['drawing tool over a node', { drawing: true }, { grip: NODE, hit: ENTITY }, 'draw'],
    ['drawing tool with Shift', { drawing: true, shift: true }, {}, 'draw'],
    ['polyline node', {}, { grip: NODE, handle: 'se', hit: ENTITY }, 'node'],
    [
      'polyline node with Shift, on a handle',
      { shift: true },
      { grip: NODE, handle: 'se', hit: ENTITY },
      'scale',
    ],
    ['polyline node with Shift', { shift: true }, { grip: NODE, hit: ENTITY }, 'toggle'],
    // A segment's middle handle on a side handle of the box (a rectangle's side) bends the side.
    ['middle handle on a side handle', {}, { grip: MIDDLE, handle: 'e', hit: ENTITY }, 'node'],
    ['corner handle over a grip', {}, { grip: GRIP, handle: 'nw', hit: ENTITY }, 'scale'],
    ['side handle', {}, { handle: 'e' }, 'scale'],
    ['rotate handle', {}, { handle: 'rotate', hit: ENTITY }, 'rotate'],
    ['rotate handle with Shift', { shift: true }, { handle: 'rotate' }, 'rotate'],
    ['grip that is no node', {}, { grip: GRIP, hit: ENTITY }, 'grip'],
    ['grip with Shift off any entity', { shift: true }, { grip: GRIP }, 'box'],
    ['entity', {}, { hit: ENTITY }, 'move'],
    ['entity with Shift', { shift: true }, { hit: ENTITY }, 'toggle'],
    ['empty canvas', {}, {}, 'box'],
    ['empty canvas with Shift', { shift: true }, {}, 'box'],
  ];
  for (const [what, press, under, kind] of cases) {
    assert.equal(chooseDrag({ ...left, ...press }, underOf(under, [])), kind, what);
  }
});

test('what lies under the pointer is asked only as far as the choice needs, in order', () => {
  const cases = [
    [{ button: 1 }, { hit: ENTITY }, []],
    [{ button: 2 }, {}, []],
    [{ picking: true }, {}, []],
    [{ drawing: true }, {}, []],
    [{}, { grip: NODE }, ['grip']],
    [{}, { grip: GRIP, handle: 'n' }, ['grip', 'handle']],
    [{}, { grip: GRIP }, ['grip', 'handle']],
    [{}, { hit: ENTITY }, ['grip', 'handle', 'hit']],
    // With Shift held grips are not looked for at all.
    [{ shift: true }, { grip: NODE, hit: ENTITY }, ['handle', 'hit']],
  ];
  for (const [press, under, order] of cases) {
    const asked = [];
    chooseDrag({ ...left, ...press }, underOf(under, asked));
    assert.deepEqual(asked, order, JSON.stringify(press) + JSON.stringify(under));
  }
});

test('every press with the selection tool but one on a node lets go of the picked node', () => {
  const cases = [
    ['pan', false],
    ['pick', false],
    ['draw', false],
    ['node', false],
    ['scale', true],
    ['rotate', true],
    ['grip', true],
    ['toggle', true],
    ['move', true],
    ['box', true],
  ];
  for (const [kind, drops] of cases) assert.equal(dropsNode(kind), drops, kind);
});
