// The image trace workspace: open an image, choose mode, profile and the 31
// settings (checked before sending), trace, judge the result (previews over
// the source image, candidates, removed regions, metrics, laser verdict), and
// insert it into the drawing or save its SVG.  Only the newest trace is
// shown: a new request cancels the one in flight.
import { editor, editDocument, setSelection } from '../model/editor.js';
import { postForm, postForFile, getJson, isAbort } from '../api.js';
import { toast, showError, promptDialog } from '../ui/dialogs.js';
import { t } from '../i18n/i18n.js';
import { esc } from '../ui/html_text.js';
import { preference, setPreference } from '../preferences.js';
import { serviceText } from '../i18n/service_texts.js';
import { fitDrawing } from '../canvas/canvas.js';
import { saveBlob } from '../files/download.js';
import { stemOf } from '../files/file_names.js';
import { makeViewer } from '../canvas/viewer.js';
import { openWorkspace, closeWorkspace, isFrontWorkspace, pickFile } from '../ui/workspace.js';
import { insertTrace, replyMode } from './trace_insert.js';
import { postTraceRun, replyComplete } from './trace_fetch.js';
import { attachPreview, previewSize, showPreview, previewVisible } from './trace_preview.js';
import {
  SETTING_FIELDS,
  SETTING_GROUPS,
  FIELD_BY_NAME,
  SIMPLIFICATION_PROFILES,
  TRACE_MODES,
  modeOf,
  defaultSettings,
  settingApplies,
  profileOf,
  applyProfile,
  checkValue,
  validateSettings,
  parseInput,
  settingsJson,
  settingsFromPreset,
  presetsFromServer,
} from './trace_settings.js';

const THRESHOLD_DEBOUNCE_MS = 250;
// "Even out lighting": each step of the strength slider widens the background window by this.
const FLATTEN_RADIUS_PER_STEP_PX = 20;
// Grain smaller than this is erased from photos (the service needs the scale to apply it).
const PHOTO_SPECK_MM2 = 0.2;
const MAX_SPECK_MM2 = 100;
// Photos: JPEG files, and every image a perspective correction hands over.
const PHOTO_FILE = /\.jpe?g$/i;
// Colours of the removal preview, by reason, for the list's swatches.
const REASON_COLORS = {
  area: '#e34234',
  perimeter: '#e08a00',
  bbox: '#9b59b6',
  small_hole: '#3498db',
  merged: '#e34234',
};
const LASER_COUNTS = [
  'open_path_count',
  'duplicate_line_count',
  'self_intersecting_count',
  'tiny_path_count',
  'short_segment_count',
  'embedded_image_count',
  'leftover_transform_count',
  'unnecessary_mask_count',
  'unnecessary_clip_path_count',
  'hidden_element_count',
];
const VIEWS = ['result', 'binarized', 'before', 'removal', 'source'];

const state = {
  file: null,
  sourceUrl: null, // what the page can show of the source (TIFF goes through the service as PNG)
  settings: defaultSettings(),
  reply: null,
  view: 'result',
  // Where inserted results go: 'operations' (the laser layers the output style names) or 'traced'.
  placement: 'operations',
  overlay: true,
  controller: null,
  seq: 0,
  timer: null,
  blobUrls: [],
  serverPresets: [],
  // The threshold each mode had when the user left it, given back on return.
  thresholds: {},
  // The "Photo" group: preprocessing sent beside the settings, only when something is on.
  // photo: lighting from the paper, shapes found by fitting; defaulted: photo and the
  // automatic threshold were turned on by opening a photo, not by the user.
  photo: {
    flatten: false,
    strength: 4,
    auto: false,
    chosen: null,
    photo: false,
    speck: PHOTO_SPECK_MM2,
    defaulted: false,
  },
  // Outlines fitted with lines and arcs (the `fit` field), on unless the user turns it off.
  fitCurves: true,
};

// What the editor asks of the fitting stage: lines and arcs, thin strokes kept, colour layers
// that meet, centerlines joined.  0.75 px meets potrace's error and segment counts on most
// pictures measured (bench/results.md).
const FIT_DEFAULTS = {
  curves: 'arcs',
  tolerance_px: 0.75,
  keep_thin_strokes: true,
  shared_borders: true,
  join_centerlines: true,
};
// Above this share of the ink differing between the picture and its trace, the user is warned.
const INK_LOSS_WARNING = 0.1;

let root, viewer;
const $ = (sel) => root.querySelector(sel);

function fmt(v) {
  if (typeof v !== 'number') return String(v);
  if (Number.isInteger(v)) return String(v);
  return String(Number(v.toPrecision(6)));
}

function fieldLabel(f) {
  const unit = f.unit ? ` <em class="unit">${esc(f.unit)}</em>` : '';
  let range = '';
  if (f.kind === 'int' || f.kind === 'num')
    range = f.max !== undefined ? `${f.min}–${f.max}` : `≥ ${f.min}`;
  return `${esc(t(`set.${f.name}`))}${unit}${range ? ` <em class="range">${esc(range)}</em>` : ''}`;
}

