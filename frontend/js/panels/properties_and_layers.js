// The side panels: properties of the selection (or of new entities and the
// sheet when nothing is selected) and the layer list.
import { TEXT_ALIGNS } from '../model/text_align.js';
import {
  editor,
  notify,
  selectedEntities,
  ensureActiveLayer,
  pruneSelection,
  setSelection,
  editEntities,
  editDocument,
  setActiveLayer,
} from '../model/editor.js';
import {
  LINE_TYPES,
  dasharrayFor,
  layersInOrder,
  num,
  paperSize,
  PAPER_SIZES,
} from '../model/document.js';
import { drawStyle } from '../tools/drawing_tools.js';
import { t } from '../i18n/i18n.js';
import { esc } from '../ui/html_text.js';
import { confirmDialog, promptDialog, toast, modal } from '../ui/dialogs.js';
import { tidy } from '../model/geometry.js';
import { shownArc } from '../model/arc_paths.js';
import { placementMarkup, bindPlacement } from './arrange.js';
import {
  OPERATIONS,
  OPERATION_COLOURS,
  layerOperation,
  layerColour,
  followLayerColour,
} from '../model/laser_layers.js';
import { shownLayerName } from './layer_names.js';
import {
  materialPresets,
  operationSettingsHtml,
  readOperationSettings,
  wireOperationSettings,
} from './operation_settings.js';
import { SETTINGS_KEY } from '../model/operation_settings.js';

const ICONS = {
  eye: '<svg viewBox="0 0 24 24"><path d="M2 12s3.6-7 10-7 10 7 10 7-3.6 7-10 7S2 12 2 12z"/><circle cx="12" cy="12" r="3"/></svg>',
  print:
    '<svg viewBox="0 0 24 24"><path d="M6 9V3h12v6M6 18H4a2 2 0 0 1-2-2v-5a2 2 0 0 1 2-2h16a2 2 0 0 1 2 2v5a2 2 0 0 1-2 2h-2"/><rect x="6" y="14" width="12" height="7"/></svg>',
  lock: '<svg viewBox="0 0 24 24"><rect x="4" y="11" width="16" height="10" rx="2"/><path d="M8 11V7a4 4 0 0 1 8 0v4"/></svg>',
};

function field(label, name, value, attrs = '') {
  return `<label class="field"><span>${esc(t(label))}</span><input name="${name}" value="${esc(value ?? '')}" ${attrs}></label>`;
}

function numField(label, name, value, attrs = 'step="any"') {
  return field(label, name, value == null ? '' : value, `type="number" ${attrs}`);
}

function colorField(label, name, value) {
  const v = /^#[0-9a-fA-F]{6}$/.test(String(value)) ? value : '#000000';
  return `<label class="field"><span>${esc(t(label))}</span><span class="color-pair"><input type="color" name="${name}" value="${esc(v.toLowerCase())}"><input name="${name}_text" value="${esc(value ?? '')}" class="mono"></span></label>`;
}

function selectField(label, name, options, value) {
  return `<label class="field"><span>${esc(t(label))}</span><select name="${name}">${options
    .map(
      ([v, text]) =>
        `<option value="${esc(v)}"${v === value ? ' selected' : ''}>${esc(text)}</option>`,
    )
    .join('')}</select></label>`;
}

const FILLABLE = new Set(['line', 'polyline', 'rect', 'circle', 'ellipse']);

function common(list) {
  const first = list[0];
  const same = (k) => list.every((e) => e[k] === first[k]);
  return {
    fill: same('fill') ? (first.fill ?? 'none') : '',
    color: same('color') ? (first.color ?? '#000000') : '',
    lineWidth: same('lineWidth') ? (first.lineWidth ?? 0.25) : '',
    lineType: same('lineType') ? (first.lineType ?? 'solid') : '',
    layer: same('layer') ? first.layer : '',
  };
}

function styleFields(values, withLayer, kinds) {
  const layerOpts = layersInOrder(editor.doc).map((l) => [l.id, shownLayerName(l)]);
  const typeOpts = LINE_TYPES.map((lt) => [lt.name, t(`lineType.${lt.name}`)]);
  if (values.lineType === '') typeOpts.unshift(['', '—']);
  const imagesOnly = kinds.every((k) => k === 'image');
  let out = imagesOnly ? '' : colorField('prop.color', 'color', values.color);
  if (!imagesOnly && !kinds.every((k) => k === 'text')) {
    out += numField('prop.lineWidth', 'lineWidth', values.lineWidth, 'step="0.05" min="0"');
    out += selectField('prop.lineType', 'lineType', typeOpts, values.lineType);
  }
  if (withLayer && kinds.every((k) => FILLABLE.has(k))) {
    out += field('prop.fill', 'fill', values.fill, 'placeholder="none" list="fill-choices"');
  }
  if (withLayer) {
    if (values.layer === '') layerOpts.unshift(['', '—']);
    out += selectField('prop.layer', 'layer', layerOpts, values.layer);
  }
  return out;
}

