// Helpers shared by the journeys: menus, downloads, notices, traces, runs and preferences.
import { execFileSync } from 'node:child_process';
import { entities, until } from './harness.mjs';

export async function fileMenu(page, cmd) {
  await page.click('.menu:nth-child(1) .menu-button');
  await page.click(`.menu.open [data-cmd="${cmd}"]`);
}

// Model-space entity counts, circle radii, version and audit errors, as ezdxf reads the file.
export function dxfSummary(file) {
  const script = `import ezdxf, json, sys
doc = ezdxf.readfile(sys.argv[1])
auditor = doc.audit()
counts = {}
radii = []
for e in doc.modelspace():
    counts[e.dxftype()] = counts.get(e.dxftype(), 0) + 1
    if e.dxftype() == 'CIRCLE': radii.append(round(e.dxf.radius, 6))
print(json.dumps({"errors": len(auditor.errors), "counts": counts, "radii": radii, "version": doc.dxfversion}))`;
  return JSON.parse(execFileSync('/usr/bin/python3', ['-c', script, file], { encoding: 'utf8' }));
}

// Opens a command of the Image menu.
export async function imageMenu(page, cmd) {
  await page.click('#image-menu .menu-button');
  await page.click(`.menu.open [data-cmd="${cmd}"]`);
}

// Writes the synthetic sample drawings of `tresk samples` into dir; gives dir.
export function sampleImages(binaryDir, dir) {
  execFileSync(`${binaryDir}/tools/tresk`, ['samples', dir], { stdio: 'ignore' });
  return dir;
}

// Runs click and gives the download it starts, saved into dir.
export async function takeDownload(page, dir, click) {
  const download = page.waitForEvent('download');
  await click();
  const dl = await download;
  const file = `${dir}/${Date.now()}-${dl.suggestedFilename()}`;
  await dl.saveAs(file);
  return { name: dl.suggestedFilename(), file };
}

// Waits for a notice matching pattern (a notice shown earlier may still be on screen) and gives its text.
export async function toastMatching(page, pattern) {
  const handle = await page.waitForFunction(
    ([src, flags]) => {
      const re = new RegExp(src, flags);
      return (
        [...document.querySelectorAll('#toasts .toast')]
          .map((t) => t.textContent)
          .find((text) => re.test(text)) ?? null
      );
    },
    [pattern.source, pattern.flags],
  );
  return handle.jsonValue();
}

// An SVG import first asks for its geometry: takes the default, the real size in millimetres.
export async function acceptSvgGeometry(page, name) {
  if (!/\.svg$/i.test(name)) return;
  await page.click('.modal:has(input[name="svg_geometry"]) footer button.primary');
}

// How many traces the trace panel has shown so far.
export function tracesShown(page) {
  return page.evaluate(() => Number(document.querySelector('#trace-panel').dataset.traced ?? 0));
}

// Waits until the trace panel shows a trace newer than the count `after` and none is running.
export function traceSettled(page, after, options) {
  return page.waitForFunction(
    (n) =>
      Number(document.querySelector('#trace-panel').dataset.traced ?? 0) > n &&
      document.querySelector('#trace-panel [data-out="busy"]').hidden,
    after,
    options,
  );
}

// Enters a run of a journey: the page in the run's language (Japanese first, one switch to
// English) at the run's window size.
export async function enterRun(page, lang, width, height) {
  if (lang === 'en' && (await page.evaluate(() => document.documentElement.lang)) !== 'en')
    await page.click('#topbar .lang');
  await page.setViewportSize({ width, height });
}

// Deletes everything the drawing holds and waits until it is empty.
export async function clearDrawing(page) {
  await page.click('#canvas', { position: { x: 3, y: 3 } });
  await page.keyboard.press('Control+a');
  await page.keyboard.press('Delete');
  await until(page, async () => (await entities(page)).length, 0);
}

// The preferences the service keeps, read as the page reads them.
export async function keptPreferences(base, token) {
  return (await fetch(`${base}/api/preferences`, { headers: { 'X-Quorlin-Token': token } })).json();
}