function controlMarkup(f) {
  if (f.kind === 'bool') {
    return `<label class="check" data-field="${f.name}"><input type="checkbox" data-set="${f.name}"> <span>${esc(t(`set.${f.name}`))}</span></label>`;
  }
  let input;
  if (f.kind === 'choice') {
    const label = (c) => (typeof c === 'number' ? String(c) : t(`choice.${c}`));
    input = `<select data-set="${f.name}">${f.choices.map((c) => `<option value="${esc(c)}">${esc(label(c))}</option>`).join('')}</select>`;
  } else if (f.kind === 'color') {
    input = `<input data-set="${f.name}" class="mono" placeholder="#rrggbb" autocomplete="off" spellcheck="false">`;
  } else {
    input = `<input data-set="${f.name}" class="mono" inputmode="decimal" autocomplete="off" spellcheck="false">`;
  }
  return `<label class="field" data-field="${f.name}"><span>${fieldLabel(f)}</span>${input}<small class="err"></small></label>`;
}

function panelMarkup() {
  const groups = SETTING_GROUPS.map(
    (
      g,
    ) => `<details class="set-group" data-group="${g}"${g === 'binarize' || g === 'contours' ? ' open' : ''}>
      <summary>${esc(t(`group.${g}`))}</summary>
      ${SETTING_FIELDS.filter((f) => f.group === g)
        .map(controlMarkup)
        .join('')}
    </details>`,
  ).join('');
  const profiles = Object.keys(SIMPLIFICATION_PROFILES)
    .map((p) => `<option value="${p}">${esc(t(`profile.${p}`))}</option>`)
    .join('');
  return `
  <header class="ws-head">
    <h1>${esc(t('trace.title'))}</h1>
    <button type="button" class="primary" data-act="open">${esc(t('trace.open'))}</button>
    <span class="ws-file mono" data-out="file"></span>
    <span class="ws-busy" data-out="busy" hidden><span class="spinner dark"></span>${esc(t('trace.running'))}</span>
    <button type="button" class="ws-close" data-act="close" title="${esc(t('trace.close'))}">×</button>
  </header>
  <div class="ws-body trace-body">
    <aside class="ws-side ws-settings">
      <div class="field"><span>${esc(t('trace.mode'))}</span>
        <div class="segmented" role="radiogroup">${Object.keys(TRACE_MODES)
          .map(
            (m) =>
              `<button type="button" role="radio" data-mode="${m}">${esc(t(`mode.${m}`))}</button>`,
          )
          .join('')}</div>
      </div>
      <label class="field"><span>${esc(t('trace.profile'))}</span><select data-act="profile"><option value="">${esc(t('profile.custom'))}</option>${profiles}</select></label>
      <div class="field"><span>${esc(t('trace.presets'))}</span>
        <select data-act="preset"></select>
        <div class="btn-row">
          <button type="button" data-act="preset-save">${esc(t('preset.save'))}</button>
          <button type="button" data-act="preset-export">${esc(t('preset.export'))}</button>
          <button type="button" data-act="preset-import">${esc(t('preset.import'))}</button>
          <button type="button" data-act="preset-reset">${esc(t('preset.reset'))}</button>
        </div>
      </div>
      <label class="field threshold"><span>${esc(t('trace.threshold'))} <b class="mono" data-out="threshold"></b></span>
        <input type="range" min="0" max="255" step="1" data-act="threshold"></label>
      <label class="check"><input type="checkbox" data-act="fit-curves" checked> <span>${esc(t('fit.curves'))}</span></label>
      <details class="set-group" data-group="photo" open>
        <summary>${esc(t('group.photo'))}</summary>
        <label class="check"><input type="checkbox" data-act="flatten"> <span>${esc(t('photo.flatten'))}</span></label>
        <label class="field" data-field="flatten-strength"><span>${esc(t('photo.strength'))} <b class="mono" data-out="flatten-radius"></b></span>
          <input type="range" min="1" max="10" step="1" data-act="flatten-strength"></label>
        <label class="check"><input type="checkbox" data-act="auto-threshold"> <span>${esc(t('photo.autoThreshold'))}</span> <b class="mono" data-out="auto-threshold"></b></label>
        <label class="check"><input type="checkbox" data-act="photo-mode"> <span>${esc(t('photo.photoMode'))}</span></label>
        <label class="field" data-field="speck-area"><span>${esc(t('photo.speck'))} <em class="unit">mm²</em> <em class="range">0–${MAX_SPECK_MM2}</em></span>
          <input class="mono" data-act="speck-area" inputmode="decimal"></label>
        <p class="muted" data-out="photo-report"></p>
      </details>
      ${groups}
    </aside>
    <section class="ws-view">
      <div class="tabs" role="tablist">${VIEWS.map((v) => `<button type="button" role="tab" data-view="${v}">${esc(t(`view.${v}`))}</button>`).join('')}
        <label class="check tab-check"><input type="checkbox" data-act="overlay" checked> ${esc(t('view.overlay'))}</label>
        <button type="button" data-act="fit">${esc(t('view.fit'))}</button>
      </div>
      <div class="stage" data-out="stage">
        <div class="stage-content"><img class="under" alt=""><img class="over" alt=""></div>
        <p class="stage-empty">${esc(t('trace.noImage'))}</p>
      </div>
      <div class="ws-status" data-out="message"></div>
    </section>
    <aside class="ws-side ws-results">
      <section data-out="verdict"></section>
      <section data-out="summary"></section>
      <label class="field insert-placement"><span>${esc(t('res.placement'))}</span>
        <select data-act="placement">${['operations', 'traced'].map((p) => `<option value="${p}"${state.placement === p ? ' selected' : ''}>${esc(t(`res.placement.${p}`))}</option>`).join('')}</select></label>
      <div class="btn-row actions">
        <button type="button" class="primary" data-act="insert" disabled>${esc(t('res.insert'))}</button>
        <button type="button" data-act="save-svg" disabled>${esc(t('res.saveSvg'))}</button>
      </div>
      <section data-out="details"></section>
    </aside>
  </div>
  <footer class="ws-foot"><button type="button" class="primary big" data-act="run" disabled>${esc(t('trace.run'))}</button></footer>`;
}

