// A trace inserted ready for the laser, in both languages and at two window sizes: each
// output style puts the shapes on its operation layers (cut, engrave filled, both, or the
// centre lines scored), the reference photo follows a typed width and a quarter turn, the
// exported SVG keeps the A4 page with no shape off the sheet, "fit drawing" fits the traced
// shapes and not the photo, and deleting the trace takes the photo with it.
import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import path from 'node:path';
import { journey, binaryDir, entities, shot, until, inPage } from './harness.mjs';
import {
  fileMenu,
  imageMenu,
  sampleImages,
  takeDownload,
  tracesShown,
  traceSettled,
  enterRun,
} from './helpers.mjs';

// [language, width, height, trace mode, output style, sample, layer of each traced entity
// (by whether it is filled) expected]
const RUNS = [
  ['ja', 1024, 640, 'outline', 'stroke', 'shapes_640x480', { Cut: 'none' }],
  ['ja', 1440, 900, 'outline', 'fill', 'shapes_640x480', { Engrave: 'filled' }],
  [
    'en',
    1024,
    640,
    'outline',
    'cut_and_engrave',
    'shapes_640x480',
    { Engrave: 'filled', Cut: 'none' },
  ],
  ['en', 1440, 900, 'centerline', 'fill', 'thin_lines_600x400', { Score: 'none' }],
];

