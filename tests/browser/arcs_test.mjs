// Arcs as users meet them: a DXF slot imported with its round ends drawn as arcs, a segment
// bent by dragging its middle handle with the radius shown, and the Path menu's "Convert to
// arcs" and "Flatten to lines", each undone in one step.
import assert from 'node:assert/strict';
import { writeFileSync } from 'node:fs';
import path from 'node:path';
import { journey, clickAt, entities, shot, screenOf, until } from './harness.mjs';
import { fileMenu } from './helpers.mjs';

// A 30 x 8 mm obround slot: an LWPOLYLINE whose two round ends are bulges of 1.
const SLOT_DXF = [
  '0',
  'SECTION',
  '2',
  'ENTITIES',
  '0',
  'LWPOLYLINE',
  '8',
  'CUT',
  '90',
  '4',
  '70',
  '1',
  '10',
  '4',
  '20',
  '0',
  '10',
  '26',
  '20',
  '0',
  '42',
  '1',
  '10',
  '26',
  '20',
  '8',
  '10',
  '4',
  '20',
  '8',
  '42',
  '1',
  '0',
  'ENDSEC',
  '0',
  'EOF',
  '',
].join('\n');

journey('arcs', async ({ page, downloads }) => {
  const pathMenu = async (cmd) => {
    await page.click('#path-menu .menu-button');
    await page.click(`.menu.open [data-cmd="${cmd}"]`);
  };
  const arrange = async (cmd) => {
    await page.click('#arrange-menu .menu-button');
    await page.click(`.menu.open [data-cmd="${cmd}"]`);
  };
  const holds = (fn, arg) => page.waitForFunction(fn, arg, { timeout: 10_000 });
  const undo = async () => {
    await page.click('#canvas', { position: { x: 5, y: 5 } });
    await page.keyboard.press('Control+z');
  };

  // The slot comes in with its bulges and is drawn as a path of arcs, 30 mm wide, not the
  // 22 mm of its straight sides.
  const file = path.join(downloads, 'slot.dxf');
  writeFileSync(file, SLOT_DXF);
  const chooser = page.waitForEvent('filechooser');
  await fileMenu(page, 'import');
  await (await chooser).setFiles(file);
  await page.click('.modal:has(.import-choice) footer button[data-i="1"]');
  await holds(() => window.quorlin.editor.doc.entities.some((e) => Array.isArray(e.bulges)));
  const [slot] = await entities(page);
  assert.deepEqual(slot.bulges.map(Math.abs), [0, 1, 0, 1], JSON.stringify(slot));
  await holds(() => document.querySelector('#entities path')?.getAttribute('d')?.includes(' A'));
  const drawn = await page.evaluate(() => {
    const b = document.querySelector('#entities path').getBBox();
    return [b.width, b.height];
  });
  assert.ok(Math.abs(drawn[0] - 30) < 0.01 && Math.abs(drawn[1] - 8) < 0.01, `drawn ${drawn}`);
  await page.keyboard.press('Escape');
  await shot(page, 'arcs-1-slot');

  // Picking the slot by its round end (its chord is no part of it) and flattening it.
  const xs = slot.points.map((p) => p[0]),
    ys = slot.points.map((p) => p[1]);
  const right = Math.max(...xs) + 4,
    middle = (Math.min(...ys) + Math.max(...ys)) / 2;
  await clickAt(page, right, middle);
  await holds(() => window.quorlin.editor.selection.size === 1);
  await pathMenu('pathToLines');
  await holds(() => !('bulges' in window.quorlin.editor.doc.entities[0]));
  const flat = (await entities(page))[0];
  assert.ok(flat.points.length > 40, `${flat.points.length} chords`);
  assert.ok(Math.abs(Math.max(...flat.points.map((p) => p[0])) - right) < 0.011);
  await undo();
  await holds(() => Array.isArray(window.quorlin.editor.doc.entities[0].bulges));
  assert.deepEqual((await entities(page))[0], slot, 'one undo step gives the arcs back');

  // A new drawing at the sheet's view for the shapes drawn by hand.
  await fileMenu(page, 'new');
  await page.click('.modal footer button.primary');
  await holds(() => window.quorlin.editor.doc.entities.length === 0);

  // A polyline's first segment bent by its middle handle through (50, 5): the arc through
  // both ends and that point has bulge 2 * 15 / 60, radius 37.5 mm.
  await page.click('#toolbar [data-tool="polyline"]');
  for (const [x, y] of [
    [20, 40],
    [80, 40],
    [80, 80],
  ])
    await clickAt(page, x, y);
  await page.keyboard.press('Enter');
  await page.click('#toolbar [data-tool="select"]');
  await clickAt(page, 80, 60);
  await holds(() => document.querySelectorAll('#grips circle.grip.mid').length === 2);
  const [ax, ay] = await screenOf(page, 50, 40);
  const [bx, by] = await screenOf(page, 50, 25);
  await page.mouse.move(ax, ay);
  await page.mouse.down();
  await page.mouse.move(bx, by, { steps: 6 });
  await page.mouse.up();
  await holds(() => Array.isArray(window.quorlin.editor.doc.entities[0]?.bulges));
  const bent = (await entities(page))[0];
  assert.deepEqual(
    bent.points,
    [
      [20, 40],
      [80, 40],
      [80, 80],
    ],
    'the nodes stay',
  );
  assert.ok(
    Math.abs(bent.bulges[0] - 0.5) < 1e-9 && bent.bulges[1] === 0,
    JSON.stringify(bent.bulges),
  );
  await holds(() => document.querySelector('#props input[name="arcRadius"]')?.value === '37.5');
  await until(
    page,
    () => page.inputValue('#props input[name="arcAngle"]'),
    String(Math.round(((4 * Math.atan(0.5) * 180) / Math.PI) * 1000) / 1000),
  );
  await until(page, () => page.locator('#grips circle.grip.mid.active').count(), 1);
  await shot(page, 'arcs-2-bent');

  // A circle as a 72-sided polyline becomes two half circles within 0.05 mm, then back.
  await page.click('#toolbar [data-tool="circle"]');
  await clickAt(page, 150, 70);
  await page.keyboard.type('10');
  await page.press('#typed', 'Enter');
  await page.click('#toolbar [data-tool="select"]');
  await clickAt(page, 160, 70);
  await arrange('toPolyline');
  await holds(() => window.quorlin.editor.doc.entities[1].type === 'polyline');
  const sided = (await entities(page))[1];
  await pathMenu('pathToArcs');
  await until(page, () => page.inputValue('.modal input[name="v"]'), '0.05');
  await page.click('.modal footer button.primary');
  await holds(() => Array.isArray(window.quorlin.editor.doc.entities[1].bulges));
  const fitted = (await entities(page))[1];
  assert.ok(
    fitted.points.length < 20 && fitted.bulges.some((k) => k !== 0),
    JSON.stringify(fitted.bulges),
  );
  await holds(() => document.querySelectorAll('#entities path').length === 2);
  await shot(page, 'arcs-3-converted');
  await undo();
  await holds(() => !('bulges' in window.quorlin.editor.doc.entities[1]));
  assert.deepEqual((await entities(page))[1], sided, 'one undo step gives the 72 sides back');
});
