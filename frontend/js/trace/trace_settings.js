// The 31 trace settings as the editor offers them: kind, default, valid range,
// unit and group of each, the four simplification profiles, the checks the
// service applies (so a bad value is flagged before anything is sent), and
// presets in the settings' JSON form.  No DOM here.

// kind: 'int' (whole number), 'num' (any number), 'bool', 'choice', 'color' (#rrggbb or empty).
// min/max bound the valid values; sliderMax only bounds the slider, not the value.
export const SETTING_FIELDS = [
  { name: 'threshold', kind: 'int', def: 128, min: 0, max: 255, group: 'binarize', slider: true },
  { name: 'invert', kind: 'bool', def: false, group: 'binarize' },
  { name: 'denoise_min_pixels', kind: 'int', def: 0, min: 0, unit: 'px', group: 'binarize' },
  { name: 'fill_holes_max_pixels', kind: 'int', def: 0, min: 0, unit: 'px', group: 'binarize' },
  { name: 'min_area_px', kind: 'num', def: 4.0, min: 0, unit: 'px²', group: 'contours' },
  { name: 'simplify_epsilon_px', kind: 'num', def: 1.5, min: 0, unit: 'px', group: 'contours' },
  { name: 'keep_holes', kind: 'bool', def: true, group: 'contours' },
  {
    name: 'output_style',
    kind: 'choice',
    def: 'fill',
    choices: ['fill', 'stroke', 'cut_and_engrave'],
    group: 'contours',
  },
  { name: 'cleanup_enabled', kind: 'bool', def: true, group: 'cleanup' },
  { name: 'min_perimeter_px', kind: 'num', def: 0.0, min: 0, unit: 'px', group: 'cleanup' },
  { name: 'min_bbox_size_px', kind: 'num', def: 0.0, min: 0, unit: 'px', group: 'cleanup' },
  { name: 'min_hole_area_px', kind: 'num', def: 0.0, min: 0, unit: 'px²', group: 'cleanup' },
  { name: 'merge_distance_px', kind: 'num', def: 0.0, min: 0, unit: 'px', group: 'cleanup' },
  { name: 'min_segment_length_px', kind: 'num', def: 0.0, min: 0, unit: 'px', group: 'pathopt' },
  { name: 'collinear_angle_deg', kind: 'num', def: 0.0, min: 0, unit: '°', group: 'pathopt' },
  { name: 'coord_precision', kind: 'int', def: 2, min: 0, max: 6, group: 'pathopt' },
  { name: 'normalize_start_point', kind: 'bool', def: true, group: 'pathopt' },
  { name: 'shape_recognition_enabled', kind: 'bool', def: false, group: 'recognize' },
  { name: 'circle_tolerance_px', kind: 'num', def: 0.75, min: 0, unit: 'px', group: 'recognize' },
  {
    name: 'rect_angle_tolerance_deg',
    kind: 'num',
    def: 4.0,
    min: 0,
    unit: '°',
    group: 'recognize',
  },
  { name: 'rect_side_tolerance_px', kind: 'num', def: 1.5, min: 0, unit: 'px', group: 'recognize' },
  { name: 'ellipse_tolerance', kind: 'num', def: 0.06, min: 0, group: 'recognize' },
  { name: 'axis_snap_angle_deg', kind: 'num', def: 3.0, min: 0, unit: '°', group: 'recognize' },
  {
    name: 'similar_radius_tolerance_px',
    kind: 'num',
    def: 1.0,
    min: 0,
    unit: 'px',
    group: 'recognize',
  },
  { name: 'scale_mm_per_px', kind: 'num', def: 0.0, min: 0, unit: 'mm/px', group: 'scale' },
  { name: 'color_mode_enabled', kind: 'bool', def: false, group: 'color' },
  { name: 'color_count', kind: 'choice', def: 4, choices: [2, 4, 8], group: 'color' },
  { name: 'background_color', kind: 'color', def: null, group: 'color' },
  { name: 'color_merge_min_pixels', kind: 'int', def: 0, min: 0, unit: 'px', group: 'color' },
  {
    name: 'trace_mode',
    kind: 'choice',
    def: 'outline',
    choices: ['outline', 'centerline'],
    group: 'centerline',
  },
  {
    name: 'centerline_min_branch_length_px',
    kind: 'num',
    def: 5.0,
    min: 0,
    unit: 'px',
    group: 'centerline',
  },
];

export const SETTING_GROUPS = [
  'binarize',
  'contours',
  'cleanup',
  'pathopt',
  'recognize',
  'scale',
  'color',
  'centerline',
];

export const FIELD_BY_NAME = new Map(SETTING_FIELDS.map((f) => [f.name, f]));

export const SIMPLIFICATION_PROFILES = {
  shape_priority: {
    simplify_epsilon_px: 0.5,
    min_segment_length_px: 0.0,
    collinear_angle_deg: 0.0,
    coord_precision: 3,
  },
  standard: {
    simplify_epsilon_px: 1.5,
    min_segment_length_px: 0.5,
    collinear_angle_deg: 3.0,
    coord_precision: 2,
  },
  file_size_priority: {
    simplify_epsilon_px: 3.0,
    min_segment_length_px: 1.5,
    collinear_angle_deg: 8.0,
    coord_precision: 1,
  },
  machining: {
    simplify_epsilon_px: 1.0,
    min_segment_length_px: 1.0,
    collinear_angle_deg: 5.0,
    coord_precision: 2,
  },
};

// The three trace modes the user picks from, as the settings that select them.
export const TRACE_MODES = {
  outline: { color_mode_enabled: false, trace_mode: 'outline' },
  color: { color_mode_enabled: true, trace_mode: 'outline' },
  centerline: { color_mode_enabled: false, trace_mode: 'centerline' },
};

