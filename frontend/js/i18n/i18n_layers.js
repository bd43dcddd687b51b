// Texts of the laser operations of layers and the layer list's further commands.
export const LAYERS_TEXTS = {
  ja: {
    'op.cut': 'カット', 'op.engrave': '彫刻', 'op.score': 'スコア', 'op.none': 'なし',
    'layer.operation': '加工とレイヤー色', 'layer.operationTitle': 'レイヤーの加工: {name}',
    'layer.operationLabel': '加工', 'layer.colour': '色',
    'layer.selectAll': 'このレイヤーをすべて選択', 'layer.solo': 'このレイヤーだけ表示 (もう一度で全表示)',
    'layer.activeMark': '描画中のレイヤー',
    'layer.made.outline': '外形線', 'layer.made.numbered': 'レイヤー {n}', 'layer.made.trace': '画像トレース結果',
    'layer.made.reference': '画像参照レイヤー', 'layer.made.centerline': '中心線トレース結果', 'layer.made.colour': '色レイヤー {color}',
  },
  en: {
    'op.cut': 'Cut', 'op.engrave': 'Engrave', 'op.score': 'Score', 'op.none': 'None',
    'layer.operation': 'Operation and layer colour', 'layer.operationTitle': 'Layer operation: {name}',
    'layer.operationLabel': 'Operation', 'layer.colour': 'Colour',
    'layer.selectAll': 'Select all on this layer', 'layer.solo': 'Show only this layer (again: show all)',
    'layer.activeMark': 'Drawing layer',
    'layer.made.outline': 'Outline', 'layer.made.numbered': 'Layer {n}', 'layer.made.trace': 'Image trace',
    'layer.made.reference': 'Image reference', 'layer.made.centerline': 'Centre-line trace', 'layer.made.colour': 'Colour layer {color}',
  },
};
