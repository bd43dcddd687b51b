// The pointer on the canvas: the drawing tool in use, the range pick of an export, and
// the dispatch of a press, drag and release to the kind of drag the press starts (one
// module each under drags/), plus the canvas's wheel, context menu and double click.
import {
  editor,
  setSelection,
  selectedEntities,
  setActiveTool,
  setSelectedNode,
} from '../model/editor.js';
import {
  requestDraw,
  setCursor,
  toWorld,
  zoomAt,
  hitTest,
  snap,
  setPreview,
  setOverlay,
  view,
  pxToMm,
} from '../canvas/canvas.js';
import { makeTool } from './drawing_tools.js';
import { t } from '../i18n/i18n.js';
import { boundsOf } from '../model/document.js';
import { boxHandleAt } from '../canvas/selection_box.js';
import { openContextMenu, SELECTION_COMMANDS, DRAWING_COMMANDS } from '../ui/context_menu.js';
import { gripAt } from '../canvas/grips.js';
import { chooseDrag, dropsNode } from './drag_choice.js';
import { hover } from './drags/hover.js';
import { doubleClick } from './double_click.js';
import { pan } from './drags/pan.js';
import { pick } from './drags/pick.js';
import { draw } from './drags/draw.js';
import { node, grip } from './drags/grip.js';
import { scale, rotate } from './drags/box_handles.js';
import { toggle } from './drags/toggle.js';
import { move } from './drags/move.js';
import { box } from './drags/box.js';

// The drawing tool in use (null for selecting) and the last snapped pointer position,
// read by the keyboard handling.
export let tool = null;
export let lastCursor = [0, 0];
let spaceHeld = false;
// The drag on, from its kind's begin: {move(ev, raw, snapped), up(), snapOptions?}.
let drag = null;
let pickCallback = null;

export function setTool(name) {
  tool?.cancel();
  setActiveTool(name);
  tool = name === 'select' ? null : makeTool(name);
  setPreview('');
  setOverlay('');
  for (const b of document.querySelectorAll('#toolbar [data-tool]'))
    b.classList.toggle('active', b.dataset.tool === name);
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
  endPick(null);
  return true;
}

function endPick(range) {
  const cb = pickCallback;
  pickCallback = null;
  updateHint();
  cb?.(range);
}

// Space held down turns a left drag into panning.
export function holdSpace(held) {
  spaceHeld = held;
  document.getElementById('canvas').classList.toggle('space', held);
}

// Every kind of press, by the name chooseDrag gives it. kind.begin(press), press being
// {ev, raw (the unsnapped point), svg, under, tool, endPick}, gives the drag that the
// moves and the release go to, or null when the press is all there is.
const DRAGS = { pan, pick, draw, node, scale, rotate, grip, toggle, move, box };

function once(find) {
  let done = false,
    found;
  return () => {
    if (!done) {
      found = find();
      done = true;
    }
    return found;
  };
}

// What lies under the pointer, each looked up once and only when the choice or the drag
// asks: a hit test over a big drawing is not free.
function underPointer(raw) {
  const only = once(() => (editor.selection.size === 1 ? [...editor.selection][0] : null));
  return {
    only,
    grip: once(() => (only() ? gripAt(only(), raw, pxToMm(7)) : null)),
    handle: once(() =>
      editor.selection.size ? boxHandleAt(boundsOf(selectedEntities()), raw, view.s) : null,
    ),
    hit: once(() => hitTest(raw)),
  };
}

export function initCanvasInput() {
  const svg = document.getElementById('canvas');
  svg.addEventListener('contextmenu', (ev) => {
    ev.preventDefault();
    if (tool?.active()) return;
    // A right click on an entity outside the selection selects it first, as a left click would.
    const hit = hitTest(toWorld(ev.clientX, ev.clientY));
    if (hit && !editor.selection.has(hit)) setSelection([hit]);
    openContextMenu(
      ev.clientX,
      ev.clientY,
      editor.selection.size ? SELECTION_COMMANDS : DRAWING_COMMANDS,
    );
  });
  svg.addEventListener(
    'wheel',
    (ev) => {
      ev.preventDefault();
      const delta = ev.deltaMode === 1 ? ev.deltaY * 33 : ev.deltaY;
      zoomAt(ev.clientX, ev.clientY, Math.exp(-delta * 0.0015));
    },
    { passive: false },
  );

  svg.addEventListener('pointerdown', (ev) => {
    svg.focus();
    const raw = toWorld(ev.clientX, ev.clientY);
    const under = underPointer(raw);
    const kind = chooseDrag(
      {
        button: ev.button,
        spaceHeld,
        picking: !!pickCallback,
        drawing: !!tool,
        shift: ev.shiftKey,
      },
      under,
    );
    if (!kind) return;
    if (dropsNode(kind)) setSelectedNode(null);
    const started = DRAGS[kind].begin({ ev, raw, svg, under, tool, endPick });
    if (!started) return;
    drag = started;
    svg.setPointerCapture(ev.pointerId);
  });

  svg.addEventListener('pointermove', (ev) => {
    const raw = toWorld(ev.clientX, ev.clientY);
    const snapped = snap(raw, drag?.snapOptions ?? {});
    lastCursor = snapped.pt;
    setCursor(snapped.pt);
    document.getElementById('status-pos').textContent =
      `X ${snapped.pt[0].toFixed(2)}  Y ${snapped.pt[1].toFixed(2)} mm`;
    if (drag) drag.move(ev, raw, snapped);
    else hover(svg, ev, raw, snapped, tool, !!pickCallback);
  });

  // A cancelled pointer ends its drag as a release does.
  const finish = () => {
    if (!drag) return;
    const d = drag;
    drag = null;
    setOverlay('');
    d.up();
  };
  svg.addEventListener('pointerup', finish);
  svg.addEventListener('pointercancel', finish);
  svg.addEventListener('dblclick', (ev) => doubleClick(ev, tool));
}
