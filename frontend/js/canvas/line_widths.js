// The View menu's "show line widths": laser geometry (cut, engrave, score layers) is drawn
// as hairlines unless the user asks for its widths; the choice is kept with the preferences.
import { editor, setShowLineWidths, subscribe } from '../model/editor.js';
import { preference, setPreference } from '../preferences.js';
import { requestDraw } from './canvas.js';

function show() {
  document.getElementById('canvas').classList.toggle('line-widths', editor.showLineWidths);
  for (const b of document.querySelectorAll('[data-cmd="lineWidths"]'))
    b.classList.toggle('checked', editor.showLineWidths);
  requestDraw(true);
}

export function toggleLineWidths() {
  setShowLineWidths(!editor.showLineWidths);
  setPreference('view', { ...(preference('view') ?? {}), line_widths: editor.showLineWidths });
}

// Takes the kept choice; call once the canvas is built.
export function initLineWidths() {
  subscribe((what) => {
    if (what === 'lineWidths') show();
  });
  setShowLineWidths(preference('view')?.line_widths === true);
}
