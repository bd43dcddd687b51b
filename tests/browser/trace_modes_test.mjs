// The trace workspace's three modes: choosing one traces again by itself, shows only the
// settings that mode reads, gives the mode back its own threshold, and offers the
// binarised view of the mask that mode traced.
import assert from 'node:assert/strict';
import path from 'node:path';
import { journey, binaryDir, shot, until, settles } from './harness.mjs';
import { imageMenu, sampleImages, tracesShown, traceSettled } from './helpers.mjs';

// Per mode: settings (by data-field) shown and hidden, and whether the threshold slider shows.
const MODES = [
  {
    mode: 'outline',
    shown: [
      'invert',
      'output_style',
      'min_area_px',
      'min_perimeter_px',
      'coord_precision',
      'circle_tolerance_px',
    ],
    hidden: ['color_count', 'centerline_min_branch_length_px', 'trace_mode', 'color_mode_enabled'],
    slider: true,
  },
  {
    mode: 'color',
    shown: [
      'color_count',
      'background_color',
      'min_area_px',
      'denoise_min_pixels',
      'min_perimeter_px',
    ],
    hidden: [
      'threshold',
      'invert',
      'output_style',
      'circle_tolerance_px',
      'centerline_min_branch_length_px',
    ],
    slider: false,
  },
  {
    mode: 'centerline',
    shown: ['threshold', 'invert', 'simplify_epsilon_px', 'centerline_min_branch_length_px'],
    hidden: [
      'min_area_px',
      'keep_holes',
      'output_style',
      'min_perimeter_px',
      'coord_precision',
      'circle_tolerance_px',
      'color_count',
    ],
    slider: true,
  },
];

journey(
  'trace_modes',
  async ({ page, dataDir }) => {
    const samples = sampleImages(binaryDir, path.join(dataDir, 'samples'));
    const panel = page.locator('#trace-panel');
    const reply = () => page.evaluate(() => window.quorlinTrace.state.reply);
    const traced = () => tracesShown(page);
    const settled = (after) => traceSettled(page, after);
    const modeOfReply = (r) =>
      r.centerline_mode ? 'centerline' : r.color_mode ? 'color' : 'outline';
    // Chooses a mode and waits for the trace it starts by itself (the Run button is not pressed).
    const choose = async (mode) => {
      const before = await traced();
      await panel.locator(`[data-mode="${mode}"]`).click();
      await settled(before);
      const r = await reply();
      assert.equal(modeOfReply(r), mode);
      return r;
    };
    // Whether a setting is offered: neither it nor its group hidden (a closed group still offers it).
    const offered = (name) =>
      panel
        .locator(`.set-group [data-field="${name}"]`)
        .evaluate((el) => !el.hidden && !el.closest('details').hidden);
    const setThreshold = async (value) => {
      const before = await traced();
      await panel.locator('[data-act="threshold"]').fill(String(value));
      await settled(before);
      assert.equal((await reply()).settings.threshold, value);
    };

    const chooser = page.waitForEvent('filechooser');
    await imageMenu(page, 'traceImage');
    await (await chooser).setFiles(path.join(samples, 'shapes_640x480.png'));
    await settled(0);

    for (const { mode, shown, hidden, slider } of MODES) {
      const r = mode === 'outline' ? await reply() : await choose(mode);
      await settles(page, async () => {
        for (const name of shown) assert.equal(await offered(name), true, `${mode}: ${name} shown`);
        for (const name of hidden)
          assert.equal(await offered(name), false, `${mode}: ${name} hidden`);
        assert.equal(
          await panel.locator('.field.threshold').isVisible(),
          slider,
          `${mode}: threshold slider`,
        );
        assert.equal(
          await panel.locator('[data-act="auto-threshold"]').isVisible(),
          slider,
          `${mode}: automatic threshold`,
        );
        // Evening out the lighting works in every mode.
        assert.equal(
          await panel.locator('[data-field="flatten-strength"]').evaluate((el) => !el.hidden),
          true,
          `${mode}: flatten strength`,
        );
        // A group with nothing the mode reads is hidden whole.
        assert.equal(
          await panel.locator('details[data-group="recognize"]').evaluate((el) => !el.hidden),
          mode === 'outline',
          `${mode}: recognition group`,
        );
      });
      // The binarised view shows the mask the mode traced: black shapes on white.
      const tab = panel.locator('button[data-view="binarized"]');
      await until(page, () => tab.isDisabled(), false, { message: `${mode}: binarised view` });
      await tab.click();
      assert.ok(r.binarized_preview.startsWith('data:image/png;base64,'), mode);
      await until(
        page,
        () => panel.locator('.stage-content img.over').getAttribute('src'),
        r.binarized_preview,
      );
      await page.waitForFunction(
        () => document.querySelector('#trace-panel .stage-content img.over').naturalWidth === 640,
      );
      await shot(page, `trace-modes-${mode}-binarized`);
    }
    // The colour mask is what the colour layers cover; the centerline mask what the threshold cuts.
    const colourMask = (await choose('color')).binarized_preview;
    const centerMask = (await choose('centerline')).binarized_preview;
    const outlineMask = (await choose('outline')).binarized_preview;
    assert.equal(centerMask, outlineMask);
    assert.notEqual(colourMask, outlineMask);

    // Each mode keeps its own threshold.
    await setThreshold(90);
    await choose('centerline');
    await setThreshold(200);
    let r = await choose('outline');
    assert.equal(r.settings.threshold, 90);
    await until(page, () => panel.locator('[data-out="threshold"]').textContent(), '90');
    await until(page, () => panel.locator('[data-set="threshold"]').inputValue(), '90');
    r = await choose('centerline');
    assert.equal(r.settings.threshold, 200);
    await until(page, () => panel.locator('[data-act="threshold"]').inputValue(), '200');
    // A centerline mask at 200 takes in more of the grey than the outline's at 90.
    assert.notEqual(r.binarized_preview, outlineMask);

    // Quick changes of mode end in the trace of the last mode chosen.
    await panel.locator('[data-mode="color"]').click();
    await panel.locator('[data-mode="outline"]').click();
    await page.waitForFunction(() => {
      const r = window.quorlinTrace.state.reply;
      return (
        !r.color_mode &&
        !r.centerline_mode &&
        document.querySelector('#trace-panel [data-out="busy"]').hidden
      );
    });
    assert.equal((await reply()).settings.threshold, 90);
    await shot(page, 'trace-modes-outline-again');
  },
  { routes: ['/api/image-trace/run'] },
);
