// Full-window workspaces (image trace, perspective correction) laid over the
// editor: opening brings one to the front, the drawing's keyboard shortcuts
// rest while any is open, and files are picked through a hidden input.
let zCounter = 0;

export function openWorkspace(el) {
  zCounter += 1;
  el.dataset.z = String(zCounter);
  el.style.zIndex = String(60 + zCounter);
  el.hidden = false;
  document.body.classList.add('ws-open');
}

export function closeWorkspace(el) {
  el.hidden = true;
  if (!document.querySelector('.workspace:not([hidden])'))
    document.body.classList.remove('ws-open');
}

// True when el is the workspace in front and no dialog covers it.
export function isFrontWorkspace(el) {
  if (el.hidden || document.querySelector('.modal-backdrop')) return false;
  const open = [...document.querySelectorAll('.workspace:not([hidden])')];
  open.sort((a, b) => Number(a.dataset.z ?? 0) - Number(b.dataset.z ?? 0));
  return open[open.length - 1] === el;
}

export function anyWorkspaceOpen() {
  return document.body.classList.contains('ws-open');
}

export function pickFile(accept, onFile) {
  const input = document.createElement('input');
  input.type = 'file';
  input.accept = accept;
  input.style.display = 'none';
  document.body.appendChild(input);
  input.addEventListener('change', () => {
    const file = input.files?.[0];
    input.remove();
    if (file) onFile(file);
  });
  input.click();
}
