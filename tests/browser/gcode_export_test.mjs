// From drawing to laser program, as a user does it: a plate on Cut and a patch with a stray
// open stroke on Engrave, a material preset picked for Cut and fill settings typed for
// Engrave, then "Export G-code…": the preview (burns in layer colours, travel dashed, fill
// lines), the estimate per operation and in all, the open-path warning, and the file.
import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import { journey, clickAt, entities, shot, until } from './harness.mjs';
import { fileMenu, takeDownload } from './helpers.mjs';

journey('gcode_export', async ({ page, downloads }) => {
  const tool = (name) => page.click(`#toolbar [data-tool="${name}"]`);
  const row = (id) => page.locator(`#layers li[data-id="${id}"]`);
  const layer = (id) =>
    page.evaluate((id) => window.quorlin.editor.doc.layers.find((l) => l.id === id), id);

  await row('Cut').locator('.name').click();
  await tool('rect');
  await clickAt(page, 30, 30);
  await clickAt(page, 110, 90);
  await row('Engrave').locator('.name').click();
  await tool('rect');
  await clickAt(page, 50, 50);
  await clickAt(page, 70, 60);
  await tool('line');
  await clickAt(page, 130, 30);
  await clickAt(page, 150, 40);
  await page.keyboard.press('Escape');
  await page.keyboard.press('Escape');
  await until(page, async () => (await entities(page)).map((e) => e.layer), [
    'Cut',
    'Engrave',
    'Engrave',
  ]);

  // Cut: a preset fills the fields, which the layer keeps.
  await row('Cut').locator('.swatch').click();
  await page.waitForSelector('.modal select[name="opset:preset"] option[value="plywood-3mm"]', {
    state: 'attached',
  });
  await page.selectOption('.modal select[name="opset:preset"]', 'plywood-3mm');
  await until(page, () => page.inputValue('.modal input[name="opset:speed_mm_min"]'), '300');
  await until(page, () => page.isChecked('.modal input[name="opset:air_assist"]'), true);
  await until(
    page,
    () => page.locator('.modal input[name="opset:fill_interval_mm"]').isVisible(),
    false,
  );
  await page.click('.modal footer button.primary');
  await until(page, async () => {
    const cut = await layer('Cut');
    return [
      cut.operationSettings.mode,
      cut.operationSettings.speed_mm_min,
      cut.operationSettings.power_pct,
      cut.operationSettings.passes,
    ];
  }, ['line', 300, 100, 2]);

  // Engrave: fill by its kind; speed, power and interval typed.
  await row('Engrave').locator('.swatch').click();
  await until(page, () => page.inputValue('.modal select[name="opset:mode"]'), 'fill');
  await page.fill('.modal input[name="opset:speed_mm_min"]', '3000');
  await page.fill('.modal input[name="opset:power_pct"]', '20');
  await page.fill('.modal input[name="opset:fill_interval_mm"]', '0.5');
  await page.click('.modal footer button.primary');
  await until(page, async () => (await layer('Engrave')).operationSettings, {
    mode: 'fill',
    speed_mm_min: 3000,
    power_pct: 20,
    fill_interval_mm: 0.5,
  });

  // The export dialog: preview, estimate, warning.
  await fileMenu(page, 'exportGcode');
  await page.waitForSelector('.modal svg.gcode-preview');
  const counts = await page.evaluate(() => ({
    burns: [...document.querySelectorAll('.modal .gcode-burn:not(.gcode-fill)')].map(
      (el) => el.points.numberOfItems,
    ),
    fills: document.querySelectorAll('.modal .gcode-fill').length,
    travel: document.querySelectorAll('.modal .gcode-travel').length,
    cutColour: document
      .querySelector('.modal .gcode-burn:not(.gcode-fill)')
      ?.getAttribute('stroke'),
    dashed: document.querySelector('.modal .gcode-travel')?.getAttribute('stroke-dasharray'),
    rows: [...document.querySelectorAll('.modal .gcode-estimate tbody tr')].map((tr) =>
      [...tr.cells].map((c) => c.textContent),
    ),
    warning: document.querySelector('.modal .gcode-open')?.textContent,
  }));
  // The rectangle twice around without a stop: one run of 1 + 2 x 4 points.
  assert.deepEqual(counts.burns, [9]);
  assert.ok(counts.fills >= 10, `fill lines drawn: ${counts.fills}`);
  assert.ok(counts.travel >= 1);
  assert.equal(counts.cutColour, '#ff0000');
  assert.equal(counts.dashed, '4 3');
  assert.equal(counts.rows.length, 3);
  assert.deepEqual(
    counts.rows.map((r) => r[0]),
    ['彫刻', 'カット', '合計'],
  );
  for (const r of counts.rows) assert.match(r[2], /^\d+:\d\d$/);
  assert.match(counts.warning, /1/);
  await shot(page, 'gcode-export-1-preview');

  const { file } = await takeDownload(page, downloads, () =>
    page.click('.modal footer button.primary'),
  );
  const program = readFileSync(file, 'utf8');
  assert.match(program, /^; .*\n/);
  assert.ok(program.includes(' S1000.0 F300.0'), 'the cut at its preset power and speed');
  assert.ok(program.includes(' S200.0'), 'the fill at 20 %');
  assert.ok(program.includes('\nM8\n') && program.includes('\nM9\n'), 'air assist around the cut');
  assert.ok(program.endsWith('M5\n'));
  assert.ok(program.indexOf('operation 1: 彫刻') < program.indexOf('operation 2: カット'));
});
