// "Power/speed test grid…": a drawing of squares, one per speed and power, each on its own
// operation layer, with labels scored beside them, made by the service and opened as a new
// drawing to burn on a scrap of the material.
import { setDocument } from '../model/editor.js';
import { postJson } from '../api.js';
import { fitSheet } from '../canvas/canvas.js';
import { guardUnsaved } from '../files/unsaved_guard.js';
import { t } from '../i18n/i18n.js';
import { modal, showError } from '../ui/dialogs.js';
import { testGridFormHtml, testGridRequest } from './test_grid_form.js';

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
