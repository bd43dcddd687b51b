// A file named on the command line (`quorlin plan.tresk`, or a double-click in the file manager)
// is opened once the editor has started: drawings are imported, images open the trace workspace.
// The page remembers for its tab that it did so, so a reload does not open the file again.
import { getJson, serviceFetch } from '../api.js';
import { openGivenFile } from './file_commands.js';
import { loadTraceImage } from '../trace/trace_panel.js';
import { showError } from '../ui/dialogs.js';
import { t } from '../i18n/i18n.js';

const OPENED_KEY = 'quorlin.startupFileOpened';

export async function openStartupFile() {
  if (sessionStorage.getItem(OPENED_KEY)) return;
  let info;
  try {
    info = await getJson('/api/startup-file');
  } catch {
    return;
  }
  if (!info.name) return;
  sessionStorage.setItem(OPENED_KEY, '1');
  if (info.kind === 'unsupported') {
    showError(new Error(t('msg.startupUnsupported', { name: info.name })));
    return;
  }
  try {
    const res = await serviceFetch('/api/startup-file/content');
    if (!res.ok)
      throw new Error((await res.json().catch(() => ({}))).detail ?? `HTTP ${res.status}`);
    const file = new File([await res.blob()], info.name);
    if (info.kind === 'image') await loadTraceImage(file);
    else await openGivenFile(file);
  } catch (err) {
    showError(err);
  }
}
