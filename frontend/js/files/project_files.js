// The projects folder as the user sees it: the Open dialog lists each project with its date
// and size, renames and deletes (into the trash, after asking), and the trash dialog restores.
import { editor, setDocument, setProjectFile } from '../model/editor.js';
import { getJson, postJson } from '../api.js';
import { modal, confirmDialog, toast, showError } from '../ui/dialogs.js';
import { t, language } from '../i18n/i18n.js';
import { esc } from '../ui/html_text.js';
import { fitDrawing } from '../canvas/canvas.js';
import { guardUnsaved } from './unsaved_guard.js';
import { stemOf } from './file_names.js';
import { projectFileName } from './save_names.js';
import { forgetRecent, renameRecent } from './recent_files.js';

export function sizeText(bytes) {
  const n = Number(bytes) || 0;
  if (n < 1024) return `${n} B`;
  if (n < 1024 * 1024) return `${(n / 1024).toFixed(1)} KB`;
  return `${(n / 1024 / 1024).toFixed(1)} MB`;
}

export function dateText(iso) {
  const d = new Date(iso);
  if (!iso || Number.isNaN(d.getTime())) return '';
  return d.toLocaleString(language() === 'ja' ? 'ja-JP' : 'en-GB', {
    dateStyle: 'medium',
    timeStyle: 'short',
  });
}

// Opens a project of the projects folder by its file name; a name that has gone is dropped
// from the recent files.
async function loadProject(name) {
  try {
    const reply = await getJson(`/api/open/${encodeURIComponent(name)}`);
    const file = reply.filename ?? name;
    setDocument(reply.document, { filename: file, projectName: file });
    fitDrawing();
    toast(t('msg.opened', { name: file }));
  } catch (err) {
    if (err.status === 404) forgetRecent(name);
    showError(err);
  }
}

export async function openNamedProject(name) {
  if (await guardUnsaved()) await loadProject(name);
}

function listMarkup(projects, chosen) {
  if (!projects.length) return `<p class="muted">${esc(t('dlg.noProjects'))}</p>`;
  return `<div class="project-head" aria-hidden="true"><span>${esc(t('projects.name'))}</span><span>${esc(t('projects.modified'))}</span><span>${esc(t('projects.size'))}</span></div>
    <ul class="pick-list project-list" role="listbox">${projects
      .map(
        (
          p,
        ) => `<li role="option" tabindex="0" data-name="${esc(p.filename)}"${p.filename === chosen ? ' aria-selected="true"' : ''}>
      <span class="pf-name">${esc(p.filename)}</span><span class="pf-date">${esc(dateText(p.modified))}</span><span class="pf-size">${esc(sizeText(p.size_bytes))}</span></li>`,
      )
      .join('')}</ul>`;
}

// Asks for a new name; the project's new file name, or null when nothing changed.
async function renameProject(name) {
  const res = await modal(
    t('projects.renameTitle', { file: name }),
    `<label class="field"><span>${esc(t('projects.newName'))}</span><input name="name" value="${esc(stemOf(name))}" autofocus></label>
    <p class="save-preview mono"></p>`,
    [
      { label: t('dlg.cancel'), value: false },
      { label: t('projects.rename').replace('…', ''), value: true, primary: true },
    ],
    {
      onOpen(form) {
        const show = () => {
          form.querySelector('.save-preview').textContent = t('save.willBe', {
            file: projectFileName(form.elements.name.value.trim()),
          });
        };
        form.elements.name.addEventListener('input', show);
        show();
      },
    },
  );
  if (!res?.value) return null;
  const typed = res.form.elements.name.value.trim();
  if (!typed) return null;
  try {
    const reply = await postJson('/api/projects/rename', { filename: name, new_name: typed });
    if (reply.filename === reply.previous) return null;
    renameRecent(reply.previous, reply.filename);
    if (editor.projectName === reply.previous) {
      setProjectFile({ projectName: reply.filename, filename: reply.filename });
    }
    toast(t('projects.renamed', { from: reply.previous, to: reply.filename }));
    return reply.filename;
  } catch (err) {
    if (err.status === 409) toast(t('projects.taken', { file: projectFileName(typed) }), 'error');
    else if (err.status === 404) toast(t('projects.gone', { file: name }), 'error');
    else showError(err);
    return null;
  }
}

async function deleteProject(name) {
  if (
    !(await confirmDialog(t('projects.confirmDelete', { file: name }), t('projects.deleteOk'), {
      danger: true,
    }))
  )
    return false;
  try {
    await postJson('/api/projects/delete', { filename: name });
    forgetRecent(name);
    // The drawing stays open; saving it again asks for a name.
    if (editor.projectName === name) setProjectFile({ projectName: null });
    toast(t('projects.deleted', { file: name }));
    return true;
  } catch (err) {
    if (err.status !== 404) {
      showError(err);
      return false;
    }
    // Gone already: the list is refreshed all the same.
    forgetRecent(name);
    toast(t('projects.gone', { file: name }), 'error');
    return true;
  }
}

