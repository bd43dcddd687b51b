// A pannable, zoomable view of an image-sized layer stack: wheel zooms about
// the cursor, dragging the background pans, double-click fits.  Content
// coordinates are the image's pixels.
export function makeViewer(stage, content, { onChange } = {}) {
  const v = { s: 1, tx: 0, ty: 0, w: 1, h: 1 };
  let drag = null;

  const apply = () => {
    content.style.transform = `translate(${v.tx}px, ${v.ty}px) scale(${v.s})`;
    onChange?.(v);
  };

  const fit = () => {
    const r = stage.getBoundingClientRect();
    const pad = 16;
    v.s = Math.max(1e-3, Math.min((r.width - 2 * pad) / v.w, (r.height - 2 * pad) / v.h));
    v.tx = (r.width - v.w * v.s) / 2;
    v.ty = (r.height - v.h * v.s) / 2;
    apply();
  };

  stage.addEventListener(
    'wheel',
    (ev) => {
      ev.preventDefault();
      const r = stage.getBoundingClientRect();
      const cx = ev.clientX - r.left,
        cy = ev.clientY - r.top;
      const delta = ev.deltaMode === 1 ? ev.deltaY * 33 : ev.deltaY;
      const s = Math.min(64, Math.max(0.01, v.s * Math.exp(-delta * 0.0015)));
      v.tx = cx - ((cx - v.tx) * s) / v.s;
      v.ty = cy - ((cy - v.ty) * s) / v.s;
      v.s = s;
      apply();
    },
    { passive: false },
  );
  stage.addEventListener('pointerdown', (ev) => {
    if (ev.defaultPrevented || (ev.button !== 0 && ev.button !== 1)) return;
    drag = { x: ev.clientX, y: ev.clientY };
    stage.setPointerCapture(ev.pointerId);
    stage.classList.add('panning');
  });
  stage.addEventListener('pointermove', (ev) => {
    if (!drag) return;
    v.tx += ev.clientX - drag.x;
    v.ty += ev.clientY - drag.y;
    drag = { x: ev.clientX, y: ev.clientY };
    apply();
  });
  const end = () => {
    drag = null;
    stage.classList.remove('panning');
  };
  stage.addEventListener('pointerup', end);
  stage.addEventListener('pointercancel', end);
  stage.addEventListener('dblclick', (ev) => {
    if (!ev.defaultPrevented) fit();
  });

  return {
    view: v,
    setSize(w, h) {
      v.w = Math.max(1, w);
      v.h = Math.max(1, h);
      content.style.width = `${v.w}px`;
      content.style.height = `${v.h}px`;
      fit();
    },
    fit,
    // Image pixel under a screen point.
    toContent(clientX, clientY) {
      const r = stage.getBoundingClientRect();
      return [(clientX - r.left - v.tx) / v.s, (clientY - r.top - v.ty) / v.s];
    },
    toScreen([x, y]) {
      const r = stage.getBoundingClientRect();
      return [r.left + v.tx + x * v.s, r.top + v.ty + y * v.s];
    },
  };
}
