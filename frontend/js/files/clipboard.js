// Copy and paste through the system clipboard.  A copy holds the selection twice: as JSON
// (the entities and their layers, for this editor in any window) and as SVG from the service's
// exporter (for other programs; the JSON rides along in its metadata where the browser keeps
// no custom clipboard types).  Pasting takes the JSON when it is there, and hands any other
// SVG text to the service's import, so drawings copied from other programs arrive as shapes.
// While the window has not lost focus since its own copy, the clipboard still holds it and
// the copy in memory is pasted at once.
import {
  editor,
  change,
  setSelection,
  selectedEntities,
  addEntities,
  setClipboard,
} from '../model/editor.js';
import { translateEntity, isEntityEditable } from '../model/document.js';
import { regroup } from '../model/transform.js';
import { postFile, postForFile } from '../api.js';
import { toast, showError } from '../ui/dialogs.js';
import { t } from '../i18n/i18n.js';
import { mergeImported } from './import_merge.js';

export const CLIPBOARD_FORMAT = 'quorlin-entities';
const JSON_TYPE = 'web application/x-quorlin-entities+json';
const METADATA_ID = 'quorlin-entities';
const PASTE_OFFSET_MM = 10;

let ownCopyCurrent = false;

// What a copy carries: the entities and the layers they lie on.
export function clipboardPayload(doc, entities) {
  const used = new Set(entities.map((e) => e.layer));
  return {
    format: CLIPBOARD_FORMAT,
    version: 1,
    layers: JSON.parse(JSON.stringify(doc.layers.filter((l) => used.has(l.id)))),
    entities: JSON.parse(JSON.stringify(entities)),
  };
}

function xmlText(text) {
  return text.replace(/&/g, '&amp;').replace(/</g, '&lt;').replace(/>/g, '&gt;');
}

function fromXmlText(text) {
  return text.replace(/&lt;/g, '<').replace(/&gt;/g, '>').replace(/&amp;/g, '&');
}

// The service's SVG of the copied entities, with the JSON in a metadata element.
async function svgOf(payload) {
  const document = { ...editor.doc, layers: payload.layers, entities: payload.entities };
  const { blob } = await postForFile(
    '/api/export/svg',
    { filename: 'clipboard.svg', document, output_range: null },
    'clipboard.svg',
  );
  const svg = await blob.text();
  const meta = `<metadata id="${METADATA_ID}">${xmlText(JSON.stringify(payload))}</metadata>`;
  const end = svg.lastIndexOf('</svg>');
  return end < 0 ? svg : `${svg.slice(0, end)}${meta}\n${svg.slice(end)}`;
}

// The copy's JSON carried inside an SVG text, or null when the text holds none.
export function payloadInSvg(text) {
  const m = new RegExp(`<metadata id="${METADATA_ID}">([^<]*)</metadata>`).exec(text);
  if (!m) return null;
  try {
    const payload = JSON.parse(fromXmlText(m[1]));
    return payload?.format === CLIPBOARD_FORMAT && Array.isArray(payload.entities) ? payload : null;
  } catch {
    return null;
  }
}

function supports(type) {
  try {
    return typeof ClipboardItem !== 'undefined' && ClipboardItem.supports?.(type) === true;
  } catch {
    return false;
  }
}

export async function copySelection() {
  const list = selectedEntities();
  if (!list.length) return;
  const payload = clipboardPayload(editor.doc, list);
  setClipboard(payload.entities);
  ownCopyCurrent = true;
  toast(t('clip.copied', { n: list.length }));
  if (!navigator.clipboard?.write || typeof ClipboardItem === 'undefined') return;
  // The items take promises, so the write keeps the key press's permission while the
  // service makes the SVG.
  const svg = svgOf(payload);
  const items = { 'text/plain': svg.then((s) => new Blob([s], { type: 'text/plain' })) };
  if (supports('image/svg+xml'))
    items['image/svg+xml'] = svg.then((s) => new Blob([s], { type: 'image/svg+xml' }));
  if (supports(JSON_TYPE))
    items[JSON_TYPE] = new Blob([JSON.stringify(payload)], { type: JSON_TYPE.slice(4) });
  try {
    await navigator.clipboard.write([new ClipboardItem(items)]);
  } catch {
    /* not allowed here: the copy stays within this window */
  }
}

