// File commands: new, save, save as, overwrite, import, export with an
// optional output range, exit and about.  Each talks to one service route
// and reports its outcome; nothing fails silently.
import { editor, setDocument, markSaved, markDiscarded, notify } from '../model/editor.js';
import {
  newDocument,
  boundsOf,
  isEntityVisible,
  paperSize,
  PAPER_SIZES,
  num,
} from '../model/document.js';
import { getJson, postJson, postFile, postForFile, openExternal, closeApp } from '../api.js';
import { modal, confirmDialog, toast, showError } from '../ui/dialogs.js';
import { t } from '../i18n/i18n.js';
import { esc } from '../ui/html_text.js';
import { importSummary } from '../i18n/service_texts.js';
import { fitSheet, fitDrawing, showRange } from '../canvas/canvas.js';
import { operationLayers, laserOutputDocument } from '../model/laser_layers.js';
import { placeImported, sheetBox, importDxf, DXF_READING } from './import_flow.js';
import { guardUnsaved } from './unsaved_guard.js';
import { stemOf } from './file_names.js';
import { saveBlob } from './download.js';
import { reachesOutside } from './import_merge.js';
import { DEFAULT_STEM, projectFileName, nameIsLost, dateName } from './save_names.js';
import { clearRecovery, workIsSafe } from './autosave.js';
import { laserExportWarning } from '../panels/laser_prep_panel.js';
import { TEXT_AS, defaultTextAs, liveLaserTexts } from '../model/text_export.js';
import { askImportFields } from './import_dialog.js';

// A new drawing: the Cut, Engrave and Score layers, named in the page's language, then the usual ones.
export function freshDocument() {
  return newDocument(operationLayers((op) => t(`op.${op}`)));
}

export async function newDrawing() {
  if (!(await guardUnsaved())) return;
  setDocument(freshDocument());
  fitSheet();
}

function payload(extra = {}) {
  return { filename: editor.filename, document: editor.doc, ...extra };
}

// Save into the service's projects folder under a name the user confirms.  The
// dialog shows the file the name becomes; a name that keeps no letters can be
// swapped for one from the date and time, and replacing another project asks first.
export async function saveToProjects() {
  let existing = [];
  try {
    existing = (await getJson('/api/projects')).projects ?? [];
  } catch {
    /* the save itself reports */
  }
  const own = editor.projectName;
  const res = await modal(
    t('dlg.saveTitle'),
    `<label class="field"><span>${esc(t('dlg.fileName'))}</span><input name="name" value="${esc(stemOf(editor.filename))}" autofocus></label>
    <p class="save-preview mono"></p><p class="warn save-lost" hidden></p>
    <button type="button" class="save-date" data-act="date" hidden></button><p class="warn save-exists" hidden></p>`,
    [
      { label: t('dlg.saveElsewhere'), value: 'elsewhere' },
      { label: t('dlg.cancel'), value: false },
      { label: t('file.save'), value: 'save', primary: true },
    ],
    {
      onOpen(form) {
        const show = () => {
          const name = form.elements.name.value.trim() || DEFAULT_STEM;
          const file = projectFileName(name);
          form.querySelector('.save-preview').textContent = t('save.willBe', { file });
          const lost = nameIsLost(name);
          const lostNote = form.querySelector('.save-lost');
          lostNote.hidden = !lost;
          lostNote.textContent = t('save.lost', { file });
          const clashes = existing.includes(file) && file !== own;
          // A name that keeps nothing, or would replace another drawing, gets a date name offered.
          const dateButton = form.querySelector('.save-date');
          dateButton.hidden = !(lost || clashes);
          dateButton.dataset.name = dateName();
          dateButton.textContent = t('save.useDate', { name: dateButton.dataset.name });
          const clash = form.querySelector('.save-exists');
          clash.hidden = !clashes;
          clash.textContent = t('save.exists', { file });
        };
        form.elements.name.addEventListener('input', show);
        form.querySelector('.save-date').addEventListener('click', (ev) => {
          form.elements.name.value = ev.currentTarget.dataset.name;
          show();
        });
        show();
      },
    },
  );
  if (!res?.value) return;
  if (res.value === 'elsewhere') {
    await saveAs();
    return;
  }
  const name = res.form.elements.name.value.trim() || DEFAULT_STEM;
  const file = projectFileName(name);
  if (
    existing.includes(file) &&
    file !== own &&
    !(await confirmDialog(t('save.confirmReplace', { file }), t('save.replace'), { danger: true }))
  )
    return;
  try {
    const reply = await postJson('/api/save', payload({ filename: name }));
    markSaved(reply, { projectName: reply.filename });
    clearRecovery();
    workIsSafe();
    toast(t('msg.saved', { name: reply.filename }));
  } catch (err) {
    showError(err);
  }
}

