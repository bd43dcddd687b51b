// The trace round trip in the editor: the reply is read and parsed off the page's main thread
// (no big JSON text is parsed there), the page answers a click while a trace runs, the result
// is painted progressively on the preview canvas and, once whole, matches the reply's SVG as
// the browser draws it (shapes, holes and colours, in each mode), and a run replaced by a
// newer one is aborted and stopped in the service, the newer run's result being the one shown.
import assert from 'node:assert/strict';
import path from 'node:path';
import { journey, binaryDir, until, settles } from './harness.mjs';
import { imageMenu, sampleImages, tracesShown, traceSettled } from './helpers.mjs';

// Runs in the page once the preview is whole: the preview canvas against the reply's SVG drawn
// by the browser as an image at the same size; pixels counted as painted (alpha over half),
// those painted in one and not the other, and the mean colour difference where both are solid.
async function previewAgainstSvg() {
  const canvas = document.querySelector('#trace-panel .stage-content canvas.preview');
  const { svg } = window.quorlinTrace.state.reply;
  const { width: w, height: h } = canvas;
  const img = new Image();
  img.src = URL.createObjectURL(new Blob([svg], { type: 'image/svg+xml' }));
  await img.decode();
  const pixels = (draw) => {
    const ctx = new OffscreenCanvas(w, h).getContext('2d');
    draw(ctx);
    return ctx.getImageData(0, 0, w, h).data;
  };
  const want = pixels((ctx) => ctx.drawImage(img, 0, 0, w, h));
  const got = pixels((ctx) => ctx.drawImage(canvas, 0, 0));
  let painted = 0,
    missing = 0,
    extra = 0,
    solid = 0,
    colour = 0;
  for (let i = 0; i < want.length; i += 4) {
    const a = want[i + 3] > 127,
      b = got[i + 3] > 127;
    if (a) painted++;
    if (a && !b && want[i + 3] - got[i + 3] > 96) missing++;
    if (b && !a && got[i + 3] - want[i + 3] > 96) extra++;
    if (want[i + 3] > 200 && got[i + 3] > 200) {
      solid++;
      colour +=
        Math.abs(want[i] - got[i]) +
        Math.abs(want[i + 1] - got[i + 1]) +
        Math.abs(want[i + 2] - got[i + 2]);
    }
  }
  const shapes = new DOMParser()
    .parseFromString(svg, 'image/svg+xml')
    .querySelectorAll('path, circle').length;
  return {
    w,
    h,
    painted,
    missing,
    extra,
    meanColour: colour / Math.max(1, solid) / 3,
    shapes,
    drawn: Number(canvas.dataset.drawn),
    total: Number(canvas.dataset.total),
    visible: !canvas.hidden && canvas.offsetWidth > 0,
    stage: [
      parseFloat(canvas.parentElement.style.width),
      parseFloat(canvas.parentElement.style.height),
    ],
  };
}

