// Autosave: every ten seconds while the drawing has unsaved changes, and whenever the page is
// hidden or closed, a recovery copy goes to the data folder (never over the user's own file);
// the next start offers it back.  A save or a declined offer removes the copy.
import { editor, setDocument, markDirty, subscribe } from '../model/editor.js';
import { modal, toast, resolveNotices } from '../ui/dialogs.js';
import { t } from '../i18n/i18n.js';
import { serviceFetch, SERVICE_UNREACHABLE } from '../api.js';
import { esc } from '../ui/html_text.js';
import { fitDrawing } from '../canvas/canvas.js';

export const AUTOSAVE_MS = 10_000;
// The notice cause of "could not autosave": the next autosave or save that goes through ends it.
export const AUTOSAVE_FAILED = 'autosave';
// Browsers carry at most 64 KiB of keepalive bodies past the page's end; a bigger drawing goes
// as an ordinary request, which a hidden page (not yet closed) still completes, but a closed
// one may not: so a drawing that big is also written SOON_MS after each change.
const KEEPALIVE_MAX_BYTES = 60_000;
const SOON_MS = 1500;
let lastBytes = 0;
let soonTimer = null;
let failedOnce = false;
// Whether this page wrote the copy that is there now: a drawing that became clean
// (saved, or replaced by choice) removes it, so a copy exists only for unsaved work.
let written = false;

async function send(path, body, { keepalive = false } = {}) {
  const text = JSON.stringify(body ?? {});
  const bytes = new Blob([text]).size;
  // A keepalive request outlives the page; the service's token rides in its header like any
  // other (a beacon could carry no header, and the service takes no POST without it).
  const res = await serviceFetch(path, {
    method: 'POST',
    headers: { 'Content-Type': 'application/json' },
    body: text,
    keepalive: keepalive && bytes <= KEEPALIVE_MAX_BYTES,
  });
  if (!res.ok) throw new Error(`HTTP ${res.status}`);
  return { reply: await res.json(), bytes };
}

// The save of the open drawing went through: notices about failing to keep it end.
export function workIsSafe() {
  failedOnce = false;
  resolveNotices(AUTOSAVE_FAILED);
  resolveNotices(SERVICE_UNREACHABLE);
}

// One autosave step; quiet, since it runs behind the user's back.
export async function autosaveNow({ keepalive = false } = {}) {
  if (!editor.dirty) {
    if (written) {
      written = false;
      await clearRecovery();
    }
    return false;
  }
  try {
    const { bytes } = await send(
      '/api/recovery',
      { filename: editor.filename, document: editor.doc },
      { keepalive },
    );
    lastBytes = bytes;
    written = true;
    workIsSafe();
    return true;
  } catch {
    // Told once, not every ten seconds.
    if (!failedOnce) toast(t('recovery.failed'), 'error', { cause: AUTOSAVE_FAILED });
    failedOnce = true;
    return false;
  }
}

export function clearRecovery() {
  return send('/api/recovery/clear', {}).catch(() => {});
}

// Unsaved work is written when the page goes out of sight (another tab, the window minimised)
// and when it is closed or reloaded, also after "leave" in the unsaved-changes question.
function saveOnLeave() {
  if (editor.dirty) autosaveNow({ keepalive: true });
}

// A drawing too big to go out as the page closes is written shortly after each change instead.
function writeSoonIfBig(what) {
  if (what !== 'doc' || !editor.dirty || lastBytes <= KEEPALIVE_MAX_BYTES) return;
  clearTimeout(soonTimer);
  soonTimer = setTimeout(autosaveNow, SOON_MS);
}

export function startAutosave() {
  setInterval(autosaveNow, AUTOSAVE_MS);
  subscribe(writeSoonIfBig);
  document.addEventListener('visibilitychange', () => {
    if (document.visibilityState === 'hidden') saveOnLeave();
  });
  window.addEventListener('pagehide', saveOnLeave);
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
