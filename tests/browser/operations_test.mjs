// Layers as laser operations, as a user sets them up: swatches, drawing by
// layer colour, own colours, changing a layer's colour, select all on a layer,
// solo, the drawing-layer marker across a rename, and what SVG and DXF get.
import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import { execFileSync } from 'node:child_process';
import { journey, clickAt, entities, shot, until, inPage } from './harness.mjs';
import { fileMenu, takeDownload } from './helpers.mjs';

journey('operations', async ({ page, downloads }) => {
  const tool = (name) => page.click(`#toolbar [data-tool="${name}"]`);
  const row = (id) => page.locator(`#layers li[data-id="${id}"]`);
  const swatch = (id) =>
    row(id)
      .locator('.swatch')
      .evaluate((el) => getComputedStyle(el).backgroundColor);
  const selectionSize = () => page.evaluate(() => window.quorlin.editor.selection.size);

  // A new drawing starts with the three operation layers and their swatches.
  assert.deepEqual(
    await page
      .locator('#layers li')
      .evaluateAll((lis) => lis.slice(0, 4).map((li) => li.dataset.id)),
    ['Cut', 'Engrave', 'Score', 'layer_01'],
  );
  assert.deepEqual(
    [await swatch('Cut'), await swatch('Engrave'), await swatch('Score')],
    ['rgb(255, 0, 0)', 'rgb(0, 0, 0)', 'rgb(0, 0, 255)'],
  );
  assert.equal(await row('Cut').locator('.name').textContent(), 'カット');
  assert.equal(await row('layer_01').locator('.swatch.unset').count(), 1);

  // Drawn shapes take their layer's colour.
  await row('Cut').locator('.name').click();
  await tool('rect');
  await clickAt(page, 40, 40);
  await clickAt(page, 120, 100);
  await row('Engrave').locator('.name').click();
  await tool('circle');
  await clickAt(page, 80, 70);
  await page.keyboard.type('15');
  await page.press('#typed', 'Enter');
  await page.keyboard.press('Escape');
  await page.keyboard.press('Escape');
  let [rect, circle] = [];
  const two = async () => ([rect, circle] = await entities(page));
  await until(page, async () => {
    await two();
    return [rect.layer, rect.color, circle.layer, circle.color];
  }, ['Cut', '#ff0000', 'Engrave', '#000000']);

  // Moved onto Score the rectangle turns blue; a circle given its own colour keeps it on Cut.
  await clickAt(page, 40, 60);
  await page.selectOption('#props select[name=layer]', 'Score');
  await clickAt(page, 95, 70);
  await page.fill('#props input[name=color_text]', '#00aa00');
  await page.press('#props input[name=color_text]', 'Enter');
  await page.selectOption('#props select[name=layer]', 'Cut');
  await until(page, async () => {
    await two();
    return [rect.layer, rect.color, circle.layer, circle.color, circle.ownColor];
  }, ['Score', '#0000ff', 'Cut', '#00aa00', true]);

  // A new colour for Score carries over to the shapes that follow it, in one undo step.
  await row('Score').locator('.swatch').click();
  await page.fill('.modal input[name=color]', '#0000aa');
  await page.click('.modal footer button.primary');
  await until(
    page,
    async () => {
      await two();
      return rect.color;
    },
    '#0000aa',
  );
  await until(page, () => swatch('Score'), 'rgb(0, 0, 170)');
  await page.click('#canvas', { position: { x: 5, y: 5 } });
  await page.keyboard.press('Control+z');
  await until(page, async () => [(await entities(page))[0].color, await swatch('Score')], [
    '#0000ff',
    'rgb(0, 0, 255)',
  ]);
  await page.keyboard.press('Control+y');

  // The drawing-layer marker stays on Cut when Cut is renamed.
  await row('Cut').locator('.name').click();
  await row('Cut').locator('.name').dblclick();
  await page.fill('.modal input[name=v]', '外周カット');
  await page.click('.modal footer button.primary');
  await until(page, () => row('Cut').getAttribute('class'), 'layer active');
  await until(page, () => page.locator('#layers li.active').count(), 1);
  await until(
    page,
    () =>
      row('Cut')
        .locator('.active-mark')
        .evaluate((el) => getComputedStyle(el).backgroundColor),
    'rgb(37, 99, 235)',
  );

  // Select all on the drawing layer; solo shows Cut alone, a second solo shows everything.
  await page.click('#layers [data-act="selectLayer"]');
  await until(page, selectionSize, 1);
  await page.click('#layers [data-act="solo"]');
  const shown = inPage(() =>
    window.quorlin.editor.doc.layers.filter((l) => l.visible).map((l) => l.id),
  );
  await until(page, shown, ['Cut']);
  // The canvas redraws on the next frame.
  await until(page, () => page.locator('#entities > g').count(), 1);
  await shot(page, 'operations-1-solo');
  await page.click('#layers [data-act="solo"]');
  await until(
    page,
    inPage(() => window.quorlin.editor.doc.layers.map((l) => l.visible)),
    (layers) => layers.every(Boolean),
    { message: 'every layer shown' },
  );
  await shot(page, 'operations-2-layers');

  // SVG: cut and score as 0.01 mm hairlines in their colours, no fill.
  const exportWhole = (fmt) =>
    takeDownload(page, downloads, async () => {
      await fileMenu(page, fmt === 'svg' ? 'exportSvg' : 'exportDxf');
      await page.click('.modal footer button.primary');
    });
  const svg = readFileSync((await exportWhole('svg')).file, 'utf8');
  assert.match(
    svg,
    /<rect x="40" y="40" width="80" height="60" stroke="#0000aa" stroke-width="0.01" fill="none"/,
  );
  assert.match(
    svg,
    /<circle cx="80" cy="70" r="15" stroke="#00aa00" stroke-width="0.01" fill="none"/,
  );
  // DXF: each layer under its name with its colour; entities on their layers.
  const dxfFile = (await exportWhole('dxf')).file;
  const read = JSON.parse(
    execFileSync(
      '/usr/bin/python3',
      [
        '-c',
        `import ezdxf, json, sys
doc = ezdxf.readfile(sys.argv[1])
print(json.dumps({"layers": {l.dxf.name: l.dxf.color for l in doc.layers}, "errors": len(doc.audit().errors),
  "entities": [[e.dxftype(), e.dxf.layer] for e in doc.modelspace()]}))`,
        dxfFile,
      ],
      { encoding: 'utf8' },
    ),
  );
  // Only the layers that carry shapes, under the names the editor shows (Cut renamed above).
  assert.equal(read.errors, 0);
  assert.deepEqual(read.layers, { 0: 7, 外周カット: 1, スコア: 5, Defpoints: 7 });
  assert.deepEqual(read.entities, [
    ['LWPOLYLINE', 'スコア'],
    ['CIRCLE', '外周カット'],
  ]);

  // English, small window: a new drawing names the operation layers in English.
  await page.setViewportSize({ width: 1024, height: 700 });
  await page.click('[data-cmd="language"]');
  await fileMenu(page, 'new');
  await page.click('.modal footer button.primary');
  await until(
    page,
    () =>
      page
        .locator('#layers li .name')
        .evaluateAll((els) => els.slice(0, 3).map((e) => e.textContent)),
    ['Cut', 'Engrave', 'Score'],
  );
  await row('Engrave').locator('.swatch').click();
  await until(page, () => page.inputValue('.modal select[name=operation]'), 'engrave');
  await shot(page, 'operations-3-dialog-en-1024');
  await page.click('.modal footer button:not(.primary)');
});
