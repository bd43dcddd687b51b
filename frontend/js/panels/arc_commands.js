// The Path menu's arc commands over the selected polylines: "Convert to arcs" (lines and arcs
// fitted within a tolerance asked in a small dialog) and "Flatten to lines", one undo step each.
import { notify, selectedEntities, editEntities } from '../model/editor.js';
import { fittedToArcs, flattenedToLines, ARC_FIT_DEFAULT_MM } from '../model/arc_paths.js';
import { t } from '../i18n/i18n.js';
import { promptDialog, toast } from '../ui/dialogs.js';

function selectedPolylines() {
  return selectedEntities().filter((e) => e.type === 'polyline' && Array.isArray(e.points));
}

// Replaces each entity by its converted record in place, so selection and undo keep hold of it.
function replaceAll(pairs) {
  editEntities(
    pairs.map(([e]) => e),
    () => {
      for (const [e, next] of pairs) {
        for (const k of Object.keys(e)) delete e[k];
        Object.assign(e, next);
      }
    },
  );
  notify('selection');
}

export async function convertSelectionToArcs() {
  const list = selectedPolylines();
  if (!list.length) {
    toast(t('arcs.none'), 'error');
    return;
  }
  const text = await promptDialog(t('arcs.title'), t('arcs.tolerance'), String(ARC_FIT_DEFAULT_MM));
  if (text == null) return;
  const tolerance = Number(text.trim());
  if (text.trim() === '' || !(tolerance > 0) || !Number.isFinite(tolerance)) {
    toast(t('arcs.badTolerance'), 'error');
    return;
  }
  const pairs = list.map((e) => [e, fittedToArcs(e, tolerance)]).filter(([, next]) => next);
  if (!pairs.length) {
    toast(t('arcs.nothingFitted'));
    return;
  }
  replaceAll(pairs);
  toast(t('arcs.converted', { n: pairs.length }));
}

export function flattenSelectionToLines() {
  const list = selectedPolylines();
  if (!list.length) {
    toast(t('arcs.none'), 'error');
    return;
  }
  const pairs = list.map((e) => [e, flattenedToLines(e)]).filter(([, next]) => next);
  if (!pairs.length) {
    toast(t('arcs.noArcs'));
    return;
  }
  replaceAll(pairs);
  toast(t('arcs.flattened', { n: pairs.length }));
}

export const ARC_COMMANDS = {
  pathToArcs: convertSelectionToArcs,
  pathToLines: flattenSelectionToLines,
};
