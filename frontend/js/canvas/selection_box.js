// The transform box drawn around any selection: its outline, the eight scale
// handles and the rotate handle above it, and which handle lies under the cursor.
import { boundsOf } from '../model/document.js';
import { HANDLES, handlePoints, rotateHandlePoint } from '../model/transform.js';

// Screen pixels between the box's top edge and the rotate handle.
const ROTATE_OFFSET_PX = 24;

export function selectionBox(list) {
  return list.length ? boundsOf(list) : null;
}

// 'rotate', a handle name ('nw' … 'w') or null for the world point p at view scale s.
export function boxHandleAt(box, p, s) {
  if (!box) return null;
  const tol = 7 / s;
  const r = rotateHandlePoint(box, ROTATE_OFFSET_PX / s);
  if (Math.hypot(p[0] - r[0], p[1] - r[1]) <= tol) return 'rotate';
  const pts = handlePoints(box);
  // A flat box (a horizontal or vertical line) scales by its end handles only.
  const flatX = box.x2 - box.x1 < 1e-9,
    flatY = box.y2 - box.y1 < 1e-9;
  for (const h of HANDLES) {
    if ((flatX && /[ew]/.test(h)) || (flatY && /[ns]/.test(h))) continue;
    const q = pts[h];
    if (Math.abs(p[0] - q[0]) <= tol && Math.abs(p[1] - q[1]) <= tol) return h;
  }
  return null;
}

export function boxMarkup(box, s) {
  if (!box) return '';
  const w = 1 / s,
    h = 4 / s;
  const r = rotateHandlePoint(box, ROTATE_OFFSET_PX / s);
  let out = `<g class="transform-box"><rect x="${box.x1}" y="${box.y1}" width="${box.x2 - box.x1}" height="${box.y2 - box.y1}" fill="none" stroke="#2563eb" stroke-width="${w}" stroke-dasharray="${5 / s} ${3 / s}" />`;
  out += `<path d="M${r[0]} ${box.y1}V${r[1]}" stroke="#2563eb" stroke-width="${w}" />`;
  out += `<circle class="rotate-handle" cx="${r[0]}" cy="${r[1]}" r="${h}" fill="#ffffff" stroke="#2563eb" stroke-width="${1.2 * w}" />`;
  const pts = handlePoints(box);
  for (const name of HANDLES) {
    const [x, y] = pts[name];
    out += `<rect class="scale-handle" data-handle="${name}" x="${x - h}" y="${y - h}" width="${2 * h}" height="${2 * h}" fill="#2563eb" stroke="#ffffff" stroke-width="${w}" />`;
  }
  return `${out}</g>`;
}

const CURSORS = {
  nw: 'nwse-resize',
  se: 'nwse-resize',
  ne: 'nesw-resize',
  sw: 'nesw-resize',
  n: 'ns-resize',
  s: 'ns-resize',
  e: 'ew-resize',
  w: 'ew-resize',
  rotate: 'grab',
};

export function handleCursor(handle) {
  return CURSORS[handle] ?? '';
}
