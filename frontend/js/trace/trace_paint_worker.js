// Worker that paints the trace preview: the result SVG of a reply on an OffscreenCanvas, a
// chunk of shapes at a time, handing the picture so far to the page after each chunk as an
// ImageBitmap (transferred): { type: 'preview', id, bitmap, drawn, total }, or { type:
// 'preview', id, failed: true } where it cannot paint.  It runs beside the reply worker, which
// reads and parses the reply meanwhile: that one sends, through the port the page gives both,
// { type: 'prepare', id, size } as a reply starts to come in (the canvas is made then),
// { type: 'paint', id, svg, size } once the SVG text has come, and gets { type: 'painted', id }
// once the painting is done or stopped.  A newer job, or { type: 'drop', id } from the page,
// stops the painting.
import { previewShapes, paintShape, viewBoxOf } from './trace_svg_paint.js';

// At most this many pixels on the long side of the canvas: finer than the stage shows the
// whole image on a screen, and each picture handed over is a copy of the canvas.
const PREVIEW_MAX_SIDE = 2048;
// The first chunk is small so something shows at once; later chunks take longer turns, so
// that few pictures are copied and handed over.
const FIRST_CHUNK_MS = 12;
const CHUNK_MS = 150;
const CAN_PAINT = typeof OffscreenCanvas === 'function' && typeof Path2D === 'function';

let port = null;
let painting = null;
let prepared = null; // { id, target } made on 'prepare'

function previewCanvas([width, height]) {
  const w = Math.max(1, Number(width) || 1),
    h = Math.max(1, Number(height) || 1);
  const scale = Math.min(1, PREVIEW_MAX_SIDE / Math.max(w, h));
  const canvas = new OffscreenCanvas(
    Math.max(1, Math.round(w * scale)),
    Math.max(1, Math.round(h * scale)),
  );
  return { canvas, ctx: canvas.getContext('2d'), size: [w, h] };
}

// The SVG fills the stage as an image would: its viewBox fitted and centred (xMidYMid meet).
function fitViewBox({ canvas, ctx, size }, svg) {
  ctx.setTransform(1, 0, 0, 1, 0, 0);
  ctx.clearRect(0, 0, canvas.width, canvas.height);
  const [vx, vy, vw, vh] = viewBoxOf(svg) ?? [0, 0, size[0], size[1]];
  const s = Math.min(canvas.width / vw, canvas.height / vh);
  ctx.setTransform(
    s,
    0,
    0,
    s,
    (canvas.width - vw * s) / 2 - vx * s,
    (canvas.height - vh * s) / 2 - vy * s,
  );
}

// Paints svg on target: the first chunk at once, then the others, one per turn of the worker;
// tells the reply worker when done or stopped.
function paint(id, svg, target) {
  const job = { id, stopped: false };
  painting = job;
  const { canvas, ctx } = target;
  let shapes,
    next = 0;
  const done = () => {
    if (painting === job) painting = null;
    port?.postMessage({ type: 'painted', id });
  };
  const step = async () => {
    if (job.stopped) {
      done();
      return;
    }
    try {
      if (!shapes) {
        shapes = previewShapes(svg);
        fitViewBox(target, svg);
      }
      const until = performance.now() + (next === 0 ? FIRST_CHUNK_MS : CHUNK_MS);
      do {
        if (next < shapes.length) paintShape(ctx, shapes[next++]);
      } while (next < shapes.length && performance.now() < until);
      const bitmap = await createImageBitmap(canvas);
      if (job.stopped) bitmap.close();
      else
        postMessage({ type: 'preview', id, bitmap, drawn: next, total: shapes.length }, [bitmap]);
    } catch {
      job.stopped = true;
      postMessage({ type: 'preview', id, failed: true });
    }
    if (!job.stopped && next < shapes.length) setTimeout(step, 0);
    else done();
  };
  step();
}

function stop(id) {
  if (painting && (id === undefined || painting.id === id)) painting.stopped = true;
}

function onJob({ type, id, svg, size }) {
  if (type === 'prepare') {
    stop();
    prepared = CAN_PAINT ? { id, target: previewCanvas(size) } : null;
  } else if (type === 'paint') {
    stop();
    if (!CAN_PAINT) {
      postMessage({ type: 'preview', id, failed: true });
      port?.postMessage({ type: 'painted', id });
      return;
    }
    const target = prepared?.id === id ? prepared.target : previewCanvas(size);
    prepared = null;
    paint(id, svg, target);
  }
}

self.onmessage = ({ data }) => {
  if (data.type === 'port') {
    port = data.port;
    port.onmessage = ({ data: job }) => onJob(job);
  } else if (data.type === 'drop') {
    stop(data.id);
  }
};
