// Imported drawings into the open one: layers merged by name (or everything on one chosen
// layer), new entity ids, placement in free space on the sheet, and the check for content
// outside an area.
import {
  boundsOf,
  nextEntityNumber,
  entityId,
  translateEntity,
  num,
  layersInOrder,
} from '../model/document.js';
import { followLayerColour } from '../model/laser_layers.js';

// Top-left margin, in mm, of imported content placed on the sheet.
export const IMPORT_MARGIN_MM = 10;

function freeLayerId(taken) {
  let n = 0;
  for (const id of taken) {
    const m = /^layer_(\d+)$/.exec(String(id));
    if (m) n = Math.max(n, Number(m[1]));
  }
  let id;
  do {
    n += 1;
    id = `layer_${String(n).padStart(2, '0')}`;
  } while (taken.has(id));
  return id;
}

// Room, in mm, left between imported content and what the sheet holds already.
export const IMPORT_GAP_MM = 5;
// More boxes than this count as the one box around them all.
const MOST_BOXES = 400;

function unionOf(boxes) {
  if (!boxes.length) return null;
  return boxes.reduce((a, b) => ({
    x1: Math.min(a.x1, b.x1),
    y1: Math.min(a.y1, b.y1),
    x2: Math.max(a.x2, b.x2),
    y2: Math.max(a.y2, b.y2),
  }));
}

// The top-left corner for content of size [w, h] on the sheet next to the occupied boxes:
// the first place in reading order (top to bottom, then left to right) among the sheet's
// top-left margin and the places right of and below each box that keeps the content on
// the sheet (inside the margin) and off every box.  When none does, right of them all.
export function freeSpot(occupied, [w, h], sheet, margin = IMPORT_MARGIN_MM, gap = IMPORT_GAP_MM) {
  let boxes = occupied.filter(Boolean);
  if (boxes.length > MOST_BOXES) boxes = [unionOf(boxes)];
  const eps = 1e-9;
  const fits = ([x, y]) =>
    x >= margin - eps &&
    y >= margin - eps &&
    x + w <= sheet.x2 - margin + eps &&
    y + h <= sheet.y2 - margin + eps;
  const free = ([x, y]) =>
    boxes.every((b) => x + w <= b.x1 || x >= b.x2 || y + h <= b.y1 || y >= b.y2);
  const spots = [[margin, margin]];
  for (const b of boxes)
    spots.push(
      [b.x2 + gap, Math.max(margin, b.y1)],
      [Math.max(margin, b.x1), b.y2 + gap],
      [margin, b.y2 + gap],
    );
  spots.sort((a, b) => a[1] - b[1] || a[0] - b[0]);
  const found = spots.find((s) => fits(s) && free(s));
  if (found) return found;
  const all = unionOf(boxes);
  return all ? [all.x2 + gap, Math.max(margin, all.y1)] : [margin, margin];
}

// The shift that puts bounds b at the sheet's top-left margin.
export function placementShift(b, margin = IMPORT_MARGIN_MM) {
  return b ? [margin - b.x1, margin - b.y1] : [0, 0];
}

// Adds the imported document's entities to doc (in place) and gives the added entities.
// Layers with the name of an existing layer are merged into it; others are added after
// the existing ones; with toLayer every entity goes to that layer and no layer is added.
// keepCoordinates leaves positions as the file has them; otherwise, given the occupied
// boxes and the sheet, the content goes to free space there (freeSpot), else to the
// sheet's top-left margin.  Entities whose layer the file does not list go to fallbackLayer.
export function mergeImported(
  doc,
  imported,
  {
    keepCoordinates = false,
    margin = IMPORT_MARGIN_MM,
    fallbackLayer = null,
    toLayer = null,
    occupied = null,
    sheet = null,
  } = {},
) {
  const incoming = Array.isArray(imported?.entities)
    ? imported.entities.filter((e) => e && typeof e === 'object' && !Array.isArray(e))
    : [];
  if (!incoming.length) return [];
  const byName = new Map();
  for (const l of doc.layers) if (!byName.has(l.name ?? l.id)) byName.set(l.name ?? l.id, l.id);
  const taken = new Set(doc.layers.map((l) => l.id));
  const importedLayers = Array.isArray(imported.layers)
    ? imported.layers.filter((l) => l && typeof l === 'object')
    : [];
  const used = toLayer ? new Set() : new Set(incoming.map((e) => e.layer));
  const idMap = new Map();
  let order = layersInOrder(doc).reduce((m, l) => Math.max(m, num(l.order, 0)), 0);
  for (const l of importedLayers) {
    if (!used.has(l.id) || idMap.has(l.id)) continue;
    const name = l.name ?? l.id;
    if (byName.has(name)) {
      idMap.set(l.id, byName.get(name));
      continue;
    }
    const id = taken.has(l.id) ? freeLayerId(taken) : l.id;
    taken.add(id);
    byName.set(name, id);
    idMap.set(l.id, id);
    doc.layers.push({ ...l, id, order: ++order });
  }
  const copies = JSON.parse(JSON.stringify(incoming));
  const [dx, dy] = keepCoordinates ? [0, 0] : shiftOf(boundsOf(copies), occupied, sheet, margin);
  let n = nextEntityNumber(doc);
  // Group ids of the file stay groups, but never join a group of the open drawing.
  const groups = new Map();
  for (const e of copies) {
    e.id = entityId(n++);
    e.layer = toLayer ?? idMap.get(e.layer) ?? fallbackLayer ?? layersInOrder(doc)[0]?.id;
    if (e.groupId != null) {
      if (!groups.has(e.groupId)) groups.set(e.groupId, `${e.id}_group`);
      e.groupId = groups.get(e.groupId);
    }
    if (dx || dy) translateEntity(e, dx, dy);
    followLayerColour(doc, e);
    doc.entities.push(e);
  }
  return copies;
}

function shiftOf(b, occupied, sheet, margin) {
  if (!b || !occupied || !sheet) return placementShift(b, margin);
  const [x, y] = freeSpot(occupied, [b.x2 - b.x1, b.y2 - b.y1], sheet, margin);
  return [x - b.x1, y - b.y1];
}

// True when some of the entities reach outside the area box.
export function reachesOutside(entities, box) {
  const b = boundsOf(entities);
  if (!b || !box) return false;
  const eps = 1e-6;
  return b.x1 < box.x1 - eps || b.y1 < box.y1 - eps || b.x2 > box.x2 + eps || b.y2 > box.y2 + eps;
}
