// Names of drawings saved into the projects folder: the file name the service
// will make of a typed name, and a name from the date and time for names that
// keep no letters (the service keeps ASCII letters, digits, "_", "." and "-").
export const DEFAULT_STEM = 'untitled';

const SAFE = /[A-Za-z0-9_.-]/;

// The file stem the service makes of name: last path part, last extension off,
// every run of other characters one "_", "." and "_" trimmed; the default when empty.
export function safeStem(name, fallback = DEFAULT_STEM) {
  let text = String(name ?? '') || fallback;
  while (text.length > 1 && text.endsWith('/')) text = text.slice(0, -1);
  let part = text.slice(text.lastIndexOf('/') + 1);
  const dot = part.lastIndexOf('.');
  if (dot > 0 && dot < part.length - 1) part = part.slice(0, dot);
  let cleaned = '';
  let inRun = false;
  for (const ch of part) {
    if (SAFE.test(ch)) {
      cleaned += ch;
      inRun = false;
    } else if (!inRun) {
      cleaned += '_';
      inRun = true;
    }
  }
  cleaned = cleaned.replace(/^[._]+/, '').replace(/[._]+$/, '');
  return cleaned || fallback;
}

export function projectFileName(name) {
  return `${safeStem(name)}.tresk`;
}

// True when the typed name is lost entirely (every Japanese name): it would be saved
// under the default name.
export function nameIsLost(name) {
  const typed = String(name ?? '').trim();
  return typed !== '' && safeStem(typed) === DEFAULT_STEM && !/^untitled(\.[^.]*)?$/i.test(typed);
}

// "drawing_20261215_1405" for 15 December 2026, 14:05 local time.
export function dateName(d = new Date()) {
  const p = (v) => String(v).padStart(2, '0');
  return `drawing_${d.getFullYear()}${p(d.getMonth() + 1)}${p(d.getDate())}_${p(d.getHours())}${p(d.getMinutes())}`;
}
