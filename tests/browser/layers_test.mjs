// Layer work: drawing on a chosen layer, hiding, locking, renaming, adding,
// reordering and deleting a layer with its entities.
import assert from 'node:assert/strict';
import { journey, clickAt, entities, shot, until, inPage } from './harness.mjs';

journey('layers', async ({ page, base, token }) => {
  const tool = (name) => page.click(`#toolbar [data-tool="${name}"]`);
  const row = (id) => page.locator(`#layers li[data-id="${id}"]`);
  // The canvas redraws on the next frame: wait until n entities are drawn (a timeout fails).
  const drawnBecomes = (n) =>
    until(
      page,
      inPage(() => document.querySelectorAll('#entities > g').length),
      n,
      { message: 'entities drawn' },
    );
  const selectionSize = inPage(() => window.quorlin.editor.selection.size);
  const layersState = () =>
    page.evaluate(() => window.quorlin.editor.doc.layers.map((l) => ({ ...l })));

  // Draw the outline on layer_01, the engraving on layer 2.
  await tool('rect');
  await clickAt(page, 40, 40);
  await clickAt(page, 120, 100);
  await row('layer_02').locator('.name').click();
  await tool('circle');
  await clickAt(page, 80, 70);
  await clickAt(page, 90, 70);
  await page.keyboard.press('Escape');
  await until(page, async () => (await entities(page)).map((e) => e.layer), [
    'layer_01',
    'layer_02',
  ]);

  // Hiding a layer removes its entities from the canvas and from clicks: a click on the
  // hidden circle's edge is a click inside the rectangle, which picks the rectangle.
  const selectedTypes = inPage(() => [...window.quorlin.editor.selection].map((e) => e.type));
  await row('layer_02').locator('[data-act="visible"]').click();
  await drawnBecomes(1);
  await clickAt(page, 90, 70);
  await until(page, selectedTypes, ['rect']);
  await page.keyboard.press('Escape');
  await until(page, selectionSize, 0);
  await row('layer_02').locator('[data-act="visible"]').click();
  await drawnBecomes(2);

  // A locked layer stays visible but can't be selected, by click or by box.
  await row('layer_01').locator('[data-act="locked"]').click();
  await clickAt(page, 40, 70);
  await until(page, selectionSize, 0);
  await page.keyboard.press('Control+a');
  await until(page, selectionSize, 1);
  await page.keyboard.press('Escape');
  await row('layer_01').locator('[data-act="printable"]').click();
  let layers;
  const byId = (id) => layers.find((l) => l.id === id);
  await until(page, async () => {
    layers = await layersState();
    return [byId('layer_01').locked, byId('layer_01').printable, byId('layer_02').visible];
  }, [true, false, true]);
  await shot(page, 'layers-locked');

  // Rename by double-click, also on a row that isn't the drawing layer.
  await row('layer_03').locator('.name').click();
  await row('layer_02').locator('.name').dblclick();
  await page.fill('.modal input[name=v]', '刻印');
  await page.click('.modal footer button.primary');
  await until(page, () => row('layer_02').locator('.name').textContent(), '刻印');

  // Add a layer: it becomes the drawing layer, last in order (after Cut, Engrave, Score and the twelve).
  await page.click('#layers [data-act="add"]');
  layers = await until(page, layersState, (l) => l.length === 16, { message: '16 layers' });
  assert.equal(layers.length, 16);
  const added = layers[15];
  assert.deepEqual(
    [added.id, added.name, added.order, added.group],
    ['layer_13', 'レイヤー 13', 16, 'main'],
  );
  assert.equal(await page.evaluate(() => window.quorlin.editor.activeLayer), 'layer_13');

  // Move layer 2 up: it paints before the outline layer.
  await row('layer_02').locator('.name').click();
  await page.click('#layers [data-act="up"]');
  await until(page, async () => (await layersState()).slice(3, 5).map((l) => [l.id, l.order]), [
    ['layer_02', 4],
    ['layer_01', 5],
  ]);
  await until(
    page,
    () =>
      page.locator('#layers li').evaluateAll((lis) => lis.slice(3, 5).map((li) => li.dataset.id)),
    ['layer_02', 'layer_01'],
  );
  await until(
    page,
    () => page.locator('#entities > g').first().getAttribute('data-type'),
    'circle',
  );

  // Delete layer 2: asks first; cancel keeps it, confirm removes it and its circle.
  await page.click('#layers [data-act="delete"]');
  await until(
    page,
    () => page.textContent('.modal .message'),
    (t) => /刻印.*1/.test(t),
  );
  await page.click('.modal footer button:not(.primary)');
  await until(page, async () => (await layersState()).length, 16);
  await page.click('#layers [data-act="delete"]');
  await page.click('.modal footer button.primary');
  layers = await until(page, layersState, (l) => l.length === 15, { message: '15 layers' });
  assert.equal(layers.length, 15);
  assert.ok(!layers.some((l) => l.id === 'layer_02'));
  await until(page, async () => (await entities(page)).map((e) => e.type), ['rect']);
  // Undo brings both back.
  await page.click('#canvas', { position: { x: 5, y: 5 } });
  await page.keyboard.press('Control+z');
  await until(page, async () => (await layersState()).length, 16);
  await until(page, async () => (await entities(page)).length, 2);

  // Inside the app window the page uses the window's bridge for links and Exit.
  await page.addInitScript(() => {
    window.bridgeCalls = [];
    window.quorlinBridge = {
      open_external: (url) => window.bridgeCalls.push(['open_external', url]),
      close_app: () => window.bridgeCalls.push(['close_app']),
    };
  });
  const menu = async (index, cmd) => {
    await page.click(`.menu:nth-child(${index}) .menu-button`);
    await page.click(`.menu.open [data-cmd="${cmd}"]`);
  };
  await menu(1, 'new');
  await page.click('.modal footer button.primary');
  await page.reload();
  await page.waitForFunction(() => window.quorlin && document.querySelector('#layers li'));
  await menu(4, 'about');
  await page.click('.modal a[data-external]');
  await page.click('.modal footer button.primary');
  await menu(1, 'exit');
  const calls = await until(
    page,
    inPage(() => window.bridgeCalls),
    (c) => c.length >= 2,
    { message: 'two bridge calls' },
  );
  assert.deepEqual(
    calls.map((c) => c[0]),
    ['open_external', 'close_app'],
  );
  assert.match(calls[0][1], /^https:\/\//);
  assert.equal(
    (await fetch(`${base}/api/health`, { headers: { 'X-Quorlin-Token': token } })).status,
    200,
    'the service is left to the window',
  );
});
