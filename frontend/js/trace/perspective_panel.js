// The perspective correction workspace: drag the four corner handles (TL, TR,
// BR, BL) onto the photographed sheet with a magnifier, enter its real size,
// add known distances by clicking two points, correct, read the checks, and
// hand the corrected image with its scale to the trace workspace.
import { postForm } from '../api.js';
import { toast, showError, modal } from '../ui/dialogs.js';
import { t } from '../i18n/i18n.js';
import { esc } from '../ui/html_text.js';
import { replyMessage } from '../i18n/service_texts.js';
import { stemOf } from '../files/file_names.js';
import { makeViewer } from '../canvas/viewer.js';
import { openWorkspace, closeWorkspace, isFrontWorkspace, pickFile } from '../ui/workspace.js';
import { CORNER_NAMES, plannedOutput, photoToCorrected, applyHomography } from './perspective.js';
import { loadTraceImage } from './trace_panel.js';

const MAGNIFIER_PX = 150;
const MAGNIFY = 4;
// Below this detection confidence the page asks the user to check the corners before correcting.
const SURE_DETECTION = 0.8;

const state = {
  file: null,
  photoUrl: null,
  photo: null, // the loaded <img> of the photo, for the magnifier
  size: [1, 1],
  corners: [],
  checks: [], // { label, expected_mm, p1, p2, space: 'photo' | 'corrected' }
  reply: null,
  view: 'photo',
  pick: null, // points clicked so far while adding a check
  activeCorner: null, // the handle last dragged, which the arrow keys move
  detection: null, // the service's answer about the sheet's corners, while it stands
};

let root, viewer, overlay, magnifier;
const $ = (sel) => root.querySelector(sel);

function fmt(v, digits = 2) {
  return typeof v === 'number' && Number.isFinite(v) ? String(Number(v.toFixed(digits))) : '';
}

function panelMarkup() {
  const field = (name, key, value = '') =>
    `<label class="field" data-field="${name}"><span>${esc(t(key))}</span><input name="${name}" class="mono" inputmode="decimal" value="${esc(value)}" autocomplete="off"><small class="err"></small></label>`;
  return `
  <header class="ws-head">
    <h1>${esc(t('persp.title'))}</h1>
    <button type="button" class="primary" data-act="open">${esc(t('persp.open'))}</button>
    <span class="ws-file mono" data-out="file"></span>
    <span class="ws-busy" data-out="busy" hidden><span class="spinner dark"></span>${esc(t('msg.busy'))}</span>
    <button type="button" class="ws-close" data-act="close" title="${esc(t('trace.close'))}">×</button>
  </header>
  <div class="ws-body persp-body">
    <aside class="ws-side">
      <div class="grid2">${field('real_width_mm', 'persp.realW')}${field('real_height_mm', 'persp.realH')}</div>
      <div class="grid2">${field('px_per_mm', 'persp.ppm', '10')}${field('warning_threshold_pct', 'persp.threshold', '5')}</div>
      <p class="muted small" data-out="planned"></p>
      <h3>TL / TR / BR / BL</h3>
      <table class="corner-table" data-out="corners"></table>
      <p class="muted small" data-out="detected"></p>
      <div class="btn-row">
        <button type="button" data-act="detect" disabled>${esc(t('persp.detect'))}</button>
        <button type="button" data-act="reset-corners">${esc(t('persp.resetCorners'))}</button>
      </div>
      <h3>${esc(t('persp.checks'))}</h3>
      <div data-out="checks"></div>
      <button type="button" data-act="add-check">${esc(t('persp.addCheck'))}</button>
    </aside>
    <section class="ws-view">
      <div class="tabs" role="tablist">
        <button type="button" role="tab" data-view="photo">${esc(t('persp.photo'))}</button>
        <button type="button" role="tab" data-view="corrected">${esc(t('persp.corrected'))}</button>
        <button type="button" data-act="fit">${esc(t('view.fit'))}</button>
      </div>
      <div class="stage" data-out="stage">
        <div class="stage-content"><img class="under" alt=""><svg class="handles" xmlns="http://www.w3.org/2000/svg"></svg></div>
        <p class="stage-empty">${esc(t('persp.noImage'))}</p>
        <canvas class="magnifier" width="${MAGNIFIER_PX}" height="${MAGNIFIER_PX}" hidden></canvas>
      </div>
      <div class="ws-status" data-out="message"></div>
    </section>
    <aside class="ws-side ws-results">
      <section data-out="result"></section>
      <div class="btn-row actions">
        <button type="button" data-act="to-trace" class="primary" disabled>${esc(t('persp.toTrace'))}</button>
      </div>
    </aside>
  </div>
  <footer class="ws-foot"><button type="button" class="primary big" data-act="run" disabled>${esc(t('persp.run'))}</button></footer>`;
}

