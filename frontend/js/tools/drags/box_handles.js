// Dragging the transform box's handles: a side or corner scales the whole selection, the
// round handle turns it. Each move transforms the copies taken at the press, so the
// error of many small steps never adds up.
import { editor, beginChange, selectedEntities } from '../../model/editor.js';
import { redrawEntities, snap, setOverlay, snapMarker } from '../../canvas/canvas.js';
import { boundsOf } from '../../model/document.js';
import {
  transformedEntity,
  handleScale,
  dragAngle,
  rotationAbout,
  withFollowers,
} from '../../model/transform.js';
import { copyOf, replaceWith, endEdit } from './entity_copies.js';

// transformAt(box, ev, raw, exclude) gives the move's matrix m and its overlay.
function boxDrag(transformAt) {
  const list = selectedEntities();
  const box = boundsOf(list),
    before = beginChange();
  const originals = withFollowers(editor.doc.entities, list).map((e) => [e, copyOf(e)]),
    exclude = new Set(list);
  let moved = false;
  return {
    move(ev, raw) {
      const { m, overlay } = transformAt(box, ev, raw, exclude);
      for (const [e, orig] of originals) replaceWith(e, transformedEntity(orig, m));
      moved = true;
      const b = boundsOf(originals.map(([e]) => e));
      if (b)
        document.getElementById('status-pos').textContent =
          `W ${(b.x2 - b.x1).toFixed(2)}  H ${(b.y2 - b.y1).toFixed(2)} mm`;
      setOverlay(overlay);
      redrawEntities(originals.map(([e]) => e));
    },
    up() {
      endEdit(
        before,
        moved,
        originals.map(([e]) => e),
      );
    },
  };
}

export const scale = {
  begin({ under }) {
    const handle = under.handle();
    return boxDrag((box, ev, raw, exclude) => {
      // Snapping applies to the dragged handle.
      const s = snap(raw, { exclude });
      return {
        m: handleScale(box, handle, s.pt, { keepAspect: ev.shiftKey, fromCentre: ev.altKey }),
        overlay: snapMarker(s),
      };
    });
  },
};

export const rotate = {
  begin({ raw }) {
    const start = raw;
    return boxDrag((box, ev, raw) => ({
      m: rotationAbout(box, dragAngle(box, start, raw, ev.shiftKey ? 15 : 0)),
      overlay: '',
    }));
  },
};
