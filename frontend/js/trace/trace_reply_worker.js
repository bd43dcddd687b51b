// Worker of the trace round trip: reads the reply of a trace (tens of megabytes for a big
// scan: the source image inline, the SVG texts, the entities) and parses it here, so the
// page's main thread stays free for the user meanwhile.  The page sends { id, body } (the
// response's ReadableStream, transferred: decoded here piece by piece as it arrives) or
// { id, bytes } (an ArrayBuffer, transferred) and gets { id, reply } or { id, error }.  The
// reply's entities and source image (thousands of objects and a long text, slow to rebuild on
// the page) come after it on their own, { id, rest }, when the reply is marked { held: true }:
// the page shows the rest first and needs them only to insert the result.
//
// With { preview: [width, height] } in that message the SVG is painted at that size by the
// paint worker (trace_paint_worker.js), reached through the port the page sends as { type:
// 'port', port }: it gets the SVG as soon as its text has come in, while the rest of the reply
// still streams, and the held-back part of the reply is sent once it has painted.  Without a
// paint worker the page is told { type: 'preview', id, failed: true }.  { type: 'drop', id }
// marks a reply the page gave up while it was being read: it is not painted.
const decoder = new TextDecoder();
// Reply fields the page needs only to insert the result.
const HELD = ['entities', 'reference_image'];

// Replies received so far, and the ids of those the page gave up while they were read.
let received = 0;
const dropped = new Set();
// The port to the paint worker, and who waits for its word that a reply is painted.
let paintPort = null;
const painted = new Map();

function onPainted({ data }) {
  if (data.type !== 'painted') return;
  painted.get(data.id)?.();
  painted.delete(data.id);
}

// Has the paint worker paint svg for reply id; resolves once it has (at once without one).
function paintSvg(id, svg, size) {
  if (!paintPort) {
    postMessage({ type: 'preview', id, failed: true });
    return Promise.resolve();
  }
  const done = new Promise((resolve) => painted.set(id, resolve));
  paintPort.postMessage({ type: 'paint', id, svg, size });
  return done;
}

// The result SVG as soon as the text read so far holds all of it: the first "svg" member
// (raw quotes appear in the reply only around its strings, so this is a member name), up to
// the closing quote of its string.  Fed the text piece by piece; gives null until then.
const SVG_MEMBER = '"svg":"';

function svgFinder() {
  let tail = ''; // the end of the text before the member was seen (it may span pieces)
  let literal = null; // the pieces of the string, from its opening quote on, once seen
  let slashes = 0; // backslashes ending the pieces so far
  return (piece) => {
    let from = 0;
    if (literal === null) {
      const text = tail + piece;
      const at = text.indexOf(SVG_MEMBER);
      if (at < 0) {
        tail = text.slice(-SVG_MEMBER.length);
        return null;
      }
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
      if (svg !== null) {
        found = true;
        onSvg(svg);
      }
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
  if (data.type === 'port') {
    paintPort = data.port;
    paintPort.onmessage = onPainted;
    return;
  }
  if (data.type === 'drop') {
    if (dropped.add(data.id).size > 64) dropped.delete(dropped.values().next().value);
    return;
  }
  const order = ++received;
  const newest = () => order === received && !dropped.has(data.id);
  if (data.preview) paintPort?.postMessage({ type: 'prepare', id: data.id, size: data.preview });
  let sent = null,
    job = null;
  let reply;
  try {
    reply = parseReply(
      await replyText(data, (svg) => {
        if (data.preview && svg && newest()) {
          sent = svg;
          job = paintSvg(data.id, svg, data.preview);
        }
      }),
    );
  } catch (err) {
    postMessage({ id: data.id, error: String(err?.message ?? err) });
    return;
  }
  const wanted = newest();
  dropped.delete(data.id);
  const svg = typeof reply?.svg === 'string' ? reply.svg : '';
  // Painted from the text as it came; painted again should that not be the reply's SVG.
  if (wanted && data.preview && svg && svg !== sent) job = paintSvg(data.id, svg, data.preview);
  if (!Array.isArray(reply?.entities)) {
    postMessage({ id: data.id, reply });
    return;
  }
  const rest = {};
  for (const key of HELD) {
    if (key in reply) {
      rest[key] = reply[key];
      delete reply[key];
    }
  }
  postMessage({ id: data.id, reply, held: true });
  await job;
  postMessage({ id: data.id, rest });
};
