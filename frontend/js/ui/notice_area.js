// Where notices appear: at the editor's top right, left of the laser check panel while it is
// shown, and while a workspace is open over the top of its preview, so the settings and results
// columns beside it stay readable.
const EDGE_PX = 8;

function frontWorkspace() {
  const open = [...document.querySelectorAll('.workspace:not([hidden])')];
  open.sort((a, b) => Number(a.dataset.z ?? 0) - Number(b.dataset.z ?? 0));
  return open[open.length - 1] ?? null;
}

export function placeNotices(root = document.getElementById('toasts')) {
  if (!root) return;
  const front = frontWorkspace();
  const area = front?.querySelector('.stage') ?? front?.querySelector('.ws-view');
  const r = area?.getBoundingClientRect();
  if (!r || r.width <= 0) {
    for (const key of ['left', 'right', 'top', 'maxWidth', 'zIndex']) root.style[key] = '';
    const panel = document.getElementById('laser-panel');
    const p = panel && !panel.hidden ? panel.getBoundingClientRect() : null;
    if (p && p.width > 0) {
      root.style.right = `${Math.max(EDGE_PX, window.innerWidth - p.left + EDGE_PX)}px`;
      root.style.maxWidth = `${Math.max(120, p.left - 2 * EDGE_PX)}px`;
    }
    return;
  }
  root.style.left = `${r.left + EDGE_PX}px`;
  root.style.right = 'auto';
  root.style.top = `${r.top + EDGE_PX}px`;
  root.style.maxWidth = `${Math.max(120, r.width - 2 * EDGE_PX)}px`;
  root.style.zIndex = String(Math.max(95, Number(front.style.zIndex || 0) + 1));
}

// Follows the window's size and workspaces opening or closing.
export function initNoticeArea() {
  if (typeof window === 'undefined' || !document.body) return;
  window.addEventListener('resize', () => placeNotices());
  new MutationObserver(() => placeNotices()).observe(document.body, {
    attributes: true,
    attributeFilter: ['class'],
  });
}
