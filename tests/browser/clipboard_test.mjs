// Copy and paste through the system clipboard: SVG text from another program arrives as
// shapes, a copy moves to a second window with its layer (through the JSON flavour or the
// SVG text's own copy of it), and other programs get SVG.
import assert from 'node:assert/strict';
import { journey, shot, entities, until, inPage } from './harness.mjs';

const OTHER_PROGRAM_SVG = `<?xml version="1.0" encoding="UTF-8"?>
<svg xmlns="http://www.w3.org/2000/svg" width="100mm" height="50mm" viewBox="0 0 100 50">
  <rect x="10" y="10" width="30" height="20" fill="none" stroke="#000"/>
  <circle cx="70" cy="25" r="10" fill="none" stroke="#f00"/>
</svg>`;

journey('clipboard', async ({ page, base, token }) => {
  const context = page.context();
  await context.grantPermissions(['clipboard-read', 'clipboard-write'], { origin: base });
  const writeText = (p, text) => p.evaluate((s) => navigator.clipboard.writeText(s), text);
  const readText = (p) => p.evaluate(() => navigator.clipboard.readText());
  const count = (p) => p.evaluate(() => window.quorlin.editor.doc.entities.length);
  const pasteInto = async (p) => {
    await p.bringToFront();
    await p.locator('#canvas').focus();
    await p.keyboard.press('Control+v');
  };

  for (const [width, height] of [
    [1440, 900],
    [1024, 640],
  ]) {
    await page.setViewportSize({ width, height });
    await page.evaluate(async () =>
      (await import('/static/js/model/editor.js')).setDocument({ entities: [] }),
    );

    // SVG text from another program becomes shapes of its real size.
    await writeText(page, OTHER_PROGRAM_SVG);
    await pasteInto(page);
    await page.waitForFunction(() => window.quorlin.editor.doc.entities.length === 2);
    const pasted = await entities(page);
    const circle = pasted.find((e) => e.type === 'circle');
    assert.ok(circle, JSON.stringify(pasted));
    assert.ok(Math.abs(circle.r - 10) < 1e-6, JSON.stringify(circle));
    await until(
      page,
      inPage(() => window.quorlin.editor.selection.size),
      2,
    );
    await shot(page, `clipboard_svg_${width}`);

    // Text that is no drawing adds nothing and says so.
    await writeText(page, 'just some words');
    await page.evaluate(() => window.dispatchEvent(new Event('blur')));
    await pasteInto(page);
    await page.waitForFunction(() =>
      [...document.querySelectorAll('#toasts .toast.error')].some((el) =>
        /クリップボード|clipboard/.test(el.textContent),
      ),
    );
    await page.locator('#toasts .toast.error').click();
    await until(page, count, 2);
  }

  // Copy in one window, paste in another: the same shapes, on a layer of the same name.
  await page.locator('#canvas').focus();
  await page.keyboard.press('Control+a');
  await page.keyboard.press('Control+c');
  // The SVG comes from the service: wait until the clipboard holds it.
  const text = await until(page, readText, (t) => t.includes('<svg'), {
    timeout: 30000,
    message: 'the copied SVG',
  });
  // Other programs get an SVG drawing.
  assert.match(text, /<svg[\s>]/);
  assert.match(text, /<circle|<path|<ellipse/);

  const sourceLayers = await page.evaluate(() => {
    const { doc } = window.quorlin.editor;
    return Object.fromEntries(doc.layers.map((l) => [l.id, l.name]));
  });
  const second = await context.newPage();
  await second.goto(`${base}/?token=${token}`);
  await second.waitForFunction(() => window.quorlin && document.querySelector('#layers li'));
  await second.setViewportSize({ width: 1024, height: 640 });
  await pasteInto(second);
  await second.waitForFunction(
    (n) => window.quorlin.editor.doc.entities.length === n,
    await count(page),
  );
  const copies = await entities(second);
  const copyLayers = await second.evaluate(() =>
    Object.fromEntries(window.quorlin.editor.doc.layers.map((l) => [l.id, l.name])),
  );
  // Same kinds, each 10 mm right and down of its original.
  const boxes = (p) =>
    p.evaluate(async () => {
      const { entityBounds } = await import('/static/js/model/document.js');
      return window.quorlin.editor.doc.entities.map((e) => [e.type, entityBounds(e)]);
    });
  const sourceBoxes = await boxes(page);
  const copyBoxes = await boxes(second);
  assert.deepEqual(
    copyBoxes.map(([type]) => type),
    sourceBoxes.map(([type]) => type),
  );
  copyBoxes.forEach(([, b], i) => {
    const o = sourceBoxes[i][1];
    for (const [k, d] of [
      ['x1', 10],
      ['y1', 10],
      ['x2', 10],
      ['y2', 10],
    ])
      assert.ok(Math.abs(b[k] - o[k] - d) < 1e-9, `${i} ${k}`);
  });
  assert.deepEqual(
    copies.map((e) => copyLayers[e.layer]),
    (await entities(page)).map((e) => sourceLayers[e.layer]),
  );
  await shot(second, 'clipboard_second_window_1024');

  // Where a browser keeps no custom clipboard types, the SVG text carries the same copy.
  const strip = (list) => list.map(({ id, layer, groupId, ...rest }) => rest);
  await writeText(second, text);
  await second.evaluate(() => window.dispatchEvent(new Event('blur')));
  await pasteInto(second);
  await second.waitForFunction(
    (n) => window.quorlin.editor.doc.entities.length === 2 * n,
    copies.length,
  );
  await until(second, async (p) => strip((await entities(p)).slice(copies.length)), strip(copies));
  await second.close();
});
