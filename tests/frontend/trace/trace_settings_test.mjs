// Trace settings as the editor checks them before a trace is sent: ranges,
// kinds, profiles, the JSON form and presets.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import {
  SETTING_FIELDS,
  FIELD_BY_NAME,
  SIMPLIFICATION_PROFILES,
  defaultSettings,
  validateSettings,
  checkValue,
  parseInput,
  applyProfile,
  profileOf,
  settingsJson,
  settingsFromPreset,
  presetsFromServer,
  modeOf,
  TRACE_MODES,
} from '../../../frontend/js/trace/trace_settings.js';

test('31 settings whose defaults pass every check', () => {
  assert.equal(SETTING_FIELDS.length, 31);
  assert.equal(new Set(SETTING_FIELDS.map((f) => f.name)).size, 31);
  assert.deepEqual(validateSettings(defaultSettings()), []);
  const d = defaultSettings();
  assert.deepEqual(
    [d.threshold, d.min_area_px, d.output_style, d.color_count, d.background_color, d.trace_mode],
    [128, 4.0, 'fill', 4, null, 'outline'],
  );
});

test('values flagged with the rule they break', () => {
  const cases = [
    ['threshold', 0, null],
    ['threshold', 255, null],
    ['threshold', 256, 'trace.err.range'],
    ['threshold', -1, 'trace.err.range'],
    ['threshold', 12.5, 'trace.err.integer'],
    ['threshold', 'abc', 'trace.err.number'],
    ['threshold', '', 'trace.err.number'],
    ['coord_precision', 6, null],
    ['coord_precision', 7, 'trace.err.range'],
    ['color_count', 3, 'trace.err.choice'],
    ['color_count', 8, null],
    ['merge_distance_px', -0.5, 'trace.err.min'],
    ['merge_distance_px', 0, null],
    ['scale_mm_per_px', 0.25, null],
    ['ellipse_tolerance', Infinity, 'trace.err.number'],
    ['background_color', '#FFaa00', null],
    ['background_color', null, null],
    ['background_color', '#fff', 'trace.err.color'],
    ['background_color', 'ffffff', 'trace.err.color'],
    ['background_color', '#12345g', 'trace.err.color'],
    ['output_style', 'Fill', 'trace.err.choice'],
    ['output_style', 'cut_and_engrave', null],
    ['trace_mode', 'centerline', null],
    ['trace_mode', 'color', 'trace.err.choice'],
    ['invert', 'yes', 'trace.err.bool'],
    ['denoise_min_pixels', 3.5, 'trace.err.integer'],
  ];
  for (const [name, value, key] of cases) {
    const p = checkValue(FIELD_BY_NAME.get(name), value);
    assert.equal(p?.key ?? null, key, `${name} = ${JSON.stringify(value)}`);
  }
  // Every broken field is reported, not only the first.
  const bad = { ...defaultSettings(), min_area_px: -1, output_style: 'Fill' };
  assert.deepEqual(
    validateSettings(bad).map((p) => p.name),
    ['min_area_px', 'output_style'],
  );
});

test('form text read into setting values', () => {
  const cases = [
    ['threshold', ' 100 ', 100],
    ['threshold', '1e2', 100],
    ['threshold', 'x', 'x'],
    ['threshold', '', ''],
    ['color_count', '8', 8],
    ['color_count', '3', '3'],
    ['background_color', '  ', null],
    ['background_color', '#aabbcc', '#aabbcc'],
    ['output_style', 'stroke', 'stroke'],
  ];
  for (const [name, text, value] of cases)
    assert.deepEqual(parseInput(FIELD_BY_NAME.get(name), text), value, `${name} ${text}`);
});

test('profiles set their four values and are recognised again', () => {
  for (const [name, values] of Object.entries(SIMPLIFICATION_PROFILES)) {
    const s = applyProfile({ ...defaultSettings(), threshold: 90 }, name);
    for (const [k, v] of Object.entries(values)) assert.equal(s[k], v);
    assert.equal(s.threshold, 90);
    assert.equal(profileOf(s), name);
  }
  assert.equal(
    profileOf({ ...applyProfile(defaultSettings(), 'machining'), coord_precision: 4 }),
    '',
  );
  assert.throws(() => applyProfile(defaultSettings(), 'fast'), /fast/);
});

test('modes are the two settings that choose the pipeline', () => {
  for (const [mode, values] of Object.entries(TRACE_MODES))
    assert.equal(modeOf({ ...defaultSettings(), ...values }), mode);
  // Centerline wins over colour, as the service decides.
  assert.equal(
    modeOf({ ...defaultSettings(), trace_mode: 'centerline', color_mode_enabled: true }),
    'centerline',
  );
});

test('JSON form and presets', () => {
  const json = settingsJson({ extra: 1, threshold: 99, invert: true });
  assert.deepEqual(
    Object.keys(json),
    SETTING_FIELDS.map((f) => f.name),
  );
  assert.equal(json.threshold, 99);
  assert.equal(json.min_area_px, 4.0);
  assert.ok(!('extra' in json));

  assert.equal(settingsFromPreset([1]), null);
  assert.equal(settingsFromPreset({ unknown: 1 }), null);
  assert.deepEqual(settingsFromPreset({ threshold: 60, nope: 2 }), {
    ...defaultSettings(),
    threshold: 60,
  });

  const presets = presetsFromServer({
    laser_fine: { threshold: 140, simplify_epsilon_px: 0.5 },
    smtp_like: { host: 'x' },
    broken: { error: 'Expecting value' },
    bundle: { presets: { thin: { trace_mode: 'centerline' }, junk: 3 } },
    list: [1, 2],
  });
  assert.deepEqual(
    presets.map((p) => p.name),
    ['laser_fine', 'bundle/thin'],
  );
  assert.equal(presets[1].settings.trace_mode, 'centerline');
});
