// The machine form and the test grid form: what they show is what they send back.
import { test } from 'node:test';
import assert from 'node:assert/strict';

globalThis.document = {
  documentElement: {},
  querySelectorAll: () => [],
  getElementById: () => null,
  addEventListener: () => {},
  title: '',
};
const { machineFormHtml, machineFromForm, MACHINE_NUMBERS, ORIGINS } =
  await import('../../../frontend/js/panels/machine_form.js');
const { testGridFormHtml, testGridRequest } =
  await import('../../../frontend/js/panels/test_grid_form.js');

// A form stand-in: the named fields of the markup with the values it shows.
function formOf(html) {
  const elements = {};
  for (const m of html.matchAll(/<input name="([^"]+)"[^>]*?value="([^"]*)"/g))
    elements[m[1]] = { value: m[2] };
  for (const m of html.matchAll(/<input type="checkbox" name="([^"]+)"([^>]*)>/g))
    elements[m[1]] = { checked: / checked/.test(m[2]) };
  for (const m of html.matchAll(/<select name="([^"]+)">(.*?)<\/select>/gs)) {
    const chosen =
      /<option value="([^"]+)" selected>/.exec(m[2]) ?? /<option value="([^"]+)"/.exec(m[2]);
    elements[m[1]] = { value: chosen[1] };
  }
  return { elements };
}

test('the machine form sends back every field it shows, unchanged', () => {
  const machine = {
    s_max: 255,
    accel_mm_s2: 800,
    max_rate_mm_min: 5000,
    junction_deviation_mm: 0.02,
    arcs: false,
    laser_mode: 'M3',
    bed_width_mm: 300,
    bed_height_mm: 200,
    origin: 'rear-right',
  };
  const back = machineFromForm(formOf(machineFormHtml(machine)));
  assert.deepEqual(back, machine);
  assert.equal(MACHINE_NUMBERS.length + 3, Object.keys(machine).length);
  for (const origin of ORIGINS) {
    assert.equal(machineFromForm(formOf(machineFormHtml({ ...machine, origin }))).origin, origin);
  }
  assert.equal(machineFromForm(formOf(machineFormHtml({ ...machine, arcs: true }))).arcs, true);
});

test('the test grid form sends its ranges, sizes and mode as the route reads them', () => {
  const values = {
    speeds: { first: 600, last: 2400, count: 4 },
    powers: { first: 10, last: 90, count: 3 },
    square_mm: 8,
    gap_mm: 2,
    mode: 'line',
  };
  assert.deepEqual(testGridRequest(formOf(testGridFormHtml(values))), values);
  assert.equal(testGridRequest(formOf(testGridFormHtml())).mode, 'fill');
});
