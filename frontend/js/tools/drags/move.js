// Moving the selection: a press on an entity selects it (with its groups' members) unless
// it is selected already, and the drag carries the whole selection by the snapped
// distance from the grab point.
import { editor, beginChange, setSelection, selectedEntities } from '../../model/editor.js';
import { redrawEntities, snap, setOverlay, snapMarker } from '../../canvas/canvas.js';
import { translateEntity } from '../../model/document.js';
import { withGroups, withFollowers } from '../../model/transform.js';
import { copyOf, restore, endEdit } from './entity_copies.js';

export const move = {
  begin({ ev, raw, under }) {
    const hit = under.hit();
    // Members of a group are picked together.
    if (!editor.selection.has(hit)) setSelection(withGroups(editor.doc.entities, [hit]));
    const grab = snap(raw, { exclude: hit }).pt,
      before = beginChange();
    const originals = withFollowers(editor.doc.entities, selectedEntities()).map((e) => [
      e,
      copyOf(e),
    ]);
    const x = ev.clientX,
      y = ev.clientY;
    let moved = false;
    return {
      // The pointer snaps to anything but the entities being carried.
      snapOptions: { exclude: originals[0]?.[0] },
      move(ev, raw, snapped) {
        // A press that wanders less than 3 px is still a click.
        if (!moved && Math.hypot(ev.clientX - x, ev.clientY - y) < 3) return;
        moved = true;
        const dx = snapped.pt[0] - grab[0],
          dy = snapped.pt[1] - grab[1];
        for (const [e, orig] of originals) {
          restore(e, orig);
          translateEntity(e, dx, dy);
        }
        setOverlay(snapMarker(snapped));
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
  },
};
