// Aligned texts: the share of a line left of x, the canvas anchor, and the bounds that move
// with them (what selection, fit and the off-sheet check use).
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { alignShare, textAnchor } from '../../../frontend/js/model/text_align.js';
import { entityBounds } from '../../../frontend/js/model/document.js';

test('each alignment has its share and its canvas anchor', () => {
  const cases = [
    [undefined, 0, 'start'],
    ['left', 0, 'start'],
    ['center', 0.5, 'center'],
    ['right', 1, 'end'],
    ['middle', 0, 'start'],
  ];
  for (const [align, share, anchor] of cases) {
    assert.equal(alignShare({ align }), share, String(align));
    assert.equal(textAnchor({ align }), anchor, String(align));
  }
});

test('the bounds of an aligned text stand where its lines do', () => {
  const text = { type: 'text', x: 100, y: 50, size: 10, text: 'abcd\nab' };
  const left = entityBounds(text);
  const center = entityBounds({ ...text, align: 'center' });
  const right = entityBounds({ ...text, align: 'right' });
  const width = left.x2 - left.x1;
  assert.equal(left.x1, 100);
  assert.equal(center.x1, 100 - width / 2);
  assert.equal(center.x2, 100 + width / 2);
  assert.equal(right.x2, 100);
  for (const b of [center, right]) {
    assert.equal(b.x2 - b.x1, width);
    assert.equal(b.y1, left.y1);
    assert.equal(b.y2, left.y2);
  }
});