function pointsText(points) {
  return (Array.isArray(points) ? points : [])
    .filter(Array.isArray)
    .map((p) => `${p[0]}, ${p[1]}`)
    .join('\n');
}

// Radius and angle of the arc picked on the polyline (or of its only arc), shown, not edited:
// the middle handle bends it.
function arcFields(e) {
  const picked = editor.selectedNode?.entity === e ? editor.selectedNode : null;
  const arc = shownArc(e, picked);
  if (!arc) return '';
  const mm = (v) => String(Math.round(v * 1000) / 1000);
  return `<div class="arc-info" data-segment="${arc.segment}"><span class="muted">${esc(t('prop.arcSegment', { n: arc.segment + 1 }))}</span>
    <div class="grid2">${field('prop.arcRadius', 'arcRadius', mm(arc.radius), 'readonly')}${field('prop.arcAngle', 'arcAngle', mm(arc.angleDeg), 'readonly')}</div></div>`;
}

function geometryFields(e) {
  switch (e.type) {
    case 'line': {
      const usesPoints = Array.isArray(e.points) && e.points.length > 0;
      const a = usesPoints ? e.points[0] : (e.start ?? [0, 0]);
      const b = usesPoints ? e.points[e.points.length - 1] : (e.end ?? [0, 0]);
      return `<div class="grid2">${numField('prop.x1', 'x1', a[0])}${numField('prop.y1', 'y1', a[1])}${numField('prop.x2', 'x2', b[0])}${numField('prop.y2', 'y2', b[1])}</div>`;
    }
    case 'polyline':
    case 'hatch':
    case 'fillarea': {
      let out = `<label class="field"><span>${esc(t('prop.points'))}</span><textarea name="points" rows="5" class="mono">${esc(pointsText(e.points))}</textarea></label>`;
      if (e.type === 'polyline')
        out += `<label class="check"><input type="checkbox" name="closed"${e.closed === true ? ' checked' : ''}> ${esc(t('prop.closed'))}</label>`;
      if (e.type === 'polyline') out += arcFields(e);
      if (e.type === 'hatch')
        out += `<div class="grid2">${numField('prop.hatchAngle', 'hatchAngle', e.hatchAngle ?? 45)}${numField('prop.hatchSpacing', 'hatchSpacing', e.hatchSpacing ?? 5, 'step="any" min="0.1"')}</div>`;
      if (e.type === 'fillarea')
        out += `${colorField('prop.fillColor', 'fillColor', e.fillColor ?? e.fill ?? '#dbeafe')}${numField('prop.fillOpacity', 'fillOpacity', e.fillOpacity ?? 0.65, 'step="0.05" min="0" max="1"')}`;
      return out;
    }
    case 'rect':
    case 'image':
      return `<div class="grid2">${numField('prop.x', 'x', e.x ?? 0)}${numField('prop.y', 'y', e.y ?? 0)}${numField('prop.width', 'width', e.width ?? 0)}${numField('prop.height', 'height', e.height ?? 0)}</div>`;
    case 'circle':
      return `<div class="grid2">${numField('prop.cx', 'cx', e.cx ?? 0)}${numField('prop.cy', 'cy', e.cy ?? 0)}${numField('prop.r', 'r', e.r ?? 0, 'step="any" min="0"')}</div>`;
    case 'ellipse':
      return `<div class="grid2">${numField('prop.cx', 'cx', e.cx ?? 0)}${numField('prop.cy', 'cy', e.cy ?? 0)}${numField('prop.rx', 'rx', e.rx ?? 0, 'step="any" min="0"')}${numField('prop.ry', 'ry', e.ry ?? 0, 'step="any" min="0"')}</div>`;
    case 'text':
      return `<label class="field"><span>${esc(t('prop.text'))}</span><textarea name="text" rows="3">${esc(e.text ?? '')}</textarea></label>
        <div class="grid2">${numField('prop.x', 'x', e.x ?? 0)}${numField('prop.y', 'y', e.y ?? 0)}${numField('prop.size', 'size', e.size ?? 5, 'step="any" min="0.1"')}${field('prop.font', 'font', e.font ?? 'Arial')}</div>
        ${selectField(
          'text.align',
          'align',
          TEXT_ALIGNS.map((a) => [a, t(`text.align.${a}`)]),
          TEXT_ALIGNS.includes(e.align) ? e.align : 'left',
        )}`;
    case 'dimension':
      return `${field('prop.text', 'text', e.text ?? '')}
        <div class="grid2">${numField('prop.size', 'size', e.size ?? 4, 'step="any" min="0.1"')}${numField('prop.arrowSize', 'arrowSize', e.arrowSize ?? 3, 'step="any" min="0"')}
        ${numField('prop.tx', 'tx', e.tx ?? 0)}${numField('prop.ty', 'ty', e.ty ?? 0)}${numField('prop.textAngle', 'textAngle', e.textAngle ?? '')}</div>`;
    default:
      return '';
  }
}

