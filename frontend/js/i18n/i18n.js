// Interface texts in Japanese (default) and English; the choice is kept in
// local storage.  Elements carrying data-i18n / data-i18n-title are relabelled.
// The texts of each part of the page are tables of their own, merged here so every text is
// known before any module asks for one.
import { ARRANGE_TEXTS } from './i18n_arrange.js';
import { FILES_TEXTS } from './i18n_files.js';
import { IMAGE_TEXTS } from './i18n_image.js';
import { IMPORT_TEXTS } from './i18n_import.js';
import { GCODE_TEXTS } from './i18n_gcode.js';
import { LASER_PREP_TEXTS } from './i18n_laser_prep.js';
import { LAYERS_TEXTS } from './i18n_layers.js';
import { SAVE_TEXTS } from './i18n_save.js';

const TEXTS = {
  ja: {
    'menu.file': 'ファイル', 'menu.edit': '編集', 'menu.view': '表示', 'menu.help': 'ヘルプ',
    'file.new': '新規', 'file.open': '開く…', 'file.save': '保存', 'file.saveAs': '名前を付けて保存…',
    'file.overwrite': '上書き保存', 'file.import': 'インポート (.tresk / .svg / .dxf)…',
    'file.exportSvg': 'SVG書き出し…', 'file.exportDxf': 'DXF書き出し…', 'file.exit': '終了',
    'edit.undo': '元に戻す', 'edit.redo': 'やり直し', 'edit.copy': 'コピー', 'edit.paste': '貼り付け',
    'edit.delete': '削除', 'edit.selectAll': 'すべて選択',
    'view.fitSheet': '用紙に合わせる', 'view.fitDrawing': '図面に合わせる', 'view.grid': 'グリッド表示',
    'help.about': 'Quorlinについて', 'help.language': 'English',
    'tool.select': '選択 (V)', 'tool.line': '線 (L)', 'tool.polyline': 'ポリライン (P)', 'tool.rect': '矩形 (R)',
    'tool.circle': '円 (C)', 'tool.ellipse': '楕円 (E)', 'tool.text': '文字 (T)', 'tool.dimLinear': '寸法 (直線) (D)',
    'tool.dimRadial': '寸法 (半径)', 'tool.hatch': 'ハッチング (H)', 'tool.fillarea': '塗りつぶし',
    'tool.pan': '表示移動',
    'snap.grid': 'グリッドにスナップ', 'snap.end': '端点にスナップ',
    'hint.select': 'クリックで選択、ドラッグで範囲選択・移動。Shiftで追加、矢印キーで移動 (Shift=10 mm)',
    'hint.line': '始点をクリック、終点をクリック。長さを入力してEnterでも確定。Shiftで水平・垂直',
    'hint.polyline': '点をクリック。ダブルクリックかEnterで終了、Cで閉じる。Shiftで水平・垂直',
    'hint.rect': '1つ目の角をクリック、対角をクリック。「幅,高さ」を入力してEnterでも確定',
    'hint.circle': '中心をクリック、半径の位置をクリック。半径を入力してEnterでも確定',
    'hint.ellipse': '中心をクリック、角の位置をクリック。「横半径,縦半径」を入力してEnterでも確定',
    'hint.text': '文字の位置をクリック',
    'hint.dimLinear': '1点目、2点目、寸法線の位置の順にクリック',
    'hint.dimRadial': '円をクリック (または中心をクリック)、次に寸法の向きをクリック',
    'hint.hatch': '外形の点をクリック。ダブルクリックかEnterで終了 (3点以上)。閉じた図形の内側をダブルクリックするとその形に',
    'hint.fillarea': '外形の点をクリック。ダブルクリックかEnterで終了 (3点以上)。閉じた図形の内側をダブルクリックするとその形に',
    'hint.pickRange': '出力範囲をドラッグで指定してください (Escで中止)',
    'status.typed': '数値', 'status.zoom': '倍率', 'status.grid': 'グリッド',
    'panel.properties': 'プロパティ', 'panel.layers': 'レイヤー', 'panel.noSelection': '選択なし',
    'panel.selectedCount': '{n} 個選択中', 'panel.document': '図面', 'panel.paper': '用紙',
    'prop.color': '線の色', 'prop.lineWidth': '線幅 (mm)', 'prop.lineType': '線種', 'prop.layer': 'レイヤー',
    'prop.fill': '塗り', 'prop.x': 'X', 'prop.y': 'Y', 'prop.width': '幅', 'prop.height': '高さ',
    'prop.cx': '中心 X', 'prop.cy': '中心 Y', 'prop.r': '半径', 'prop.rx': '横半径', 'prop.ry': '縦半径',
    'prop.x1': '始点 X', 'prop.y1': '始点 Y', 'prop.x2': '終点 X', 'prop.y2': '終点 Y',
    'prop.text': '文字', 'prop.size': '文字高さ (mm)', 'prop.font': 'フォント', 'prop.points': '点 (x,y 1行に1点)',
    'prop.closed': '閉じる', 'prop.hatchAngle': '角度 (°)', 'prop.hatchSpacing': '間隔 (mm)',
    'prop.fillColor': '塗りの色', 'prop.fillOpacity': '不透明度', 'prop.textAngle': '文字の角度 (°)',
    'prop.arrowSize': '矢印 (mm)', 'prop.tx': '文字 X', 'prop.ty': '文字 Y', 'prop.kind': '種類',
    'prop.type': '種類',
    'lineType.solid': '実線', 'lineType.construction': '補助線', 'lineType.center1': '一点鎖線',
    'lineType.center2': '二点鎖線', 'lineType.dot': '点線', 'lineType.dash': '破線',
    'type.line': '線', 'type.polyline': 'ポリライン', 'type.rect': '矩形', 'type.circle': '円',
    'type.ellipse': '楕円', 'type.text': '文字', 'type.dimension': '寸法', 'type.hatch': 'ハッチング',
    'type.fillarea': '塗りつぶし', 'type.image': '画像',
    'layer.add': 'レイヤーを追加', 'layer.delete': 'レイヤーを削除', 'layer.up': '上へ', 'layer.down': '下へ',
    'layer.visible': '表示', 'layer.printable': '出力', 'layer.locked': 'ロック', 'layer.rename': 'ダブルクリックで名前を変更',
    'layer.newName': 'レイヤー {n}', 'layer.current': '作図レイヤー',
    'layer.confirmDelete': 'レイヤー「{name}」と、その上の {n} 個の図形を削除しますか？',
    'layer.lastOne': '最後のレイヤーは削除できません',
    'dlg.ok': 'OK', 'dlg.confirm': '確認', 'dlg.cancel': 'キャンセル', 'dlg.close': '閉じる', 'dlg.discard': '保存しないで続行',
    'dlg.unsaved': '保存されていない変更があります。変更を破棄して続行しますか？',
    'dlg.openTitle': 'プロジェクトを開く', 'dlg.noProjects': '保存されたプロジェクトはありません',
    'dlg.saveTitle': 'プロジェクトに保存', 'dlg.fileName': 'ファイル名', 'dlg.saveElsewhere': '場所を指定して保存…',
    'dlg.textTitle': '文字を入力', 'dlg.renameTitle': 'レイヤー名',
    'dlg.exportTitle': '{fmt} 書き出し', 'dlg.destination': '出力先',
    'dlg.download': 'ダウンロード (exports フォルダ)', 'dlg.saveDialog': '保存ダイアログで場所を指定',
    'dlg.useRange': '出力範囲を指定する', 'dlg.rangeX': '範囲 X', 'dlg.rangeY': '範囲 Y',
    'dlg.rangeW': '範囲 幅', 'dlg.rangeH': '範囲 高さ', 'dlg.pickRange': 'キャンバスで範囲を指定',
    'dlg.rangeSheet': '用紙全体', 'dlg.rangeDrawing': '図面全体',
    'dlg.paper': '用紙', 'dlg.orientation': '向き', 'dlg.portrait': '縦', 'dlg.landscape': '横',
    'dlg.margin': '余白 (mm)', 'dlg.percent': '倍率 (%)', 'dlg.fitPercent': '用紙に合わせる',
    'dlg.textAs': '文字の書き出し', 'dlg.textAs.outlines': 'アウトライン', 'dlg.textAs.strokes': '一筆書き (シングルライン)', 'dlg.textAs.text': '文字のまま',
    'export.liveText': 'レーザー用レイヤーの文字 {n} 件が文字のまま書き出されます (レーザーでは切れません)',
    'dlg.outputW': '出力 幅 (mm)', 'dlg.outputH': '出力 高さ (mm)', 'dlg.print': '印刷用 (線幅を 0.2 mm 以上に)',
    'dlg.dxfYUp': 'CAD向き: Y軸上向き', 'dlg.dxfYDown': 'エディタと同じ下向きのY軸で書き出す (従来の出力)',
    'msg.dxfUnit': '単位: {unit} — 別の単位で読み込み直す:',
    'dlg.export': '書き出す', 'dlg.aboutTitle': 'Quorlinについて', 'dlg.app': 'アプリ', 'dlg.version': 'バージョン',
    'dlg.creator': '作者', 'dlg.port': 'ポート', 'dlg.links': 'リンク', 'dlg.dxfReference': 'DXF リファレンス (Autodesk)',
    'dlg.svgReference': 'SVG 2 (W3C)',
    'msg.saved': '保存しました: {name}', 'msg.exported': '書き出しました: {name}', 'msg.cancelled': 'キャンセルしました',
    'msg.opened': '開きました: {name}', 'msg.busy': '処理中…', 'msg.error': 'エラー', 'msg.closed': 'Quorlinを終了しました。このタブは閉じてかまいません。',
    'msg.needPoints': '3点以上が必要です', 'msg.copied': '{n} 個コピーしました', 'msg.badNumber': '数値を入力してください',
    'msg.network': 'サービスに接続できません', 'msg.untitled': '無題',
    'msg.startupUnsupported': '開けない種類のファイルです: {name}',
  },
  en: {
    'menu.file': 'File', 'menu.edit': 'Edit', 'menu.view': 'View', 'menu.help': 'Help',
    'file.new': 'New', 'file.open': 'Open…', 'file.save': 'Save', 'file.saveAs': 'Save as…',
    'file.overwrite': 'Overwrite', 'file.import': 'Import (.tresk / .svg / .dxf)…',
    'file.exportSvg': 'Export SVG…', 'file.exportDxf': 'Export DXF…', 'file.exit': 'Exit',
    'edit.undo': 'Undo', 'edit.redo': 'Redo', 'edit.copy': 'Copy', 'edit.paste': 'Paste',
    'edit.delete': 'Delete', 'edit.selectAll': 'Select all',
    'view.fitSheet': 'Fit to sheet', 'view.fitDrawing': 'Fit to drawing', 'view.grid': 'Show grid',
    'help.about': 'About Quorlin', 'help.language': '日本語',
    'tool.select': 'Select (V)', 'tool.line': 'Line (L)', 'tool.polyline': 'Polyline (P)', 'tool.rect': 'Rectangle (R)',
    'tool.circle': 'Circle (C)', 'tool.ellipse': 'Ellipse (E)', 'tool.text': 'Text (T)', 'tool.dimLinear': 'Linear dimension (D)',
    'tool.dimRadial': 'Radial dimension', 'tool.hatch': 'Hatch (H)', 'tool.fillarea': 'Fill area',
    'tool.pan': 'Pan',
    'snap.grid': 'Snap to grid', 'snap.end': 'Snap to end points',
    'hint.select': 'Click to select, drag for a box or to move. Shift adds; arrow keys move (Shift = 10 mm)',
    'hint.line': 'Click the start, click the end. Or type a length and press Enter. Shift keeps it horizontal or vertical',
    'hint.polyline': 'Click points. Double-click or Enter ends, C closes. Shift keeps segments horizontal or vertical',
    'hint.rect': 'Click one corner, then the opposite one. Or type "width,height" and Enter',
    'hint.circle': 'Click the centre, then a point on the circle. Or type the radius and Enter',
    'hint.ellipse': 'Click the centre, then a corner. Or type "rx,ry" and Enter',
    'hint.text': 'Click where the text starts',
    'hint.dimLinear': 'Click the first point, the second point, then where the dimension line goes',
    'hint.dimRadial': 'Click a circle (or its centre), then the direction of the dimension',
    'hint.hatch': 'Click the outline points. Double-click or Enter ends (3 points or more). Double-click inside a closed shape to use its outline',
    'hint.fillarea': 'Click the outline points. Double-click or Enter ends (3 points or more). Double-click inside a closed shape to use its outline',
    'hint.pickRange': 'Drag the output range on the canvas (Esc cancels)',
    'status.typed': 'Value', 'status.zoom': 'Zoom', 'status.grid': 'Grid',
    'panel.properties': 'Properties', 'panel.layers': 'Layers', 'panel.noSelection': 'Nothing selected',
    'panel.selectedCount': '{n} selected', 'panel.document': 'Drawing', 'panel.paper': 'Sheet',
    'prop.color': 'Colour', 'prop.lineWidth': 'Line width (mm)', 'prop.lineType': 'Line type', 'prop.layer': 'Layer',
    'prop.fill': 'Fill', 'prop.x': 'X', 'prop.y': 'Y', 'prop.width': 'Width', 'prop.height': 'Height',
    'prop.cx': 'Centre X', 'prop.cy': 'Centre Y', 'prop.r': 'Radius', 'prop.rx': 'Radius X', 'prop.ry': 'Radius Y',
    'prop.x1': 'Start X', 'prop.y1': 'Start Y', 'prop.x2': 'End X', 'prop.y2': 'End Y',
    'prop.text': 'Text', 'prop.size': 'Text height (mm)', 'prop.font': 'Font', 'prop.points': 'Points (x,y one per line)',
    'prop.closed': 'Closed', 'prop.hatchAngle': 'Angle (°)', 'prop.hatchSpacing': 'Spacing (mm)',
    'prop.fillColor': 'Fill colour', 'prop.fillOpacity': 'Opacity', 'prop.textAngle': 'Label angle (°)',
    'prop.arrowSize': 'Arrow (mm)', 'prop.tx': 'Label X', 'prop.ty': 'Label Y', 'prop.kind': 'Kind',
    'prop.type': 'Type',
    'lineType.solid': 'Solid', 'lineType.construction': 'Construction', 'lineType.center1': 'Centre (dash-dot)',
    'lineType.center2': 'Phantom (dash-dot-dot)', 'lineType.dot': 'Dotted', 'lineType.dash': 'Dashed',
    'type.line': 'Line', 'type.polyline': 'Polyline', 'type.rect': 'Rectangle', 'type.circle': 'Circle',
    'type.ellipse': 'Ellipse', 'type.text': 'Text', 'type.dimension': 'Dimension', 'type.hatch': 'Hatch',
    'type.fillarea': 'Fill area', 'type.image': 'Image',
    'layer.add': 'Add layer', 'layer.delete': 'Delete layer', 'layer.up': 'Move up', 'layer.down': 'Move down',
    'layer.visible': 'Visible', 'layer.printable': 'Printable', 'layer.locked': 'Locked', 'layer.rename': 'Double-click to rename',
    'layer.newName': 'Layer {n}', 'layer.current': 'Drawing layer',
    'layer.confirmDelete': 'Delete layer "{name}" and its {n} entities?',
    'layer.lastOne': 'The last layer cannot be deleted',
    'dlg.ok': 'OK', 'dlg.confirm': 'Confirm', 'dlg.cancel': 'Cancel', 'dlg.close': 'Close', 'dlg.discard': 'Continue without saving',
    'dlg.unsaved': 'There are unsaved changes. Discard them and continue?',
    'dlg.openTitle': 'Open project', 'dlg.noProjects': 'No saved projects yet',
    'dlg.saveTitle': 'Save to projects', 'dlg.fileName': 'File name', 'dlg.saveElsewhere': 'Save elsewhere…',
    'dlg.textTitle': 'Enter text', 'dlg.renameTitle': 'Layer name',
    'dlg.exportTitle': 'Export {fmt}', 'dlg.destination': 'Destination',
    'dlg.download': 'Download (exports folder)', 'dlg.saveDialog': 'Choose a place in the save dialog',
    'dlg.useRange': 'Output a range', 'dlg.rangeX': 'Range X', 'dlg.rangeY': 'Range Y',
    'dlg.rangeW': 'Range width', 'dlg.rangeH': 'Range height', 'dlg.pickRange': 'Pick on the canvas',
    'dlg.rangeSheet': 'Whole sheet', 'dlg.rangeDrawing': 'Whole drawing',
    'dlg.paper': 'Sheet', 'dlg.orientation': 'Orientation', 'dlg.portrait': 'Portrait', 'dlg.landscape': 'Landscape',
    'dlg.margin': 'Margin (mm)', 'dlg.percent': 'Scale (%)', 'dlg.fitPercent': 'Fit to sheet',
    'dlg.textAs': 'Texts leave as', 'dlg.textAs.outlines': 'Outlines', 'dlg.textAs.strokes': 'Single-line strokes', 'dlg.textAs.text': 'Live text',
    'export.liveText': '{n} texts on laser layers leave as live text, which a laser can\'t cut',
    'dlg.outputW': 'Output width (mm)', 'dlg.outputH': 'Output height (mm)', 'dlg.print': 'For printing (lines at least 0.2 mm)',
    'dlg.dxfYUp': 'oriented for CAD: y up', 'dlg.dxfYDown': 'Keep the editor\'s downward y axis (as before)',
    'msg.dxfUnit': 'unit: {unit} — import again as:',
    'dlg.export': 'Export', 'dlg.aboutTitle': 'About Quorlin', 'dlg.app': 'App', 'dlg.version': 'Version',
    'dlg.creator': 'Creator', 'dlg.port': 'Port', 'dlg.links': 'Links', 'dlg.dxfReference': 'DXF reference (Autodesk)',
    'dlg.svgReference': 'SVG 2 (W3C)',
    'msg.saved': 'Saved: {name}', 'msg.exported': 'Exported: {name}', 'msg.cancelled': 'Cancelled',
    'msg.opened': 'Opened: {name}', 'msg.busy': 'Working…', 'msg.error': 'Error', 'msg.closed': 'Quorlin has been closed. You may close this tab.',
    'msg.needPoints': 'At least 3 points are needed', 'msg.copied': '{n} copied', 'msg.badNumber': 'Please enter a number',
    'msg.network': 'Cannot reach the service', 'msg.untitled': 'Untitled',
    'msg.startupUnsupported': 'This kind of file cannot be opened: {name}',
  },
};

