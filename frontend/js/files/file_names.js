// File names as the user sees them: the stem a download or a dialog starts from.

// The name without its folder and last extension; a name that is only an extension stays whole.
export function stemOf(name) {
  const base = String(name || '')
    .split(/[\\/]/)
    .pop();
  const dot = base.lastIndexOf('.');
  return dot > 0 ? base.slice(0, dot) : base || 'untitled';
}