// ---- settings controls

function syncControls() {
  const s = state.settings;
  for (const el of root.querySelectorAll('[data-set]')) {
    const f = FIELD_BY_NAME.get(el.dataset.set);
    const v = s[f.name];
    if (f.kind === 'bool') el.checked = v === true;
    else if (document.activeElement !== el)
      el.value = v === null || v === undefined ? '' : String(v);
  }
  const mode = modeOf(s);
  for (const b of root.querySelectorAll('[data-mode]'))
    b.setAttribute('aria-checked', String(b.dataset.mode === mode));
  showModeSettings(mode);
  $('[data-act="profile"]').value = profileOf(s);
  const thr = $('[data-act="threshold"]');
  if (Number.isInteger(s.threshold) && s.threshold >= 0 && s.threshold <= 255)
    thr.value = String(s.threshold);
  $('[data-out="threshold"]').textContent = String(s.threshold);
  syncPhoto();
  markProblems();
}

// Only the settings the chosen mode reads are shown; a group with none of them goes too.
function showModeSettings(mode) {
  for (const el of root.querySelectorAll('.set-group [data-field]')) {
    if (FIELD_BY_NAME.has(el.dataset.field)) el.hidden = !settingApplies(el.dataset.field, mode);
  }
  for (const g of root.querySelectorAll('details.set-group[data-group]')) {
    if (g.dataset.group === 'photo') continue;
    g.hidden = !g.querySelector('[data-field]:not([hidden])');
  }
  const thresholded = settingApplies('threshold', mode);
  $('.field.threshold').hidden = !thresholded;
  $('[data-act="auto-threshold"]').closest('label').hidden = !thresholded;
}

// Changes the mode, each mode keeping its own threshold, and traces again.
function chooseMode(mode) {
  const from = modeOf(state.settings);
  if (from === mode) return;
  state.thresholds[from] = state.settings.threshold;
  state.settings = { ...state.settings, ...TRACE_MODES[mode] };
  if (mode in state.thresholds) setSetting('threshold', state.thresholds[mode]);
  syncControls();
  if (!markProblems().size) scheduleTrace();
}

function flattenRadius() {
  return state.photo.strength * FLATTEN_RADIUS_PER_STEP_PX;
}

function syncPhoto() {
  const p = state.photo;
  $('[data-act="flatten"]').checked = p.flatten;
  const strength = $('[data-act="flatten-strength"]');
  strength.value = String(p.strength);
  strength.disabled = !p.flatten;
  $('[data-out="flatten-radius"]').textContent = `${flattenRadius()} px`;
  $('[data-act="auto-threshold"]').checked = p.auto;
  $('[data-act="photo-mode"]').checked = p.photo;
  const speck = $('[data-act="speck-area"]');
  if (document.activeElement !== speck) speck.value = fmt(p.speck);
  speck.disabled = !p.photo;
  $('[data-out="auto-threshold"]').textContent = p.auto
    ? p.chosen === null
      ? '…'
      : String(p.chosen)
    : '';
}

// The preprocess field of a trace request, or null when the "Photo" group asks for nothing
// (an automatic threshold only where the mode cuts one).
function preprocessJson() {
  const p = state.photo;
  const auto = p.auto && settingApplies('threshold', modeOf(state.settings));
  if (!p.flatten && !auto && !p.photo) return null;
  const out = {
    flatten_radius_px: p.flatten ? flattenRadius() : 0,
    auto_threshold: auto ? 'otsu' : 'none',
  };
  if (p.photo) {
    out.photo = true;
    if (p.speck > 0) out.speck_area_mm2 = p.speck;
  }
  return out;
}

