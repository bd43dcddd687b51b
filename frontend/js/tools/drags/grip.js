// Dragging a grip of the single selected entity: each move reshapes a fresh copy of it
// from the press through the grip, snapped with the entity itself left out. A polyline's
// node or a segment's middle handle is the same drag, and stays picked for node editing.
import { editor, beginChange, setSelectedNode } from '../../model/editor.js';
import { redrawEntities, requestDraw, snap, setOverlay, snapMarker } from '../../canvas/canvas.js';
import { copyOf, restore, endEdit } from './entity_copies.js';

function gripDrag(entity, held) {
  const before = beginChange(),
    original = copyOf(entity);
  let moved = false;
  return {
    move(ev, raw) {
      restore(entity, original);
      held.apply(entity, snap(raw, { exclude: entity }).pt);
      moved = true;
      setOverlay(snapMarker(snap(raw, { exclude: entity })));
      redrawEntities([entity]);
    },
    up() {
      endEdit(before, moved, [entity]);
    },
  };
}

export const grip = {
  begin({ under }) {
    return gripDrag(under.only(), under.grip());
  },
};

export const node = {
  begin({ under }) {
    const only = under.only(),
      at = under.grip();
    setSelectedNode(
      at.segment != null
        ? { entity: only, segment: at.segment }
        : { entity: only, index: at.index },
    );
    const drag = gripDrag(only, at);
    requestDraw();
    return drag;
  },
};
