// A text's alignment: each line starts at the text's x ("left", also when missing), is centred
// on it ("center") or ends there ("right"), as the service's outlines and the exports place it.
export const TEXT_ALIGNS = ['left', 'center', 'right'];

// The share of a line's width that the line stands to the left of x.
export function alignShare(e) {
  if (e.align === 'center') return 0.5;
  if (e.align === 'right') return 1;
  return 0;
}

// The canvas's textAlign for the text.
export function textAnchor(e) {
  if (e.align === 'center') return 'center';
  if (e.align === 'right') return 'end';
  return 'start';
}
