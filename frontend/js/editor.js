// The editor's state: the open document, the selection, the file it belongs
// to, and the undo history.  Every change goes through change()/commit() so
// undo, the unsaved-changes guard and redrawing stay in step.
import { newDocument, completeDocument, nextEntityNumber, entityId, isEntityEditable, layersInOrder } from './document.js';
import { followLayerColour } from './laser_layers.js';

const HISTORY_LIMIT = 200;
// Snapshots are whole documents; large traced drawings would otherwise hold gigabytes.
const HISTORY_CHARS = 150_000_000;
const listeners = new Set();

export const editor = {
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
  snapGrid: true,
  snapEnd: true,
  // Grid step in mm chosen by the user; 0 lets the grid follow the zoom.
  gridStepMm: 0,
  // The polyline node picked for node editing: { entity, index } or null.
  selectedNode: null,
};

export function subscribe(fn) {
  listeners.add(fn);
  return () => listeners.delete(fn);
}

// what: 'doc' (content changed), 'selection', 'file', 'tool', 'layers'
export function notify(what) {
  for (const fn of listeners) fn(what);
}

// Long texts (the data URLs of traced reference images, megabytes of Base64)
// are held by reference beside the snapshot's text instead of inside it: they
// never change in place, and writing and reading them on every edit would
// make large drawings sluggish.
const LONG_TEXT_CHARS = 65536;
const LONG_MARK = '\u0000long:';

function snapshot() {
  const doc = editor.doc;
  const sel = [];
  const long = [];
  const swapped = [];
  doc.entities.forEach((e, i) => {
    if (editor.selection.has(e)) sel.push(i);
    if (typeof e?.href === 'string' && e.href.length >= LONG_TEXT_CHARS) {
      swapped.push([e, e.href]);
      e.href = `${LONG_MARK}${long.length}`;
      long.push(swapped[swapped.length - 1][1]);
    }
  });
  try {
    return { text: JSON.stringify(doc), long, sel };
  } finally {
    for (const [e, href] of swapped) e.href = href;
  }
}

function sameSnapshot(a, b) {
  return a.text === b.text && a.long.length === b.long.length && a.long.every((v, i) => v === b.long[i]);
}

function restore(snap) {
  const doc = JSON.parse(snap.text);
  if (snap.long.length) {
    for (const e of doc.entities ?? []) {
      if (typeof e?.href === 'string' && e.href.startsWith(LONG_MARK)) e.href = snap.long[Number(e.href.slice(LONG_MARK.length))];
    }
  }
  editor.doc = doc;
  editor.selection = new Set(snap.sel.map((i) => editor.doc.entities[i]).filter(Boolean));
  ensureActiveLayer();
}

// Takes a snapshot to pass to commit() after a change made in several steps (a drag).
export function beginChange() {
  return snapshot();
}

export function commit(before) {
  if (sameSnapshot(before, snapshot())) return;
  editor.undoStack.push(before);
  let chars = editor.undoStack.reduce((n, snap) => n + snap.text.length, 0);
  while (editor.undoStack.length > 1 && (editor.undoStack.length > HISTORY_LIMIT || chars > HISTORY_CHARS)) {
    chars -= editor.undoStack.shift().text.length;
  }
  editor.redoStack = [];
  editor.dirty = true;
  notify('doc');
}

export function change(fn) {
  const before = snapshot();
  const result = fn(editor.doc);
  commit(before);
  return result;
}

export function undo() {
  const snap = editor.undoStack.pop();
  if (!snap) return;
  editor.redoStack.push(snapshot());
  restore(snap);
  editor.dirty = true;
  notify('doc');
}

export function redo() {
  const snap = editor.redoStack.pop();
  if (!snap) return;
  editor.undoStack.push(snapshot());
  restore(snap);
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
  notify('doc');
  notify('file');
}

export function markSaved(reply) {
  editor.dirty = false;
  if (reply?.path) editor.currentPath = reply.path;
  if (reply?.filename) editor.filename = reply.filename;
  notify('file');
}

// Gives the entity its id and the active layer, adds it on top, selects it.
export function addEntities(list) {
  change((doc) => {
    let n = nextEntityNumber(doc);
    for (const e of list) {
      const full = { id: entityId(n++), ...e };
      if (!full.layer) full.layer = editor.activeLayer;
      doc.entities.push(followLayerColour(doc, full));
    }
  });
  const added = editor.doc.entities.slice(-list.length);
  editor.selection = new Set(added);
  notify('selection');
  return added;
}

export function selectedEntities() {
  return editor.doc.entities.filter((e) => editor.selection.has(e));
}

export function setSelection(list) {
  editor.selection = new Set(list.filter((e) => isEntityEditable(editor.doc, e)));
  if (editor.selectedNode && !editor.selection.has(editor.selectedNode.entity)) editor.selectedNode = null;
  notify('selection');
}

// Drops selected entities that became hidden, locked or were removed.
export function pruneSelection() {
  const alive = new Set(editor.doc.entities);
  for (const e of [...editor.selection]) {
    if (!alive.has(e) || !isEntityEditable(editor.doc, e)) editor.selection.delete(e);
  }
}