function parsePoints(text) {
  const pts = [];
  for (const line of String(text).split(/\n/)) {
    if (!line.trim()) continue;
    const v = line
      .trim()
      .split(/[,\s;]+/)
      .map(Number);
    if (v.length < 2 || !Number.isFinite(v[0]) || !Number.isFinite(v[1])) throw new Error(line);
    pts.push([v[0], v[1]]);
  }
  return pts;
}

// Writes one edited field into an entity.
function applyField(e, name, input) {
  const value = input.value;
  const number = () => {
    const v = Number(value);
    if (value.trim() === '' || !Number.isFinite(v)) throw new Error(t('msg.badNumber'));
    return v;
  };
  switch (name) {
    // A colour the user picks is the entity's own: layer colours no longer replace it.
    case 'color':
      e.color = value;
      e.ownColor = true;
      break;
    case 'color_text':
      e.color = value.trim() || '#000000';
      e.ownColor = true;
      break;
    case 'lineWidth':
      e.lineWidth = Math.max(0, number());
      break;
    case 'lineType':
      if (value) {
        e.lineType = value;
        e.dasharray = dasharrayFor(value);
      }
      break;
    case 'layer':
      if (value) {
        e.layer = value;
        followLayerColour(editor.doc, e);
      }
      break;
    case 'fill':
      e.fill = value.trim() || 'none';
      break;
    case 'x1':
    case 'y1':
    case 'x2':
    case 'y2': {
      const usesPoints = Array.isArray(e.points) && e.points.length > 0;
      const key = name[0] === 'x' ? 0 : 1;
      if (usesPoints) {
        const idx = name.endsWith('1') ? 0 : e.points.length - 1;
        e.points[idx] = [...e.points[idx]];
        e.points[idx][key] = number();
      } else {
        const k = name.endsWith('1') ? 'start' : 'end';
        e[k] = [...(e[k] ?? [0, 0])];
        e[k][key] = number();
      }
      break;
    }
    case 'points': {
      let pts;
      try {
        pts = parsePoints(value);
      } catch {
        throw new Error(t('msg.badNumber'));
      }
      e.points = pts;
      break;
    }
    case 'closed': {
      e.closed = input.checked;
      const pts = e.points ?? [];
      const first = pts[0],
        last = pts[pts.length - 1];
      const repeats =
        first && last && pts.length > 2 && first[0] === last[0] && first[1] === last[1];
      if (input.checked && !repeats && first) e.points = [...pts, [...first]];
      if (!input.checked && repeats) e.points = pts.slice(0, -1);
      break;
    }
    case 'text':
      e.text = value.replace(/\r\n?/g, '\n');
      break;
    case 'font':
      e.font = value || 'Arial';
      break;
    case 'align':
      // Left is the default and is stored as no member at all.
      if (value === 'center' || value === 'right') e.align = value;
      else delete e.align;
      break;
    case 'fillColor':
      e.fillColor = value;
      break;
    case 'fillColor_text':
      e.fillColor = value.trim() || '#dbeafe';
      break;
    case 'textAngle':
      e.textAngle = value.trim() === '' ? null : number();
      break;
    case 'r':
    case 'rx':
    case 'ry':
    case 'width':
    case 'height':
    case 'size':
    case 'hatchSpacing':
    case 'arrowSize':
    case 'fillOpacity':
      e[name] = name === 'width' || name === 'height' ? number() : Math.abs(number());
      break;
    default:
      e[name] = number();
  }
}

