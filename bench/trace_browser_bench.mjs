// The trace round trip in the editor page, headless Chromium, on the 12-megapixel scan of
// `tresk samples`: from pressing Run in the trace workspace (once the previous run's work has
// ended) to the result drawn (the reply shown in the panel and its preview canvas painted
// whole), against the wall time of `tresk trace` on the same PNG, measured in the same rounds.
// Also the longest task of the page's main thread during a run (how long the page could not
// answer a click), and when the preview's first picture showed.
// Run: node bench/trace_browser_bench.mjs [ROUNDS]   (needs build/run_tresk/run_tresk,
// build/tools/tresk and tests/browser/node_modules; QUORLIN_BINARY_DIR points at another build)
import { execFileSync } from 'node:child_process';
import { mkdtempSync, rmSync } from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { start, binaryDir } from '../tests/browser/harness.mjs';
import { imageMenu, sampleImages } from '../tests/browser/helpers.mjs';

const ROUNDS = Number(process.argv[2] ?? 5);
const median = (v) => {
  const s = [...v].sort((a, b) => a - b);
  return s[Math.floor(s.length / 2)];
};

function engineWallMs(image, out) {
  const t0 = process.hrtime.bigint();
  execFileSync(path.join(binaryDir, 'tools', 'tresk'), ['trace', image, '-o', out], {
    stdio: 'ignore',
  });
  return Number(process.hrtime.bigint() - t0) / 1e6;
}

// Runs in the page: presses Run and waits for the result drawn (the reply shown in the panel
// and its preview painted whole); gives the times and the longest main-thread task seen.
async function timedRun() {
  const panel = document.querySelector('#trace-panel');
  const preview = panel.querySelector('.stage-content canvas.preview');
  const before = Number(panel.dataset.traced ?? 0);
  const previousRun = preview.dataset.run;
  const tasks = [];
  const observer = new PerformanceObserver((list) => {
    for (const e of list.getEntries()) tasks.push(e.duration);
  });
  observer.observe({ type: 'longtask' });
  let shown = null,
    firstPicture = null,
    painted = null;
  const drawn = new Promise((resolve) => {
    const check = () => {
      const now = performance.now();
      if (shown === null && Number(panel.dataset.traced ?? 0) > before) shown = now;
      const thisRun = preview.dataset.run !== previousRun;
      if (thisRun && firstPicture === null && Number(preview.dataset.drawn) > 0) firstPicture = now;
      if (thisRun && painted === null && preview.dataset.done === 'true') painted = now;
      if (shown !== null && painted !== null) {
        watch.disconnect();
        resolve();
      }
    };
    const watch = new MutationObserver(check);
    watch.observe(panel, { attributes: true, attributeFilter: ['data-traced'] });
    watch.observe(preview, { attributes: true });
  });
  // The previous run's work all done first (what it sends after its result is drawn, too).
  await new Promise((resolve) => {
    const idle = () =>
      panel.querySelector('[data-out="busy"]').hidden
        ? requestIdleCallback(() => resolve(), { timeout: 2000 })
        : setTimeout(idle, 20);
    idle();
  });
  const t0 = performance.now();
  panel.querySelector('[data-act="run"]').click();
  await drawn;
  await new Promise((resolve) => requestAnimationFrame(() => resolve()));
  const ms = performance.now() - t0;
  await new Promise((resolve) => setTimeout(resolve, 50));
  observer.disconnect();
  // Where the time went: until the reply's first byte (upload and the service's work), its
  // transfer, and the rest (parsing and drawing, partly while the reply still comes in).
  const entry = performance
    .getEntriesByType('resource')
    .filter((e) => e.name.endsWith('/api/image-trace/run'))
    .pop();
  performance.clearResourceTimings();
  return {
    ms,
    longestTask: tasks.length ? Math.max(...tasks) : 0,
    firstByte: entry.responseStart - t0,
    transfer: entry.responseEnd - entry.responseStart,
    after: t0 + ms - entry.responseEnd,
    shown: shown - t0,
    firstPicture: (firstPicture ?? painted) - t0,
    painted: painted - t0,
  };
}

const work = mkdtempSync(path.join(os.tmpdir(), 'quorlin-trace-bench-'));
const h = await start();
try {
  const image = path.join(
    sampleImages(binaryDir, path.join(work, 'samples')),
    'scan_4000x3000.png',
  );
  const { page } = h;
  const chooser = page.waitForEvent('filechooser');
  await imageMenu(page, 'traceImage');
  await (await chooser).setFiles(image);
  // The first trace runs on opening: it is the warm-up.
  await page.waitForFunction(
    () =>
      Number(document.querySelector('#trace-panel').dataset.traced ?? 0) > 0 &&
      document.querySelector('#trace-panel [data-out="busy"]').hidden,
    null,
    { timeout: 120000 },
  );
  engineWallMs(image, path.join(work, 'warm.svg'));
  const page_ms = [],
    engine_ms = [],
    longest = [],
    firstByte = [],
    transfer = [],
    after = [],
    shownAt = [],
    paintedAt = [],
    firstAt = [];
  for (let i = 0; i < ROUNDS; i++) {
    const r = await page.evaluate(timedRun);
    page_ms.push(r.ms);
    longest.push(r.longestTask);
    firstByte.push(r.firstByte);
    transfer.push(r.transfer);
    after.push(r.after);
    shownAt.push(r.shown);
    paintedAt.push(r.painted);
    firstAt.push(r.firstPicture);
    engine_ms.push(engineWallMs(image, path.join(work, 'r.svg')));
  }
  const p = median(page_ms),
    e = median(engine_ms);
  console.log(`Run to result drawn: ${p.toFixed(1)} ms`);
  console.log(`tresk trace wall: ${e.toFixed(1)} ms`);
  console.log(`ratio: ${(p / e).toFixed(2)}`);
  console.log(`longest main-thread task during a run: ${median(longest).toFixed(1)} ms`);
  console.log(`Run to the reply's first byte: ${median(firstByte).toFixed(1)} ms`);
  console.log(`reply transfer: ${median(transfer).toFixed(1)} ms`);
  console.log(`reply received to result drawn: ${median(after).toFixed(1)} ms`);
  console.log(`Run to the preview's first picture: ${median(firstAt).toFixed(1)} ms`);
  console.log(`Run to the preview painted whole: ${median(paintedAt).toFixed(1)} ms`);
  console.log(`Run to the reply shown in the panel: ${median(shownAt).toFixed(1)} ms`);
  console.log(
    `rounds: ${page_ms.map((v) => v.toFixed(0)).join(', ')} | engine ${engine_ms.map((v) => v.toFixed(0)).join(', ')}`,
  );
} finally {
  await h.close();
  rmSync(work, { recursive: true, force: true });
}
