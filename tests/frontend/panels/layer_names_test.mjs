// Layers the editor made are named in the interface's language while they keep the name
// they were made with, in either language; any other name is shown as it is.
import { test } from 'node:test';
import assert from 'node:assert/strict';

globalThis.document = { documentElement: {}, querySelectorAll: () => [], title: '' };
const { setLanguage } = await import('../../../frontend/js/i18n/i18n.js');
const { shownLayerName } = await import('../../../frontend/js/panels/layer_names.js');

// [id, name held by the document, shown in Japanese, shown in English]
const CASES = [
  ['layer_01', '外形線', '外形線', 'Outline'],
  ['layer_01', 'Outline', '外形線', 'Outline'],
  ['layer_07', 'レイヤー 7', 'レイヤー 7', 'Layer 7'],
  ['layer_12', 'Layer 12', 'レイヤー 12', 'Layer 12'],
  ['Cut', 'Cut', 'カット', 'Cut'],
  ['Engrave', '彫刻', '彫刻', 'Engrave'],
  ['Score', 'スコア', 'スコア', 'Score'],
  ['image_trace_layer', '画像トレース結果', '画像トレース結果', 'Image trace'],
  ['image_reference_layer', '画像参照レイヤー', '画像参照レイヤー', 'Image reference'],
  ['image_trace_centerline_layer', '中心線トレース結果', '中心線トレース結果', 'Centre-line trace'],
  ['image_trace_color_layer_2', '色レイヤー #3e3e3e', '色レイヤー #3e3e3e', 'Colour layer #3e3e3e'],
  // Renamed by the user, or named by a file: as they are.
  ['layer_01', '外形線 (部品)', '外形線 (部品)', '外形線 (部品)'],
  ['layer_03', 'レイヤー 4', 'レイヤー 4', 'レイヤー 4'],
  ['Cut', '切断', '切断', '切断'],
  ['OUTER', 'Outline', 'Outline', 'Outline'],
  ['layer_5', 'レイヤー 5', 'レイヤー 5', 'レイヤー 5'],
];

test('made names follow the language, other names stay', () => {
  for (const [id, name, ja, en] of CASES) {
    setLanguage('ja');
    assert.equal(shownLayerName({ id, name }), ja, `${id} ${name}`);
    setLanguage('en');
    assert.equal(shownLayerName({ id, name }), en, `${id} ${name}`);
  }
  // A layer without a name is shown by its id.
  assert.equal(shownLayerName({ id: 'parts' }), 'parts');
});
