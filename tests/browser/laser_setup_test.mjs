// Setting up a laser job before the first burn: the machine the program is written for, kept
// by the service and used by the next export; then a power/speed test grid made from the File
// menu, opened as a drawing whose squares and scored labels all reach the program.
import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import { journey, clickAt, shot, until, inPage } from './harness.mjs';
import { fileMenu, takeDownload } from './helpers.mjs';

journey('laser_setup', async ({ page, base, token, downloads }) => {
  // A plate on Cut: a laser layer takes part with the default settings (50 % power).
  await page.click('#layers li[data-id="Cut"] .name');
  await page.click('#toolbar [data-tool="rect"]');
  await clickAt(page, 30, 30);
  await clickAt(page, 80, 70);
  await page.keyboard.press('Escape');

  // "Machine…" in the export dialog: a 255-step diode laser with its origin at the rear left.
  await fileMenu(page, 'exportGcode');
  await page.waitForSelector('.modal svg.gcode-preview');
  await page.click('.modal footer button:has-text("加工機")');
  await page.waitForSelector('.modal input[name=s_max]');
  await until(page, () => page.inputValue('.modal input[name=s_max]'), '1000');
  await page.fill('.modal input[name=s_max]', '255');
  await page.selectOption('.modal select[name=origin]', 'rear-left');
  await shot(page, 'laser-setup-machine');
  await page.click('.modal footer button.primary');
  // The export dialog comes back with the program for that machine.
  await page.waitForSelector('.modal svg.gcode-preview');
  const kept = await (
    await fetch(`${base}/api/machine`, { headers: { 'X-Quorlin-Token': token } })
  ).json();
  assert.equal(kept.s_max, 255);
  assert.equal(kept.origin, 'rear-left');
  const { file } = await takeDownload(page, downloads, () =>
    page.click('.modal footer button.primary'),
  );
  const program = readFileSync(file, 'utf8');
  // Half of the machine's own full power (127.5), not of the default machine's 1000.
  assert.ok(program.includes(' S127.5'), 'half power of a 255-step laser');
  assert.ok(!program.includes(' S500.0'), 'nothing at the default machine power');

  // The test grid: 3 speeds x 2 powers, lines, as a new drawing.
  await fileMenu(page, 'testGrid');
  await page.waitForSelector('.modal input[name=speeds_first]');
  await page.fill('.modal input[name=speeds_first]', '600');
  await page.fill('.modal input[name=speeds_last]', '1800');
  await page.fill('.modal input[name=speeds_count]', '3');
  await page.fill('.modal input[name=powers_first]', '30');
  await page.fill('.modal input[name=powers_last]', '90');
  await page.fill('.modal input[name=powers_count]', '2');
  await page.selectOption('.modal select[name=mode]', 'line');
  await page.click('.modal footer button.primary');
  // The plate is unsaved: the editor asks before it gives way.
  await page.waitForSelector('.modal footer button.danger');
  await page.click('.modal footer button.danger');
  await until(
    page,
    inPage(() => {
      const d = window.quorlin.editor.doc;
      return [
        d.layers.filter((l) => /^grid_\d\d_\d\d$/.test(l.id)).length,
        d.entities.filter((e) => e.type === 'rect').length,
        d.entities.filter((e) => e.type === 'text').length,
      ];
    }),
    [6, 6, 5],
  );
  await shot(page, 'laser-setup-test-grid');
  // Every square and the labels are operations of the program: 6 + 1 rows and the total.
  await fileMenu(page, 'exportGcode');
  await page.waitForSelector('.modal .gcode-estimate');
  await until(page, () => page.$$eval('.modal .gcode-estimate tbody tr', (rows) => rows.length), 8);
  await shot(page, 'laser-setup-test-grid-estimate');
});
