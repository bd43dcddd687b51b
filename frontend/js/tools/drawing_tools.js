// Drawing tools.  Each tool receives snapped world points (mm) from the
// canvas, shows a preview, and adds finished entities to the document.
import { editor, addEntities } from '../model/editor.js';
import { entityMarkup } from '../canvas/render.js';
import { dasharrayFor, num } from '../model/document.js';
import { distance, readableAngle, tidy } from '../model/geometry.js';
import { t } from '../i18n/i18n.js';

// Style of new entities: what the properties panel shows with nothing selected.
export const drawStyle = { color: '#000000', lineWidth: 0.25, lineType: 'solid' };

function styled(geometry) {
  return {
    ...geometry,
    color: drawStyle.color,
    fill: 'none',
    lineWidth: drawStyle.lineWidth,
    lineType: drawStyle.lineType,
    dasharray: dasharrayFor(drawStyle.lineType),
  };
}

function lengthText(v) {
  return String(Math.round(v * 100) / 100);
}

// "a,b" gives two numbers, "a" one; anything else null.
function parseTyped(text) {
  const parts = String(text)
    .trim()
    .split(/[,\s;]+/)
    .filter(Boolean)
    .map(Number);
  if (!parts.length || parts.length > 2 || parts.some((v) => !Number.isFinite(v))) return null;
  return parts;
}

function towards(from, to, len) {
  const d = distance(from, to);
  const ux = d > 1e-9 ? (to[0] - from[0]) / d : 1,
    uy = d > 1e-9 ? (to[1] - from[1]) / d : 0;
  return [tidy(from[0] + ux * len), tidy(from[1] + uy * len)];
}

// With Shift held, a point follows the nearer of the horizontal and vertical through from.
function ortho(from, p, ev) {
  if (!from || !ev?.shiftKey) return p;
  return Math.abs(p[0] - from[0]) >= Math.abs(p[1] - from[1]) ? [p[0], from[1]] : [from[0], p[1]];
}

function preview(entities, extra = '') {
  return entities.map((e) => entityMarkup(e, 0, 'preview_clip')).join('') + extra;
}

function lineEntity(a, b) {
  return styled({ type: 'line', layer: editor.activeLayer, points: [a, b] });
}

function rectEntity(a, b) {
  return styled({
    type: 'rect',
    layer: editor.activeLayer,
    x: Math.min(a[0], b[0]),
    y: Math.min(a[1], b[1]),
    width: tidy(Math.abs(b[0] - a[0])),
    height: tidy(Math.abs(b[1] - a[1])),
  });
}

function circleEntity(c, r) {
  return styled({ type: 'circle', layer: editor.activeLayer, cx: c[0], cy: c[1], r: tidy(r) });
}

function ellipseEntity(c, rx, ry) {
  return styled({
    type: 'ellipse',
    layer: editor.activeLayer,
    cx: c[0],
    cy: c[1],
    rx: tidy(Math.abs(rx)),
    ry: tidy(Math.abs(ry)),
  });
}

// Label placed just above the dimension line, upright, in the line's direction.
function label(a, b, text, size) {
  const angle = readableAngle(a, b);
  const rad = (angle * Math.PI) / 180;
  const up = [Math.sin(rad), -Math.cos(rad)];
  const gap = size * 0.35;
  return {
    tx: tidy((a[0] + b[0]) / 2 + up[0] * gap),
    ty: tidy((a[1] + b[1]) / 2 + up[1] * gap),
    text,
    textAngle: angle,
    size,
    arrowSize: 3,
    font: 'Arial',
  };
}

// Horizontal or vertical by where the dimension line is placed; aligned with Shift
// or when the position lies between the two points.
export function linearDimension(p1, p2, q, aligned = false) {
  const minx = Math.min(p1[0], p2[0]),
    maxx = Math.max(p1[0], p2[0]);
  const miny = Math.min(p1[1], p2[1]),
    maxy = Math.max(p1[1], p2[1]);
  const ox = Math.max(0, minx - q[0], q[0] - maxx),
    oy = Math.max(0, miny - q[1], q[1] - maxy);
  let mode;
  if (maxx - minx < 1e-9) mode = 'v';
  else if (maxy - miny < 1e-9) mode = 'h';
  else if (aligned || (ox === 0 && oy === 0)) mode = 'a';
  else mode = oy >= ox ? 'h' : 'v';
  let d1, d2, value;
  if (mode === 'h') {
    d1 = [p1[0], q[1]];
    d2 = [p2[0], q[1]];
    value = maxx - minx;
  } else if (mode === 'v') {
    d1 = [q[0], p1[1]];
    d2 = [q[0], p2[1]];
    value = maxy - miny;
  } else {
    const len = distance(p1, p2);
    const n = [-(p2[1] - p1[1]) / len, (p2[0] - p1[0]) / len];
    const off = (q[0] - p1[0]) * n[0] + (q[1] - p1[1]) * n[1];
    d1 = [tidy(p1[0] + n[0] * off), tidy(p1[1] + n[1] * off)];
    d2 = [tidy(p2[0] + n[0] * off), tidy(p2[1] + n[1] * off)];
    value = len;
  }
  return styled({
    type: 'dimension',
    layer: editor.activeLayer,
    kind: 'linear',
    p1: [...p1],
    p2: [...p2],
    d1,
    d2,
    ...label(d1, d2, lengthText(value), 3.5),
  });
}

