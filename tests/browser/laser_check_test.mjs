// Laser preparation in the editor: a drawing with loose lines and a line drawn twice, two
// rectangles united from the Path menu and a traced logo; the Laser check panel shows open
// ends and duplicates, previews and applies a kerf offset, fixes everything in one undo step
// with the travel drawn; the export dialog warns and fixes before the DXF is written.
import assert from 'node:assert/strict';
import path from 'node:path';
import { journey, binaryDir, clickAt, entities, shot, until, inPage } from './harness.mjs';
import { dxfSummary, imageMenu, sampleImages, takeDownload, fileMenu } from './helpers.mjs';

journey('laser_check', async ({ page, dataDir, downloads }) => {
  const tool = (name) => page.click(`#toolbar [data-tool="${name}"]`);
  const pathMenu = async (cmd) => {
    await page.click('#path-menu .menu-button');
    await page.click(`.menu.open [data-cmd="${cmd}"]`);
  };
  const line = async (a, b) => {
    await clickAt(page, ...a);
    await clickAt(page, ...b);
  };
  const report = () => page.evaluate(() => window.quorlinLaser.state.report);
  // Waits until the panel's latest check satisfies the test (run in the page).
  const checked = (test, arg) =>
    page.waitForFunction(
      ([src, a]) => {
        const r = window.quorlinLaser.state.report;
        return r && new Function('r', 'a', `return ${src}`)(r, a);
      },
      [test, arg],
    );

  // A square of four separate lines on the grid, its top edge drawn a second time.
  await tool('line');
  await line([20, 20], [60, 20]);
  await line([60, 20], [60, 60]);
  await line([60, 60], [20, 60]);
  await line([20, 60], [20, 20]);
  await line([20, 20], [60, 20]);
  // Two overlapping rectangles, united from the Path menu.
  await tool('rect');
  await clickAt(page, 100, 20);
  await clickAt(page, 140, 60);
  await clickAt(page, 120, 40);
  await clickAt(page, 160, 80);
  await tool('select');
  await clickAt(page, 100, 30);
  await page.keyboard.down('Shift');
  await clickAt(page, 160, 70);
  await page.keyboard.up('Shift');
  await until(
    page,
    inPage(() => window.quorlin.editor.selection.size),
    2,
  );
  await pathMenu('pathUnion');
  await page.waitForFunction(() => window.quorlin.editor.doc.entities.length === 6);
  let ents = await entities(page);
  const union = ents.find((e) => e.type === 'polyline');
  assert.equal(union.points.length, 9, 'an L-shaped outline of eight corners, closed');
  assert.deepEqual(union.points[0], union.points[8]);
  assert.equal(ents.filter((e) => e.type === 'rect').length, 0);

  // The traced logo.
  const samples = sampleImages(binaryDir, path.join(dataDir, 'samples'));
  const chooser = page.waitForEvent('filechooser');
  await imageMenu(page, 'traceImage');
  await (await chooser).setFiles(path.join(samples, 'shapes_640x480.png'));
  await page.waitForFunction(
    () =>
      Number(document.querySelector('#trace-panel').dataset.traced ?? 0) > 0 &&
      document.querySelector('#trace-panel [data-out="busy"]').hidden,
  );
  // The trace's own layers, as traced.
  await page.locator('#trace-panel [data-act="placement"]').selectOption('traced');
  await page.locator('#trace-panel [data-act="insert"]').click();
  await page.waitForFunction(() => document.querySelector('#trace-panel').hidden);
  const traced = (await entities(page)).filter((e) => e.layer === 'image_trace_layer').length;
  assert.ok(traced > 3, `traced ${traced} shapes`);
  await page.click('.quick [data-cmd="fitDrawing"]');

  // The check: the repeated edge is a duplicate, the four lines of the square stay open
  // (eight red ends).
  await pathMenu('laserCheck');
  await checked('r.open_paths === 4');
  let r = await report();
  assert.equal(r.duplicate_parts.length, 1);
  assert.equal(r.duplicates_removed_mm, 40.0);
  await until(page, () => page.locator('#laser-overlay .laser-open-end').count(), 8);
  await until(page, () => page.locator('#laser-overlay .laser-duplicate').count(), 1);
  await until(page, () => page.locator('#laser-panel [data-out="open"]').textContent(), '4');
  await shot(page, 'laser-check-found');

  // Kerf preview, then applied: the united outline grows by half the width on each side.
  await page.locator('#laser-panel [data-set="kerf_mm"]').fill('1');
  await page.locator('#laser-panel [data-act="kerf-preview"]').click();
  await page.waitForFunction(
    () => document.querySelectorAll('#laser-overlay .laser-preview').length > 0,
  );
  await until(page, async () => (await entities(page)).length, ents.length + traced + 1, {
    message: 'a preview changes nothing',
  });
  await shot(page, 'laser-check-kerf-preview');
  await page.locator('#laser-panel [data-act="kerf-apply"]').click();
  await page.waitForFunction((id) => {
    const e = window.quorlin.editor.doc.entities.find((x) => x.id === id);
    return e && e.points.some((p) => p[0] === 99.5);
  }, union.id);
  await page.keyboard.press('Control+z');
  await page.waitForFunction(
    (id) =>
      window.quorlin.editor.doc.entities.find((x) => x.id === id).points.some((p) => p[0] === 100),
    union.id,
  );

  // A join distance of 0 is taken as typed (joining off): Fix all only removes the repeat.
  await page.locator('#laser-panel [data-set="join_mm"]').fill('0');
  await page.locator('#laser-panel [data-act="fix-all"]').click();
  await checked('r.duplicate_parts.length === 0');
  await until(page, async () => (await entities(page)).filter((e) => e.type === 'line').length, 4, {
    message: 'lines left unjoined',
  });
  await page.keyboard.press('Control+z');
  await until(page, async () => (await entities(page)).filter((e) => e.type === 'line').length, 5);
  await page.locator('#laser-panel [data-set="join_mm"]').fill('0.05');

  // Fix all: one closed square, nothing open, nothing doubled, travel drawn.
  await page.locator('#laser-panel [data-act="fix-all"]').click();
  await checked('r.open_paths === 0 && r.duplicate_parts.length === 0');
  ents = await entities(page);
  const square = ents.filter((e) => e.layer === 'layer_01' && e.id !== union.id);
  assert.equal(square.length, 1);
  assert.equal(square[0].type, 'polyline');
  assert.equal(square[0].points.length, 5);
  await until(
    page,
    () => page.locator('#laser-overlay .laser-travel').count(),
    (n) => n > 0,
    { message: 'travel drawn' },
  );
  await until(
    page,
    () => page.locator('#laser-panel [data-out="travel"]').textContent(),
    (t) => /→/.test(t),
  );
  await shot(page, 'laser-check-fixed');
  // One undo step brings the five lines back.
  await page.keyboard.press('Control+z');
  await checked('r.open_paths === 4');
  await until(page, async () => (await entities(page)).filter((e) => e.type === 'line').length, 5);
  // Fix all also puts the cuts in order: ordering its result again shortens no travel.
  await page.locator('#laser-panel [data-act="fix-all"]').click();
  await checked('r.open_paths === 0');
  await page.evaluate(() => {
    window.quorlinLaser.state.travelChange = null;
  });
  await page.locator('#laser-panel [data-act="order"]').click();
  const reordered = await until(
    page,
    () => page.evaluate(() => window.quorlinLaser.state.travelChange),
    (c) => c !== null,
    { message: 'ordered again' },
  );
  assert.equal(reordered.after, reordered.before, 'Fix all left the cuts out of order');
  // Back to the five loose lines, one undo step at a time.
  await until(
    page,
    async () => {
      const lines = (await entities(page)).filter((e) => e.type === 'line').length;
      if (lines !== 5) await page.keyboard.press('Control+z');
      return lines;
    },
    5,
  );
  await checked('r.open_paths === 4');
  // Both languages.
  const text = (selector) => () => page.locator(selector).textContent();
  await page.click('button.lang[data-cmd="language"]');
  await until(page, text('#laser-panel header span'), 'Laser check');
  await until(page, text('#laser-panel [data-act="fix-all"]'), 'Fix all');
  await until(page, text('#path-menu .menu-button'), 'Path');
  await until(page, text('#laser-panel [data-out="open"]'), '4');
  await page.click('button.lang[data-cmd="language"]');
  await until(page, text('#laser-panel header span'), 'レーザーチェック');
  await page.locator('#laser-panel [data-act="close"]').click();
  await until(page, () => page.locator('#laser-overlay *').count(), 0);

  // The export dialog warns and fixes; the DXF written has the closed square.
  await fileMenu(page, 'exportDxf');
  const warning = page.locator('.modal .laser-warning');
  await warning.locator('[data-act="laser-fix"]').waitFor();
  await until(
    page,
    () => warning.textContent(),
    (t) => /開いたパス 4 本、重複 1 箇所/.test(t),
  );
  await shot(page, 'laser-export-warning');
  await warning.locator('[data-act="laser-fix"]').click();
  await page.waitForFunction(() => document.querySelector('.modal .laser-warning.clean'));
  const dxf = await takeDownload(page, downloads, () => page.click('.modal footer button.primary'));
  const summary = dxfSummary(dxf.file);
  assert.equal(summary.errors, 0);
  assert.equal(summary.counts.LINE ?? 0, 0, 'no loose lines left');
  assert.ok(summary.counts.LWPOLYLINE >= traced + 2);
});
