// Plug-ins from the editor's menu: the two sample plug-ins run with their
// parameter forms and undo, a broken plug-in shows its error, a reply that
// replaces the document is one undo step, and a failing run is reported.
import assert from 'node:assert/strict';
import { journey, clickAt, entities, shot, until, inPage } from './harness.mjs';
import { toastMatching } from './helpers.mjs';

journey(
  'plugins',
  async ({ page }) => {
    const openMenu = () => page.click('#plugin-menu .menu-button');
    const item = (name) => page.locator('#plugin-list button', { hasText: name });
    const undoDepth = () => page.evaluate(() => window.quorlin.editor.undoStack.length);

    await openMenu();
    await page.waitForSelector('#plugin-list button[data-plugin]');
    await until(page, () => page.locator('#plugin-list .plugin-name').allTextContents(), [
      '指継ぎの箱',
      '矩形配列',
    ]);
    await shot(page, 'plugins-menu');

    // Finger-joint box: the form from its params, a bad value refused, then six panels on the chosen layer.
    await item('指継ぎの箱').click();
    const form = page.locator('.modal');
    await until(page, () => form.locator('.field').count(), 8);
    await until(page, () => form.locator('select').inputValue(), 'layer_01');
    await form.locator('input[name=p3]').fill('');
    await form.locator('footer button.primary').click();
    await until(
      page,
      () => form.locator('input[name=p3]').evaluate((e) => e.classList.contains('invalid')),
      true,
    );
    await form.locator('input[name=p3]').fill('4');
    await form.locator('select').selectOption('layer_02');
    await shot(page, 'plugins-box-form');
    await form.locator('footer button.primary').click();
    await toastMatching(page, /箱のパネル6枚を追加しました.*板厚 4 mm/);
    const count = async () => (await entities(page)).length;
    const selectionSize = inPage(() => window.quorlin.editor.selection.size);
    let ents = await until(page, entities, (list) => list.length === 6, { message: 'six panels' });
    assert.equal(ents.length, 6);
    assert.ok(
      ents.every(
        (e) => e.type === 'polyline' && e.layer === 'layer_02' && /^fingerbox_\d{5}$/.test(e.id),
      ),
    );
    await until(page, selectionSize, 6);
    await page.click('.quick [data-cmd="fitDrawing"]');
    await shot(page, 'plugins-box-added');
    await page.click('#canvas', { position: { x: 5, y: 5 } });
    await page.keyboard.press('Control+z');
    await until(page, count, 0);
    await page.keyboard.press('Control+y');
    await until(page, count, 6);
    await page.keyboard.press('Control+z');

    // Rectangular array of a selected rectangle: 3 x 2 copies, one undo step.
    await page.click('#toolbar [data-tool="rect"]');
    await clickAt(page, 20, 20);
    await clickAt(page, 30, 30);
    await page.keyboard.press('Escape');
    await page.click('#toolbar [data-tool="select"]');
    await clickAt(page, 20, 25);
    await until(page, selectionSize, 1);
    const depth = await undoDepth();
    await openMenu();
    await item('矩形配列').click();
    await until(
      page,
      () => page.textContent('.modal'),
      (t) => /選択中の図形: 1 個/.test(t),
    );
    await page.fill('.modal input[name=p2]', '15');
    await page.click('.modal footer button.primary');
    await toastMatching(page, /1個の図形を3列×2行に配列しました（5個追加）/);
    ents = await until(page, entities, (list) => list.length === 6, { message: 'six rectangles' });
    assert.equal(ents.length, 6);
    const xs = ents.map((e) => e.x).sort((a, b) => a - b);
    assert.deepEqual(xs, [20, 20, 35, 35, 50, 50]);
    await until(page, undoDepth, depth + 1);
    await shot(page, 'plugins-array-added');
    await page.keyboard.press('Control+z');
    await until(page, count, 1);

    // Nothing selected: the plug-in's message, and the drawing untouched.
    await page.keyboard.press('Escape');
    const unchanged = await undoDepth();
    await openMenu();
    await item('矩形配列').click();
    await page.click('.modal footer button.primary');
    await toastMatching(page, /^コピーする図形を選択してください$/);
    await until(page, undoDepth, unchanged);

    // A broken plug-in is listed with its error and can't be run; a reply with "document" replaces the drawing.
    await page.route('**/api/plugins-py', (route) =>
      route.fulfill({
        contentType: 'application/json',
        body: JSON.stringify({
          plugins: [
            {
              id: 'broken_tool',
              name: 'broken_tool',
              description: '',
              error: 'invalid syntax (broken_tool.py, line 3)',
            },
            {
              id: 'fresh_sheet',
              name: '新しい用紙',
              description: 'Replaces the drawing',
              params: [
                { name: 'title', label: '題名', type: 'text', default: 'A' },
                { name: 'frame', label: '枠', type: 'boolean', default: true },
              ],
            },
            { id: 'failing', name: '失敗する', description: '' },
          ],
        }),
      }),
    );
    let sentPayload = null;
    await page.route('**/api/plugins-py/fresh_sheet/run', (route) => {
      sentPayload = JSON.parse(route.request().postData());
      route.fulfill({
        contentType: 'application/json',
        body: JSON.stringify({
          document: {
            app: 'Quorlin',
            paper: { size: 'A3', orientation: 'landscape', width: 420, height: 297 },
            layers: [],
            entities: [
              {
                id: 'frame',
                type: 'rect',
                layer: 'layer_01',
                x: 10,
                y: 10,
                width: 400,
                height: 277,
              },
            ],
          },
          add_entities: [{ type: 'text', x: 20, y: 30, text: 'A', size: 8 }],
          message: '用紙を作り直しました',
        }),
      });
    });
    await page.route('**/api/plugins-py/failing/run', (route) =>
      route.fulfill({
        status: 400,
        contentType: 'application/json',
        body: JSON.stringify({ detail: 'Plugin must return dict' }),
      }),
    );
    await openMenu();
    await page.click('#plugin-menu [data-act="reload-plugins"]');
    await page.waitForSelector('#plugin-list button.broken');
    await until(page, () => page.locator('#plugin-list button.broken').isDisabled(), true);
    await until(
      page,
      () => page.locator('#plugin-list .plugin-error').textContent(),
      (t) => /invalid syntax \(broken_tool\.py, line 3\)/.test(t),
    );
    await shot(page, 'plugins-broken-listed');

    const before = await entities(page);
    await item('新しい用紙').click();
    await page.fill('.modal input[name=p0]', '表題');
    await page.click('.modal footer button.primary');
    await toastMatching(page, /^用紙を作り直しました$/);
    assert.deepEqual(sentPayload.params, { title: '表題', frame: true });
    assert.deepEqual(sentPayload.selection, []);
    assert.equal(sentPayload.document.entities.length, before.length);
    const doc = await until(
      page,
      inPage(() => window.quorlin.editor.doc),
      (d) => d.paper.size === 'A3',
      { message: 'the replaced drawing on A3' },
    );
    assert.equal(doc.paper.size, 'A3');
    assert.equal(doc.layers.length, 12);
    assert.deepEqual(
      doc.entities.map((e) => e.id),
      ['frame', 'ent_00001'],
    );
    await page.keyboard.press('Control+z');
    await until(page, entities, before);
    await until(
      page,
      inPage(() => window.quorlin.editor.doc.paper.size),
      'A4',
    );

    await openMenu();
    await item('失敗する').click();
    await page.click('.modal footer button.primary');
    await toastMatching(page, /Plugin must return dict \(HTTP 400\)/);
    await until(page, entities, before);
  },
  { routes: ['/api/plugins-py/rect_array/run'] },
);
