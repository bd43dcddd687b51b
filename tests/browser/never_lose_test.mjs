// Never losing work: a Japanese name is saved as typed, saving under names that clean to the
// same file asks first and offers a date name, autosave keeps a recovery copy that the next start
// offers back, locked layers still reorder, and reference images stay under
// everything drawn.
import assert from 'node:assert/strict';
import { existsSync, readFileSync, readdirSync } from 'node:fs';
import path from 'node:path';
import { journey, clickAt, entities, shot, until, inPage } from './harness.mjs';
import { fileMenu } from './helpers.mjs';

journey('never_lose', async ({ page, dataDir }) => {
  const tool = (name) => page.click(`#toolbar [data-tool="${name}"]`);
  const projects = () => readdirSync(path.join(dataDir, 'projects')).sort();
  const project = (name) => JSON.parse(readFileSync(path.join(dataDir, 'projects', name), 'utf8'));
  const recovery = path.join(dataDir, 'recovery', 'autosave.json');
  const waitFor = (check, what) => until(page, check, true, { message: `waiting for ${what}` });
  const ready = () =>
    page.waitForFunction(() => window.quorlin && document.querySelector('#layers li'));
  page.on('dialog', (d) => d.accept());
  await page.clock.install();
  await page.reload();
  await ready();

  // A first drawing saved under a Japanese name: the dialog says it keeps that name.
  await tool('rect');
  await clickAt(page, 20, 20);
  await clickAt(page, 60, 50);
  await page.keyboard.press('Escape');
  await page.keyboard.press('Control+s');
  await page.fill('.modal input[name=name]', 'アクリル看板');
  await until(
    page,
    () => page.textContent('.modal .save-preview'),
    '保存されるファイル: アクリル看板.tresk',
  );
  await until(page, () => page.isVisible('.modal .save-lost'), false);
  await page.click('.modal footer button.primary');
  await page.waitForFunction(() => !window.quorlin.editor.dirty);
  assert.deepEqual(projects(), ['アクリル看板.tresk']);

  // The second, typed 「アクリル看板」 too, would replace it: the dialog warns and offers a
  // date name.
  await fileMenu(page, 'new');
  await tool('circle');
  await clickAt(page, 100, 100);
  await clickAt(page, 110, 100);
  await page.keyboard.press('Escape');
  await page.keyboard.press('Control+s');
  await page.fill('.modal input[name=name]', '「アクリル看板」');
  await until(page, () => page.isVisible('.modal .save-exists'), true);
  await shot(page, 'never-lose-1-japanese-name');
  // Saving anyway asks before replacing; declining keeps the first drawing.
  await page.click('.modal footer button.primary');
  await until(
    page,
    () => page.textContent('.modal .message'),
    (t) => /アクリル看板\.tresk/.test(t),
  );
  await page.click('.modal footer button:not(.primary)');
  assert.equal(project('アクリル看板.tresk').entities[0].type, 'rect');
  await page.keyboard.press('Control+s');
  await page.fill('.modal input[name=name]', '「アクリル看板」');
  await page.click('.modal .save-date');
  const dated = await until(
    page,
    () => page.inputValue('.modal input[name=name]'),
    (v) => /^drawing_\d{8}_\d{4}$/.test(v),
  );
  await until(page, () => page.isVisible('.modal .save-lost'), false);
  await page.click('.modal footer button.primary');
  await page.waitForFunction(() => !window.quorlin.editor.dirty);
  assert.deepEqual(projects(), [`${dated}.tresk`, 'アクリル看板.tresk']);
  assert.equal(project('アクリル看板.tresk').entities[0].type, 'rect');
  assert.equal(project(`${dated}.tresk`).entities[0].type, 'circle');

  // Autosave: a minute of unsaved work leaves a recovery copy, never touching the projects.
  await tool('line');
  await clickAt(page, 150, 150);
  await clickAt(page, 200, 150);
  await page.keyboard.press('Escape');
  assert.equal(existsSync(recovery), false);
  await page.clock.fastForward('01:01');
  await waitFor(() => existsSync(recovery), 'the recovery copy');
  assert.equal(JSON.parse(readFileSync(recovery, 'utf8')).document.entities.length, 2);
  assert.equal(project(`${dated}.tresk`).entities.length, 1);
  // The next start offers it; restored, it is unsaved work again.
  await page.reload();
  await ready();
  await page.waitForSelector('.modal .recovery-offer');
  await shot(page, 'never-lose-2-recovery-offer');
  await page.click('.modal footer button.primary');
  await until(page, async () => (await entities(page)).map((e) => e.type), ['circle', 'line']);
  await until(page, () => page.isVisible('#dirty-mark'), true);
  // Saved, the copy goes; declined, it goes too.  (The restored drawing knows its name,
  // not that the project of that name is its own: replacing it is confirmed.)
  await page.keyboard.press('Control+s');
  await until(page, () => page.inputValue('.modal input[name=name]'), dated);
  await page.click('.modal footer button.primary');
  await page.click('.modal footer button.primary');
  await page.waitForFunction(() => !window.quorlin.editor.dirty);
  await waitFor(() => !existsSync(recovery), 'the copy to go after saving');
  await page.click('#topbar .quick [data-cmd="fitSheet"]');
  await tool('line');
  await clickAt(page, 150, 170);
  await clickAt(page, 200, 170);
  await page.keyboard.press('Escape');
  await page.clock.fastForward('01:01');
  await waitFor(() => existsSync(recovery), 'a second copy');
  await page.reload();
  await ready();
  await page.waitForSelector('.modal .recovery-offer');
  await page.click('.modal footer button:not(.primary)');
  await waitFor(() => !existsSync(recovery), 'the declined copy to go');
  await until(page, entities, []);

  // A locked layer is picked and moved, yet never becomes the drawing layer.
  const row = (id) => page.locator(`#layers li[data-id="${id}"]`);
  await row('Score').locator('[data-act="locked"]').click();
  await row('Score').locator('.name').click();
  await until(page, () => row('Score').getAttribute('class'), 'layer picked');
  await page.click('#layers [data-act="up"]');
  await until(
    page,
    inPage(() => window.quorlin.editor.doc.layers.slice(0, 3).map((l) => [l.id, l.order])),
    [
      ['Cut', 1],
      ['Score', 2],
      ['Engrave', 3],
    ],
  );
  assert.notEqual(await page.evaluate(() => window.quorlin.editor.activeLayer), 'Score');

  // A reference image on the top layer still lies under a rectangle drawn on the bottom one.
  await page.evaluate(() => {
    const doc = window.quorlin.editor.doc;
    doc.layers.push({ id: 'image_reference_layer', name: 'ref', order: 99, group: 'image' });
    doc.entities.push({
      id: 'ref_1',
      type: 'image',
      layer: 'image_reference_layer',
      x: 0,
      y: 0,
      width: 200,
      height: 150,
      href: 'data:image/svg+xml,%3Csvg xmlns=%22http://www.w3.org/2000/svg%22 width=%2210%22 height=%2210%22%3E%3Crect width=%2210%22 height=%2210%22 fill=%22%23888%22/%3E%3C/svg%3E',
    });
  });
  await row('Cut').locator('.name').click();
  await tool('rect');
  await clickAt(page, 40, 40);
  await clickAt(page, 100, 90);
  await page.keyboard.press('Escape');
  // The drawing is redrawn on the next frame: wait for both shapes, then check their order.
  await until(
    page,
    () => page.locator('#entities > g').evaluateAll((gs) => gs.map((g) => g.dataset.type)),
    ['image', 'rect'],
  );
  await shot(page, 'never-lose-3-over-reference');

  // English at 1024 x 700: the save dialog's notes.
  await page.setViewportSize({ width: 1024, height: 700 });
  await page.click('[data-cmd="language"]');
  await fileMenu(page, 'save');
  await page.fill('.modal input[name=name]', '木製コースター');
  await until(
    page,
    () => page.textContent('.modal .save-date'),
    (t) => /^Use the date and time \(drawing_\d{8}_\d{4}\)$/.test(t),
  );
  await shot(page, 'never-lose-4-save-en-1024');
  await page.keyboard.press('Escape');
});
