// Time the editor spends per redraw and per pointer move on a large drawing:
// markup for every entity (as after a zoom) and a hit test over all of them.
// Run: node bench/editor_canvas_bench.mjs [entity count]
import { performance } from 'node:perf_hooks';
import { entityMarkup } from '../frontend/js/canvas/render.js';
import { entityDistance, snapPoints } from '../frontend/js/model/document.js';

const count = Number(process.argv[2] ?? 20000);
const entities = [];
for (let i = 0; i < count; i++) {
  const x = (i % 200) * 5,
    y = Math.floor(i / 200) * 5;
  switch (i % 4) {
    // Coordinates with three decimals, as imports and traces write them.
    case 0:
      entities.push({
        type: 'polyline',
        points: Array.from({ length: 24 }, (_, k) => [
          Math.round((x + Math.cos(k / 4)) * 1000) / 1000,
          Math.round((y + Math.sin(k / 4)) * 1000) / 1000,
        ]),
      });
      break;
    case 1:
      entities.push({ type: 'circle', cx: x, cy: y, r: 2 });
      break;
    case 2:
      entities.push({ type: 'rect', x, y, width: 3, height: 2 });
      break;
    default:
      entities.push({
        type: 'line',
        points: [
          [x, y],
          [x + 4, y + 1],
        ],
      });
  }
}

function timeIt(label, runs, fn) {
  fn();
  const t0 = performance.now();
  for (let r = 0; r < runs; r++) fn();
  const ms = (performance.now() - t0) / runs;
  console.log(`${label}: ${ms.toFixed(2)} ms`);
}

timeIt(`markup of ${count} entities`, 10, () => {
  let out = '';
  entities.forEach((e, i) => {
    out += entityMarkup(e, 0.3, `clip_${i}`);
  });
  return out.length;
});
timeIt(`hit test over ${count} entities`, 20, () => {
  let best = Infinity;
  for (const e of entities) best = Math.min(best, entityDistance(e, [333.3, 222.2]));
  return best;
});
timeIt(`snap candidates of ${count} entities`, 20, () => {
  let n = 0;
  for (const e of entities) n += snapPoints(e).length;
  return n;
});
