// In the English interface a Japanese message of the service reaches the user in
// English (here the save dialog's, which a plain browser always gets); in the Japanese
// interface it is shown as the service wrote it.
import assert from 'node:assert/strict';
import { journey, shot } from './harness.mjs';

journey('service_messages', async ({ page }) => {
  const saveElsewhere = async () => {
    await page.click('.menu:nth-child(1) .menu-button');
    await page.click('.menu.open [data-cmd="save"]');
    await page.click('.modal footer button[data-i="0"]');
    await page.waitForSelector('#toasts .toast.error');
    const text = await page.locator('#toasts .toast.error').last().textContent();
    await page.locator('#toasts .toast.error').last().click();
    return text;
  };
  assert.match(await saveElsewhere(), /保存ダイアログを起動できません: ウィンドウが見つかりません/);
  await page.click('#topbar .lang');
  for (const [width, height] of [
    [1024, 640],
    [1440, 900],
  ]) {
    await page.setViewportSize({ width, height });
    const text = await saveElsewhere();
    assert.match(text, /Cannot open the save dialog: no window found \(HTTP 500\)/);
    assert.doesNotMatch(text, /[ぁ-んァ-ン一-龯]/);
  }
  await shot(page, 'service_messages_en');
});
