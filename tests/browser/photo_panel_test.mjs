// Tracing photos in the editor: a page lit from one side turns into a big black
// blob at the usual threshold, "Even out lighting" removes it with a live
// preview, "Automatic threshold" shows the chosen value and moves the slider;
// in the perspective workspace the handles start on the detected sheet, the
// confidence is shown, "Detect again" puts moved handles back, and a photo
// without a sheet says so and keeps the default handles.
import assert from 'node:assert/strict';
import { journey, shot, until, inPage } from './harness.mjs';
import { imageMenu, tracesShown, traceSettled } from './helpers.mjs';

// PNG bytes drawn in the page: a 900 x 600 page whose paper falls from 240 on the
// right to 70 on the left margin, with a frame, a ring and lines of ink a quarter as bright.
async function unevenlyLitPage(page) {
  const b64 = await page.evaluate(async () => {
    const W = 900,
      H = 600;
    const ink = new OffscreenCanvas(W, H);
    const g = ink.getContext('2d');
    g.fillStyle = '#fff';
    g.fillRect(0, 0, W, H);
    g.strokeStyle = '#000';
    g.lineWidth = 5;
    g.strokeRect(60, 60, 780, 480);
    g.beginPath();
    g.arc(300, 300, 120, 0, Math.PI * 2);
    g.stroke();
    for (let i = 0; i < 5; i++) {
      g.beginPath();
      g.moveTo(500, 180 + i * 60);
      g.lineTo(780, 180 + i * 60);
      g.stroke();
    }
    const mask = g.getImageData(0, 0, W, H).data;
    const out = new ImageData(W, H);
    for (let y = 0; y < H; y++) {
      for (let x = 0; x < W; x++) {
        const i = (y * W + x) * 4;
        const paper = 70 + 170 * Math.min(1, x / 450);
        const v = paper * (0.25 + 0.75 * (mask[i] / 255));
        out.data[i] = out.data[i + 1] = out.data[i + 2] = v;
        out.data[i + 3] = 255;
      }
    }
    const c = new OffscreenCanvas(W, H);
    c.getContext('2d').putImageData(out, 0, 0);
    const bytes = new Uint8Array(
      await (await c.convertToBlob({ type: 'image/png' })).arrayBuffer(),
    );
    let s = '';
    for (let k = 0; k < bytes.length; k += 0x8000)
      s += String.fromCharCode(...bytes.subarray(k, k + 0x8000));
    return btoa(s);
  });
  return Buffer.from(b64, 'base64');
}

// JPEG bytes of a light sheet with drawing on a striped, unevenly lit table, seen
// in perspective with its corners at `quad` (or no sheet at all when quad is null).
async function sheetPhoto(page, quad) {
  const b64 = await page.evaluate(async (corners) => {
    const m = await import('/static/js/trace/perspective.js');
    const sw = 600,
      sh = 400,
      W = 1000,
      H = 750;
    const sheet = new OffscreenCanvas(sw, sh);
    const g = sheet.getContext('2d');
    g.fillStyle = '#f2efe8';
    g.fillRect(0, 0, sw, sh);
    g.strokeStyle = '#222';
    g.lineWidth = 5;
    g.strokeRect(80, 70, 440, 260);
    g.beginPath();
    g.arc(300, 200, 70, 0, Math.PI * 2);
    g.stroke();
    const src = g.getImageData(0, 0, sw, sh).data;
    const toSheet = corners
      ? m.computeHomography(corners, [
          [0, 0],
          [sw, 0],
          [sw, sh],
          [0, sh],
        ])
      : null;
    const out = new ImageData(W, H);
    let seed = 99;
    const noise = () => {
      seed = (seed * 1103515245 + 12345) & 0x7fffffff;
      return (seed / 0x7fffffff - 0.5) * 14;
    };
    for (let y = 0; y < H; y++) {
      for (let x = 0; x < W; x++) {
        const i = (y * W + x) * 4;
        const light = 0.65 + 0.35 * (x / W);
        let v = (95 + 25 * Math.sin(y * 0.15)) * light;
        let rgb = [v, v * 0.85, v * 0.7];
        if (toSheet) {
          const [u, w] = m.applyHomography(toSheet, [x + 0.5, y + 0.5]);
          if (u >= 0 && w >= 0 && u < sw && w < sh) {
            const j = (Math.floor(w) * sw + Math.floor(u)) * 4;
            rgb = [src[j] * light, src[j + 1] * light, src[j + 2] * light];
          }
        }
        const n = noise();
        out.data[i] = rgb[0] + n;
        out.data[i + 1] = rgb[1] + n;
        out.data[i + 2] = rgb[2] + n;
        out.data[i + 3] = 255;
      }
    }
    const c = new OffscreenCanvas(W, H);
    c.getContext('2d').putImageData(out, 0, 0);
    const bytes = new Uint8Array(
      await (await c.convertToBlob({ type: 'image/jpeg', quality: 0.92 })).arrayBuffer(),
    );
    let s = '';
    for (let k = 0; k < bytes.length; k += 0x8000)
      s += String.fromCharCode(...bytes.subarray(k, k + 0x8000));
    return btoa(s);
  }, quad);
  return Buffer.from(b64, 'base64');
}

