// Nesting as a user does it: six rectangles drawn by hand, the Arrange menu's "Nest on
// sheet…" with a 100 x 100 sheet, every rectangle on the sheet and none over another, the
// paper set to the sheet, one undo step back; a long run cancelled leaves the drawing as it was.
import assert from 'node:assert/strict';
import { journey, clickAt, entities, shot } from './harness.mjs';

journey(
  'nest',
  async ({ page }) => {
    const until = (fn, arg, timeout = 20_000) => page.waitForFunction(fn, arg, { timeout });
    const nestDialog = async (fields) => {
      await page.click('#arrange-menu .menu-button');
      await page.click('.menu.open [data-cmd="nestOnSheet"]');
      await page.waitForSelector('.modal .nest-options');
      for (const [name, value] of Object.entries(fields)) {
        if (name === 'rotations') await page.selectOption(`.modal select[name=${name}]`, value);
        else await page.fill(`.modal input[name=${name}]`, String(value));
      }
      await page.click('.modal footer button.primary');
    };

    // Six 40 x 30 rectangles in a row, across and beyond the paper.
    await page.click('#toolbar [data-tool="rect"]');
    for (let k = 0; k < 6; k++) {
      await clickAt(page, 10 + 50 * k, 150);
      await clickAt(page, 50 + 50 * k, 180);
    }
    await page.click('#toolbar [data-tool="select"]');
    await until(
      () => window.quorlin.editor.doc.entities.filter((e) => e.type === 'rect').length === 6,
    );
    // All six selected: a selection is what gets nested.
    await page.click('#canvas', { position: { x: 5, y: 5 } });
    await page.keyboard.press('Control+a');
    await until(() => window.quorlin.editor.selection.size === 6);
    const drawn = await entities(page);
    const steps = await page.evaluate(() => window.quorlin.editor.undoStack.length);

    // The dialog starts at the paper's size; nested on 100 x 100 they fill two columns of three.
    await page.click('#arrange-menu .menu-button');
    await page.click('.menu.open [data-cmd="nestOnSheet"]');
    await page.waitForSelector('.modal .nest-options');
    const shown = await page.evaluate(() =>
      [...document.querySelectorAll('.modal input[name=width], .modal input[name=height]')].map(
        (i) => Number(i.value),
      ),
    );
    assert.deepEqual(shown, [297, 210], 'the sheet starts as the paper');
    await page.keyboard.press('Escape');
    await page.waitForSelector('.modal', { state: 'detached' });
    await nestDialog({ width: 100, height: 100, gap: 0, rotations: '90', seconds: 5 });
    await until(
      () =>
        window.quorlin.editor.doc.paper.width === 100 &&
        window.quorlin.editor.doc.paper.height === 100,
    );
    const nested = await entities(page);
    assert.equal(nested.length, 6);
    assert.equal(
      await page.evaluate(() => window.quorlin.editor.undoStack.length),
      steps + 1,
      'one undo step',
    );
    const boxes = nested.map((e) => [e.x, e.y, e.x + e.width, e.y + e.height]);
    for (const [x1, y1, x2, y2] of boxes) {
      assert.ok(
        x1 >= -1e-6 && y1 >= -1e-6 && x2 <= 100 + 1e-6 && y2 <= 100 + 1e-6,
        `on the sheet: ${[x1, y1, x2, y2]}`,
      );
      assert.ok(Math.abs((x2 - x1) * (y2 - y1) - 1200) < 1e-6, 'still 40 x 30');
    }
    for (let i = 0; i < boxes.length; i++) {
      for (let j = i + 1; j < boxes.length; j++) {
        const [a, b] = [boxes[i], boxes[j]];
        const w = Math.min(a[2], b[2]) - Math.max(a[0], b[0]),
          h = Math.min(a[3], b[3]) - Math.max(a[1], b[1]);
        assert.ok(w <= 1e-6 || h <= 1e-6, `rectangles ${i} and ${j} overlap: ${a} / ${b}`);
      }
    }
    await until(() =>
      [...document.querySelectorAll('#toasts .toast')].some((el) => /72\.0%/.test(el.textContent)),
    );
    await shot(page, 'nest-1-nested');

    await page.click('#canvas', { position: { x: 5, y: 5 } });
    await page.keyboard.press('Control+z');
    await until(() => window.quorlin.editor.doc.paper.width === 297);
    assert.deepEqual(await entities(page), drawn, 'undo gives the rectangles back where they were');

    // On 50 x 50 sheets one rectangle fits each, never the three their area allows: the search
    // would use its whole minute.  Cancel stops it and nothing changes.
    await nestDialog({ width: 50, height: 50, rotations: 'free', seconds: 60 });
    await page.waitForSelector('.modal .nest-progress');
    await page.click('.modal:has(.nest-progress) footer button');
    await until(
      () =>
        [...document.querySelectorAll('#toasts .toast')].some((el) =>
          /cancel|中止/i.test(el.textContent),
        ),
      undefined,
      15_000,
    );
    await page.waitForSelector('.modal', { state: 'detached' });
    assert.deepEqual(await entities(page), drawn, 'a cancelled run leaves the drawing unchanged');
    assert.equal(await page.evaluate(() => window.quorlin.editor.doc.paper.width), 297);
    await shot(page, 'nest-2-cancelled');
  },
  { routes: ['/api/nest', '/api/image-trace/cancel'] },
);
