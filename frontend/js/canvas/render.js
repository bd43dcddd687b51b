// Draws entities as SVG markup the way the SVG export writes them, so what
// the user sees on the canvas is what the file will hold.
import { textAnchor } from '../model/text_align.js';
import { pointList, hatchLineSegments, dimensionArrowSegments } from '../model/geometry.js';
import { num, linePoints, isBulged, polylineSegments, imageTurn } from '../model/document.js';
import { arcOfBulge } from '../model/bulge.js';
import { esc } from '../ui/html_text.js';

// Numbers need no escaping; anything else taken from the document does.
const n = (v) => (typeof v === 'number' ? String(v) : esc(v));

function pointsAttr(pts) {
  let out = '';
  for (let i = 0; i < pts.length; i++) out += `${i ? ' ' : ''}${n(pts[i][0])},${n(pts[i][1])}`;
  return out;
}

// A polyline with arcs as path data, as the SVG export writes it: "L" for a straight segment,
// "A" for a bulged one (a positive bulge is sweep flag 1 on the y-down page), "Z" when closed.
function arcPathData(e) {
  const pts = linePoints(e);
  const segs = polylineSegments(e);
  const n0 = pts.length;
  const repeats = n0 >= 3 && +pts[0][0] === +pts[n0 - 1][0] && +pts[0][1] === +pts[n0 - 1][1];
  let d = `M${n(pts[0][0])},${n(pts[0][1])}`;
  for (const s of segs) {
    const arc = arcOfBulge(s.a, s.b, s.bulge);
    const closing = s.index === n0 - 1;
    if (!arc && closing) break;
    const to = closing ? pts[0] : pts[s.index + 1];
    d += arc
      ? ` A${arc.radius} ${arc.radius} 0 ${Math.abs(arc.sweepRad) > Math.PI ? 1 : 0} ${arc.sweepRad > 0 ? 1 : 0} `
      : ' L';
    d += `${n(to[0])},${n(to[1])}`;
  }
  return e.closed === true || repeats ? `${d} Z` : d;
}

function width(e, minWidth) {
  return Math.max(num(e.lineWidth, 0.25), minWidth);
}

function style(e, minWidth) {
  const dash = e.dasharray ?? '';
  let s = `stroke="${n(e.color ?? '#000000')}" stroke-width="${width(e, minWidth)}" fill="${n(e.fill ?? 'none')}"`;
  if (dash) s += ` stroke-dasharray="${n(dash)}"`;
  return s;
}

function seg(a, b, c, w, extra = '') {
  return `<line x1="${a[0]}" y1="${a[1]}" x2="${b[0]}" y2="${b[1]}" stroke="${c}" stroke-width="${w}" fill="none"${extra} />`;
}