// ---- parameters

function readNumber(name) {
  const text = root.querySelector(`input[name="${name}"]`).value.trim();
  if (text === '') return { value: null };
  const v = Number(text);
  return Number.isFinite(v) ? { value: v } : { value: null, bad: true };
}

// The entered values with their problems: a real size and scale must be positive numbers.
function readParams() {
  const problems = new Map();
  const out = {};
  for (const name of ['real_width_mm', 'real_height_mm', 'px_per_mm', 'warning_threshold_pct']) {
    const r = readNumber(name);
    if (r.bad) problems.set(name, t('trace.err.number'));
    else if (r.value !== null && r.value <= 0) problems.set(name, t('persp.positive'));
    out[name] = r.value;
  }
  if ((out.real_width_mm === null) !== (out.real_height_mm === null)) {
    problems.set(
      out.real_width_mm === null ? 'real_width_mm' : 'real_height_mm',
      t('trace.err.number'),
    );
  }
  return { params: out, problems };
}

function plan() {
  const { params } = readParams();
  return plannedOutput(state.corners, {
    realWidthMm: params.real_width_mm,
    realHeightMm: params.real_height_mm,
    pxPerMm: params.px_per_mm,
  });
}

function markProblems() {
  const { problems } = readParams();
  for (const el of root.querySelectorAll('[data-field]')) {
    const p = problems.get(el.dataset.field);
    el.classList.toggle('invalid', !!p);
    el.querySelector('.err').textContent = p ?? '';
  }
  $('[data-act="run"]').disabled = !state.file || problems.size > 0;
  if (state.file) {
    const p = plan();
    $('[data-out="planned"]').textContent =
      `${t('persp.output', { w: p.width, h: p.height })} · ${p.scale ? t('persp.scale', { scale: fmt(p.scale, 6) }) : t('persp.noScale')}`;
  }
  return problems;
}

// ---- drawing the handles, quadrilateral and checks

