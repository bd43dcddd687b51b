// The canvas's right-click menu: on an entity it selects it and offers the selection's
// commands, on empty paper the drawing's; it stays inside small windows, speaks the
// interface's language and closes with Escape or a click elsewhere.
import { journey, clickAt, screenOf, shot, until, inPage } from './harness.mjs';

journey('context_menu', async ({ page }) => {
  const menu = page.locator('.context-menu');
  const rightClick = async (x, y) => {
    const [sx, sy] = await screenOf(page, x, y);
    await page.mouse.click(sx, sy, { button: 'right' });
  };
  const selected = () => page.evaluate(() => [...window.quorlin.editor.selection].map((e) => e.id));
  await page.click('#toolbar [data-tool="rect"]');
  await clickAt(page, 20, 20);
  await clickAt(page, 60, 50);
  await clickAt(page, 100, 20);
  await clickAt(page, 140, 50);
  await page.keyboard.press('Escape');
  await page.keyboard.press('Escape');
  const entityIds = inPage(() => window.quorlin.editor.doc.entities.map((e) => e.id));
  const ids = await until(page, entityIds, (list) => list.length === 2, {
    message: 'two rectangles drawn',
  });

  for (const [lang, del, paste] of [
    ['ja', '削除', '貼り付け'],
    ['en', 'Delete', 'Paste'],
  ]) {
    if (lang === 'en') await page.click('#topbar .lang');
    for (const [width, height] of [
      [1024, 640],
      [1440, 900],
    ]) {
      await page.setViewportSize({ width, height });
      await page.evaluate(() => document.querySelector('[data-cmd="fitSheet"]').click());
      // On the first rectangle's edge: it becomes the selection, the menu has its commands.
      await rightClick(20, 35);
      await menu.waitFor();
      await until(page, selected, [ids[0]]);
      await until(
        page,
        () => menu.locator('[data-cmd="delete"]').textContent(),
        (t) => t === del,
        { message: `the delete command reads ${del}` },
      );
      await until(page, () => menu.locator('[data-cmd="flipH"]').count(), 1);
      await shot(page, `context_menu_${lang}_${width}`);
      await page.keyboard.press('Escape');
      await menu.waitFor({ state: 'detached' });
      await until(page, selected, [ids[0]]);
      // On empty paper with nothing selected: the drawing's commands, kept inside the window
      // even at the bottom-right corner of the canvas.
      await page.keyboard.press('Escape');
      const box = await page.locator('#canvas').boundingBox();
      await page.mouse.click(box.x + box.width - 3, box.y + box.height - 3, { button: 'right' });
      await menu.waitFor();
      await until(page, () => menu.locator('[data-cmd="paste"]').textContent(), paste);
      await until(
        page,
        () => menu.boundingBox(),
        (m) => m.x >= 0 && m.y >= 0 && m.x + m.width <= width && m.y + m.height <= height,
        { message: 'the menu inside the window' },
      );
      await menu.locator('[data-cmd="selectAll"]').click();
      await menu.waitFor({ state: 'detached' });
      await until(page, async () => (await selected()).length, 2);
      await page.keyboard.press('Escape');
    }
  }
  // A command from the menu acts on the selection: the second rectangle is deleted.
  await rightClick(100, 35);
  await menu.locator('[data-cmd="delete"]').click();
  await until(page, entityIds, [ids[0]]);
  // A click elsewhere closes the menu without running anything.
  await rightClick(20, 35);
  await menu.waitFor();
  await page.locator('#sidebar').click({ position: { x: 5, y: 5 } });
  await menu.waitFor({ state: 'detached' });
  await until(page, async () => (await entityIds(page)).length, 1);
});