export async function saveAs() {
  try {
    const reply = await postJson(
      '/api/save-as-tresk',
      payload({ current_path: editor.currentPath }),
    );
    if (reply.cancelled) {
      toast(t('msg.cancelled'));
      return;
    }
    markSaved(reply, { projectName: null });
    clearRecovery();
    workIsSafe();
    toast(t('msg.saved', { name: reply.path ?? reply.filename }));
  } catch (err) {
    showError(err);
  }
}

// Ctrl+S.  Writes where this document came from; a document the editor knows
// no file for is never sent without a path (the service would otherwise fall
// back to whatever file was written last, which may be another drawing).
export async function overwrite() {
  if (!editor.currentPath && !editor.projectName) {
    await saveToProjects();
    return;
  }
  try {
    const reply = editor.currentPath
      ? await postJson('/api/overwrite-tresk', payload({ current_path: editor.currentPath }))
      : await postJson('/api/save', payload({ filename: editor.projectName }));
    if (reply.cancelled) {
      toast(t('msg.cancelled'));
      return;
    }
    markSaved(reply);
    clearRecovery();
    workIsSafe();
    toast(t('msg.saved', { name: reply.filename }));
  } catch (err) {
    showError(err);
  }
}

// Adds to the open drawing by default; replacing it asks first (see placeImported).
export async function importFile() {
  const input = document.createElement('input');
  input.type = 'file';
  input.accept = '.tresk,.svg,.dxf';
  input.id = 'import-input';
  input.style.display = 'none';
  document.body.appendChild(input);
  input.addEventListener('change', async () => {
    const file = input.files?.[0];
    input.remove();
    if (!file) return;
    const fields = await askImportFields(file.name);
    if (!fields) {
      toast(t('msg.cancelled'));
      return;
    }
    try {
      if (/\.dxf$/i.test(file.name)) {
        await importDxf(file, 'auto');
        return;
      }
      const reply = await postFile('/api/import-file', file, fields);
      await placeImported(reply, file.name);
    } catch (err) {
      showError(err);
    }
  });
  input.click();
}

// Opens a .tresk, SVG or DXF file as the drawing: a file named on the command line, opened
// while the editor has just started.  A file without shapes never replaces the drawing.
export async function openGivenFile(file) {
  // Real sizes, as the import dialog's defaults give them.
  const fields = /\.svg$/i.test(file.name)
    ? { svg_geometry: 'exact', svg_curves: 'arcs' }
    : /\.dxf$/i.test(file.name)
      ? { dxf_units: 'auto', ...DXF_READING }
      : {};
  try {
    const reply = await postFile('/api/import-file', file, fields);
    if (!reply.document?.entities?.length) {
      await placeImported(reply, file.name);
      return;
    }
    setDocument(reply.document, { filename: reply.filename ?? file.name });
    fitDrawing();
    toast(reply.message ? importSummary(reply.message) : t('msg.opened', { name: file.name }));
  } catch (err) {
    showError(err);
  }
}

// Remembered between exports so picking a range on the canvas can reopen the dialog.
let exportState = null;

function defaultExportState() {
  const paper = editor.doc.paper ?? {};
  const size = String(paper.size ?? 'A4').toUpperCase();
  const orientation = paper.orientation === 'portrait' ? 'portrait' : 'landscape';
  const [w, h] = paperSize(PAPER_SIZES[size] ? size : 'A4', orientation);
  return {
    destination: 'download',
    useRange: false,
    paper: PAPER_SIZES[size] ? size : 'A4',
    orientation,
    margin: 0,
    percent: 100,
    outputWidth: w,
    outputHeight: h,
    print: false,
    dxfYAxis: 'up',
    x: 0,
    y: 0,
    width: num(paper.width, w),
    height: num(paper.height, h),
    textAs: defaultTextAs(editor.doc),
  };
}

