// Tracing images in the editor: outline, colour and centerline traces of the
// sample drawings, live threshold changes, invalid settings flagged before
// sending, removal and recognition lists, presets, SVG saving, and inserting
// each result into the drawing with undo.
import assert from 'node:assert/strict';
import { readFileSync, writeFileSync, mkdirSync } from 'node:fs';
import path from 'node:path';
import { journey, binaryDir, entities, shot, until, inPage, settles } from './harness.mjs';
import {
  imageMenu,
  sampleImages,
  takeDownload,
  toastMatching,
  tracesShown,
  traceSettled,
} from './helpers.mjs';

// A baseline TIFF, 8-bit grey, one strip: a dark frame on white, 120 x 80 pixels.
function frameTiff() {
  const w = 120,
    h = 80;
  const pixels = Buffer.alloc(w * h, 255);
  for (let y = 0; y < h; y++) {
    for (let x = 0; x < w; x++) {
      const inOuter = x >= 20 && x < 100 && y >= 15 && y < 65;
      const inInner = x >= 30 && x < 90 && y >= 25 && y < 55;
      if (inOuter && !inInner) pixels[y * w + x] = 0;
    }
  }
  const tags = [
    [256, 3, w],
    [257, 3, h],
    [258, 3, 8],
    [259, 3, 1],
    [262, 3, 1],
    [273, 4, 0],
    [277, 3, 1],
    [278, 3, h],
    [279, 4, w * h],
  ];
  const ifdSize = 2 + tags.length * 12 + 4;
  const dataOffset = 8 + ifdSize;
  const head = Buffer.alloc(dataOffset);
  head.write('II', 0, 'latin1');
  head.writeUInt16LE(42, 2);
  head.writeUInt32LE(8, 4);
  head.writeUInt16LE(tags.length, 8);
  tags.forEach(([tag, type, value], i) => {
    const at = 10 + i * 12;
    head.writeUInt16LE(tag, at);
    head.writeUInt16LE(type, at + 2);
    head.writeUInt32LE(1, at + 4);
    if (type === 3) head.writeUInt16LE(value, at + 8);
    else head.writeUInt32LE(tag === 273 ? dataOffset : value, at + 8);
  });
  head.writeUInt32LE(0, 10 + tags.length * 12);
  return Buffer.concat([head, pixels]);
}

