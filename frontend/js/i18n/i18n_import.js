// Texts of importing into the open drawing and of the export's outside-area notice.
export const IMPORT_TEXTS = {
  ja: {
    'import.title': 'インポート: {name}',
    'import.summary': '{n} 個の図形 ({size})',
    'import.keep': 'ファイルの座標のまま配置 (オフ: 用紙の空いている所、端から {margin} mm 以上)',
    'import.onActiveLayer': 'アクティブなレイヤー「{layer}」に置く',
    'import.add': '図面に追加',
    'import.asNew': '新しい図面として開く',
    'import.nothing': '{name} には読み込める図形がありません。図面は変更していません',
    'import.added': '{name} から {n} 個の図形を追加しました',
    'import.outside': '{n} 個の図形を追加しました。用紙からはみ出しています',
    'import.unknownType': '{name} は読み込めない種類のファイルです (SVG, DXF, .tresk, 画像)',
    'export.outside': '注意: {n} 個の図形が{area}の外にあります',
    'export.areaSheet': '用紙',
    'export.areaRange': '出力範囲',
  },
  en: {
    'import.title': 'Import: {name}',
    'import.summary': '{n} shapes ({size})',
    'import.keep':
      'Keep file coordinates (off: free space on the sheet, {margin} mm from its edges)',
    'import.onActiveLayer': 'Put on the active layer ({layer})',
    'import.add': 'Add to drawing',
    'import.asNew': 'Open as new drawing',
    'import.nothing': '{name} holds no shapes that can be read. The drawing is unchanged',
    'import.added': 'Added {n} shapes from {name}',
    'import.outside': 'Added {n} shapes; they reach outside the sheet',
    'import.unknownType': '{name} is not a file that can be imported (SVG, DXF, .tresk, images)',
    'export.outside': 'Note: {n} shapes lie outside the {area}',
    'export.areaSheet': 'sheet',
    'export.areaRange': 'output range',
  },
};