// Photo defaults: on for a photo, and off again for the next picture when they came on by
// themselves (what the user turned on stays on).
function usePhotoDefaults(photo) {
  const p = state.photo;
  if (photo) {
    Object.assign(p, { photo: true, auto: true, chosen: null, defaulted: true });
    toast(t('trace.photoDefaults'));
  } else if (p.defaulted) {
    Object.assign(p, { photo: false, auto: false, chosen: null, defaulted: false });
  }
  $('[data-out="photo-report"]').textContent = photo ? t('photo.defaultsNote') : '';
}

// What the preprocessing of the last trace did, below the "Photo" group.
function renderPhotoReport(reply) {
  const pre = reply?.preprocess;
  const out = $('[data-out="photo-report"]');
  if (!pre?.photo) {
    out.textContent = '';
    return;
  }
  const parts = [];
  if (Number.isInteger(pre.threshold) && pre.auto_threshold === 'otsu')
    parts.push(t('photo.otsuChosen', { v: pre.threshold }));
  if (Number.isInteger(pre.specks_removed))
    parts.push(
      t('photo.specksRemoved', { n: pre.specks_removed, area: fmt(pre.speck_area_removed_mm2) }),
    );
  else if (pre.speck_area_mm2) parts.push(t('photo.specksNoScale'));
  out.textContent = parts.join(' · ');
}

function markProblems() {
  const problems = new Map(validateSettings(state.settings).map((p) => [p.name, p]));
  for (const el of root.querySelectorAll('[data-field]')) {
    const p = problems.get(el.dataset.field);
    el.classList.toggle('invalid', !!p);
    const err = el.querySelector('.err');
    if (err) err.textContent = p ? t(p.key, p.vars) : '';
  }
  $('[data-act="run"]').disabled = !state.file || problems.size > 0;
  return problems;
}

function setSetting(name, value) {
  state.settings = { ...state.settings, [name]: value };
}

function onSettingInput(el) {
  const f = FIELD_BY_NAME.get(el.dataset.set);
  const value = f.kind === 'bool' ? el.checked : parseInput(f, el.value);
  setSetting(f.name, value);
  const p = checkValue(f, value);
  syncControls();
  if (f.name === 'threshold' && !p) scheduleTrace();
}

// ---- presets

function localPresets() {
  const list = preference('trace_presets') ?? [];
  return Array.isArray(list)
    ? list.filter((p) => p && typeof p.name === 'string' && settingsFromPreset(p.settings))
    : [];
}

function storeLocalPresets(list) {
  setPreference('trace_presets', list);
}

function renderPresetList() {
  const sel = $('[data-act="preset"]');
  const group = (label, list, prefix) =>
    list.length
      ? `<optgroup label="${esc(label)}">${list.map((p, i) => `<option value="${prefix}:${i}">${esc(p.name)}</option>`).join('')}</optgroup>`
      : '';
  sel.innerHTML = `<option value="">${esc(t('preset.pick'))}</option>${group(t('preset.server'), state.serverPresets, 'server')}${group(t('preset.local'), localPresets(), 'local')}`;
}

async function loadServerPresets() {
  try {
    state.serverPresets = presetsFromServer(await getJson('/api/settings'));
  } catch {
    state.serverPresets = [];
  }
  renderPresetList();
}

function usePreset(name, settings) {
  state.settings = settings;
  syncControls();
  toast(t('preset.loaded', { name }));
}

async function savePreset() {
  const name = (
    await promptDialog(
      t('preset.save').replace('…', ''),
      t('preset.name'),
      profileOf(state.settings) || 'preset',
    )
  )?.trim();
  if (!name) return;
  const list = localPresets().filter((p) => p.name !== name);
  list.push({ name, settings: settingsJson(state.settings) });
  storeLocalPresets(list);
  renderPresetList();
  toast(t('preset.saved', { name }));
}

function exportPreset() {
  const text = JSON.stringify(settingsJson(state.settings), null, 2);
  saveBlob(
    new Blob([text], { type: 'application/json' }),
    `trace_settings_${profileOf(state.settings) || 'custom'}.json`,
  );
}

function importPreset() {
  pickFile('.json,application/json', async (file) => {
    let settings = null;
    try {
      settings = settingsFromPreset(JSON.parse(await file.text()));
    } catch {
      settings = null;
    }
    if (!settings) {
      toast(t('preset.bad'), 'error');
      return;
    }
    usePreset(file.name, settings);
  });
}

// ---- the image and the trace

function dropBlobUrls() {
  for (const u of state.blobUrls) URL.revokeObjectURL(u);
  state.blobUrls = [];
}

function svgUrl(text) {
  if (!text) return '';
  const u = URL.createObjectURL(new Blob([text], { type: 'image/svg+xml' }));
  state.blobUrls.push(u);
  return u;
}

