// Worker of the trace round trip: reads the reply of a trace (tens of megabytes for a big
// scan: the source image inline, the SVG texts, the entities) and parses it here, so the
// page's main thread stays free for the user meanwhile.  The page sends { id, body } (the
// response's ReadableStream, transferred: decoded here piece by piece as it arrives) or
// { id, bytes } (an ArrayBuffer, transferred) and gets { id, reply } or { id, error }.  The
// reply's entities and source image (thousands of objects and a long text, slow to rebuild on
// the page) come after it on their own, { id, rest }, when the reply is marked { held: true }:
// the page shows the rest first and needs them only to insert the result.
//
// With { preview: [width, height] } in that message the worker also paints the reply's result
// SVG on an OffscreenCanvas of that size (at most PREVIEW_MAX_SIDE on the long side), a chunk
// of shapes at a time, and after each chunk hands the picture so far to the page as an
// ImageBitmap (transferred): { type: 'preview', id, bitmap, drawn, total }, or { type:
// 'preview', id, failed: true } when it cannot paint.  The painting starts as soon as the SVG
// text has come in, while the rest of the reply still streams; the held-back part of the reply
// is sent once the painting is done.  A newer reply, or { type: 'drop', id } for the one being
// read or painted, stops the painting.
import { previewShapes, paintShape, viewBoxOf } from './trace_svg_paint.js';

const decoder = new TextDecoder();
const PREVIEW_MAX_SIDE = 4096;
// The first chunk is small so something shows at once; later chunks take longer turns.
const FIRST_CHUNK_MS = 12;
const CHUNK_MS = 60;
// Reply fields the page needs only to insert the result.
const HELD = ['entities', 'reference_image'];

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
  ctx.setTransform(1, 0, 0, 1, 0, 0);
  ctx.clearRect(0, 0, canvas.width, canvas.height);
  const [vx, vy, vw, vh] = viewBoxOf(svg) ?? [0, 0, size[0], size[1]];
  const s = Math.min(canvas.width / vw, canvas.height / vh);
  ctx.setTransform(s, 0, 0, s, (canvas.width - vw * s) / 2 - vx * s, (canvas.height - vh * s) / 2 - vy * s);
}

// Paints svg on target: the first chunk at once, then the others, one per turn of the worker.
// Gives the job: { id, svg, stopped, finished (a promise, resolved once done or stopped) }.
function paintPreview(id, svg, target) {
  let finish;
  const job = { id, svg, stopped: false, finished: new Promise((resolve) => { finish = resolve; }) };
  painting = job;
  const { canvas, ctx } = target;
  let shapes, next = 0;
  const step = async () => {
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
      else postMessage({ type: 'preview', id, bitmap, drawn: next, total: shapes.length }, [bitmap]);
    } catch {
      job.stopped = true;
      postMessage({ type: 'preview', id, failed: true });
    }
    if (!job.stopped && next < shapes.length) {
      setTimeout(() => (job.stopped ? done() : step()), 0);
      return;
    }
    done();
  };
  const done = () => {
    if (painting === job) painting = null;
    finish();
  };
  step();
  return job;
}

function stopPainting() {
  if (painting) painting.stopped = true;
  painting = null;
}

// The result SVG as soon as the text read so far holds all of it: the first "svg" member
// (raw quotes appear in the reply only around its strings, so this is a member name), up to
// the closing quote of its string.  Fed the text piece by piece; gives null until then.
const SVG_MEMBER = '"svg":"';

function svgFinder() {
  let tail = '';      // the end of the text before the member was seen (it may span pieces)
  let literal = null; // the pieces of the string, from its opening quote on, once seen
  let slashes = 0;    // backslashes ending the pieces so far
  return (piece) => {
    let from = 0;
    if (literal === null) {
      const text = tail + piece;
      const at = text.indexOf(SVG_MEMBER);
      if (at < 0) { tail = text.slice(-SVG_MEMBER.length); return null; }
      piece = text.slice(at + SVG_MEMBER.length - 1);
      literal = [];
      from = 1;
    }
    for (let q = piece.indexOf('"', from); q >= 0; q = piece.indexOf('"', q + 1)) {
      let n = 0;
      while (q - 1 - n >= 0 && piece.charCodeAt(q - 1 - n) === 92) n++;
      if (n === q) n += slashes;
      if (n % 2 === 0) {
        literal.push(piece.slice(0, q + 1));
        return JSON.parse(literal.join(''));
      }
    }
    literal.push(piece);
    let n = 0;
    while (n < piece.length && piece.charCodeAt(piece.length - 1 - n) === 92) n++;
    slashes = n === piece.length ? slashes + n : n;
    return null;
  };
}

// The reply's text: the stream decoded piece by piece while it comes in, or the bytes at
// once; onSvg gets the result SVG as soon as it has come (at most once).
async function replyText(data, onSvg) {
  if (!data.body) return decoder.decode(data.bytes);
  const pieces = [];
  const find = svgFinder();
  let found = false;
  const stream = new TextDecoder();
  const reader = data.body.getReader();
  for (;;) {
    const { done, value } = await reader.read();
    if (done) break;
    const piece = stream.decode(value, { stream: true });
    pieces.push(piece);
    if (!found) {
      const svg = find(piece);
      if (svg !== null) { found = true; onSvg(svg); }
    }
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

self.onmessage = async ({ data }) => {
  if (data.type === 'drop') {
    if (painting?.id === data.id) stopPainting();
    else if (dropped.add(data.id).size > 64) dropped.delete(dropped.values().next().value);
    return;
  }
  stopPainting();
  const order = ++received;
  const newest = () => order === received && !dropped.has(data.id);
  const canPaint = typeof OffscreenCanvas === 'function' && typeof Path2D === 'function';
  const target = data.preview && canPaint ? previewCanvas(data.preview) : null;
  let job = null;
  let reply;
  try {
    reply = parseReply(await replyText(data, (svg) => {
      if (target && svg && newest()) job = paintPreview(data.id, svg, target);
    }));
  } catch (err) {
    if (job) job.stopped = true;
    postMessage({ id: data.id, error: String(err?.message ?? err) });
    return;
  }
  const wanted = newest();
  dropped.delete(data.id);
  const svg = typeof reply?.svg === 'string' ? reply.svg : '';
  // Painted from the text as it came; started again should that not be the reply's SVG.
  if (job && job.svg !== svg) { job.stopped = true; job = null; }
  if (!job && wanted && target && svg) job = paintPreview(data.id, svg, target);
  else if (!job && wanted && data.preview) postMessage({ type: 'preview', id: data.id, failed: true });
  if (!Array.isArray(reply?.entities)) { postMessage({ id: data.id, reply }); return; }
  const rest = {};
  for (const key of HELD) {
    if (key in reply) { rest[key] = reply[key]; delete reply[key]; }
  }
  postMessage({ id: data.id, reply, held: true });
  await job?.finished;
  postMessage({ id: data.id, rest });
};
