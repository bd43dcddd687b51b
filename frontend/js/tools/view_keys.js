// Keys that change the view: zoom in and out about the middle of the canvas, fit
// the sheet or the drawing.  Gives the command a key stands for, or null.
import { zoomAt, fitSheet, fitDrawing } from '../canvas/canvas.js';

const ZOOM_STEP = 1.25;

function zoomMiddle(factor) {
  const r = document.getElementById('canvas').getBoundingClientRect();
  zoomAt(r.left + r.width / 2, r.top + r.height / 2, factor);
}

// ctrl: Ctrl or Cmd held.  Plain keys are meant only while no tool takes typed numbers.
export function viewKeyCommand(ev, ctrl) {
  const k = ev.key;
  if (ctrl) {
    if (k === '=' || k === '+') return () => zoomMiddle(ZOOM_STEP);
    if (k === '-') return () => zoomMiddle(1 / ZOOM_STEP);
    return null;
  }
  if (ev.altKey) return null;
  if (k === '+' || (k === '=' && !ev.shiftKey)) return () => zoomMiddle(ZOOM_STEP);
  if (k === '-') return () => zoomMiddle(1 / ZOOM_STEP);
  if (k === '0' && !ev.shiftKey) return fitSheet;
  // Shift+1 gives '!' on most layouts, so the key's place decides.
  if (ev.shiftKey && ev.code === 'Digit1') return fitDrawing;
  return null;
}
