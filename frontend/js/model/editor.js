// The editor's state: the open document, the selection, the file it belongs
// to, and the undo history.  Every change goes through the store's writes
// (editEntities, addEntities, removeEntities, setEntityOrder, editDocument, or
// change()/commit() with what they touch) so undo, the unsaved-changes guard and
// redrawing stay in step.  The other fields have a named write each (setActiveTool,
// setSelectedNode, setActiveLayer, markDirty, setClipboard, setProjectFile, toggleGrid,
// setGridStep, setSnap, setShowLineWidths, ...); other modules get a read-only view of the state, so a
// stray assignment throws instead of skipping the notice.
import {
  newDocument,
  completeDocument,
  nextEntityNumber,
  entityId,
  isEntityEditable,
  layersInOrder,
} from './document.js';
import { followLayerColour } from './laser_layers.js';

const HISTORY_LIMIT = 200;
// Entity references and copies kept by the history, summed over its steps.
const HISTORY_WEIGHT = 20_000_000;
const listeners = new Set();

const editor = {
  doc: newDocument(),
  selection: new Set(),
  activeLayer: 'layer_01',
  tool: 'select',
  clipboard: [],
  // Where the document lives: a full path from the last save, or the name of
  // the project it was opened from (saved back into the projects folder).
  filename: 'untitled.tresk',
  currentPath: null,
  projectName: null,
  dirty: false,
  undoStack: [],
  redoStack: [],
  // Counts documents opened in this page, so per-document settings know when to reset.
  session: 0,
  showGrid: true,
  // Whether laser geometry shows its line widths instead of hairlines.
  showLineWidths: false,
  snapGrid: true,
  snapEnd: true,
  // Grid step in mm chosen by the user; 0 lets the grid follow the zoom.
  gridStepMm: 0,
  // The polyline node picked for node editing: { entity, index } or null.
  selectedNode: null,
  // What the last change of the document touched, for redrawing only that:
  // { entities: [...], whole: bool, removed } (entities: changed in place; whole:
  // entities added, removed or reordered, or anything besides entities changed;
  // removed: the entities taken out when nothing else changed, else null).
  lastChange: { entities: [], whole: true },
};

// What other modules import as `editor`: a getter per field over the state above, frozen
// so that assigning, adding or deleting a field throws.  Written out field by field, as
// one shared getter reading editor[key] is several times slower in loops over entities.
const readOnlyView = Object.freeze({
  get doc() {
    return editor.doc;
  },
  get selection() {
    return editor.selection;
  },
  get activeLayer() {
    return editor.activeLayer;
  },
  get tool() {
    return editor.tool;
  },
  get clipboard() {
    return editor.clipboard;
  },
  get filename() {
    return editor.filename;
  },
  get currentPath() {
    return editor.currentPath;
  },
  get projectName() {
    return editor.projectName;
  },
  get dirty() {
    return editor.dirty;
  },
  get undoStack() {
    return editor.undoStack;
  },
  get redoStack() {
    return editor.redoStack;
  },
  get session() {
    return editor.session;
  },
  get showGrid() {
    return editor.showGrid;
  },
  get showLineWidths() {
    return editor.showLineWidths;
  },
  get snapGrid() {
    return editor.snapGrid;
  },
  get snapEnd() {
    return editor.snapEnd;
  },
  get gridStepMm() {
    return editor.gridStepMm;
  },
  get selectedNode() {
    return editor.selectedNode;
  },
  get lastChange() {
    return editor.lastChange;
  },
});
export { readOnlyView as editor };

export function subscribe(fn) {
  listeners.add(fn);
  return () => listeners.delete(fn);
}

// what: 'doc' (content changed), 'selection', 'file' (name, place or unsaved mark),
// 'tool', 'layers' (the active layer), 'node' (the picked polyline node), 'grid' (shown or
// its step), 'snap', 'clipboard'
export function notify(what) {
  for (const fn of listeners) fn(what);
}