async function sourceUrlFor(file) {
  // The browser shows no TIFF; the service's upload gives it back as PNG.
  if (/\.tiff?$/i.test(file.name)) {
    const form = new FormData();
    form.append('file', file, file.name);
    try {
      return (await postForm('/api/upload-image', form)).data_url;
    } catch {
      return '';
    }
  }
  return URL.createObjectURL(file);
}

// Opens an image for tracing; a scale in mm per pixel (from perspective correction) is put into the
// settings.  A photo (a JPEG, or `photo` from perspective correction) traces with the photo defaults:
// the automatic (Otsu) threshold, lighting from the paper, specks erased, shapes found by fitting.
export async function loadTraceImage(file, { scale = null, photo = null } = {}) {
  openTracePanel();
  // A trace of the previous image still running is of no use any more.
  clearTimeout(state.timer);
  state.controller?.abort();
  state.seq++;
  if (state.sourceUrl?.startsWith('blob:')) URL.revokeObjectURL(state.sourceUrl);
  state.file = file;
  state.reply = null;
  state.sourceUrl = await sourceUrlFor(file);
  if (scale !== null && Number.isFinite(scale) && scale > 0) {
    setSetting('scale_mm_per_px', scale);
    root.querySelector('details[data-group="scale"]').open = true;
    toast(t('trace.fromPerspective', { scale: fmt(scale) }));
  }
  usePhotoDefaults(photo ?? PHOTO_FILE.test(file.name ?? ''));
  $('[data-out="file"]').textContent = file.name;
  const size = await imageSize(state.sourceUrl);
  viewer.setSize(size[0], size[1]);
  syncControls();
  renderResult();
  await runTrace();
}

function imageSize(url) {
  return new Promise((resolve) => {
    if (!url) {
      resolve([800, 600]);
      return;
    }
    const img = new Image();
    img.onload = () => resolve([img.naturalWidth || 800, img.naturalHeight || 600]);
    img.onerror = () => resolve([800, 600]);
    img.src = url;
  });
}

function scheduleTrace() {
  if (!state.file) return;
  clearTimeout(state.timer);
  state.timer = setTimeout(() => runTrace(), THRESHOLD_DEBOUNCE_MS);
}

function setRunning(on) {
  $('[data-out="busy"]').hidden = !on;
  root.classList.toggle('running', on);
}

export async function runTrace() {
  clearTimeout(state.timer);
  if (!state.file) {
    toast(t('trace.noImage'), 'error');
    return;
  }
  const problems = markProblems();
  if (problems.size) {
    toast(
      t('trace.invalid', { names: [...problems.keys()].map((n) => t(`set.${n}`)).join(', ') }),
      'error',
    );
    return;
  }
  state.controller?.abort();
  const controller = new AbortController();
  state.controller = controller;
  const seq = ++state.seq;
  setRunning(true);
  const form = new FormData();
  form.append('file', state.file, state.file.name);
  form.append('settings', JSON.stringify(settingsJson(state.settings)));
  const preprocess = preprocessJson();
  if (preprocess) form.append('preprocess', JSON.stringify(preprocess));
  if (state.fitCurves) form.append('fit', JSON.stringify(FIT_DEFAULTS));
  // Colour and centerline traces send the mask they traced too, for the binarised view.
  form.append('mask_preview', 'true');
  try {
    const reply = await postTraceRun(form, {
      signal: controller.signal,
      preview: previewSize(root.querySelector('.stage-content')),
    });
    if (seq !== state.seq) return;
    state.reply = reply;
    // The threshold slider follows the value the service chose.
    const chosen = reply.preprocess?.threshold;
    if (state.photo.auto && Number.isInteger(chosen)) {
      state.photo.chosen = chosen;
      setSetting('threshold', chosen);
      syncControls();
    }
    root.dataset.traced = String(seq);
    renderPhotoReport(reply);
    renderResult();
    const lost = reply.metrics?.ink_error_ratio;
    if (typeof lost === 'number' && lost > INK_LOSS_WARNING) {
      toast(t('trace.inkLost', { pct: (lost * 100).toFixed(1) }), 'error');
    }
    // Busy until the reply's entities and source image have come too (inserting needs them).
    await replyComplete(reply);
  } catch (err) {
    if (isAbort(err) || seq !== state.seq) return;
    showError(err);
  } finally {
    if (seq === state.seq) {
      setRunning(false);
      state.controller = null;
    }
  }
}

// ---- showing the result

function availableViews(reply) {
  if (!reply) return new Set(['source']);
  if (replyMode(reply) === 'outline') return new Set(VIEWS);
  return new Set(
    reply.binarized_preview ? ['result', 'binarized', 'source'] : ['result', 'source'],
  );
}