function drawOverlay() {
  const s = viewer.view.s;
  const [w, h] = state.size;
  overlay.setAttribute('viewBox', `0 0 ${w} ${h}`);
  overlay.setAttribute('width', w);
  overlay.setAttribute('height', h);
  const r = 9 / s,
    lw = 1.5 / s;
  let out = '';
  const onPhoto = state.view === 'photo';
  if (onPhoto && state.corners.length === 4) {
    out += `<polygon points="${state.corners.map((p) => p.join(',')).join(' ')}" fill="rgba(37,99,235,0.10)" stroke="#2563eb" stroke-width="${lw}" />`;
    state.corners.forEach(([x, y], i) => {
      out += `<g class="handle" data-corner="${i}"><circle cx="${x}" cy="${y}" r="${r}" fill="rgba(255,255,255,0.35)" stroke="#f97316" stroke-width="${lw * 1.5}" />
        <path d="M${x - r} ${y}H${x + r}M${x} ${y - r}V${y + r}" stroke="#f97316" stroke-width="${lw}" />
        <text x="${x + r * 1.2}" y="${y - r * 1.2}" font-size="${12 / s}" fill="#f97316" stroke="#fff" stroke-width="${3 / s}" paint-order="stroke">${CORNER_NAMES[i]}</text></g>`;
    });
  }
  // Checks picked on the photo are shown on the corrected image too, carried through the correction.
  let toCorrected = null;
  if (!onPhoto && state.reply) {
    try {
      toCorrected = photoToCorrected(
        state.corners,
        state.reply.output_width,
        state.reply.output_height,
      );
    } catch {
      toCorrected = null;
    }
  }
  state.checks.forEach((c, i) => {
    let [p1, p2] = [c.p1, c.p2];
    if (onPhoto !== (c.space === 'photo')) {
      if (!toCorrected || c.space !== 'photo') return;
      [p1, p2] = [applyHomography(toCorrected, p1), applyHomography(toCorrected, p2)];
    }
    out += `<g class="check-line"><path d="M${p1[0]} ${p1[1]}L${p2[0]} ${p2[1]}" stroke="#16a34a" stroke-width="${lw * 1.5}" />
      <circle cx="${p1[0]}" cy="${p1[1]}" r="${r / 2}" fill="#16a34a" /><circle cx="${p2[0]}" cy="${p2[1]}" r="${r / 2}" fill="#16a34a" />
      <text x="${(p1[0] + p2[0]) / 2}" y="${(p1[1] + p2[1]) / 2 - r}" font-size="${12 / s}" fill="#16a34a" stroke="#fff" stroke-width="${3 / s}" paint-order="stroke">${esc(c.label || `#${i + 1}`)} ${esc(fmt(c.expected_mm))} mm</text></g>`;
  });
  if (state.pick?.length) {
    const [x, y] = state.pick[0];
    out += `<circle cx="${x}" cy="${y}" r="${r / 2}" fill="#16a34a" />`;
  }
  overlay.innerHTML = out;
}

function renderCorners() {
  $('[data-out="corners"]').innerHTML = state.corners
    .map(
      ([x, y], i) => `<tr><th>${CORNER_NAMES[i]}</th>
    <td><input class="mono" data-corner="${i}" data-axis="0" value="${fmt(x)}" inputmode="decimal"></td>
    <td><input class="mono" data-corner="${i}" data-axis="1" value="${fmt(y)}" inputmode="decimal"></td></tr>`,
    )
    .join('');
}

function renderChecks() {
  $('[data-out="checks"]').innerHTML = state.checks.length
    ? `<table class="grid-table checks">${state.checks
        .map(
          (c, i) => `<tr data-check="${i}">
      <td>${esc(c.label || `#${i + 1}`)}</td><td class="mono">${esc(fmt(c.expected_mm))} mm</td>
      <td class="muted">${esc(c.space === 'photo' ? t('persp.photo') : t('persp.corrected'))}</td>
      <td><button type="button" class="link" data-remove="${i}">${esc(t('persp.remove'))}</button></td></tr>`,
        )
        .join('')}</table>`
    : '';
}