// Undo records what a change did instead of copying the document: a committed copy
// of every entity is kept beside it.  A step holds the entities whose content changed
// (their copies before and after), the entity list before the change when entities were
// added, removed or reordered, and the rest of the document as text when that changed.
// Unchanged entities cost nothing per step, and undo writes back only what the step
// names, so one edit in a 100,000-entity drawing stays a small step.
//
// Writes declare the entities they change in place, and their step compares only those
// with their copies; the entity list (by reference) and the rest of the document (as
// text) are small to compare and always checked.  A write that declares nothing
// (change() or commit() without touches) is found as before by comparing every entity
// with its copy, which costs tens of milliseconds at 100,000 entities.
//
// Touches: { entities: iterable of the entities changed in place } (added, removed and
// reordered entities and changes besides entities need no declaration).
const committedCopy = new WeakMap(); // live entity -> its content at the last commit
let committedList = [];
let committedRest = '';

function copyValue(v) {
  // map() keeps the copies packed arrays, which compare several times faster.
  if (Array.isArray(v)) return v.map(copyValue);
  if (v && typeof v === 'object') {
    const out = {};
    for (const k in v) out[k] = copyValue(v[k]);
    return out;
  }
  return v;
}

function sameValue(a, b) {
  if (a === b) return true;
  if (Array.isArray(a)) {
    if (!Array.isArray(b) || a.length !== b.length) return false;
    for (let i = 0; i < a.length; i++) if (!sameValue(a[i], b[i])) return false;
    return true;
  }
  if (a && b && typeof a === 'object' && typeof b === 'object' && !Array.isArray(b)) {
    let n = 0;
    for (const k in a) {
      if (!(k in b) || !sameValue(a[k], b[k])) return false;
      n += 1;
    }
    for (const k in b) n -= 1;
    return n === 0;
  }
  return Number.isNaN(a) && Number.isNaN(b);
}

// The bulk of big drawings is point lists: compared pair by pair without recursion.
function samePoints(a, b) {
  if (a.length !== b.length) return false;
  for (let i = 0; i < a.length; i++) {
    const p = a[i],
      q = b[i];
    if (p === q) continue;
    if (!Array.isArray(p) || !Array.isArray(q) || p.length !== 2 || q.length !== 2) {
      if (!sameValue(p, q)) return false;
    } else if (p[0] !== q[0] || p[1] !== q[1]) {
      return false;
    }
  }
  return true;
}

function sameEntity(e, copy) {
  // for-in with a count instead of key lists: no allocation for each of 100,000 entities.
  let n = 0;
  for (const k in e) {
    n += 1;
    const a = e[k],
      b = copy[k];
    if (a === b) continue;
    if (k === 'points' && Array.isArray(a) && Array.isArray(b)) {
      if (!samePoints(a, b)) return false;
    } else if (!(k in copy) || !sameValue(a, b)) {
      return false;
    }
  }
  for (const k in copy) n -= 1;
  return n === 0;
}

// Everything of the document but its entities (layers, paper, settings): small.  The
// entities keep their place among the keys, so undo restores the key order too.
function restText(doc) {
  return JSON.stringify({ ...doc, entities: null });
}

// Makes the live entity hold the content of a committed copy, keeping its identity.
function writeBack(e, copy) {
  for (const k of Object.keys(e)) if (!(k in copy)) delete e[k];
  Object.assign(e, copyValue(copy));
  committedCopy.set(e, copy);
}

// Takes the document as it is now as the committed state (after opening a drawing).
function commitBaseline() {
  for (const e of editor.doc.entities) committedCopy.set(e, copyValue(e));
  committedList = editor.doc.entities.slice();
  committedRest = restText(editor.doc);
}

// Keeps the content of an entity that changed since its copy; true when it did.
function recordEntity(e, changed) {
  const copy = committedCopy.get(e);
  if (!copy) {
    committedCopy.set(e, copyValue(e));
    return false;
  }
  if (sameEntity(e, copy)) return false;
  const now = copyValue(e);
  changed.push([e, copy, now]);
  committedCopy.set(e, now);
  return true;
}

function sameList(list) {
  if (list.length !== committedList.length) return false;
  for (let i = 0; i < list.length; i++) if (list[i] !== committedList[i]) return false;
  return true;
}