// The left-most traced point, in pixels: 0 while the dark margin is traced as ink.
function leftmost(reply) {
  let left = Infinity;
  for (const e of reply.entities ?? []) for (const p of e.points ?? []) left = Math.min(left, p[0]);
  return left;
}

journey(
  'photo_panel',
  async ({ page }) => {
    const panel = page.locator('#trace-panel');
    const traced = () => tracesShown(page);
    const settled = (after) => traceSettled(page, after);
    const reply = () => page.evaluate(() => window.quorlinTrace.state.reply);
    // Every trace request's preprocess field, as the page sends it.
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

    // ---- the trace workspace
    const lit = await unevenlyLitPage(page);
    let before = await traced();
    let chooser = page.waitForEvent('filechooser');
    await imageMenu(page, 'traceImage');
    await (await chooser).setFiles({ name: 'lit_page.png', mimeType: 'image/png', buffer: lit });
    await settled(before);
    let r = await reply();
    assert.equal(await lastSent(), null, 'nothing preprocessed unless asked');
    assert.equal(r.preprocess, undefined);
    // The dark left margin is one blob reaching the image's edge.
    assert.ok(leftmost(r) < 1, `left-most point ${leftmost(r)}`);
    await panel.locator('[data-view="binarized"]').click();
    await shot(page, 'photo-blob-at-128');

    await until(page, () => panel.locator('[data-act="flatten-strength"]').isDisabled(), true);
    before = await traced();
    await panel.locator('[data-act="flatten"]').check();
    await settled(before);
    r = await reply();
    assert.deepEqual(await lastSent(), { flatten_radius_px: 80, auto_threshold: 'none' });
    assert.deepEqual(r.preprocess, {
      flatten_radius_px: 80,
      auto_threshold: 'none',
      threshold: 128,
    });
    // Only the ink is left: the frame's outer edge (x = 57.5) is the left-most outline.
    assert.ok(Math.abs(leftmost(r) - 57.5) < 3, `left-most point ${leftmost(r)}`);
    await until(page, () => panel.locator('[data-out="flatten-radius"]').textContent(), '80 px');
    await shot(page, 'photo-even-lighting');

    // The strength slider changes the radius and traces again.
    before = await traced();
    await panel.locator('[data-act="flatten-strength"]').fill('6');
    await settled(before);
    assert.equal((await reply()).preprocess.flatten_radius_px, 120);
    await until(page, () => panel.locator('[data-out="flatten-radius"]').textContent(), '120 px');

    before = await traced();
    await panel.locator('[data-act="flatten-strength"]').fill('4');
    await settled(before);

    // Automatic threshold: the chosen value is shown and the slider follows it.
    before = await traced();
    await panel.locator('[data-act="auto-threshold"]').check();
    await settled(before);
    r = await reply();
    assert.equal((await lastSent()).auto_threshold, 'otsu');
    const chosen = r.preprocess.threshold;
    assert.ok(Number.isInteger(chosen) && chosen > 60 && chosen < 230, `chosen ${chosen}`);
    await until(
      page,
      () => panel.locator('[data-out="auto-threshold"]').textContent(),
      String(chosen),
    );
    await until(page, () => panel.locator('[data-act="threshold"]').inputValue(), String(chosen));
    await until(page, () => panel.locator('[data-out="threshold"]').textContent(), String(chosen));
    assert.ok(Math.abs(leftmost(r) - 57.5) < 3, `left-most point ${leftmost(r)}`);
    await panel.locator('[data-view="result"]').click();
    await shot(page, 'photo-auto-threshold');

    // Moving the threshold by hand takes over from the automatic choice.
    before = await traced();
    await panel.locator('[data-act="threshold"]').fill('150');
    await settled(before);
    await until(page, () => panel.locator('[data-act="auto-threshold"]').isChecked(), false);
    assert.deepEqual(await lastSent(), { flatten_radius_px: 80, auto_threshold: 'none' });
    assert.equal((await reply()).preprocess.threshold, 150);
    // Both off: the request is the plain one again.
    before = await traced();
    await panel.locator('[data-act="flatten"]').uncheck();
    await settled(before);
    assert.equal(await lastSent(), null);
    assert.equal((await reply()).preprocess, undefined);
    await panel.locator('[data-act="close"]').click();

    // ---- the perspective workspace
    const persp = page.locator('#perspective-panel');
    const corners = [
      [170, 110],
      [850, 160],
      [830, 650],
      [120, 570],
    ];
    const photo = await sheetPhoto(page, corners);
    chooser = page.waitForEvent('filechooser');
    await imageMenu(page, 'perspective');
    await (await chooser).setFiles({ name: 'sheet.jpg', mimeType: 'image/jpeg', buffer: photo });
    await page.waitForFunction(
      () =>
        window.quorlinPerspective.state.photo &&
        typeof window.quorlinPerspective.state.detection === 'object' &&
        window.quorlinPerspective.state.detection !== null,
    );
    const near = async () => {
      const placed = await page.evaluate(() => window.quorlinPerspective.state.corners);
      placed.forEach((p, i) =>
        assert.ok(
          Math.hypot(p[0] - corners[i][0], p[1] - corners[i][1]) < 2.5,
          `corner ${i}: ${p} vs ${corners[i]}`,
        ),
      );
    };
    await near();
    const detected = await page.evaluate(() => window.quorlinPerspective.state.detection);
    assert.equal(detected.ok, true);
    await until(
      page,
      () => persp.locator('[data-out="detected"]').textContent(),
      `用紙の四隅を検出しました (確からしさ ${Math.round(detected.confidence * 100)}%)`,
    );
    assert.ok(detected.confidence > 0.5);
    // The corner table shows the detected corners.
    await until(
      page,
      async () =>
        Number(
          await persp.locator('.corner-table input[data-corner="2"][data-axis="0"]').inputValue(),
        ).toFixed(0),
      detected.corners[2][0].toFixed(0),
    );
    await shot(page, 'photo-corners-detected');

    // A handle moved away comes back with "Detect again".
    await persp.locator('.corner-table input[data-corner="1"][data-axis="0"]').fill('700');
    await until(
      page,
      inPage(() => window.quorlinPerspective.state.corners[1][0]),
      700,
    );
    await persp.locator('[data-act="detect"]').click();
    await page.waitForFunction(
      () =>
        window.quorlinPerspective.state.detection?.ok &&
        window.quorlinPerspective.state.corners[1][0] > 800,
    );
    await near();

    // A photo of the bare table: no sheet, the handles keep their default places.
    const bare = await sheetPhoto(page, null);
    chooser = page.waitForEvent('filechooser');
    await persp.locator('[data-act="open"]').click();
    await (await chooser).setFiles({ name: 'table.jpg', mimeType: 'image/jpeg', buffer: bare });
    // Detection runs after the photo is shown: wait for this photo's answer (the previous
    // photo's may still be there), which must say that no sheet was found.
    await page.waitForFunction(
      () =>
        window.quorlinPerspective.state.photo &&
        window.quorlinPerspective.state.file?.name === 'table.jpg' &&
        document.querySelector('#perspective-panel [data-out="detected"], [data-out="detected"]')
          ?.dataset.state === 'none',
    );
    assert.equal((await page.evaluate(() => window.quorlinPerspective.state.detection)).ok, false);
    await until(
      page,
      inPage(() => window.quorlinPerspective.state.corners),
      [
        [100, 75],
        [900, 75],
        [900, 675],
        [100, 675],
      ],
    );
    await until(
      page,
      () => persp.locator('[data-out="detected"]').textContent(),
      '用紙が見つかりません。四隅を手で合わせてください',
    );
    await shot(page, 'photo-no-sheet');
  },
  { routes: ['/api/image-trace/detect-corners'] },
);
