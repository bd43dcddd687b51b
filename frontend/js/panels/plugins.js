// The plug-in menu: lists the service's script plug-ins (a broken one shows
// its error), asks for a plug-in's parameters in a form built from its
// "params", runs it with the open drawing and the selection, and applies the
// reply's "document" and "add_entities" as one undoable change.
import { editor, editDocument, setSelection, selectedEntities } from '../model/editor.js';
import { getJson, postJson } from '../api.js';
import { modal, toast, showError } from '../ui/dialogs.js';
import { t, language } from '../i18n/i18n.js';
import { esc } from '../ui/html_text.js';
import { layersInOrder } from '../model/document.js';
import { applyPluginReply } from '../trace/trace_insert.js';
import { shownLayerName } from './layer_names.js';

let plugins = [];

// A plug-in's own text in the interface's language: in English its optional `<key>_en`
// field when it has one, else the text it gives for everyone.
function own(record, key) {
  if (language() === 'en' && typeof record?.[`${key}_en`] === 'string' && record[`${key}_en`])
    return record[`${key}_en`];
  return record?.[key];
}

function listMarkup() {
  if (!plugins.length) return `<p class="menu-note muted">${esc(t('plugins.none'))}</p>`;
  return plugins
    .map((p, i) => {
      const broken = typeof p.error === 'string' || (p.error !== undefined && p.error !== null);
      return `<button type="button" data-plugin="${i}"${broken ? ' disabled class="broken"' : ''} title="${esc(own(p, 'description') ?? '')}">
      <span class="plugin-name">${esc(own(p, 'name') ?? p.id)}${broken ? `<small class="plugin-error">${esc(t('plugins.broken', { error: String(p.error) }))}</small>` : ''}</span></button>`;
    })
    .join('');
}

export function renderPluginMenu() {
  const list = document.getElementById('plugin-list');
  if (list) list.innerHTML = listMarkup();
}

export async function loadPlugins() {
  const list = document.getElementById('plugin-list');
  if (list) list.innerHTML = `<p class="menu-note muted">${esc(t('plugins.loading'))}</p>`;
  try {
    const reply = await getJson('/api/plugins-py');
    plugins = Array.isArray(reply?.plugins) ? reply.plugins : [];
  } catch (err) {
    plugins = [];
    showError(err);
  }
  renderPluginMenu();
}

function paramField(p, i) {
  const name = `p${i}`;
  const label = esc(own(p, 'label') ?? p.name);
  const def = p.default;
  switch (p.type) {
    case 'boolean':
      return `<label class="check"><input type="checkbox" name="${name}"${def ? ' checked' : ''}> ${label}</label>`;
    case 'layer': {
      const layers = layersInOrder(editor.doc);
      const chosen = layers.some((l) => l.id === def) ? def : editor.activeLayer;
      return `<label class="field"><span>${label}</span><select name="${name}">${layers.map((l) => `<option value="${esc(l.id)}"${l.id === chosen ? ' selected' : ''}>${esc(shownLayerName(l))}</option>`).join('')}</select></label>`;
    }
    case 'integer':
      return `<label class="field"><span>${label}</span><input name="${name}" type="number" step="1" value="${esc(def ?? '')}"></label>`;
    case 'number':
      return `<label class="field"><span>${label}</span><input name="${name}" type="number" step="any" value="${esc(def ?? '')}"></label>`;
    default:
      return `<label class="field"><span>${label}</span><input name="${name}" value="${esc(def ?? '')}"></label>`;
  }
}

function readParam(p, el) {
  if (p.type === 'boolean') return el.checked;
  if (p.type === 'integer' || p.type === 'number') return Number(el.value);
  return el.value;
}

function validParam(p, el) {
  if (p.type === 'integer') return el.value.trim() !== '' && Number.isInteger(Number(el.value));
  if (p.type === 'number') return el.value.trim() !== '' && Number.isFinite(Number(el.value));
  return true;
}

export async function runPlugin(plugin) {
  const params = Array.isArray(plugin.params)
    ? plugin.params.filter((p) => p && typeof p.name === 'string')
    : [];
  const selected = selectedEntities();
  const description = own(plugin, 'description');
  const body = `${description ? `<p class="message">${esc(description)}</p>` : ''}
    ${params.length ? params.map(paramField).join('') : `<p class="muted">${esc(t('plugins.noParams'))}</p>`}
    <p class="muted small">${esc(t('plugins.selection', { n: selected.length }))}</p>`;
  const res = await modal(
    t('plugins.title', { name: own(plugin, 'name') ?? plugin.id }),
    body,
    [
      { label: t('dlg.cancel'), value: false },
      {
        label: t('plugins.run'),
        value: true,
        primary: true,
        validate: (form) =>
          params.every((p, i) => {
            const el = form.elements[`p${i}`];
            const ok = validParam(p, el);
            el.classList.toggle('invalid', !ok);
            return ok;
          }),
      },
    ],
    {
      onOpen(form) {
        form.addEventListener('input', (ev) => ev.target.classList?.remove('invalid'));
      },
    },
  );
  if (!res?.value) return;
  const values = {};
  params.forEach((p, i) => {
    values[p.name] = readParam(p, res.form.elements[`p${i}`]);
  });
  let reply;
  try {
    reply = await postJson(`/api/plugins-py/${encodeURIComponent(plugin.id)}/run`, {
      document: editor.doc,
      selection: selected.map((e) => e.id).filter((id) => id != null),
      params: values,
    });
  } catch (err) {
    showError(err);
    return;
  }
  const added = editDocument((doc) => applyPluginReply(doc, reply, editor.activeLayer));
  if (added.length) setSelection(added);
  else setSelection(selectedEntities());
  const message =
    typeof reply?.message === 'string' && reply.message
      ? reply.message
      : t('plugins.done', { name: own(plugin, 'name') ?? plugin.id });
  toast(message);
}

export function initPlugins() {
  const menu = document.getElementById('plugin-menu');
  menu.addEventListener('click', (ev) => {
    const b = ev.target.closest('button');
    if (!b || b.disabled) return;
    if (b.dataset.plugin !== undefined) {
      for (const m of document.querySelectorAll('.menu.open')) m.classList.remove('open');
      const p = plugins[Number(b.dataset.plugin)];
      if (p) runPlugin(p);
    } else if (b.dataset.act === 'reload-plugins') {
      ev.stopPropagation();
      loadPlugins();
    }
  });
  loadPlugins();
}
