// The selection box: a drag from empty canvas selects the editable entities wholly
// inside it (with their groups' members), added to the selection with Shift held.
// A click there picks the smallest closed shape around it, or nothing.
import { editor, setSelection } from '../../model/editor.js';
import { setOverlay, pxToMm, shapeAt } from '../../canvas/canvas.js';
import { entityBounds, isEntityEditable } from '../../model/document.js';
import { withGroups } from '../../model/transform.js';
import { rectContains } from '../../model/geometry.js';
import { bandMarkup, bandBounds } from './band.js';

export const box = {
  begin({ ev, raw }) {
    const start = raw,
      add = ev.shiftKey;
    let end = raw;
    return {
      move(ev, raw) {
        end = raw;
        setOverlay(bandMarkup(start, end, false));
      },
      up() {
        const b = bandBounds(start, end);
        // A click is a box under 3 px both ways.
        const tiny = b.x2 - b.x1 < pxToMm(3) && b.y2 - b.y1 < pxToMm(3);
        const around = tiny ? shapeAt(start) : null;
        const inside = tiny
          ? around
            ? [around]
            : []
          : editor.doc.entities.filter((e) => {
              const eb = entityBounds(e);
              return eb && isEntityEditable(editor.doc, e) && rectContains(b, eb);
            });
        const picked = withGroups(editor.doc.entities, inside);
        setSelection(add ? [...editor.selection, ...picked] : picked);
      },
    };
  },
};
