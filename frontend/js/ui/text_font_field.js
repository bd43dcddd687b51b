// The text dialog's font picker (the installed families, then the stroke fonts) and its live
// preview of what the service cuts for the text, redrawn as the text, size or font change.
import { getJson, postJson } from '../api.js';
import { esc } from './html_text.js';
import { pathDataOf, previewBox, previewMode } from '../model/text_preview.js';

let fonts = null;

// Asked of the service once per page; an empty list when it can't answer.
function fontList() {
  fonts ??= getJson('/api/fonts').catch(() => {
    fonts = null;
    return { families: [], stroke_fonts: [] };
  });
  return fonts;
}

export function fontFieldHtml(label, familiesLabel, strokesLabel, font = 'Arial') {
  return `<label class="field"><span>${esc(label)}</span><select name="font" data-families="${esc(familiesLabel)}" data-strokes="${esc(strokesLabel)}"><option value="${esc(font)}" selected>${esc(font)}</option></select></label>
    <svg class="text-preview" width="100%" height="80" preserveAspectRatio="xMinYMid meet"></svg>`;
}

export async function attachFontField(form) {
  const select = form.elements.font;
  const preview = form.querySelector('.text-preview');
  const { families = [], stroke_fonts: strokes = [] } = await fontList();
  const current = select.value;
  const group = (label, names) =>
    `<optgroup label="${esc(label)}">${names.map((n) => `<option value="${esc(n)}"${n === current ? ' selected' : ''}>${esc(n)}</option>`).join('')}</optgroup>`;
  const known = families.includes(current) || strokes.includes(current);
  select.innerHTML =
    (known ? '' : `<option value="${esc(current)}" selected>${esc(current)}</option>`) +
    group(select.dataset.families, families) +
    group(select.dataset.strokes, strokes);
  let asked = 0;
  const redraw = async () => {
    const text = form.elements.text.value;
    const size = Number(form.elements.size.value);
    const mine = ++asked;
    if (!text.trim() || !(size > 0)) {
      preview.innerHTML = '';
      return;
    }
    let reply;
    try {
      reply = await postJson('/api/text-outline', {
        text,
        font: select.value,
        size_mm: size,
        mode: previewMode(select.value, strokes),
      });
    } catch {
      return;
    }
    // A later change has asked again; its answer draws.
    if (mine !== asked) return;
    const box = previewBox(reply.entities);
    if (!box) return;
    preview.setAttribute('viewBox', `${box.x} ${box.y} ${box.width} ${box.height}`);
    preview.innerHTML = reply.entities
      .map(
        (e) =>
          `<path d="${pathDataOf(e)}" fill="none" stroke="currentColor" stroke-width="${box.height / 150}"/>`,
      )
      .join('');
    preview.dataset.paths = String(reply.entities.length);
  };
  let timer = null;
  form.addEventListener('input', () => {
    clearTimeout(timer);
    timer = setTimeout(redraw, 150);
  });
  select.addEventListener('change', redraw);
  redraw();
}
