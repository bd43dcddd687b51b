// Puts what the service hands back into the open document: the layers,
// entities and reference image of a trace reply (on the laser operation layers its
// output style names, or as traced), and the "document" and "add_entities" of a
// plug-in reply.  Works on plain documents; no DOM.
import { completeDocument, nextEntityNumber, entityId } from '../model/document.js';
import {
  layerOperation,
  operationLayers,
  followLayerColour,
  layerColour,
} from '../model/laser_layers.js';
import { containmentDepths } from '../model/containment.js';
import { newGroupId } from '../model/transform.js';

export const REFERENCE_IMAGE_ID = 'reference_image';

export function replyMode(reply) {
  if (reply?.centerline_mode === true) return 'centerline';
  if (reply?.color_mode === true) return 'color';
  return 'outline';
}

// The reference image as an image entity on the reference layer.
export function referenceImageEntity(reply) {
  const ref = reply?.reference_image;
  const layer = reply?.reference_layer;
  if (!ref?.data_url || !layer?.id) return null;
  return {
    id: REFERENCE_IMAGE_ID,
    type: 'image',
    layer: layer.id,
    href: ref.data_url,
    x: ref.x ?? 0,
    y: ref.y ?? 0,
    width: ref.width,
    height: ref.height,
  };
}

// Layer definitions and entities of a trace reply, in the order they are
// added: the reference layer and image first (painted under the result),
// then one layer per colour, or the trace or centerline layer.
// The reference layer keeps the reply's definition, except that it must paint
// under the traced lines: colour layers come with orders from 80, below the
// reference layer's 97, and an opaque source image would hide them all.
export function traceMaterial(reply) {
  const traceLayers = [],
    entities = [];
  const ref = referenceImageEntity(reply);
  if (ref) entities.push(ref);
  if (replyMode(reply) === 'color') {
    for (const cl of reply.color_layers ?? []) {
      if (cl?.layer) traceLayers.push(cl.layer);
      entities.push(...(cl?.entities ?? []));
    }
  } else {
    if (reply?.layer) traceLayers.push(reply.layer);
    entities.push(...(reply?.entities ?? []));
  }
  const layers = [];
  if (reply?.reference_layer) {
    const lowest = Math.min(
      ...traceLayers.map((l) => (typeof l.order === 'number' ? l.order : Infinity)),
    );
    const refLayer = reply.reference_layer;
    layers.push(
      typeof refLayer.order === 'number' && refLayer.order >= lowest
        ? { ...refLayer, order: lowest - 1 }
        : refLayer,
    );
  }
  layers.push(...traceLayers);
  return { layers, entities };
}

// Ids already in use keep their owner: a newcomer with a taken id gets the
// first free "{id}_{n}" (n from 2), so every id names one entity and a
// selection sent by id (plug-ins) can't reach entities that weren't selected.
function withUniqueIds(doc, list) {
  const used = new Set(doc.entities.map((e) => e?.id).filter((id) => id != null));
  let n = nextEntityNumber(doc);
  return list.map((e) => {
    let id = e.id;
    if (id == null || id === '') {
      do id = entityId(n++);
      while (used.has(id));
    } else if (used.has(id)) {
      let k = 2;
      while (used.has(`${e.id}_${k}`)) k += 1;
      id = `${e.id}_${k}`;
    }
    used.add(id);
    return id === e.id ? e : { ...e, id };
  });
}

// Adds layers whose id the document lacks, and the entities on top.  Gives the added entities.
export function addLayersAndEntities(doc, layers, entities, fallbackLayer = null) {
  const known = new Set(doc.layers.map((l) => l?.id));
  for (const l of layers) {
    if (!l?.id || known.has(l.id)) continue;
    doc.layers.push(structuredClone(l));
    known.add(l.id);
  }
  const fresh = entities
    .filter((e) => e && typeof e === 'object' && !Array.isArray(e))
    .map((e) => {
      const copy = structuredClone(e);
      if (!copy.layer && fallbackLayer) copy.layer = fallbackLayer;
      return copy;
    });
  const added = withUniqueIds(doc, fresh);
  doc.entities.push(...added);
  return added;
}

