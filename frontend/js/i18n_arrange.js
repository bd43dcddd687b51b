// Texts of the arrange commands and the placement fields.
import { addTexts } from './i18n.js';

addTexts({
  ja: {
    'menu.arrange': '配置',
    'arrange.rotateLeft': '左に90°回転', 'arrange.rotateRight': '右に90°回転', 'arrange.rotateBy': '角度を指定して回転…',
    'arrange.flipH': '左右反転', 'arrange.flipV': '上下反転',
    'arrange.alignLeft': '左揃え', 'arrange.alignCentre': '左右中央揃え', 'arrange.alignRight': '右揃え',
    'arrange.alignTop': '上揃え', 'arrange.alignMiddle': '上下中央揃え', 'arrange.alignBottom': '下揃え',
    'arrange.alignToSheet': '用紙に揃える',
    'arrange.distributeH': '左右に等間隔配置', 'arrange.distributeV': '上下に等間隔配置',
    'arrange.group': 'グループ化', 'arrange.ungroup': 'グループ解除',
    'arrange.toFront': '最前面へ (レイヤー内)', 'arrange.toBack': '最背面へ (レイヤー内)',
    'arrange.x': 'X (mm)', 'arrange.y': 'Y (mm)', 'arrange.w': '幅 W (mm)', 'arrange.h': '高さ H (mm)',
    'arrange.lockRatio': '縦横比を固定', 'arrange.angle': '回転角度 (°)',
    'arrange.nothing': '図形が選択されていません',
    'arrange.needTwo': '2つ以上の図形を選択してください', 'arrange.needThree': '3つ以上の図形を選択してください',
  },
  en: {
    'menu.arrange': 'Arrange',
    'arrange.rotateLeft': 'Rotate 90° left', 'arrange.rotateRight': 'Rotate 90° right', 'arrange.rotateBy': 'Rotate by angle…',
    'arrange.flipH': 'Flip horizontal', 'arrange.flipV': 'Flip vertical',
    'arrange.alignLeft': 'Align left', 'arrange.alignCentre': 'Align centre', 'arrange.alignRight': 'Align right',
    'arrange.alignTop': 'Align top', 'arrange.alignMiddle': 'Align middle', 'arrange.alignBottom': 'Align bottom',
    'arrange.alignToSheet': 'Align to sheet',
    'arrange.distributeH': 'Distribute horizontally', 'arrange.distributeV': 'Distribute vertically',
    'arrange.group': 'Group', 'arrange.ungroup': 'Ungroup',
    'arrange.toFront': 'Bring to front (in layer)', 'arrange.toBack': 'Send to back (in layer)',
    'arrange.x': 'X (mm)', 'arrange.y': 'Y (mm)', 'arrange.w': 'Width W (mm)', 'arrange.h': 'Height H (mm)',
    'arrange.lockRatio': 'Lock ratio', 'arrange.angle': 'Rotate by (°)',
    'arrange.nothing': 'Nothing is selected',
    'arrange.needTwo': 'Select two or more shapes', 'arrange.needThree': 'Select three or more shapes',
  },
});