function trashMarkup(items) {
  if (!items.length) return `<p class="muted trash-empty">${esc(t('trash.empty'))}</p>`;
  return `<div class="project-head" aria-hidden="true"><span>${esc(t('projects.name'))}</span><span>${esc(t('trash.deleted'))}</span><span>${esc(t('projects.size'))}</span><span></span></div>
    <ul class="trash-list">${items
      .map(
        (it) => `<li data-trash="${esc(it.trash_id)}">
      <span class="pf-name">${esc(it.filename)}</span><span class="pf-date">${esc(dateText(it.deleted))}</span><span class="pf-size">${esc(sizeText(it.size_bytes))}</span>
      <button type="button" data-restore="${esc(it.trash_id)}">${esc(t('trash.restore'))}</button></li>`,
      )
      .join('')}</ul>`;
}

// Lists the trash; each item goes back into the projects folder with one click.
export async function openTrash() {
  let items;
  try {
    items = (await getJson('/api/trash')).items ?? [];
  } catch (err) {
    showError(err);
    return;
  }
  await modal(
    t('trash.title'),
    `<div class="trash-body">${trashMarkup(items)}</div>`,
    [{ label: t('dlg.close'), value: true, primary: true }],
    {
      wide: true,
      onOpen(form) {
        form.querySelector('.trash-body').addEventListener('click', async (ev) => {
          const id = ev.target.closest('[data-restore]')?.dataset.restore;
          if (!id) return;
          const from = items.find((it) => it.trash_id === id)?.filename;
          try {
            const reply = await postJson('/api/trash/restore', { trash_id: id });
            toast(
              reply.filename === from
                ? t('trash.restored', { file: reply.filename })
                : t('trash.restoredAs', { from, file: reply.filename }),
            );
          } catch (err) {
            if (err.status === 404) toast(t('trash.gone'), 'error');
            else showError(err);
          }
          try {
            items = (await getJson('/api/trash')).items ?? [];
            form.querySelector('.trash-body').innerHTML = trashMarkup(items);
          } catch (err) {
            showError(err);
          }
        });
      },
    },
  );
}

// The Open dialog: projects with date and size; double-click or Open opens the chosen one.
export async function openProject() {
  if (!(await guardUnsaved())) return;
  let projects;
  try {
    projects = (await getJson('/api/projects/details')).projects ?? [];
  } catch (err) {
    showError(err);
    return;
  }
  let chosen = projects[0]?.filename ?? null;
  const res = await modal(
    t('dlg.openTitle'),
    `<div class="btn-row project-actions">
      <button type="button" data-act="rename">${esc(t('projects.rename'))}</button>
      <button type="button" data-act="delete">${esc(t('projects.delete'))}</button>
      <button type="button" data-act="trash">${esc(t('projects.trash'))}</button></div>
    <div class="project-body">${listMarkup(projects, chosen)}</div>`,
    [
      { label: t('dlg.cancel'), value: false },
      { label: t('file.open').replace('…', ''), value: true, primary: true },
    ],
    {
      wide: true,
      onOpen(form, done) {
        const body = form.querySelector('.project-body');
        const refresh = async () => {
          try {
            projects = (await getJson('/api/projects/details')).projects ?? [];
          } catch (err) {
            showError(err);
            return;
          }
          if (!projects.some((p) => p.filename === chosen)) chosen = projects[0]?.filename ?? null;
          body.innerHTML = listMarkup(projects, chosen);
        };
        body.addEventListener('click', (ev) => {
          const li = ev.target.closest('li[data-name]');
          if (!li) return;
          for (const o of body.querySelectorAll('li[data-name]'))
            o.removeAttribute('aria-selected');
          li.setAttribute('aria-selected', 'true');
          chosen = li.dataset.name;
        });
        body.addEventListener('dblclick', (ev) => {
          const li = ev.target.closest('li[data-name]');
          if (li) {
            chosen = li.dataset.name;
            done(true);
          }
        });
        form.querySelector('.project-actions').addEventListener('click', async (ev) => {
          const act = ev.target.closest('button')?.dataset.act;
          if (act === 'trash') {
            await openTrash();
            await refresh();
            return;
          }
          if (!chosen) return;
          if (act === 'rename') {
            const renamed = await renameProject(chosen);
            if (renamed) chosen = renamed;
            await refresh();
          }
          if (act === 'delete' && (await deleteProject(chosen))) await refresh();
        });
      },
    },
  );
  if (!res?.value || !chosen) return;
  // Unsaved changes were asked about when the dialog opened.
  await loadProject(chosen);
}
