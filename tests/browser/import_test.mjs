// Importing SVG and DXF drawings through the File menu, opened as new drawings:
// the reply's document replaces the open one and its message is shown.  (Adding
// to the open drawing is the import_place journey.)
import assert from 'node:assert/strict';
import { readFileSync, writeFileSync } from 'node:fs';
import path from 'node:path';
import { journey, entities, shot, lastToast, clickAt, until, inPage } from './harness.mjs';
import { fileMenu } from './helpers.mjs';

const SVG_FIXTURE = `<svg xmlns="http://www.w3.org/2000/svg" width="200" height="100" viewBox="0 0 200 100">
<rect x="10" y="10" width="50" height="30" stroke="#ff0000" />
<circle cx="100" cy="50" r="20" />
<path d="M 120 10 L 180 10 L 180 40" />
</svg>`;

const DXF_FIXTURE = [
  '0',
  'SECTION',
  '2',
  'ENTITIES',
  '0',
  'LINE',
  '8',
  'CUT',
  '10',
  '0',
  '20',
  '0',
  '30',
  '0',
  '11',
  '50',
  '21',
  '0',
  '31',
  '0',
  '0',
  'CIRCLE',
  '8',
  'CUT',
  '10',
  '25',
  '20',
  '25',
  '30',
  '0',
  '40',
  '10',
  '0',
  'ENDSEC',
  '0',
  'EOF',
  '',
].join('\n');

