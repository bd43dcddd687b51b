// Panning: the middle button, or the left one with Space held, drags the view.
import { panBy } from '../../canvas/canvas.js';

export const pan = {
  begin({ ev, svg }) {
    ev.preventDefault();
    svg.classList.add('panning');
    let x = ev.clientX,
      y = ev.clientY;
    return {
      move(ev) {
        panBy(ev.clientX - x, ev.clientY - y);
        x = ev.clientX;
        y = ev.clientY;
      },
      up() {
        svg.classList.remove('panning');
      },
    };
  },
};
