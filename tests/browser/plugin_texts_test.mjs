// Plug-ins in the interface's language: the sample plug-ins' English name,
// description and parameter labels in English, their own texts in Japanese; a
// plug-in without English texts keeps its own in both.
import assert from 'node:assert/strict';
import { journey, shot, until } from './harness.mjs';

journey('plugin_texts', async ({ page }) => {
  const openMenu = () => page.click('#plugin-menu .menu-button');
  const names = () => page.locator('#plugin-list .plugin-name').allTextContents();
  for (const [lang, box, array, labels] of [
    ['ja', '指継ぎの箱', '矩形配列', ['列数', '行数', '列の間隔 (mm)', '行の間隔 (mm)']],
    [
      'en',
      'Finger-joint box',
      'Rectangular array',
      ['Columns', 'Rows', 'Column pitch (mm)', 'Row pitch (mm)'],
    ],
  ]) {
    if (lang === 'en') await page.click('#topbar .lang');
    for (const [width, height] of [
      [1024, 640],
      [1440, 900],
    ]) {
      await page.setViewportSize({ width, height });
      await openMenu();
      await page.waitForFunction(
        () => document.querySelectorAll('#plugin-list .plugin-name').length >= 2,
      );
      await until(page, names, [box, array]);
      await page.locator('#plugin-list button', { hasText: array }).click();
      const form = page.locator('.modal');
      await form.waitFor();
      await until(page, () => form.locator('.field > span').allTextContents(), labels);
      await until(
        page,
        () => form.locator('header').textContent(),
        (t) => t.includes(array),
        { message: `the title names ${array}` },
      );
      const description = await until(
        page,
        () => form.locator('p.message').textContent(),
        (d) => /[ぁ-んァ-ン一-龯]/.test(d) === (lang === 'ja'),
        { message: `the description in ${lang}` },
      );
      assert.equal(/[ぁ-んァ-ン一-龯]/.test(description), lang === 'ja', description);
      await shot(page, `plugin_texts_${lang}_${width}`);
      await page.keyboard.press('Escape');
      await form.waitFor({ state: 'detached' });
    }
  }
});