function renderResult() {
  const r = state.reply;
  $('[data-act="to-trace"]').disabled = !r;
  $('[data-out="message"]').textContent = replyMessage(r);
  if (!r) {
    $('[data-out="result"]').innerHTML = '';
    return;
  }
  const rows = (r.dimension_checks ?? [])
    .map(
      (c) => `<tr class="${c.warning ? 'warn' : 'ok'}">
      <td>${esc(c.label)}</td><td class="mono">${esc(fmt(c.measured_mm, 3))}</td><td class="mono">${esc(fmt(c.expected_mm, 3))}</td>
      <td class="mono">${esc(fmt(c.error_mm, 3))} mm / ${esc(fmt(c.error_pct, 2))}%</td>
      <td><span class="badge">${esc(c.warning ? t('persp.warn') : t('persp.okCheck'))}</span></td></tr>`,
    )
    .join('');
  $('[data-out="result"]').innerHTML = `<h3>${esc(t('persp.corrected'))}</h3>
    <p class="mono">${esc(t('persp.output', { w: r.output_width, h: r.output_height }))}</p>
    <p class="mono" data-out="scale">${esc(r.scale_mm_per_px ? t('persp.scale', { scale: fmt(r.scale_mm_per_px, 6) }) : t('persp.noScale'))}</p>
    ${
      rows
        ? `<div class="verdict ${r.any_warning ? 'fail' : 'pass'}"><span class="badge">${esc(r.any_warning ? t('persp.warn') : t('persp.okCheck'))}</span><b>${esc(t('persp.checks'))}</b>
      <span>${esc(t('persp.flagged', { w: (r.dimension_checks ?? []).filter((c) => c.warning).length, n: (r.dimension_checks ?? []).length }))}</span></div>
    <table class="grid-table dim-checks"><thead><tr><th>${esc(t('persp.label'))}</th><th>${esc(t('persp.measured'))}</th><th>${esc(t('persp.expected'))}</th><th>${esc(t('persp.errorPct'))}</th><th></th></tr></thead><tbody>${rows}</tbody></table>`
        : ''
    }`;
}

function showView() {
  const corrected = state.view === 'corrected' && state.reply;
  if (state.view === 'corrected' && !state.reply) state.view = 'photo';
  for (const b of root.querySelectorAll('[data-view]')) {
    b.setAttribute('aria-selected', String(b.dataset.view === state.view));
    b.disabled = b.dataset.view === 'corrected' && !state.reply;
  }
  const img = root.querySelector('.stage-content .under');
  const src = corrected ? state.reply.corrected_image : state.photoUrl;
  const size = corrected ? [state.reply.output_width, state.reply.output_height] : state.size;
  if (src) {
    img.src = src;
    img.hidden = false;
  } else {
    img.removeAttribute('src');
    img.hidden = true;
  }
  viewer.setSize(size[0], size[1]);
  overlay.setAttribute('viewBox', `0 0 ${size[0]} ${size[1]}`);
  overlay.setAttribute('width', size[0]);
  overlay.setAttribute('height', size[1]);
  root.querySelector('.stage-empty').hidden = !!state.file;
  root.querySelector('.stage').dataset.view = state.view;
  drawOverlay();
}

// ---- magnifier

function showMagnifier(point, clientX, clientY) {
  if (!state.photo) return;
  const g = magnifier.getContext('2d');
  const half = MAGNIFIER_PX / MAGNIFY / 2;
  g.imageSmoothingEnabled = false;
  g.fillStyle = '#111827';
  g.fillRect(0, 0, MAGNIFIER_PX, MAGNIFIER_PX);
  g.drawImage(
    state.photo,
    point[0] - half,
    point[1] - half,
    2 * half,
    2 * half,
    0,
    0,
    MAGNIFIER_PX,
    MAGNIFIER_PX,
  );
  g.strokeStyle = '#f97316';
  g.lineWidth = 1;
  g.beginPath();
  g.moveTo(MAGNIFIER_PX / 2, 0);
  g.lineTo(MAGNIFIER_PX / 2, MAGNIFIER_PX);
  g.moveTo(0, MAGNIFIER_PX / 2);
  g.lineTo(MAGNIFIER_PX, MAGNIFIER_PX / 2);
  g.stroke();
  const r = root.querySelector('.stage').getBoundingClientRect();
  // Beside the pointer, on the side away from it so the handle stays visible.
  const left = clientX - r.left + (clientX - r.left > r.width / 2 ? -MAGNIFIER_PX - 24 : 24);
  const top = clientY - r.top + (clientY - r.top > r.height / 2 ? -MAGNIFIER_PX - 24 : 24);
  magnifier.style.left = `${left}px`;
  magnifier.style.top = `${top}px`;
  magnifier.hidden = false;
}

