// The pointer on the canvas: the drawing tool in use, the range pick of an export,
// and the state machine of a press, drag and release (pan, move, grip, scale, rotate,
// selection box, range box), plus the canvas's wheel, context menu and double click.
import { editor, notify, commit, beginChange, setSelection, selectedEntities, editEntities, setActiveTool, setSelectedNode } from '../model/editor.js';
import { redrawEntities, requestDraw, setCursor, toWorld, zoomAt, panBy, hitTest, snap, setPreview, setOverlay, snapMarker, view, pxToMm, shownSelectionBox } from '../canvas/canvas.js';
import { makeTool } from './drawing_tools.js';
import { t } from '../i18n/i18n.js';
import { translateEntity, entityBounds, isEntityEditable, boundsOf } from '../model/document.js';
import { transformedEntity, handleScale, dragAngle, rotationAbout, withGroups } from '../model/transform.js';
import { boxHandleAt, handleCursor } from '../canvas/selection_box.js';
import { openContextMenu, SELECTION_COMMANDS, DRAWING_COMMANDS } from '../ui/context_menu.js';
import { editTextInPlace } from './text_edit.js';
import { segmentAt, insertNode } from './nodes.js';
import { rectContains } from '../model/geometry.js';
import { gripAt } from '../canvas/grips.js';
import { entityMarkup } from '../canvas/render.js';

// The drawing tool in use (null for selecting) and the last snapped pointer position,
// read by the keyboard handling.
export let tool = null;
export let lastCursor = [0, 0];
let spaceHeld = false;
let drag = null; // {kind: 'pan'|'move'|'grip'|'scale'|'rotate'|'box'|'pick', ...}
let pickCallback = null;

export function setTool(name) {
  tool?.cancel();
  setActiveTool(name);
  tool = name === 'select' ? null : makeTool(name);
  setPreview('');
  setOverlay('');
  for (const b of document.querySelectorAll('#toolbar [data-tool]')) b.classList.toggle('active', b.dataset.tool === name);
  document.getElementById('canvas').dataset.tool = name;
  updateHint();
  requestDraw();
}

export function updateHint() {
  const key = pickCallback ? 'hint.pickRange' : `hint.${editor.tool}`;
  document.getElementById('status-hint').textContent = t(key);
}

export function pickRange(callback) {
  pickCallback = callback;
  setTool('select');
  updateHint();
}

// Escape during a range pick ends it without a range; false when no pick was on.
export function cancelPick() {
  if (!pickCallback) return false;
  const cb = pickCallback;
  pickCallback = null;
  updateHint();
  cb(null);
  return true;
}

// Space held down turns a left drag into panning.
export function holdSpace(held) {
  spaceHeld = held;
  document.getElementById('canvas').classList.toggle('space', held);
}

function boxMarkup(a, b, crossing) {
  const x = Math.min(a[0], b[0]), y = Math.min(a[1], b[1]);
  return `<rect x="${x}" y="${y}" width="${Math.abs(b[0] - a[0])}" height="${Math.abs(b[1] - a[1])}" fill="${crossing ? 'rgba(249,115,22,0.08)' : 'rgba(37,99,235,0.08)'}" stroke="${crossing ? '#f97316' : '#2563eb'}" stroke-width="${1 / view.s}" stroke-dasharray="${4 / view.s} ${3 / view.s}" />`;
}

