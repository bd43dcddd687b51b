// From a photographed sheet to a laser-ready DXF in the editor alone: drag the
// corner handles onto the sheet, enter its real size, check two known
// distances (one of them wrong, so it warns), correct, carry the corrected
// image and its scale into the trace workspace, trace to millimetres, see the
// cut verdict, insert and export DXF.
import assert from 'node:assert/strict';
import { journey, entities, shot, until, inPage } from './harness.mjs';
import { imageMenu, takeDownload, dxfSummary, fileMenu } from './helpers.mjs';

// A sheet of 300 x 200 mm drawn at 2 px/mm, seen at an angle on a darker,
// uneven table, with sensor noise: made in the page and given back as JPEG bytes.
// The sheet carries a 200 x 120 mm rectangle outline from (50, 40) mm and a ring.
async function photographedSheet(page, corners) {
  const b64 = await page.evaluate(async (quad) => {
    const m = await import('/static/js/trace/perspective.js');
    const sw = 600,
      sh = 400;
    const sheet = new OffscreenCanvas(sw, sh);
    const g = sheet.getContext('2d');
    g.fillStyle = '#f4f1ea';
    g.fillRect(0, 0, sw, sh);
    g.strokeStyle = '#111';
    g.lineWidth = 6;
    g.strokeRect(100, 80, 400, 240);
    g.beginPath();
    g.arc(300, 200, 60, 0, Math.PI * 2);
    g.lineWidth = 10;
    g.stroke();
    const src = g.getImageData(0, 0, sw, sh).data;
    const W = 1000,
      H = 750;
    const photo = new OffscreenCanvas(W, H);
    const pg = photo.getContext('2d');
    const out = pg.createImageData(W, H);
    // Photo pixel to sheet pixel.
    const toSheet = m.computeHomography(quad, [
      [0, 0],
      [sw, 0],
      [sw, sh],
      [0, sh],
    ]);
    let seed = 12345;
    const noise = () => {
      seed = (seed * 1103515245 + 12345) & 0x7fffffff;
      return (seed / 0x7fffffff - 0.5) * 18;
    };
    for (let y = 0; y < H; y++) {
      for (let x = 0; x < W; x++) {
        const [u, v] = m.applyHomography(toSheet, [x + 0.5, y + 0.5]);
        const i = (y * W + x) * 4;
        let r, gg, bb;
        if (u >= 0 && v >= 0 && u < sw && v < sh) {
          const j = (Math.floor(v) * sw + Math.floor(u)) * 4;
          const shade = 0.92 - 0.12 * (x / W);
          r = src[j] * shade;
          gg = src[j + 1] * shade;
          bb = src[j + 2] * shade;
        } else {
          r = 70 + 30 * (y / H);
          gg = 55 + 20 * (x / W);
          bb = 40;
        }
        const n = noise();
        out.data[i] = r + n;
        out.data[i + 1] = gg + n;
        out.data[i + 2] = bb + n;
        out.data[i + 3] = 255;
      }
    }
    pg.putImageData(out, 0, 0);
    const blob = await photo.convertToBlob({ type: 'image/jpeg', quality: 0.92 });
    const bytes = new Uint8Array(await blob.arrayBuffer());
    let s = '';
    for (let k = 0; k < bytes.length; k += 0x8000)
      s += String.fromCharCode(...bytes.subarray(k, k + 0x8000));
    return btoa(s);
  }, corners);
  return Buffer.from(b64, 'base64');
}

