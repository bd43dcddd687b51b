// Names of drawings saved into the projects folder: the file name the service
// will make of a typed name, and a name from the date and time for names that
// keep nothing (the service keeps Unicode letters, digits and marks, "_", "." and "-").
export const DEFAULT_STEM = 'untitled';
// The service's bound on a stem, in UTF-8 bytes.
export const MAX_STEM_BYTES = 200;

const SAFE = /^[\p{L}\p{M}\p{N}_.-]$/u;
const MARK = /^\p{M}$/u;
// Names Windows keeps for devices, with any extension.
const RESERVED = /^(con|prn|aux|nul|com[0-9\u00b9\u00b2\u00b3]|lpt[0-9\u00b9\u00b2\u00b3])$/i;

const utf8Bytes = (text) => new TextEncoder().encode(text).length;

// The longest start of at most MAX_STEM_BYTES that keeps every letter with its marks.
function bounded(text) {
  const chars = [...text];
  let bytes = 0;
  let keep = 0;
  for (let i = 0; i < chars.length; i += 1) {
    bytes += utf8Bytes(chars[i]);
    if (bytes > MAX_STEM_BYTES) break;
    if (i + 1 === chars.length || !MARK.test(chars[i + 1])) keep = i + 1;
  }
  return chars.slice(0, keep).join('');
}

const trimmed = (text) => text.replace(/^[._]+/, '').replace(/[._]+$/, '');

// The file stem the service makes of name: last path part, last extension off, NFC, every run
// of characters other than letters, digits, marks, "_", "." and "-" one "_", "." and "_"
// trimmed, at most MAX_STEM_BYTES; the default when empty or a reserved device name.
export function safeStem(name, fallback = DEFAULT_STEM) {
  let text = String(name ?? '') || fallback;
  while (text.length > 1 && text.endsWith('/')) text = text.slice(0, -1);
  let part = text.slice(text.lastIndexOf('/') + 1);
  const dot = part.lastIndexOf('.');
  if (dot > 0 && dot < part.length - 1) part = part.slice(0, dot);
  let cleaned = '';
  let inRun = false;
  for (const ch of part.toWellFormed().normalize('NFC')) {
    if (SAFE.test(ch)) {
      cleaned += ch;
      inRun = false;
    } else if (!inRun) {
      cleaned += '_';
      inRun = true;
    }
  }
  cleaned = trimmed(cleaned);
  if (utf8Bytes(cleaned) > MAX_STEM_BYTES) cleaned = trimmed(bounded(cleaned));
  if (!cleaned || RESERVED.test(cleaned.split('.')[0])) return fallback;
  return cleaned;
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
