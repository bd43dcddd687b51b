// A photographed drawing from the perspective workspace to the trace: the sheet found under a
// shadow band is outlined on the photo before correcting, a dragged corner moves the outline
// and "Detect again" puts it back, the dimension check is reported in mm after the
// correction, and the trace of the corrected photo uses the photo defaults (automatic
// threshold, lighting from the paper, specks erased, shapes found by fitting), says so, and
// keeps the filled square filled.  A JPEG opened in the trace workspace gets the same
// defaults; a PNG opened next does not.
import assert from 'node:assert/strict';
import { journey, shot, until, inPage } from './harness.mjs';
import { imageMenu, tracesShown, traceSettled } from './helpers.mjs';

// The sheet in millimetres: a 40 mm filled square, a disc, a ring and a bar on 160 x 100 mm.
const SHEET_MM = [160, 100];
const PX_PER_MM = 4;

// JPEG bytes: the sheet at `quad` on a darker table, lit unevenly, with a hard shadow band
// across sheet and table.
async function shadowedPhoto(page, quad) {
  const b64 = await page.evaluate(
    async ({ corners, sheetMm }) => {
      const m = await import('/static/js/trace/perspective.js');
      const k = 5;
      const sw = sheetMm[0] * k,
        sh = sheetMm[1] * k,
        W = 1000,
        H = 750;
      const sheet = new OffscreenCanvas(sw, sh);
      const g = sheet.getContext('2d');
      g.fillStyle = '#fff';
      g.fillRect(0, 0, sw, sh);
      g.fillStyle = '#000';
      g.fillRect(15 * k, 20 * k, 40 * k, 40 * k);
      g.beginPath();
      g.arc(80 * k, 40 * k, 10 * k, 0, Math.PI * 2);
      g.fill();
      g.beginPath();
      g.arc(125 * k, 40 * k, 18 * k, 0, Math.PI * 2);
      g.arc(125 * k, 40 * k, 10 * k, 0, Math.PI * 2, true);
      g.fill();
      g.fillRect(70 * k, 75 * k, 70 * k, 8 * k);
      const src = g.getImageData(0, 0, sw, sh).data;
      const toSheet = m.computeHomography(corners, [
        [0, 0],
        [sheetMm[0], 0],
        [sheetMm[0], sheetMm[1]],
        [0, sheetMm[1]],
      ]);
      const out = new ImageData(W, H);
      let seed = 7;
      const noise = () => {
        seed = (seed * 1103515245 + 12345) & 0x7fffffff;
        return (seed / 0x7fffffff - 0.5) * 10;
      };
      for (let y = 0; y < H; y++) {
        for (let x = 0; x < W; x++) {
          const i = (y * W + x) * 4;
          let light = 0.7 + 0.3 * (x / W);
          if (Math.abs(x - 0.5 * y - 420) < 90) light *= 0.5;
          let v = 110;
          const [u, w] = m.applyHomography(toSheet, [x + 0.5, y + 0.5]);
          if (u >= 0 && w >= 0 && u < sheetMm[0] && w < sheetMm[1]) {
            const j = (Math.floor(w * k) * sw + Math.floor(u * k)) * 4;
            v = 30 + (205 * src[j]) / 255;
          }
          const n = noise();
          out.data[i] = v * light + n;
          out.data[i + 1] = v * light * 0.97 + n;
          out.data[i + 2] = v * light * 0.92 + n;
          out.data[i + 3] = 255;
        }
      }
      const c = new OffscreenCanvas(W, H);
      c.getContext('2d').putImageData(out, 0, 0);
      const bytes = new Uint8Array(
        await (await c.convertToBlob({ type: 'image/jpeg', quality: 0.85 })).arrayBuffer(),
      );
      let s = '';
      for (let q = 0; q < bytes.length; q += 0x8000)
        s += String.fromCharCode(...bytes.subarray(q, q + 0x8000));
      return btoa(s);
    },
    { corners: quad, sheetMm: SHEET_MM },
  );
  return Buffer.from(b64, 'base64');
}

