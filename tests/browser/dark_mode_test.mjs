// Dark mode follows the system: the panels and the area around the sheet turn dark,
// the sheet and the drawing on it stay as they will be cut; in both languages and
// window sizes.
import assert from 'node:assert/strict';
import { journey, clickAt, shot, until } from './harness.mjs';

const brightness = (css) => {
  const [r, g, b] = css.match(/\d+(\.\d+)?/g).map(Number);
  return (r + g + b) / 3;
};

journey('dark_mode', async ({ page }) => {
  await page.click('#toolbar [data-tool="rect"]');
  await clickAt(page, 40, 40);
  await clickAt(page, 120, 100);
  await page.keyboard.press('Escape');
  const look = () =>
    page.evaluate(() => ({
      sidebar: getComputedStyle(document.getElementById('sidebar')).backgroundColor,
      wrap: getComputedStyle(document.getElementById('canvas-wrap')).backgroundColor,
      text: getComputedStyle(document.body).color,
      paper: document.getElementById('paper').getAttribute('fill'),
      paperShown: getComputedStyle(document.getElementById('paper')).fill,
      stroke: document.querySelector('#entities g[data-type="rect"] rect').getAttribute('stroke'),
    }));
  const light = await until(page, look, (l) => brightness(l.sidebar) > 200, {
    message: 'light sidebar',
  });
  assert.ok(brightness(light.sidebar) > 200);
  await page.emulateMedia({ colorScheme: 'dark' });
  for (const lang of ['ja', 'en']) {
    if (lang === 'en') await page.click('#topbar .lang');
    for (const [width, height] of [
      [1024, 640],
      [1440, 900],
    ]) {
      await page.setViewportSize({ width, height });
      const dark = await until(page, look, (d) => brightness(d.sidebar) < 60, {
        message: 'dark sidebar',
      });
      assert.ok(brightness(dark.sidebar) < 60, dark.sidebar);
      assert.ok(brightness(dark.wrap) < 60, dark.wrap);
      assert.ok(brightness(dark.text) > 180, dark.text);
      assert.equal(dark.paper, '#ffffff');
      assert.equal(dark.paperShown, 'rgb(255, 255, 255)');
      assert.equal(dark.stroke, '#000000');
      await shot(page, `dark_mode_${lang}_${width}`);
    }
  }
  // Back to light when the system changes again.
  await page.emulateMedia({ colorScheme: 'light' });
  await until(page, look, (l) => brightness(l.sidebar) > 200, { message: 'light sidebar again' });
});