export function initCanvasInput() {
  const svg = document.getElementById('canvas');
  svg.addEventListener('contextmenu', (ev) => {
    ev.preventDefault();
    if (tool?.active()) return;
    // A right click on an entity outside the selection selects it first, as a left click would.
    const hit = hitTest(toWorld(ev.clientX, ev.clientY));
    if (hit && !editor.selection.has(hit)) setSelection([hit]);
    openContextMenu(ev.clientX, ev.clientY, editor.selection.size ? SELECTION_COMMANDS : DRAWING_COMMANDS);
  });
  svg.addEventListener('wheel', (ev) => {
    ev.preventDefault();
    const delta = ev.deltaMode === 1 ? ev.deltaY * 33 : ev.deltaY;
    zoomAt(ev.clientX, ev.clientY, Math.exp(-delta * 0.0015));
  }, { passive: false });

  svg.addEventListener('pointerdown', (ev) => {
    svg.focus();
    const raw = toWorld(ev.clientX, ev.clientY);
    if (ev.button === 1 || (ev.button === 0 && spaceHeld)) {
      ev.preventDefault();
      drag = { kind: 'pan', x: ev.clientX, y: ev.clientY };
      svg.setPointerCapture(ev.pointerId);
      svg.classList.add('panning');
      return;
    }
    if (ev.button !== 0) return;
    if (pickCallback) {
      const s = snap(raw).pt;
      drag = { kind: 'pick', start: s, end: s };
      svg.setPointerCapture(ev.pointerId);
      return;
    }
    if (tool) {
      tool.down(snap(raw).pt, ev, raw);
      setPreview('');
      return;
    }
    const only = editor.selection.size === 1 ? [...editor.selection][0] : null;
    // A polyline's own nodes come first (node editing), then the transform box's handles,
    // which scale or turn the whole selection, then the other grips.
    const node = only && !ev.shiftKey ? gripAt(only, raw, pxToMm(7)) : null;
    if (node && node.index != null) {
      setSelectedNode({ entity: only, index: node.index });
      drag = { kind: 'grip', entity: only, grip: node, before: beginChange(), original: JSON.parse(JSON.stringify(only)), moved: false };
      svg.setPointerCapture(ev.pointerId);
      requestDraw();
      return;
    }
    setSelectedNode(null);
    const handle = editor.selection.size ? boxHandleAt(boundsOf(selectedEntities()), raw, view.s) : null;
    if (handle) {
      const list = selectedEntities();
      drag = {
        kind: handle === 'rotate' ? 'rotate' : 'scale', handle, box: boundsOf(list), start: raw, before: beginChange(), moved: false,
        originals: list.map((e) => [e, JSON.parse(JSON.stringify(e))]), exclude: new Set(list),
      };
      svg.setPointerCapture(ev.pointerId);
      return;
    }
    const grip = only && !ev.shiftKey ? gripAt(only, raw, pxToMm(7)) : null;
    if (grip) {
      drag = { kind: 'grip', entity: only, grip, before: beginChange(), original: JSON.parse(JSON.stringify(only)), moved: false };
      svg.setPointerCapture(ev.pointerId);
      return;
    }
    const hit = hitTest(raw);
    if (hit) {
      // Members of a group are picked together.
      const picked = withGroups(editor.doc.entities, [hit]);
      if (ev.shiftKey) {
        const next = new Set(editor.selection);
        const drop = next.has(hit);
        for (const e of picked) if (drop) next.delete(e); else next.add(e);
        setSelection([...next]);
        return;
      }
      if (!editor.selection.has(hit)) setSelection(picked);
      const list = selectedEntities();
      drag = {
        kind: 'move', grab: snap(raw, { exclude: hit }).pt, before: beginChange(), moved: false,
        originals: list.map((e) => [e, JSON.parse(JSON.stringify(e))]),
        x: ev.clientX, y: ev.clientY,
      };
    } else {
      drag = { kind: 'box', start: raw, end: raw, add: ev.shiftKey };
    }
    svg.setPointerCapture(ev.pointerId);
  });

  svg.addEventListener('pointermove', (ev) => {
    const raw = toWorld(ev.clientX, ev.clientY);
    const snapped = snap(raw, drag?.kind === 'move' ? { exclude: drag.originals[0]?.[0] } : {});
    lastCursor = snapped.pt;
    setCursor(snapped.pt);
    document.getElementById('status-pos').textContent = `X ${snapped.pt[0].toFixed(2)}  Y ${snapped.pt[1].toFixed(2)} mm`;
    if (!drag) {
      if (tool || pickCallback) {
        setPreview(tool ? tool.move(snapped.pt, ev) : '');
        setOverlay(snapMarker(snapped));
      } else {
        // Show what a click would pick.
        const hover = hitTest(raw);
        svg.classList.toggle('over-entity', !!hover);
        const handle = boxHandleAt(shownSelectionBox(), raw, view.s);
        svg.style.cursor = handleCursor(handle);
        setOverlay(hover && !editor.selection.has(hover) ? `<g class="hover">${entityMarkup(hover, 0, 'hover_clip')}</g>` : '');
      }
      return;
    }
    if (drag.kind === 'pan') {
      panBy(ev.clientX - drag.x, ev.clientY - drag.y);
      drag.x = ev.clientX;
      drag.y = ev.clientY;
    } else if (drag.kind === 'move') {
      if (!drag.moved && Math.hypot(ev.clientX - drag.x, ev.clientY - drag.y) < 3) return;
      drag.moved = true;
      const dx = snapped.pt[0] - drag.grab[0], dy = snapped.pt[1] - drag.grab[1];
      for (const [e, orig] of drag.originals) {
        for (const k of Object.keys(e)) delete e[k];
        Object.assign(e, JSON.parse(JSON.stringify(orig)));
        translateEntity(e, dx, dy);
      }
      setOverlay(snapMarker(snapped));
      redrawEntities(drag.originals.map(([e]) => e));
    } else if (drag.kind === 'grip') {
      const e = drag.entity;
      for (const k of Object.keys(e)) delete e[k];
      Object.assign(e, JSON.parse(JSON.stringify(drag.original)));
      drag.grip.apply(e, snap(raw, { exclude: e }).pt);
      drag.moved = true;
      setOverlay(snapMarker(snap(raw, { exclude: e })));
      redrawEntities([e]);
    } else if (drag.kind === 'scale' || drag.kind === 'rotate') {
      let m;
      let overlay = '';
      if (drag.kind === 'scale') {
        // Snapping applies to the dragged handle.
        const s = snap(raw, { exclude: drag.exclude });
        m = handleScale(drag.box, drag.handle, s.pt, { keepAspect: ev.shiftKey, fromCentre: ev.altKey });
        overlay = snapMarker(s);
      } else {
        m = rotationAbout(drag.box, dragAngle(drag.box, drag.start, raw, ev.shiftKey ? 15 : 0));
      }
      for (const [e, orig] of drag.originals) {
        const next = transformedEntity(orig, m);
        for (const k of Object.keys(e)) delete e[k];
        Object.assign(e, next);
      }
      drag.moved = true;
      const b = boundsOf(drag.originals.map(([e]) => e));
      if (b) document.getElementById('status-pos').textContent = `W ${(b.x2 - b.x1).toFixed(2)}  H ${(b.y2 - b.y1).toFixed(2)} mm`;
      setOverlay(overlay);
      redrawEntities(drag.originals.map(([e]) => e));
    } else if (drag.kind === 'box') {
      drag.end = raw;
      setOverlay(boxMarkup(drag.start, drag.end, false));
    } else if (drag.kind === 'pick') {
      drag.end = snapped.pt;
      setOverlay(boxMarkup(drag.start, drag.end, true) + snapMarker(snapped));
    }
  });

  const finish = () => {
    if (!drag) return;
    const d = drag;
    drag = null;
    svg.classList.remove('panning');
    setOverlay('');
    if (d.kind === 'move' || d.kind === 'grip' || d.kind === 'scale' || d.kind === 'rotate') {
      if (d.moved) commit(d.before, { entities: d.kind === 'grip' ? [d.entity] : d.originals.map(([e]) => e) });
      notify('selection');
    } else if (d.kind === 'box') {
      const b = { x1: Math.min(d.start[0], d.end[0]), y1: Math.min(d.start[1], d.end[1]), x2: Math.max(d.start[0], d.end[0]), y2: Math.max(d.start[1], d.end[1]) };
      const tiny = (b.x2 - b.x1) < pxToMm(3) && (b.y2 - b.y1) < pxToMm(3);
      const inside = tiny ? [] : editor.doc.entities.filter((e) => {
        const eb = entityBounds(e);
        return eb && isEntityEditable(editor.doc, e) && rectContains(b, eb);
      });
      const picked = withGroups(editor.doc.entities, inside);
      setSelection(d.add ? [...editor.selection, ...picked] : picked);
    } else if (d.kind === 'pick') {
      const cb = pickCallback;
      pickCallback = null;
      updateHint();
      const b = { x1: Math.min(d.start[0], d.end[0]), y1: Math.min(d.start[1], d.end[1]), x2: Math.max(d.start[0], d.end[0]), y2: Math.max(d.start[1], d.end[1]) };
      cb?.(b.x2 - b.x1 >= 1 && b.y2 - b.y1 >= 1 ? b : null);
    }
  };
  svg.addEventListener('pointerup', finish);
  svg.addEventListener('pointercancel', finish);
  svg.addEventListener('dblclick', (ev) => {
    if (tool) { tool.double?.(); setPreview(''); return; }
    // Double-clicking a selected polyline's segment adds a node there.
    const at = toWorld(ev.clientX, ev.clientY);
    const only = editor.selection.size === 1 ? [...editor.selection][0] : null;
    if (only && (only.type === 'polyline' || only.type === 'hatch' || only.type === 'fillarea') && Array.isArray(only.points) && !gripAt(only, at, pxToMm(7))) {
      const i = segmentAt(only, at, pxToMm(6));
      if (i >= 0) {
        editEntities([only], () => insertNode(only, i, snap(at, { exclude: only }).pt));
        setSelectedNode({ entity: only, index: i + 1 });
        notify('selection');
        return;
      }
    }
    // Double-clicking a text or a dimension goes straight to editing its words.
    const hit = hitTest(at);
    if (hit && hit.type === 'text') {
      setSelection([hit]);
      editTextInPlace(hit);
      return;
    }
    if (hit && hit.type === 'dimension') {
      setSelection([hit]);
      const field = document.querySelector('#props [name="text"]');
      field?.focus();
      field?.select?.();
    }
  });
}