// ---- photo, handles and picking

function renderDetection() {
  const d = state.detection;
  let text = '';
  if (d === 'running') text = t('persp.detecting');
  else if (d?.ok && d.confidence < SURE_DETECTION)
    text = t('persp.detectedUnsure', { pct: Math.round(d.confidence * 100) });
  else if (d?.ok) text = t('persp.detected', { pct: Math.round(d.confidence * 100) });
  else if (d) text = t('persp.notDetected');
  const out = $('[data-out="detected"]');
  out.textContent = text;
  out.dataset.state =
    d === 'running'
      ? 'running'
      : d?.ok
        ? d.confidence < SURE_DETECTION
          ? 'unsure'
          : 'found'
        : d
          ? 'none'
          : '';
  $('[data-act="detect"]').disabled = !state.file || d === 'running';
}

// Asks the service where the sheet's corners are and places the handles there; the handles
// stay where they are when no sheet is found.
async function detectCorners() {
  if (!state.file) return;
  const file = state.file;
  state.detection = 'running';
  renderDetection();
  const form = new FormData();
  form.append('file', file, file.name);
  let reply;
  try {
    reply = await postForm('/api/image-trace/detect-corners', form);
  } catch (err) {
    reply = { ok: false, message: err.message };
  }
  if (state.file !== file) return;
  state.detection = reply;
  if (reply.ok && Array.isArray(reply.corners) && reply.corners.length === 4) {
    state.corners = reply.corners.map((p) => [p[0], p[1]]);
    renderCorners();
    drawOverlay();
    markProblems();
  }
  renderDetection();
}

function defaultCorners([w, h]) {
  const mx = w * 0.1,
    my = h * 0.1;
  return [
    [mx, my],
    [w - mx, my],
    [w - mx, h - my],
    [mx, h - my],
  ];
}

export async function loadPhoto(file) {
  openPerspectivePanel();
  if (state.photoUrl) URL.revokeObjectURL(state.photoUrl);
  state.file = file;
  state.reply = null;
  state.checks = [];
  state.photoUrl = URL.createObjectURL(file);
  const img = new Image();
  await new Promise((resolve) => {
    img.onload = resolve;
    img.onerror = resolve;
    img.src = state.photoUrl;
  });
  state.size = [img.naturalWidth || 800, img.naturalHeight || 600];
  state.corners = defaultCorners(state.size);
  state.activeCorner = null;
  state.view = 'photo';
  $('[data-out="file"]').textContent = file.name;
  // The handles start on the detected sheet; the photo counts as open once they are placed.
  state.photo = null;
  await detectCorners();
  state.photo = img.naturalWidth ? img : null;
  renderCorners();
  renderChecks();
  renderResult();
  showView();
  markProblems();
}

function startPick() {
  if (!state.file) return;
  state.pick = [];
  root.classList.add('picking');
  $('[data-out="message"]').textContent = t('persp.pickFirst');
}

function endPick() {
  state.pick = null;
  root.classList.remove('picking');
  $('[data-out="message"]').textContent = replyMessage(state.reply);
  drawOverlay();
}

async function finishPick(p1, p2) {
  const space = state.view === 'corrected' ? 'corrected' : 'photo';
  endPick();
  const res = await modal(
    t('persp.checkTitle'),
    `
    <label class="field"><span>${esc(t('persp.expected'))}</span><input name="expected" class="mono" inputmode="decimal" autofocus></label>
    <label class="field"><span>${esc(t('persp.label'))}</span><input name="label" value="${esc(`#${state.checks.length + 1}`)}"></label>`,
    [
      { label: t('dlg.cancel'), value: false },
      {
        label: t('dlg.ok'),
        value: true,
        primary: true,
        validate: (form) => {
          const v = Number(form.elements.expected.value);
          const ok = form.elements.expected.value.trim() !== '' && Number.isFinite(v) && v > 0;
          form.elements.expected.classList.toggle('invalid', !ok);
          return ok;
        },
      },
    ],
  );
  if (!res?.value) return;
  state.checks.push({
    label: res.form.elements.label.value.trim(),
    expected_mm: Number(res.form.elements.expected.value),
    p1,
    p2,
    space,
  });
  renderChecks();
  drawOverlay();
}

