// Picking and seeing laser geometry on the canvas, in both languages and at two window
// sizes: a click inside an unfilled closed shape picks the smallest one around it (never
// an open path's hull, never empty paper); cut geometry is drawn as one-pixel hairlines
// until View > Show line widths (a kept choice) draws the widths, while other layers keep
// theirs; the rotate handle dragged with Shift turns the selection in 15° steps, Shift
// pressed before the press or during the drag.  A big drawing, drawn on a canvas instead of
// as SVG, draws its cut lines as hairlines the same way.
import assert from 'node:assert/strict';
import { journey, clickAt, screenOf, entities, shot, until, inPage } from './harness.mjs';
import { enterRun, clearDrawing, keptPreferences } from './helpers.mjs';

// Whether the big-drawing canvas holds ink (anything darker than paper) within a device
// pixel of a drawing point: a hairline may fall on either neighbour of the point's pixel.
async function inkNear(page, x, y) {
  const [sx, sy] = await screenOf(page, x, y);
  return page.evaluate(
    ([px, py]) => {
      const c = document.getElementById('entity-raster');
      const r = c.getBoundingClientRect();
      const dpr = window.devicePixelRatio || 1;
      const cx = Math.round((px - r.left) * dpr),
        cy = Math.round((py - r.top) * dpr);
      const d = c.getContext('2d').getImageData(cx - 1, cy - 1, 3, 3).data;
      for (let i = 0; i < d.length; i += 4) if (d[i] + d[i + 1] + d[i + 2] < 450) return true;
      return false;
    },
    [sx, sy],
  );
}

const RUNS = [
  ['ja', 1024, 640],
  ['ja', 1440, 900],
  ['en', 1024, 640],
  ['en', 1440, 900],
];

