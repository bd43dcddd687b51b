// The rules that keep the notice list short and true: one per cause, none twice, three at most.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import {
  noticesToDrop,
  noticesOfCause,
  MAX_NOTICES,
} from '../../../frontend/js/ui/notice_rules.js';

const n = (kind, text, cause = '') => ({ kind, text, cause });

test('a new notice takes the place of the same cause, the same text, then the oldest passing one', () => {
  const cases = [
    // [shown, incoming, dropped]
    [[], n('info', 'a'), []],
    [[n('info', 'a'), n('info', 'b')], n('info', 'c'), []],
    [[n('info', 'a'), n('info', 'b'), n('info', 'c')], n('info', 'd'), [0]],
    [[n('error', 'e'), n('info', 'a'), n('info', 'b')], n('info', 'c'), [1]],
    [[n('error', 'e1'), n('error', 'e2'), n('error', 'e3')], n('error', 'e4'), [0]],
    [[n('error', 'e1'), n('error', 'e2'), n('info', 'a')], n('error', 'e3'), [2]],
    [[n('error', 'down', 'service'), n('info', 'a')], n('error', 'down again', 'service'), [0]],
    [[n('error', 'x', 'autosave'), n('error', 'y', 'service')], n('error', 'z', 'autosave'), [0]],
    [[n('info', 'saved'), n('info', 'a')], n('info', 'saved'), [0]],
    [[n('error', 'saved'), n('info', 'a')], n('info', 'saved'), []],
    [[n('info', 'a', 'x'), n('info', 'b')], n('info', 'c'), []],
    [
      [n('error', 'e1', 'service'), n('error', 'e2'), n('error', 'e3')],
      n('error', 'e4', 'service'),
      [0],
    ],
  ];
  for (const [shown, incoming, dropped] of cases) {
    const drop = noticesToDrop(shown, incoming);
    assert.deepEqual(drop, dropped, `${shown.map((s) => s.text)} + ${incoming.text}`);
    assert.ok(shown.length - drop.length + 1 <= MAX_NOTICES);
  }
});

test('a resolved cause takes its notices away and no others', () => {
  const shown = [
    n('error', 'down', 'service'),
    n('info', 'a'),
    n('error', 'no autosave', 'autosave'),
  ];
  assert.deepEqual(noticesOfCause(shown, 'service'), [0]);
  assert.deepEqual(noticesOfCause(shown, 'autosave'), [2]);
  assert.deepEqual(noticesOfCause(shown, ''), []);
  assert.deepEqual(noticesOfCause(shown, 'other'), []);
});