export function radialDimension(center, edge) {
  const r = distance(center, edge);
  return styled({
    type: 'dimension',
    layer: editor.activeLayer,
    kind: 'radial',
    center: [...center],
    edge: [...edge],
    ...label(center, edge, `R${lengthText(r)}`, 3.5),
  });
}

// Tools are small state machines; ctx gives them the few editor services they need.
function twoPointTool(build, typed, straight = false) {
  let first = null;
  return {
    down(q, ev) {
      const p = straight ? ortho(first, q, ev) : q;
      if (!first) {
        first = p;
        return '';
      }
      const e = build(first, p);
      first = null;
      if (e) addEntities([e]);
      return '';
    },
    move(q, ev) {
      const p = straight ? ortho(first, q, ev) : q;
      return first ? preview([build(first, p)].filter(Boolean)) : '';
    },
    typed(text, cursor) {
      if (!first) return false;
      const v = parseTyped(text);
      if (!v) return false;
      const e = typed(first, v, cursor ?? [first[0] + 1, first[1]]);
      if (!e) return false;
      first = null;
      addEntities([e]);
      return true;
    },
    cancel() {
      first = null;
    },
    active() {
      return first !== null;
    },
  };
}

function pointsTool(build, minPoints, canClose, fromShape = false) {
  let pts = [];
  let cursor = null;
  const finish = (closed) => {
    if (pts.length < minPoints) {
      if (pts.length > 0) ctx.toast(t('msg.needPoints'));
      return;
    }
    const e = build(pts, closed);
    pts = [];
    addEntities([e]);
  };
  return {
    down(q, ev) {
      const last = pts[pts.length - 1];
      const p = ortho(last, q, ev);
      if (!last || distance(last, p) > 1e-9) pts.push(p);
      return '';
    },
    move(q, ev) {
      const p = ortho(pts[pts.length - 1], q, ev);
      cursor = p;
      if (!pts.length) return '';
      const shown = [...pts, p];
      return preview([build(shown, false)]);
    },
    double() {
      // A double-click inside a closed shape, before any outline point, takes that shape's outline.
      if (fromShape && pts.length === 1) {
        const ring = ctx.outlineAt(pts[0]);
        if (ring) {
          pts = [];
          addEntities([
            build(
              ring.map((p) => [...p]),
              false,
            ),
          ]);
          return;
        }
      }
      finish(false);
    },
    key(ev) {
      if (ev.key === 'Enter') {
        finish(false);
        return true;
      }
      if (canClose && (ev.key === 'c' || ev.key === 'C') && pts.length >= 2) {
        finish(true);
        return true;
      }
      if (ev.key === 'Backspace' && pts.length) {
        pts.pop();
        return true;
      }
      return false;
    },
    typed(text) {
      if (!pts.length) return false;
      const v = parseTyped(text);
      if (!v) return false;
      const last = pts[pts.length - 1];
      pts.push(
        v.length === 2
          ? [tidy(last[0] + v[0]), tidy(last[1] + v[1])]
          : towards(last, cursor ?? [last[0] + 1, last[1]], v[0]),
      );
      return true;
    },
    cancel() {
      pts = [];
    },
    active() {
      return pts.length > 0;
    },
  };
}

let ctx = { toast() {}, askText: async () => null, hitTest: () => null, outlineAt: () => null };

export function setToolContext(c) {
  ctx = { ...ctx, ...c };
}