journey(
  'perspective_panel',
  async ({ page, downloads }) => {
    const panel = page.locator('#perspective-panel');
    const tracePanel = page.locator('#trace-panel');
    // Where the sheet's corners lie in the photo (TL, TR, BR, BL).
    const corners = [
      [180, 120],
      [860, 170],
      [820, 640],
      [130, 560],
    ];
    const photo = await photographedSheet(page, corners);

    const chooser = page.waitForEvent('filechooser');
    await imageMenu(page, 'perspective');
    await (
      await chooser
    ).setFiles({ name: 'sheet_photo.jpg', mimeType: 'image/jpeg', buffer: photo });
    await page.waitForFunction(() => window.quorlinPerspective.state.photo);
    await shot(page, 'perspective-opened');

    // Screen position of a photo pixel.
    const screen = async ([x, y]) =>
      panel.locator('.stage-content').evaluate(
        (el, p) => {
          const r = el.getBoundingClientRect();
          const [w, h] = window.quorlinPerspective.state.size;
          return [r.left + (p[0] * r.width) / w, r.top + (p[1] * r.height) / h];
        },
        [x, y],
      );

    // Drag each handle onto its corner; the magnifier shows while dragging.
    for (let i = 0; i < 4; i++) {
      const from = await screen(
        await page.evaluate((k) => window.quorlinPerspective.state.corners[k], i),
      );
      const to = await screen(corners[i]);
      await page.mouse.move(from[0], from[1]);
      await page.mouse.down();
      await page.mouse.move((from[0] + to[0]) / 2, (from[1] + to[1]) / 2, { steps: 4 });
      await page.mouse.move(to[0], to[1], { steps: 4 });
      if (i === 2) {
        await until(page, () => panel.locator('.magnifier').isVisible(), true);
        await shot(page, 'perspective-dragging-magnifier');
      }
      await page.mouse.up();
    }
    await until(page, () => panel.locator('.magnifier').isVisible(), false);
    const near = (list) =>
      list.every((p, i) => Math.hypot(p[0] - corners[i][0], p[1] - corners[i][1]) < 1.5);
    const placed = await until(
      page,
      inPage(() => window.quorlinPerspective.state.corners),
      near,
      { message: 'the corners where they were dragged' },
    );
    placed.forEach((p, i) => {
      assert.ok(
        Math.hypot(p[0] - corners[i][0], p[1] - corners[i][1]) < 1.5,
        `corner ${i}: ${p} vs ${corners[i]}`,
      );
    });
    // The arrow keys nudge the handle last dragged.
    const bl = await page.evaluate(() => [...window.quorlinPerspective.state.corners[3]]);
    await page.keyboard.press('ArrowRight');
    await page.keyboard.press('Shift+ArrowUp');
    await until(
      page,
      inPage(() => window.quorlinPerspective.state.corners[3]),
      [bl[0] + 1, bl[1] - 10],
    );
    // Typed coordinates set a corner exactly.
    for (let i = 0; i < 4; i++) {
      for (const axis of [0, 1])
        await panel
          .locator(`.corner-table input[data-corner="${i}"][data-axis="${axis}"]`)
          .fill(String(corners[i][axis]));
    }

    // Real size; an invalid pixel density is flagged first.
    await panel.locator('input[name=real_width_mm]').fill('300');
    await panel.locator('input[name=real_height_mm]').fill('200');
    await panel.locator('input[name=px_per_mm]').fill('-2');
    await until(page, () => panel.locator('[data-act="run"]').isDisabled(), true);
    await until(
      page,
      () =>
        panel.locator('[data-field="px_per_mm"]').evaluate((e) => e.classList.contains('invalid')),
      true,
    );
    await panel.locator('input[name=px_per_mm]').fill('2');
    await until(
      page,
      () => panel.locator('[data-out="planned"]').textContent(),
      (t) => /600 × 400 px.*0\.5 mm\/px/.test(t),
    );

    // Two checks picked on the photo: the rectangle's top edge (200 mm) and its left edge typed wrongly as 100 mm.
    const sheetToPhoto = await page.evaluate(async (quad) => {
      const m = await import('/static/js/trace/perspective.js');
      return m.computeHomography(
        [
          [0, 0],
          [300, 0],
          [300, 200],
          [0, 200],
        ],
        quad,
      );
    }, corners);
    const onPhoto = (mm) =>
      page.evaluate(
        async ([h, p]) => (await import('/static/js/trace/perspective.js')).applyHomography(h, p),
        [sheetToPhoto, mm],
      );
    const addCheck = async (a, b, expected, label) => {
      await panel.locator('[data-act="add-check"]').click();
      for (const p of [a, b]) {
        const s = await screen(await onPhoto(p));
        await page.mouse.click(s[0], s[1]);
      }
      await page.fill('.modal input[name=expected]', String(expected));
      await page.fill('.modal input[name=label]', label);
      await page.click('.modal footer button.primary');
    };
    // The rectangle's stroke is centred on (50, 40)-(250, 160) mm.
    await addCheck([50, 40], [250, 40], 200, '上辺');
    await addCheck([50, 40], [50, 160], 100, '左辺');
    await until(page, () => panel.locator('.checks tr').count(), 2);
    await shot(page, 'perspective-checks');

    await panel.locator('[data-act="run"]').click();
    await page.waitForFunction(() => window.quorlinPerspective.state.reply);
    const r = await page.evaluate(() => window.quorlinPerspective.state.reply);
    assert.deepEqual([r.output_width, r.output_height, r.scale_mm_per_px], [600, 400, 0.5]);
    assert.equal(r.dimension_checks.length, 2);
    const [top, left] = r.dimension_checks;
    assert.equal(top.label, '上辺');
    assert.ok(Math.abs(top.measured_mm - 200) < 2, `top edge ${top.measured_mm}`);
    assert.equal(top.warning, false);
    assert.ok(Math.abs(left.measured_mm - 120) < 2, `left edge ${left.measured_mm}`);
    assert.equal(left.warning, true);
    assert.equal(r.any_warning, true);
    assert.equal(
      r.message,
      '補正画像を生成しました(600x400px)。 寸法誤差チェック2件中1件が誤差大。',
    );
    await until(page, () => panel.locator('[data-out="message"]').textContent(), r.message);
    // The shown message follows a change of language and comes back unchanged.
    const switchLanguage = () =>
      page.evaluate(() => document.querySelector('#topbar [data-cmd="language"]').click());
    await switchLanguage();
    await page.waitForFunction(() =>
      document
        .querySelector('#perspective-panel [data-out="message"]')
        ?.textContent.startsWith('Made the corrected image (600x400 px).'),
    );
    await switchLanguage();
    await page.waitForFunction(
      (m) => document.querySelector('#perspective-panel [data-out="message"]')?.textContent === m,
      r.message,
    );
    await until(page, () => panel.locator('.dim-checks tr.warn').count(), 1);
    await until(
      page,
      () => panel.locator('.stage-content img.under').getAttribute('src'),
      r.corrected_image,
    );
    await shot(page, 'perspective-corrected');

    // One click into the trace workspace, scale included; a cut-style trace in millimetres.
    await panel.locator('[data-act="to-trace"]').click();
    await page.waitForFunction(
      () =>
        document.querySelector('#trace-panel').dataset.traced &&
        document.querySelector('#trace-panel [data-out="busy"]').hidden,
    );
    await until(page, () => panel.isHidden(), true);
    await until(
      page,
      () => tracePanel.locator('[data-out="file"]').textContent(),
      'sheet_photo_corrected.png',
    );
    let t = await page.evaluate(() => window.quorlinTrace.state.reply);
    assert.equal(t.settings.scale_mm_per_px, 0.5);
    assert.deepEqual([t.calibrated, t.unit, t.width, t.height], [true, 'mm', 300, 200]);
    await tracePanel.locator('[data-set="output_style"]').selectOption('stroke');
    await tracePanel.locator('[data-set="denoise_min_pixels"]').fill('30');
    const before = await page.evaluate(() =>
      Number(document.querySelector('#trace-panel').dataset.traced),
    );
    await tracePanel.locator('[data-act="run"]').click();
    await page.waitForFunction(
      (n) =>
        Number(document.querySelector('#trace-panel').dataset.traced) > n &&
        document.querySelector('#trace-panel [data-out="busy"]').hidden,
      before,
    );
    t = await page.evaluate(() => window.quorlinTrace.state.reply);
    const cut = t.metrics.laser_cut_check;
    assert.equal(cut.ok, true, JSON.stringify(cut));
    await until(
      page,
      () => tracePanel.locator('.verdict[data-check="cut"]').getAttribute('class'),
      'verdict pass',
    );
    await shot(page, 'perspective-traced-mm');
    // The trace's own layers, as traced.
    await tracePanel.locator('[data-act="placement"]').selectOption('traced');
    await tracePanel.locator('[data-act="insert"]').click();
    const traced = (list) => list.filter((e) => e.layer === 'image_trace_layer');
    const ents = await until(page, entities, (list) => traced(list).length >= 4, {
      message: 'the traced outlines inserted',
    });
    const lines = traced(ents);
    assert.ok(lines.length >= 4, `${lines.length} outlines`);
    // The rectangle's outline is about 206 x 126 mm outside (a 3 mm stroke).
    const xs = lines.flatMap((e) => e.points.map((p) => p[0]));
    assert.ok(
      Math.abs(Math.min(...xs) - 47) < 2 && Math.abs(Math.max(...xs) - 253) < 2,
      `x from ${Math.min(...xs)} to ${Math.max(...xs)}`,
    );
    await shot(page, 'perspective-inserted');

    const dxf = await takeDownload(page, downloads, async () => {
      await fileMenu(page, 'exportDxf');
      await page.click('.modal footer button.primary');
    });
    const summary = dxfSummary(dxf.file);
    assert.equal(summary.errors, 0);
    assert.equal(summary.version, 'AC1015');
    assert.ok(
      Object.values(summary.counts).reduce((a, b) => a + b, 0) >= lines.length,
      JSON.stringify(summary.counts),
    );
  },
  { routes: ['/api/image-trace/correct-perspective'] },
);