// The copy in memory, shifted so it does not hide the original; later pastes step on.
function pasteOwnCopy() {
  if (!editor.clipboard.length) return;
  const copies = JSON.parse(JSON.stringify(editor.clipboard)).map((e) => {
    delete e.id;
    return translateEntity(e, PASTE_OFFSET_MM, PASTE_OFFSET_MM);
  });
  // Copies on layers that no longer accept edits go to the drawing layer.
  for (const e of copies) if (!isEntityEditable(editor.doc, e)) e.layer = editor.activeLayer;
  regroup(copies, editor.doc.entities);
  addEntities(copies);
  setClipboard(
    JSON.parse(JSON.stringify(copies)).map((e) => {
      delete e.id;
      return e;
    }),
  );
}

// A copy from another window: layers joined by name, ids and groups new.
function pastePayload(payload) {
  const shifted = JSON.parse(JSON.stringify(payload.entities)).map((e) =>
    translateEntity(e, PASTE_OFFSET_MM, PASTE_OFFSET_MM),
  );
  let added = [];
  change((doc) => {
    added = mergeImported(
      doc,
      { layers: payload.layers ?? [], entities: shifted },
      { keepCoordinates: true, fallbackLayer: editor.activeLayer },
    );
    for (const e of added) if (!isEntityEditable(doc, e)) e.layer = editor.activeLayer;
  });
  setSelection(added);
  setClipboard(
    JSON.parse(JSON.stringify(added)).map((e) => {
      delete e.id;
      return e;
    }),
  );
  ownCopyCurrent = true;
  return added.length;
}

// SVG text of another program, read by the service's SVG import.
async function pasteSvg(text) {
  const file = new File([text], 'clipboard.svg', { type: 'image/svg+xml' });
  const reply = await postFile('/api/import-file', file, {
    svg_geometry: 'exact',
    svg_curves: 'arcs',
  });
  const imported = reply?.document;
  if (!imported?.entities?.length) return 0;
  let added = [];
  change((doc) => {
    added = mergeImported(doc, imported, { fallbackLayer: editor.activeLayer });
  });
  setSelection(added);
  return added.length;
}

function looksLikeSvg(text) {
  return /^\s*(<\?xml[^>]*>\s*)?(<!--[\s\S]*?-->\s*)*(<!DOCTYPE[^>]*>\s*)?<svg[\s>]/i.test(text);
}

// The clipboard's flavours: { json, texts } (texts: plain text first, then SVG), or null
// when it can't be read.
async function readClipboard() {
  if (!navigator.clipboard) return null;
  try {
    if (!navigator.clipboard.read) return { texts: [await navigator.clipboard.readText()] };
    const found = { json: null, texts: [] };
    for (const item of await navigator.clipboard.read()) {
      if (item.types.includes(JSON_TYPE))
        found.json ??= await (await item.getType(JSON_TYPE)).text();
      for (const type of ['text/plain', 'image/svg+xml']) {
        if (item.types.includes(type)) found.texts.push(await (await item.getType(type)).text());
      }
    }
    return found;
  } catch {
    return null;
  }
}

export async function paste() {
  if (ownCopyCurrent && editor.clipboard.length) {
    pasteOwnCopy();
    return;
  }
  const found = await readClipboard();
  if (!found) {
    pasteOwnCopy();
    return;
  }
  try {
    let payload = null;
    try {
      payload = found.json ? JSON.parse(found.json) : null;
    } catch {
      payload = null;
    }
    if (payload?.format !== CLIPBOARD_FORMAT)
      payload = found.texts.map(payloadInSvg).find(Boolean) ?? null;
    const svg = found.texts.find(looksLikeSvg);
    let n = 0;
    if (payload) n = pastePayload(payload);
    else if (svg) n = await pasteSvg(svg);
    toast(n ? t('clip.pasted', { n }) : t('clip.nothing'), n ? 'info' : 'error');
  } catch (err) {
    showError(err);
  }
}

// Another window or program may copy while this one is away.
export function initClipboard() {
  window.addEventListener('blur', () => {
    ownCopyCurrent = false;
  });
}
