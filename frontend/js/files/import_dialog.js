// The choices asked before an SVG import: exact size in millimetres (transforms, view box,
// units and style sheets applied; the default) or the drawing as written in SVG user units.
import { addTexts, t } from '../i18n/i18n.js';
import { modal } from '../ui/dialogs.js';
import { esc } from '../ui/html_text.js';

addTexts({
  ja: {
    'import.svgTitle': 'SVG のインポート: {name}',
    'import.svgGeometry': '寸法',
    'import.svgExact': '実寸 (mm): 変形・viewBox・単位を適用',
    'import.svgAsDrawn': '描画どおり (SVG ユーザー単位)',
    'import.run': 'インポート',
  },
  en: {
    'import.svgTitle': 'Import SVG: {name}',
    'import.svgGeometry': 'Size',
    'import.svgExact': 'Real size (mm): transforms, view box and units applied',
    'import.svgAsDrawn': 'as drawn (SVG user units)',
    'import.run': 'Import',
  },
});

// The last choice of this session; every session starts with the exact size.
let svgGeometry = 'exact';

// The extra form fields for importing the named file, or null when the user cancels.
export async function askImportFields(fileName) {
  if (!/\.svg$/i.test(fileName)) return {};
  const option = (value, key) =>
    `<label class="check"><input type="radio" name="svg_geometry" value="${value}"${svgGeometry === value ? ' checked' : ''}> ${esc(t(key))}</label>`;
  const res = await modal(
    t('import.svgTitle', { name: fileName }),
    `<fieldset class="radios"><legend>${esc(t('import.svgGeometry'))}</legend>
      ${option('exact', 'import.svgExact')}
      ${option('user_units', 'import.svgAsDrawn')}
    </fieldset>`,
    [
      { label: t('dlg.cancel'), value: false },
      { label: t('import.run'), value: true, primary: true },
    ],
  );
  if (!res?.value) return null;
  svgGeometry = res.form.elements.svg_geometry.value;
  // Without the field the service reads the drawing in user units.
  // Real-size imports keep arcs and fit curves with arcs.
  return svgGeometry === 'exact' ? { svg_geometry: 'exact', svg_curves: 'arcs' } : {};
}
