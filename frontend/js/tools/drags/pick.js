// An export's range pick: a box between snapped points; one smaller than 1 mm either way
// picks no range.
import { snap, setOverlay, snapMarker } from '../../canvas/canvas.js';
import { bandMarkup, bandBounds } from './band.js';

export const pick = {
  begin({ raw, endPick }) {
    const start = snap(raw).pt;
    let end = start;
    return {
      move(ev, raw, snapped) {
        end = snapped.pt;
        setOverlay(bandMarkup(start, end, true) + snapMarker(snapped));
      },
      up() {
        const b = bandBounds(start, end);
        endPick(b.x2 - b.x1 >= 1 && b.y2 - b.y1 >= 1 ? b : null);
      },
    };
  },
};