function outputSize(st) {
  const [w, h] = paperSize(st.paper, st.orientation);
  const m = Math.max(0, st.margin);
  return [Math.max(1, w - 2 * m), Math.max(1, h - 2 * m)];
}

function fitPercent(st) {
  const [ow, oh] = [st.outputWidth, st.outputHeight];
  if (!(st.width > 0 && st.height > 0)) return 100;
  return Math.floor(Math.min(ow / st.width, oh / st.height) * 10000) / 100;
}

export function outputRange(st) {
  const range = {
    x: st.x,
    y: st.y,
    width: st.width,
    height: st.height,
    paper: st.paper,
    orientation: st.orientation,
    printMargin: st.margin,
    percent: st.percent,
    outputWidth: st.outputWidth,
    outputHeight: st.outputHeight,
  };
  if (st.print) range.outputKind = 'print';
  return range;
}

function exportForm(fmt, st) {
  const opt = (v, cur, label) =>
    `<option value="${v}"${v === cur ? ' selected' : ''}>${esc(label)}</option>`;
  const n = (name, label, value, attrs = 'step="any"') =>
    `<label class="field"><span>${esc(t(label))}</span><input type="number" name="${name}" value="${value}" ${attrs}></label>`;
  return `
    <div class="laser-warning" hidden></div>
    <label class="field"><span>${esc(t('dlg.fileName'))}</span><input name="filename" value="${esc(st.filename)}"></label>
    <fieldset class="radios"><legend>${esc(t('dlg.destination'))}</legend>
      <label class="check"><input type="radio" name="destination" value="download"${st.destination === 'download' ? ' checked' : ''}> ${esc(t('dlg.download'))}</label>
      <label class="check"><input type="radio" name="destination" value="dialog"${st.destination === 'dialog' ? ' checked' : ''}> ${esc(t('dlg.saveDialog'))}</label>
    </fieldset>
    <label class="check"><input type="checkbox" name="useRange"${st.useRange ? ' checked' : ''}> ${esc(t('dlg.useRange'))}</label>
    <fieldset class="range"${st.useRange ? '' : ' disabled'}>
      <div class="grid3">
        <label class="field"><span>${esc(t('dlg.paper'))}</span><select name="paper">${Object.keys(
          PAPER_SIZES,
        )
          .map((p) => opt(p, st.paper, p))
          .join('')}</select></label>
        <label class="field"><span>${esc(t('dlg.orientation'))}</span><select name="orientation">${opt('portrait', st.orientation, t('dlg.portrait'))}${opt('landscape', st.orientation, t('dlg.landscape'))}</select></label>
        ${n('margin', 'dlg.margin', st.margin, 'step="any" min="0"')}
        ${n('outputWidth', 'dlg.outputW', st.outputWidth)}${n('outputHeight', 'dlg.outputH', st.outputHeight)}
        <div class="field with-button">${n('percent', 'dlg.percent', st.percent, 'step="any" min="0.01"')}<button type="button" data-act="fit">${esc(t('dlg.fitPercent'))}</button></div>
        ${n('x', 'dlg.rangeX', st.x)}${n('y', 'dlg.rangeY', st.y)}<span></span>
        ${n('width', 'dlg.rangeW', st.width, 'step="any" min="5"')}${n('height', 'dlg.rangeH', st.height, 'step="any" min="5"')}<span></span>
      </div>
      <div class="button-row">
        <button type="button" data-act="sheet">${esc(t('dlg.rangeSheet'))}</button>
        <button type="button" data-act="drawing">${esc(t('dlg.rangeDrawing'))}</button>
        <button type="button" data-act="pick">${esc(t('dlg.pickRange'))}</button>
      </div>
      <label class="check"><input type="checkbox" name="print"${st.print ? ' checked' : ''}> ${esc(t('dlg.print'))}</label>
    </fieldset>
    <label class="field"><span>${esc(t('dlg.textAs'))}</span><select name="textAs">${TEXT_AS.map((v) => opt(v, st.textAs, t(`dlg.textAs.${v}`))).join('')}</select></label>
    <p class="warn text-as-live" hidden></p>${
      fmt === 'dxf'
        ? `
    <p class="dxf-y-axis" data-key="dxfYUp">${esc(t('dlg.dxfYUp'))}</p>
    <label class="check"><input type="checkbox" name="dxfYDown"${st.dxfYAxis === 'down' ? ' checked' : ''}> ${esc(t('dlg.dxfYDown'))}</label>`
        : ''
    }`;
}

