// The text dialog's preview: the service's outline or stroke polylines as SVG path data, arcs
// from their bulges the way the SVG export writes them, and the box that frames them.

// A segment's bulge k is tan(theta / 4) of its signed included angle; a positive bulge turns
// the way angles grow, which is SVG's sweep flag 1 on its y-down page.
function arcTo(a, b, k) {
  const chord = Math.hypot(b[0] - a[0], b[1] - a[1]);
  const theta = 4 * Math.atan(k);
  if (!k || !Number.isFinite(k) || chord === 0) return ` L${b[0]},${b[1]}`;
  const r = chord / (2 * Math.sin(Math.abs(theta) / 2));
  return ` A${r} ${r} 0 ${Math.abs(theta) > Math.PI ? 1 : 0} ${k > 0 ? 1 : 0} ${b[0]},${b[1]}`;
}

export function pathDataOf(e) {
  const pts = e.points ?? [];
  if (pts.length < 2) return '';
  const bulges = Array.isArray(e.bulges) ? e.bulges : [];
  let d = `M${pts[0][0]},${pts[0][1]}`;
  for (let i = 1; i < pts.length; i++) d += arcTo(pts[i - 1], pts[i], Number(bulges[i - 1] ?? 0));
  return d;
}

// Smallest and largest x and y of the points, with a margin; null for no points.
export function previewBox(entities, margin = 1) {
  const pts = entities.flatMap((e) => e.points ?? []);
  if (!pts.length) return null;
  const xs = pts.map((p) => p[0]);
  const ys = pts.map((p) => p[1]);
  const x = Math.min(...xs) - margin;
  const y = Math.min(...ys) - margin;
  return { x, y, width: Math.max(...xs) + margin - x, height: Math.max(...ys) + margin - y };
}

// Stroke fonts are offered after the families; a stroke font draws single-line strokes.
export function previewMode(font, strokeFonts) {
  return strokeFonts.includes(font) ? 'strokes' : 'outlines';
}