// What changed since the last commit, as a history step; null when nothing did.
// touches: what the write declares (see above), or null to compare everything.
function recordStep(selectionBefore, touches = null) {
  const doc = editor.doc;
  const list = doc.entities;
  const changed = [];
  const seen = new Set();
  if (touches) {
    for (const e of touches.entities ?? []) {
      if (seen.has(e)) continue;
      seen.add(e);
      recordEntity(e, changed);
    }
  } else {
    for (let i = 0; i < list.length; i++) recordEntity(list[i], changed);
  }
  const listChanged = !sameList(list);
  // The entities taken out when that is all that happened to the list (the rest in order).
  let removedOnly = null;
  if (listChanged) {
    // Entities new to the list get their copies; one changed and then removed in the same
    // step comes back as it was.  Entities appended after the old list need only the first.
    let from = 0;
    while (from < committedList.length && from < list.length && list[from] === committedList[from])
      from += 1;
    if (touches) {
      for (let i = from; i < list.length; i++)
        if (!committedCopy.has(list[i])) committedCopy.set(list[i], copyValue(list[i]));
    }
    if (from < committedList.length) {
      // Entities taken out with the rest in order are found by walking both lists; other
      // reorders ask a set.
      const gone = [];
      let i = from;
      for (let k = from; k < committedList.length; k++) {
        if (i < list.length && list[i] === committedList[k]) i += 1;
        else gone.push(committedList[k]);
      }
      if (i < list.length) {
        const alive = new Set(list);
        gone.length = 0;
        for (const e of committedList) if (!alive.has(e)) gone.push(e);
      } else {
        removedOnly = gone.slice();
      }
      for (const e of gone) if (!seen.has(e)) recordEntity(e, changed);
    }
  }
  const rest = restText(doc);
  if (!changed.length && !listChanged && rest === committedRest) return null;
  const step = {
    changed,
    listBefore: listChanged ? committedList : null,
    listAfter: listChanged ? list.slice() : null,
    restBefore: rest !== committedRest ? committedRest : null,
    restAfter: rest !== committedRest ? rest : null,
    selectionBefore,
    selectionAfter: null,
    // Found by comparing everything: the code that wrote it declared nothing.
    undeclared: !touches,
    removedOnly,
    weight: 1 + changed.length + (listChanged ? committedList.length + list.length : 0),
  };
  if (listChanged) committedList = step.listAfter.slice();
  committedRest = rest;
  return step;
}

// An entity moved to another layer changes the painting order and may change whether it
// shows, so it counts as a change of the whole, like entities added or removed.  A change
// of the whole that only took entities out names them in `removed`, so a view can drop
// them instead of starting again.
function describe(step, backwards = false) {
  const moved = step.changed.some(([, before, after]) => before.layer !== after.layer);
  const whole = step.listBefore !== null || step.restBefore !== null || moved;
  const removed =
    !backwards && step.removedOnly && step.restBefore === null && !moved ? step.removedOnly : null;
  editor.lastChange = { entities: step.changed.map(([e]) => e), whole, removed };
}

function applyRest(text) {
  const doc = editor.doc;
  const entities = doc.entities;
  for (const k of Object.keys(doc)) delete doc[k];
  Object.assign(doc, JSON.parse(text));
  doc.entities = entities;
  committedRest = text;
}

// Takes the document from one side of a step to the other.
function applyStep(step, backwards) {
  for (const [e, before, after] of step.changed) writeBack(e, backwards ? before : after);
  const list = backwards ? step.listBefore : step.listAfter;
  if (list) {
    editor.doc.entities = list.slice();
    committedList = list.slice();
  }
  const rest = backwards ? step.restBefore : step.restAfter;
  if (rest !== null) applyRest(rest);
  const sel = backwards ? step.selectionBefore : (step.selectionAfter ?? []);
  // The list is the same on both sides of a step that did not change it.
  const entities = editor.doc.entities;
  const alive = list && sel.length > 16 ? new Set(entities) : null;
  const kept = !list
    ? sel
    : alive
      ? sel.filter((e) => alive.has(e))
      : sel.filter((e) => entities.includes(e));
  editor.selection = new Set(kept);
  ensureActiveLayer();
}

