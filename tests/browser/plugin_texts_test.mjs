// Plug-ins in the interface's language: the sample plug-ins' English name,
// description and parameter labels in English, their own texts in Japanese; a
// plug-in without English texts keeps its own in both.
import assert from 'node:assert/strict';
import { journey, shot } from './harness.mjs';

journey('plugin_texts', async ({ page }) => {
  const openMenu = () => page.click('#plugin-menu .menu-button');
  const names = () => page.locator('#plugin-list .plugin-name').allTextContents();
  for (const [lang, box, array, labels] of [
    ['ja', '指継ぎの箱', '矩形配列', ['列数', '行数', '列の間隔 (mm)', '行の間隔 (mm)']],
    ['en', 'Finger-joint box', 'Rectangular array', ['Columns', 'Rows', 'Column pitch (mm)', 'Row pitch (mm)']],
  ]) {
    if (lang === 'en') await page.click('#topbar .lang');
    for (const [width, height] of [[1024, 640], [1440, 900]]) {
      await page.setViewportSize({ width, height });
      await openMenu();
      await page.waitForFunction(() => document.querySelectorAll('#plugin-list .plugin-name').length >= 2);
      assert.deepEqual(await names(), [box, array]);
      await page.locator('#plugin-list button', { hasText: array }).click();
      const form = page.locator('.modal');
      await form.waitFor();
      assert.deepEqual(await form.locator('.field > span').allTextContents(), labels);
      assert.ok((await form.locator('header').textContent()).includes(array));
      const description = await form.locator('p.message').textContent();
      assert.equal(/[ぁ-んァ-ン一-龯]/.test(description), lang === 'ja', description);
      await shot(page, `plugin_texts_${lang}_${width}`);
      await page.keyboard.press('Escape');
      await form.waitFor({ state: 'detached' });
    }
  }
});