function showView() {
  const reply = state.reply;
  const avail = availableViews(reply);
  // The chosen view stays chosen; while it can't be shown, the nearest one that can is.
  const view = avail.has(state.view) ? state.view : reply ? 'result' : 'source';
  for (const b of root.querySelectorAll('button[data-view]')) {
    b.setAttribute('aria-selected', String(b.dataset.view === view));
    b.disabled = !avail.has(b.dataset.view);
    b.title = b.disabled ? t('view.unavailable') : '';
  }
  const under = root.querySelector('.stage-content .under'),
    over = root.querySelector('.stage-content .over');
  const urls = state.urls ?? {};
  let u = '',
    o = '';
  switch (view) {
    case 'source':
      u = state.sourceUrl;
      break;
    case 'binarized':
      o = reply?.binarized_preview ?? '';
      break;
    case 'before':
      u = state.overlay ? state.sourceUrl : '';
      o = urls.before;
      break;
    case 'removal':
      u = state.overlay ? state.sourceUrl : '';
      o = urls.removal;
      break;
    default:
      u = state.overlay ? state.sourceUrl : '';
  }
  // The result itself is painted on the preview canvas.
  previewVisible(view === 'result' && !!reply, !!u && replyMode(reply) !== 'color');
  const set = (img, src) => {
    if (src) {
      if (img.getAttribute('src') !== src) img.src = src;
      img.hidden = false;
    } else {
      img.removeAttribute('src');
      img.hidden = true;
    }
  };
  set(under, u);
  set(over, o);
  over.classList.toggle(
    'tint',
    !!u && (view === 'result' || view === 'before') && replyMode(reply) !== 'color',
  );
  root.querySelector('.stage').dataset.view = view;
  root.querySelector('.stage-empty').hidden = !!state.file;
}

function checkMarkup(title, check) {
  if (!check) return '';
  const failing = LASER_COUNTS.filter((k) => Number(check[k]) > 0);
  const pass = check.ok === true;
  return `<div class="verdict ${pass ? 'pass' : 'fail'}" data-check="${esc(title)}">
    <span class="badge">${esc(pass ? t('res.pass') : t('res.fail'))}</span>
    <b>${esc(t(`res.${title}`))}</b>
    ${failing.length ? `<div class="failing">${esc(t('res.failing', { list: failing.map((k) => `${t(`check.${k}`)} ${check[k]}`).join(', ') }))}</div>` : ''}
  </div>`;
}

// A text of the editor's own for a key of the service, or the service's text when it has none.
function ownText(key, fallback, vars) {
  const text = t(key, vars);
  return text === key ? fallback : text;
}

// The recognised kind of a candidate and its size note, in the editor's language.
function candidateKind(kind) {
  return ownText(`kind.${kind}`, kind);
}

function candidateSize(size) {
  const edges = /^(\d+) edges$/.exec(size);
  if (edges) return t('size.edges', { n: edges[1] });
  return size === 'rotated' ? t('size.rotated') : size;
}

// The name of one count of a metric that counts by kind or by reason.
function countLabel(metric, key) {
  if (metric === 'shape_candidates_by_kind') return candidateKind(key);
  if (metric === 'removed_by_reason') return ownText(`reason.${key}`, key);
  return key;
}

function metricsRows(obj, skip = new Set()) {
  let out = '';
  for (let [k, v] of Object.entries(obj ?? {})) {
    if (skip.has(k)) continue;
    // The service measured its temporary copy of the upload; the user knows the file by its own name.
    if (k === 'image_name' && state.file) v = state.file.name;
    let text;
    if (v === null) text = '—';
    else if (Array.isArray(v)) continue;
    else if (typeof v === 'object')
      text = Object.keys(v).length
        ? Object.entries(v)
            .map(([a, b]) => `${countLabel(k, a)}: ${fmt(b)}`)
            .join(', ')
        : t('res.none');
    else text = typeof v === 'boolean' ? (v ? 'true' : 'false') : fmt(v);
    const label = t(`metric.${k}`);
    out += `<tr><th title="${esc(k)}">${esc(label === `metric.${k}` ? k : label)}</th><td class="mono">${esc(text)}</td></tr>`;
  }
  return out;
}

function listHeader(titleKey, shown, total) {
  return `<h3>${esc(t(titleKey))} <span class="muted">${esc(t('res.total', { n: total }))}${total > shown ? ` ${esc(t('res.shown', { n: shown }))}` : ''}</span></h3>`;
}

// The service words the outline message in Japanese: its count and, when many shapes collapsed
// to zero area, a hint (the Japanese 'trace.collapsedHint'); both are shown in the editor's
// language, each part on its own.
const COLLAPSED_HINT =
  /面積0につぶれた図形が(\d+)個中(\d+)個あるため、細い線には中心線モードをお試しください。/;

export function traceMessage(message) {
  const hint = COLLAPSED_HINT.exec(message);
  if (!hint) return serviceText(message);
  const head = serviceText(message.slice(0, hint.index).trim());
  const tail = t('trace.collapsedHint', { n: hint[2], total: hint[1] });
  return head ? `${head} ${tail}` : tail;
}