// Takes the selection to pass to commit() after a change made in several steps (a drag).
export function beginChange() {
  return { selection: [...editor.selection] };
}

// Ends a change made in several steps; touches as for change().
export function commit(before, touches = null) {
  const step = recordStep(before?.selection ?? [], touches);
  if (!step) return;
  describe(step);
  editor.undoStack.push(step);
  let weight = editor.undoStack.reduce((n, st) => n + st.weight, 0);
  while (
    editor.undoStack.length > 1 &&
    (editor.undoStack.length > HISTORY_LIMIT || weight > HISTORY_WEIGHT)
  ) {
    weight -= editor.undoStack.shift().weight;
  }
  editor.redoStack = [];
  editor.dirty = true;
  notify('doc');
}

// Runs fn(doc) as one undo step.  touches ({ entities }) names the entities fn changes in
// place; without it every entity is compared with its copy to find them.
export function change(fn, touches = null) {
  const before = beginChange();
  const result = fn(editor.doc);
  commit(before, touches);
  return result;
}

// Changes the given entities in place as one undo step: fn(list) edits them.
export function editEntities(list, fn) {
  const entities = [...list];
  return change(() => fn(entities), { entities });
}

// Takes the entities out of the document as one undo step.
export function removeEntities(list) {
  const gone = new Set(list);
  change(
    (doc) => {
      doc.entities = without(doc.entities, gone);
    },
    { entities: [] },
  );
}

// The list without the entities of the set; a few are found by the engine's indexOf,
// faster than asking the set for each of 100,000 entities.
function without(list, gone) {
  if (gone.size > 16) return list.filter((e) => !gone.has(e));
  const places = [];
  for (const e of gone) {
    const i = list.indexOf(e);
    if (i >= 0) places.push(i);
  }
  const out = list.slice();
  for (const i of places.sort((a, b) => b - a)) out.splice(i, 1);
  return out;
}

// Gives the document's entities a new order (or a new list) as one undo step.
export function setEntityOrder(list) {
  change(
    (doc) => {
      doc.entities = list;
    },
    { entities: [] },
  );
}

// Changes the document as one undo step where fn(doc) adds, removes or reorders entities
// or changes what lies besides them (layers, paper, settings); touches names any existing
// entity it changes in place as well.  Gives what fn gives.
export function editDocument(fn, touches = { entities: [] }) {
  return change(fn, touches);
}

// Changes made outside change()/commit() since the last commit are kept as a step of
// their own first, so undo never throws them away unseen.  The list and the rest of the
// document are always compared, and so are the entities the step about to be undone
// writes back; every entity is compared when that step itself had to be found that way,
// as code that writes without declaring may have gone on writing.
function settle(top) {
  const touches = top && !top.undeclared ? { entities: top.changed.map(([e]) => e) } : null;
  const step = recordStep([...editor.selection], touches);
  if (step) editor.undoStack.push(step);
}

export function undo() {
  settle(editor.undoStack.at(-1));
  const step = editor.undoStack.pop();
  if (!step) return;
  step.selectionAfter = [...editor.selection];
  applyStep(step, true);
  describe(step, true);
  editor.redoStack.push(step);
  editor.dirty = true;
  notify('doc');
}

export function redo() {
  const step = editor.redoStack.pop();
  if (!step) return;
  applyStep(step, false);
  describe(step);
  editor.undoStack.push(step);
  editor.dirty = true;
  notify('doc');
}

export function ensureActiveLayer() {
  const layers = editor.doc.layers;
  const active = layers.find((l) => l.id === editor.activeLayer);
  if (!active || active.locked === true) {
    const free = layersInOrder(editor.doc).find((l) => l.locked !== true) ?? layers[0];
    editor.activeLayer = free?.id ?? 'layer_01';
  }
}

