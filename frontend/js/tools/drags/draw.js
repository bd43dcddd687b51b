// A press with a drawing tool goes to the tool as a snapped point; the tool keeps its
// own state between presses, so no drag follows.
import { snap, setPreview } from '../../canvas/canvas.js';

export const draw = {
  begin({ ev, raw, tool }) {
    tool.down(snap(raw).pt, ev, raw);
    setPreview('');
    return null;
  },
};
