// The editor's side of laser preparation: the "Laser check" panel (open ends, duplicates,
// travel; join, dedupe, kerf with preview, cut order, fix all), the Path menu's booleans and
// the export dialog's warning.  Every fix runs in the service's /api/laser-prep route and comes
// back as one undo step.
import { editor, subscribe, setEntityOrder, setSelection } from '../model/editor.js';
import { postJson } from '../api.js';
import { t } from '../i18n/i18n.js';
import { toast, showError } from '../ui/dialogs.js';
import { placeNotices } from '../ui/notice_area.js';
import { esc } from '../ui/html_text.js';
import { arcSegments, appendBulgePoints } from '../model/bulge.js';

// Defaults of the panel's fields, in millimetres.
export const LASER_DEFAULTS = { join_mm: 0.05, dedupe_mm: 0.01, kerf_mm: 0.2 };

const state = {
  open: false,
  report: null, // the last check of the current document
  checkedDoc: null, // the document object and entity list the report belongs to
  checking: 0, // requests of checks started, so a late reply is dropped
  showTravel: false, // after "Optimise cut order": travel moves drawn
  travelChange: null, // {before, after} of the last ordering
  preview: null, // kerf preview reply
  settings: { ...LASER_DEFAULTS },
  message: '',
};

let panel = null;
let overlay = null;
let timer = null;

// The kerf preview's arcs are drawn as chords this close to them.
const PREVIEW_SAGITTA_MM = 0.01;

const mmText = (v) => (Math.round(Number(v) * 1000) / 1000).toString();

// Runs the route on the current document; gives the reply.
// Arcs and circles stay arcs and circles through kerf and booleans.
function prep(options) {
  return postJson('/api/laser-prep', {
    document: editor.doc,
    options: { curves: 'arcs', ...options },
  });
}

// Replaces the document's entities with the reply's: one undo step.
function applyReply(reply) {
  setEntityOrder(reply.document.entities);
  setSelection([]);
}

export async function checkNow() {
  const ticket = ++state.checking;
  const doc = editor.doc;
  const entities = doc.entities;
  try {
    const reply = await prep({ dedupe_mm: state.settings.dedupe_mm });
    if (ticket !== state.checking) return state.report;
    state.report = reply.report;
    state.checkedDoc = { doc, entities };
  } catch (err) {
    if (ticket === state.checking) showError(err);
  }
  render();
  return state.report;
}

function scheduleCheck() {
  clearTimeout(timer);
  timer = setTimeout(() => {
    if (state.open) checkNow();
  }, 150);
}

// Markers over the drawing: open ends, duplicates, travel, kerf preview.  Strokes keep their
// screen width whatever the zoom.
function drawOverlay() {
  if (!overlay) return;
  if (!state.open || !state.report) {
    overlay.innerHTML = '';
    return;
  }
  const r = state.report;
  const ns = 'vector-effect="non-scaling-stroke"';
  let out = '';
  if (state.preview) {
    const look = `fill="none" stroke="#0891b2" stroke-width="1.5" ${ns}`;
    for (const e of state.preview.document.entities) {
      // Kerfed circles come back as circles, kerfed arcs as bulged segments.
      if (e.type === 'circle') {
        out += `<circle class="laser-preview" cx="${Number(e.cx) || 0}" cy="${Number(e.cy) || 0}" r="${Math.abs(Number(e.r) || 0)}" ${look} />`;
        continue;
      }
      if (!Array.isArray(e.points) || (e.type !== 'polyline' && e.type !== 'line')) continue;
      const points = [];
      for (const seg of arcSegments(e.points, e.bulges, e.closed === true)) {
        if (!points.length) points.push(seg.a);
        appendBulgePoints(seg.a, seg.b, seg.bulge, PREVIEW_SAGITTA_MM, points);
      }
      if (points.length < 2) continue;
      out += `<polyline class="laser-preview" points="${points.map((p) => `${p[0]},${p[1]}`).join(' ')}" ${look} />`;
    }
  }
  if (state.showTravel) {
    for (const [x1, y1, x2, y2] of r.travel_moves ?? []) {
      out += `<line class="laser-travel" x1="${x1}" y1="${y1}" x2="${x2}" y2="${y2}" stroke="#64748b" stroke-opacity="0.55" stroke-width="1" stroke-dasharray="4 4" ${ns} />`;
    }
  }
  for (const [x1, y1, x2, y2] of r.duplicate_parts ?? []) {
    out += `<line class="laser-duplicate" x1="${x1}" y1="${y1}" x2="${x2}" y2="${y2}" stroke="#f59e0b" stroke-opacity="0.8" stroke-width="6" stroke-linecap="round" ${ns} />`;
  }
  for (const end of r.open_path_ends ?? []) {
    for (const [x, y] of [end.start, end.end]) {
      out += `<path class="laser-open-end" d="M${x} ${y}h0" stroke="#dc2626" stroke-width="9" stroke-linecap="round" ${ns} />`;
    }
  }
  overlay.innerHTML = out;
}