journey(
  'trace_round_trip',
  async ({ page, dataDir }) => {
    const samples = sampleImages(binaryDir, path.join(dataDir, 'samples'));
    const panel = page.locator('#trace-panel');
    const traced = () => tracesShown(page);
    const settled = (after) => traceSettled(page, after, { timeout: 120000 });
    // Every text the main thread parses as JSON, by length, and every Response.json() there.
    await page.evaluate(() => {
      window.parsedOnPage = [];
      const parse = JSON.parse;
      JSON.parse = (text, ...rest) => {
        window.parsedOnPage.push(String(text).length);
        return parse(text, ...rest);
      };
      const json = Response.prototype.json;
      Response.prototype.json = function (...args) {
        window.parsedOnPage.push(`json ${this.url}`);
        return json.apply(this, args);
      };
    });

    const chooser = page.waitForEvent('filechooser');
    await imageMenu(page, 'traceImage');
    await (await chooser).setFiles(path.join(samples, 'scan_2000x1500.png'));
    await settled(0);

    assert.ok(
      (await page.evaluate(() => window.quorlinTrace.state.reply.svg.length)) > 10000,
      'the reply carries the SVG of the scan',
    );
    // Every picture the preview canvas shows of the next run, in order.
    const watchPictures = () =>
      page.evaluate(() => {
        window.pictures = [];
        const canvas = document.querySelector('#trace-panel .stage-content canvas.preview');
        new MutationObserver(() =>
          window.pictures.push({
            run: canvas.dataset.run,
            drawn: Number(canvas.dataset.drawn),
            total: canvas.dataset.total,
          }),
        ).observe(canvas, { attributes: true, attributeFilter: ['data-drawn'] });
      });
    const whole = () =>
      page.waitForFunction(
        () => document.querySelector('#trace-panel canvas.preview').dataset.done === 'true',
        null,
        { timeout: 120000 },
      );
    // The result painted whole matches the SVG, in each mode (filled shapes with holes, colour
    // layers, stroked centre lines with their markers).
    for (const mode of ['outline', 'color', 'centerline']) {
      if (mode !== 'outline') {
        const n = await traced();
        await watchPictures();
        await panel.locator(`[data-mode="${mode}"]`).click();
        await settled(n);
      }
      await whole();
      let m;
      await settles(
        page,
        async () => {
          m = await page.evaluate(previewAgainstSvg);
          assert.ok(m.visible, `${mode}: the preview is shown`);
          assert.deepEqual([m.w, m.h], m.stage, `${mode}: painted at the image's size`);
          assert.equal(m.drawn, m.shapes, `${mode}: every shape painted`);
          assert.equal(m.total, m.shapes);
          assert.ok(
            m.painted > 0.001 * m.w * m.h,
            `${mode}: the SVG paints something (${m.painted} pixels)`,
          );
          assert.ok(
            m.missing <= 0.01 * m.painted && m.extra <= 0.01 * m.painted,
            `${mode}: same shapes as the SVG: ${JSON.stringify(m)}`,
          );
          assert.ok(m.meanColour < 8, `${mode}: same colours as the SVG: ${m.meanColour}`);
        },
        { timeout: 30000 },
      );
      if (mode !== 'outline') {
        // Painted in pictures that grow to the whole, all of the shown run.
        const pictures = (await page.evaluate(() => window.pictures)).filter((p) => p.drawn > 0);
        assert.ok(pictures.length > 0);
        assert.equal(new Set(pictures.map((p) => p.run)).size, 1);
        assert.ok(pictures.every((p, i) => i === 0 || p.drawn >= pictures[i - 1].drawn));
        assert.equal(pictures.at(-1).drawn, m.shapes);
      }
    }
    const beforeOutline = await traced();
    await panel.locator('[data-mode="outline"]').click();
    await settled(beforeOutline);

    // A click while a run is in flight is handled before the run ends.
    const before = await traced();
    await panel.locator('[data-act="run"]').click();
    await page.waitForFunction(
      () => !document.querySelector('#trace-panel [data-out="busy"]').hidden,
    );
    const clicked = await page.evaluate(
      () =>
        new Promise((resolve) => {
          const summary = document.querySelector('#trace-panel details summary');
          summary.addEventListener(
            'click',
            () =>
              resolve({
                traced: Number(document.querySelector('#trace-panel').dataset.traced ?? 0),
                busy: !document.querySelector('#trace-panel [data-out="busy"]').hidden,
              }),
            { once: true },
          );
          summary.click();
        }),
    );
    assert.equal(clicked.traced, before, 'the click came before the run ended');
    assert.ok(clicked.busy);
    await settled(before);
    const parsed = await page.evaluate(() => window.parsedOnPage);
    assert.ok(
      parsed.every((p) => typeof p === 'number' && p < 100000),
      `the page parsed a reply itself: ${parsed.filter((p) => typeof p !== 'number' || p >= 100000)}`,
    );

    // Cancel, then run again: the first run is aborted and the service told to stop it; the
    // second run's result is the one shown.
    const thresholdOf = () =>
      page.evaluate(() => window.quorlinTrace.state.reply.settings.threshold);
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
    const cancelledId = JSON.parse(cancel.postData()).run_id;
    assert.match(cancelledId, /-\d+$/);
    await settled(afterCancel);
    await until(page, thresholdOf, second);
    // The preview shows the newer run, painted whole; none of the aborted run's pictures stay.
    await whole();
    const newerId = cancelledId.replace(/\d+$/, (n) => String(Number(n) + 1));
    await until(
      page,
      () => page.locator('#trace-panel canvas.preview').getAttribute('data-run'),
      newerId,
    );
    // The aborted run is never shown: one result after both runs.
    await until(page, traced, afterCancel + 2);
    const cancelReply = await (await cancel.response())?.json();
    assert.equal(cancelReply?.ok, true);
  },
  { routes: ['/api/image-trace/cancel'] },
);
