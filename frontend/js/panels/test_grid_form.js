// The test grid form's markup and the route's request from it, apart from the dialog so that
// it is tested alone.
import { t } from '../i18n/i18n.js';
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
