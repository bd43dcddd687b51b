// Names of the layers the editor makes itself: the twelve usual layers of a drawing, the
// laser operation layers and the image trace layers.  While such a layer keeps the name it
// was made with (in either language), the interface shows that name in its own language;
// a layer the user renamed, or one named by an imported file, is shown as it is.  The
// document keeps the names it holds: only what is shown changes.
import { t, textsIn } from '../i18n/i18n.js';

// [pattern of the layer id, key of its name, the name's details taken from the id match]
const MADE_BY_EDITOR = [
  [/^layer_01$/, 'layer.made.outline', () => ({})],
  [/^layer_(\d{2})$/, 'layer.made.numbered', (m) => ({ n: Number(m[1]) })],
  [/^Cut$/, 'op.cut', () => ({})],
  [/^Engrave$/, 'op.engrave', () => ({})],
  [/^Score$/, 'op.score', () => ({})],
  [/^image_trace_layer$/, 'layer.made.trace', () => ({})],
  [/^image_reference_layer$/, 'layer.made.reference', () => ({})],
  [/^image_trace_centerline_layer$/, 'layer.made.centerline', () => ({})],
  [
    /^image_trace_color_layer_\d+$/,
    'layer.made.colour',
    (m, name) => ({ color: /#[0-9a-fA-F]{6}$/.exec(name)?.[0] ?? '' }),
  ],
];

// The name the interface shows for a layer.
export function shownLayerName(layer) {
  const name = layer?.name ?? layer?.id ?? '';
  if (typeof name !== 'string') return String(name);
  for (const [pattern, key, detailsOf] of MADE_BY_EDITOR) {
    const m = pattern.exec(String(layer.id ?? ''));
    if (!m) continue;
    const details = detailsOf(m, name);
    if (textsIn(key, details).includes(name)) return t(key, details);
  }
  return name;
}
