// The Arrange menu's "Nest on sheet…": the selected parts (or the whole drawing) laid out on
// sheets by the service, asked in a dialog, with a running notice whose Cancel stops the run,
// and the reply's layout and paper size applied as one undo step.
import { editor, notify, selectedEntities, editDocument } from '../model/editor.js';
import { postJson } from '../api.js';
import { t } from '../i18n/i18n.js';
import { esc } from '../ui/html_text.js';
import { modal, toast, showError } from '../ui/dialogs.js';

const NEST_URL = '/api/nest';
const CANCEL_URL = '/api/image-trace/cancel';
const PAGE_ID =
  globalThis.crypto?.randomUUID?.() ?? `${Date.now()}-${Math.random().toString(36).slice(2)}`;
let runs = 0;

// The choices the dialog remembers between runs; the sheet starts as the paper.
const last = { gap: 0, rotations: '90', step: 15, mirror: false, partInPart: false, seconds: 10 };

function optionsForm(paper) {
  const number = (key, name, value, min) =>
    `<label class="field"><span>${esc(t(key))}</span><input name="${name}" type="number" step="any" min="${min}" value="${esc(String(value))}"></label>`;
  const check = (key, name, on) =>
    `<label class="field check"><input name="${name}" type="checkbox"${on ? ' checked' : ''}><span>${esc(t(key))}</span></label>`;
  const rotation = (value) =>
    `<option value="${value}"${last.rotations === value ? ' selected' : ''}>${esc(t(`nest.rotations.${value}`))}</option>`;
  return `<div class="nest-options">
    ${number('nest.width', 'width', paper.width, 0)}
    ${number('nest.height', 'height', paper.height, 0)}
    ${number('nest.gap', 'gap', last.gap, 0)}
    <label class="field"><span>${esc(t('nest.rotations'))}</span><select name="rotations">${['none', '90', 'step', 'free'].map(rotation).join('')}</select></label>
    ${number('nest.step', 'step', last.step, 1)}
    ${check('nest.mirror', 'mirror', last.mirror)}
    ${check('nest.partInPart', 'partInPart', last.partInPart)}
    ${number('nest.seconds', 'seconds', last.seconds, 0)}
  </div>`;
}

// The service's options record from the form, or null (with a notice) when a field is wrong.
function readOptions(form) {
  const el = form.elements;
  const value = (name) => (el[name].value.trim() === '' ? NaN : Number(el[name].value));
  const width = value('width'),
    height = value('height'),
    gap = value('gap'),
    step = value('step'),
    seconds = value('seconds');
  const bad = [
    [!(width > 0) || !Number.isFinite(width), 'nest.width'],
    [!(height > 0) || !Number.isFinite(height), 'nest.height'],
    [!(gap >= 0) || !Number.isFinite(gap), 'nest.gap'],
    [el.rotations.value === 'step' && !(step >= 1 && step <= 360), 'nest.step'],
    [!(seconds >= 0 && seconds <= 3600), 'nest.seconds'],
  ].find(([broken]) => broken);
  if (bad) {
    toast(t('nest.bad', { field: t(bad[1]) }), 'error');
    return null;
  }
  Object.assign(last, {
    gap,
    rotations: el.rotations.value,
    step,
    mirror: el.mirror.checked,
    partInPart: el.partInPart.checked,
    seconds,
  });
  return {
    sheet_width_mm: width,
    sheet_height_mm: height,
    gap_mm: gap,
    rotations: last.rotations === 'step' ? String(step) : last.rotations,
    mirror: last.mirror,
    part_in_part: last.partInPart,
    seconds,
  };
}

// A notice over the page while the run goes on: an indeterminate bar and Cancel.  Resolves
// true when the user cancels; finish() closes it without cancelling.
function runningNotice() {
  let close = () => {};
  let finished = false;
  const cancelled = modal(
    t('nest.running'),
    `<progress class="nest-progress"></progress><p class="message">${esc(t('nest.runningHint'))}</p>`,
    [{ label: t('dlg.cancel'), value: 'cancel' }],
    {
      onOpen(form, done) {
        close = done;
      },
    },
  ).then(() => !finished);
  return {
    cancelled,
    finish() {
      finished = true;
      close(true);
    },
  };
}

// The entities and their document sent to the service: the selection, else every entity.
function jobOf() {
  const picked = selectedEntities();
  const list = picked.length ? picked : editor.doc.entities.slice();
  const { entities, ...rest } = editor.doc;
  return { list, document: JSON.parse(JSON.stringify({ ...rest, entities: list })) };
}

// The reply's entities go into the sent ones in place (the service keeps their order; copies
// come after them), so selection and undo keep hold of them.
function applyLayout(list, reply) {
  const placed = reply.document.entities;
  editDocument(
    (doc) => {
      list.forEach((e, i) => {
        for (const k of Object.keys(e)) delete e[k];
        Object.assign(e, placed[i]);
      });
      const extra = placed.slice(list.length);
      if (extra.length) doc.entities = [...doc.entities, ...extra];
      doc.paper = { ...doc.paper, ...reply.document.paper };
    },
    { entities: list },
  );
  notify('selection');
}

export async function nestOnSheet() {
  const { list, document } = jobOf();
  if (!list.length) {
    toast(t('nest.nothing'), 'error');
    return;
  }
  const asked = await modal(t('nest.title'), optionsForm(editor.doc.paper), [
    { label: t('dlg.cancel'), value: false },
    {
      label: t('nest.start'),
      value: true,
      primary: true,
      validate: (form) => readOptions(form) !== null,
    },
  ]);
  if (!asked?.value) return;
  const options = readOptions(asked.form);
  const runId = `nest-${PAGE_ID}-${++runs}`;
  const notice = runningNotice();
  let stopped = false;
  notice.cancelled.then((yes) => {
    if (!yes) return;
    stopped = true;
    postJson(CANCEL_URL, { run_id: runId }).catch(() => {});
  });
  let reply;
  try {
    reply = await postJson(NEST_URL, { document, options, run_id: runId });
  } catch (err) {
    if (stopped) toast(t('nest.cancelled'));
    else showError(err);
    return;
  } finally {
    notice.finish();
  }
  // A reply that raced the cancel is dropped: the user asked for the drawing as it was.
  if (stopped) {
    toast(t('nest.cancelled'));
    return;
  }
  applyLayout(list, reply);
  const r = reply.report;
  toast(
    t('nest.done', {
      placed: r.placed,
      sheets: r.sheets,
      unplaced: r.unplaced.length,
      utilisation: (100 * r.utilisation).toFixed(1),
    }),
    r.unplaced.length ? 'error' : 'info',
  );
}

export const NEST_COMMANDS = {
  nestOnSheet,
};