function readForm(form, st) {
  const f = form.elements;
  const v = (name, dflt) => {
    const x = Number(f[name].value);
    return Number.isFinite(x) ? x : dflt;
  };
  st.filename = f.filename.value.trim() || st.filename;
  st.destination = form.querySelector('input[name=destination]:checked')?.value ?? 'download';
  st.useRange = f.useRange.checked;
  st.paper = f.paper.value;
  st.orientation = f.orientation.value;
  st.margin = Math.max(0, v('margin', 0));
  st.outputWidth = v('outputWidth', st.outputWidth);
  st.outputHeight = v('outputHeight', st.outputHeight);
  st.percent = v('percent', 100);
  st.x = v('x', 0);
  st.y = v('y', 0);
  st.width = v('width', st.width);
  st.height = v('height', st.height);
  st.print = f.print.checked;
  if (f.dxfYDown) st.dxfYAxis = f.dxfYDown.checked ? 'down' : 'up';
  st.textAs = TEXT_AS.includes(f.textAs.value) ? f.textAs.value : 'text';
}

// pickRange(callback) is supplied by main: lets the user drag a rectangle on the canvas.
export async function exportDrawing(fmt, pickRange) {
  if (!exportState || exportState.session !== editor.session)
    exportState = { ...defaultExportState(), session: editor.session };
  const st = exportState;
  st.fmt = fmt;
  st.filename = `${stemOf(editor.filename)}.${fmt}`;
  if (st.pendingName && st.pendingFmt === fmt) st.filename = st.pendingName;
  const res = await modal(
    t('dlg.exportTitle', { fmt: fmt.toUpperCase() }),
    exportForm(fmt, st),
    [
      { label: t('dlg.cancel'), value: false },
      { label: t('dlg.export'), value: 'export', primary: true },
    ],
    {
      wide: true,
      onOpen(form, done) {
        const sync = (ev) => {
          readForm(form, st);
          form.querySelector('fieldset.range').disabled = !st.useRange;
          showRange(
            st.useRange ? { x1: st.x, y1: st.y, x2: st.x + st.width, y2: st.y + st.height } : null,
          );
          if (ev && ['paper', 'orientation', 'margin'].includes(ev.target.name)) {
            [st.outputWidth, st.outputHeight] = outputSize(st);
            form.elements.outputWidth.value = st.outputWidth;
            form.elements.outputHeight.value = st.outputHeight;
          }
        };
        // Says before exporting when shapes reach outside the sheet or the chosen range.
        form
          .querySelector('.modal-body')
          .insertAdjacentHTML('beforeend', '<p class="warn export-outside" hidden></p>');
        const warnOutside = () => {
          const area = st.useRange
            ? { x1: st.x, y1: st.y, x2: st.x + st.width, y2: st.y + st.height }
            : sheetBox();
          const shown = editor.doc.entities.filter((e) => isEntityVisible(editor.doc, e));
          const outside = shown.filter((e) => reachesOutside([e], area));
          const note = form.querySelector('.export-outside');
          note.hidden = outside.length === 0;
          note.textContent = t('export.outside', {
            n: outside.length,
            area: t(st.useRange ? 'export.areaRange' : 'export.areaSheet'),
          });
        };
        form.addEventListener('change', warnOutside);
        // Says when texts on laser layers would leave as live text, which no laser cuts.
        const warnLiveText = () => {
          const live = liveLaserTexts(editor.doc, st.textAs);
          const note = form.querySelector('.text-as-live');
          note.hidden = live === 0;
          note.textContent = t('export.liveText', { n: live });
        };
        form.addEventListener('change', () => warnLiveText());
        form.addEventListener('change', sync);
        sync();
        warnOutside();
        warnLiveText();
        laserExportWarning(form.querySelector('.laser-warning'));
        const setRange = (b) => {
          if (!b) return;
          for (const k of ['x', 'y', 'width', 'height'])
            form.elements[k].value =
              Math.round({ x: b.x1, y: b.y1, width: b.x2 - b.x1, height: b.y2 - b.y1 }[k] * 1000) /
              1000;
          sync();
        };
        form.addEventListener('click', (ev) => {
          const act = ev.target.closest('button')?.dataset.act;
          if (act === 'fit') {
            sync();
            form.elements.percent.value = fitPercent(st);
            sync();
          }
          if (act === 'sheet') {
            const p = editor.doc.paper ?? {};
            setRange({ x1: 0, y1: 0, x2: num(p.width, 297), y2: num(p.height, 210) });
          }
          if (act === 'drawing')
            setRange(boundsOf(editor.doc.entities.filter((e) => isEntityVisible(editor.doc, e))));
          if (act === 'pick') {
            sync();
            done('pick');
          }
        });
      },
    },
  );
  showRange(null);
  if (!res?.value) return;
  readForm(res.form, st);
  st.pendingName = st.filename;
  st.pendingFmt = fmt;
  if (res.value === 'pick') {
    pickRange((b) => {
      if (b) Object.assign(st, { x: b.x1, y: b.y1, width: b.x2 - b.x1, height: b.y2 - b.y1 });
      exportDrawing(fmt, pickRange);
    });
    return;
  }
  const body = {
    filename: st.filename,
    document: laserOutputDocument(editor.doc),
    output_range: st.useRange ? outputRange(st) : null,
  };
  // Ellipses as ELLIPSE, fill outlines as one closed polyline: curves a laser program cuts whole;
  // layers under the names the user sees.
  if (fmt === 'dxf')
    Object.assign(body, {
      dxf_y_axis: st.dxfYAxis,
      dxf_curves: 'native',
      dxf_layer_names: 'names',
    });
  body.text_as = st.textAs;
  // Hatches cut to their outline, closed outlines closed, a layer group per layer: the SVG
  // laser programs and Inkscape read as drawn.
  if (fmt === 'svg') body.svg_profile = 'laser';
  try {
    if (st.destination === 'dialog') {
      const reply = await postJson(`/api/export/${fmt}-as`, body);
      if (reply.cancelled) {
        toast(t('msg.cancelled'));
        return;
      }
      toast(t('msg.exported', { name: reply.path ?? reply.filename }));
    } else {
      const { blob, name } = await postForFile(
        `/api/export/${fmt}`,
        body,
        `${stemOf(st.filename)}.${fmt}`,
      );
      saveBlob(blob, name);
      toast(t('msg.exported', { name }));
    }
  } catch (err) {
    showError(err);
  }
}

