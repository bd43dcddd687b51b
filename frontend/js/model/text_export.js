// How the texts of a drawing leave in an export: as live text, outlines or single-line strokes.
// A laser can't cut live text, so a text on a cut, engrave or score layer leaves as outlines
// unless the user picks otherwise, and the dialog warns about texts that would leave as text.
import { layerOf } from './document.js';
import { layerOperation } from './laser_layers.js';

export const TEXT_AS = ['outlines', 'strokes', 'text'];

const isText = (e) => e.type === 'text' && typeof e.text === 'string' && e.text !== '';

// Texts on layers that go to the laser.
export function laserTexts(doc) {
  return doc.entities.filter((e) => isText(e) && layerOperation(layerOf(doc, e)) !== 'none');
}

// The export's default: outlines when a text sits on a laser layer, else the text as it is.
export function defaultTextAs(doc) {
  return laserTexts(doc).length ? 'outlines' : 'text';
}

// How many laser texts would leave as live text with this choice.
export function liveLaserTexts(doc, textAs) {
  return textAs === 'text' ? laserTexts(doc).length : 0;
}
