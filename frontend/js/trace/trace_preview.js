// The result preview of the trace workspace: a canvas over the source image showing the
// reply's SVG as the reply worker paints it, picture by picture (the first after a few
// milliseconds of painting, then the rest in chunks), so the page never decodes the whole
// SVG on its main thread.  The pictures of the newest run are shown as they come, even before
// its reply has filled the panel.  Where the worker cannot paint (no OffscreenCanvas), the
// SVG is drawn here as an image instead.  The canvas outlives rebuilds of the panel's markup;
// its data attributes tell how far the painting of the shown run has come (data-drawn of
// data-total shapes, data-done once all are painted).
import { onPreviewPicture, runIdOf, latestRunId } from './trace_fetch.js';

let canvas = null;
let shownId;
let shownSvg = '';
let svgId;
const failed = new Set();

function follow(id) {
  shownId = id;
  canvas.dataset.run = id ?? '';
  canvas.dataset.drawn = '0';
  canvas.dataset.total = '';
  canvas.dataset.done = 'false';
}

function mark(drawn, total) {
  canvas.dataset.drawn = String(drawn);
  canvas.dataset.total = String(total);
  canvas.dataset.done = String(drawn >= total);
}

// A fresh canvas in the old one's place: a canvas keeps the first kind of context it gave.
function replaceCanvas() {
  const old = canvas;
  canvas = old.cloneNode(false);
  old.replaceWith(canvas);
}

// The SVG decoded as an image and drawn here (the page's main thread does the work).
function paintHere(id, svg) {
  const url = URL.createObjectURL(new Blob([svg], { type: 'image/svg+xml' }));
  const img = new Image();
  img.src = url;
  img
    .decode()
    .then(() => {
      if (id !== shownId) return;
      const size = previewSize(canvas.parentElement ?? canvas);
      replaceCanvas();
      canvas.width = Math.round(size[0]);
      canvas.height = Math.round(size[1]);
      canvas.getContext('2d').drawImage(img, 0, 0, canvas.width, canvas.height);
      mark(1, 1);
    })
    .catch(() => {})
    .finally(() => URL.revokeObjectURL(url));
}

function onPicture({ id, bitmap, drawn, total, failed: cannot }) {
  if (id !== shownId && id !== latestRunId()) {
    bitmap?.close();
    return;
  }
  if (id !== shownId) follow(id);
  if (cannot) {
    failed.add(id);
    if (svgId === id && shownSvg) paintHere(id, shownSvg);
    return;
  }
  if (canvas.width !== bitmap.width) canvas.width = bitmap.width;
  if (canvas.height !== bitmap.height) canvas.height = bitmap.height;
  const ctx = canvas.getContext('bitmaprenderer');
  if (!ctx) {
    replaceCanvas();
    canvas.width = bitmap.width;
    canvas.height = bitmap.height;
  }
  (ctx ?? canvas.getContext('bitmaprenderer')).transferFromImageBitmap(bitmap);
  mark(drawn, total);
}

function previewCanvas() {
  if (canvas) return canvas;
  canvas = document.createElement('canvas');
  canvas.className = 'preview';
  canvas.hidden = true;
  onPreviewPicture(onPicture);
  return canvas;
}

// Puts the preview canvas into the stage's content, over the source image.
export function attachPreview(content) {
  content.querySelector('img.over')?.after(previewCanvas());
}

// The size to paint at: the stage content's, which is the source image's in pixels.
export function previewSize(content) {
  return [
    Number.parseFloat(content.style.width) || 800,
    Number.parseFloat(content.style.height) || 600,
  ];
}

// Shows the painting of reply (null: none); pictures of older runs are dropped from now on.
export function showPreview(reply) {
  previewCanvas();
  const id = runIdOf(reply);
  shownSvg = typeof reply?.svg === 'string' ? reply.svg : '';
  svgId = id;
  if (id !== shownId) follow(id);
  if (id === undefined || !shownSvg) {
    canvas.width = 1;
    canvas.height = 1;
    mark(0, 0);
  } else if (failed.delete(id)) {
    paintHere(id, shownSvg);
  }
}

// Shows or hides the canvas; tint as the result image over the source would have.
export function previewVisible(visible, tint) {
  const c = previewCanvas();
  c.hidden = !visible;
  c.classList.toggle('tint', visible && tint);
}
