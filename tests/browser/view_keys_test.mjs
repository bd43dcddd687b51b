// Zooming and fitting from the keyboard: + and - (with or without Ctrl) zoom about
// the middle, 0 fits the sheet, Shift+1 fits the drawing; while a tool takes typed
// numbers, - and 0 go to the number instead.
import assert from 'node:assert/strict';
import { journey, clickAt, shot, until } from './harness.mjs';

journey('view_keys', async ({ page }) => {
  const view = () => page.evaluate(() => ({ ...window.quorlin.view }));
  // The drawing point in the middle of the canvas.
  const middle = () =>
    page.evaluate(() => {
      const r = document.getElementById('canvas').getBoundingClientRect(),
        v = window.quorlin.view;
      return [(r.width / 2 - v.tx) / v.s, (r.height / 2 - v.ty) / v.s];
    });
  const near = (a, b, label) =>
    assert.ok(Math.abs(a - b) < 1e-6 * Math.max(1, Math.abs(b)), `${label}: ${a} vs ${b}`);

  await page.locator('#canvas').click({ position: { x: 5, y: 5 } });
  const start = await view();
  const centre = await middle();
  for (const [key, factor] of [
    ['+', 1.25],
    ['-', 1 / 1.25],
    ['Control+=', 1.25],
    ['Control+-', 1 / 1.25],
    ['=', 1.25],
    ['Control++', 1.25],
  ]) {
    const before = await view();
    await page.keyboard.press(key);
    await page.waitForFunction((s) => window.quorlin.view.s !== s, before.s);
    near((await view()).s, before.s * factor, key);
    const [mx, my] = await middle();
    near(mx, centre[0], `${key} keeps the middle x`);
    near(my, centre[1], `${key} keeps the middle y`);
  }

  // A rectangle far off the sheet: Shift+1 brings it whole into view, 0 the sheet again.
  await page.keyboard.press('0');
  await page.waitForFunction((s) => Math.abs(window.quorlin.view.s - s) < 1e-9, start.s);
  await page.evaluate(async () => {
    const ed = await import('/static/js/model/editor.js');
    ed.addEntities([{ type: 'rect', x: 400, y: 300, width: 40, height: 20 }]);
  });
  await page.keyboard.press('Shift+1');
  await page.waitForFunction((s) => window.quorlin.view.s > s * 2, start.s);
  const [fx, fy] = await middle();
  near(fx, 420, 'fit drawing centres the rectangle x');
  near(fy, 310, 'fit drawing centres the rectangle y');
  await shot(page, 'view_keys_fit_drawing');
  await page.keyboard.press('0');
  await page.waitForFunction((s) => Math.abs(window.quorlin.view.s - s) < 1e-9, start.s);
  near((await view()).tx, start.tx, 'fit sheet x');

  // With the line tool started, typed numbers are lengths, not zooms.
  await page.click('#toolbar [data-tool="line"]');
  await clickAt(page, 50, 50);
  const s = (await view()).s;
  await page.keyboard.press('-');
  await page.keyboard.press('0');
  await until(page, () => page.inputValue('#typed'), '-0');
  await until(page, async () => (await view()).s, s);
});