function renderResult() {
  dropBlobUrls();
  const reply = state.reply;
  state.urls = reply
    ? { before: svgUrl(reply.svg_before_recognition), removal: svgUrl(reply.removal_preview_svg) }
    : {};
  showPreview(reply);
  const mode = replyMode(reply);
  $('[data-act="insert"]').disabled = !reply;
  $('[data-act="save-svg"]').disabled = !reply?.svg;
  // In the language chosen now, also when the reply came before a change of language.
  $('[data-out="message"]').textContent = traceMessage(reply?.sentMessage ?? reply?.message ?? '');
  const m = reply?.metrics ?? {};
  // Verdict
  let verdict = '';
  if (reply) {
    const checks =
      checkMarkup('cut', m.laser_cut_check) + checkMarkup('engrave', m.laser_engrave_check);
    verdict = `<h3>${esc(t('res.verdict'))}</h3>${checks || `<p class="muted">${esc(t('res.noCheck'))}</p>`}`;
  }
  $('[data-out="verdict"]').innerHTML = verdict;
  // Summary lists
  let summary = '';
  if (reply && mode === 'outline') {
    const cands = reply.shape_candidates ?? [];
    summary += `<div class="res-list" data-list="candidates">${listHeader('res.candidates', cands.length, reply.shape_candidates_total ?? cands.length)}
      ${cands.length ? `<table class="grid-table"><thead><tr><th>#</th><th>${esc(t('res.kind'))}</th><th>${esc(t('res.size'))}</th><th>${esc(t('res.error'))}</th><th>${esc(t('res.hole'))}</th></tr></thead><tbody>${cands.map((c) => `<tr><td>${c.id}</td><td>${esc(candidateKind(c.kind))}</td><td class="mono">${esc(candidateSize(c.size))}</td><td class="mono">${esc(fmt(c.max_error_px))}</td><td>${c.is_hole ? '○' : ''}</td></tr>`).join('')}</tbody></table>` : ''}</div>`;
    const removed = reply.removed_candidates ?? [];
    summary += `<div class="res-list" data-list="removed">${listHeader('res.removed', removed.length, reply.removed_total ?? removed.length)}
      ${removed.length ? `<table class="grid-table"><thead><tr><th>#</th><th>${esc(t('res.reason'))}</th><th>${esc(t('res.value'))}</th><th>${esc(t('res.bbox'))}</th></tr></thead><tbody>${removed.map((r) => `<tr><td>${r.id}</td><td><i class="swatch" style="background:${REASON_COLORS[r.reason] ?? '#e34234'}"></i>${esc(ownText(`reason.${r.reason}`, r.reason))}</td><td class="mono">${esc(fmt(r.metric_value))}</td><td class="mono">${r.bbox ? esc(r.bbox.map(fmt).join(', ')) : '—'}</td></tr>`).join('')}</tbody></table>` : ''}</div>`;
  } else if (reply && mode === 'color') {
    const layers = reply.color_layers ?? [];
    summary += `<div class="res-list" data-list="colors"><h3>${esc(t('res.layers'))} <span class="muted">${layers.length}</span></h3>
      <table class="grid-table"><thead><tr><th></th><th>${esc(t('res.pixels'))}</th><th>${esc(t('res.paths'))}</th></tr></thead><tbody>${layers.map((l) => `<tr><td><i class="swatch" style="background:${esc(l.color)}"></i><span class="mono">${esc(l.color)}</span></td><td class="mono">${l.pixel_count}</td><td class="mono">${(l.entities ?? []).length}</td></tr>`).join('')}</tbody></table></div>`;
  }
  $('[data-out="summary"]').innerHTML = summary;
  // Metrics table
  let details = '';
  if (reply) {
    const skip = new Set(['laser_cut_check', 'laser_engrave_check']);
    details = `<details class="metrics" open><summary>${esc(t('res.metrics'))}</summary><table class="kv">${metricsRows(m, skip)}</table>
      ${Array.isArray(m.layers) ? m.layers.map((l) => `<table class="kv"><tr><th colspan="2"><i class="swatch" style="background:${esc(l.color)}"></i>${esc(l.color)}</th></tr>${metricsRows(l, new Set(['color']))}</table>`).join('') : ''}</details>`;
  }
  $('[data-out="details"]').innerHTML = details;
  showView();
}

// ---- using the result

async function insertResult() {
  const reply = state.reply;
  if (!reply) return;
  await replyComplete(reply);
  if (reply !== state.reply) return;
  const added = editDocument((doc) =>
    insertTrace(doc, reply, {
      placement: state.placement,
      style: reply.settings?.output_style ?? state.settings.output_style,
      names: (op) => t(`op.${op}`),
    }),
  );
  setSelection(added);
  closeTracePanel();
  fitDrawing();
  toast(t('res.inserted', { n: added.length }));
}

async function saveSvg() {
  const reply = state.reply;
  if (!reply?.svg) return;
  try {
    const name = `${stemOf(state.file?.name ?? 'trace')}_trace.svg`;
    const { blob, name: saved } = await postForFile(
      '/api/image-trace/save-svg',
      { filename: name, svg: reply.svg },
      name,
    );
    saveBlob(blob, saved);
    toast(t('msg.exported', { name: saved }));
  } catch (err) {
    showError(err);
  }
}

