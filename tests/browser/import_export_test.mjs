// Importing SVG and DXF drawings and exporting SVG and DXF, whole and cut to
// an output range picked on the canvas; exported DXF files must pass the ezdxf audit.
import assert from 'node:assert/strict';
import { readFileSync, writeFileSync } from 'node:fs';
import { execFileSync } from 'node:child_process';
import path from 'node:path';
import { journey, Skip, entities, shot, lastToast, screenOf } from './harness.mjs';

const SVG_FIXTURE = `<svg xmlns="http://www.w3.org/2000/svg" width="200" height="100" viewBox="0 0 200 100">
<rect x="10" y="10" width="50" height="30" stroke="#ff0000" />
<circle cx="100" cy="50" r="20" />
<path d="M 120 10 L 180 10 L 180 40" />
</svg>`;

const DXF_FIXTURE = ['0', 'SECTION', '2', 'ENTITIES',
  '0', 'LINE', '8', 'CUT', '10', '0', '20', '0', '30', '0', '11', '50', '21', '0', '31', '0',
  '0', 'CIRCLE', '8', 'CUT', '10', '25', '20', '25', '30', '0', '40', '10',
  '0', 'ENDSEC', '0', 'EOF', ''].join('\n');

// Counts of model-space entities by type and the audit verdict, read by ezdxf.
function dxfSummary(file) {
  const script = `import ezdxf, json, sys
doc = ezdxf.readfile(sys.argv[1])
auditor = doc.audit()
counts = {}
radii = []
for e in doc.modelspace():
    counts[e.dxftype()] = counts.get(e.dxftype(), 0) + 1
    if e.dxftype() == 'CIRCLE': radii.append(round(e.dxf.radius, 6))
print(json.dumps({"errors": len(auditor.errors), "counts": counts, "radii": radii, "version": doc.dxfversion}))`;
  return JSON.parse(execFileSync('python3', ['-c', script, file], { encoding: 'utf8' }));
}

journey('import_export', async ({ page, base, downloads }) => {
  for (const route of ['/api/import-file', '/api/export/svg', '/api/export/dxf']) {
    const res = await fetch(`${base}${route}`, { method: 'POST', headers: { 'Content-Type': 'application/json' }, body: '{}' });
    if (res.status === 404) throw new Skip(`${route} is not served by this build`);
  }
  const menu = async (cmd) => {
    await page.click('.menu:nth-child(1) .menu-button');
    await page.click(`.menu.open [data-cmd="${cmd}"]`);
  };
  const importFile = async (name, text) => {
    const file = path.join(downloads, name);
    writeFileSync(file, text);
    const chooser = page.waitForEvent('filechooser');
    await menu('import');
    await (await chooser).setFiles(file);
    await page.waitForFunction((n) => document.getElementById('file-name').textContent !== 'untitled.tresk' && document.getElementById('file-name').textContent.startsWith(n), name.split('.')[0]);
  };
  const exportDownload = async (fmt, setup) => {
    await menu(fmt === 'svg' ? 'exportSvg' : 'exportDxf');
    await page.waitForSelector('.modal input[name=filename]');
    if (setup) await setup();
    const download = page.waitForEvent('download');
    await page.click('.modal footer button.primary');
    const dl = await download;
    const file = path.join(downloads, `got-${Date.now()}-${dl.suggestedFilename()}`);
    await dl.saveAs(file);
    return { name: dl.suggestedFilename(), file };
  };

  // SVG import: shapes become entities on the first layer; the reply's message is shown.
  await importFile('part.svg', SVG_FIXTURE);
  const svgMessage = await lastToast(page);
  assert.ok(svgMessage.trim().length > 0);
  let ents = await entities(page);
  assert.deepEqual(ents.map((e) => e.type), ['rect', 'circle', 'polyline']);
  assert.equal(ents[0].color, '#ff0000');
  assert.equal(await page.textContent('#file-name'), 'part.tresk');
  await shot(page, 'imported-svg');

  // DXF import: y turns downwards, the DXF layer becomes a document layer.
  await importFile('plate.dxf', DXF_FIXTURE);
  ents = await entities(page);
  assert.deepEqual(ents.map((e) => e.type).sort(), ['circle', 'line']);
  const circle = ents.find((e) => e.type === 'circle');
  assert.equal(Number(circle.r), 10);
  const layer = await page.evaluate((id) => window.quorlin.editor.doc.layers.find((l) => l.id === id)?.name, circle.layer);
  assert.equal(layer, 'CUT');
  await shot(page, 'imported-dxf');

  // Whole-document exports.
  const svgWhole = await exportDownload('svg');
  assert.equal(svgWhole.name, 'plate.svg');
  const svgText = readFileSync(svgWhole.file, 'utf8');
  assert.match(svgText, /^<\?xml version="1.0" encoding="UTF-8"\?>\n<svg /);
  assert.match(svgText, /<circle /);
  assert.match(svgText, /<line /);
  const dxfWhole = await exportDownload('dxf');
  const whole = dxfSummary(dxfWhole.file);
  assert.deepEqual([whole.errors, whole.version, whole.counts.CIRCLE, whole.counts.LINE, whole.radii], [0, 'AC1015', 1, 1, [10]]);

  // Output range picked on the canvas around the circle only, on A4 portrait with a margin, at 50 %.
  await menu('exportDxf');
  await page.check('.modal input[name=useRange]');
  await page.click('.modal button[data-act="pick"]');
  await page.waitForSelector('.modal', { state: 'detached' });
  // The mirrored circle lies within y -10..20 and the line at y 25 or below it, whichever
  // extent the mirror uses; the range keeps the circle and drops the line.
  const [ax, ay] = await screenOf(page, 10, -15);
  const [bx, by] = await screenOf(page, 40, 22);
  await page.mouse.move(ax, ay); await page.mouse.down(); await page.mouse.move(bx, by, { steps: 5 }); await page.mouse.up();
  await page.waitForSelector('.modal input[name=x]');
  const picked = await page.evaluate(() => ['x', 'y', 'width', 'height'].map((k) => Number(document.querySelector(`.modal input[name=${k}]`).value)));
  assert.deepEqual(picked, [10, -15, 30, 37]);
  await page.selectOption('.modal select[name=paper]', 'A4');
  await page.selectOption('.modal select[name=orientation]', 'portrait');
  await page.fill('.modal input[name=margin]', '10');
  await page.dispatchEvent('.modal input[name=margin]', 'change');
  assert.equal(await page.inputValue('.modal input[name=outputWidth]'), '190');
  await page.fill('.modal input[name=percent]', '50');
  await shot(page, 'export-range');
  const download = page.waitForEvent('download');
  await page.click('.modal footer button.primary');
  const dl = await download;
  const rangedFile = path.join(downloads, 'ranged.dxf');
  await dl.saveAs(rangedFile);
  const ranged = dxfSummary(rangedFile);
  assert.deepEqual([ranged.errors, ranged.counts.CIRCLE, ranged.counts.LINE, ranged.radii], [0, 1, undefined, [5]]);

  // The same range as SVG: the sheet is the output size.
  const svgRanged = await exportDownload('svg');
  assert.match(readFileSync(svgRanged.file, 'utf8'), /width="190.0mm" height="277.0mm"/);

  // Exporting through the save dialog needs the app window; the reason is shown.
  await menu('exportSvg');
  await page.check('.modal input[name=destination][value=dialog]');
  await page.click('.modal footer button.primary');
  await page.waitForFunction(() => [...document.querySelectorAll('#toasts .toast.error')].some((t) => t.textContent.includes('ウィンドウが見つかりません')));
});
