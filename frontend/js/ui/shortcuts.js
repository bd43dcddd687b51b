// The list of keyboard shortcuts, shown on F1 and ?: the keyboard map's keys and
// what they do, in the interface's language.
import { addTexts, t } from '../i18n/i18n.js';
import { shortcutGroups } from './keyboard_map.js';
import { modal } from './dialogs.js';
import { esc } from './html_text.js';

addTexts({
  ja: {
    'help.shortcuts': 'キーボードショートカット',
    'keys.file': 'ファイル',
    'keys.edit': '編集',
    'keys.view': '表示',
    'keys.tools': 'ツール',
    'keys.new': '新規',
    'keys.open': '開く',
    'keys.save': '保存',
    'keys.undo': '元に戻す',
    'keys.redo': 'やり直し',
    'keys.copy': 'コピー',
    'keys.paste': '貼り付け',
    'keys.delete': '削除',
    'keys.selectAll': 'すべて選択',
    'keys.group': 'グループ化 / 解除',
    'keys.order': '最前面へ / 最背面へ (レイヤー内)',
    'keys.nudge': '選択を移動 (Shiftで10 mm)',
    'keys.flip': '左右反転 / 上下反転',
    'keys.zoomIn': '拡大',
    'keys.zoomOut': '縮小',
    'keys.fitSheet': '用紙に合わせる',
    'keys.fitDrawing': '図面に合わせる',
    'keys.pan': 'ドラッグで画面を移動',
    'keys.help': 'この一覧',
    'keys.select': '選択',
    'keys.line': '線',
    'keys.polyline': 'ポリライン',
    'keys.rect': '矩形',
    'keys.circle': '円',
    'keys.ellipse': '楕円',
    'keys.text': '文字',
    'keys.dimension': '寸法',
    'keys.hatch': 'ハッチング',
    'keys.cancel': '操作の取り消し / 選択解除',
  },
  en: {
    'help.shortcuts': 'Keyboard shortcuts',
    'keys.file': 'File',
    'keys.edit': 'Edit',
    'keys.view': 'View',
    'keys.tools': 'Tools',
    'keys.new': 'New',
    'keys.open': 'Open',
    'keys.save': 'Save',
    'keys.undo': 'Undo',
    'keys.redo': 'Redo',
    'keys.copy': 'Copy',
    'keys.paste': 'Paste',
    'keys.delete': 'Delete',
    'keys.selectAll': 'Select all',
    'keys.group': 'Group / ungroup',
    'keys.order': 'To front / to back (within the layer)',
    'keys.nudge': 'Move the selection (10 mm with Shift)',
    'keys.flip': 'Flip horizontal / vertical',
    'keys.zoomIn': 'Zoom in',
    'keys.zoomOut': 'Zoom out',
    'keys.fitSheet': 'Fit the sheet',
    'keys.fitDrawing': 'Fit the drawing',
    'keys.pan': 'Drag to pan the view',
    'keys.help': 'This list',
    'keys.select': 'Select',
    'keys.line': 'Line',
    'keys.polyline': 'Polyline',
    'keys.rect': 'Rectangle',
    'keys.circle': 'Circle',
    'keys.ellipse': 'Ellipse',
    'keys.text': 'Text',
    'keys.dimension': 'Dimension',
    'keys.hatch': 'Hatch',
    'keys.cancel': 'Cancel the step / clear the selection',
  },
});

// Groups of [keys, text key] from the keyboard map; the keys are the same in every language.
export function shortcutListMarkup() {
  return shortcutGroups()
    .map(
      ([group, rows]) =>
        `<h4>${esc(t(group))}</h4><table class="shortcut-list">${rows
          .map(
            ([keys, text]) => `<tr><td><kbd>${esc(keys)}</kbd></td><td>${esc(t(text))}</td></tr>`,
          )
          .join('')}</table>`,
    )
    .join('');
}

export function showShortcuts() {
  if (document.querySelector('.modal.shortcuts')) return;
  return modal(
    t('help.shortcuts'),
    `<div class="shortcut-groups">${shortcutListMarkup()}</div>`,
    [{ label: t('dlg.close'), value: true, primary: true }],
    { onOpen: (form) => form.classList.add('shortcuts') },
  );
}
