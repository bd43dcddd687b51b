// Paints the shapes of a trace SVG (the service's own output: <path>, <circle> and <ellipse> elements with
// their paint as attributes, no transforms, no styles) on a 2D canvas context, with the
// colours, widths, opacities and fill rules an SVG renderer would use.
const ELEMENT = /<(path|circle|ellipse)\b([^>]*)>/g;
const ATTRIBUTE = /([\w:-]+)\s*=\s*"([^"]*)"/g;
const VIEW_BOX = /<svg\b[^>]*?\sviewBox\s*=\s*"([^"]*)"/;

// The viewBox of the document as [x, y, width, height], or null when it has none usable.
export function viewBoxOf(svg) {
  const m = VIEW_BOX.exec(svg);
  if (!m) return null;
  const v = m[1]
    .trim()
    .split(/[\s,]+/)
    .map(Number);
  return v.length === 4 && v.every(Number.isFinite) && v[2] > 0 && v[3] > 0 ? v : null;
}

// Every shape of the document in paint order: { tag, attrs }.
export function previewShapes(svg) {
  const shapes = [];
  for (const m of svg.matchAll(ELEMENT)) {
    const attrs = {};
    for (const a of m[2].matchAll(ATTRIBUTE)) attrs[a[1]] = a[2];
    shapes.push({ tag: m[1], attrs });
  }
  return shapes;
}

function number(text, fallback) {
  const v = Number.parseFloat(text);
  return Number.isFinite(v) ? v : fallback;
}

function opacity(text) {
  return Math.min(1, Math.max(0, number(text, 1)));
}

function outline({ tag, attrs }) {
  if (tag === 'path') return new Path2D(attrs.d ?? '');
  const path = new Path2D();
  if (tag === 'ellipse') {
    const rx = number(attrs.rx, 0);
    const ry = number(attrs.ry, 0);
    if (rx > 0 && ry > 0)
      path.ellipse(number(attrs.cx, 0), number(attrs.cy, 0), rx, ry, 0, 0, 2 * Math.PI);
    return path;
  }
  const r = number(attrs.r, 0);
  if (r > 0) path.arc(number(attrs.cx, 0), number(attrs.cy, 0), r, 0, 2 * Math.PI);
  return path;
}

// Fill first, then stroke, as SVG paints; an absent fill is black, an absent stroke none.
export function paintShape(ctx, shape) {
  const a = shape.attrs;
  const path = outline(shape);
  const whole = opacity(a.opacity);
  const fill = a.fill ?? '#000000';
  if (fill !== 'none') {
    ctx.globalAlpha = whole * opacity(a['fill-opacity']);
    ctx.fillStyle = fill;
    ctx.fill(path, a['fill-rule'] === 'evenodd' ? 'evenodd' : 'nonzero');
  }
  const stroke = a.stroke ?? 'none';
  const width = number(a['stroke-width'], 1);
  if (stroke !== 'none' && width > 0) {
    ctx.globalAlpha = whole * opacity(a['stroke-opacity']);
    ctx.strokeStyle = stroke;
    ctx.lineWidth = width;
    ctx.miterLimit = 4;
    ctx.stroke(path);
  }
}