function onStagePointerDown(ev) {
  if (ev.button !== 0 || !state.file) return;
  if (state.pick) {
    ev.preventDefault();
    const p = viewer.toContent(ev.clientX, ev.clientY);
    state.pick.push(p);
    if (state.pick.length === 1) {
      $('[data-out="message"]').textContent = t('persp.pickSecond');
      drawOverlay();
      return;
    }
    const [p1, p2] = state.pick;
    finishPick(p1, p2);
    return;
  }
  const handle = ev.target.closest?.('.handle');
  if (!handle || state.view !== 'photo') return;
  ev.preventDefault();
  const i = Number(handle.dataset.corner);
  state.activeCorner = i;
  const stage = root.querySelector('.stage');
  stage.setPointerCapture(ev.pointerId);
  const grab = viewer.toContent(ev.clientX, ev.clientY);
  const start = [...state.corners[i]];
  const move = (e) => {
    const now = viewer.toContent(e.clientX, e.clientY);
    state.corners[i] = [start[0] + now[0] - grab[0], start[1] + now[1] - grab[1]];
    drawOverlay();
    showMagnifier(state.corners[i], e.clientX, e.clientY);
  };
  const up = () => {
    stage.removeEventListener('pointermove', move);
    stage.removeEventListener('pointerup', up);
    stage.removeEventListener('pointercancel', up);
    magnifier.hidden = true;
    renderCorners();
    markProblems();
  };
  stage.addEventListener('pointermove', move);
  stage.addEventListener('pointerup', up);
  stage.addEventListener('pointercancel', up);
  showMagnifier(state.corners[i], ev.clientX, ev.clientY);
}

// ---- running

function verifyPoints(planned) {
  const h = photoToCorrected(state.corners, planned.width, planned.height);
  return state.checks.map((c) => {
    const [p1, p2] =
      c.space === 'photo' ? [applyHomography(h, c.p1), applyHomography(h, c.p2)] : [c.p1, c.p2];
    return { label: c.label, p1, p2, expected_mm: c.expected_mm };
  });
}

export async function runCorrection() {
  if (!state.file) return;
  const { params, problems } = readParams();
  if (markProblems().size || problems.size) return;
  const planned = plan();
  let verify = [];
  try {
    verify = verifyPoints(planned);
  } catch {
    verify = [];
  }
  const body = {
    corners: state.corners,
    real_width_mm: params.real_width_mm,
    real_height_mm: params.real_height_mm,
    px_per_mm: params.px_per_mm,
    verify_points: verify,
    warning_threshold_pct: params.warning_threshold_pct,
  };
  const form = new FormData();
  form.append('file', state.file, state.file.name);
  form.append('params', JSON.stringify(body));
  root.classList.add('running');
  $('[data-out="busy"]').hidden = false;
  try {
    state.reply = await postForm('/api/image-trace/correct-perspective', form);
    state.view = 'corrected';
    renderResult();
    showView();
    root.dataset.corrected = String(Number(root.dataset.corrected ?? 0) + 1);
  } catch (err) {
    showError(err);
  } finally {
    root.classList.remove('running');
    $('[data-out="busy"]').hidden = true;
  }
}

async function toTrace() {
  const r = state.reply;
  if (!r?.corrected_image) return;
  const blob = await (await fetch(r.corrected_image)).blob();
  const file = new File([blob], `${stemOf(state.file?.name ?? 'photo')}_corrected.png`, {
    type: 'image/png',
  });
  closePerspectivePanel();
  await loadTraceImage(file, { scale: r.scale_mm_per_px ?? null, photo: true });
}

