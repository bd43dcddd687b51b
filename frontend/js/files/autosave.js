// Autosave: every minute while the drawing has unsaved changes, a recovery copy
// goes to the data folder (never over the user's own file); the next start
// offers it back.  A save or a declined offer removes the copy.
import { editor, setDocument, markDirty } from '../model/editor.js';
import { modal, toast } from '../ui/dialogs.js';
import { t } from '../i18n/i18n.js';
import { serviceFetch } from '../api.js';
import { esc } from '../ui/html_text.js';
import { fitDrawing } from '../canvas/canvas.js';

export const AUTOSAVE_MS = 60_000;
let failedOnce = false;
// Whether this page wrote the copy that is there now: a drawing that became clean
// (saved, or replaced by choice) removes it, so a copy exists only for unsaved work.
let written = false;

async function send(path, body) {
  const res = await serviceFetch(path, {
    method: 'POST',
    headers: { 'Content-Type': 'application/json' },
    body: JSON.stringify(body ?? {}),
  });
  if (!res.ok) throw new Error(`HTTP ${res.status}`);
  return res.json();
}

// One autosave step; quiet, since it runs behind the user's back.
export async function autosaveNow() {
  if (!editor.dirty) {
    if (written) {
      written = false;
      await clearRecovery();
    }
    return false;
  }
  try {
    await send('/api/recovery', { filename: editor.filename, document: editor.doc });
    written = true;
    failedOnce = false;
    return true;
  } catch {
    // Told once, not every minute.
    if (!failedOnce) toast(t('recovery.failed'), 'error');
    failedOnce = true;
    return false;
  }
}

export function clearRecovery() {
  return send('/api/recovery/clear', {}).catch(() => {});
}

export function startAutosave() {
  setInterval(autosaveNow, AUTOSAVE_MS);
}

// Offers the copy a previous session left; restores it as an unsaved drawing.
export async function offerRecovery() {
  let reply;
  try {
    const res = await serviceFetch('/api/recovery', { headers: { Accept: 'application/json' } });
    if (!res.ok) return;
    reply = await res.json();
  } catch {
    return;
  }
  if (!reply?.found) return;
  const n = Array.isArray(reply.document?.entities) ? reply.document.entities.length : 0;
  const res = await modal(
    t('recovery.title'),
    `<p class="recovery-offer">${esc(t('recovery.offer', { name: reply.filename, n }))}</p>`,
    [
      { label: t('recovery.discard'), value: 'discard', danger: true },
      { label: t('recovery.restore'), value: 'restore', primary: true },
    ],
  );
  if (res?.value === 'restore') {
    setDocument(reply.document, { filename: reply.filename });
    markDirty();
    fitDrawing();
    toast(t('recovery.restored', { name: reply.filename }));
  } else if (res?.value === 'discard') {
    await clearRecovery();
  }
}
