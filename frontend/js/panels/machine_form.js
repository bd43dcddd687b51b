// The machine form's markup and what it holds, apart from the dialog so that it is tested alone.
import { t } from '../i18n/i18n.js';
import { esc } from '../ui/html_text.js';

// The number fields, in the order the form shows them.
export const MACHINE_NUMBERS = [
  'bed_width_mm',
  'bed_height_mm',
  's_max',
  'accel_mm_s2',
  'max_rate_mm_min',
  'junction_deviation_mm',
];
export const ORIGINS = ['front-left', 'front-right', 'rear-left', 'rear-right'];

export function machineFormHtml(m) {
  const number = (key) =>
    `<label class="field"><span>${esc(t(`machine.${key}`))}</span><input name="${key}" type="number" step="any" min="0" value="${esc(m[key])}" required></label>`;
  const select = (key, values) =>
    `<label class="field"><span>${esc(t(`machine.${key}`))}</span><select name="${key}">${values
      .map(
        (v) =>
          `<option value="${v}"${v === m[key] ? ' selected' : ''}>${esc(t(`machine.${key}.${v}`))}</option>`,
      )
      .join('')}</select></label>`;
  return `<div class="grid2 machine-form">${MACHINE_NUMBERS.map(number).join('')}
    ${select('laser_mode', ['M4', 'M3'])}${select('origin', ORIGINS)}</div>
    <label class="check"><input type="checkbox" name="arcs"${m.arcs ? ' checked' : ''}> ${esc(t('machine.arcs'))}</label>`;
}

// The profile the form holds, as the service's route takes it.
export function machineFromForm(form) {
  const out = {};
  for (const key of MACHINE_NUMBERS) out[key] = Number(form.elements[key].value);
  out.laser_mode = form.elements.laser_mode.value;
  out.origin = form.elements.origin.value;
  out.arcs = form.elements.arcs.checked;
  return out;
}
