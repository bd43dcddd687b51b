// The trace request of the image trace workspace.  The reply's bytes are handed to a worker
// that parses them, so the page stays responsive while a big reply is read.  Each run
// carries a run id; a run given up through its AbortSignal is aborted and the service is told
// to stop it ("/api/image-trace/cancel"), so it does not hold up the run that replaces it.
import { postForBytes } from './api.js';
import { localiseReply } from './service_texts.js';

const RUN_URL = '/api/image-trace/run';
const CANCEL_URL = '/api/image-trace/cancel';
// Run ids are unique to this page, so one editor's cancel never stops another's trace.
const PAGE_ID = globalThis.crypto?.randomUUID?.() ?? `${Date.now()}-${Math.random().toString(36).slice(2)}`;

let worker = null;
let runs = 0;
const parsing = new Map();

function replyWorker() {
  if (worker) return worker;
  worker = new Worker(new URL('./trace_reply_worker.js', import.meta.url), { type: 'module' });
  worker.onmessage = ({ data }) => {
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
function parsed(id, bytes, signal) {
  return new Promise((resolve, reject) => {
    const onAbort = () => {
      if (parsing.delete(id)) reject(abortError());
    };
    parsing.set(id, (data) => {
      signal?.removeEventListener('abort', onAbort);
      if (data.error !== undefined) reject(new Error(data.error));
      else resolve(data.reply);
    });
    signal?.addEventListener('abort', onAbort, { once: true });
    replyWorker().postMessage({ id, bytes }, [bytes]);
  });
}

// Tells the service to stop the run; nothing waits for the answer.
function cancelRun(runId) {
  fetch(CANCEL_URL, {
    method: 'POST', headers: { 'Content-Type': 'application/json' }, body: JSON.stringify({ run_id: runId }),
  }).catch(() => {});
}

// Posts the trace form; resolves with the parsed reply, rejects with an AbortError when
// signal aborts first and with an Error carrying the service's message when it refuses.
export async function postTraceRun(form, { signal } = {}) {
  if (signal?.aborted) throw abortError();
  const id = `${PAGE_ID}-${++runs}`;
  form.set('run_id', id);
  const onAbort = () => cancelRun(id);
  signal?.addEventListener('abort', onAbort, { once: true });
  try {
    const bytes = await postForBytes(RUN_URL, form, { signal });
    if (signal?.aborted) throw abortError();
    return localiseReply(await parsed(id, bytes, signal));
  } finally {
    signal?.removeEventListener('abort', onAbort);
  }
}
