// The dashed rectangle of a selection box or an export's range pick.
import { view } from '../../canvas/canvas.js';

export function bandMarkup(a, b, crossing) {
  const x = Math.min(a[0], b[0]),
    y = Math.min(a[1], b[1]);
  return `<rect x="${x}" y="${y}" width="${Math.abs(b[0] - a[0])}" height="${Math.abs(b[1] - a[1])}" fill="${crossing ? 'rgba(249,115,22,0.08)' : 'rgba(37,99,235,0.08)'}" stroke="${crossing ? '#f97316' : '#2563eb'}" stroke-width="${1 / view.s}" stroke-dasharray="${4 / view.s} ${3 / view.s}" />`;
}

export function bandBounds(a, b) {
  return {
    x1: Math.min(a[0], b[0]),
    y1: Math.min(a[1], b[1]),
    x2: Math.max(a[0], b[0]),
    y2: Math.max(a[1], b[1]),
  };
}
