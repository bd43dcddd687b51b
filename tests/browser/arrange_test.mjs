// Transforming a selection as a user does: typed size with the ratio lock,
// handle drags, the rotate handle, the Arrange menu, undo, and groups that
// survive saving and opening.
import assert from 'node:assert/strict';
import {
  journey,
  clickAt,
  entities,
  shot,
  screenOf,
  pressKeys,
  until,
  inPage,
} from './harness.mjs';

journey('arrange', async ({ page }) => {
  const tool = (name) => page.click(`#toolbar [data-tool="${name}"]`);
  const arrange = async (cmd) => {
    await page.click('#arrange-menu .menu-button');
    await page.click(`.menu.open [data-cmd="${cmd}"]`);
  };
  const box = () =>
    page.evaluate(() => {
      const sel = window.quorlin.editor.doc.entities.filter((e) =>
        window.quorlin.editor.selection.has(e),
      );
      return [...document.querySelectorAll('#place-form input[type=number]')]
        .map((i) => Number(i.value))
        .slice(0, 4)
        .concat(sel.length);
    });
  const selected = inPage(() => window.quorlin.editor.selection.size);
  const drag = async (from, to, keys = []) => {
    const [ax, ay] = await screenOf(page, ...from);
    const [bx, by] = await screenOf(page, ...to);
    for (const k of keys) await page.keyboard.down(k);
    await page.mouse.move(ax, ay);
    await page.mouse.down();
    await page.mouse.move(bx, by, { steps: 6 });
    await page.mouse.up();
    for (const k of keys) await page.keyboard.up(k);
  };

  // A rectangle and a circle; Ctrl+A shows their common box in the panel.
  await tool('rect');
  await clickAt(page, 40, 40);
  await clickAt(page, 160, 120);
  await tool('circle');
  await clickAt(page, 200, 80);
  await page.keyboard.type('20');
  await page.press('#typed', 'Enter');
  await tool('select');
  await page.click('#canvas', { position: { x: 5, y: 5 } });
  await page.keyboard.press('Control+a');
  await page.waitForSelector('#place-form');
  await until(page, box, [40, 40, 180, 80, 2]);
  await until(page, () => page.locator('#grips .scale-handle').count(), 8);
  await until(page, () => page.locator('#grips .rotate-handle').count(), 1);
  await shot(page, 'arrange-1-selection-box');

  // Typed width with the ratio lock: 180 x 80 becomes 90 x 40, the circle stays a circle.
  await page.fill('#place-form input[name=pw]', '90');
  await page.press('#place-form input[name=pw]', 'Enter');
  let [rect, circle] = [];
  const two = async () => ([rect, circle] = await entities(page));
  await until(page, async () => {
    await two();
    return [rect.x, rect.y, rect.width, rect.height];
  }, [40, 40, 60, 40]);
  assert.deepEqual([circle.type, circle.cx, circle.cy, circle.r], ['circle', 120, 60, 10]);
  await until(page, box, [40, 40, 90, 40, 2]);
  // Without the lock the height stays: the circle becomes an ellipse.
  await page.click('#place-form [name=lock]');
  await page.fill('#place-form input[name=pw]', '180');
  await page.press('#place-form input[name=pw]', 'Enter');
  await until(page, async () => {
    await two();
    return [rect.width, rect.height, circle.type, circle.rx, circle.ry];
  }, [120, 40, 'ellipse', 20, 10]);
  await page.keyboard.press('Control+z');
  await until(
    page,
    async () => {
      await two();
      return [rect.width, circle.type, circle.r];
    },
    [60, 'circle', 10],
    { message: 'one undo step per typed value' },
  );
  await page.click('#place-form [name=lock]');

  // Dragging the bottom-right handle with Shift doubles both ways (snapped to the grid).
  await drag([130, 80], [220, 120], ['Shift']);
  await until(page, box, [40, 40, 180, 80, 2]);
  await until(page, async () => {
    await two();
    return [rect.width, rect.height, circle.r];
  }, [120, 80, 20]);
  // Alt keeps the centre: the left handle dragged 20 mm inwards takes 20 mm off the right too.
  await drag([40, 80], [60, 80], ['Alt']);
  await until(page, box, [60, 40, 140, 80, 2]);
  await page.keyboard.press('Control+z');

  // Rotate 90° right from the menu: the rectangle stays a rectangle, sides swapped.
  await arrange('rotateRight');
  await until(page, async () => {
    await two();
    return [rect.type, rect.width, rect.height];
  }, ['rect', 80, 120]);
  await until(page, box, [90, -10, 80, 180, 2]);
  await arrange('rotateLeft');
  await until(page, box, [40, 40, 180, 80, 2]);

  // The rotate handle, with Shift in 15° steps: the rectangle becomes a closed outline.
  // The handles are redrawn on the next frame, so wait until the handle sits just above
  // the box's top edge (y 40) again, not above the turned box it was last drawn for.
  const top = await (
    await page.waitForFunction(() => {
      const h = document.querySelector('#grips .rotate-handle');
      const at = h && [Number(h.getAttribute('cx')), Number(h.getAttribute('cy'))];
      return at && at[1] < 40 && at[1] > 20 ? at : null;
    })
  ).jsonValue();
  const centre = [130, 80];
  const r = Math.hypot(top[0] - centre[0], top[1] - centre[1]);
  await drag(
    top,
    [centre[0] + r * Math.sin(Math.PI / 6), centre[1] - r * Math.cos(Math.PI / 6)],
    ['Shift'],
  );
  await until(
    page,
    async () => {
      await two();
      return rect.type;
    },
    'polyline',
  );
  assert.equal(rect.closed, true);
  assert.equal(rect.points.length, 5);
  assert.deepEqual([circle.type, circle.r], ['circle', 20]);
  await shot(page, 'arrange-2-rotated-30');
  await page.keyboard.press('Control+z');
  await until(
    page,
    async () => {
      await two();
      return rect.type;
    },
    'rect',
    { message: 'undo gives the rectangle back' },
  );

  // Mirror with Shift+H: the circle moves to the left of the rectangle.
  await page.keyboard.press('Shift+H');
  await until(page, async () => {
    await two();
    return [rect.x, circle.cx];
  }, [100, 60]);

  // Grouped, one click picks both; the group id survives saving and opening.
  await page.keyboard.press('Control+g');
  await page.keyboard.press('Escape');
  await clickAt(page, 100, 60);
  await until(page, selected, 2);
  await page.click('.menu:nth-child(1) .menu-button');
  await page.click('.menu.open [data-cmd="save"]');
  await page.fill('.modal input[name=name]', 'arranged');
  await page.click('.modal footer button.primary');
  await page.waitForFunction(() => !window.quorlin.editor.dirty);
  await page.click('.menu:nth-child(1) .menu-button');
  await page.click('.menu.open [data-cmd="new"]');
  await page.click('.menu:nth-child(1) .menu-button');
  await page.click('.menu.open [data-cmd="open"]');
  await page.click('.modal .pick-list li[data-name="arranged.tresk"]');
  await page.click('.modal footer button.primary');
  await page.waitForFunction(() => window.quorlin.editor.doc.entities.length === 2);
  const opened = await entities(page);
  assert.ok(opened[0].groupId && opened[0].groupId === opened[1].groupId, JSON.stringify(opened));
  await clickAt(page, 60, 60);
  await until(page, selected, 2);

  // Ungrouped, a click picks one; front and back reorder within the layer.
  await page.keyboard.press('Control+Shift+G');
  await page.keyboard.press('Escape');
  await clickAt(page, 60, 60);
  await until(page, selected, 1);
  await arrange('toBack');
  await until(page, async () => (await entities(page)).map((e) => e.type), ['circle', 'rect']);
  assert.ok((await entities(page)).every((e) => !('groupId' in e)));

  // English, small window: the Arrange menu and the placement fields fit.
  await page.setViewportSize({ width: 1024, height: 700 });
  await page.click('[data-cmd="language"]');
  await pressKeys(page, ['Control+a']);
  await page.click('#arrange-menu .menu-button');
  await until(
    page,
    async () => (await page.textContent('#arrange-menu [data-cmd="flipV"] span')).trim(),
    'Flip vertical',
  );
  await shot(page, 'arrange-3-menu-en-1024');
  await page.keyboard.press('Escape');
  await until(page, () => page.isVisible('#place-form input[name=pangle]'), true);
  await page.fill('#place-form input[name=pangle]', '90');
  await page.press('#place-form input[name=pangle]', 'Enter');
  await until(page, async () => {
    [circle, rect] = await entities(page);
    return [rect.type, rect.width, rect.height];
  }, ['rect', 80, 120]);
  await shot(page, 'arrange-4-panel-en-1024');

  // A pasted copy of a group is a group of its own.
  await page.click('#canvas', { position: { x: 5, y: 5 } });
  await pressKeys(page, ['Control+a', 'Control+g', 'Control+c', 'Control+v']);
  const groups = await until(
    page,
    async () => (await entities(page)).map((e) => e.groupId),
    (g) => g.length === 4,
    { message: 'four entities after the paste' },
  );
  assert.equal(groups.length, 4);
  assert.ok(
    groups[0] && groups[0] === groups[1] && groups[2] === groups[3] && groups[1] !== groups[2],
    groups.join(),
  );
});
