// Exporting a drawn part as SVG and DXF downloads, whole and cut to an output
// range picked on the canvas; exported DXF files must pass the ezdxf audit.
import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import path from 'node:path';
import { journey, clickAt, shot, screenOf, until, inPage } from './harness.mjs';
import { fileMenu, dxfSummary } from './helpers.mjs';

journey(
  'export',
  async ({ page, downloads }) => {
    const tool = (name) => page.click(`#toolbar [data-tool="${name}"]`);
    let n = 0;
    const takeDownload = async (click) => {
      const download = page.waitForEvent('download');
      await click();
      const dl = await download;
      const file = path.join(downloads, `${++n}-${dl.suggestedFilename()}`);
      await dl.saveAs(file);
      return { name: dl.suggestedFilename(), file };
    };
    const exportWhole = (fmt) =>
      takeDownload(async () => {
        await fileMenu(page, fmt === 'svg' ? 'exportSvg' : 'exportDxf');
        await page.click('.modal footer button.primary');
      });

    // A plate with a hole, its dimension, a hatch and a label.
    await tool('rect');
    await clickAt(page, 50, 50);
    await clickAt(page, 150, 110);
    await tool('circle');
    await clickAt(page, 100, 80);
    await page.keyboard.type('8');
    await page.press('#typed', 'Enter');
    await tool('dimLinear');
    await clickAt(page, 50, 110);
    await clickAt(page, 150, 110);
    await clickAt(page, 100, 125);
    await tool('hatch');
    for (const [x, y] of [
      [200, 50],
      [240, 50],
      [240, 90],
    ])
      await clickAt(page, x, y);
    await page.keyboard.press('Enter');
    await tool('text');
    await clickAt(page, 200, 150);
    await page.fill('.modal textarea[name=text]', 'PLATE\n板 3 mm');
    await page.click('.modal footer button.primary');
    await page.keyboard.press('Escape');

    const svg = await exportWhole('svg');
    assert.equal(svg.name, 'untitled.svg');
    const svgText = readFileSync(svg.file, 'utf8');
    assert.match(
      svgText,
      /^<\?xml version="1.0" encoding="UTF-8"\?>\n<svg [^>]*width="297.0mm" height="210.0mm"/,
    );
    assert.match(svgText, /<rect x="50" y="50" width="100" height="60" /);
    assert.match(svgText, /<circle cx="100" cy="80" r="8" /);
    assert.match(svgText, /<tspan x="200" dy="1.2em">板 3 mm<\/tspan>/);
    // The editor asks for the laser profile: its layers as Inkscape layers, the hatch cut to
    // its outline instead of clipped.
    assert.match(svgText, /<g id="[^"]+" inkscape:label="[^"]+" inkscape:groupmode="layer">\n/);
    assert.match(
      svgText,
      /<line x1="[^"]+" y1="[^"]+" x2="[^"]+" y2="[^"]+" stroke="[^"]+" stroke-width="[^"]+" \/>/,
    );
    assert.doesNotMatch(svgText, /clip-path/);
    // The DXF dialog says the file is oriented for CAD, with a switch back to the editor's y.
    await fileMenu(page, 'exportDxf');
    await until(
      page,
      () => page.textContent('.modal [data-key="dxfYUp"]'),
      (t) => t.includes('CAD'),
      { message: 'the note names CAD' },
    );
    await until(page, () => page.isChecked('.modal input[name=dxfYDown]'), false);
    await page.click('.modal footer button:not(.primary)');
    const dxf = await exportWhole('dxf');
    assert.equal(dxf.name, 'untitled.dxf');
    const whole = dxfSummary(dxf.file);
    assert.deepEqual([whole.errors, whole.version, whole.radii], [0, 'AC1015', [8]]);
    assert.ok(whole.counts.TEXT >= 2, JSON.stringify(whole.counts));

    // Range around the hole, picked on the canvas, on A4 portrait with a 10 mm margin, scaled to fit.
    await fileMenu(page, 'exportDxf');
    await page.check('.modal input[name=useRange]');
    await page.selectOption('.modal select[name=paper]', 'A4');
    await page.selectOption('.modal select[name=orientation]', 'portrait');
    await page.fill('.modal input[name=margin]', '10');
    await page.dispatchEvent('.modal input[name=margin]', 'change');
    await until(
      page,
      async () => [
        await page.inputValue('.modal input[name=outputWidth]'),
        await page.inputValue('.modal input[name=outputHeight]'),
      ],
      ['190', '277'],
    );
    await page.click('.modal button[data-act="pick"]');
    await page.waitForSelector('.modal', { state: 'detached' });
    const [ax, ay] = await screenOf(page, 80, 60);
    const [bx, by] = await screenOf(page, 120, 100);
    await page.mouse.move(ax, ay);
    await page.mouse.down();
    await page.mouse.move(bx, by, { steps: 5 });
    await page.mouse.up();
    await page.waitForSelector('.modal input[name=x]');
    await until(
      page,
      inPage(() =>
        ['x', 'y', 'width', 'height'].map((k) =>
          Number(document.querySelector(`.modal input[name=${k}]`).value),
        ),
      ),
      [80, 60, 40, 40],
    );
    await until(page, () => page.inputValue('.modal input[name=margin]'), '10', {
      message: 'the dialog comes back as it was left',
    });
    await page.click('.modal button[data-act="fit"]');
    await until(page, () => page.inputValue('.modal input[name=percent]'), '475');
    await shot(page, 'export-range');
    const ranged = dxfSummary(
      (await takeDownload(() => page.click('.modal footer button.primary'))).file,
    );
    // The hole scales to 8 × 4.75; the dimension, hatch and text lie outside the range.
    assert.deepEqual([ranged.errors, ranged.radii, ranged.counts.TEXT], [0, [38], undefined]);

    // The same range as SVG: moved to the range's corner and scaled; the sheet is the
    // output size, widened only where the uncut plate outline reaches past it.
    const svgRanged = readFileSync(
      (
        await takeDownload(async () => {
          await fileMenu(page, 'exportSvg');
          await page.click('.modal footer button.primary');
        })
      ).file,
      'utf8',
    );
    assert.match(svgRanged, /height="277.0mm"/);
    assert.match(svgRanged, /<circle cx="95.0" cy="95.0" r="38.0" /);
    assert.doesNotMatch(svgRanged, /<text /);

    // Exporting through the save dialog needs the app window; the reason is shown.
    await fileMenu(page, 'exportSvg');
    await page.check('.modal input[name=destination][value=dialog]');
    await page.click('.modal footer button.primary');
    await page.waitForFunction(() =>
      [...document.querySelectorAll('#toasts .toast.error')].some((t) =>
        t.textContent.includes('ウィンドウが見つかりません'),
      ),
    );
  },
  { routes: ['/api/export/svg', '/api/export/dxf'] },
);
