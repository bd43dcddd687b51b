// Calls to the local service.  Every failure becomes an Error carrying a
// readable message (the reply's "detail" when there is one); requests that
// take a while show the busy indicator.
import { t } from './i18n/i18n.js';
import { serviceText, localiseReply } from './i18n/service_texts.js';

// The service answers its data routes only with this launch's token.  The window gives it
// before the page's scripts run; a browser opened by hand has it in the address ("?token="),
// which is taken out at once so it stays out of the history, bookmarks and copied links.  The
// tab's session storage keeps it for a reload of the same tab.
const TOKEN_KEY = 'quorlin.serviceToken';
const serviceToken = takeServiceToken();

// Under node (the page's module tests) there is no window, address or storage: no token.
function takeServiceToken() {
  const page = globalThis;
  let token = typeof page.quorlinServiceToken === 'string' ? page.quorlinServiceToken : '';
  try {
    const url = new URL(page.location.href);
    const given = url.searchParams.get('token');
    if (given !== null) {
      if (!token) token = given;
      url.searchParams.delete('token');
      page.history.replaceState(page.history.state, '', `${url.pathname}${url.search}${url.hash}`);
    }
  } catch {
    /* no address to read */
  }
  try {
    if (token) page.sessionStorage.setItem(TOKEN_KEY, token);
    else token = page.sessionStorage.getItem(TOKEN_KEY) ?? '';
  } catch {
    /* storage unavailable */
  }
  return token;
}

// The notice cause of "cannot reach the service": errors for a request the service never
// answered carry it (err.noticeCause), and any answer resolves it (onServiceAnswer).
export const SERVICE_UNREACHABLE = 'service';
const answerListeners = [];

// fn runs after every reply from the service, whatever its status.
export function onServiceAnswer(fn) {
  answerListeners.push(fn);
}

// fetch for the service's routes: init's headers with the token added.
export async function serviceFetch(path, init = {}) {
  const headers = new Headers(init.headers ?? {});
  if (serviceToken) headers.set('X-Quorlin-Token', serviceToken);
  const res = await fetch(path, { ...init, headers });
  for (const fn of answerListeners) fn();
  return res;
}

let pending = 0;
let busyTimer = null;

function busyStart() {
  pending += 1;
  if (pending === 1) {
    busyTimer = setTimeout(() => document.getElementById('busy')?.classList.add('show'), 250);
  }
}

function busyEnd() {
  pending = Math.max(0, pending - 1);
  if (pending === 0) {
    clearTimeout(busyTimer);
    document.getElementById('busy')?.classList.remove('show');
  }
}

function detailText(detail) {
  if (typeof detail === 'string') return detail;
  if (Array.isArray(detail))
    return detail
      .map((d) => (typeof d === 'string' ? d : (d?.msg ?? JSON.stringify(d))))
      .join('\n');
  return detail == null ? '' : JSON.stringify(detail);
}

async function failure(res) {
  let message = '';
  try {
    const text = await res.text();
    try {
      const body = JSON.parse(text);
      message = serviceText(detailText(body?.detail));
    } catch {
      message = text.trim().slice(0, 300);
    }
  } catch {
    /* body unreadable */
  }
  const err = new Error(
    message ? `${message} (HTTP ${res.status})` : `HTTP ${res.status} ${res.statusText}`,
  );
  err.status = res.status;
  return err;
}

async function request(path, init) {
  busyStart();
  try {
    let res;
    try {
      res = await serviceFetch(path, init);
    } catch (err) {
      if (init?.signal?.aborted) throw err;
      const unreachable = new Error(t('msg.network'));
      unreachable.noticeCause = SERVICE_UNREACHABLE;
      throw unreachable;
    }
    if (!res.ok) throw await failure(res);
    return res;
  } finally {
    busyEnd();
  }
}

export async function getJson(path) {
  return localiseReply(
    await (await request(path, { headers: { Accept: 'application/json' } })).json(),
  );
}

export async function postJson(path, body) {
  const res = await request(path, {
    method: 'POST',
    headers: { 'Content-Type': 'application/json', Accept: 'application/json' },
    body: JSON.stringify(body ?? {}),
  });
  return localiseReply(await res.json());
}

// Posts a file as the form field "file", with optional text fields beside it.
export async function postFile(path, file, fields = {}) {
  const form = new FormData();
  form.append('file', file, file.name);
  for (const [name, value] of Object.entries(fields)) form.append(name, value);
  return localiseReply(await (await request(path, { method: 'POST', body: form })).json());
}

// Posts a multipart form; signal lets a newer request cancel this one.
export async function postForm(path, form, { signal } = {}) {
  return localiseReply(await (await request(path, { method: 'POST', body: form, signal })).json());
}

// The same, giving the reply's bytes unparsed (big replies are parsed off the main thread).
export async function postForBytes(path, form, { signal } = {}) {
  return (await postForResponse(path, form, { signal })).arrayBuffer();
}

// The same, giving the accepted response with its body unread (to be read elsewhere).
export async function postForResponse(path, form, { signal } = {}) {
  return request(path, { method: 'POST', body: form, signal });
}

export function isAbort(err) {
  return err?.name === 'AbortError';
}

// Posts JSON and gives the reply as a file: its bytes and the name the service gave it.
export async function postForFile(path, body, fallbackName) {
  const res = await request(path, {
    method: 'POST',
    headers: { 'Content-Type': 'application/json' },
    body: JSON.stringify(body ?? {}),
  });
  const blob = await res.blob();
  const cd = res.headers.get('Content-Disposition') || '';
  const star = /filename\*=UTF-8''([^;]+)/i.exec(cd);
  const plain = /filename="?([^";]+)"?/i.exec(cd);
  const name = star ? decodeURIComponent(star[1]) : plain ? plain[1] : fallbackName;
  return { blob, name };
}

// The window's bridge when the page runs inside the app, or null in a plain browser.
function bridge() {
  if (window.quorlinBridge) return window.quorlinBridge;
  if (window.pywebview?.api) return window.pywebview.api;
  if (typeof window.open_external === 'function' || typeof window.close_app === 'function') {
    return { open_external: window.open_external, close_app: window.close_app };
  }
  return null;
}

export function openExternal(url) {
  const b = bridge();
  if (b?.open_external) return b.open_external(url);
  window.open(url, '_blank', 'noopener');
  return undefined;
}

export async function closeApp() {
  const b = bridge();
  if (b?.close_app) return b.close_app();
  return postJson('/api/shutdown', {});
}
