// The pointer with no drag on: a drawing tool or a range pick shows its preview and the
// snap point; the selection tool shows what a click would pick and the handle's cursor.
import { editor } from '../../model/editor.js';
import {
  hitTest,
  setPreview,
  setOverlay,
  snapMarker,
  view,
  shownSelectionBox,
} from '../../canvas/canvas.js';
import { boxHandleAt, handleCursor } from '../../canvas/selection_box.js';
import { entityMarkup } from '../../canvas/render.js';

export function hover(svg, ev, raw, snapped, tool, picking) {
  if (tool || picking) {
    setPreview(tool ? tool.move(snapped.pt, ev) : '');
    setOverlay(snapMarker(snapped));
    return;
  }
  const over = hitTest(raw);
  svg.classList.toggle('over-entity', !!over);
  svg.style.cursor = handleCursor(boxHandleAt(shownSelectionBox(), raw, view.s));
  setOverlay(
    over && !editor.selection.has(over)
      ? `<g class="hover">${entityMarkup(over, 0, 'hover_clip')}</g>`
      : '',
  );
}