// ---- panel

export function openTracePanel() {
  openWorkspace(root);
  requestAnimationFrame(() => viewer.fit());
}

export function closeTracePanel() {
  closeWorkspace(root);
}

// Builds the panel's markup (again after a change of language), keeping the state.
export function buildTracePanel() {
  root.innerHTML = panelMarkup();
  viewer = makeViewer(root.querySelector('.stage'), root.querySelector('.stage-content'));
  attachPreview(root.querySelector('.stage-content'));
  $('[data-out="file"]').textContent = state.file?.name ?? '';
  if (state.file) imageSize(state.sourceUrl).then(([w, h]) => viewer.setSize(w, h));
  renderPresetList();
  syncControls();
  renderResult();
}

export function initTracePanel() {
  root = document.getElementById('trace-panel');
  buildTracePanel();
  root.addEventListener('input', (ev) => {
    const el = ev.target;
    if (el.dataset.set && el.type !== 'checkbox' && el.tagName !== 'SELECT') onSettingInput(el);
    if (el.dataset.act === 'threshold') {
      // Moving the slider by hand takes the threshold back from the automatic choice.
      state.photo.auto = false;
      setSetting('threshold', Number(el.value));
      syncControls();
      scheduleTrace();
    }
    if (el.dataset.act === 'flatten-strength') {
      state.photo.strength = Number(el.value);
      syncPhoto();
      scheduleTrace();
    }
  });
  root.addEventListener('change', (ev) => {
    const el = ev.target;
    if (el.dataset.set && (el.type === 'checkbox' || el.tagName === 'SELECT')) onSettingInput(el);
    if (el.dataset.set && el.tagName === 'INPUT' && el.type !== 'checkbox') syncControls();
    if (el.dataset.act === 'profile' && el.value) {
      state.settings = applyProfile(state.settings, el.value);
      syncControls();
    }
    if (el.dataset.act === 'placement') state.placement = el.value;
    if (el.dataset.act === 'overlay') {
      state.overlay = el.checked;
      showView();
    }
    if (el.dataset.act === 'fit-curves') {
      state.fitCurves = el.checked;
      scheduleTrace();
    }
    if (el.dataset.act === 'flatten' || el.dataset.act === 'auto-threshold') {
      if (el.dataset.act === 'flatten') state.photo.flatten = el.checked;
      else {
        state.photo.auto = el.checked;
        state.photo.chosen = null;
      }
      state.photo.defaulted = false;
      syncPhoto();
      scheduleTrace();
    }
    if (el.dataset.act === 'photo-mode') {
      state.photo.photo = el.checked;
      state.photo.defaulted = false;
      syncPhoto();
      scheduleTrace();
    }
    if (el.dataset.act === 'speck-area') {
      const v = Number(el.value);
      const ok = el.value.trim() !== '' && Number.isFinite(v) && v >= 0 && v <= MAX_SPECK_MM2;
      el.closest('[data-field]').classList.toggle('invalid', !ok);
      if (ok) {
        state.photo.speck = v;
        scheduleTrace();
      }
    }
    if (el.dataset.act === 'preset' && el.value) {
      const [kind, i] = el.value.split(':');
      const p = (kind === 'server' ? state.serverPresets : localPresets())[Number(i)];
      el.value = '';
      if (p) usePreset(p.name, settingsFromPreset(p.settings));
    }
  });
  root.addEventListener('click', (ev) => {
    const b = ev.target.closest('button');
    if (!b || b.disabled) return;
    if (b.dataset.mode) {
      chooseMode(b.dataset.mode);
      return;
    }
    if (b.dataset.view) {
      state.view = b.dataset.view;
      showView();
      return;
    }
    const act = {
      open: () => pickFile('.png,.jpg,.jpeg,.bmp,.tif,.tiff,image/*', (f) => loadTraceImage(f)),
      close: closeTracePanel,
      run: runTrace,
      fit: () => viewer.fit(),
      insert: insertResult,
      'save-svg': saveSvg,
      'preset-save': savePreset,
      'preset-export': exportPreset,
      'preset-import': importPreset,
      'preset-reset': () => {
        state.settings = defaultSettings();
        state.thresholds = {};
        syncControls();
      },
    }[b.dataset.act];
    act?.();
  });
  document.addEventListener('keydown', (ev) => {
    if (!isFrontWorkspace(root)) return;
    if (ev.key === 'Escape') {
      ev.preventDefault();
      closeTracePanel();
    }
    if (ev.key === 'Enter' && ev.target.dataset?.set) {
      ev.preventDefault();
      runTrace();
    }
  });
  loadServerPresets();
  window.quorlinTrace = { state };
}

export function openTraceWorkspace() {
  openTracePanel();
  if (!state.file) pickFile('.png,.jpg,.jpeg,.bmp,.tif,.tiff,image/*', (f) => loadTraceImage(f));
}
