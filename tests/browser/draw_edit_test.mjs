// Drawing every entity kind with mouse and typed values, then editing, moving,
// copying, deleting and undoing, as a user does on the canvas.
import assert from 'node:assert/strict';
import { journey, clickAt, entities, shot, screenOf, until, inPage } from './harness.mjs';

journey('draw_edit', async ({ page }) => {
  const tool = (name) => page.click(`#toolbar [data-tool="${name}"]`);
  const typed = async (text) => {
    await page.fill('#typed', text);
    await page.press('#typed', 'Enter');
  };

  // Wheel zoom keeps the point under the cursor; middle button and space-drag pan.
  const world = (sx, sy) =>
    page.evaluate(
      ([x, y]) => {
        const r = document.getElementById('canvas').getBoundingClientRect();
        const v = window.quorlin.view;
        return [(x - r.left - v.tx) / v.s, (y - r.top - v.ty) / v.s];
      },
      [sx, sy],
    );
  // Whole pixels, as mouse events carry them.
  const [zx, zy] = (await screenOf(page, 100, 50)).map(Math.round);
  const [ox, oy] = await world(zx, zy);
  const scale = () => page.evaluate(() => window.quorlin.view.s);
  const s0 = await scale();
  await page.mouse.move(zx, zy);
  await page.mouse.wheel(0, -300);
  await page.waitForFunction((s) => window.quorlin.view.s > s * 1.5, s0);
  const [wx, wy] = await world(zx, zy);
  assert.ok(Math.abs(wx - ox) < 1e-9 && Math.abs(wy - oy) < 1e-9, `${wx},${wy}`);
  await page.mouse.down({ button: 'middle' });
  await page.mouse.move(zx + 80, zy + 40, { steps: 4 });
  await page.mouse.up({ button: 'middle' });
  await page.keyboard.down(' ');
  await page.mouse.down();
  await page.mouse.move(zx + 100, zy + 20, { steps: 4 });
  await page.mouse.up();
  await page.keyboard.up(' ');
  await until(
    page,
    () => world(zx + 100, zy + 20),
    ([px, py]) => Math.abs(px - ox) < 1e-9 && Math.abs(py - oy) < 1e-9,
    { message: 'the point under the cursor after panning' },
  );
  await until(page, entities, [], { message: 'panning draws nothing' });
  await page.click('#topbar .quick [data-cmd="fitSheet"]');
  await until(page, scale, (s) => Math.abs(s - s0) < 1e-9, { message: `the sheet's scale ${s0}` });

  // Rectangle by two corners; circle by centre and typed radius; ellipse by corner.
  await tool('rect');
  await clickAt(page, 40, 40);
  await clickAt(page, 160, 120);
  await tool('circle');
  await clickAt(page, 100, 80);
  await page.keyboard.type('15');
  await page.press('#typed', 'Enter');
  await tool('ellipse');
  await clickAt(page, 210, 60);
  await clickAt(page, 230, 70);
  // Line by start and typed length along the cursor's direction.
  await tool('line');
  await clickAt(page, 200, 150);
  const [lx, ly] = await screenOf(page, 250, 150);
  await page.mouse.move(lx, ly);
  await typed('35');
  // Polyline closed with C; hatch and fill area ended with Enter and double-click.
  await tool('polyline');
  for (const [x, y] of [
    [200, 100],
    [240, 100],
    [240, 130],
  ])
    await clickAt(page, x, y);
  await page.keyboard.press('c');
  await tool('hatch');
  for (const [x, y] of [
    [20, 150],
    [60, 150],
    [60, 190],
  ])
    await clickAt(page, x, y);
  await page.keyboard.press('Enter');
  await tool('fillarea');
  for (const [x, y] of [
    [80, 150],
    [120, 150],
  ])
    await clickAt(page, x, y);
  const [fx, fy] = await screenOf(page, 120, 190);
  await page.mouse.dblclick(fx, fy);
  // Linear dimension along the rectangle's bottom edge; radial on the circle's outline.
  await tool('dimLinear');
  await clickAt(page, 40, 120);
  await clickAt(page, 160, 120);
  await clickAt(page, 100, 135);
  await tool('dimRadial');
  await clickAt(page, 115, 80);
  await clickAt(page, 130, 62.5);
  // Two-line text through the text dialog.
  await tool('text');
  await clickAt(page, 170, 180);
  await page.fill('.modal textarea[name=text]', 'Quorlin\n板厚 3 mm');
  await page.click('.modal footer button.primary');
  await page.keyboard.press('Escape');

  let ents;
  const byType = (t) => ents.filter((e) => e.type === t);
  await until(page, async () => (ents = await entities(page)).map((e) => e.type), [
    'rect',
    'circle',
    'ellipse',
    'line',
    'polyline',
    'hatch',
    'fillarea',
    'dimension',
    'dimension',
    'text',
  ]);
  assert.equal(new Set(ents.map((e) => e.id)).size, ents.length, 'ids are unique');
  assert.ok(ents.every((e) => e.layer === 'layer_01'));
  const [rect] = byType('rect');
  assert.deepEqual([rect.x, rect.y, rect.width, rect.height], [40, 40, 120, 80]);
  assert.deepEqual(
    [byType('circle')[0].cx, byType('circle')[0].cy, byType('circle')[0].r],
    [100, 80, 15],
  );
  assert.deepEqual([byType('ellipse')[0].rx, byType('ellipse')[0].ry], [20, 10]);
  assert.deepEqual(byType('line')[0].points, [
    [200, 150],
    [235, 150],
  ]);
  const poly = byType('polyline')[0];
  assert.deepEqual(poly.points, [
    [200, 100],
    [240, 100],
    [240, 130],
    [200, 100],
  ]);
  assert.equal(poly.closed, true);
  assert.equal(byType('hatch')[0].points.length, 3);
  assert.deepEqual(byType('fillarea')[0].points, [
    [80, 150],
    [120, 150],
    [120, 190],
  ]);
  const [lin, rad] = byType('dimension');
  assert.equal(lin.kind, 'linear');
  assert.equal(lin.text, '120');
  assert.deepEqual(
    [lin.d1, lin.d2],
    [
      [40, 135],
      [160, 135],
    ],
  );
  assert.equal(rad.text, 'R15');
  assert.deepEqual(rad.center, [100, 80]);
  assert.ok(
    Math.abs(Math.hypot(rad.edge[0] - 100, rad.edge[1] - 80) - 15) < 1e-6,
    'edge lies on the circle',
  );
  assert.equal(byType('text')[0].text, 'Quorlin\n板厚 3 mm');
  // Every entity is on the canvas; the hatch is drawn with clipped lines.
  await until(page, () => page.locator('#entities > g').count(), ents.length);
  await until(
    page,
    () => page.locator('#entities g[data-type="hatch"] line').count(),
    (n) => n > 5,
    { message: 'more than 5 hatch lines' },
  );
  await until(page, () => page.locator('#entities g[data-type="text"] tspan').count(), 2);
  await shot(page, 'draw-all-kinds');

  // Select the rectangle by its edge and edit it in the properties panel.
  await clickAt(page, 40, 60);
  await page.waitForSelector('#props input[name=width]');
  await page.selectOption('#props select[name=lineType]', 'dash');
  await page.fill('#props input[name=width]', '100');
  await page.press('#props input[name=width]', 'Enter');
  await page.fill('#props input[name=color_text]', '#ff0000');
  await page.press('#props input[name=color_text]', 'Enter');
  await page.fill('#props input[name=fill]', '#000000');
  await page.press('#props input[name=fill]', 'Enter');
  await until(page, async () => {
    ents = await entities(page);
    return [ents[0].width, ents[0].lineType, ents[0].dasharray, ents[0].color, ents[0].fill];
  }, [100, 'dash', '6 3', '#ff0000', '#000000']);
  await page.fill('#props input[name=fill]', '');
  await page.press('#props input[name=fill]', 'Enter');
  await until(page, async () => (await entities(page))[0].fill, 'none');
  await until(
    page,
    () => page.locator('#entities g[data-type="rect"] rect').getAttribute('stroke-dasharray'),
    '6 3',
  );
  await shot(page, 'edit-properties');

  // Undo and redo the colour and width edits.
  await page.click('#canvas');
  for (let i = 0; i < 4; i++) await page.keyboard.press('Control+z');
  await until(page, async () => {
    ents = await entities(page);
    return [ents[0].width, ents[0].color];
  }, [120, '#000000']);
  await page.keyboard.press('Control+y');
  await until(page, async () => {
    ents = await entities(page);
    return [ents[0].width, ents[0].color];
  }, [100, '#000000']);

  // Arrow keys move the selection by 1 mm, with Shift by 10 mm.
  await clickAt(page, 40, 60);
  await page.keyboard.press('ArrowRight');
  await page.keyboard.press('Shift+ArrowDown');
  await until(page, async () => {
    ents = await entities(page);
    return [ents[0].x, ents[0].y];
  }, [41, 50]);

  // Drag the circle by its outline 20 mm to the right.
  const [cx, cy] = await screenOf(page, 115, 80);
  const [tx, ty] = await screenOf(page, 135, 80);
  await page.mouse.move(cx, cy);
  await page.mouse.down();
  await page.mouse.move((cx + tx) / 2, cy, { steps: 3 });
  await page.mouse.move(tx, ty, { steps: 3 });
  await page.mouse.up();
  await until(page, async () => {
    ents = await entities(page);
    return [ents[1].cx, ents[1].cy];
  }, [120, 80]);

  // Copy and paste put a shifted copy with a new id on top.
  await page.keyboard.press('Control+c');
  await page.keyboard.press('Control+v');
  await until(page, async () => (ents = await entities(page)).length, 11);
  assert.deepEqual([ents[10].type, ents[10].cx, ents[10].cy, ents[10].r], ['circle', 130, 90, 15]);
  assert.notEqual(ents[10].id, ents[1].id);

  // Shift+click adds to the selection and takes away again.
  const selectedTypes = () =>
    page.evaluate(() =>
      window.quorlin.editor.doc.entities
        .filter((e) => window.quorlin.editor.selection.has(e))
        .map((e) => e.type),
    );
  await clickAt(page, 230, 60);
  await page.keyboard.down('Shift');
  await clickAt(page, 135, 80);
  await until(page, selectedTypes, ['circle', 'ellipse']);
  await clickAt(page, 230, 60);
  await page.keyboard.up('Shift');
  await until(page, selectedTypes, ['circle']);

  // Box selection from empty space picks what lies wholly inside; Delete removes it.
  const [ax, ay] = await screenOf(page, 190, 90);
  const [bx, by] = await screenOf(page, 260, 160);
  await page.mouse.move(ax, ay);
  await page.mouse.down();
  await page.mouse.move(bx, by, { steps: 4 });
  await page.mouse.up();
  await until(
    page,
    inPage(() => window.quorlin.editor.selection.size),
    2,
  );
  await page.keyboard.press('Delete');
  await until(
    page,
    async () => (await entities(page)).filter((e) => e.type === 'line' || e.type === 'polyline'),
    [],
  );
  await page.keyboard.press('Control+z');
  await until(page, async () => (await entities(page)).length, 11);

  // Double-clicking inside the ellipse with the hatch tool hatches the ellipse itself.
  await tool('hatch');
  const [hx, hy] = await screenOf(page, 215, 60);
  await page.mouse.dblclick(hx, hy);
  const hatch = await until(
    page,
    async () => (await entities(page)).at(-1),
    (e) => e.type === 'hatch',
    { message: 'the last entity a hatch' },
  );
  assert.equal(hatch.type, 'hatch');
  assert.equal(hatch.points.length, 72);
  assert.ok(
    hatch.points.every(
      ([x, y]) => Math.abs(((x - 210) / 20) ** 2 + ((y - 60) / 10) ** 2 - 1) < 1e-6,
    ),
  );

  // The selected rectangle's corner grip resizes it; undo restores it.
  await tool('select');
  await clickAt(page, 41, 70);
  ents = await entities(page);
  const before = [ents[0].x, ents[0].y, ents[0].width, ents[0].height];
  assert.deepEqual(before, [41, 50, 100, 80]);
  await until(page, () => page.locator('#grips rect.grip').count(), 4);
  const [gx, gy] = await screenOf(page, 141, 130);
  const [dx, dy] = await screenOf(page, 160, 140);
  await page.mouse.move(gx, gy);
  await page.mouse.down();
  await page.mouse.move(dx, dy, { steps: 4 });
  await page.mouse.up();
  const rectBox = async () => {
    ents = await entities(page);
    return [ents[0].x, ents[0].y, ents[0].width, ents[0].height];
  };
  await until(page, rectBox, [41, 50, 119, 90]);
  await shot(page, 'grips');
  await page.keyboard.press('Control+z');
  await until(page, rectBox, before);

  // Double-clicking the text opens its words for editing.
  const [wx0, wy0] = await screenOf(page, 175, 179);
  await page.mouse.dblclick(wx0, wy0);
  await page.keyboard.type('QUORLIN');
  await page.keyboard.press('Tab');
  await until(
    page,
    async () => (await entities(page)).find((e) => e.type === 'text').text,
    'QUORLIN',
  );

  // Shift keeps a line horizontal or vertical.
  await tool('line');
  await clickAt(page, 250, 20);
  const shiftClick = async (x, y) => {
    await page.keyboard.down('Shift');
    await clickAt(page, x, y);
    await page.keyboard.up('Shift');
  };
  await shiftClick(280, 25);
  await clickAt(page, 250, 30);
  await shiftClick(254, 60);
  await until(page, async () => (await entities(page)).slice(-2).map((e) => e.points), [
    [
      [250, 20],
      [280, 20],
    ],
    [
      [250, 30],
      [250, 60],
    ],
  ]);
});
