// A layer's laser settings (its `operationSettings` member) as the page edits them: which
// fields there are, how a form's texts become the stored object, and what a material preset
// gives an operation.  Only the fields the user fills in are stored; the service supplies its
// defaults for the rest, so no default is written twice.
export const SETTINGS_KEY = 'operationSettings';

// The fields in the order the form shows them; kind says how the text is read.
export const SETTING_FIELDS = [
  { key: 'mode', kind: 'mode', label: 'opset.mode' },
  { key: 'speed_mm_min', kind: 'number', label: 'opset.speed' },
  { key: 'power_pct', kind: 'number', label: 'opset.power' },
  { key: 'passes', kind: 'integer', label: 'opset.passes' },
  { key: 'air_assist', kind: 'bool', label: 'opset.air' },
  { key: 'fill_interval_mm', kind: 'number', label: 'opset.interval', fill: true },
  { key: 'fill_angle_deg', kind: 'number', label: 'opset.angle', fill: true },
  { key: 'overscan_mm', kind: 'overscan', label: 'opset.overscan', fill: true },
  { key: 'tabs.width_mm', kind: 'number', label: 'opset.tabWidth', line: true },
  { key: 'tabs.every_mm', kind: 'number', label: 'opset.tabEvery', line: true },
  { key: 'lead_in_mm', kind: 'number', label: 'opset.leadIn', line: true },
];

// The mode a layer of this kind burns its shapes with when its settings name none.
export function modeForOperation(op) {
  return op === 'engrave' ? 'fill' : 'line';
}

// The value of a field in stored settings ('' when unset).
export function fieldValue(settings, key) {
  const [head, tail] = key.split('.');
  const v = tail ? settings?.[head]?.[tail] : settings?.[head];
  return v === undefined || v === null ? '' : v;
}

// The stored object from the form's texts (values[key] as typed; booleans as true/false).
// Empty texts are left out; a text that is no number is left out too, so the service's
// default stands rather than a guess.  Nothing typed gives {} (the layer keeps no settings).
export function settingsFromValues(values, op) {
  const out = {};
  for (const f of SETTING_FIELDS) {
    const raw = values[f.key];
    let v;
    if (f.kind === 'mode') v = raw === 'fill' || raw === 'line' ? raw : modeForOperation(op);
    else if (f.kind === 'bool') v = raw === true ? true : undefined;
    else if (raw === undefined || String(raw).trim() === '') v = undefined;
    else if (f.kind === 'overscan' && String(raw).trim() === 'auto') v = 'auto';
    else {
      const n = Number(String(raw).trim());
      v = Number.isFinite(n) && (f.kind !== 'integer' || Number.isInteger(n)) ? n : undefined;
    }
    if (v === undefined) continue;
    const [head, tail] = f.key.split('.');
    if (tail) out[head] = { ...(out[head] ?? {}), [tail]: v };
    else out[head] = v;
  }
  // A tab width alone would be refused by the service: tabs need both numbers.
  if (out.tabs && !(out.tabs.width_mm > 0 && out.tabs.every_mm > 0)) delete out.tabs;
  // Nothing typed and the kind's own mode: the layer needs no settings of its own.
  if (Object.keys(out).length === 1 && out.mode === modeForOperation(op)) return {};
  return out;
}

// What a preset gives a layer of this operation kind, or null when it sets none.
export function presetSettings(preset, op) {
  const settings = preset?.operations?.[op];
  return settings ? structuredClone(settings) : null;
}

// Minutes and seconds of an estimate: "1:05", "12:00", "1:02:03".
export function durationText(seconds) {
  const s = Math.max(0, Math.round(Number(seconds) || 0));
  const h = Math.floor(s / 3600),
    m = Math.floor((s % 3600) / 60),
    r = s % 60;
  const two = (n) => String(n).padStart(2, '0');
  return h > 0 ? `${h}:${two(m)}:${two(r)}` : `${m}:${two(r)}`;
}
