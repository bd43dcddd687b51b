// Imports placed in free space, in both languages and at two window sizes: beside what the
// sheet holds (not on top of it, nor of the import before), selected, on the file's layers
// or, when asked in the import dialog, on the active layer; that choice is kept with the
// preferences and offered again after a reload.
import assert from 'node:assert/strict';
import { writeFileSync } from 'node:fs';
import path from 'node:path';
import { journey, clickAt, entities, shot, until, inPage } from './harness.mjs';
import {
  fileMenu,
  acceptSvgGeometry,
  enterRun,
  clearDrawing,
  keptPreferences,
} from './helpers.mjs';

// 105 x 30 mm of content: a rectangle and a circle on a layer of the file's own.
const LOGO = `<svg xmlns="http://www.w3.org/2000/svg" width="200mm" height="100mm" viewBox="0 0 200 100">
<g id="logo_layer" inkscape:groupmode="layer" xmlns:inkscape="http://www.inkscape.org/namespaces/inkscape">
<rect x="60" y="40" width="50" height="30" />
<circle cx="150" cy="55" r="15" />
</g>
</svg>`;

const RUNS = [
  ['ja', 1024, 640],
  ['ja', 1440, 900],
  ['en', 1024, 640],
  ['en', 1440, 900],
];

journey('import_free_space', async ({ page, base, token, downloads }) => {
  const file = path.join(downloads, 'logo.svg');
  writeFileSync(file, LOGO);
  const importLogo = async () => {
    const chooser = page.waitForEvent('filechooser');
    await fileMenu(page, 'import');
    await (await chooser).setFiles(file);
    await acceptSvgGeometry(page, 'logo.svg');
    await page.waitForSelector('.modal .import-choice');
  };
  const addAndWait = async (count) => {
    await page.click('.modal footer button.primary');
    return until(page, entities, (list) => list.length === count, {
      message: `${count} entities after the import`,
    });
  };
  // The box of the selection, from the entities' own numbers (rectangles and circles here).
  const selectedBox = inPage(() => {
    const sel = window.quorlin.editor.doc.entities.filter((e) =>
      window.quorlin.editor.selection.has(e),
    );
    const xs = [],
      ys = [];
    for (const e of sel) {
      if (e.type === 'rect') (xs.push(e.x, e.x + e.width), ys.push(e.y, e.y + e.height));
      if (e.type === 'circle') (xs.push(e.cx - e.r, e.cx + e.r), ys.push(e.cy - e.r, e.cy + e.r));
    }
    return [sel.length, Math.min(...xs), Math.min(...ys), Math.max(...xs), Math.max(...ys)];
  });
  const activeLayerBox = () => page.locator('.modal input[name="active_layer"]');
  const kept = async () => (await keptPreferences(base, token)).import ?? null;

  for (const [lang, width, height] of RUNS) {
    const run = `${lang}_${width}`;
    await enterRun(page, lang, width, height);
    await clearDrawing(page);
    await page.locator('#layers li[data-id="layer_01"] .name').click();

    // Some work of one's own at the sheet's top-left.
    await page.click('#toolbar [data-tool="rect"]');
    await clickAt(page, 20, 20);
    await clickAt(page, 80, 60);
    await page.click('#toolbar [data-tool="select"]');
    await page.evaluate(() => document.querySelector('[data-cmd="fitSheet"]').click());

    // The first import goes right of the rectangle, on the file's layer (not the active Cut
    // layer), and is selected.
    await page.locator('#layers li[data-id="Cut"] .name').click();
    await importLogo();
    await until(page, () => activeLayerBox().isChecked(), run === 'ja_1024' ? false : true);
    await activeLayerBox().setChecked(false);
    await shot(page, `import_free_space_${run}_dialog`);
    let ents = await addAndWait(3);
    await until(page, selectedBox, [2, 85, 20, 190, 50], {
      message: `${run}: beside the rectangle, selected`,
    });
    const fileLayer = ents[1].layer;
    assert.ok(!['Cut', 'Engrave'].includes(fileLayer), `${run}: ${fileLayer}`);
    assert.equal(ents[2].layer, fileLayer);

    // The second, asked onto the active Engrave layer, goes below the first, off both.
    await page.locator('#layers li[data-id="Engrave"] .name').click();
    await importLogo();
    await until(
      page,
      () => page.textContent('.modal label:has(input[name="active_layer"])'),
      (t) => t.includes(lang === 'ja' ? '彫刻' : 'Engrave'),
      { message: `${run}: the dialog names the active layer` },
    );
    await activeLayerBox().setChecked(true);
    ents = await addAndWait(5);
    await until(page, selectedBox, [2, 85, 55, 190, 85], {
      message: `${run}: below the first import, selected`,
    });
    assert.deepEqual(
      ents.slice(3).map((e) => [e.layer, e.color]),
      [
        ['Engrave', '#000000'],
        ['Engrave', '#000000'],
      ],
    );
    await until(page, kept, { on_active_layer: true }, { message: 'the choice is kept' });
    await shot(page, `import_free_space_${run}_placed`);
  }

  // After a reload the dialog offers the kept choice.  The imports were unsaved work, so the
  // page first offers them back; declined, the sheet starts empty.
  await page.reload();
  await page.waitForSelector('.modal .recovery-offer');
  await page.click('.modal footer button:not(.primary)');
  await page.waitForFunction(() => window.quorlin && document.querySelector('#layers li'));
  await importLogo();
  await until(page, () => activeLayerBox().isChecked(), true);
  await page.click('.modal footer button:not(.primary)');
});
