// "Machine…" in the G-code export: the laser the programs are written for (GRBL's $30, $120,
// $110 and $11, arcs, laser mode, bed and origin corner), kept by the service for every window.
import { getJson, postJson } from '../api.js';
import { t } from '../i18n/i18n.js';
import { modal, showError } from '../ui/dialogs.js';
import { machineFormHtml, machineFromForm } from './machine_form.js';

// Shows the kept machine and keeps what the user changes; true when it was saved.
export async function editMachine() {
  let machine;
  try {
    machine = await getJson('/api/machine');
  } catch (err) {
    showError(err);
    return false;
  }
  const res = await modal(t('machine.title'), machineFormHtml(machine), [
    { label: t('dlg.cancel'), value: false },
    { label: t('machine.save'), value: true, primary: true },
  ]);
  if (!res?.value) return false;
  try {
    await postJson('/api/machine', machineFromForm(res.form));
    return true;
  } catch (err) {
    showError(err);
    return false;
  }
}