export function setDocument(doc, where = {}) {
  editor.doc = completeDocument(doc);
  editor.session += 1;
  editor.selection = new Set();
  editor.filename = where.filename || 'untitled.tresk';
  editor.currentPath = where.currentPath ?? null;
  editor.projectName = where.projectName ?? null;
  editor.undoStack = [];
  editor.redoStack = [];
  editor.dirty = false;
  editor.selectedNode = null;
  ensureActiveLayer();
  commitBaseline();
  editor.lastChange = { entities: [], whole: true };
  notify('doc');
  notify('file');
}

// where.projectName, when given, is the project the document now belongs to (null: none).
export function markSaved(reply, where = {}) {
  editor.dirty = false;
  if (reply?.path) editor.currentPath = reply.path;
  if (reply?.filename) editor.filename = reply.filename;
  if ('projectName' in where) editor.projectName = where.projectName;
  notify('file');
}

// Changes not kept in any undo step (a drawing brought back from its recovery copy).
export function markDirty() {
  editor.dirty = true;
  notify('file');
}

// The user leaves without saving: the unsaved changes no longer hold the page open.
export function markDiscarded() {
  editor.dirty = false;
  notify('file');
}

// Changes only the places given: { filename, projectName, currentPath }.
export function setProjectFile(where) {
  for (const key of ['filename', 'projectName', 'currentPath'])
    if (key in where) editor[key] = where[key];
  notify('file');
}

export function setActiveTool(name) {
  editor.tool = name;
  notify('tool');
}

// node: { entity, index } for a node, { entity, segment } for a segment, or null.
export function setSelectedNode(node) {
  editor.selectedNode = node;
  notify('node');
}

export function setActiveLayer(id) {
  editor.activeLayer = id;
  notify('layers');
}

// The entities a paste adds copies of, without ids.
export function setClipboard(entities) {
  editor.clipboard = entities;
  notify('clipboard');
}

export function toggleGrid() {
  editor.showGrid = !editor.showGrid;
  notify('grid');
}

export function setShowLineWidths(on) {
  editor.showLineWidths = on === true;
  notify('lineWidths');
}

// mm: the grid step, 0 to let it follow the zoom.
export function setGridStep(mm) {
  editor.gridStepMm = mm;
  notify('grid');
}

// kind: 'grid' or 'end' (ends, midpoints, centres, intersections).
export function setSnap(kind, on) {
  if (kind === 'grid') editor.snapGrid = on;
  else if (kind === 'end') editor.snapEnd = on;
  else throw new Error(`no snap kind ${kind}`);
  notify('snap');
}

// Gives the entity its id and the active layer, adds it on top, selects it.
export function addEntities(list) {
  change(
    (doc) => {
      let n = nextEntityNumber(doc);
      for (const e of list) {
        const full = { id: entityId(n++), ...e };
        if (!full.layer) full.layer = editor.activeLayer;
        doc.entities.push(followLayerColour(doc, full));
      }
    },
    { entities: [] },
  );
  const added = editor.doc.entities.slice(-list.length);
  editor.selection = new Set(added);
  notify('selection');
  return added;
}

// The selected entities in the document's order.  A few are found by their place, which
// the engine's indexOf finds faster than a pass over 100,000 entities asking the set.
export function selectedEntities() {
  const sel = editor.selection,
    list = editor.doc.entities;
  if (sel.size === 0) return [];
  if (sel.size > 16) return list.filter((e) => sel.has(e));
  const found = [];
  for (const e of sel) {
    const i = list.indexOf(e);
    if (i >= 0) found.push([i, e]);
  }
  return found.sort((a, b) => a[0] - b[0]).map(([, e]) => e);
}

export function setSelection(list) {
  editor.selection = new Set(list.filter((e) => isEntityEditable(editor.doc, e)));
  if (editor.selectedNode && !editor.selection.has(editor.selectedNode.entity))
    editor.selectedNode = null;
  notify('selection');
}

// Drops selected entities that became hidden, locked or were removed.
export function pruneSelection() {
  const alive = new Set(editor.doc.entities);
  for (const e of [...editor.selection]) {
    if (!alive.has(e) || !isEntityEditable(editor.doc, e)) editor.selection.delete(e);
  }
}

// The document the page starts with is the first committed state.
commitBaseline();
