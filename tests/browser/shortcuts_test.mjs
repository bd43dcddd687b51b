// The shortcut list: F1, ? and the Help menu open it, in the interface's language,
// whole inside small and large windows; Escape closes it.
import assert from 'node:assert/strict';
import { journey, shot, until } from './harness.mjs';

journey('shortcuts', async ({ page }) => {
  const list = page.locator('.modal.shortcuts');
  const fits = async (width, height) => {
    await until(
      page,
      () => list.boundingBox(),
      (b) => b.x >= 0 && b.y >= 0 && b.x + b.width <= width && b.y + b.height <= height,
      { message: `the list inside ${width}x${height}` },
    );
    // Its last row can be scrolled to and read.
    await list.locator('.shortcut-list tr').last().scrollIntoViewIfNeeded();
    await until(page, () => list.locator('.shortcut-list tr').last().isVisible(), true);
  };
  await page.locator('#canvas').click({ position: { x: 5, y: 5 } });
  for (const [lang, title, zoomIn] of [
    ['ja', 'キーボードショートカット', '拡大'],
    ['en', 'Keyboard shortcuts', 'Zoom in'],
  ]) {
    if (lang === 'en') await page.click('#topbar .lang');
    for (const [width, height] of [
      [1024, 640],
      [1440, 900],
    ]) {
      await page.setViewportSize({ width, height });
      await page.keyboard.press('F1');
      await list.waitFor();
      await until(page, () => list.locator('header').textContent(), title);
      const row = list.locator('tr', { hasText: zoomIn });
      await until(page, () => row.locator('kbd').textContent(), '+ / Ctrl+=');
      await fits(width, height);
      await shot(page, `shortcuts_${lang}_${width}`);
      await page.keyboard.press('Escape');
      await list.waitFor({ state: 'detached' });
    }
    await page.keyboard.press('?');
    await list.waitFor();
    await page.keyboard.press('Escape');
    await list.waitFor({ state: 'detached' });
    await page.click('#help-menu .menu-button');
    await page.click('[data-cmd="shortcuts"]');
    await list.waitFor();
    await list.locator('button.primary').click();
    await list.waitFor({ state: 'detached' });
  }
});
