// A double click on the canvas: a drawing tool's own (ending a polyline), else a node
// added on a selected polyline's segment, else editing a text's or a dimension's words.
import { editor, notify, setSelection, editEntities, setSelectedNode } from '../model/editor.js';
import { setPreview, toWorld, hitTest, snap, pxToMm } from '../canvas/canvas.js';
import { gripAt } from '../canvas/grips.js';
import { editTextInPlace } from './text_edit.js';
import { segmentAt, insertNode } from './nodes.js';

export function doubleClick(ev, tool) {
  if (tool) {
    tool.double?.();
    setPreview('');
    return;
  }
  // Double-clicking a selected polyline's segment adds a node there, on its middle handle too.
  const at = toWorld(ev.clientX, ev.clientY);
  const only = editor.selection.size === 1 ? [...editor.selection][0] : null;
  const grip = only ? gripAt(only, at, pxToMm(7)) : null;
  if (
    only &&
    (only.type === 'polyline' || only.type === 'hatch' || only.type === 'fillarea') &&
    Array.isArray(only.points) &&
    (!grip || grip.segment != null)
  ) {
    const i = segmentAt(only, at, pxToMm(6));
    if (i >= 0) {
      editEntities([only], () => insertNode(only, i, snap(at, { exclude: only }).pt));
      setSelectedNode({ entity: only, index: i + 1 });
      notify('selection');
      return;
    }
  }
  // Double-clicking a text or a dimension goes straight to editing its words.
  const hit = hitTest(at);
  if (hit && hit.type === 'text') {
    setSelection([hit]);
    editTextInPlace(hit);
    return;
  }
  if (hit && hit.type === 'dimension') {
    setSelection([hit]);
    const field = document.querySelector('#props [name="text"]');
    field?.focus();
    field?.select?.();
  }
}
