// The view commands only keys run: zoom in and out about the middle of the canvas
// (the keyboard map says which keys; fitting the sheet or the drawing are menu commands).
import { zoomAt } from '../canvas/canvas.js';

const ZOOM_STEP = 1.25;

function zoomMiddle(factor) {
  const r = document.getElementById('canvas').getBoundingClientRect();
  zoomAt(r.left + r.width / 2, r.top + r.height / 2, factor);
}

export const VIEW_KEY_COMMANDS = {
  zoomIn: () => zoomMiddle(ZOOM_STEP),
  zoomOut: () => zoomMiddle(1 / ZOOM_STEP),
};