function render() {
  drawOverlay();
  if (!panel || panel.hidden) return;
  const r = state.report;
  const set = (key, text) => {
    const el = panel.querySelector(`[data-out="${key}"]`);
    if (el) el.textContent = text;
  };
  set('open', r ? String(r.open_paths) : t('laser.checking'));
  set(
    'duplicates',
    r
      ? t('laser.dupValue', {
          n: (r.duplicate_parts ?? []).length,
          mm: mmText(r.duplicates_removed_mm),
        })
      : '',
  );
  set(
    'travel',
    state.travelChange
      ? t('laser.beforeAfter', {
          before: mmText(state.travelChange.before),
          after: mmText(state.travelChange.after),
        })
      : r
        ? t('laser.mm', { mm: mmText(r.travel_mm_before) })
        : '',
  );
  set('message', state.message);
  panel.querySelector('[data-act="kerf-apply"]').disabled = !state.preview;
  const notes = panel.querySelector('[data-out="notes"]');
  notes.innerHTML = (r?.notes ?? []).map((n) => `<li>${esc(n)}</li>`).join('');
}

function readSettings() {
  for (const key of Object.keys(LASER_DEFAULTS)) {
    const v = Number(panel.querySelector(`[data-set="${key}"]`).value);
    if (Number.isFinite(v) && v >= 0) state.settings[key] = v;
  }
}

async function action(run) {
  readSettings();
  try {
    await run();
  } catch (err) {
    showError(err);
  }
  render();
}

const ACTIONS = {
  recheck: () => checkNow(),
  join: async () => {
    const reply = await prep({ join_mm: state.settings.join_mm });
    applyReply(reply);
    state.message = t('laser.joined', { joined: reply.report.joined, closed: reply.report.closed });
  },
  dedupe: async () => {
    const reply = await prep({ dedupe_mm: state.settings.dedupe_mm });
    applyReply(reply);
    state.message = t('laser.removed', { mm: mmText(reply.report.duplicates_removed_mm) });
  },
  'kerf-preview': async () => {
    const reply = await prep({ kerf_mm: state.settings.kerf_mm });
    state.preview = { ...reply, base: editor.doc.entities };
    state.message = t('laser.kerfPreview', {
      n: reply.report.paths_out,
      holes: reply.report.holes_vanished,
    });
  },
  'kerf-apply': async () => {
    // A preview of an older drawing is made again first.
    if (!state.preview || state.preview.base !== editor.doc.entities)
      await ACTIONS['kerf-preview']();
    const reply = state.preview;
    state.preview = null;
    applyReply(reply);
    state.message = t('laser.kerfDone', { mm: mmText(state.settings.kerf_mm) });
  },
  order: async () => {
    const reply = await prep({ order: true });
    applyReply(reply);
    state.showTravel = true;
    state.travelChange = {
      before: reply.report.travel_mm_before,
      after: reply.report.travel_mm_after,
    };
    state.message = t('laser.travelChange', {
      before: mmText(reply.report.travel_mm_before),
      after: mmText(reply.report.travel_mm_after),
    });
  },
  'fix-all': async () => {
    const report = await fixAll();
    state.showTravel = true;
    state.travelChange = { before: report.travel_mm_before, after: report.travel_mm_after };
    state.message = fixedText(report);
  },
  close: () => closeLaserPrep(),
};

function fixedText(report) {
  return t('laser.fixed', {
    joined: report.joined,
    mm: mmText(report.duplicates_removed_mm),
    before: mmText(report.travel_mm_before),
    after: mmText(report.travel_mm_after),
  });
}

// The safe three in one step: join, dedupe, order.
export async function fixAll() {
  const reply = await prep({
    join_mm: state.settings.join_mm,
    dedupe_mm: state.settings.dedupe_mm,
    order: true,
  });
  applyReply(reply);
  return reply.report;
}

