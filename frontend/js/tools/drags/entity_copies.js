// What the entity-changing drags share: the copies taken at the press, putting an entity
// back to one, and the single undo step at the release.
import { commit, notify } from '../../model/editor.js';

export function copyOf(e) {
  return JSON.parse(JSON.stringify(e));
}

// In place, so the document, the selection and the undo history keep the same object.
export function replaceWith(e, next) {
  for (const k of Object.keys(e)) delete e[k];
  Object.assign(e, next);
}

export function restore(e, original) {
  replaceWith(e, copyOf(original));
}

export function endEdit(before, moved, entities) {
  if (moved) commit(before, { entities });
  notify('selection');
}