export function modeOf(settings) {
  if (settings.trace_mode === 'centerline') return 'centerline';
  return settings.color_mode_enabled === true ? 'color' : 'outline';
}

// The groups of settings each mode reads, and the settings of those groups it leaves
// unread: a colour trace cuts no threshold and fills its layers, a centerline trace thins
// the mask instead of outlining it.  The two settings that choose the mode are the mode
// buttons' business and read in none.
const MODE_GROUPS = {
  outline: ['binarize', 'contours', 'cleanup', 'pathopt', 'recognize', 'scale'],
  color: ['binarize', 'contours', 'cleanup', 'pathopt', 'scale', 'color'],
  centerline: ['binarize', 'contours', 'scale', 'centerline'],
};
const MODE_UNREAD = {
  outline: [],
  color: ['threshold', 'invert', 'output_style'],
  centerline: ['min_area_px', 'keep_holes', 'output_style'],
};
const MODE_CHOOSERS = new Set(Object.keys(TRACE_MODES.outline));

// Whether a trace in this mode reads the setting.
export function settingApplies(name, mode) {
  const f = FIELD_BY_NAME.get(name);
  if (!f || MODE_CHOOSERS.has(name)) return false;
  return (MODE_GROUPS[mode] ?? []).includes(f.group) && !(MODE_UNREAD[mode] ?? []).includes(name);
}

export function defaultSettings() {
  const out = {};
  for (const f of SETTING_FIELDS) out[f.name] = f.def;
  return out;
}

// The profile whose four values the settings hold, or '' when none matches.
export function profileOf(settings) {
  for (const [name, values] of Object.entries(SIMPLIFICATION_PROFILES)) {
    if (Object.entries(values).every(([k, v]) => settings[k] === v)) return name;
  }
  return '';
}

export function applyProfile(settings, profile) {
  const values = SIMPLIFICATION_PROFILES[profile];
  if (!values) throw new Error(`Unknown simplification profile: '${profile}'`);
  return { ...settings, ...values };
}

// The problem with one value, as a message key and its details, or null when the value is valid.
export function checkValue(field, value) {
  switch (field.kind) {
    case 'bool':
      return typeof value === 'boolean' ? null : { key: 'trace.err.bool' };
    case 'choice':
      return field.choices.includes(value)
        ? null
        : { key: 'trace.err.choice', vars: { choices: field.choices.join(', ') } };
    case 'color':
      return value === null || (typeof value === 'string' && /^#[0-9a-fA-F]{6}$/.test(value))
        ? null
        : { key: 'trace.err.color' };
    default: {
      if (typeof value !== 'number' || !Number.isFinite(value)) return { key: 'trace.err.number' };
      if (field.kind === 'int' && !Number.isInteger(value)) return { key: 'trace.err.integer' };
      if (field.min !== undefined && value < field.min) {
        return field.max !== undefined
          ? { key: 'trace.err.range', vars: { min: field.min, max: field.max } }
          : { key: 'trace.err.min', vars: { min: field.min } };
      }
      if (field.max !== undefined && value > field.max)
        return { key: 'trace.err.range', vars: { min: field.min, max: field.max } };
      return null;
    }
  }
}

// Every invalid value of the settings: a list of { name, key, vars }.
export function validateSettings(settings) {
  const problems = [];
  for (const f of SETTING_FIELDS) {
    const p = checkValue(f, settings[f.name]);
    if (p) problems.push({ name: f.name, ...p });
  }
  return problems;
}

// Reads what a form field holds into the setting's value; text that is no
// number is kept as text so the check can flag it.
export function parseInput(field, text) {
  if (field.kind === 'bool') return Boolean(text);
  if (field.kind === 'color') return String(text).trim() === '' ? null : String(text).trim();
  if (field.kind === 'choice') {
    const hit = field.choices.find((c) => String(c) === String(text));
    return hit === undefined ? String(text) : hit;
  }
  const s = String(text).trim();
  if (s === '' || !Number.isFinite(Number(s))) return s;
  return Number(s);
}

// The JSON form: all 31 fields in their order, unknown keys dropped, missing ones at their defaults.
export function settingsJson(settings) {
  const out = {};
  for (const f of SETTING_FIELDS) out[f.name] = f.name in settings ? settings[f.name] : f.def;
  return out;
}

// A preset is the settings' JSON form; keys that name no setting are ignored.
// Gives null when the value is not an object naming at least one setting.
export function settingsFromPreset(value) {
  if (!value || typeof value !== 'object' || Array.isArray(value)) return null;
  if (!SETTING_FIELDS.some((f) => f.name in value)) return null;
  const out = defaultSettings();
  for (const f of SETTING_FIELDS) if (f.name in value) out[f.name] = value[f.name];
  return out;
}

// Trace presets among the service's settings files: every file whose JSON is a
// settings object, and every member of a file's "presets" object that is one.
export function presetsFromServer(files) {
  const out = [];
  if (!files || typeof files !== 'object') return out;
  for (const [key, value] of Object.entries(files)) {
    const direct = settingsFromPreset(value);
    if (direct) {
      out.push({ name: key, settings: direct });
      continue;
    }
    const nested = value && typeof value === 'object' ? value.presets : null;
    if (nested && typeof nested === 'object' && !Array.isArray(nested)) {
      for (const [name, v] of Object.entries(nested)) {
        const s = settingsFromPreset(v);
        if (s) out.push({ name: `${key}/${name}`, settings: s });
      }
    }
  }
  return out;
}
