// The question every command that replaces the open drawing asks first.
import { editor } from '../model/editor.js';
import { confirmDialog } from '../ui/dialogs.js';
import { t } from '../i18n/i18n.js';

// Asks before unsaved changes are thrown away; true when it may go on.
export async function guardUnsaved() {
  if (!editor.dirty) return true;
  return confirmDialog(t('dlg.unsaved'), t('dlg.discard'), { danger: true });
}
