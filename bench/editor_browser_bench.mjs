// Time the editor page spends on big drawings in headless Chromium: zoom and pan frames
// (median over 30), one edit and its undo, inserting a trace-sized batch of outlines, and
// the page's start with an empty and a warm HTTP cache.
// A frame is timed from the start of the animation frame that draws the change to the task
// after it, so it holds the page's own drawing plus the browser's style, layout and paint of
// that frame, but not the wait for the display's next refresh.
// Run: node bench/editor_browser_bench.mjs   (needs build/run_tresk/run_tresk and
// tests/browser/node_modules; QUORLIN_BINARY_DIR points at another build folder)
import { start } from '../tests/browser/harness.mjs';

const FRAMES = 30;

// Runs in the page: builds a drawing, shows it whole and times frames and edits.
async function measure({ kind, count, frames }) {
  const ed = await import('/static/js/model/editor.js');
  const cv = await import('/static/js/canvas/canvas.js');
  const frame = () =>
    new Promise((resolve) =>
      requestAnimationFrame(() => {
        const ch = new MessageChannel();
        ch.port1.onmessage = () => resolve();
        ch.port2.postMessage(0);
      }),
    );
  // Starts timing at the beginning of the frame in which the page draws what `change` did.
  const timedFrame = async (change) => {
    let t0 = 0;
    requestAnimationFrame(() => {
      t0 = performance.now();
    });
    change();
    await frame();
    return performance.now() - t0;
  };
  const median = (v) => {
    const s = [...v].sort((a, b) => a - b);
    return s[Math.floor(s.length / 2)];
  };
  // Outlines like a trace writes: closed rings of 24 points with three decimals.
  const ring = (x, y, r) =>
    Array.from({ length: 24 }, (_, k) => [
      Math.round((x + r * Math.cos(k / 3.8)) * 1000) / 1000,
      Math.round((y + r * Math.sin(k / 3.8)) * 1000) / 1000,
    ]);
  const entities = [];
  const side = Math.ceil(Math.sqrt(count));
  const pitch = 1000 / side;
  for (let i = 0; i < count; i++) {
    const x = (i % side) * pitch,
      y = Math.floor(i / side) * pitch;
    const id = `e${i + 1}`,
      layer = `layer_0${1 + (i % 3)}`;
    if (kind === 'polylines') {
      entities.push({ id, layer, type: 'polyline', points: ring(x, y, pitch * 0.4) });
      continue;
    }
    // The same rings with every fourth segment an arc: a quarter of the segments bulged.
    if (kind === 'bulged polylines') {
      entities.push({
        id,
        layer,
        type: 'polyline',
        points: ring(x, y, pitch * 0.4),
        bulges: Array.from({ length: 23 }, (_, k) => (k % 4 === 0 ? 0.1 : 0)),
      });
      continue;
    }
    switch (i % 5) {
      case 0:
        entities.push({ id, layer, type: 'polyline', points: ring(x, y, pitch * 0.4) });
        break;
      case 1:
        entities.push({ id, layer, type: 'circle', cx: x, cy: y, r: pitch * 0.3 });
        break;
      case 2:
        entities.push({ id, layer, type: 'rect', x, y, width: pitch * 0.6, height: pitch * 0.4 });
        break;
      case 3:
        entities.push({
          id,
          layer,
          type: 'ellipse',
          cx: x,
          cy: y,
          rx: pitch * 0.4,
          ry: pitch * 0.2,
        });
        break;
      default:
        entities.push({
          id,
          layer,
          type: 'line',
          points: [
            [x, y],
            [x + pitch * 0.7, y + pitch * 0.2],
          ],
        });
    }
  }
  const out = {};
  let t = performance.now();
  ed.setDocument({ version: 1, paper: { width: 1000, height: 1000 }, entities });
  cv.fitDrawing();
  await frame();
  out[`open ${count} ${kind}`] = performance.now() - t;
  await frame();
  const r = document.getElementById('canvas').getBoundingClientRect();
  const cx = r.left + r.width / 2,
    cy = r.top + r.height / 2;
  const zoom = [],
    pan = [],
    zoomIn = [],
    panIn = [];
  for (let i = 0; i < frames; i++) {
    zoom.push(await timedFrame(() => cv.zoomAt(cx, cy, i % 2 ? 1 / 1.25 : 1.25)));
  }
  for (let i = 0; i < frames; i++) {
    pan.push(await timedFrame(() => cv.panBy(i % 2 ? -40 : 40, i % 4 < 2 ? 25 : -25)));
  }
  // Zoomed in eight times: a small part of the drawing on screen.
  cv.zoomAt(cx, cy, 8);
  await frame();
  for (let i = 0; i < frames; i++) {
    zoomIn.push(await timedFrame(() => cv.zoomAt(cx, cy, i % 2 ? 1 / 1.25 : 1.25)));
  }
  for (let i = 0; i < frames; i++) {
    panIn.push(await timedFrame(() => cv.panBy(i % 2 ? -40 : 40, i % 4 < 2 ? 25 : -25)));
  }
  out[`zoom frame, whole drawing`] = median(zoom);
  out[`pan frame, whole drawing`] = median(pan);
  out[`zoom frame, zoomed in 8x`] = median(zoomIn);
  out[`pan frame, zoomed in 8x`] = median(panIn);
  cv.fitDrawing();
  await frame();
  const edit = [],
    undo = [],
    editOnly = [],
    undoOnly = [],
    drawn = [];
  const nudge = (target) => {
    target.points = target.points ? target.points.map(([x, y]) => [x + 1, y]) : target.points;
    target.color = '#ff0000';
  };
  for (let i = 0; i < 5; i++) {
    const target = ed.editor.doc.entities[(i * 7919) % count];
    t = performance.now();
    // The store's write that names the entity it changes, as the editor's commands do.
    ed.editEntities([target], () => nudge(target));
    editOnly.push(performance.now() - t);
    await frame();
    edit.push(performance.now() - t);
    drawn.push(await timedFrame(() => cv.requestDraw(true)));
    t = performance.now();
    ed.undo();
    undoOnly.push(performance.now() - t);
    await frame();
    undo.push(performance.now() - t);
  }
  out[`edit one entity (change only)`] = median(editOnly);
  out[`edit one entity (with its frame)`] = median(edit);
  out[`full redraw, every entity checked`] = median(drawn);
  out[`undo (change only)`] = median(undoOnly);
  out[`undo (with its frame)`] = median(undo);
  // Deleting one entity changes the list: the canvas and the hit-test grid are made again.
  const del = [],
    delOnly = [],
    undel = [];
  for (let i = 0; i < 3; i++) {
    const target = ed.editor.doc.entities[(i * 15485863) % count];
    t = performance.now();
    ed.removeEntities([target]);
    delOnly.push(performance.now() - t);
    await frame();
    del.push(performance.now() - t);
    t = performance.now();
    ed.undo();
    await frame();
    undel.push(performance.now() - t);
  }
  out[`delete one entity (change only)`] = median(delOnly);
  out[`delete one entity (with its frame)`] = median(del);
  out[`undo the delete (with its frame)`] = median(undel);
  // The fallback for writes that name nothing: every entity compared with its copy.
  const looseEdit = [],
    looseUndo = [];
  for (let i = 0; i < 5; i++) {
    const target = ed.editor.doc.entities[(i * 104729) % count];
    t = performance.now();
    ed.change(() => nudge(target));
    looseEdit.push(performance.now() - t);
    await frame();
    t = performance.now();
    ed.undo();
    looseUndo.push(performance.now() - t);
    await frame();
  }
  out[`edit naming nothing (change only)`] = median(looseEdit);
  out[`undo of it (change only)`] = median(looseUndo);
  return out;
}

