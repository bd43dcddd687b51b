// "Export G-code…": the job's toolpath preview (burns in their layer's colour, travel dashed,
// fill lines), its estimate per operation and in all, a warning about open paths on fill
// layers, and the program written by the service's /api/export/gcode.
import { editor } from '../model/editor.js';
import { layerColour } from '../model/laser_layers.js';
import { durationText } from '../model/operation_settings.js';
import { postJson, postForFile } from '../api.js';
import { saveBlob } from '../files/download.js';
import { stemOf } from '../files/file_names.js';
import { t } from '../i18n/i18n.js';
import { modal, showError } from '../ui/dialogs.js';
import { esc } from '../ui/html_text.js';
import { shownLayerName } from './layer_names.js';
import { editMachine } from './machine_profile.js';

const mm = (v) => (Math.round(Number(v) * 10) / 10).toFixed(1);

// The preview drawing: one polyline per run of moves, on the sheet's own coordinates.
export function previewSvg(doc, estimate, toolpath) {
  const w = Number(doc.paper?.width) || 297,
    h = Number(doc.paper?.height) || 210;
  const colourOf = (index) => {
    const id = estimate.layers[index]?.layer;
    return layerColour(doc.layers.find((l) => l.id === id)) ?? '#dc2626';
  };
  const runs = toolpath
    .map((run) => {
      const points = run.points.map((p) => `${p[0]},${p[1]}`).join(' ');
      const fill = estimate.layers[run.operation]?.mode === 'fill';
      return run.burn
        ? `<polyline class="gcode-burn${fill ? ' gcode-fill' : ''}" data-op="${run.operation}" points="${points}" fill="none" stroke="${esc(colourOf(run.operation))}" stroke-width="${fill ? 0.6 : 1.4}" vector-effect="non-scaling-stroke" />`
        : `<polyline class="gcode-travel" points="${points}" fill="none" stroke="#64748b" stroke-opacity="0.6" stroke-width="0.8" stroke-dasharray="4 3" vector-effect="non-scaling-stroke" />`;
    })
    .join('');
  return `<svg class="gcode-preview" viewBox="0 0 ${w} ${h}" preserveAspectRatio="xMidYMid meet" style="width:100%;max-height:50vh;background:#fff;border:1px solid #cbd5e1">
    <rect x="0" y="0" width="${w}" height="${h}" fill="none" stroke="#cbd5e1" vector-effect="non-scaling-stroke" />${runs}</svg>`;
}

function estimateTable(doc, estimate) {
  const row = (name, mode, f, cls = '') =>
    `<tr class="${cls}"><td>${esc(name)}</td><td>${esc(mode)}</td><td class="gcode-time">${durationText(f.seconds)}</td><td>${mm(f.cut_mm)} mm</td><td>${mm(f.travel_mm)} mm</td></tr>`;
  const rows = estimate.layers
    .map((l) => {
      const layer = doc.layers.find((x) => x.id === l.layer);
      return row(layer ? shownLayerName(layer) : l.name, t(`opset.mode.${l.mode}`), l, 'gcode-op');
    })
    .join('');
  return `<table class="gcode-estimate"><thead><tr><th>${esc(t('gcode.layer'))}</th><th>${esc(t('gcode.mode'))}</th><th>${esc(t('gcode.time'))}</th><th>${esc(t('gcode.cut'))}</th><th>${esc(t('gcode.travel'))}</th></tr></thead>
    <tbody>${rows}${row(t('gcode.total'), '', estimate, 'gcode-total')}</tbody></table>`;
}

function warnings(doc, estimate) {
  return estimate.layers
    .filter((l) => l.open_paths > 0)
    .map((l) => {
      const layer = doc.layers.find((x) => x.id === l.layer);
      return `<p class="warn gcode-open">${esc(t('gcode.openPaths', { name: layer ? shownLayerName(layer) : l.name, n: l.open_paths }))}</p>`;
    })
    .join('');
}

export async function exportGcode() {
  const doc = editor.doc;
  const filename = `${stemOf(editor.filename)}.gcode`;
  let reply;
  try {
    reply = await postJson('/api/job-estimate', { filename, document: doc });
  } catch (err) {
    showError(err);
    return;
  }
  const { estimate, toolpath } = reply;
  if (!estimate.layers.length) {
    await modal(t('gcode.title'), `<p class="gcode-none">${esc(t('gcode.none'))}</p>`, [
      { label: t('dlg.ok'), value: true, primary: true },
    ]);
    return;
  }
  const res = await modal(
    t('gcode.title'),
    `${previewSvg(doc, estimate, toolpath)}
    <p class="hint">${esc(t('gcode.legend'))}</p>${warnings(doc, estimate)}${estimateTable(doc, estimate)}`,
    [
      { label: t('dlg.cancel'), value: false },
      { label: t('machine.button'), value: 'machine' },
      { label: t('gcode.export'), value: 'export', primary: true },
    ],
    { wide: true },
  );
  // A changed machine changes the program and its estimate: the dialog opens again with them.
  if (res?.value === 'machine') {
    await editMachine();
    await exportGcode();
    return;
  }
  if (res?.value !== 'export') return;
  try {
    const { blob, name } = await postForFile(
      '/api/export/gcode',
      { filename, document: doc },
      filename,
    );
    saveBlob(blob, name);
  } catch (err) {
    showError(err);
  }
}
