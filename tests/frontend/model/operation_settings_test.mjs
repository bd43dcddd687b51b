// A layer's laser settings as the page edits them: form texts to the stored object, presets,
// durations.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import {
  settingsFromValues,
  presetSettings,
  modeForOperation,
  fieldValue,
  durationText,
} from '../../../frontend/js/model/operation_settings.js';

test('only the fields filled in are stored, as numbers, with the mode', () => {
  const cases = [
    // Nothing typed: no settings of the layer's own.
    [{}, 'engrave', {}],
    [{ mode: 'line' }, 'cut', {}],
    [{ mode: 'line' }, 'engrave', { mode: 'line' }],
    [
      { mode: 'fill', speed_mm_min: ' 3000 ', power_pct: '20', air_assist: true },
      'cut',
      { mode: 'fill', speed_mm_min: 3000, power_pct: 20, air_assist: true },
    ],
    [{ passes: '2.5', speed_mm_min: 'fast', power_pct: '' }, 'cut', {}],
    [{ passes: '3', air_assist: false }, 'score', { mode: 'line', passes: 3 }],
    [
      { overscan_mm: 'auto', fill_interval_mm: '0.08' },
      'engrave',
      { mode: 'fill', overscan_mm: 'auto', fill_interval_mm: 0.08 },
    ],
    [{ overscan_mm: '2' }, 'engrave', { mode: 'fill', overscan_mm: 2 }],
    [
      { 'tabs.width_mm': '0.5', 'tabs.every_mm': '40' },
      'cut',
      { mode: 'line', tabs: { width_mm: 0.5, every_mm: 40 } },
    ],
    // A tab width without a distance is no tab.
    [{ 'tabs.width_mm': '0.5' }, 'cut', {}],
  ];
  for (const [values, op, expected] of cases)
    assert.deepEqual(settingsFromValues(values, op), expected, JSON.stringify(values));
});

test('stored settings read back into the form', () => {
  const s = { speed_mm_min: 300, tabs: { width_mm: 1, every_mm: 50 } };
  assert.equal(fieldValue(s, 'speed_mm_min'), 300);
  assert.equal(fieldValue(s, 'tabs.every_mm'), 50);
  assert.equal(fieldValue(s, 'power_pct'), '');
  assert.equal(fieldValue(undefined, 'tabs.width_mm'), '');
  assert.equal(modeForOperation('engrave'), 'fill');
  assert.equal(modeForOperation('score'), 'line');
});

test('a preset gives the settings of the layer operation, as a copy', () => {
  const preset = {
    id: 'p',
    operations: { cut: { mode: 'line', speed_mm_min: 300, tabs: { width_mm: 0, every_mm: 0 } } },
  };
  const got = presetSettings(preset, 'cut');
  assert.deepEqual(got, preset.operations.cut);
  got.tabs.width_mm = 5;
  assert.equal(preset.operations.cut.tabs.width_mm, 0);
  assert.equal(presetSettings(preset, 'engrave'), null);
  assert.equal(presetSettings(undefined, 'cut'), null);
});

test('durations in minutes and seconds', () => {
  const cases = [
    [0, '0:00'],
    [5.4, '0:05'],
    [65, '1:05'],
    [720, '12:00'],
    [3723, '1:02:03'],
    [NaN, '0:00'],
  ];
  for (const [s, text] of cases) assert.equal(durationText(s), text, String(s));
});