export async function exitApp() {
  if (!(await guardUnsaved())) return;
  try {
    markDiscarded();
    await closeApp();
    document.body.innerHTML = `<div class="closed-screen"><div><h1>Quorlin</h1><p>${esc(t('msg.closed'))}</p></div></div>`;
  } catch (err) {
    showError(err);
  }
}

export async function about() {
  let info;
  try {
    info = await getJson('/api/health');
  } catch (err) {
    showError(err);
    return;
  }
  const links = [
    [
      'https://help.autodesk.com/view/OARX/2024/ENU/?guid=GUID-235B22E0-A567-4CF6-92D3-38A2306D73F3',
      t('dlg.dxfReference'),
    ],
    ['https://www.w3.org/TR/SVG2/', t('dlg.svgReference')],
  ];
  await modal(
    t('dlg.aboutTitle'),
    `
    <div class="about">
      <img src="/static/assets/logo.svg" alt="" width="56" height="56">
      <dl>
        <dt>${esc(t('dlg.app'))}</dt><dd data-key="app">${esc(info.app ?? '')}</dd>
        <dt>${esc(t('dlg.version'))}</dt><dd data-key="version">${esc(info.version ?? '')}</dd>
        <dt>${esc(t('dlg.creator'))}</dt><dd data-key="creator">${esc(info.creator ?? '')}</dd>
        <dt>${esc(t('dlg.port'))}</dt><dd data-key="port">${esc(info.port ?? '—')}</dd>
      </dl>
    </div>
    <p class="links">${links.map(([href, label]) => `<a href="${esc(href)}" data-external>${esc(label)}</a>`).join(' · ')}</p>`,
    [{ label: t('dlg.close'), value: true, primary: true }],
    {
      onOpen(form) {
        for (const a of form.querySelectorAll('a[data-external]')) {
          a.addEventListener('click', (ev) => {
            ev.preventDefault();
            openExternal(a.href);
          });
        }
      },
    },
  );
  notify('file');
}