export function renderProperties() {
  const root = document.getElementById('props');
  const list = selectedEntities();
  if (!list.length) {
    const paper = editor.doc.paper ?? {};
    const sizeOpts = [...Object.keys(PAPER_SIZES), 'custom'].map((s) => [s, s]);
    root.innerHTML = `<p class="muted">${esc(t('panel.noSelection'))}</p>
      <form id="style-form">${styleFields(drawStyle, false, ['line'])}</form>
      <h3>${esc(t('panel.paper'))}</h3>
      <form id="paper-form">
        <div class="grid2">${selectField('dlg.paper', 'size', sizeOpts, String(paper.size ?? 'custom'))}
        ${selectField(
          'dlg.orientation',
          'orientation',
          [
            ['landscape', t('dlg.landscape')],
            ['portrait', t('dlg.portrait')],
          ],
          paper.orientation ?? 'landscape',
        )}
        ${numField('prop.width', 'width', paper.width ?? 297, 'step="any" min="1"')}${numField('prop.height', 'height', paper.height ?? 210, 'step="any" min="1"')}</div>
      </form>`;
    root.querySelector('#style-form').addEventListener('change', (ev) => {
      const input = ev.target;
      if (input.name === 'color' || input.name === 'color_text')
        drawStyle.color = input.value.trim() || '#000000';
      if (input.name === 'lineWidth' && Number.isFinite(Number(input.value)))
        drawStyle.lineWidth = Math.max(0, Number(input.value));
      if (input.name === 'lineType') drawStyle.lineType = input.value;
      renderProperties();
    });
    root.querySelector('#paper-form').addEventListener('change', (ev) => {
      const f = ev.currentTarget.elements;
      editDocument((doc) => {
        const p = { ...(doc.paper ?? {}) };
        if (ev.target.name === 'size' || ev.target.name === 'orientation') {
          p.size = f.size.value;
          p.orientation = f.orientation.value;
          if (p.size !== 'custom') [p.width, p.height] = paperSize(p.size, p.orientation);
        } else {
          p.width = Math.max(1, num(Number(f.width.value), p.width ?? 297));
          p.height = Math.max(1, num(Number(f.height.value), p.height ?? 210));
          p.size = 'custom';
        }
        doc.paper = p;
      });
    });
    return;
  }
  const kinds = [...new Set(list.map((e) => e.type))];
  const title =
    list.length === 1 ? t(`type.${list[0].type}`) : t('panel.selectedCount', { n: list.length });
  root.innerHTML = `<p class="sel-title"><strong>${esc(title)}</strong>${list.length === 1 ? ` <span class="muted mono">${esc(list[0].id ?? '')}</span>` : ''}</p>
    ${placementMarkup(list)}
    <form id="prop-form">${styleFields(common(list), true, kinds)}${list.length === 1 ? geometryFields(list[0]) : ''}</form>`;
  bindPlacement(root);
  root.querySelector('#prop-form').addEventListener('change', (ev) => {
    const input = ev.target;
    if (!input.name) return;
    try {
      editEntities(list, () => {
        for (const e of list) applyField(e, input.name, input);
        for (const e of list)
          for (const k of ['x', 'y', 'cx', 'cy', 'r', 'rx', 'ry', 'width', 'height'])
            if (typeof e[k] === 'number') e[k] = tidy(e[k]);
      });
    } catch (err) {
      toast(err.message, 'error');
    }
    pruneSelection();
    notify('selection');
  });
}

