// Shift and a click on an entity adds it to the selection or takes it out, with the
// members of its groups; no drag follows.
import { editor, setSelection } from '../../model/editor.js';
import { withGroups } from '../../model/transform.js';

export const toggle = {
  begin({ under }) {
    const hit = under.hit();
    const picked = withGroups(editor.doc.entities, [hit]);
    const next = new Set(editor.selection);
    const drop = next.has(hit);
    for (const e of picked)
      if (drop) next.delete(e);
      else next.add(e);
    setSelection([...next]);
    return null;
  },
};
