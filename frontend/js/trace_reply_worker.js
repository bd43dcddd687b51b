// Worker of the trace round trip: reads the reply of a trace (tens of megabytes for a big
// scan: the source image inline, the SVG texts, the entities) from its bytes and parses it
// here, so the page's main thread stays free for the user meanwhile.  The page sends
// { id, body } (the response's ReadableStream, transferred: decoded here piece by piece as it
// arrives) or { id, bytes } (an ArrayBuffer, transferred) and gets { id, reply } or
// { id, error }.  The reply's entities and source image (thousands of objects and a long
// text, slow to rebuild on the page) come after it on their own, { id, rest }, when the reply
// is marked { held: true }: the page shows the rest first and needs them only to insert the
// result.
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
// Replies received so far, and the ids of those the page gave up while they were read.
let received = 0;
const dropped = new Set();

// A canvas for painting at [width, height] (made while the reply is still coming in).
function previewCanvas([width, height]) {
  const w = Math.max(1, Number(width) || 1), h = Math.max(1, Number(height) || 1);
  const scale = Math.min(1, PREVIEW_MAX_SIDE / Math.max(w, h));
  const canvas = new OffscreenCanvas(Math.max(1, Math.round(w * scale)), Math.max(1, Math.round(h * scale)));
  return { canvas, ctx: canvas.getContext('2d'), size: [w, h] };
}

// The SVG fills the stage as an image would: its viewBox fitted and centred (xMidYMid meet).
function fitViewBox({ canvas, ctx, size }, svg) {
  const [vx, vy, vw, vh] = viewBoxOf(svg) ?? [0, 0, size[0], size[1]];
  const s = Math.min(canvas.width / vw, canvas.height / vh);
  ctx.setTransform(s, 0, 0, s, (canvas.width - vw * s) / 2 - vx * s, (canvas.height - vh * s) / 2 - vy * s);
}

// Paints the first chunk at once, then hands over the reply (send), then the other chunks.
function paintPreview(id, svg, target, send) {
  const job = { id, stopped: false };
  painting = job;
  const shapes = previewShapes(svg);
  fitViewBox(target, svg);
  const { canvas, ctx } = target;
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

// The reply's text: the stream decoded piece by piece while it comes in, or the bytes at once.
async function replyText(data) {
  if (!data.body) return decoder.decode(data.bytes);
  const pieces = [];
  const stream = new TextDecoder();
  const reader = data.body.getReader();
  for (;;) {
    const { done, value } = await reader.read();
    if (done) break;
    pieces.push(stream.decode(value, { stream: true }));
  }
  pieces.push(stream.decode());
  return pieces.join('');
}

// The reply parsed from its text.  The source image inline (a data URL of megabytes, base64:
// no quote or backslash in it) is cut out of the text before parsing and put back after,
// which spares the parser most of its reading; where it does not land back where it was
// found, the whole text is parsed as it is.
const DATA_URL_KEY = '"data_url":"';
const CUT = 'quorlin-cut-data-url';

function parseReply(text) {
  const at = text.indexOf(DATA_URL_KEY);
  const end = at < 0 ? -1 : text.indexOf('"', at + DATA_URL_KEY.length);
  if (end < 0) return JSON.parse(text);
  const dataUrl = text.slice(at + DATA_URL_KEY.length, end);
  const reply = JSON.parse(`${text.slice(0, at + DATA_URL_KEY.length)}${CUT}${text.slice(end)}`);
  if (reply?.reference_image?.data_url !== CUT) return JSON.parse(text);
  reply.reference_image.data_url = dataUrl;
  return reply;
}

// Reply fields the page needs only to insert the result.
const HELD = ['entities', 'reference_image'];

self.onmessage = async ({ data }) => {
  if (data.type === 'drop') {
    if (painting?.id === data.id) stopPainting();
    else if (dropped.add(data.id).size > 64) dropped.delete(dropped.values().next().value);
    return;
  }
  stopPainting();
  const order = ++received;
  const canPaint = typeof OffscreenCanvas === 'function' && typeof Path2D === 'function';
  const target = data.preview && canPaint ? previewCanvas(data.preview) : null;
  let reply;
  try {
    reply = parseReply(await replyText(data));
  } catch (err) {
    postMessage({ id: data.id, error: String(err?.message ?? err) });
    return;
  }
  const send = () => {
    if (!Array.isArray(reply?.entities)) { postMessage({ id: data.id, reply }); return; }
    const rest = {};
    for (const key of HELD) {
      if (key in reply) { rest[key] = reply[key]; delete reply[key]; }
    }
    postMessage({ id: data.id, reply, held: true });
    postMessage({ id: data.id, rest });
  };
  // Only the newest reply, still wanted, is painted.
  const wanted = order === received && !dropped.delete(data.id);
  if (wanted && target && typeof reply?.svg === 'string' && reply.svg) paintPreview(data.id, reply.svg, target, send);
  else {
    if (wanted && data.preview) postMessage({ type: 'preview', id: data.id, failed: true });
    send();
  }
};
