// The canvas's right-click menu: the selection's commands, or with nothing selected
// the drawing's.  Its items are ordinary [data-cmd] buttons, run by the same handler
// as the menu bar's.
import { t } from '../i18n/i18n.js';
import { esc } from './html_text.js';

// Command and the text key of its label; null draws a separator.
export const SELECTION_COMMANDS = [
  ['copy', 'edit.copy'],
  ['delete', 'edit.delete'],
  null,
  ['group', 'arrange.group'],
  ['ungroup', 'arrange.ungroup'],
  null,
  ['rotateLeft', 'arrange.rotateLeft'],
  ['rotateRight', 'arrange.rotateRight'],
  ['flipH', 'arrange.flipH'],
  ['flipV', 'arrange.flipV'],
  null,
  ['toFront', 'arrange.toFront'],
  ['toBack', 'arrange.toBack'],
];
export const DRAWING_COMMANDS = [
  ['paste', 'edit.paste'],
  ['selectAll', 'edit.selectAll'],
  null,
  ['fitSheet', 'view.fitSheet'],
  ['fitDrawing', 'view.fitDrawing'],
];

let open = null;

export function closeContextMenu() {
  if (!open) return;
  open.menu.remove();
  document.removeEventListener('pointerdown', open.outside, true);
  document.removeEventListener('keydown', open.onKey, true);
  open = null;
}

export function openContextMenu(clientX, clientY, commands) {
  closeContextMenu();
  const menu = document.createElement('div');
  menu.className = 'menu-list context-menu';
  menu.setAttribute('role', 'menu');
  menu.innerHTML = commands
    .map((c) =>
      c
        ? `<button type="button" role="menuitem" data-cmd="${esc(c[0])}"><span>${esc(t(c[1]))}</span></button>`
        : '<hr>',
    )
    .join('');
  document.body.appendChild(menu);
  // Kept inside the window: opens to the left or upwards near the right or bottom edge.
  const r = menu.getBoundingClientRect();
  menu.style.left = `${Math.max(0, Math.min(clientX, window.innerWidth - r.width - 4))}px`;
  menu.style.top = `${Math.max(0, Math.min(clientY, window.innerHeight - r.height - 4))}px`;
  const outside = (ev) => {
    if (!menu.contains(ev.target)) closeContextMenu();
  };
  const onKey = (ev) => {
    if (ev.key === 'Escape') {
      ev.stopPropagation();
      closeContextMenu();
    }
  };
  // The command runs from the document's click handler; the menu goes away after it,
  // unless a quick right click has opened the next menu meanwhile.
  menu.addEventListener('click', () =>
    setTimeout(() => {
      if (open?.menu === menu) closeContextMenu();
    }, 0),
  );
  document.addEventListener('pointerdown', outside, true);
  document.addEventListener('keydown', onKey, true);
  open = { menu, outside, onKey };
  menu.querySelector('button')?.focus();
}
