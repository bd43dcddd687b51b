// "Convert to outlines" and "Convert to single-line": the selected texts asked of the service
// and replaced by their paths in one undo step; characters no font could draw are reported.
import { editDocument, selectedEntities, setSelection } from '../model/editor.js';
import {
  isConvertibleText,
  textOutlineRequest,
  replaceTextsWithPaths,
} from '../model/text_convert.js';
import { postJson } from '../api.js';
import { toast, showError } from '../ui/dialogs.js';
import { t } from '../i18n/i18n.js';

export async function convertSelectedTexts(mode) {
  const texts = selectedEntities().filter(isConvertibleText);
  if (!texts.length) {
    toast(t('text.noTexts'), 'error');
    return;
  }
  const paths = new Map();
  const missing = new Set();
  try {
    for (const e of texts) {
      const reply = await postJson('/api/text-outline', textOutlineRequest(e, mode));
      paths.set(e, reply.entities);
      for (const c of reply.missing ?? []) missing.add(c);
    }
  } catch (err) {
    showError(err);
    return;
  }
  const created = editDocument((doc) => replaceTextsWithPaths(doc, paths));
  setSelection(created);
  if (missing.size) toast(t('text.missing', { chars: [...missing].join(' ') }), 'error');
}

export const TEXT_COMMANDS = {
  toOutlines: () => convertSelectedTexts('outlines'),
  toSingleLine: () => convertSelectedTexts('strokes'),
};
