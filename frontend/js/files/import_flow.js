// Bringing a file's drawing into the editor: added to the open drawing (one
// undo step, selected, placed on the sheet) or opened as a new drawing; files
// dropped on the canvas take the same way, images open the trace workspace.
import { editor, editDocument, setDocument, setSelection, undo } from '../model/editor.js';
import { boundsOf, num } from '../model/document.js';
import { postFile, postForm } from '../api.js';
import { modal, toast, showError, confirmDialog } from '../ui/dialogs.js';
import { t } from '../i18n/i18n.js';
import { esc } from '../ui/html_text.js';
import { importSummary } from '../i18n/service_texts.js';
import { fitDrawing } from '../canvas/canvas.js';
import { mergeImported, reachesOutside, IMPORT_MARGIN_MM } from './import_merge.js';
import { loadTraceImage } from '../trace/trace_panel.js';
import { guardUnsaved } from './unsaved_guard.js';
import { askImportFields } from './import_dialog.js';

const DRAWING_FILE = /\.(svg|dxf|tresk)$/i;
const IMAGE_FILE = /\.(png|jpe?g|bmp|tiff?|pgm|ppm|pbm|pnm)$/i;
let keepCoordinates = false;

export function sheetBox(doc = editor.doc) {
  const p = doc.paper ?? {};
  return { x1: 0, y1: 0, x2: num(p.width, 297), y2: num(p.height, 210) };
}

// Asks how the imported drawing joins the editor, then does it; gives 'add', 'new', or null
// when nothing was imported.  A reply without entities never replaces the open drawing.  One
// notice tells what came in; notice adds to it ({suffix, actions, lingerMs, className}).
export async function placeImported(reply, name, notice = {}) {
  const { suffix = '', ...options } = notice;
  const tell = (text, kind = 'info') => toast(`${text}${suffix}`, kind, options);
  const imported = reply?.document;
  const count = Array.isArray(imported?.entities) ? imported.entities.length : 0;
  if (!count) {
    // The service's own summary says what it found and skipped.
    toast(
      `${t('import.nothing', { name })}${reply?.message ? ` (${importSummary(reply.message)})` : ''}`,
      'error',
    );
    return null;
  }
  const b = boundsOf(imported.entities);
  const size = b
    ? `${Math.round((b.x2 - b.x1) * 100) / 100} × ${Math.round((b.y2 - b.y1) * 100) / 100} mm`
    : '';
  const res = await modal(
    t('import.title', { name }),
    `
    <p class="import-choice">${esc(t('import.summary', { n: count, size }))}</p>
    ${reply.message ? `<p class="muted import-message">${esc(importSummary(reply.message))}</p>` : ''}
    <label class="check"><input type="checkbox" name="keep"${keepCoordinates ? ' checked' : ''}> ${esc(t('import.keep', { margin: IMPORT_MARGIN_MM }))}</label>`,
    [
      { label: t('dlg.cancel'), value: false },
      { label: t('import.asNew'), value: 'new' },
      { label: t('import.add'), value: 'add', primary: true },
    ],
  );
  if (!res?.value) return null;
  keepCoordinates = res.form.elements.keep.checked;
  if (res.value === 'new') {
    if (
      editor.dirty &&
      !(await confirmDialog(t('dlg.unsaved'), t('dlg.discard'), { danger: true }))
    )
      return null;
    setDocument(imported, { filename: reply.filename ?? name });
    fitDrawing();
    tell(reply.message ? importSummary(reply.message) : t('msg.opened', { name }));
    return 'new';
  }
  let added = [];
  editDocument((doc) => {
    added = mergeImported(doc, imported, { keepCoordinates, fallbackLayer: editor.activeLayer });
  });
  setSelection(added);
  fitDrawing();
  if (reachesOutside(added, sheetBox())) tell(t('import.outside', { n: added.length }), 'error');
  else tell(t('import.added', { n: added.length, name }));
  return 'add';
}

export async function importUpload(file) {
  try {
    if (/\.dxf$/i.test(file.name)) {
      await importDxf(file, 'auto');
      return;
    }
    const fields = await askImportFields(file.name);
    if (!fields) return;
    const reply = await postFile('/api/import-file', file, fields);
    await placeImported(reply, file.name);
  } catch (err) {
    showError(err);
  }
}

// Drawings dropped on the canvas import; images go to the trace workspace.
export function initDrop(target) {
  target.addEventListener('dragover', (ev) => {
    if ([...(ev.dataTransfer?.types ?? [])].includes('Files')) {
      ev.preventDefault();
      target.classList.add('drop-target');
    }
  });
  target.addEventListener('dragleave', () => target.classList.remove('drop-target'));
  target.addEventListener('drop', async (ev) => {
    target.classList.remove('drop-target');
    const file = ev.dataTransfer?.files?.[0];
    if (!file) return;
    ev.preventDefault();
    if (DRAWING_FILE.test(file.name)) await importUpload(file);
    else if (IMAGE_FILE.test(file.name) || file.type.startsWith('image/')) loadTraceImage(file);
    else toast(t('import.unknownType', { name: file.name }), 'error');
  });
}

// DXF drawings come in at their real size: "auto" follows the file's unit; the summary names
// the unit and offers the same file again in each other unit, one click each.
const DXF_UNITS = ['mm', 'cm', 'm', 'in', 'ft'];

// How every DXF import reads the file: arcs and bulges as arcs, which the page draws, edits and
// exports as arcs; texts where their justification puts them; points shown, on a layer that
// is not cut.
export const DXF_READING = { dxf_curves: 'arcs', dxf_text: 'aligned', dxf_points: 'marker' };

export async function importDxf(file, units) {
  const form = new FormData();
  form.append('file', file, file.name);
  form.append('dxf_units', units);
  for (const [field, value] of Object.entries(DXF_READING)) form.append(field, value);
  const reply = await postForm('/api/import-file', form);
  // Added to the drawing or opened as a new one, as the user chooses for any import; the one
  // notice names the unit and offers the other units.
  let mode = null;
  const actions = DXF_UNITS.filter((u) => u !== reply.dxf_unit).map((unit) => ({
    label: unit,
    data: { unit },
    async onClick() {
      // The same file again in the other unit takes the place of what this import added.
      if (mode === 'add') undo();
      else if (!(await guardUnsaved())) return;
      try {
        await importDxf(file, unit);
      } catch (err) {
        showError(err);
      }
    },
  }));
  mode = await placeImported(reply, file.name, {
    suffix: ` · ${t('msg.dxfUnit', { unit: reply.dxf_unit ?? units })}`,
    actions,
    lingerMs: 15000,
    className: 'dxf-units',
  });
}
