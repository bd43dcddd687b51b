// A text turned into outlines and into single-line strokes from the Arrange menu: the text
// gives way to grouped polylines where it stood, and one undo brings it back.
import assert from 'node:assert/strict';
import { journey, clickAt, entities, shot } from './harness.mjs';

journey('text_convert', async ({ page }) => {
  const arrange = async (cmd) => {
    await page.click('#arrange-menu .menu-button');
    await page.click(`.menu.open [data-cmd="${cmd}"]`);
  };
  // Waits until the drawing holds no text and some polylines, or the deadline passes.
  const converted = () =>
    page.waitForFunction(
      () => {
        const list = window.quorlin.editor.doc.entities;
        return list.length > 0 && list.every((e) => e.type === 'polyline');
      },
      null,
      { timeout: 20000 },
    );
  const restored = () =>
    page.waitForFunction(
      () => {
        const list = window.quorlin.editor.doc.entities;
        return list.length === 1 && list[0].type === 'text';
      },
      null,
      { timeout: 20000 },
    );

  await page.click('#toolbar [data-tool="text"]');
  await clickAt(page, 40, 60);
  await page.waitForSelector('.modal textarea[name=text]');
  await page.keyboard.type('Quorlin 木製コースター');
  await page.fill('.modal input[name=size]', '10');
  await page.click('.modal footer button.primary');
  await page.keyboard.press('Escape');
  await page.click('#toolbar [data-tool="select"]');
  await page.keyboard.press('Control+a');

  for (const [cmd, closed] of [
    ['toOutlines', true],
    ['toSingleLine', false],
  ]) {
    await arrange(cmd);
    await converted();
    const paths = await entities(page);
    assert.ok(paths.length > 10, `${cmd}: ${paths.length} paths`);
    assert.equal(new Set(paths.map((e) => e.groupId)).size, 1, 'one group for the text');
    const ends = paths.filter((e) => String(e.points[0]) === String(e.points.at(-1))).length;
    assert.equal(ends === paths.length, closed, `${cmd}: closed loops ${ends} of ${paths.length}`);
    // The paths stand on the text's baseline, from its start rightwards.
    const xs = paths.flatMap((e) => e.points.map((p) => p[0]));
    const ys = paths.flatMap((e) => e.points.map((p) => p[1]));
    assert.ok(Math.min(...xs) >= 40 && Math.min(...xs) < 42, `left ${Math.min(...xs)}`);
    assert.ok(Math.max(...ys) <= 60.01 + 10 * 0.25, `bottom ${Math.max(...ys)}`);
    await shot(page, `text-convert-${cmd}`);
    await page.keyboard.press('Control+z');
    await restored();
    await page.keyboard.press('Control+a');
  }
});