// Markup of one entity; empty when the export would draw nothing for it.
// minWidth keeps hairlines visible on screen; clipId names the hatch clip path;
// hrefFor may swap an image's reference for one that shows the same picture.
export function entityMarkup(e, minWidth = 0, clipId = 'clip', hrefFor = null) {
  const t = e.type;
  if (t === 'polyline' && isBulged(e) && linePoints(e).length >= 2)
    return `<path d="${arcPathData(e)}" ${style(e, minWidth)} />`;
  if (t === 'polyline') {
    const pts = pointList(e.points);
    return pts.length >= 2 ? `<polyline points="${pointsAttr(pts)}" ${style(e, minWidth)} />` : '';
  }
  if (t === 'line') {
    const pts = linePoints(e);
    if (pts.length < 2) return '';
    const a = pts[0],
      b = pts[pts.length - 1];
    return `<line x1="${n(a[0])}" y1="${n(a[1])}" x2="${n(b[0])}" y2="${n(b[1])}" ${style(e, minWidth)} />`;
  }
  if (t === 'rect') {
    // SVG refuses negative sizes; normalise so such rectangles stay visible.
    const x = num(e.x, 0),
      y = num(e.y, 0),
      w = num(e.width, 0),
      h = num(e.height, 0);
    return `<rect x="${Math.min(x, x + w)}" y="${Math.min(y, y + h)}" width="${Math.abs(w)}" height="${Math.abs(h)}" ${style(e, minWidth)} />`;
  }
  if (t === 'circle') {
    return `<circle cx="${num(e.cx, 0)}" cy="${num(e.cy, 0)}" r="${Math.abs(num(e.r, 0))}" ${style(e, minWidth)} />`;
  }
  if (t === 'ellipse') {
    return `<ellipse cx="${num(e.cx, 0)}" cy="${num(e.cy, 0)}" rx="${Math.abs(num(e.rx, 0))}" ry="${Math.abs(num(e.ry, 0))}" ${style(e, minWidth)} />`;
  }
  if (t === 'image') {
    const href = hrefFor ? hrefFor(e.href ?? '') : (e.href ?? '');
    const x = num(e.x, 0),
      y = num(e.y, 0),
      w = Math.abs(num(e.width, 0)),
      h = Math.abs(num(e.height, 0));
    const turn = imageTurn(e);
    const turned = turn ? ` transform="rotate(${turn} ${x + w / 2} ${y + h / 2})"` : '';
    return `<image href="${n(href)}" x="${x}" y="${y}" width="${w}" height="${h}" preserveAspectRatio="none"${turned} />`;
  }
  if (t === 'text') {
    const x = num(e.x, 0);
    const spans = String(e.text ?? '')
      .split('\n')
      .map((line, i) => `<tspan x="${x}" dy="${i === 0 ? '0' : '1.2em'}">${esc(line)}</tspan>`)
      .join('');
    const anchor =
      textAnchor(e) === 'start'
        ? ''
        : ` text-anchor="${textAnchor(e) === 'center' ? 'middle' : 'end'}"`;
    return `<text x="${x}" y="${num(e.y, 0)}" font-size="${num(e.size, 5)}" font-family="${esc(e.font ?? 'Arial')}" fill="${n(e.color ?? '#000000')}"${anchor} xml:space="preserve">${spans}</text>`;
  }
  if (t === 'fillarea') {
    const pts = pointList(e.points);
    if (pts.length < 3) return '';
    const fill = e.fillColor ?? e.fill ?? '#dbeafe';
    return `<polygon points="${pointsAttr(pts)}" stroke="${n(e.color ?? '#000000')}" stroke-width="${width(e, minWidth)}" fill="${n(fill)}" fill-opacity="${n(e.fillOpacity ?? 0.65)}" />`;
  }
  if (t === 'hatch') {
    const pts = pointList(e.points);
    if (pts.length < 3) return '';
    const c = n(e.color ?? '#000000'),
      w = width(e, minWidth),
      p = pointsAttr(pts);
    let out = `<defs><clipPath id="${clipId}" clipPathUnits="userSpaceOnUse"><polygon points="${p}" /></clipPath></defs>`;
    out += `<polygon points="${p}" stroke="${c}" stroke-width="${w}" fill="none" />`;
    const lines = hatchLineSegments(pts, num(e.hatchAngle, 45), num(e.hatchSpacing, 5));
    out += `<g clip-path="url(#${clipId})">`;
    for (const [a, b] of lines) out += seg(a, b, c, w);
    return out + '</g>';
  }
  if (t === 'dimension') {
    const c = n(e.color ?? '#000000'),
      w = width(e, minWidth);
    const size = num(e.size, 4),
      arrow = num(e.arrowSize, 3);
    const has = (k) => Array.isArray(e[k]) && e[k].length >= 2;
    let out = '';
    if (e.kind === 'linear' && has('p1') && has('p2') && has('d1') && has('d2')) {
      out += seg(e.p1, e.d1, c, w) + seg(e.p2, e.d2, c, w) + seg(e.d1, e.d2, c, w);
      for (const [a, b] of [
        ...dimensionArrowSegments(e.d1, e.d2, arrow),
        ...dimensionArrowSegments(e.d2, e.d1, arrow),
      ])
        out += seg(a, b, c, w);
    } else if (e.kind !== 'linear' && has('center') && has('edge')) {
      out += seg(e.center, e.edge, c, w);
      for (const [a, b] of dimensionArrowSegments(e.edge, e.center, arrow)) out += seg(a, b, c, w);
    }
    const tx = num(e.tx, 0),
      ty = num(e.ty, 0);
    const rot = e.textAngle != null ? ` transform="rotate(${n(e.textAngle)} ${tx} ${ty})"` : '';
    out += `<text x="${tx}" y="${ty}" font-size="${size}" font-family="${esc(e.font ?? 'Arial')}" fill="${c}" text-anchor="middle"${rot}>${esc(e.text ?? '')}</text>`;
    return out;
  }
  return '';
}
