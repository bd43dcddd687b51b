// Editing a text where it stands: a field over the text on the canvas, in the
// text's own size; Enter keeps (Shift+Enter adds a line), Escape or a click
// elsewhere without changes leaves it, one undo step.
import { editEntities, notify } from '../model/editor.js';
import { num } from '../model/document.js';
import { toScreen, view } from '../canvas/canvas.js';
import { alignShare } from '../model/text_align.js';

export function editTextInPlace(entity) {
  const wrap = document.getElementById('canvas-wrap');
  const r = wrap.getBoundingClientRect();
  const size = num(entity.size, 5);
  const [sx, sy] = toScreen([num(entity.x, 0), num(entity.y, 0)]);
  const px = Math.max(10, size * view.s);
  const lines = String(entity.text ?? '').split('\n');
  const field = document.createElement('textarea');
  field.className = 'text-in-place';
  field.value = entity.text ?? '';
  field.rows = lines.length;
  field.spellcheck = false;
  const width = Math.max(80, Math.max(...lines.map((l) => l.length)) * px * 0.62 + 12);
  // The field stands where the lines do: centred or right-aligned texts grow from their x.
  const share = alignShare(entity);
  Object.assign(field.style, {
    left: `${sx - r.left - 3 - width * share}px`,
    top: `${sy - r.top - px * 1.05}px`,
    fontSize: `${px}px`,
    fontFamily: entity.font ?? 'Arial',
    minWidth: `${width}px`,
    textAlign: ['left', 'center', 'right'][share * 2],
  });
  wrap.appendChild(field);
  field.focus();
  field.select();
  let done = false;
  const finish = (keep) => {
    if (done) return;
    done = true;
    const text = field.value.replace(/\r\n?/g, '\n');
    field.remove();
    if (keep && text.trim() && text !== entity.text) {
      editEntities([entity], () => {
        entity.text = text;
      });
      notify('selection');
    }
    document.getElementById('canvas').focus();
  };
  field.addEventListener('keydown', (ev) => {
    ev.stopPropagation();
    if (ev.key === 'Enter' && !ev.shiftKey) {
      ev.preventDefault();
      finish(true);
    }
    if (ev.key === 'Escape') {
      ev.preventDefault();
      finish(false);
    }
  });
  field.addEventListener('input', () => {
    field.rows = field.value.split('\n').length;
  });
  field.addEventListener('blur', () => finish(true));
}
