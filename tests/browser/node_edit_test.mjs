// Node editing and snapping as users do it: dragging, adding and deleting
// polyline nodes, closing a path, turning a rectangle into a polyline, the
// snap markers for midpoints, centres and crossings, and a chosen grid step.
import assert from 'node:assert/strict';
import { journey, clickAt, entities, shot, screenOf, until } from './harness.mjs';

journey('node_edit', async ({ page }) => {
  const tool = (name) => page.click(`#toolbar [data-tool="${name}"]`);
  const arrange = async (cmd) => {
    await page.click('#arrange-menu .menu-button');
    await page.click(`.menu.open [data-cmd="${cmd}"]`);
  };
  const points = async () => (await entities(page))[0].points;
  const move = async (x, y) => {
    const [sx, sy] = await screenOf(page, x, y);
    await page.mouse.move(sx, sy);
  };

  await tool('polyline');
  for (const [x, y] of [
    [20, 20],
    [80, 20],
    [80, 60],
  ])
    await clickAt(page, x, y);
  await page.keyboard.press('Enter');
  await tool('select');
  await clickAt(page, 50, 20);
  await until(page, points, [
    [20, 20],
    [80, 20],
    [80, 60],
  ]);

  // Dragging a node moves it, even where the selection box has a handle; it stays picked.
  const [ax, ay] = await screenOf(page, 80, 20);
  const [bx, by] = await screenOf(page, 100, 10);
  await page.mouse.move(ax, ay);
  await page.mouse.down();
  await page.mouse.move(bx, by, { steps: 5 });
  await page.mouse.up();
  await until(page, points, [
    [20, 20],
    [100, 10],
    [80, 60],
  ]);
  await until(page, () => page.locator('#grips rect.grip.active').count(), 1);
  // Del removes the picked node, not the polyline; an open path keeps two.
  await page.keyboard.press('Delete');
  await until(page, points, [
    [20, 20],
    [80, 60],
  ]);
  await clickAt(page, 80, 60);
  await page.keyboard.press('Delete');
  await until(page, points, [
    [20, 20],
    [80, 60],
  ]);
  await page.click('#canvas', { position: { x: 5, y: 5 } });
  await page.keyboard.press('Control+z');
  await until(page, points, [
    [20, 20],
    [100, 10],
    [80, 60],
  ]);

  // A double-click on a segment adds a node there; the path can be closed and opened.
  await clickAt(page, 60, 15);
  const [mx, my] = await screenOf(page, 90, 35);
  await page.mouse.dblclick(mx, my);
  const added = await until(page, points, (p) => p.length === 4, { message: 'four nodes' });
  assert.equal(added.length, 4);
  assert.ok(
    Math.abs(added[2][0] - 90) < 1.5 && Math.abs(added[2][1] - 35) < 1.5,
    JSON.stringify(added),
  );
  await arrange('closePath');
  await until(
    page,
    async () => {
      const closed = (await entities(page))[0];
      return [closed.closed, closed.points.length, closed.points[4]];
    },
    [true, 5, [20, 20]],
    { message: 'the closing segment is drawn too' },
  );
  await shot(page, 'node-edit-1-nodes');

  // A rectangle becomes a closed polyline with its corners as nodes.
  await tool('rect');
  await clickAt(page, 120, 40);
  await clickAt(page, 180, 100);
  await tool('select');
  await clickAt(page, 120, 70);
  await arrange('toPolyline');
  await until(page, async () => {
    const rect = (await entities(page))[1];
    return [rect.type, rect.closed, rect.points];
  }, [
    'polyline',
    true,
    [
      [120, 40],
      [180, 40],
      [180, 100],
      [120, 100],
      [120, 40],
    ],
  ]);
  await page.keyboard.press('Escape');

  // Snap markers: a triangle on a midpoint, a circle on a centre, an X on a crossing.
  await tool('circle');
  await clickAt(page, 150, 70);
  await page.keyboard.type('10');
  await page.press('#typed', 'Enter');
  await tool('line');
  await move(150.6, 40.4);
  await until(page, () => page.locator('#overlay .snap-mid').count(), 1);
  await move(150.5, 70.6);
  await until(page, () => page.locator('#overlay .snap-centre').count(), 1);
  await shot(page, 'node-edit-2-snap-centre');
  // (On this zoom's 5 mm grid the line lies at y = 65, 5 mm above the centre.)
  await tool('line');
  await clickAt(page, 120, 65);
  await clickAt(page, 200, 65);
  await move(142.4, 64.3);
  await until(page, () => page.locator('#overlay .snap-intersection').count(), 1);
  await clickAt(page, 142.4, 64.3);
  await clickAt(page, 142.4, 130);
  await until(
    page,
    async () => (await entities(page)).at(-1).points[0],
    [Math.round((150 - Math.sqrt(75)) * 1e6) / 1e6, 65],
    { message: 'the line starts on the crossing of the line and the circle' },
  );
  await page.keyboard.press('Escape');

  // A chosen grid step: 2 mm, and the cursor snaps to it where nothing else is near.
  await page.click('#snap-end');
  await page.selectOption('#grid-step', '2');
  // The status bar follows on the next redraw.
  await page.waitForFunction(() => document.getElementById('status-grid').textContent === '2 mm');
  await tool('circle');
  await clickAt(page, 231.3, 150.9);
  await clickAt(page, 241.3, 150.9);
  await until(page, async () => {
    const circle = (await entities(page)).at(-1);
    return [circle.cx, circle.cy, circle.r];
  }, [232, 150, 10]);
  await shot(page, 'node-edit-3-grid-2mm');
});