// Sets a layer's operation and colour; entities that follow the layer take the new colour.
async function editOperation(id) {
  const layer = editor.doc.layers.find((l) => l.id === id);
  if (!layer) return;
  const op = layerOperation(layer);
  const colour = layerColour(layer) ?? OPERATION_COLOURS.cut;
  const opts = OPERATIONS.map(
    (o) => `<option value="${o}"${o === op ? ' selected' : ''}>${esc(t(`op.${o}`))}</option>`,
  ).join('');
  const presets = await materialPresets();
  const res = await modal(
    t('layer.operationTitle', { name: shownLayerName(layer) }),
    `
    <label class="field"><span>${esc(t('layer.operationLabel'))}</span><select name="operation">${opts}</select></label>
    <label class="field"><span>${esc(t('layer.colour'))}</span><input type="color" name="color" value="${esc(colour)}"></label>
    ${operationSettingsHtml(layer, presets)}`,
    [
      { label: t('dlg.cancel'), value: false },
      { label: t('dlg.ok'), value: true, primary: true },
    ],
    {
      onOpen(form) {
        wireOperationSettings(form, presets);
        // Picking an operation proposes its usual colour while the colour is still a usual one.
        form.elements.operation.addEventListener('change', () => {
          const next = OPERATION_COLOURS[form.elements.operation.value];
          if (
            next &&
            Object.values(OPERATION_COLOURS).includes(form.elements.color.value.toLowerCase())
          )
            form.elements.color.value = next;
        });
      },
    },
  );
  if (!res?.value) return;
  const nextOp = res.form.elements.operation.value;
  const nextColour = res.form.elements.color.value.toLowerCase();
  const nextSettings = nextOp === 'none' ? null : readOperationSettings(res.form, nextOp);
  // The layer's entities may take its new colour.
  editDocument(
    (d) => {
      for (const l of d.layers) {
        if (l.id !== id) continue;
        l.operation = nextOp;
        if (nextOp === 'none') delete l.color;
        else l.color = nextColour;
        if (nextSettings && Object.keys(nextSettings).length) l[SETTINGS_KEY] = nextSettings;
        else delete l[SETTINGS_KEY];
      }
      for (const e of d.entities) if (e.layer === id) followLayerColour(d, e);
    },
    { entities: editor.doc.entities.filter((e) => e.layer === id) },
  );
  notify('selection');
}

// Shows only this layer; when it is already the only one shown, shows all again.
function soloLayer(id) {
  const others = editor.doc.layers.filter((l) => l.id !== id);
  const alone = others.every((l) => l.visible === false);
  editDocument((d) => {
    for (const l of d.layers) l.visible = l.id === id || alone;
  });
  pruneSelection();
  notify('selection');
}

// The row last clicked: the layer the list's buttons (up, down, delete) act on.
// It may be a locked layer, which can be reordered but never becomes the drawing layer.
let listLayer = null;

function nextLayerId(doc) {
  let n = 0;
  for (const l of doc.layers) {
    const m = /^layer_(\d+)$/.exec(String(l.id));
    if (m) n = Math.max(n, Number(m[1]));
  }
  let id;
  do {
    n += 1;
    id = `layer_${String(n).padStart(2, '0')}`;
  } while (doc.layers.some((l) => l.id === id));
  return { id, n };
}

function renumber(doc, ordered) {
  ordered.forEach((l, i) => {
    l.order = i + 1;
  });
  doc.layers = ordered;
}

export function renderLayers() {
  const root = document.getElementById('layers');
  const doc = editor.doc;
  const counts = new Map();
  for (const e of doc.entities) counts.set(e.layer, (counts.get(e.layer) ?? 0) + 1);
  const rows = layersInOrder(doc)
    .map((l) => {
      const on = (k) => (k === 'locked' ? l.locked === true : l[k] !== false);
      const toggle = (k, icon) =>
        `<button type="button" class="icon toggle${on(k) ? ' on' : ''}" data-act="${k}" data-i18n-title="layer.${k}" title="${esc(t(`layer.${k}`))}" aria-pressed="${on(k)}">${ICONS[icon]}</button>`;
      const op = layerOperation(l),
        colour = layerColour(l);
      const swatch = `<button type="button" class="swatch${colour ? '' : ' unset'}" data-act="operation" data-op="${op}" title="${esc(`${t(`op.${op}`)} — ${t('layer.operation')}`)}"${colour ? ` style="background:${esc(colour)}"` : ''}></button>`;
      const picked = l.id === listLayer && listLayer !== editor.activeLayer;
      return `<li class="layer${l.id === editor.activeLayer ? ' active' : ''}${picked ? ' picked' : ''}${l.visible === false ? ' hidden' : ''}" data-id="${esc(l.id)}">
      <span class="active-mark" title="${esc(t('layer.activeMark'))}"></span>
      ${toggle('visible', 'eye')}${toggle('printable', 'print')}${toggle('locked', 'lock')}${swatch}
      <span class="name" title="${esc(t('layer.rename'))}">${esc(shownLayerName(l))}</span>
      ${op !== 'none' && t(`op.${op}`) !== shownLayerName(l) ? `<span class="op muted">${esc(t(`op.${op}`))}</span>` : ''}
      <span class="count">${counts.get(l.id) ?? 0}</span></li>`;
    })
    .join('');
  root.innerHTML = `<ul class="layer-list">${rows}</ul>
    <div class="layer-actions">
      <button type="button" data-act="add" title="${esc(t('layer.add'))}">＋</button>
      <button type="button" data-act="delete" title="${esc(t('layer.delete'))}">－</button>
      <button type="button" data-act="up" title="${esc(t('layer.up'))}">▲</button>
      <button type="button" data-act="down" title="${esc(t('layer.down'))}">▼</button>
      <button type="button" data-act="selectLayer" title="${esc(t('layer.selectAll'))}">⬚</button>
      <button type="button" data-act="solo" title="${esc(t('layer.solo'))}">◉</button>
    </div>`;
}

