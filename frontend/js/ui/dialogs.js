// Modal dialogs and notices: confirm, text input, custom forms, toasts.
import { t } from '../i18n/i18n.js';
import { esc } from './html_text.js';
import { placeNotices, initNoticeArea } from './notice_area.js';
import { noticesToDrop, noticesOfCause } from './notice_rules.js';
import { fontFieldHtml, attachFontField } from './text_font_field.js';
import { TEXT_ALIGNS } from '../model/text_align.js';

// Notices, the newest on top (the list shows its children in reverse), kept by the rules of
// notice_rules.js.  Errors stay until clicked away or until their cause is resolved; the others
// fade after lingerMs.  cause names what a notice is about ("service", "autosave"): a newer
// notice of the same cause replaces it, and resolveNotices(cause) takes it away.  actions are
// buttons inside the notice, [{label, onClick, data}]; className marks a notice for its readers.

function shownNotices(root) {
  return [...root.children].map((el) => ({
    el,
    kind: el.dataset.kind,
    cause: el.dataset.cause ?? '',
    text: el.dataset.text,
  }));
}

export function toast(
  message,
  kind = 'info',
  { cause = '', actions = [], lingerMs = 3500, className = '' } = {},
) {
  const root = document.getElementById('toasts');
  const el = document.createElement('div');
  el.className = `toast ${kind}${className ? ` ${className}` : ''}`;
  el.dataset.kind = kind;
  el.dataset.text = message;
  if (cause) el.dataset.cause = cause;
  el.setAttribute('role', kind === 'error' ? 'alert' : 'status');
  el.title = t('dlg.close');
  if (actions.length) {
    const text = document.createElement('span');
    text.textContent = message;
    el.appendChild(text);
    for (const action of actions) {
      const button = document.createElement('button');
      button.type = 'button';
      button.textContent = action.label;
      for (const [key, value] of Object.entries(action.data ?? {})) button.dataset[key] = value;
      button.addEventListener('click', (ev) => {
        ev.stopPropagation();
        el.remove();
        action.onClick();
      });
      el.appendChild(button);
    }
  } else {
    el.textContent = message;
  }
  placeNotices(root);
  const shown = shownNotices(root);
  for (const i of noticesToDrop(shown, { kind, cause, text: message })) shown[i].el.remove();
  root.appendChild(el);
  if (kind !== 'error') {
    setTimeout(() => el.classList.add('leaving'), lingerMs);
    setTimeout(() => el.remove(), lingerMs + 400);
  }
  el.addEventListener('click', () => el.remove());
  return el;
}

// Takes away the notices about a cause that no longer holds (the service answers again, an
// autosave or a save went through).
export function resolveNotices(cause) {
  const root = document.getElementById('toasts');
  if (!root) return;
  const shown = shownNotices(root);
  for (const i of noticesOfCause(shown, cause)) shown[i].el.remove();
}

initNoticeArea();

// A change of language leaves no passing notice in the old one; errors and notices that offer a
// choice stay until the user answers them.
export function dropPassingNotices() {
  for (const el of document.querySelectorAll('#toasts .toast:not(.error)')) {
    if (!el.querySelector('button')) el.remove();
  }
}

// An error the service calls gave carries its cause when it has one (see api.js).
export function showError(err) {
  toast(`${t('msg.error')}: ${err?.message ?? err}`, 'error', { cause: err?.noticeCause ?? '' });
}

// Opens a modal holding bodyHtml; buttons is a list of {label, value, primary}.
// Resolves with the clicked button's value and the form element, or null on Escape.
export function modal(title, bodyHtml, buttons, { onOpen, wide = false } = {}) {
  return new Promise((resolve) => {
    const backdrop = document.createElement('div');
    backdrop.className = 'modal-backdrop';
    backdrop.innerHTML = `<form class="modal${wide ? ' wide' : ''}" role="dialog" aria-modal="true" aria-label="${esc(title)}">
      <header>${esc(title)}</header>
      <div class="modal-body">${bodyHtml}</div>
      <footer>${buttons.map((b, i) => `<button type="${b.primary ? 'submit' : 'button'}" data-i="${i}" class="${b.primary ? 'primary' : ''}${b.danger ? ' danger' : ''}">${esc(b.label)}</button>`).join('')}</footer>
    </form>`;
    const form = backdrop.querySelector('form');
    const done = (value) => {
      document.removeEventListener('keydown', onKey, true);
      backdrop.remove();
      resolve(value === null ? null : { value, form });
    };
    const onKey = (ev) => {
      if (ev.key === 'Escape') {
        ev.preventDefault();
        ev.stopPropagation();
        done(null);
      }
    };
    form.addEventListener('submit', (ev) => {
      ev.preventDefault();
      const primary = buttons.find((b) => b.primary);
      if (primary?.validate && !primary.validate(form)) return;
      done(primary ? primary.value : true);
    });
    for (const btn of form.querySelectorAll('footer button[type=button]')) {
      btn.addEventListener('click', () => done(buttons[Number(btn.dataset.i)].value));
    }
    document.addEventListener('keydown', onKey, true);
    document.getElementById('modals').appendChild(backdrop);
    onOpen?.(form, done);
    const focusable =
      form.querySelector('[autofocus]') ??
      form.querySelector('input, textarea, select, button.primary');
    focusable?.focus();
    if (focusable?.select) focusable.select();
  });
}

export async function confirmDialog(message, okLabel, { danger = false } = {}) {
  const res = await modal(t('dlg.confirm'), `<p class="message">${esc(message)}</p>`, [
    { label: t('dlg.cancel'), value: false },
    { label: okLabel ?? t('dlg.ok'), value: true, primary: true, danger },
  ]);
  return res?.value === true;
}

export async function promptDialog(title, label, value = '') {
  const res = await modal(
    title,
    `<label class="field"><span>${esc(label)}</span><input name="v" value="${esc(value)}" autofocus></label>`,
    [
      { label: t('dlg.cancel'), value: false },
      { label: t('dlg.ok'), value: true, primary: true },
    ],
  );
  if (!res?.value) return null;
  return res.form.elements.v.value;
}

export async function textDialog() {
  const res = await modal(
    t('dlg.textTitle'),
    `
    <label class="field"><span>${esc(t('prop.text'))}</span><textarea name="text" rows="4" autofocus></textarea></label>
    <label class="field"><span>${esc(t('prop.size'))}</span><input name="size" type="number" min="0.5" step="0.5" value="5"></label>
    ${fontFieldHtml(t('text.font'), t('text.families'), t('text.strokeFonts'))}
    <label class="field"><span>${esc(t('text.align'))}</span><select name="align">${TEXT_ALIGNS.map((a) => `<option value="${a}">${esc(t(`text.align.${a}`))}</option>`).join('')}</select></label>`,
    [
      { label: t('dlg.cancel'), value: false },
      { label: t('dlg.ok'), value: true, primary: true },
    ],
    {
      onOpen(form) {
        // Enter adds a line; Ctrl+Enter confirms.
        form.elements.text.addEventListener('keydown', (ev) => {
          if (ev.key === 'Enter' && (ev.ctrlKey || ev.metaKey)) {
            ev.preventDefault();
            form.requestSubmit();
          }
        });
        attachFontField(form);
      },
    },
  );
  if (!res?.value) return null;
  const size = Number(res.form.elements.size.value);
  return {
    text: res.form.elements.text.value.replace(/\r\n?/g, '\n'),
    size: Number.isFinite(size) && size > 0 ? size : 5,
    font: res.form.elements.font.value || 'Arial',
    align: res.form.elements.align.value,
  };
}