journey(
  'photo_trace',
  async ({ page }) => {
    const persp = page.locator('#perspective-panel');
    const tracePanel = page.locator('#trace-panel');
    await page.evaluate(() => {
      window.sentPreprocess = [];
      const send = window.fetch;
      window.fetch = (url, init) => {
        if (String(url).endsWith('/api/image-trace/run')) {
          const field = init?.body?.get?.('preprocess');
          window.sentPreprocess.push(field ? JSON.parse(field) : null);
        }
        return send(url, init);
      };
    });
    const lastSent = () => page.evaluate(() => window.sentPreprocess.at(-1));
    const traced = () => tracesShown(page);
    const settled = (after) => traceSettled(page, after);

    // ---- the sheet found under the shadow, outlined before correcting
    const corners = [
      [160, 140],
      [860, 110],
      [880, 590],
      [140, 620],
    ];
    const photo = await shadowedPhoto(page, corners);
    const chooser = page.waitForEvent('filechooser');
    await imageMenu(page, 'perspective');
    await (await chooser).setFiles({ name: 'drawing.jpg', mimeType: 'image/jpeg', buffer: photo });
    await page.waitForFunction(
      () =>
        window.quorlinPerspective.state.photo &&
        window.quorlinPerspective.state.detection?.ok === true,
    );
    const detected = await page.evaluate(() => window.quorlinPerspective.state.detection);
    detected.corners.forEach((p, i) =>
      assert.ok(
        Math.hypot(p[0] - corners[i][0], p[1] - corners[i][1]) < 3,
        `corner ${i}: ${p} vs ${corners[i]}`,
      ),
    );
    assert.ok(detected.confidence >= 0.8, `confidence ${detected.confidence}`);
    await until(
      page,
      () => persp.locator('[data-out="detected"]').getAttribute('data-state'),
      'found',
    );
    // The outline on the photo runs through the detected corners.
    const outline = () =>
      persp
        .locator('svg.handles polygon')
        .getAttribute('points')
        .then((text) => text.split(' ').map((p) => p.split(',').map(Number)));
    await until(page, outline, detected.corners);
    await shot(page, 'photo-trace-outline-under-shadow');

    // Dragging the top-left handle moves the corner and the outline with it.
    const screen = async ([x, y]) =>
      persp.locator('.stage-content').evaluate(
        (el, p) => {
          const r = el.getBoundingClientRect();
          const [w, h] = window.quorlinPerspective.state.size;
          return [r.left + (p[0] * r.width) / w, r.top + (p[1] * r.height) / h];
        },
        [x, y],
      );
    const from = await screen(detected.corners[0]);
    const to = await screen([detected.corners[0][0] + 60, detected.corners[0][1] + 40]);
    await page.mouse.move(from[0], from[1]);
    await page.mouse.down();
    await page.mouse.move(to[0], to[1], { steps: 5 });
    await page.mouse.up();
    const moved = await until(
      page,
      inPage(() => window.quorlinPerspective.state.corners[0]),
      (p) => Math.hypot(p[0] - corners[0][0] - 60, p[1] - corners[0][1] - 40) < 4,
      { message: 'the top-left corner where it was dragged' },
    );
    await until(page, async () => (await outline())[0], moved);
    await persp.locator('[data-act="detect"]').click();
    await page.waitForFunction(
      (x) =>
        window.quorlinPerspective.state.detection?.ok &&
        Math.abs(window.quorlinPerspective.state.corners[0][0] - x) < 3,
      corners[0][0],
    );

    // ---- corrected at the real size, the dimension check reported in mm
    await persp.locator('input[name=real_width_mm]').fill(String(SHEET_MM[0]));
    await persp.locator('input[name=real_height_mm]').fill(String(SHEET_MM[1]));
    await persp.locator('input[name=px_per_mm]').fill(String(PX_PER_MM));
    const sheetToPhoto = await page.evaluate(
      async ([quad, mm]) =>
        (await import('/static/js/trace/perspective.js')).computeHomography(
          [
            [0, 0],
            [mm[0], 0],
            [mm[0], mm[1]],
            [0, mm[1]],
          ],
          quad,
        ),
      [detected.corners, SHEET_MM],
    );
    await persp.locator('[data-act="add-check"]').click();
    // The bar's top edge, 70 mm long.
    for (const mm of [
      [70, 75],
      [140, 75],
    ]) {
      const onPhoto = await page.evaluate(
        async ([h, p]) => (await import('/static/js/trace/perspective.js')).applyHomography(h, p),
        [sheetToPhoto, mm],
      );
      const s = await screen(onPhoto);
      await page.mouse.click(s[0], s[1]);
    }
    await page.fill('.modal input[name=expected]', '70');
    await page.fill('.modal input[name=label]', 'bar');
    await page.click('.modal footer button.primary');
    await until(page, () => persp.locator('.checks tr').count(), 1);
    await persp.locator('[data-act="run"]').click();
    await page.waitForFunction(() => window.quorlinPerspective.state.reply);
    const corrected = await page.evaluate(() => window.quorlinPerspective.state.reply);
    assert.deepEqual(
      [corrected.output_width, corrected.output_height, corrected.scale_mm_per_px],
      [640, 400, 0.25],
    );
    const [bar] = corrected.dimension_checks;
    assert.ok(Math.abs(bar.measured_mm - 70) < 1, `bar ${bar.measured_mm} mm`);
    assert.equal(bar.warning, false);
    await until(
      page,
      () => persp.locator('.dim-checks tr.ok td.mono').first().textContent(),
      String(Number(bar.measured_mm.toFixed(3))),
    );
    await shot(page, 'photo-trace-corrected');

    // ---- traced with the photo defaults
    let before = await traced();
    await persp.locator('[data-act="to-trace"]').click();
    await settled(before);
    assert.deepEqual(await lastSent(), {
      flatten_radius_px: 0,
      auto_threshold: 'otsu',
      photo: true,
      speck_area_mm2: 0.2,
    });
    let r = await page.evaluate(() => window.quorlinTrace.state.reply);
    assert.equal(r.preprocess.photo, true);
    assert.ok(Number.isInteger(r.preprocess.threshold), JSON.stringify(r.preprocess));
    assert.ok(Number.isInteger(r.preprocess.specks_removed), JSON.stringify(r.preprocess));
    await until(page, () => tracePanel.locator('[data-act="auto-threshold"]').isChecked(), true);
    await until(page, () => tracePanel.locator('[data-act="photo-mode"]').isChecked(), true);
    await until(
      page,
      () => tracePanel.locator('[data-out="photo-report"]').textContent(),
      (text) =>
        text.includes(`自動しきい値 ${r.preprocess.threshold}`) &&
        text.includes(`ゴミ ${r.preprocess.specks_removed} 個`),
    );
    // The filled square stays filled and the shadow leaves no blob: little ink differs.
    assert.ok(r.metrics.ink_error_ratio < 0.05, `ink error ${r.metrics.ink_error_ratio}`);
    const square = (r.entities ?? []).filter((e) => {
      const xs = (e.points ?? []).map((p) => p[0]);
      return xs.length && Math.min(...xs) > 14 && Math.max(...xs) < 56 && Math.max(...xs) > 54;
    });
    assert.equal(square.length, 1, 'the square is one outline without a hole');
    await shot(page, 'photo-trace-traced');

    // Without the photo option the request is the plain one.
    before = await traced();
    await tracePanel.locator('[data-act="photo-mode"]').uncheck();
    await settled(before);
    assert.deepEqual(await lastSent(), { flatten_radius_px: 0, auto_threshold: 'otsu' });
    before = await traced();
    await tracePanel.locator('[data-act="photo-mode"]').check();
    await settled(before);
    assert.equal((await lastSent()).photo, true);

    // ---- a JPEG opened for tracing is a photo, a PNG is not
    const png = Buffer.from(
      await page.evaluate(async () => {
        const c = new OffscreenCanvas(200, 120);
        const g = c.getContext('2d');
        g.fillStyle = '#fff';
        g.fillRect(0, 0, 200, 120);
        g.fillStyle = '#000';
        g.fillRect(40, 30, 80, 50);
        const bytes = new Uint8Array(await (await c.convertToBlob()).arrayBuffer());
        return btoa(String.fromCharCode(...bytes));
      }),
      'base64',
    );
    for (const [name, type, buffer, expected] of [
      ['drawing.jpg', 'image/jpeg', photo, true],
      ['drawing.png', 'image/png', png, false],
    ]) {
      before = await traced();
      const picked = page.waitForEvent('filechooser');
      await tracePanel.locator('[data-act="open"]').click();
      await (await picked).setFiles({ name, mimeType: type, buffer });
      await settled(before);
      const sent = await lastSent();
      assert.equal(sent?.photo === true, expected, `${name}: ${JSON.stringify(sent)}`);
      if (expected) assert.equal(sent.auto_threshold, 'otsu');
      else assert.equal(sent, null);
    }
  },
  { routes: ['/api/image-trace/detect-corners', '/api/image-trace/correct-perspective'] },
);