export function makeTool(name) {
  switch (name) {
    case 'line':
      return twoPointTool(
        (a, b) => (distance(a, b) > 1e-9 ? lineEntity(a, b) : null),
        (a, v, cur) =>
          lineEntity(
            a,
            v.length === 2 ? [tidy(a[0] + v[0]), tidy(a[1] + v[1])] : towards(a, cur, v[0]),
          ),
        true,
      );
    case 'rect':
      return twoPointTool(
        (a, b) => rectEntity(a, b),
        (a, v, cur) => {
          const w = v[0],
            h = v.length === 2 ? v[1] : v[0];
          const sx = cur[0] < a[0] ? -1 : 1,
            sy = cur[1] < a[1] ? -1 : 1;
          return rectEntity(a, [tidy(a[0] + sx * Math.abs(w)), tidy(a[1] + sy * Math.abs(h))]);
        },
      );
    case 'circle':
      return twoPointTool(
        (c, p) => circleEntity(c, distance(c, p)),
        (c, v) => circleEntity(c, Math.abs(v[0])),
      );
    case 'ellipse':
      return twoPointTool(
        (c, p) => ellipseEntity(c, p[0] - c[0], p[1] - c[1]),
        (c, v) => ellipseEntity(c, v[0], v.length === 2 ? v[1] : v[0]),
      );
    case 'polyline':
      return pointsTool(
        (pts, closed) => {
          const points = pts.map((p) => [...p]);
          // A closed outline repeats its first point, as imports and traces write it.
          if (closed) points.push([...pts[0]]);
          const e = styled({ type: 'polyline', layer: editor.activeLayer, points });
          if (closed) e.closed = true;
          return e;
        },
        2,
        true,
      );
    case 'hatch':
      return pointsTool(
        (pts) =>
          styled({
            type: 'hatch',
            layer: editor.activeLayer,
            points: pts.map((p) => [...p]),
            hatchAngle: 45,
            hatchSpacing: 3,
          }),
        3,
        false,
        true,
      );
    case 'fillarea':
      return pointsTool(
        (pts) =>
          styled({
            type: 'fillarea',
            layer: editor.activeLayer,
            points: pts.map((p) => [...p]),
            fillColor: '#93c5fd',
            fillOpacity: 0.65,
          }),
        3,
        false,
        true,
      );
    case 'text':
      return {
        down(p) {
          // Opened once the click is over: the button press would otherwise give the
          // focus back to the canvas and the first typed letters would be lost.
          setTimeout(
            () =>
              ctx.askText().then((res) => {
                if (!res || !res.text) return;
                addEntities([
                  {
                    type: 'text',
                    layer: editor.activeLayer,
                    x: p[0],
                    y: p[1],
                    text: res.text,
                    font: res.font ?? 'Arial',
                    size: res.size,
                    // Left is the default: a left-aligned text is stored as before.
                    ...(res.align && res.align !== 'left' ? { align: res.align } : {}),
                    color: drawStyle.color,
                  },
                ]);
              }),
            0,
          );
          return '';
        },
        move() {
          return '';
        },
        cancel() {},
        active() {
          return false;
        },
      };
    case 'dimLinear': {
      let pts = [];
      return {
        down(p, ev) {
          pts.push(p);
          if (pts.length < 3) return '';
          const e = linearDimension(pts[0], pts[1], pts[2], ev?.shiftKey);
          pts = [];
          if (distance(e.p1, e.p2) > 1e-9) addEntities([e]);
          return '';
        },
        move(p, ev) {
          if (pts.length === 1) return preview([lineEntity(pts[0], p)]);
          if (pts.length === 2) return preview([linearDimension(pts[0], pts[1], p, ev?.shiftKey)]);
          return '';
        },
        cancel() {
          pts = [];
        },
        active() {
          return pts.length > 0;
        },
      };
    }
    case 'dimRadial': {
      let center = null,
        radius = null;
      const build = (p) => {
        if (radius == null) return radialDimension(center, p);
        return radialDimension(center, towards(center, p, radius));
      };
      return {
        down(p, ev, raw) {
          if (!center) {
            // Clicking a circle's outline measures that circle.
            const hit = ctx.hitTest(raw ?? p);
            if (hit && hit.type === 'circle') {
              center = [num(hit.cx, 0), num(hit.cy, 0)];
              radius = Math.abs(num(hit.r, 0));
            } else if (
              hit &&
              hit.type === 'polyline' &&
              hit.cornerKind === 'fillet' &&
              Array.isArray(hit.center)
            ) {
              center = [+hit.center[0], +hit.center[1]];
              radius = Math.abs(num(hit.radius, 0));
            } else {
              center = p;
              radius = null;
            }
            return '';
          }
          const e = build(raw && radius != null ? raw : p);
          center = null;
          radius = null;
          if (distance(e.center, e.edge) > 1e-9) addEntities([e]);
          return '';
        },
        move(p) {
          return center ? preview([build(p)]) : '';
        },
        typed(text) {
          if (!center) return false;
          const v = parseTyped(text);
          if (!v || v.length !== 1) return false;
          radius = Math.abs(v[0]);
          return true;
        },
        cancel() {
          center = null;
          radius = null;
        },
        active() {
          return center !== null;
        },
      };
    }
    default:
      return null;
  }
}