// The id of the document's layer for operation op, added (named by names(op)) when it has none.
function operationLayerId(doc, op, names) {
  const found = doc.layers.find((l) => l && layerOperation(l) === op);
  if (found) return found.id;
  const made = operationLayers(names).find((l) => l.operation === op);
  const taken = new Set(doc.layers.map((l) => l?.id));
  let id = made.id;
  for (let k = 2; taken.has(id); k++) id = `${made.id}_${k}`;
  const maxOrder = Math.max(
    0,
    ...doc.layers.map((l) => (typeof l?.order === 'number' ? l.order : 0)),
  );
  doc.layers.push({ ...made, id, order: maxOrder + 1 });
  return id;
}

// The traced entities as the laser takes them, by the output style: "stroke" cuts every
// loop, "fill" engraves the shapes filled (holes stay lines), "cut_and_engrave" engraves
// the filled shapes and cuts around the outermost outlines; centerlines are scored.
// Each gives [entity, operation, filled].
function laserPlacement(mode, style, entities) {
  if (mode === 'centerline') return entities.map((e) => [e, 'score', false]);
  if (style === 'stroke') return entities.map((e) => [e, 'cut', false]);
  const depths = containmentDepths(entities);
  const engraved = entities.map((e, i) => [
    e,
    'engrave',
    depths[i] !== null && depths[i] % 2 === 0,
  ]);
  if (style !== 'cut_and_engrave') return engraved;
  const outer = entities
    .filter((e, i) => depths[i] === 0)
    .map((e) => [{ ...e, id: null }, 'cut', false]);
  return [...engraved, ...outer];
}

// placement: 'operations' puts an outline or centerline trace on the laser layers by
// style (the reply's output style; a colour trace stays on its colour layers), 'traced'
// keeps the reply's own layers.  names(op) names an operation layer the document lacks.
// The reference image joins the traced entities in one group, so it follows them.
// Gives the added entities.
export function insertTrace(
  doc,
  reply,
  { placement = 'traced', style = null, names = (op) => op } = {},
) {
  const { layers, entities } = traceMaterial(reply);
  const mode = replyMode(reply);
  let added;
  if (placement !== 'operations' || mode === 'color') {
    added = addLayersAndEntities(doc, layers, entities);
  } else {
    const ref = entities.filter((e) => e.id === REFERENCE_IMAGE_ID && e.type === 'image');
    const traced = entities.filter((e) => !ref.includes(e));
    const outputStyle = style ?? reply?.settings?.output_style ?? 'fill';
    const placed = laserPlacement(mode, outputStyle, traced).map(([e, op, filled]) => {
      const layer = operationLayerId(doc, op, names);
      const copy = { ...e, layer };
      followLayerColour(doc, copy);
      if (filled) copy.fill = layerColour(doc.layers.find((l) => l.id === layer)) ?? copy.color;
      return copy;
    });
    const refLayers = layers.filter((l) => ref.some((e) => e.layer === l.id));
    added = addLayersAndEntities(doc, refLayers, [...ref, ...placed]);
  }
  if (added.length > 1) {
    const groupId = newGroupId(doc.entities);
    for (const e of added) e.groupId = groupId;
  }
  return added;
}

// Applies a plug-in's reply: "document" replaces the drawing (kept in the
// same object so the caller's change is one undo step), then "add_entities"
// go on top.  Gives the added entities.
export function applyPluginReply(doc, reply, fallbackLayer) {
  const next = reply?.document;
  if (next && typeof next === 'object' && !Array.isArray(next)) {
    const full = completeDocument(structuredClone(next));
    for (const k of Object.keys(doc)) delete doc[k];
    Object.assign(doc, full);
  }
  const list = Array.isArray(reply?.add_entities) ? reply.add_entities : [];
  return addLayersAndEntities(doc, [], list, fallbackLayer);
}