export function buildLaserPrepPanel() {
  if (!panel) return;
  const field = (key, label) =>
    `<label class="field"><span>${esc(t(label))}</span><input type="number" step="any" min="0" data-set="${key}" value="${state.settings[key]}"></label>`;
  const button = (act, label, extra = '') =>
    `<button type="button" data-act="${act}" ${extra}>${esc(t(label))}</button>`;
  panel.innerHTML = `
    <header><span>${esc(t('laser.title'))}</span>${button('close', 'laser.close', 'class="close"')}</header>
    <dl class="counts">
      <dt>${esc(t('laser.openPaths'))}</dt><dd data-out="open"></dd>
      <dt>${esc(t('laser.duplicates'))}</dt><dd data-out="duplicates"></dd>
      <dt>${esc(t('laser.travel'))}</dt><dd data-out="travel"></dd>
    </dl>
    <div class="row">${field('join_mm', 'laser.tolerance')}${button('join', 'laser.join')}</div>
    <div class="row">${field('dedupe_mm', 'laser.tolerance')}${button('dedupe', 'laser.dedupe')}</div>
    <div class="row"><span class="label">${esc(t('laser.kerf'))}</span></div>
    <div class="row">${field('kerf_mm', 'laser.width')}${button('kerf-preview', 'laser.preview')}${button('kerf-apply', 'laser.apply', 'disabled')}</div>
    <div class="row">${button('order', 'laser.order')}${button('recheck', 'laser.recheck')}</div>
    <div class="row">${button('fix-all', 'laser.fixAll', `class="primary" title="${esc(t('laser.fixAllHint'))}"`)}</div>
    <p class="message" data-out="message"></p>
    <ul class="notes" data-out="notes"></ul>`;
  render();
}

export function openLaserPrep() {
  if (!panel) return;
  state.open = true;
  panel.hidden = false;
  buildLaserPrepPanel();
  placeNotices();
  checkNow();
}

export function closeLaserPrep() {
  state.open = false;
  state.preview = null;
  state.showTravel = false;
  if (panel) panel.hidden = true;
  placeNotices();
  drawOverlay();
}

// Path menu booleans on the selection, the first selected shape first.
const BOOLEAN_OPS = {
  pathUnion: 'union',
  pathDifference: 'difference',
  pathIntersection: 'intersection',
  pathExclusion: 'xor',
};

async function runBoolean(op, label) {
  const ids = [...editor.selection].map((e) => e.id).filter((id) => typeof id === 'string');
  if (ids.length < 2) {
    toast(t('laser.needTwo'), 'error');
    return;
  }
  try {
    const reply = await prep({ boolean: { op, ids } });
    applyReply(reply);
    const first = ids[0];
    setSelection(
      editor.doc.entities.filter(
        (e) => e.id === first || (typeof e.id === 'string' && e.id.startsWith(`${first}-`)),
      ),
    );
    const b = reply.report.boolean;
    toast(t('laser.booleanDone', { op: t(label), loops: b.loops, holes: b.holes }));
  } catch (err) {
    showError(err);
  }
}

export const LASER_PREP_COMMANDS = {
  laserCheck: openLaserPrep,
  ...Object.fromEntries(
    Object.entries(BOOLEAN_OPS).map(([cmd, op]) => [
      cmd,
      () => runBoolean(op, `path.${cmd.slice(4).toLowerCase()}`),
    ]),
  ),
};

// Fills the export dialog's warning box: open paths or duplicates left, with a button that
// runs the fixes.
export async function laserExportWarning(box) {
  if (!box) return;
  let report;
  try {
    report = (await prep({ dedupe_mm: state.settings.dedupe_mm })).report;
  } catch {
    return;
  }
  const dup = (report.duplicate_parts ?? []).length;
  box.hidden = false;
  if (!report.open_paths && !dup) {
    box.className = 'laser-warning clean';
    box.innerHTML = esc(t('laser.exportClean'));
    return;
  }
  box.className = 'laser-warning';
  box.innerHTML = `<span>${esc(t('laser.exportWarn', { open: report.open_paths, dup }))}</span>
    <button type="button" data-act="laser-fix">${esc(t('laser.exportFix'))}</button>`;
  box.querySelector('[data-act="laser-fix"]').addEventListener('click', async (ev) => {
    ev.stopPropagation();
    try {
      const fixed = await fixAll();
      toast(fixedText(fixed));
    } catch (err) {
      showError(err);
      return;
    }
    laserExportWarning(box);
  });
}

export function initLaserPrep() {
  panel = document.createElement('div');
  panel.id = 'laser-panel';
  panel.className = 'laser-panel';
  panel.setAttribute('role', 'dialog');
  panel.setAttribute('aria-label', 'laser check');
  panel.hidden = true;
  document.body.appendChild(panel);
  panel.addEventListener('click', (ev) => {
    const act = ev.target.closest('button')?.dataset.act;
    if (act && ACTIONS[act]) action(ACTIONS[act]);
  });
  panel.addEventListener('change', (ev) => {
    // A new width makes the kerf preview stale.
    if (ev.target.dataset.set === 'kerf_mm') {
      state.preview = null;
      render();
    }
  });
  const world = document.querySelector('#canvas #world');
  overlay = document.createElementNS('http://www.w3.org/2000/svg', 'g');
  overlay.id = 'laser-overlay';
  world?.insertBefore(overlay, world.querySelector('#range-marker'));
  subscribe((what) => {
    if (what !== 'doc' || !state.open) return;
    if (state.preview && state.preview.base !== editor.doc.entities) state.preview = null;
    scheduleCheck();
  });
  window.quorlinLaser = { state, checkNow };
}