// Moves the highlight without rebuilding the rows, so a double-click lands on the same row.
export function markActiveLayer() {
  for (const li of document.querySelectorAll('#layers li.layer')) {
    li.classList.toggle('active', li.dataset.id === editor.activeLayer);
    li.classList.toggle('picked', li.dataset.id === listLayer && listLayer !== editor.activeLayer);
  }
}

export function initLayers() {
  const root = document.getElementById('layers');
  root.addEventListener('click', async (ev) => {
    const btn = ev.target.closest('button');
    const row = ev.target.closest('li.layer');
    const doc = editor.doc;
    if (btn && row && btn.dataset.act === 'operation') {
      await editOperation(row.dataset.id);
      return;
    }
    if (btn && row) {
      const id = row.dataset.id;
      const key = btn.dataset.act;
      editDocument((d) => {
        for (const l of d.layers)
          if (l.id === id) l[key] = key === 'locked' ? l.locked !== true : l[key] === false;
      });
      pruneSelection();
      ensureActiveLayer();
      notify('selection');
      return;
    }
    if (row) {
      const layer = doc.layers.find((l) => l.id === row.dataset.id);
      listLayer = layer?.id ?? null;
      // The row is marked as picked even when its layer is locked.
      if (layer && layer.locked !== true) setActiveLayer(layer.id);
      else notify('layers');
      return;
    }
    if (!btn) return;
    const ordered = layersInOrder(doc);
    const picked = ordered.some((l) => l.id === listLayer) ? listLayer : editor.activeLayer;
    const idx = ordered.findIndex((l) => l.id === picked);
    if (btn.dataset.act === 'selectLayer') {
      setSelection(doc.entities.filter((e) => e.layer === editor.activeLayer));
      return;
    }
    if (btn.dataset.act === 'solo') {
      soloLayer(editor.activeLayer);
      return;
    }
    if (btn.dataset.act === 'add') {
      const { id, n } = nextLayerId(doc);
      editDocument((d) => {
        const list = layersInOrder(d);
        list.push({
          id,
          name: t('layer.newName', { n }),
          visible: true,
          printable: true,
          locked: false,
          group: 'main',
          order: list.length + 1,
          scale: 1,
          scaleDrawing: 1,
          scaleReal: 1,
        });
        renumber(d, list);
      });
      listLayer = id;
      setActiveLayer(id);
    } else if (btn.dataset.act === 'delete') {
      if (doc.layers.length <= 1) {
        toast(t('layer.lastOne'), 'error');
        return;
      }
      const layer = ordered[idx];
      if (!layer) return;
      const n = doc.entities.filter((e) => e.layer === layer.id).length;
      if (
        !(await confirmDialog(
          t('layer.confirmDelete', { name: shownLayerName(layer), n }),
          t('layer.delete'),
          { danger: true },
        ))
      )
        return;
      editDocument((d) => {
        d.entities = d.entities.filter((e) => e.layer !== layer.id);
        renumber(
          d,
          layersInOrder(d).filter((l) => l.id !== layer.id),
        );
      });
      pruneSelection();
      ensureActiveLayer();
      notify('selection');
    } else if (btn.dataset.act === 'up' || btn.dataset.act === 'down') {
      const j = btn.dataset.act === 'up' ? idx - 1 : idx + 1;
      if (idx < 0 || j < 0 || j >= ordered.length) return;
      editDocument((d) => {
        const list = layersInOrder(d);
        [list[idx], list[j]] = [list[j], list[idx]];
        renumber(d, list);
      });
    }
  });
  root.addEventListener('dblclick', async (ev) => {
    const row = ev.target.closest('li.layer');
    if (!row || ev.target.closest('button')) return;
    const layer = editor.doc.layers.find((l) => l.id === row.dataset.id);
    if (!layer) return;
    const name = await promptDialog(
      t('dlg.renameTitle'),
      t('dlg.renameTitle'),
      layer.name === undefined ? '' : shownLayerName(layer),
    );
    if (name == null || !name.trim()) return;
    editDocument((d) => {
      for (const l of d.layers) if (l.id === layer.id) l.name = name.trim();
    });
  });
}
