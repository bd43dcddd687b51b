// Recent files: the last ten projects opened or saved, kept in the preferences, listed in
// the File menu and, while the editor holds an empty untouched drawing, in a card on the canvas.
import { editor, subscribe } from '../model/editor.js';
import { t } from '../i18n/i18n.js';
import { esc } from '../ui/html_text.js';
import { preference, setPreference } from '../preferences.js';

export const MAX_RECENT = 10;

let openRecent = null;
let startDismissed = false;

export function recentFiles() {
  const list = preference('recent_files') ?? [];
  return Array.isArray(list) ? list.filter((n) => typeof n === 'string').slice(0, MAX_RECENT) : [];
}

function store(list) {
  setPreference('recent_files', list.slice(0, MAX_RECENT));
  render();
}

// Puts name first; an entry already there moves up instead of appearing twice.
export function rememberRecent(name) {
  if (!name) return;
  const list = recentFiles();
  if (list[0] === name) return;
  store([name, ...list.filter((n) => n !== name)]);
}

export function forgetRecent(name) {
  store(recentFiles().filter((n) => n !== name));
}

export function renameRecent(from, to) {
  store(
    recentFiles()
      .map((n) => (n === from ? to : n))
      .filter((n, i, all) => all.indexOf(n) === i),
  );
}

function itemsMarkup(list) {
  return list
    .map(
      (n) => `<button type="button" class="recent-item" data-recent="${esc(n)}">${esc(n)}</button>`,
    )
    .join('');
}

function render() {
  const list = recentFiles();
  const menu = document.getElementById('recent-menu');
  if (menu) {
    menu.querySelector('.recent-list').innerHTML = list.length
      ? itemsMarkup(list)
      : `<span class="muted recent-none" data-i18n="recent.none">${esc(t('recent.none'))}</span>`;
  }
  const card = document.getElementById('start-recent');
  if (card) card.querySelector('.recent-list').innerHTML = itemsMarkup(list);
  showCard();
}

// The card belongs to an empty start only: any shape or unsaved change puts it away.
function showCard() {
  const card = document.getElementById('start-recent');
  if (card)
    card.hidden =
      startDismissed || !recentFiles().length || editor.dirty || editor.doc.entities.length > 0;
}

// open(name) opens a project of the projects folder by its file name.
export function initRecentFiles(open) {
  openRecent = open;
  const wrap = document.getElementById('canvas-wrap');
  const card = document.createElement('div');
  card.id = 'start-recent';
  card.hidden = true;
  card.innerHTML = `<header><span data-i18n="recent.start">${esc(t('recent.start'))}</span>
    <button type="button" class="start-close" data-i18n-title="recent.close" title="${esc(t('recent.close'))}">×</button></header>
    <div class="recent-list"></div>`;
  wrap.appendChild(card);
  card.querySelector('.start-close').addEventListener('click', () => {
    startDismissed = true;
    render();
  });
  document.addEventListener('click', (ev) => {
    const item = ev.target.closest('[data-recent]');
    if (!item) return;
    for (const m of document.querySelectorAll('.menu.open')) m.classList.remove('open');
    openRecent?.(item.dataset.recent);
  });
  subscribe((what) => {
    if (what === 'file' && editor.projectName) rememberRecent(editor.projectName);
    if (what === 'file') render();
    if (what === 'doc') showCard();
  });
  render();
}
