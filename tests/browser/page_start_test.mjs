// A second start of the page revalidates its modules instead of fetching them
// again: every module answers 304 and the editor comes up as before.
import assert from 'node:assert/strict';
import { journey, until, inPage } from './harness.mjs';

journey('page_start', async ({ page }) => {
  const statuses = new Map();
  page.on('response', (res) => {
    const url = new URL(res.url());
    if (url.pathname.startsWith('/static/js/')) statuses.set(url.pathname, res.status());
  });
  await page.reload();
  await page.waitForFunction(() => window.quorlin && document.querySelector('#layers li'));
  const preloaded = await page.evaluate(() =>
    [...document.querySelectorAll('link[rel="modulepreload"]')].map(
      (l) => new URL(l.href).pathname,
    ),
  );
  assert.ok(preloaded.length > 10);
  // A response reaches this process as an event of its own, after the page has it.
  await until(
    page,
    () => preloaded.map((p) => statuses.get(p)),
    (list) => list.every((s) => s === 304),
    { message: 'every preloaded module answered 304' },
  );
  for (const p of preloaded) assert.equal(statuses.get(p), 304, p);
  // The page still works: a drawn rectangle is there.
  await page.click('#toolbar [data-tool="rect"]');
  const box = await page.locator('#canvas').boundingBox();
  await page.mouse.click(box.x + 200, box.y + 200);
  await page.mouse.click(box.x + 300, box.y + 260);
  await until(
    page,
    inPage(() => window.quorlin.editor.doc.entities.length),
    1,
  );
});
