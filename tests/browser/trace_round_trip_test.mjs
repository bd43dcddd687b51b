// The trace round trip in the editor: the reply is read and parsed off the page's main thread
// (no big JSON text is parsed there), the page answers a click while a trace runs, the result
// is drawn, and a run replaced by a newer one is aborted and stopped in the service, the
// newer run's result being the one shown.
import assert from 'node:assert/strict';
import path from 'node:path';
import { journey, binaryDir } from './harness.mjs';
import { imageMenu, sampleImages } from './helpers.mjs';

journey('trace_round_trip', async ({ page, dataDir }) => {
  const samples = sampleImages(binaryDir, path.join(dataDir, 'samples'));
  const panel = page.locator('#trace-panel');
  const traced = () => page.evaluate(() => Number(document.querySelector('#trace-panel').dataset.traced ?? 0));
  const settled = (after) => page.waitForFunction((n) => Number(document.querySelector('#trace-panel').dataset.traced ?? 0) > n
    && document.querySelector('#trace-panel [data-out="busy"]').hidden, after, { timeout: 120000 });
  // Every text the main thread parses as JSON, by length, and every Response.json() there.
  await page.evaluate(() => {
    window.parsedOnPage = [];
    const parse = JSON.parse;
    JSON.parse = (text, ...rest) => { window.parsedOnPage.push(String(text).length); return parse(text, ...rest); };
    const json = Response.prototype.json;
    Response.prototype.json = function (...args) { window.parsedOnPage.push(`json ${this.url}`); return json.apply(this, args); };
  });

  const chooser = page.waitForEvent('filechooser');
  await imageMenu(page, 'traceImage');
  await (await chooser).setFiles(path.join(samples, 'scan_2000x1500.png'));
  await settled(0);

  // Result drawn: the reply's SVG is the image over the source, decoded.
  const drawn = await page.evaluate(async () => {
    const over = document.querySelector('#trace-panel .stage-content .over');
    await over.decode();
    return { src: over.getAttribute('src'), width: over.naturalWidth, svg: window.quorlinTrace.state.reply.svg.length };
  });
  assert.match(drawn.src, /^blob:/);
  assert.ok(drawn.width > 0, 'the result image is drawn');
  assert.ok(drawn.svg > 10000, 'the reply carries the SVG of the scan');

  // A click while a run is in flight is handled before the run ends.
  const before = await traced();
  await panel.locator('[data-act="run"]').click();
  await page.waitForFunction(() => !document.querySelector('#trace-panel [data-out="busy"]').hidden);
  const clicked = await page.evaluate(() => new Promise((resolve) => {
    const summary = document.querySelector('#trace-panel details summary');
    summary.addEventListener('click', () => resolve({
      traced: Number(document.querySelector('#trace-panel').dataset.traced ?? 0),
      busy: !document.querySelector('#trace-panel [data-out="busy"]').hidden,
    }), { once: true });
    summary.click();
  }));
  assert.equal(clicked.traced, before, 'the click came before the run ended');
  assert.ok(clicked.busy);
  await settled(before);
  const parsed = await page.evaluate(() => window.parsedOnPage);
  assert.ok(parsed.every((p) => typeof p === 'number' && p < 100000), `the page parsed a reply itself: ${parsed.filter((p) => typeof p !== 'number' || p >= 100000)}`);

  // Cancel, then run again: the first run is aborted and the service told to stop it; the
  // second run's result is the one shown.
  const thresholdOf = () => page.evaluate(() => window.quorlinTrace.state.reply.settings.threshold);
  const first = await thresholdOf();
  const cancelled = page.waitForRequest('**/api/image-trace/cancel');
  const afterCancel = await traced();
  // Run, then a new threshold and Run again at once: the newer run replaces the one in flight.
  const second = first === 100 ? 150 : 100;
  await page.evaluate((value) => {
    const run = document.querySelector('#trace-panel [data-act="run"]');
    run.click();
    const input = document.querySelector('#trace-panel [data-set="threshold"]');
    input.value = String(value);
    input.dispatchEvent(new Event('input', { bubbles: true }));
    run.click();
  }, second);
  const cancel = await cancelled;
  assert.match(JSON.parse(cancel.postData()).run_id, /-\d+$/);
  await settled(afterCancel);
  assert.equal(await thresholdOf(), second);
  // The aborted run is never shown: one result after both runs.
  assert.equal(await traced(), afterCancel + 2);
  const cancelReply = await (await cancel.response())?.json();
  assert.equal(cancelReply?.ok, true);
}, { routes: ['/api/image-trace/cancel'] });
