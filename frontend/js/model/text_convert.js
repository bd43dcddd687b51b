// Texts turned into the polylines the service draws for them (outlines or single-line
// strokes): the request for each text, and the document with each text replaced by its paths,
// placed where the text stands, on its layer and in its colour, grouped so they move as one.
import { nextEntityNumber, entityId } from './document.js';
import { newGroupId } from './transform.js';
import { TEXT_ALIGNS } from './text_align.js';

export const isConvertibleText = (e) =>
  e.type === 'text' && typeof e.text === 'string' && e.text.trim() !== '';

// The body of POST /api/text-outline for a text entity (the export's defaults for missing fields).
export function textOutlineRequest(e, mode) {
  return {
    text: e.text,
    font: typeof e.font === 'string' ? e.font : 'Arial',
    size_mm: Number(e.size ?? 5),
    mode,
    ...(TEXT_ALIGNS.includes(e.align) && e.align !== 'left' ? { align: e.align } : {}),
  };
}

// The service draws a text with its first baseline starting at (0, size_mm).
function placed(text, path, size) {
  const dx = Number(text.x ?? 0);
  const dy = Number(text.y ?? 0) - size;
  const out = { ...path, points: path.points.map(([x, y]) => [x + dx, y + dy]) };
  out.layer = text.layer;
  out.color = text.color ?? '#000000';
  if (text.lineWidth != null) out.lineWidth = text.lineWidth;
  return out;
}

// Replaces every text of paths (a Map from text entity to the reply's entities) by its paths,
// in the text's place in the drawing order; gives the new entities.
export function replaceTextsWithPaths(doc, paths) {
  let n = nextEntityNumber(doc);
  const created = [];
  const out = [];
  for (const e of doc.entities) {
    const list = paths.get(e);
    if (!list) {
      out.push(e);
      continue;
    }
    const groupId = newGroupId([...doc.entities, ...created]);
    const size = Number(e.size ?? 5);
    for (const p of list) {
      const next = { ...placed(e, p, size), id: entityId(n++), groupId };
      created.push(next);
      out.push(next);
    }
  }
  doc.entities = out;
  return created;
}
