// The trace request of the image trace workspace.  The reply's bytes are handed to a worker
// that parses them, so the page stays responsive while a big reply is read.  Each run
// carries a run id; a run given up through its AbortSignal is aborted and the service is told
// to stop it ("/api/image-trace/cancel"), so it does not hold up the run that replaces it.
// A second worker paints the result's preview meanwhile (see trace_preview.js); its
// pictures come to the listener set with onPreviewPicture.
import { postForResponse, serviceFetch } from '../api.js';
import { localiseReply } from '../i18n/service_texts.js';

const RUN_URL = '/api/image-trace/run';
const CANCEL_URL = '/api/image-trace/cancel';
// Run ids are unique to this page, so one editor's cancel never stops another's trace.
const PAGE_ID =
  globalThis.crypto?.randomUUID?.() ?? `${Date.now()}-${Math.random().toString(36).slice(2)}`;

let worker = null;
let painter = null;
let runs = 0;
const parsing = new Map();
// The run id of each reply handed out, for matching the worker's preview pictures.
const runIds = new WeakMap();
// The entities and source image of each reply, which the worker sends after the rest.
const completions = new WeakMap();
const holding = new Map();
let onPicture = null;
let latest;

function picture(data) {
  if (onPicture) onPicture(data);
  else data.bitmap?.close();
}

// The reply worker, with the paint worker beside it (the two talk through a channel).
function replyWorker() {
  if (worker) return worker;
  worker = new Worker(new URL('./trace_reply_worker.js', import.meta.url), { type: 'module' });
  try {
    painter = new Worker(new URL('./trace_paint_worker.js', import.meta.url), { type: 'module' });
    const channel = new MessageChannel();
    painter.postMessage({ type: 'port', port: channel.port2 }, [channel.port2]);
    worker.postMessage({ type: 'port', port: channel.port1 }, [channel.port1]);
    painter.onmessage = ({ data }) => picture(data);
  } catch {
    painter = null;
  }
  worker.onmessage = ({ data }) => {
    if (data.type === 'preview') {
      picture(data);
      return;
    }
    if (data.rest !== undefined) {
      holding.get(data.id)?.(data.rest);
      holding.delete(data.id);
      return;
    }
    const done = parsing.get(data.id);
    parsing.delete(data.id);
    done?.(data);
  };
  return worker;
}

function abortError() {
  return new DOMException('The trace was cancelled.', 'AbortError');
}

// The reply parsed by the worker; rejects with an AbortError when signal aborts first.
// body is the response's ReadableStream, handed to the worker to read as it comes; where
// streams cannot be handed over, the bytes are read here and handed over whole.
function parsed(id, body, signal, preview) {
  return new Promise((resolve, reject) => {
    const onAbort = () => {
      replyWorker().postMessage({ type: 'drop', id });
      painter?.postMessage({ type: 'drop', id });
      if (parsing.delete(id)) reject(abortError());
    };
    parsing.set(id, (data) => {
      signal?.removeEventListener('abort', onAbort);
      if (data.error !== undefined) {
        reject(new Error(data.error));
        return;
      }
      const reply = data.reply;
      if (data.held && reply && typeof reply === 'object') {
        completions.set(
          reply,
          new Promise((done) =>
            holding.set(id, (rest) => {
              Object.assign(reply, rest);
              done(reply);
            }),
          ),
        );
      }
      resolve(reply);
    });
    signal?.addEventListener('abort', onAbort, { once: true });
    try {
      replyWorker().postMessage({ id, body, preview }, [body]);
    } catch {
      new Response(body).arrayBuffer().then(
        (bytes) => replyWorker().postMessage({ id, bytes, preview }, [bytes]),
        () => {
          if (parsing.delete(id)) reject(abortError());
        },
      );
    }
  });
}

// Tells the service to stop the run; nothing waits for the answer.
function cancelRun(runId) {
  serviceFetch(CANCEL_URL, {
    method: 'POST',
    headers: { 'Content-Type': 'application/json' },
    body: JSON.stringify({ run_id: runId }),
  }).catch(() => {});
}

// Where the worker's preview pictures go: fn({ id, bitmap, drawn, total }); it owns the bitmap.
export function onPreviewPicture(fn) {
  onPicture = fn;
}

// The run id of a reply postTraceRun gave, or undefined.
export function runIdOf(reply) {
  return reply && typeof reply === 'object' ? runIds.get(reply) : undefined;
}

// The run id of the newest run still going or done, not given up.
export function latestRunId() {
  return latest;
}

// Resolves with reply once all of it is at hand (its entities come after the rest).
export function replyComplete(reply) {
  return completions.get(reply) ?? Promise.resolve(reply);
}

// Posts the trace form; resolves with the parsed reply, rejects with an AbortError when
// signal aborts first and with an Error carrying the service's message when it refuses.
// With preview ([width, height]) the worker paints the result's SVG at that size too.
export async function postTraceRun(form, { signal, preview } = {}) {
  if (signal?.aborted) throw abortError();
  const id = `${PAGE_ID}-${++runs}`;
  latest = id;
  form.set('run_id', id);
  const onAbort = () => {
    if (latest === id) latest = undefined;
    cancelRun(id);
  };
  signal?.addEventListener('abort', onAbort, { once: true });
  try {
    const res = await postForResponse(RUN_URL, form, { signal });
    if (signal?.aborted) throw abortError();
    const reply = localiseReply(await parsed(id, res.body, signal, preview));
    if (reply && typeof reply === 'object') runIds.set(reply, id);
    return reply;
  } finally {
    signal?.removeEventListener('abort', onAbort);
  }
}
