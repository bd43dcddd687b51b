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
  // The font picker lists the installed families, then the stroke fonts; the preview draws
  // what the service cuts for the text, and again when the font changes to a stroke font.
  await page.waitForFunction(
    () => document.querySelectorAll('.modal select[name=font] optgroup').length === 2,
    null,
    { timeout: 20000 },
  );
  const groups = await page.$$eval('.modal select[name=font] optgroup', (list) =>
    list.map((g) => [...g.querySelectorAll('option')].map((o) => o.value)),
  );
  assert.ok(groups[0].includes('DejaVu Sans') && groups[0].includes('IPAGothic'), groups[0].join());
  assert.ok(groups[1].includes('kst32b'), groups[1].join());
  const previewPaths = () =>
    page.$eval('.modal .text-preview', (svg) => svg.querySelectorAll('path').length);
  await page.waitForFunction(
    () => document.querySelectorAll('.modal .text-preview path').length > 10,
    null,
    { timeout: 20000 },
  );
  const outlinePaths = await previewPaths();
  await page.selectOption('.modal select[name=font]', 'kst32b');
  await page.waitForFunction(
    (n) => {
      const count = document.querySelectorAll('.modal .text-preview path').length;
      return count > 0 && count !== n;
    },
    outlinePaths,
    { timeout: 20000 },
  );
  await shot(page, 'text-convert-preview');
  await page.selectOption('.modal select[name=font]', 'DejaVu Sans');
  await page.click('.modal footer button.primary');
  await page.waitForFunction(
    () => window.quorlin.editor.doc.entities[0]?.font === 'DejaVu Sans',
    null,
    { timeout: 20000 },
  );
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

  // Right-aligned from the properties panel, the text ends at its x; its outlines too.
  await page.selectOption('#props select[name=align]', 'right');
  await page.waitForFunction(() => window.quorlin.editor.doc.entities[0]?.align === 'right', null, {
    timeout: 20000,
  });
  await shot(page, 'text-convert-right-aligned');
  await arrange('toOutlines');
  await converted();
  const xs = (await entities(page)).flatMap((e) => e.points.map((p) => p[0]));
  assert.ok(Math.max(...xs) <= 40 && Math.max(...xs) > 38, `right ${Math.max(...xs)}`);
  assert.ok(Math.min(...xs) < 0, `left ${Math.min(...xs)}`);
});
