// Arrange commands over the selection, each one undo step: rotate, mirror,
// typed position and size, align, distribute, group, front and back; and the
// placement fields of the properties panel (X, Y, W, H, ratio lock, angle).
import {
  editor,
  notify,
  selectedEntities,
  setSelection,
  editEntities,
  setEntityOrder,
} from '../model/editor.js';
import { boundsOf, num, translateEntity } from '../model/document.js';
import {
  transformEntity,
  rotationAbout,
  flipping,
  placeBox,
  alignMoves,
  distributeMoves,
  restacked,
  units,
  newGroupId,
  withFollowers,
} from '../model/transform.js';
import { t } from '../i18n/i18n.js';
import { esc } from '../ui/html_text.js';
import { promptDialog, toast } from '../ui/dialogs.js';
import { tidy } from '../model/geometry.js';
import { asPolyline, setClosed } from '../tools/nodes.js';

export const arrangeState = { lockRatio: true, alignToSheet: false };

function sheetBox() {
  const p = editor.doc.paper ?? {};
  return { x1: 0, y1: 0, x2: num(p.width, 297), y2: num(p.height, 210) };
}

// Applies matrix m to every selected entity (and the pictures that follow them) as one undo step.
export function transformSelection(m) {
  const list = withFollowers(editor.doc.entities, selectedEntities());
  if (!list.length) return;
  editEntities(list, () => {
    for (const e of list) transformEntity(e, m);
  });
  notify('selection');
}

function withBox(fn) {
  const list = selectedEntities();
  const box = boundsOf(list);
  if (!box) {
    toast(t('arrange.nothing'), 'error');
    return;
  }
  fn(box, list);
}

export function rotateSelection(deg) {
  withBox((box) => transformSelection(rotationAbout(box, deg)));
}

export function flipSelection(horizontal) {
  withBox((box) => transformSelection(flipping(box, horizontal)));
}

// Typed X, Y, W, H (mm; null keeps a value) applied exactly to the selection's box.
export function placeSelection(values, lockRatio = arrangeState.lockRatio) {
  withBox((box) => transformSelection(placeBox(box, values, lockRatio)));
}

function applyMoves(moves) {
  if (!moves.length) return;
  editEntities(
    moves.flatMap(([u]) => u),
    () => {
      for (const [u, dx, dy] of moves) for (const e of u) translateEntity(e, dx, dy);
    },
  );
  notify('selection');
}

// To the sheet when asked, or when the selection is one unit (nothing to line up with).
export function alignSelection(how) {
  withBox((box, list) => {
    const target = arrangeState.alignToSheet || units(list).length < 2 ? sheetBox() : box;
    applyMoves(alignMoves(withFollowers(editor.doc.entities, list), target, how));
  });
}

export function distributeSelection(horizontal) {
  const list = selectedEntities();
  if (units(list).length < 3) {
    toast(t('arrange.needThree'), 'error');
    return;
  }
  applyMoves(distributeMoves(withFollowers(editor.doc.entities, list), horizontal));
}

export function groupSelection() {
  const list = selectedEntities();
  if (list.length < 2) {
    toast(t('arrange.needTwo'), 'error');
    return;
  }
  const id = newGroupId(editor.doc.entities);
  editEntities(list, () => {
    for (const e of list) e.groupId = id;
  });
  notify('selection');
}

export function ungroupSelection() {
  const list = selectedEntities().filter((e) => 'groupId' in e);
  if (!list.length) return;
  editEntities(list, () => {
    for (const e of list) delete e.groupId;
  });
  notify('selection');
}

export function stackSelection(front) {
  const list = selectedEntities();
  if (!list.length) return;
  setEntityOrder(restacked(editor.doc.entities, list, front));
  setSelection(list);
}

async function rotateByAngle() {
  if (!selectedEntities().length) {
    toast(t('arrange.nothing'), 'error');
    return;
  }
  const text = await promptDialog(t('arrange.rotateBy'), t('arrange.angle'), '45');
  if (text == null) return;
  const deg = Number(text.trim());
  if (text.trim() === '' || !Number.isFinite(deg)) {
    toast(t('msg.badNumber'), 'error');
    return;
  }
  rotateSelection(deg);
}

// Rectangles, circles and ellipses of the selection become polylines whose nodes can be edited.
export function selectionToPolylines() {
  const list = selectedEntities().filter((e) => asPolyline(e));
  if (!list.length) {
    toast(t('arrange.noShapes'), 'error');
    return;
  }
  editEntities(list, () => {
    for (const e of list) {
      const next = asPolyline(e);
      for (const k of Object.keys(e)) delete e[k];
      Object.assign(e, next);
    }
  });
  notify('selection');
}