journey(
  'import',
  async ({ page, downloads, dataDir }) => {
    // An SVG asks for its geometry first: the real size (checked) or as drawn; asNew then chooses
    // "Open as new drawing" in the dialog that follows the upload.
    const importFile = async (name, text, { svgGeometry = 'exact', asNew = true } = {}) => {
      const file = path.join(downloads, name);
      writeFileSync(file, text);
      const chooser = page.waitForEvent('filechooser');
      await fileMenu(page, 'import');
      await (await chooser).setFiles(file);
      if (name.endsWith('.svg')) {
        await page.check(`.modal input[name="svg_geometry"][value="${svgGeometry}"]`);
        await page.click('.modal footer button.primary');
      }
      if (asNew) await page.click('.modal:has(.import-choice) footer button[data-i="1"]');
    };

    // Unsaved work is guarded before an import replaces it.
    await page.click('#toolbar [data-tool="circle"]');
    await clickAt(page, 20, 20);
    await clickAt(page, 25, 20);
    await page.keyboard.press('Escape');
    await importFile('part.svg', SVG_FIXTURE);
    await page.click('.modal footer button:not(.primary)');
    await page.waitForSelector('.modal', { state: 'detached' });
    await until(page, async () => (await entities(page)).length, 1);
    await fileMenu(page, 'new');
    await page.click('.modal footer button.primary');

    // SVG: shapes become entities on the first layer; the reply's message is shown.
    await importFile('part.svg', SVG_FIXTURE);
    await page.waitForFunction(
      () => document.getElementById('file-name').textContent === 'part.tresk',
    );
    await until(page, lastToast, (t) => t.trim().length > 0, { message: 'a notice with text' });
    let ents;
    await until(page, async () => (ents = await entities(page)).map((e) => e.type), [
      'rect',
      'circle',
      'polyline',
    ]);
    assert.ok(ents.every((e) => e.layer === 'layer_01'));
    assert.equal(ents[0].color, '#ff0000');
    await until(page, () => page.locator('#entities > g').count(), 3);
    await until(page, () => page.isVisible('#dirty-mark'), false);
    // Real size: 200 px wide at 96 px to the inch.
    assert.ok(Math.abs(Number(ents[0].x) - (10 * 25.4) / 96) < 1e-9, `rect x ${ents[0].x}`);
    const paperWidth = await page.evaluate(() => window.quorlin.editor.doc.paper.width);
    assert.ok(Math.abs(paperWidth - (200 * 25.4) / 96) < 1e-9, `paper ${paperWidth}`);
    await shot(page, 'imported-svg');

    // As drawn: user units taken as millimetres, the choice is kept for the next SVG.
    await importFile('drawn.svg', SVG_FIXTURE, { svgGeometry: 'user_units' });
    await page.waitForFunction(
      () => document.getElementById('file-name').textContent === 'drawn.tresk',
    );
    await until(page, async () => Number((ents = await entities(page))[0].x), 10);
    await until(
      page,
      inPage(() => window.quorlin.editor.doc.paper.width),
      200,
    );
    const chooser = page.waitForEvent('filechooser');
    await fileMenu(page, 'import');
    await (await chooser).setFiles(path.join(downloads, 'drawn.svg'));
    await until(
      page,
      () => page.isChecked('.modal input[name="svg_geometry"][value="user_units"]'),
      true,
    );
    await page.click('.modal footer button:not(.primary)');

    // DXF: the DXF layer becomes a document layer named after it.
    await importFile('plate.dxf', DXF_FIXTURE);
    await page.waitForFunction(
      () => document.getElementById('file-name').textContent === 'plate.tresk',
    );
    await until(page, async () => (ents = await entities(page)).map((e) => e.type).sort(), [
      'circle',
      'line',
    ]);
    const circle = ents.find((e) => e.type === 'circle');
    assert.equal(Number(circle.r), 10);
    const layerName = await page.evaluate(
      (id) => window.quorlin.editor.doc.layers.find((l) => l.id === id)?.name,
      circle.layer,
    );
    assert.equal(layerName, 'CUT');
    // Without $INSUNITS the drawing is in millimetres; the summary says so and brings the same
    // file in again as inches with one click.
    const unitToast = page.locator('#toasts .toast.dxf-units').last();
    await until(
      page,
      () => unitToast.textContent(),
      (t) => /mm/.test(t),
    );
    await unitToast.locator('button[data-unit="in"]').click();
    await page.click('.modal:has(.import-choice) footer button[data-i="1"]');
    await page.waitForFunction(() =>
      window.quorlin.editor.doc.entities.some((e) => e.type === 'circle' && Number(e.r) > 200),
    );
    assert.equal(Number((await entities(page)).find((e) => e.type === 'circle').r), 254);
    await until(
      page,
      () => page.locator('#toasts .toast.dxf-units').last().textContent(),
      (t) => /in/.test(t),
    );
    await shot(page, 'imported-dxf');

    // A .tresk file opens completed, and keys the editor doesn't know survive a save.
    const tresk = {
      layers: [],
      entities: [
        { id: 'x_1', type: 'circle', cx: 5, cy: 5, r: 3, layer: 'layer_02', maker: 'cam' },
      ],
      job: { material: 'acrylic' },
    };
    await importFile('kept.tresk', JSON.stringify(tresk));
    await page.waitForFunction(
      () => document.getElementById('file-name').textContent === 'kept.tresk',
    );
    await until(page, () => page.locator('#layers li').count(), 12);
    await fileMenu(page, 'save');
    await page.click('.modal footer button.primary');
    await page.waitForFunction(
      () => !window.quorlin.editor.dirty && window.quorlin.editor.currentPath,
    );
    const saved = JSON.parse(readFileSync(path.join(dataDir, 'projects', 'kept.tresk'), 'utf8'));
    assert.deepEqual(saved.job, { material: 'acrylic' });
    assert.deepEqual(saved.entities, tresk.entities);
    assert.equal(saved.layers.length, 12);
    await importFile('plate.dxf', DXF_FIXTURE);

    // A file the service can't read is reported with the route's reason.
    await importFile('broken.svg', '<svg><rect', { asNew: false });
    await page.waitForFunction(() =>
      [...document.querySelectorAll('#toasts .toast.error')].some((t) =>
        t.textContent.includes('Import failed'),
      ),
    );
    await until(page, async () => (await entities(page)).length, 2, {
      message: 'the open drawing stays',
    });
  },
  { routes: ['/api/import-file'] },
);
