// "Power/speed test grid…": a drawing of squares, one per speed and power, each on its own
// operation layer, with labels scored beside them, made by the service and opened as a new
// drawing to burn on a scrap of the material.
import { setDocument } from '../model/editor.js';
import { postJson } from '../api.js';
import { fitSheet } from '../canvas/canvas.js';
import { guardUnsaved } from '../files/unsaved_guard.js';
import { t } from '../i18n/i18n.js';
import { modal, showError } from '../ui/dialogs.js';
import { esc } from '../ui/html_text.js';

const DEFAULTS = {
  speeds: { first: 1000, last: 3000, count: 5 },
  powers: { first: 20, last: 100, count: 5 },
  square_mm: 10,
  gap_mm: 4,
  mode: 'fill',
};

export function testGridFormHtml(v = DEFAULTS) {
  const number = (name, value, label) =>
    `<label class="field"><span>${esc(label)}</span><input name="${name}" type="number" step="any" value="${value}" required></label>`;
  const range = (key) =>
    `<fieldset class="grid3"><legend>${esc(t(`grid.${key}`))}</legend>${number(`${key}_first`, v[key].first, t('grid.first'))}${number(`${key}_last`, v[key].last, t('grid.last'))}${number(`${key}_count`, v[key].count, t('grid.count'))}</fieldset>`;
  return `${range('speeds')}${range('powers')}<div class="grid2">${number('square_mm', v.square_mm, t('grid.square'))}${number('gap_mm', v.gap_mm, t('grid.gap'))}</div>
    <label class="field"><span>${esc(t('opset.mode'))}</span><select name="mode">${['fill', 'line']
      .map(
        (m) =>
          `<option value="${m}"${m === v.mode ? ' selected' : ''}>${esc(t(`opset.mode.${m}`))}</option>`,
      )
      .join('')}</select></label>`;
}

// The route's request from the form.
export function testGridRequest(form) {
  const n = (name) => Number(form.elements[name].value);
  const range = (key) => ({
    first: n(`${key}_first`),
    last: n(`${key}_last`),
    count: n(`${key}_count`),
  });
  return {
    speeds: range('speeds'),
    powers: range('powers'),
    square_mm: n('square_mm'),
    gap_mm: n('gap_mm'),
    mode: form.elements.mode.value,
  };
}

export async function makeTestGrid() {
  const res = await modal(t('grid.title'), testGridFormHtml(), [
    { label: t('dlg.cancel'), value: false },
    { label: t('grid.make'), value: true, primary: true },
  ]);
  if (!res?.value) return;
  let reply;
  try {
    reply = await postJson('/api/test-grid', testGridRequest(res.form));
  } catch (err) {
    showError(err);
    return;
  }
  if (!(await guardUnsaved())) return;
  setDocument(reply.document, { filename: `${t('grid.fileName')}.tresk` });
  fitSheet();
}
