// Texts of saving under a name and of the recovery copy.
export const SAVE_TEXTS = {
  ja: {
    'save.willBe': '保存されるファイル: {file}',
    'save.lost':
      'この名前にはファイル名に残せる文字 (半角英数字と _ . -) がありません。{file} として保存されます。別の名前を入力してください',
    'save.useDate': '日時の名前を使う ({name})',
    'save.exists': '{file} はすでにあります。保存すると置き換えます',
    'save.confirmReplace': '{file} はすでにあります。置き換えますか? 元の図面は失われます',
    'save.replace': '置き換える',
    'recovery.title': '自動保存された図面があります',
    'recovery.offer':
      '前回保存されなかった図面「{name}」({n} 個の図形) の自動保存コピーがあります。復元しますか?',
    'recovery.restore': '復元する',
    'recovery.discard': '破棄する',
    'recovery.restored': '「{name}」を復元しました。保存してください',
    'recovery.failed': '自動保存できませんでした',
  },
  en: {
    'save.willBe': 'Saved as: {file}',
    'save.lost':
      'This name keeps no letters a file name can hold (A-Z, 0-9, _ . -): it would be saved as {file}. Please type another name',
    'save.useDate': 'Use the date and time ({name})',
    'save.exists': '{file} exists already: saving replaces it',
    'save.confirmReplace': '{file} exists already. Replace it? The drawing in it will be lost',
    'save.replace': 'Replace',
    'recovery.title': 'An autosaved drawing was found',
    'recovery.offer':
      'An autosaved copy of the unsaved drawing "{name}" ({n} shapes) is here. Restore it?',
    'recovery.restore': 'Restore',
    'recovery.discard': 'Discard',
    'recovery.restored': 'Restored "{name}". Please save it',
    'recovery.failed': 'Autosave failed',
  },
};
