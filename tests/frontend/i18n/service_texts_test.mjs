// The service's Japanese messages, as it writes them, come out in English in the
// English interface and unchanged in the Japanese one; unknown texts pass as sent.
import { test } from 'node:test';
import assert from 'node:assert/strict';

globalThis.document = { documentElement: {}, querySelectorAll: () => [], title: '' };
const { setLanguage } = await import('../../../frontend/js/i18n/i18n.js');
const { serviceText, localiseReply } = await import('../../../frontend/js/i18n/service_texts.js');

const CASES = [
  ['1234 本のパスを検出しました。', 'Found 1234 paths.'],
  ['6色のレイヤー・計812本のパスを検出しました。', 'Found 812 paths on 6 colour layers.'],
  [
    '40本の中心線・端点12件・分岐点3件を検出しました。',
    'Found 40 centre lines, 12 end points and 3 branch points.',
  ],
  ['補正画像を生成しました(1200x800px)。', 'Made the corrected image (1200x800 px).'],
  [
    '補正画像を生成しました(1200x800px)。 寸法誤差チェック4件中1件が誤差大。',
    'Made the corrected image (1200x800 px). 1 of 4 dimension checks are off by too much.',
  ],
  [
    '補正画像を生成しました(640x480px)。 寸法誤差チェック2件、いずれも許容範囲内。',
    'Made the corrected image (640x480 px). All 2 dimension checks are within tolerance.',
  ],
  [
    '保存ダイアログを起動できません: ウィンドウが見つかりません (HTTP 500)',
    'Cannot open the save dialog: no window found (HTTP 500)',
  ],
  ['3辺を水平/垂直に補正', '3 edges made horizontal or vertical'],
  ['5個の円と類似半径 (平均r=12.50px)', 'radius like 5 circles (mean r=12.50 px)'],
  ['色レイヤー #ff0000', 'Colour layer #ff0000'],
  ['Project not found (HTTP 404)', 'Project not found (HTTP 404)'],
  ['未知のメッセージ', '未知のメッセージ'],
];

test('known messages in English, unknown ones as sent', () => {
  setLanguage('en');
  for (const [ja, en] of CASES) assert.equal(serviceText(ja), en);
  const reply = localiseReply({
    message: CASES[0][0],
    candidates: [{ note: CASES[7][0] }, { note: 'x' }],
    layers: [{ name: '画像トレース結果' }],
  });
  assert.deepEqual(reply, {
    message: CASES[0][1],
    candidates: [{ note: CASES[7][1] }, { note: 'x' }],
    layers: [{ name: '画像トレース結果' }],
  });
});

test('the Japanese interface keeps the service own texts', () => {
  setLanguage('ja');
  for (const [ja] of CASES) assert.equal(serviceText(ja), ja);
});

// The import routes' English summaries, in the Japanese interface; anything not known stays as sent.
const IMPORT_CASES = [
  [
    'SVG imported: 3 entities, paths as polylines: 1, skipped: 0',
    'SVGを読み込みました: 図形 3 個、ポリラインにしたパス: 1、読み飛ばし: 0',
  ],
  [
    'DXF imported: 4 entities, curves as polylines: 2, virtual entities: 1, skipped: 1, types: LINE:3, CIRCLE:1, malformed pairs skipped: 2 / Y-axis converted',
    'DXFを読み込みました: 図形 4 個、ポリラインにした曲線: 2、展開した図形: 1、読み飛ばし: 1、種類: LINE:3, CIRCLE:1、読み飛ばした不正なペア: 2 / Y軸を反転',
  ],
  [
    'DXF minimal imported: 2 entities, curves as polylines: 0, skipped: 0 / Y-axis converted / library: unexpected end',
    'DXFを簡易読み込みしました: 図形 2 個、ポリラインにした曲線: 0、読み飛ばし: 0 / Y軸を反転 / ライブラリ読み込み: unexpected end',
  ],
  [
    'DXF imported: 1 entities, curves as polylines: 0, virtual entities: 0, skipped: 0, arcs kept: 1, types: CIRCLE:1 / Y-axis converted',
    'DXFを読み込みました: 図形 1 個、ポリラインにした曲線: 0、展開した図形: 0、読み飛ばし: 0、円弧のまま: 1、種類: CIRCLE:1 / Y軸を反転',
  ],
  ['SVG imported: 3 entities, something new: 1', 'SVG imported: 3 entities, something new: 1'],
  ['Opened drawing.tresk', 'Opened drawing.tresk'],
];

test('import summaries in Japanese in the Japanese interface, as sent in the English one', async () => {
  const { importSummary } = await import('../../../frontend/js/i18n/service_texts.js');
  setLanguage('ja');
  for (const [sent, ja] of IMPORT_CASES) assert.equal(importSummary(sent), ja);
  setLanguage('en');
  for (const [sent] of IMPORT_CASES) assert.equal(importSummary(sent), sent);
});
