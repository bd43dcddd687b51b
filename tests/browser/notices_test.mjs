// Notices: never more than three, the newest on top; passing ones fade by themselves,
// errors stay until clicked away; in either language and window size.
import assert from 'node:assert/strict';
import { journey, shot, until } from './harness.mjs';

journey('notices', async ({ page }) => {
  const show = (message, kind) =>
    page.evaluate(
      async ([m, k]) => (await import('/static/js/ui/dialogs.js')).toast(m, k),
      [message, kind],
    );
  // Texts from top to bottom of the screen.
  const shown = () =>
    page.evaluate(() =>
      [...document.querySelectorAll('#toasts .toast')]
        .map((el) => [el.getBoundingClientRect().top, el.textContent])
        .sort((a, b) => a[0] - b[0])
        .map((x) => x[1]),
    );
  for (const [width, height] of [
    [1024, 640],
    [1440, 900],
  ]) {
    await page.setViewportSize({ width, height });
    await show('error one', 'error');
    await show('note one', 'info');
    await show('note two', 'info');
    await until(page, shown, ['note two', 'note one', 'error one']);
    // A fourth pushes out the oldest passing notice, not the error.
    await show('note three', 'info');
    await until(page, shown, ['note three', 'note two', 'error one']);
    await shot(page, `notices_${width}`);
    // The passing ones fade; the error is still there afterwards.
    await until(page, shown, ['error one'], { timeout: 20000 });
    await page.locator('#toasts .toast.error').click();
    await until(page, shown, []);
    // Four errors: the oldest gives way.
    for (const n of [1, 2, 3, 4]) await show(`error ${n}`, 'error');
    await until(page, shown, ['error 4', 'error 3', 'error 2']);
    for (let i = 0; i < 3; i++) await page.locator('#toasts .toast').first().click();
    await until(page, shown, []);
  }

  // Over the trace workspace, notices keep off its results (and its settings).
  await page.click('#image-menu .menu-button');
  await page.click('.menu.open [data-cmd="traceImage"]');
  await page.waitForSelector('.workspace:not([hidden]) .ws-results');
  const overlaps = () =>
    page.evaluate(() => {
      const ws = document.querySelector('.workspace:not([hidden])');
      const sides = [...ws.querySelectorAll('.ws-side')].map((el) => el.getBoundingClientRect());
      return [...document.querySelectorAll('#toasts .toast')].flatMap((t) => {
        const r = t.getBoundingClientRect();
        return sides
          .filter(
            (s) => r.left < s.right && s.left < r.right && r.top < s.bottom && s.top < r.bottom,
          )
          .map(() => t.textContent);
      });
    });
  for (const [width, height] of [
    [1440, 900],
    [1024, 640],
  ]) {
    await page.setViewportSize({ width, height });
    await show(
      'a rather long error notice that would reach into a side column if it were placed carelessly',
      'error',
    );
    await show('note', 'info');
    await until(page, overlaps, []);
    await shot(page, `notices_trace_${width}`);
    while (await page.locator('#toasts .toast').count())
      await page.locator('#toasts .toast').first().click();
  }
  // An error shown before the workspace opened moves off the results as it opens.
  await page.locator('.workspace:not([hidden]) .ws-close').click();
  await show('an error from the editor that stays until dismissed', 'error');
  await page.evaluate(async () =>
    (await import('/static/js/trace/trace_panel.js')).openTraceWorkspace(),
  );
  await page.waitForSelector('.workspace:not([hidden]) .ws-results');
  await until(page, overlaps, []);

  // Beside the laser check panel, notices keep off its title and buttons, and go back when it closes.
  await page.locator('.workspace:not([hidden]) .ws-close').click();
  while (await page.locator('#toasts .toast').count())
    await page.locator('#toasts .toast').first().click();
  const overPanel = () =>
    page.evaluate(() => {
      const p = document.getElementById('laser-panel').getBoundingClientRect();
      return [...document.querySelectorAll('#toasts .toast')]
        .filter((t) => {
          const r = t.getBoundingClientRect();
          return r.left < p.right && p.left < r.right && r.top < p.bottom && p.top < r.bottom;
        })
        .map((t) => t.textContent);
    });
  const rightEdge = () =>
    page.evaluate(() => document.querySelector('#toasts .toast').getBoundingClientRect().right);
  await show('before the panel', 'error');
  const freeRight = await rightEdge();
  await page.evaluate(async () =>
    (await import('/static/js/panels/laser_prep_panel.js')).openLaserPrep(),
  );
  await page.waitForSelector('#laser-panel:not([hidden])');
  await show('a notice while checking the drawing for the laser', 'error');
  await until(page, overPanel, []);
  await shot(page, 'notices_laser_panel');
  await page.evaluate(async () =>
    (await import('/static/js/panels/laser_prep_panel.js')).closeLaserPrep(),
  );
  await until(page, rightEdge, freeRight);
});