export function closeSelectedPaths(closed) {
  const list = selectedEntities().filter(
    (e) => e.type === 'polyline' && Array.isArray(e.points) && e.points.length >= (closed ? 3 : 2),
  );
  if (!list.length) {
    toast(t('arrange.noPaths'), 'error');
    return;
  }
  editEntities(list, () => {
    for (const e of list) setClosed(e, closed);
  });
  notify('selection');
}

export const ARRANGE_COMMANDS = {
  toPolyline: selectionToPolylines,
  closePath: () => closeSelectedPaths(true),
  openPath: () => closeSelectedPaths(false),
  rotateLeft: () => rotateSelection(-90),
  rotateRight: () => rotateSelection(90),
  rotateBy: rotateByAngle,
  flipH: () => flipSelection(true),
  flipV: () => flipSelection(false),
  alignLeft: () => alignSelection('left'),
  alignCentre: () => alignSelection('centre'),
  alignRight: () => alignSelection('right'),
  alignTop: () => alignSelection('top'),
  alignMiddle: () => alignSelection('middle'),
  alignBottom: () => alignSelection('bottom'),
  alignToSheet: () => {
    arrangeState.alignToSheet = !arrangeState.alignToSheet;
    document
      .querySelector('[data-cmd="alignToSheet"]')
      ?.classList.toggle('checked', arrangeState.alignToSheet);
  },
  distributeH: () => distributeSelection(true),
  distributeV: () => distributeSelection(false),
  group: groupSelection,
  ungroup: ungroupSelection,
  toFront: () => stackSelection(true),
  toBack: () => stackSelection(false),
};

const LOCK_CLOSED =
  '<svg viewBox="0 0 24 24" width="13" height="13" fill="none" stroke="currentColor" stroke-width="2"><rect x="4" y="11" width="16" height="10" rx="2"/><path d="M8 11V7a4 4 0 0 1 8 0v4"/></svg>';
const LOCK_OPEN =
  '<svg viewBox="0 0 24 24" width="13" height="13" fill="none" stroke="currentColor" stroke-width="2"><rect x="4" y="11" width="16" height="10" rx="2"/><path d="M8 11V7a4 4 0 0 1 8 0"/></svg>';
const show = (v) => String(tidy(Math.round(v * 1000) / 1000));

// The placement fields above an entity's own properties.
export function placementMarkup(list) {
  const b = boundsOf(list);
  if (!b) return '';
  const f = (key, name, v) =>
    `<label class="field"><span>${esc(t(key))}</span><input name="${name}" type="number" step="any" value="${v}"></label>`;
  const lock = arrangeState.lockRatio;
  return `<form id="place-form" class="place">
    <div class="grid2">${f('arrange.x', 'px', show(b.x1))}${f('arrange.y', 'py', show(b.y1))}${f('arrange.w', 'pw', show(b.x2 - b.x1))}${f('arrange.h', 'ph', show(b.y2 - b.y1))}</div>
    <div class="place-row"><button type="button" class="toggle lock-ratio${lock ? ' on' : ''}" name="lock" aria-pressed="${lock}" title="${esc(t('arrange.lockRatio'))}">${lock ? LOCK_CLOSED : LOCK_OPEN} ${esc(t('arrange.lockRatio'))}</button>
    ${f('arrange.angle', 'pangle', '0')}</div></form>`;
}

export function bindPlacement(root) {
  const form = root.querySelector('#place-form');
  if (!form) return;
  form.addEventListener('click', (ev) => {
    if (!ev.target.closest('[name="lock"]')) return;
    arrangeState.lockRatio = !arrangeState.lockRatio;
    notify('selection');
  });
  form.addEventListener('submit', (ev) => ev.preventDefault());
  form.addEventListener('change', (ev) => {
    const input = ev.target;
    const v = Number(input.value);
    if (input.value.trim() === '' || !Number.isFinite(v)) {
      toast(t('msg.badNumber'), 'error');
      notify('selection');
      return;
    }
    if (input.name === 'pangle') {
      if (v !== 0) rotateSelection(v);
      else notify('selection');
      return;
    }
    if ((input.name === 'pw' || input.name === 'ph') && v <= 0) {
      toast(t('msg.badNumber'), 'error');
      notify('selection');
      return;
    }
    const key = { px: 'x', py: 'y', pw: 'w', ph: 'h' }[input.name];
    if (key) placeSelection({ [key]: v });
  });
}