// Runs in the page: a new drawing receives a trace-sized batch of outlines at once.
async function insert({ count }) {
  const ed = await import('/static/js/model/editor.js');
  const frame = () =>
    new Promise((resolve) =>
      requestAnimationFrame(() => {
        const ch = new MessageChannel();
        ch.port1.onmessage = () => resolve();
        ch.port2.postMessage(0);
      }),
    );
  ed.setDocument({ version: 1, paper: { width: 1000, height: 1000 }, entities: [] });
  await frame();
  const list = [];
  const side = Math.ceil(Math.sqrt(count));
  for (let i = 0; i < count; i++) {
    const x = (i % side) * (1000 / side),
      y = Math.floor(i / side) * (1000 / side);
    list.push({
      type: 'polyline',
      closed: true,
      points: Array.from({ length: 40 }, (_, k) => [
        Math.round((x + 3 * Math.cos(k / 6.4)) * 1000) / 1000,
        Math.round((y + 3 * Math.sin(k / 6.4)) * 1000) / 1000,
      ]),
    });
  }
  const t = performance.now();
  ed.addEntities(list);
  await frame();
  const inserted = performance.now() - t;
  const u = performance.now();
  ed.undo();
  await frame();
  return {
    [`insert ${count} outlines (with its frame)`]: inserted,
    [`undo the insert (with its frame)`]: performance.now() - u,
  };
}

// Page start: from the navigation to the end of the editor's set-up (the moment it
// publishes window.quorlin, its menus, canvas and panels made), with an empty HTTP cache
// and then warm (the modules revalidated).
async function pageStart(page, cold) {
  if (cold) {
    const cdp = await page.context().newCDPSession(page);
    await cdp.send('Network.clearBrowserCache');
    await cdp.detach();
  }
  await page.reload({ waitUntil: 'commit' });
  await page.waitForFunction(() => window.quorlin && document.querySelector('#layers li'));
  return page.evaluate(() => window.editorReadyAt);
}

const session = await start();
try {
  await session.page.addInitScript(() => {
    Object.defineProperty(window, 'quorlin', {
      configurable: true,
      set(value) {
        window.editorReadyAt = performance.now();
        Object.defineProperty(window, 'quorlin', { value, writable: true, configurable: true });
      },
    });
  });
  const cold = [],
    warm = [];
  for (let i = 0; i < 5; i++) {
    cold.push(await pageStart(session.page, true));
    warm.push(await pageStart(session.page, false));
  }
  const med = (v) => [...v].sort((a, b) => a - b)[Math.floor(v.length / 2)];
  console.log(`page start, empty cache: ${med(cold).toFixed(2)} ms`);
  console.log(`page start, warm cache (second load): ${med(warm).toFixed(2)} ms`);
  for (const [kind, count] of [
    ['mixed', 10_000],
    ['polylines', 100_000],
    ['bulged polylines', 100_000],
  ]) {
    const out = await session.page.evaluate(measure, { kind, count, frames: FRAMES });
    for (const [label, ms] of Object.entries(out))
      console.log(`${count} ${kind}, ${label}: ${ms.toFixed(2)} ms`);
  }
  const out = await session.page.evaluate(insert, { count: 8394 });
  for (const [label, ms] of Object.entries(out)) console.log(`${label}: ${ms.toFixed(2)} ms`);
  if (session.pageErrors.length) throw session.pageErrors[0];
} finally {
  await session.close();
}