journey('canvas_picks', async ({ page, base, token }) => {
  const tool = (name) => page.click(`#toolbar [data-tool="${name}"]`);
  const selectedTypes = inPage(() => [...window.quorlin.editor.selection].map((e) => e.type));
  // The stroke the canvas gives the first entity of a type: hairline class, width, effect.
  const strokeOf = (type) =>
    inPage((t) => {
      const g = document.querySelector(`#entities > g[data-type="${t}"]`);
      const el = g?.firstElementChild;
      if (!el) return null;
      const cs = getComputedStyle(el);
      // 'own': the width the markup gives it (its line width, or the thinnest visible one).
      const own = cs.strokeWidth === `${el.getAttribute('stroke-width')}px`;
      return [g.classList.contains('hair'), own ? 'own' : cs.strokeWidth, cs.vectorEffect];
    }, type);
  const viewMenu = async (cmd) => {
    await page.click('.menu:nth-child(3) .menu-button');
    await page.click(`.menu.open [data-cmd="${cmd}"]`);
  };
  const keptView = async () => (await keptPreferences(base, token)).view ?? null;

  for (const [lang, width, height] of RUNS) {
    const run = `${lang}_${width}`;
    await enterRun(page, lang, width, height);
    await clearDrawing(page);
    await page.evaluate(() => document.querySelector('[data-cmd="fitSheet"]').click());

    // On the Cut layer: a plate with a round hole, and an open U-shaped path; a line on layer 1.
    await page.locator('#layers li[data-id="Cut"] .name').click();
    await tool('rect');
    await clickAt(page, 20, 20);
    await clickAt(page, 100, 80);
    await tool('circle');
    await clickAt(page, 60, 50);
    await clickAt(page, 70, 50);
    await tool('polyline');
    for (const [x, y] of [
      [130, 20],
      [130, 80],
      [190, 80],
      [190, 20],
    ])
      await clickAt(page, x, y);
    await page.keyboard.press('Enter');
    await page.locator('#layers li[data-id="layer_01"] .name').click();
    await tool('line');
    await clickAt(page, 20, 120);
    await clickAt(page, 100, 120);
    await tool('select');
    await until(page, async () => (await entities(page)).map((e) => e.type), [
      'rect',
      'circle',
      'polyline',
      'line',
    ]);

    // Clicks inside: the plate, the hole (the smaller shape), nothing in the U or on paper.
    for (const [x, y, want] of [
      [30, 30, ['rect']],
      [60, 50, ['circle']],
      [160, 50, []],
      [30, 30, ['rect']],
      [250, 160, []],
    ]) {
      await clickAt(page, x, y);
      await until(page, selectedTypes, want, { message: `${run}: a click at ${x}, ${y}` });
    }
    await clickAt(page, 30, 30);
    await until(page, selectedTypes, ['rect']);
    await shot(page, `canvas_picks_${run}_inside`);

    // Hairlines on the Cut layer, the line on layer 1 at its own width.
    await until(page, strokeOf('rect'), [true, '1px', 'non-scaling-stroke']);
    await until(page, strokeOf('polyline'), [true, '1px', 'non-scaling-stroke']);
    await until(page, strokeOf('line'), [false, 'own', 'none']);
    // Shown with their widths: every layer at its width, the choice ticked and kept.
    await viewMenu('lineWidths');
    await until(page, strokeOf('rect'), [true, 'own', 'none']);
    await until(page, strokeOf('line'), [false, 'own', 'none']);
    await page.click('.menu:nth-child(3) .menu-button');
    await until(
      page,
      () => page.locator('.menu.open [data-cmd="lineWidths"]').getAttribute('class'),
      (c) => /\bchecked\b/.test(c ?? ''),
    );
    await until(
      page,
      () => page.textContent('.menu.open [data-cmd="lineWidths"]'),
      (t) => t.trim() === (lang === 'ja' ? '線幅を表示' : 'Show line widths'),
    );
    await shot(page, `canvas_picks_${run}_view_menu`);
    await page.keyboard.press('Escape');
    await until(page, keptView, { line_widths: true });
    await viewMenu('lineWidths');
    await until(page, strokeOf('rect'), [true, '1px', 'non-scaling-stroke']);
    await until(page, keptView, { line_widths: false });

    // The rotate handle with Shift: 33° of drag turn the plate by 30°, Shift held from the
    // press on, or pressed once the drag is under way.
    for (const early of [true, false]) {
      await clickAt(page, 30, 30);
      await until(page, selectedTypes, ['rect']);
      const top = await (
        await page.waitForFunction(() => {
          const h = document.querySelector('#grips .rotate-handle');
          const at = h && [Number(h.getAttribute('cx')), Number(h.getAttribute('cy'))];
          return at && at[1] < 20 && at[0] > 59 && at[0] < 61 ? at : null;
        })
      ).jsonValue();
      const centre = [60, 50];
      const r = Math.hypot(top[0] - centre[0], top[1] - centre[1]);
      const at = (deg) => {
        const a = (deg * Math.PI) / 180;
        return screenOf(page, centre[0] + r * Math.sin(a), centre[1] - r * Math.cos(a));
      };
      const [ax, ay] = await screenOf(page, ...top);
      if (early) await page.keyboard.down('Shift');
      await page.mouse.move(ax, ay);
      await page.mouse.down();
      for (const deg of [5, 12, 20]) await page.mouse.move(...(await at(deg)));
      if (!early) await page.keyboard.down('Shift');
      for (const deg of [27, 33]) await page.mouse.move(...(await at(deg)));
      await page.mouse.up();
      await page.keyboard.up('Shift');
      const plate = await until(
        page,
        async () => (await entities(page))[0],
        (e) => e.type === 'polyline',
        { message: `${run}: the plate turned (Shift ${early ? 'first' : 'during the drag'})` },
      );
      // Corner (20, 20) turned 30° about the centre (60, 50).
      const a = Math.PI / 6;
      const want = [
        60 + -40 * Math.cos(a) - -30 * Math.sin(a),
        50 + -40 * Math.sin(a) + -30 * Math.cos(a),
      ];
      assert.ok(
        plate.points.some((p) => Math.hypot(p[0] - want[0], p[1] - want[1]) < 1e-6),
        `${run}: ${JSON.stringify(plate.points)} holds ${want}`,
      );
      await shot(page, `canvas_picks_${run}_rotated_${early ? 'shift_first' : 'shift_later'}`);
      await page.keyboard.press('Control+z');
      await until(page, async () => (await entities(page))[0].type, 'rect');
    }

    // A big drawing, drawn on the canvas: a 1.5 mm wide cut ring is a hairline until the
    // widths are shown, then the ink reaches half a millimetre beyond its path.
    await page.evaluate(async () => {
      const ed = await import('/static/js/model/editor.js');
      const entities = [];
      for (let i = 0; i < 3000; i++) {
        const x = 10 + (i % 60) * 3,
          y = 100 + Math.floor(i / 60) * 2;
        entities.push({
          id: `e${i + 1}`,
          layer: 'Cut',
          type: 'line',
          // As wide as the ring: hairlines and widths then differ for every line drawn.
          lineWidth: 1.5,
          points: [
            [x, y],
            [x + 1, y],
          ],
        });
      }
      entities.push({
        id: 'ring',
        layer: 'Cut',
        type: 'circle',
        cx: 240,
        cy: 50,
        r: 10,
        lineWidth: 1.5,
      });
      ed.setDocument({ ...ed.editor.doc, entities });
    });
    await until(
      page,
      inPage(async () => (await import('/static/js/canvas/canvas.js')).drawnOnRaster()),
      true,
    );
    await page.evaluate(async () => {
      const cv = await import('/static/js/canvas/canvas.js');
      cv.fitBox({ x1: 225, y1: 35, x2: 255, y2: 65 });
    });
    await until(page, () => inkNear(page, 250, 50), true, { message: `${run}: the ring drawn` });
    await until(page, () => inkNear(page, 250.5, 50), false, { message: `${run}: a hairline` });
    await shot(page, `canvas_picks_${run}_big_hairlines`);
    await viewMenu('lineWidths');
    await until(page, () => inkNear(page, 250.5, 50), true, {
      message: `${run}: its width shown`,
    });
    await shot(page, `canvas_picks_${run}_big_widths`);
    await viewMenu('lineWidths');
    await until(page, () => inkNear(page, 250.5, 50), false, {
      message: `${run}: a hairline again`,
    });
  }
});
