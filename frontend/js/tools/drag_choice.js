// Which kind of drag a press on the canvas starts, from the tool in use, the buttons
// and keys held and what lies under the pointer. DOM-free: the pointer states ask it.

// press: {button, spaceHeld, picking (an export's range pick is on), drawing (a drawing
// tool is in use), shift}. under: asked only as far as the choice needs, in this order:
// under.grip() the single selected entity's grip there (index set on a polyline's node,
// segment on a segment's middle handle),
// under.handle() the transform box's handle there ('rotate' or a side or corner),
// under.hit() the entity there. Gives the kind's name, or null when nothing starts.
export function chooseDrag(press, under) {
  if (press.button === 1 || (press.button === 0 && press.spaceHeld)) return 'pan';
  if (press.button !== 0) return null;
  if (press.picking) return 'pick';
  if (press.drawing) return 'draw';
  // A polyline's own nodes and middle handles come first (node editing), then the transform
  // box's handles, which scale or turn the whole selection, then the other grips.
  const grip = press.shift ? null : under.grip();
  if (grip && (grip.index != null || grip.segment != null)) return 'node';
  const handle = under.handle();
  if (handle) return handle === 'rotate' ? 'rotate' : 'scale';
  if (grip) return 'grip';
  if (!under.hit()) return 'box';
  return press.shift ? 'toggle' : 'move';
}

// A press with the selection tool anywhere but on a node lets go of the picked node.
const DROPS_NODE = new Set(['scale', 'rotate', 'grip', 'toggle', 'move', 'box']);

export function dropsNode(kind) {
  return DROPS_NODE.has(kind);
}
