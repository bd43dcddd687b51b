// Grips: the handles of a single selected entity that reshape it when dragged
// (vertices, segment middles, rectangle corners, radii, dimension labels).
import { num, linePoints, polylineSegments } from '../model/document.js';
import { distance, tidy, isPoint } from '../model/geometry.js';
import { bulgeMidpoint, bulgeThrough, readBulges } from '../model/bulge.js';

const pt = (p) => [tidy(p[0]), tidy(p[1])];

function vertexGrips(e) {
  const key = Array.isArray(e.points) && e.points.length > 0 ? 'points' : null;
  if (!key) {
    return ['start', 'end']
      .filter((k) => isPoint(e[k]))
      .map((k) => ({
        at: [+e[k][0], +e[k][1]],
        apply: (t, p) => {
          t[k] = pt(p);
        },
      }));
  }
  const pts = linePoints(e);
  const n = e.points.length;
  const first = e.points[0],
    last = e.points[n - 1];
  // A closed outline repeats its first point; both ends move together.
  const repeats =
    n > 2 && isPoint(first) && isPoint(last) && +first[0] === +last[0] && +first[1] === +last[1];
  const grips = [];
  e.points.forEach((p, i) => {
    if (!isPoint(p) || (repeats && i === n - 1)) return;
    grips.push({
      at: [+p[0], +p[1]],
      index: i,
      apply: (t, q) => {
        t.points = t.points.map((old, j) =>
          j === i || (repeats && i === 0 && j === n - 1) ? [...pt(q), ...old.slice(2)] : old,
        );
      },
    });
  });
  if (e.type === 'polyline') grips.push(...middleGrips(e));
  return pts.length ? grips : [];
}

// Each segment's middle handle: dragged, it bends the segment into the arc through both ends
// and the pointer, which sets that segment's bulge (a point on the chord straightens it).
function middleGrips(e) {
  if (!Array.isArray(e.points) || e.points.some((p) => !isPoint(p))) return [];
  const count = polylineSegments(e).length;
  return polylineSegments(e).map((s) => ({
    at: bulgeMidpoint(s.a, s.b, s.bulge),
    segment: s.index,
    apply: (t, q) => {
      const bulges = readBulges(t, Math.max(count, Array.isArray(t.bulges) ? t.bulges.length : 0));
      const k = bulgeThrough(s.a, [+q[0], +q[1]], s.b);
      // Past a nearly full circle the arc's ends would run together.
      bulges[s.index] = Math.abs(k) > 100 ? Math.sign(k) * 100 : k;
      t.bulges = bulges;
    },
  }));
}

function rectGrips(e) {
  const x = num(e.x, 0),
    y = num(e.y, 0),
    w = num(e.width, 0),
    h = num(e.height, 0);
  const corners = [
    [x, y],
    [x + w, y],
    [x + w, y + h],
    [x, y + h],
  ];
  return corners.map((c, i) => {
    const opposite = corners[(i + 2) % 4];
    return {
      at: c,
      apply: (t, p) => {
        t.x = tidy(Math.min(p[0], opposite[0]));
        t.y = tidy(Math.min(p[1], opposite[1]));
        t.width = tidy(Math.abs(p[0] - opposite[0]));
        t.height = tidy(Math.abs(p[1] - opposite[1]));
      },
    };
  });
}

export function gripsOf(e) {
  switch (e.type) {
    case 'line':
    case 'polyline':
    case 'hatch':
    case 'fillarea':
      return vertexGrips(e);
    case 'rect':
    case 'image':
      return rectGrips(e);
    case 'circle': {
      const cx = num(e.cx, 0),
        cy = num(e.cy, 0),
        r = Math.abs(num(e.r, 0));
      return [
        {
          at: [cx + r, cy],
          apply: (t, p) => {
            t.r = tidy(distance([cx, cy], p));
          },
        },
      ];
    }
    case 'ellipse': {
      const cx = num(e.cx, 0),
        cy = num(e.cy, 0);
      return [
        {
          at: [cx + Math.abs(num(e.rx, 0)), cy],
          apply: (t, p) => {
            t.rx = tidy(Math.abs(p[0] - cx));
          },
        },
        {
          at: [cx, cy + Math.abs(num(e.ry, 0))],
          apply: (t, p) => {
            t.ry = tidy(Math.abs(p[1] - cy));
          },
        },
      ];
    }
    case 'dimension':
      return [
        {
          at: [num(e.tx, 0), num(e.ty, 0)],
          apply: (t, p) => {
            t.tx = tidy(p[0]);
            t.ty = tidy(p[1]);
          },
        },
      ];
    default:
      return [];
  }
}

export function gripAt(e, p, tol) {
  let best = null,
    bestD = tol;
  for (const g of gripsOf(e)) {
    const d = distance(g.at, p);
    if (d <= bestD) {
      best = g;
      bestD = d;
    }
  }
  return best;
}

// activeIndex marks the node picked for node editing (Del removes it), activeSegment the
// segment whose middle handle was picked; middle handles are round.
export function gripMarkup(e, scale, activeIndex = -1, activeSegment = -1) {
  const h = 3.5 / scale,
    w = 1.2 / scale;
  return gripsOf(e)
    .map(({ at: [x, y], index, segment }) =>
      segment != null
        ? `<circle class="grip mid${segment === activeSegment ? ' active' : ''}" cx="${x}" cy="${y}" r="${h * 0.85}" fill="${segment === activeSegment ? '#f97316' : '#dbeafe'}" stroke="#2563eb" stroke-width="${w}" />`
        : `<rect class="grip${index === activeIndex ? ' active' : ''}" x="${x - h}" y="${y - h}" width="${2 * h}" height="${2 * h}" fill="${index === activeIndex ? '#f97316' : '#ffffff'}" stroke="#2563eb" stroke-width="${w}" />`,
    )
    .join('');
}
