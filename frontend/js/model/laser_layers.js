// Layers as laser operations: each layer may say what the laser does with its
// shapes (cut, engrave, score or none) and in which colour the laser software
// will see them.  Entities on such a layer take its colour ("by layer") unless
// the user gave them their own; the copy sent to an export gets hairline
// strokes for cut and score and filled closed shapes for engrave.
//
// The layer members `operation` and `color` are extra members of the layer
// records: files without them stay readable and open with operation "none".
import { layerOf, linePoints, isEntityPrinted } from './document.js';

export const OPERATIONS = ['cut', 'engrave', 'score', 'none'];
export const OPERATION_COLOURS = { cut: '#ff0000', engrave: '#000000', score: '#0000ff' };
// The stroke the laser software reads as "vector cut / score": 0.01 mm.
export const HAIRLINE_MM = 0.01;

export function layerOperation(layer) {
  return OPERATIONS.includes(layer?.operation) ? layer.operation : 'none';
}

// The colour entities on this layer take, or null when the layer sets none.
export function layerColour(layer) {
  if (!layer || layerOperation(layer) === 'none') return null;
  return /^#[0-9a-fA-F]{6}$/.test(String(layer.color ?? ''))
    ? layer.color.toLowerCase()
    : OPERATION_COLOURS[layer.operation];
}

// The three operation layers a new drawing starts with; names(op) gives the shown name.
// Their ids are plain words, so the DXF layers carry readable names even when the
// shown names are Japanese (which DXF layer names cannot hold).
export function operationLayers(names) {
  return ['cut', 'engrave', 'score'].map((op, i) => ({
    id: op[0].toUpperCase() + op.slice(1),
    name: names(op),
    visible: true,
    printable: true,
    locked: false,
    group: 'main',
    order: i + 1,
    scale: 1,
    scaleDrawing: 1,
    scaleReal: 1,
    operation: op,
    color: OPERATION_COLOURS[op],
  }));
}

// Gives the entity its layer's colour unless the user chose its own.
export function followLayerColour(doc, e) {
  const colour = layerColour(layerOf(doc, e));
  if (colour && e.ownColor !== true && e.type !== 'image') e.color = colour;
  return e;
}

function isClosedShape(e) {
  if (e.type === 'rect' || e.type === 'circle' || e.type === 'ellipse') return true;
  if (e.type !== 'polyline') return false;
  const pts = linePoints(e);
  if (pts.length < 3) return false;
  const a = pts[0],
    b = pts[pts.length - 1];
  return e.closed === true || (+a[0] === +b[0] && +a[1] === +b[1]);
}

const STROKED = new Set(['line', 'polyline', 'rect', 'circle', 'ellipse', 'hatch']);

// A copy of the document as the laser should get it; the open drawing is left alone.
// Operation layers carry their colour (the DXF layer table takes it from there).  Pictures
// on layers that are not printed stay behind: they would only widen the exported page.
export function laserOutputDocument(doc) {
  const layers = doc.layers.map((l) => {
    const colour = layerColour(l);
    return colour && l.color !== colour ? { ...l, color: colour } : l;
  });
  const out = {
    ...doc,
    layers,
    entities: doc.entities
      .filter((e) => e.type !== 'image' || isEntityPrinted(doc, e))
      .map((e) => {
        const layer = layerOf(doc, e);
        const op = layerOperation(layer);
        if (op === 'none') return e;
        const c = followLayerColour(doc, { ...e });
        if ((op === 'cut' || op === 'score') && STROKED.has(c.type)) {
          c.lineWidth = HAIRLINE_MM;
          c.fill = 'none';
        } else if (op === 'engrave' && isClosedShape(c)) {
          c.fill = c.color ?? OPERATION_COLOURS.engrave;
        }
        return c;
      }),
  };
  return out;
}
