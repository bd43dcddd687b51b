// The laser settings part of the layer operation dialog: a material preset picker and the
// fields of the layer's operation settings, shown for the fields its mode uses.
import { getJson } from '../api.js';
import { t } from '../i18n/i18n.js';
import { esc } from '../ui/html_text.js';
import {
  SETTING_FIELDS,
  SETTINGS_KEY,
  fieldValue,
  modeForOperation,
  presetSettings,
  settingsFromValues,
} from '../model/operation_settings.js';

let presets = null;

// The material library (shipped presets and the user's own), fetched once.
export async function materialPresets() {
  if (!presets) {
    try {
      presets = (await getJson('/api/materials')).materials ?? [];
    } catch {
      return [];
    }
  }
  return presets;
}

function fieldHtml(f, settings) {
  const name = `opset:${f.key}`;
  const value = fieldValue(settings, f.key);
  const attrs = `name="${esc(name)}" data-fill="${f.fill ? 1 : ''}" data-line="${f.line ? 1 : ''}"`;
  if (f.kind === 'mode') return '';
  if (f.kind === 'bool')
    return `<label class="field opset-field" ${attrs}><span>${esc(t(f.label))}</span><input type="checkbox" name="${esc(name)}"${value === true ? ' checked' : ''}></label>`;
  return `<label class="field opset-field" ${attrs}><span>${esc(t(f.label))}</span><input name="${esc(name)}" inputmode="decimal" value="${esc(String(value))}" placeholder="${esc(t('opset.default'))}"></label>`;
}

// The dialog part for this layer.
export function operationSettingsHtml(layer, list) {
  const settings = layer?.[SETTINGS_KEY] ?? {};
  const mode = settings.mode ?? modeForOperation(layer?.operation);
  const presetOpts = [`<option value="">${esc(t('opset.presetNone'))}</option>`]
    .concat(
      list.map(
        (p) => `<option value="${esc(p.id)}">${esc(`${p.material} ${p.thickness_mm} mm`)}</option>`,
      ),
    )
    .join('');
  return `<fieldset class="opset"><legend>${esc(t('opset.title'))}</legend>
    <label class="field"><span>${esc(t('opset.preset'))}</span><select name="opset:preset">${presetOpts}</select></label>
    <label class="field"><span>${esc(t('opset.mode'))}</span><select name="opset:mode">
      ${['line', 'fill'].map((m) => `<option value="${m}"${m === mode ? ' selected' : ''}>${esc(t(`opset.mode.${m}`))}</option>`).join('')}
    </select></label>
    ${SETTING_FIELDS.map((f) => fieldHtml(f, settings)).join('')}
  </fieldset>`;
}

function showFieldsOfMode(form) {
  const mode = form.elements['opset:mode'].value;
  const none = form.elements.operation?.value === 'none';
  form.querySelector('fieldset.opset').hidden = none;
  for (const label of form.querySelectorAll('.opset-field')) {
    label.hidden =
      (label.dataset.fill && mode !== 'fill') || (label.dataset.line && mode !== 'line');
  }
}

function fillFrom(form, settings) {
  for (const f of SETTING_FIELDS) {
    const el = form.elements[`opset:${f.key}`];
    if (!el) continue;
    const v = fieldValue(settings, f.key);
    if (el.type === 'checkbox') el.checked = v === true;
    else if (el.tagName === 'SELECT') el.value = v || el.value;
    else el.value = String(v);
  }
  showFieldsOfMode(form);
}

// Keeps the fields in step with the mode, the operation and a picked preset.
export function wireOperationSettings(form, list) {
  showFieldsOfMode(form);
  form.elements['opset:mode'].addEventListener('change', () => showFieldsOfMode(form));
  form.elements.operation?.addEventListener('change', () => {
    form.elements['opset:mode'].value = modeForOperation(form.elements.operation.value);
    showFieldsOfMode(form);
  });
  form.elements['opset:preset'].addEventListener('change', () => {
    const preset = list.find((p) => p.id === form.elements['opset:preset'].value);
    const settings = presetSettings(preset, form.elements.operation?.value);
    if (settings) fillFrom(form, settings);
  });
}

// The settings the form holds, for the layer's operation kind.
export function readOperationSettings(form, op) {
  const values = {};
  for (const f of SETTING_FIELDS) {
    const el = form.elements[`opset:${f.key}`];
    if (!el) continue;
    values[f.key] = el.type === 'checkbox' ? el.checked : el.value;
  }
  return settingsFromValues(values, op);
}
