// Worker of the trace round trip: reads the reply of a trace (tens of megabytes for a big
// scan: the source image inline, the SVG texts, the entities) from its bytes and parses it
// here, so the page's main thread stays free for the user meanwhile.  The page sends
// { id, bytes } (an ArrayBuffer, transferred) and gets { id, reply } or { id, error }.  The
// reply's entities (thousands of objects, slow to rebuild on the page) come after it on
// their own, { id, entities }, when the reply is marked { held: true }: the page shows the
// rest first and needs them only to insert the result.
//
// With { preview: [width, height] } in that message the worker then paints the reply's result
// SVG itself on an OffscreenCanvas of that size (at most PREVIEW_MAX_SIDE on the long side), a
// chunk of shapes at a time, and after each chunk hands the picture so far to the page as an
// ImageBitmap (transferred): { type: 'preview', id, bitmap, drawn, total }.  A newer reply, or
// { type: 'drop', id } for the one being painted, stops the painting.
import { previewShapes, paintShape, viewBoxOf } from './trace_svg_paint.js';

const decoder = new TextDecoder();
const PREVIEW_MAX_SIDE = 4096;
// The first chunk is small so something shows at once; later chunks take longer turns.
const FIRST_CHUNK_MS = 12;
const CHUNK_MS = 60;

let painting = null;

function previewCanvas([width, height], svg) {
  const w = Math.max(1, Number(width) || 1), h = Math.max(1, Number(height) || 1);
  const scale = Math.min(1, PREVIEW_MAX_SIDE / Math.max(w, h));
  const canvas = new OffscreenCanvas(Math.max(1, Math.round(w * scale)), Math.max(1, Math.round(h * scale)));
  const ctx = canvas.getContext('2d');
  // The SVG fills the stage as an image would: its viewBox fitted and centred (xMidYMid meet).
  const [vx, vy, vw, vh] = viewBoxOf(svg) ?? [0, 0, w, h];
  const s = Math.min(canvas.width / vw, canvas.height / vh);
  ctx.setTransform(s, 0, 0, s, (canvas.width - vw * s) / 2 - vx * s, (canvas.height - vh * s) / 2 - vy * s);
  return { canvas, ctx };
}

// Paints the first chunk at once, then hands over the reply (send), then the other chunks.
function paintPreview(id, svg, size, send) {
  const job = { id, stopped: false };
  painting = job;
  const shapes = previewShapes(svg);
  const { canvas, ctx } = previewCanvas(size, svg);
  let next = 0;
  const step = async () => {
    if (job.stopped) return;
    const until = performance.now() + (next === 0 ? FIRST_CHUNK_MS : CHUNK_MS);
    try {
      do {
        if (next < shapes.length) paintShape(ctx, shapes[next++]);
      } while (next < shapes.length && performance.now() < until);
      const bitmap = await createImageBitmap(canvas);
      if (job.stopped) bitmap.close();
      else postMessage({ type: 'preview', id, bitmap, drawn: next, total: shapes.length }, [bitmap]);
    } catch {
      job.stopped = true;
      postMessage({ type: 'preview', id, failed: true });
    }
    // The reply goes whatever happened to its painting: the page waits for it.
    if (send) { send(); send = null; }
    if (job.stopped) return;
    if (next < shapes.length) setTimeout(step, 0);
    else if (painting === job) painting = null;
  };
  step();
}

function stopPainting() {
  if (painting) painting.stopped = true;
  painting = null;
}

self.onmessage = ({ data }) => {
  if (data.type === 'drop') {
    if (painting?.id === data.id) stopPainting();
    return;
  }
  stopPainting();
  let reply;
  try {
    reply = JSON.parse(decoder.decode(data.bytes));
  } catch (err) {
    postMessage({ id: data.id, error: String(err?.message ?? err) });
    return;
  }
  const send = () => {
    if (!Array.isArray(reply?.entities)) { postMessage({ id: data.id, reply }); return; }
    const { entities } = reply;
    delete reply.entities;
    postMessage({ id: data.id, reply, held: true });
    postMessage({ id: data.id, entities });
  };
  const paints = typeof OffscreenCanvas === 'function' && typeof Path2D === 'function';
  if (paints && data.preview && typeof reply?.svg === 'string' && reply.svg) paintPreview(data.id, reply.svg, data.preview, send);
  else {
    if (data.preview) postMessage({ type: 'preview', id: data.id, failed: true });
    send();
  }
};