journey(
  'trace_panel',
  async ({ page, dataDir, downloads }) => {
    const samples = sampleImages(binaryDir, path.join(dataDir, 'samples'));
    const sample = (name) => path.join(samples, `${name}.png`);
    const panel = page.locator('#trace-panel');
    const reply = () => page.evaluate(() => window.quorlinTrace.state.reply);
    const traced = () => tracesShown(page);
    const settled = (after) => traceSettled(page, after);
    const openImage = async (file) => {
      const before = await traced();
      const chooser = page.waitForEvent('filechooser');
      await panel.locator('[data-act="open"]').click();
      await (await chooser).setFiles(file);
      await settled(before);
    };
    const run = async () => {
      const before = await traced();
      await panel.locator('[data-act="run"]').click();
      await settled(before);
    };
    const setField = async (name, value) => {
      const el = panel.locator(`[data-set="${name}"]`);
      const group = panel.locator(`[data-field="${name}"]`).locator('xpath=ancestor::details');
      if ((await group.getAttribute('open')) === null) await group.locator('summary').click();
      if (typeof value === 'boolean') await el.setChecked(value);
      else if ((await el.evaluate((e) => e.tagName)) === 'SELECT')
        await el.selectOption(String(value));
      else await el.fill(String(value));
    };

    // Outline trace of the shapes sample: opened from the Image menu.
    const chooser = page.waitForEvent('filechooser');
    const firstReply = page.waitForResponse('**/api/image-trace/run');
    await imageMenu(page, 'traceImage');
    await (await chooser).setFiles(sample('shapes_640x480'));
    await settled(0);
    let r = await reply();
    // Replies come uncompressed: the browser asks for brotli, far too slow for large traces.
    assert.equal((await firstReply).headers()['content-encoding'], undefined);
    assert.equal(r.message, `${r.entities.length} 本のパスを検出しました。`);
    const text = (locator) => () => locator.textContent();
    await until(page, text(panel.locator('[data-out="message"]')), r.message);
    // The service echoes the settings it used: the page's table of settings matches it.
    const sent = await page.evaluate(async () => {
      const m = await import('/static/js/trace/trace_settings.js');
      return m.settingsJson(window.quorlinTrace.state.settings);
    });
    assert.deepEqual(r.settings, sent);
    await until(page, text(panel.locator('.verdict[data-check="engrave"] .badge')), '合格');
    await until(
      page,
      () => panel.locator('[data-list="candidates"] tbody tr').count(),
      r.shape_candidates.length,
    );
    await until(page, text(panel.locator('[data-list="candidates"] h3')), (t) =>
      new RegExp(`全 ${r.shape_candidates_total} 件`).test(t),
    );
    await until(
      page,
      () => panel.locator('table.kv th', { hasText: '見た目の差' }).count(),
      (n) => n > 0,
      { message: 'the visual difference shown' },
    );
    // The result is painted on the preview canvas over the source, whole.
    await page.waitForFunction(
      () => document.querySelector('#trace-panel canvas.preview').dataset.done === 'true',
    );
    await until(page, () => panel.locator('.stage-content canvas.preview').isVisible(), true);
    await until(
      page,
      async () =>
        Number(await panel.locator('.stage-content canvas.preview').getAttribute('data-drawn')),
      (n) => n > 0,
      { message: 'shapes painted' },
    );
    await shot(page, 'trace-outline-result');

    // Invalid values are flagged where they are typed and keep the trace from being sent.
    await setField('threshold', '300');
    await until(page, text(panel.locator('[data-field="threshold"] .err')), (t) =>
      /0〜255/.test(t),
    );
    await setField('min_area_px', 'abc');
    await until(
      page,
      () =>
        panel
          .locator('[data-field="min_area_px"]')
          .evaluate((e) => e.classList.contains('invalid')),
      true,
    );
    await until(page, () => panel.locator('[data-act="run"]').isDisabled(), true);
    await shot(page, 'trace-invalid-settings');
    await setField('min_area_px', '4');
    await setField('threshold', '128');
    await until(page, () => panel.locator('[data-act="run"]').isDisabled(), false);

    // The threshold slider re-traces by itself; quick moves end in one result for the last value.
    await panel.locator('[data-view="binarized"]').click();
    const binarizedBefore = (await reply()).binarized_preview;
    await shot(page, 'trace-binarized-128');
    const start = await traced();
    for (const v of ['60', '90', '245']) await panel.locator('[data-act="threshold"]').fill(v);
    await settled(start);
    await page.waitForFunction(() => window.quorlinTrace.state.reply.settings.threshold === 245);
    r = await reply();
    assert.notEqual(r.binarized_preview, binarizedBefore);
    await until(page, text(panel.locator('[data-out="threshold"]')), '245');
    await until(
      page,
      () => panel.locator('.stage-content img.over').getAttribute('src'),
      r.binarized_preview,
    );
    await shot(page, 'trace-binarized-245');
    await panel.locator('[data-act="threshold"]').fill('128');
    await settled(await traced());

    // Removal preview and its list: specks too small in area or bounding box are removed, coloured by reason.
    await openImage(sample('speckle_noise_500x500'));
    await setField('min_bbox_size_px', '3');
    await run();
    r = await reply();
    assert.ok(r.removed_total > 50, `removed ${r.removed_total}`);
    await panel.locator('[data-view="removal"]').click();
    await until(page, () => panel.locator('[data-list="removed"] tbody tr').count(), 50);
    await until(page, text(panel.locator('[data-list="removed"] h3')), (t) =>
      new RegExp(`全 ${r.removed_total} 件.*先頭 50 件`).test(t),
    );
    const firstReason = r.removed_candidates[0].reason;
    assert.equal(firstReason, 'area');
    await until(page, text(panel.locator('[data-list="removed"] tbody tr').first()), (t) =>
      /面積/.test(t),
    );
    await until(
      page,
      () =>
        panel
          .locator('[data-list="removed"] tbody tr .swatch')
          .first()
          .evaluate((e) => getComputedStyle(e).backgroundColor),
      'rgb(227, 66, 52)',
    );
    await shot(page, 'trace-removal-preview');
    await setField('min_bbox_size_px', '0');

    // Outline with recognition on the shapes: inserted as circles, rectangles and polylines with the reference image.
    await openImage(sample('shapes_640x480'));
    await setField('shape_recognition_enabled', true);
    await panel.locator('[data-act="profile"]').selectOption('machining');
    await run();
    r = await reply();
    assert.equal(r.settings.coord_precision, 2);
    assert.equal(r.settings.collinear_angle_deg, 5.0);
    await panel.locator('[data-view="before"]').click();
    await shot(page, 'trace-before-recognition');
    // The trace's own layers, as traced.
    await panel.locator('[data-act="placement"]').selectOption('traced');
    await panel.locator('[data-act="insert"]').click();
    await until(page, () => panel.isHidden(), true);
    let ents = await until(page, entities, (list) => list.length === r.entities.length + 1, {
      message: 'the trace and its reference image inserted',
    });
    assert.equal(ents.length, r.entities.length + 1);
    const ref = r.reference_image;
    // The picture and the traced entities form one group, so the picture follows them.
    assert.deepEqual(ents[0], {
      id: 'reference_image',
      type: 'image',
      layer: 'image_reference_layer',
      href: ref.data_url,
      x: 0,
      y: 0,
      width: ref.width,
      height: ref.height,
      groupId: 'group_001',
    });
    assert.deepEqual([ref.width, ref.height], [640, 480]);
    assert.deepEqual(
      ents.slice(1),
      r.entities.map((e) => ({ ...e, groupId: 'group_001' })),
    );
    assert.ok(ents.some((e) => e.type === 'circle') && ents.some((e) => e.type === 'ellipse'));
    let layers = await page.evaluate(() => window.quorlin.editor.doc.layers);
    // After the Cut, Engrave and Score layers and the twelve usual ones.
    assert.deepEqual(layers.slice(15), [r.reference_layer, r.layer]);
    await toastMatching(page, new RegExp(`図面に挿入しました: ${ents.length} 個の図形`));
    await until(page, () => page.locator('#entities image').count(), 1);
    await shot(page, 'trace-outline-inserted');
    await page.click('#canvas', { position: { x: 5, y: 5 } });
    await page.keyboard.press('Control+z');
    await until(page, async () => (await entities(page)).length, 0);

    // Colour trace: one layer per colour.
    await imageMenu(page, 'traceImage');
    await panel.locator('[data-mode="color"]').click();
    await setField('color_count', 2);
    await run();
    r = await reply();
    assert.equal(r.color_mode, true);
    await until(page, () => panel.locator('[data-view="removal"]').isDisabled(), true);
    await until(
      page,
      () => panel.locator('[data-list="colors"] tbody tr').count(),
      r.color_layers.length,
    );
    await shot(page, 'trace-color-result');
    // The trace's own layers, as traced.
    await panel.locator('[data-act="placement"]').selectOption('traced');
    await panel.locator('[data-act="insert"]').click();
    const colorIds = r.color_layers.map((l) => l.layer.id);
    ents = await until(
      page,
      entities,
      (list) => r.color_layers.every((cl) => list.some((e) => e.layer === cl.layer.id)),
      { message: 'the colour layers inserted' },
    );
    assert.ok(colorIds.length >= 1);
    for (const cl of r.color_layers) {
      assert.equal(ents.filter((e) => e.layer === cl.layer.id).length, cl.entities.length);
    }
    assert.equal(new Set(ents.map((e) => e.id)).size, ents.length);
    layers = await page.evaluate(() => window.quorlin.editor.doc.layers);
    for (const id of colorIds)
      assert.ok(
        layers.some((l) => l.id === id),
        id,
      );
    // The source image paints under the colour layers, not over them.
    const refOrder = layers.find((l) => l.id === 'image_reference_layer').order;
    assert.ok(
      r.color_layers.every((l) => l.layer.order > refOrder),
      `reference layer order ${refOrder}`,
    );
    await until(
      page,
      () => page.locator('#entities > g').first().getAttribute('data-type'),
      'image',
    );
    await shot(page, 'trace-color-inserted');

    // Centerline trace of thin strokes: open lines on their own layer.
    await imageMenu(page, 'traceImage');
    await panel.locator('[data-mode="centerline"]').click();
    await openImage(sample('thin_lines_600x400'));
    r = await reply();
    assert.equal(r.centerline_mode, true);
    assert.match(r.message, /本の中心線/);
    await shot(page, 'trace-centerline-result');

    // The trace SVG saved into the exports folder and downloaded.
    const saved = await takeDownload(page, downloads, () =>
      panel.locator('[data-act="save-svg"]').click(),
    );
    assert.equal(saved.name, 'thin_lines_600x400_trace.svg');
    assert.equal(readFileSync(saved.file, 'utf8'), r.svg);
    assert.equal(readFileSync(path.join(dataDir, 'exports', saved.name), 'utf8'), r.svg);
    // The trace's own layers, as traced.
    await panel.locator('[data-act="placement"]').selectOption('traced');
    await panel.locator('[data-act="insert"]').click();
    const centreLines = (list) => list.filter((e) => e.layer === 'image_trace_centerline_layer');
    ents = await until(page, entities, (list) => centreLines(list).length > 0, {
      message: 'the centre lines inserted',
    });
    const lines = centreLines(ents);
    assert.equal(lines.length, r.entities.length);
    assert.ok(lines.every((e) => e.type === 'polyline'));
    await shot(page, 'trace-centerline-inserted');

    // Outline trace of the same strokes, fitted as the editor asks by default: thin strokes are
    // kept, none collapses, and the trace was fitted.
    await imageMenu(page, 'traceImage');
    await panel.locator('[data-mode="outline"]').click();
    await openImage(sample('thin_lines_600x400'));
    r = await reply();
    assert.equal(r.centerline_mode, undefined);
    assert.equal(r.fit?.curves, 'arcs');
    assert.match(r.message, /^\d+ 本のパスを検出しました。$/);

    // Without fitting, most collapse to zero area, and the message points to centerline mode,
    // in the editor's language.
    const tracedBefore = await panel.getAttribute('data-traced');
    await panel.locator('[data-act="fit-curves"]').uncheck();
    await page.waitForFunction(
      (before) => document.getElementById('trace-panel').dataset.traced !== before,
      tracedBefore,
    );
    r = await reply();
    assert.equal(r.fit, undefined);
    assert.match(
      r.message,
      /^\d+ 本のパスを検出しました。 面積0につぶれた図形が\d+個中\d+個あるため、細い線には中心線モードをお試しください。$/,
    );
    await until(page, text(panel.locator('[data-out="message"]')), r.message);
    const inEnglish = await page.evaluate(async (message) => {
      const i18n = await import('/static/js/i18n/i18n.js');
      const { traceMessage } = await import('/static/js/trace/trace_panel.js');
      i18n.setLanguage('en');
      const text = traceMessage(message);
      i18n.setLanguage('ja');
      return text;
    }, r.message);
    assert.match(
      inEnglish,
      /^Found \d+ paths\. \d+ of \d+ shapes collapsed to zero area: try centerline mode for thin lines\.$/,
    );
    await panel.locator('[data-act="close"]').click();

    // A reference image of tens of kilobytes survives undo and redo whole.
    const refImages = () =>
      page.evaluate(() =>
        window.quorlin.editor.doc.entities
          .filter((e) => e.type === 'image' && e.layer === 'image_reference_layer')
          .map((e) => e.href),
      );
    const imagesBefore = await refImages();
    await imageMenu(page, 'traceImage');
    await panel.locator('[data-mode="outline"]').click();
    await openImage(sample('drawing_1000x750'));
    r = await reply();
    const url = r.reference_image.data_url;
    assert.ok(url.length > 65536);
    // The trace's own layers, as traced.
    await panel.locator('[data-act="placement"]').selectOption('traced');
    await panel.locator('[data-act="insert"]').click();
    const lastIs = (want) =>
      settles(page, async () => {
        const list = await refImages();
        assert.equal(list.length, imagesBefore.length + 1);
        assert.ok(list[list.length - 1] === want, 'reference image changed');
      });
    await lastIs(url);
    await page.keyboard.press('ArrowRight');
    await page.keyboard.press('Control+z');
    await lastIs(url);
    await page.keyboard.press('Control+z');
    await until(page, async () => (await refImages()).length, imagesBefore.length);
    await page.keyboard.press('Control+y');
    await page.keyboard.press('Control+y');
    await lastIs(url);
    await until(
      page,
      async () => (await entities(page)).filter((e) => e.layer === 'image_trace_layer').length,
      r.entities.length,
    );
    await until(page, () => page.locator('#entities image').count(), imagesBefore.length + 1);
    await shot(page, 'trace-drawing-inserted');

    // A scanned page of thousands of outlines: inserted and selected, shown selected by one box.
    await imageMenu(page, 'traceImage');
    await openImage(sample('scan_2000x1500'));
    r = await reply();
    assert.ok(r.entities.length > 2000, `${r.entities.length} entities`);
    // The trace's own layers, as traced.
    await panel.locator('[data-act="placement"]').selectOption('traced');
    await panel.locator('[data-act="insert"]').click();
    await until(
      page,
      inPage(() => window.quorlin.editor.selection.size),
      r.entities.length,
    );
    await page.waitForFunction(() => document.querySelectorAll('#selection > *').length === 1);
    await until(page, () => page.locator('#selection > rect.sel-box').count(), 1);
    await shot(page, 'trace-scan-inserted');
    await page.keyboard.press('Control+z');

    // A TIFF scan: shown through the service's PNG of it, traced from the TIFF itself.
    await imageMenu(page, 'traceImage');
    const tiffChooser = page.waitForEvent('filechooser');
    const beforeTiff = await traced();
    await panel.locator('[data-act="open"]').click();
    await (
      await tiffChooser
    ).setFiles({ name: 'frame.tif', mimeType: 'image/tiff', buffer: frameTiff() });
    await settled(beforeTiff);
    r = await reply();
    assert.ok(r.reference_image.data_url.startsWith('data:image/tiff;base64,'));
    assert.equal(r.entities.length, 2);
    await panel.locator('[data-view="source"]').click();
    await until(
      page,
      () => panel.locator('.stage-content img.under').getAttribute('src'),
      (src) => src.startsWith('data:image/png;base64,'),
      { message: "the service's PNG shown" },
    );
    await page.waitForFunction(
      () => document.querySelector('#trace-panel .stage-content img.under').naturalWidth === 120,
    );
    await shot(page, 'trace-tiff-source');
    await panel.locator('[data-act="close"]').click();

    // Presets: the service's settings files, saved ones, and settings files to and from disk.
    await page.route('**/api/settings', (route) =>
      route.fulfill({
        contentType: 'application/json',
        body: JSON.stringify({
          fine_cut: { threshold: 140, output_style: 'stroke', simplify_epsilon_px: 0.5 },
          mail: { host: 'x' },
        }),
      }),
    );
    // The inserted trace is unsaved work: its recovery copy is written (now, rather than when
    // the timer comes) and the next start offers it back; declined here.
    assert.equal(await page.evaluate(() => window.quorlin.autosaveNow()), true);
    await page.reload();
    await page.waitForSelector('.modal .recovery-offer');
    await page.click('.modal footer button:not(.primary)');
    await page.waitForFunction(() => window.quorlinTrace);
    await imageMenu(page, 'traceImage');
    const presetSelect = panel.locator('[data-act="preset"]');
    await page.waitForFunction(
      () =>
        document.querySelectorAll('#trace-panel [data-act="preset"] option[value^="server:"]')
          .length === 1,
    );
    await presetSelect.selectOption('server:0');
    const settings = inPage(() => window.quorlinTrace.state.settings);
    await until(page, async () => {
      const s = await settings(page);
      return [s.threshold, s.output_style, s.simplify_epsilon_px, s.min_area_px];
    }, [140, 'stroke', 0.5, 4.0]);
    await until(page, () => panel.locator('[data-set="output_style"]').inputValue(), 'stroke');

    const exported = await takeDownload(page, downloads, () =>
      panel.locator('[data-act="preset-export"]').click(),
    );
    const json = JSON.parse(readFileSync(exported.file, 'utf8'));
    assert.equal(Object.keys(json).length, 31);
    assert.equal(json.threshold, 140);

    await panel.locator('[data-act="preset-save"]').click();
    await page.fill('.modal input[name=v]', '細線カット');
    await page.click('.modal footer button.primary');
    await panel.locator('[data-act="preset-reset"]').click();
    const threshold = inPage(() => window.quorlinTrace.state.settings.threshold);
    await until(page, threshold, 128);
    await presetSelect.selectOption({ label: '細線カット' });
    await until(page, threshold, 140);

    mkdirSync(path.join(dataDir, 'presets'), { recursive: true });
    const presetFile = path.join(dataDir, 'presets', 'thin.json');
    writeFileSync(
      presetFile,
      JSON.stringify({ threshold: 90, trace_mode: 'centerline', unknown_key: 1 }),
    );
    const fc = page.waitForEvent('filechooser');
    await panel.locator('[data-act="preset-import"]').click();
    await (await fc).setFiles(presetFile);
    await page.waitForFunction(() => window.quorlinTrace.state.settings.threshold === 90);
    const s = await settings(page);
    assert.equal(s.trace_mode, 'centerline');
    await until(
      page,
      () => panel.locator('[data-mode="centerline"]').getAttribute('aria-checked'),
      'true',
    );
    await shot(page, 'trace-presets');
  },
  { routes: ['/api/image-trace/run'] },
);
