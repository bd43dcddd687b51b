// Importing into the open drawing: one undo step, selected, placed on the sheet
// or at the file's coordinates, layers merged by name, files dropped on the
// canvas, empty files refused, and the export's notice about shapes outside.
import assert from 'node:assert/strict';
import { writeFileSync } from 'node:fs';
import path from 'node:path';
import { journey, entities, shot, clickAt, until, inPage } from './harness.mjs';
import { fileMenu, toastMatching, acceptSvgGeometry } from './helpers.mjs';

const LOGO = `<svg xmlns="http://www.w3.org/2000/svg" width="200mm" height="100mm" viewBox="0 0 200 100">
<rect x="60" y="40" width="50" height="30" />
<circle cx="150" cy="55" r="15" />
</svg>`;
const EMPTY =
  '<svg xmlns="http://www.w3.org/2000/svg" width="10mm" height="10mm"><title>nothing</title></svg>';
const PART = [
  '0',
  'SECTION',
  '2',
  'ENTITIES',
  '0',
  'LINE',
  '8',
  'OUTER',
  '10',
  '-40',
  '20',
  '0',
  '30',
  '0',
  '11',
  '20',
  '21',
  '0',
  '31',
  '0',
  '0',
  'ENDSEC',
  '0',
  'EOF',
  '',
].join('\n');

journey(
  'import_place',
  async ({ page, downloads }) => {
    const pick = async (name, text) => {
      const file = path.join(downloads, name);
      writeFileSync(file, text);
      const chooser = page.waitForEvent('filechooser');
      await fileMenu(page, 'import');
      await (await chooser).setFiles(file);
      await acceptSvgGeometry(page, name);
    };
    const drop = async (name, text, type) => {
      const dt = await page.evaluateHandle(
        ([n, body, ty]) => {
          const data = new DataTransfer();
          data.items.add(new File([body], n, { type: ty }));
          return data;
        },
        [name, text, type],
      );
      await page.dispatchEvent('#canvas-wrap', 'drop', { dataTransfer: dt });
    };
    const selected = () =>
      page.evaluate(() =>
        window.quorlin.editor.doc.entities
          .filter((e) => window.quorlin.editor.selection.has(e))
          .map((e) => e.id),
      );

    // Some work of one's own first.
    await page.click('#toolbar [data-tool="circle"]');
    await clickAt(page, 200, 150);
    await clickAt(page, 210, 150);
    await page.keyboard.press('Escape');

    // The logo is added beside it, 10 mm from the sheet's top-left, selected.
    await pick('logo.svg', LOGO);
    await page.waitForSelector('.modal .import-choice');
    await until(
      page,
      () => page.textContent('.modal .import-choice'),
      (t) => /2 .*105 × 30 mm/.test(t),
    );
    await shot(page, 'import-1-dialog');
    await page.click('.modal footer button.primary');
    let ents = await until(page, entities, (list) => list.length === 3, {
      message: 'three entities after the import',
    });
    assert.equal(ents.length, 3);
    const [, rect, circle] = ents;
    assert.deepEqual([rect.x, rect.y, rect.width, rect.height], [10, 10, 50, 30]);
    assert.deepEqual([circle.cx, circle.cy, circle.r], [100, 25, 15]);
    await until(page, selected, [rect.id, circle.id]);
    assert.equal(new Set(ents.map((e) => e.id)).size, 3);
    await until(
      page,
      inPage(() => window.quorlin.editor.filename),
      'untitled.tresk',
      { message: 'the open drawing stays the open drawing' },
    );
    await shot(page, 'import-2-added');
    // One undo step takes the whole import back.
    await page.click('#canvas', { position: { x: 5, y: 5 } });
    await page.keyboard.press('Control+z');
    await until(page, async () => (await entities(page)).length, 1);
    await page.keyboard.press('Control+y');

    // Dropped on the canvas, the DXF part keeps its file coordinates when asked:
    // its layer joins a layer of the same name, and the export notes it reaches off the sheet.
    await page.evaluate(() => {
      const l = window.quorlin.editor.doc.layers.find((x) => x.id === 'layer_02');
      l.name = 'OUTER';
    });
    await drop('part.dxf', PART, 'application/dxf');
    await page.check('.modal input[name=keep]');
    await page.click('.modal footer button.primary');
    await toastMatching(page, /はみ出し/);
    await until(page, async () => {
      ents = await entities(page);
      const line = ents[ents.length - 1];
      return [line.type, line.layer, line.points];
    }, [
      'line',
      'layer_02',
      [
        [-40, 0],
        [20, 0],
      ],
    ]);
    await fileMenu(page, 'exportSvg');
    await until(page, () => page.isVisible('.modal .export-outside'), true);
    await until(
      page,
      () => page.textContent('.modal .export-outside'),
      (t) => /1 個の図形が用紙の外/.test(t),
    );
    await shot(page, 'import-3-export-outside');
    await page.click('.modal footer button:not(.primary)');

    // A file without shapes never replaces or changes the drawing.
    const before = await entities(page);
    await pick('empty.svg', EMPTY);
    await toastMatching(page, /読み込める図形がありません/);
    await until(page, entities, before);

    // An image dropped on the canvas opens the trace workspace.
    const png = await page.evaluate(async () => {
      const c = document.createElement('canvas');
      c.width = 8;
      c.height = 8;
      c.getContext('2d').fillRect(2, 2, 4, 4);
      const blob = await new Promise((r) => c.toBlob(r, 'image/png'));
      return [...new Uint8Array(await blob.arrayBuffer())];
    });
    const dt = await page.evaluateHandle((bytes) => {
      const data = new DataTransfer();
      data.items.add(new File([new Uint8Array(bytes)], 'photo.png', { type: 'image/png' }));
      return data;
    }, png);
    await page.dispatchEvent('#canvas-wrap', 'drop', { dataTransfer: dt });
    await page.waitForSelector('#trace-panel:not([hidden])');
    await page.keyboard.press('Escape');

    // English at 1024 x 700: the import dialog in English.
    await page.evaluate(() => document.querySelector('#trace-panel [data-act="close"]')?.click());
    await page.setViewportSize({ width: 1024, height: 700 });
    await page.click('[data-cmd="language"]');
    await pick('logo.svg', LOGO);
    await page.waitForSelector('.modal .import-choice');
    await until(
      page,
      async () => (await page.textContent('.modal footer button[data-i="1"]')).trim(),
      'Open as new drawing',
    );
    await shot(page, 'import-4-dialog-en-1024');
    await page.click('.modal footer button.primary');
    await until(page, async () => (await entities(page)).length, ents.length + 2);
  },
  { routes: ['/api/import-file'] },
);
