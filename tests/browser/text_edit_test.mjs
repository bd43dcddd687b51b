// Texts as users type them: the text tool's field takes the keys at once, a
// double-click edits a text where it stands, sizes are millimetres.
import { journey, clickAt, entities, shot, screenOf, until, inPage } from './harness.mjs';

journey('text_edit', async ({ page }) => {
  // Typing straight after the click lands in the field, Latin letters included.
  await page.click('#toolbar [data-tool="text"]');
  await clickAt(page, 40, 60);
  await page.waitForSelector('.modal textarea[name=text]');
  await page.keyboard.type('Laser plate');
  await until(page, () => page.inputValue('.modal textarea[name=text]'), 'Laser plate');
  await until(
    page,
    () => page.textContent('.modal label:has(input[name=size]) span'),
    (t) => /\(mm\)/.test(t),
  );
  await page.fill('.modal input[name=size]', '8');
  await page.click('.modal footer button.primary');
  const firstText = async () => (await entities(page))[0].text;
  await until(page, async () => {
    const [text] = await entities(page);
    return [text.text, text.size, text.x, text.y];
  }, ['Laser plate', 8, 40, 60]);
  await until(
    page,
    inPage(() => window.quorlin.editor.tool),
    'text',
  );
  await page.keyboard.press('Escape');

  // Double-click edits in place: a field over the text, Enter keeps, one undo step.
  const [sx, sy] = await screenOf(page, 50, 57);
  await page.mouse.dblclick(sx, sy);
  const field = page.locator('textarea.text-in-place');
  await field.waitFor();
  await until(page, () => field.inputValue(), 'Laser plate');
  await until(
    page,
    inPage(() => document.activeElement?.classList.contains('text-in-place')),
    true,
  );
  await shot(page, 'text-edit-in-place');
  await page.keyboard.press('Control+a');
  await page.keyboard.type('板厚 3 mm');
  await page.keyboard.press('Enter');
  await field.waitFor({ state: 'detached' });
  await until(page, firstText, '板厚 3 mm');
  // Escape leaves the text as it was.
  await page.mouse.dblclick(sx, sy);
  await field.waitFor();
  await page.keyboard.type('xyz');
  await page.keyboard.press('Escape');
  await field.waitFor({ state: 'detached' });
  await until(page, firstText, '板厚 3 mm');
  await page.click('#canvas', { position: { x: 5, y: 5 } });
  await page.keyboard.press('Control+z');
  await until(page, firstText, 'Laser plate');
});
