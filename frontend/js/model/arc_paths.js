// Polylines turned between chords and arcs as whole entities: "Convert to arcs" fits lines and
// arcs to a polyline's points within a tolerance, "Flatten to lines" draws its arcs as chords.
// Both return a new record (or null when nothing changes) and keep every other member.  Also
// which arc of a selected polyline the properties panel describes.
import { linePoints, isBulged, flattenedPoints, polylineSegments } from './document.js';
import { fitArcs, arcOfBulge } from './bulge.js';
import { tidy } from './geometry.js';

export const ARC_FIT_DEFAULT_MM = 0.05;
export const FLATTEN_SAGITTA_MM = 0.01;

const samePoint = (a, b) => a[0] === b[0] && a[1] === b[1];

// The polyline with lines and arcs fitted within tolerance mm of what it draws now (its arcs
// first drawn within a tenth of it); a closed one ends on its first point again.
export function fittedToArcs(e, tolerance = ARC_FIT_DEFAULT_MM) {
  if (e.type !== 'polyline' || linePoints(e).length < 3) return null;
  const chain = flattenedPoints(e, tolerance / 10);
  if (e.closed === true && !samePoint(chain[0], chain[chain.length - 1])) chain.push(chain[0]);
  const fitted = fitArcs(chain, (tolerance * 9) / 10);
  if (!fitted.bulges.some((k) => k !== 0)) return null;
  return {
    ...e,
    points: fitted.points.map((p) => [tidy(p[0]), tidy(p[1])]),
    bulges: fitted.bulges,
  };
}

// The polyline with its arcs as chords within FLATTEN_SAGITTA_MM and no bulges left; a closed
// one repeats its first point, as plain polylines draw their closing segment.
export function flattenedToLines(e) {
  if (!isBulged(e)) return null;
  const points = flattenedPoints(e, FLATTEN_SAGITTA_MM).map((p) => [tidy(p[0]), tidy(p[1])]);
  if (e.closed === true && !samePoint(points[0], points[points.length - 1]))
    points.push([...points[0]]);
  const out = { ...e, points };
  delete out.bulges;
  return out;
}

// The arc the properties panel describes for a selected polyline: the picked segment (a
// segment's middle handle, or a node's following segment, else its preceding one) when it is
// an arc, else the only arc of the polyline.  { segment, radius, angleDeg } or null.
export function shownArc(e, picked = null) {
  if (!isBulged(e)) return null;
  const arcs = polylineSegments(e)
    .map((s) => ({ s, arc: arcOfBulge(s.a, s.b, s.bulge) }))
    .filter((x) => x.arc);
  const describe = (x) =>
    x
      ? {
          segment: x.s.index,
          radius: x.arc.radius,
          angleDeg: (Math.abs(x.arc.sweepRad) * 180) / Math.PI,
        }
      : null;
  const at = (i) => arcs.find((x) => x.s.index === i);
  if (picked?.segment != null) return describe(at(picked.segment));
  if (picked?.index != null) return describe(at(picked.index) ?? at(picked.index - 1));
  return arcs.length === 1 ? describe(arcs[0]) : null;
}