// ---- panel

export function openPerspectivePanel() {
  openWorkspace(root);
  requestAnimationFrame(() => {
    viewer.fit();
  });
}

export function closePerspectivePanel() {
  endPick();
  closeWorkspace(root);
}

export function openPerspectiveWorkspace() {
  openPerspectivePanel();
  if (!state.file) pickFile('.png,.jpg,.jpeg,.bmp,.tif,.tiff,image/*', (f) => loadPhoto(f));
}

// Builds the panel's markup (again after a change of language), keeping the state.
export function buildPerspectivePanel() {
  root.innerHTML = panelMarkup();
  overlay = root.querySelector('svg.handles');
  magnifier = root.querySelector('.magnifier');
  const stage = root.querySelector('.stage');
  // Handles and picking come before the view's own panning.
  stage.addEventListener('pointerdown', onStagePointerDown, { capture: true });
  viewer = makeViewer(stage, root.querySelector('.stage-content'), {
    onChange: () => overlay && drawOverlay(),
  });
  $('[data-out="file"]').textContent = state.file?.name ?? '';
  renderCorners();
  renderChecks();
  renderResult();
  renderDetection();
  showView();
  markProblems();
}

export function initPerspectivePanel() {
  root = document.getElementById('perspective-panel');
  buildPerspectivePanel();
  root.addEventListener('input', (ev) => {
    const el = ev.target;
    if (el.dataset.corner !== undefined && el.dataset.axis !== undefined) {
      const v = Number(el.value);
      if (el.value.trim() !== '' && Number.isFinite(v)) {
        state.corners[Number(el.dataset.corner)][Number(el.dataset.axis)] = v;
        drawOverlay();
      }
    }
    markProblems();
  });
  root.addEventListener('click', (ev) => {
    const b = ev.target.closest('button');
    if (!b || b.disabled) return;
    if (b.dataset.view) {
      state.view = b.dataset.view;
      showView();
      return;
    }
    if (b.dataset.remove !== undefined) {
      state.checks.splice(Number(b.dataset.remove), 1);
      renderChecks();
      drawOverlay();
      return;
    }
    const act = {
      open: () => pickFile('.png,.jpg,.jpeg,.bmp,.tif,.tiff,image/*', (f) => loadPhoto(f)),
      close: closePerspectivePanel,
      run: runCorrection,
      fit: () => viewer.fit(),
      'add-check': startPick,
      detect: detectCorners,
      'reset-corners': () => {
        state.corners = defaultCorners(state.size);
        renderCorners();
        drawOverlay();
        markProblems();
      },
      'to-trace': toTrace,
    }[b.dataset.act];
    act?.();
  });
  document.addEventListener('keydown', (ev) => {
    if (!isFrontWorkspace(root)) return;
    if (ev.key === 'Escape') {
      ev.preventDefault();
      if (state.pick) endPick();
      else closePerspectivePanel();
      return;
    }
    // Arrow keys move the handle last dragged by a pixel (ten with Shift).
    const arrows = { ArrowLeft: [-1, 0], ArrowRight: [1, 0], ArrowUp: [0, -1], ArrowDown: [0, 1] };
    const typing = ['INPUT', 'SELECT', 'TEXTAREA'].includes(ev.target?.tagName);
    if (arrows[ev.key] && !typing && state.activeCorner !== null && state.view === 'photo') {
      ev.preventDefault();
      const step = ev.shiftKey ? 10 : 1;
      const c = state.corners[state.activeCorner];
      state.corners[state.activeCorner] = [
        c[0] + arrows[ev.key][0] * step,
        c[1] + arrows[ev.key][1] * step,
      ];
      renderCorners();
      drawOverlay();
      markProblems();
    }
  });
  window.quorlinPerspective = { state };
}