journey('trace_to_laser', async ({ page, dataDir, downloads }) => {
  const samples = sampleImages(binaryDir, path.join(dataDir, 'samples'));
  const panel = page.locator('#trace-panel');
  const traced = () => tracesShown(page);
  const settled = (after) => traceSettled(page, after);
  const setField = async (name, value) => {
    const group = panel.locator(`[data-field="${name}"]`).locator('xpath=ancestor::details');
    if ((await group.getAttribute('open')) === null) await group.locator('summary').click();
    await panel.locator(`[data-set="${name}"]`).selectOption(value);
  };
  const selectionBox = inPage(() => {
    const sel = window.quorlin.editor.doc.entities.filter((e) =>
      window.quorlin.editor.selection.has(e),
    );
    return [...document.querySelectorAll('#place-form input[type=number]')]
      .slice(0, 4)
      .map((i) => Number(i.value))
      .concat(sel.length);
  });
  // The panel shows the box to 0.01 mm or so: close to a ten-thousandth.
  const near = (a, b) => Math.abs(a - b) <= 1e-4 * Math.max(1, Math.abs(b));

  for (const [lang, width, height, mode, style, sample, expected] of RUNS) {
    const run = `${lang}_${width}_${style}_${mode}`;
    await enterRun(page, lang, width, height);

    // Trace the sample in the run's mode and style, and insert it on the laser layers.
    const chooser = page.waitForEvent('filechooser');
    await imageMenu(page, 'traceImage');
    await panel.locator(`[data-mode="${mode}"]`).click();
    if (mode === 'outline') await setField('output_style', style);
    const before = await traced();
    await panel.locator('[data-act="open"]').click();
    await (await chooser).setFiles(path.join(samples, `${sample}.png`));
    await settled(before);
    await until(page, () => panel.locator('[data-act="placement"]').inputValue(), 'operations');
    await shot(page, `trace_to_laser_${run}_panel`);
    await panel.locator('[data-act="insert"]').click();
    await until(page, () => panel.isHidden(), true);
    const ents = await until(page, entities, (list) => list.length > 1, {
      message: `${run}: the trace inserted`,
    });
    const [photo, ...shapes] = ents;
    assert.deepEqual([photo.type, photo.layer], ['image', 'image_reference_layer'], run);
    const found = {};
    for (const e of shapes) {
      const filled = e.fill && e.fill !== 'none' ? 'filled' : 'none';
      // A layer holds one kind: every engraved shape that is no hole is filled.
      if (!(e.layer in found) || filled === 'filled') found[e.layer] = filled;
    }
    assert.deepEqual(found, expected, `${run}: layers and fills of the traced shapes`);
    const doc = await page.evaluate(() => window.quorlin.editor.doc);
    const colourOf = (id) => doc.layers.find((l) => l.id === id).color;
    for (const e of shapes) assert.equal(e.color, colourOf(e.layer), `${run}: ${e.id} by layer`);
    assert.ok(!doc.layers.some((l) => /^image_trace(_centerline)?_layer$/.test(l.id)), run);
    assert.ok(
      ents.every((e) => e.groupId && e.groupId === photo.groupId),
      `${run}: one group`,
    );
    if (style === 'cut_and_engrave') {
      const cut = shapes.filter((e) => e.layer === 'Cut');
      assert.ok(cut.length >= 1 && cut.length < shapes.length / 2, `${run}: ${cut.length} cut`);
    }

    // "Fit drawing" fits the traced shapes; the photo, which is not printed, does not count.
    const [x0, y0, w0, h0, count] = await until(page, selectionBox, (b) => b[4] === shapes.length);
    assert.equal(count, shapes.length);
    await page.evaluate(() => document.querySelector('[data-cmd="fitDrawing"]').click());
    await until(
      page,
      inPage(
        ([w, h]) => {
          const r = document.getElementById('canvas').getBoundingClientRect();
          const fit = Math.min((r.width - 96) / w, (r.height - 96) / h);
          return Math.abs(window.quorlin.view.s - fit) / fit;
        },
        [w0, h0],
      ),
      (d) => d < 1e-4,
      { message: `${run}: the view fits the traced shapes` },
    );

    // A typed width of 80 mm scales the photo with the shapes, about the same corner.
    await page.fill('#place-form input[name=pw]', '80');
    await page.press('#place-form input[name=pw]', 'Enter');
    const k = 80 / w0;
    await until(page, selectionBox, (b) => near(b[2], 80) && near(b[0], x0) && near(b[1], y0), {
      message: `${run}: the trace 80 mm wide`,
    });
    const moved = await until(page, entities, (list) => near(list[0].width, photo.width * k), {
      message: `${run}: the photo follows the typed width`,
    });
    assert.ok(near(moved[0].height, photo.height * k), run);
    assert.ok(near(moved[0].x, x0 + (photo.x - x0) * k), run);
    assert.ok(near(moved[0].y, y0 + (photo.y - y0) * k), run);
    await shot(page, `trace_to_laser_${run}_80mm`);

    // The export dialog sees nothing off the sheet, and the SVG keeps the A4 page.
    await fileMenu(page, 'exportSvg');
    await page.waitForSelector('.modal .export-outside', { state: 'attached' });
    await until(page, () => page.locator('.modal .export-outside').isHidden(), true);
    await shot(page, `trace_to_laser_${run}_export`);
    const { file } = await takeDownload(page, downloads, () =>
      page.click('.modal footer button.primary'),
    );
    const svg = readFileSync(file, 'utf8');
    assert.match(svg, /<svg [^>]*width="297(\.0)?mm" height="210(\.0)?mm"/, `${run}: A4 page`);
    assert.ok(!svg.includes('<image'), `${run}: the photo is not exported`);

    // Turned a quarter right from the Arrange menu, the photo turns with the shapes about
    // the middle of their box.
    const [bx, by, bw, bh] = await selectionBox(page);
    const [cx, cy] = [bx + bw / 2, by + bh / 2];
    const [px, py] = [moved[0].x + moved[0].width / 2, moved[0].y + moved[0].height / 2];
    await page.click('#arrange-menu .menu-button');
    await page.click('.menu.open [data-cmd="rotateRight"]');
    const turned = await until(page, entities, (list) => list[0].rotation === 90, {
      message: `${run}: the photo turns with the trace`,
    });
    assert.ok(near(turned[0].x + turned[0].width / 2, cx - (py - cy)), run);
    assert.ok(near(turned[0].y + turned[0].height / 2, cy + (px - cx)), run);
    assert.ok(near(turned[0].width, moved[0].width), run);
    await shot(page, `trace_to_laser_${run}_turned`);

    // Deleting the trace deletes its photo too.
    await page.click('#canvas', { position: { x: 3, y: 3 } });
    await page.keyboard.press('Control+a');
    await until(page, selectionBox, (b) => b[4] === shapes.length);
    await page.keyboard.press('Delete');
    await until(page, async () => (await entities(page)).length, 0, {
      message: `${run}: the photo goes with the trace`,
    });
  }
});
