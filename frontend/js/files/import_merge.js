// Imported drawings into the open one: layers merged by name, new entity ids,
// placement inside the sheet, and the check for content outside an area.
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

// The shift that puts bounds b at the sheet's top-left margin.
export function placementShift(b, margin = IMPORT_MARGIN_MM) {
  return b ? [margin - b.x1, margin - b.y1] : [0, 0];
}

// Adds the imported document's entities to doc (in place) and gives the added entities.
// Layers with the name of an existing layer are merged into it; others are added after
// the existing ones.  keepCoordinates leaves positions as the file has them.
// Entities whose layer the file does not list go to fallbackLayer.
export function mergeImported(
  doc,
  imported,
  { keepCoordinates = false, margin = IMPORT_MARGIN_MM, fallbackLayer = null } = {},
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
  const used = new Set(incoming.map((e) => e.layer));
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
  const [dx, dy] = keepCoordinates ? [0, 0] : placementShift(boundsOf(copies), margin);
  let n = nextEntityNumber(doc);
  // Group ids of the file stay groups, but never join a group of the open drawing.
  const groups = new Map();
  for (const e of copies) {
    e.id = entityId(n++);
    e.layer = idMap.get(e.layer) ?? fallbackLayer ?? layersInOrder(doc)[0]?.id;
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

// True when some of the entities reach outside the area box.
export function reachesOutside(entities, box) {
  const b = boundsOf(entities);
  if (!b || !box) return false;
  const eps = 1e-6;
  return b.x1 < box.x1 - eps || b.y1 < box.y1 - eps || b.x2 > box.x2 + eps || b.y2 > box.y2 + eps;
}