let lang = 'ja';
let keepLanguage = null;

// Where a chosen language is kept (the service's preferences, set up at start).
export function keepLanguageWith(keep) {
  keepLanguage = keep;
}

export function language() {
  return lang;
}

export function setLanguage(next) {
  lang = next === 'en' ? 'en' : 'ja';
  keepLanguage?.(lang);
  document.documentElement.lang = lang;
  applyTexts(document);
}

// Adds the texts of a further part of the page (each language's keys).
export function addTexts(more) {
  for (const [lng, table] of Object.entries(more)) Object.assign(TEXTS[lng] ??= {}, table);
}

for (const table of [ARRANGE_TEXTS, FILES_TEXTS, GCODE_TEXTS, IMAGE_TEXTS, IMPORT_TEXTS, LASER_PREP_TEXTS, LAYERS_TEXTS, SAVE_TEXTS]) addTexts(table);

export function t(key, vars = {}) {
  const text = TEXTS[lang][key] ?? TEXTS.ja[key] ?? key;
  return text.replace(/\{(\w+)\}/g, (_, k) => (k in vars ? String(vars[k]) : `{${k}}`));
}

// The text of a key in every language, for recognising a text written in either.
export function textsIn(key, vars = {}) {
  return Object.values(TEXTS).map((table) => table[key]).filter((text) => text !== undefined)
    .map((text) => text.replace(/\{(\w+)\}/g, (_, k) => (k in vars ? String(vars[k]) : `{${k}}`)));
}

export function applyTexts(root) {
  document.documentElement.lang = lang;
  for (const el of root.querySelectorAll('[data-i18n]')) el.textContent = t(el.dataset.i18n);
  for (const el of root.querySelectorAll('[data-i18n-title]')) el.title = t(el.dataset.i18nTitle);
}
