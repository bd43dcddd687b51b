// Modal dialogs and notices: confirm, text input, custom forms, toasts.
import { t } from '../i18n/i18n.js';
import { esc } from './html_text.js';
import { placeNotices, initNoticeArea } from './notice_area.js';
import { fontFieldHtml, attachFontField } from './text_font_field.js';
import { TEXT_ALIGNS } from '../model/text_align.js';

// Notices: at most MAX_NOTICES at once, the newest on top (the list shows its children in
// reverse).  Errors stay until clicked away; the others fade after a few seconds.
const MAX_NOTICES = 3;

export function toast(message, kind = 'info') {
  const root = document.getElementById('toasts');
  const el = document.createElement('div');
  el.className = `toast ${kind}`;
  el.setAttribute('role', kind === 'error' ? 'alert' : 'status');
  el.title = t('dlg.close');
  el.textContent = message;
  placeNotices(root);
  root.appendChild(el);
  // Beyond the limit the oldest passing notice goes first, an error only when all are errors.
  while (root.children.length > MAX_NOTICES) {
    const notices = [...root.children];
    (notices.find((n) => !n.classList.contains('error')) ?? notices[0]).remove();
  }
  if (kind !== 'error') {
    setTimeout(() => el.classList.add('leaving'), 3500);
    setTimeout(() => el.remove(), 3900);
  }
  el.addEventListener('click', () => el.remove());
}

initNoticeArea();

export function showError(err) {
  toast(`${t('msg.error')}: ${err?.message ?? err}`, 'error');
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
