// The keyboard map: one table of the page's shortcuts, read both by the key handler
// (which command a key press runs) and by the shortcut list (what the user is told).
// Each entry is one row of the list: its group and label text keys and its keys, each
// key with its modifiers, the command it runs and when it applies.
//
// A key: key (KeyboardEvent.key, letters in lower case) or code (the key's place);
// ctrl (Ctrl or Cmd), shift, alt: true or false, left out when either will do;
// command: a command name the page supplies; hidden: a second way to the same
// command, not shown in the list; keepDefault: the browser's own handling goes on.
// When a key applies (the entry's or the key's `when`, every one must hold):
//   inText   also while typing in a field (otherwise never there)
//   idle     no drawing tool chosen (selecting)
//   still    the drawing tool is not in the middle of a shape
//   selected something is selected
// Keys marked `afterTool` give the drawing tool's own keys (and typed numbers) the
// first say.  Within a group the first key that matches and applies wins.

const ctrlKey = (key, command, more = {}) => ({ key, ctrl: true, command, ...more });
const toolKey = (key, command) => ({
  key,
  ctrl: false,
  alt: false,
  command,
  when: ['still'],
  afterTool: true,
  keepDefault: true,
});

export const KEY_TABLE = [
  { group: 'keys.file', label: 'keys.new', keys: [ctrlKey('n', 'new', { when: ['inText'] })] },
  { group: 'keys.file', label: 'keys.open', keys: [ctrlKey('o', 'open', { when: ['inText'] })] },
  {
    group: 'keys.file',
    label: 'keys.save',
    keys: [ctrlKey('s', 'overwrite', { when: ['inText'] })],
  },
  { group: 'keys.edit', label: 'keys.undo', keys: [ctrlKey('z', 'undo', { shift: false })] },
  {
    group: 'keys.edit',
    label: 'keys.redo',
    keys: [ctrlKey('y', 'redo'), ctrlKey('z', 'redo', { shift: true })],
  },
  { group: 'keys.edit', label: 'keys.copy', keys: [ctrlKey('c', 'copy')] },
  { group: 'keys.edit', label: 'keys.paste', keys: [ctrlKey('v', 'paste')] },
  {
    group: 'keys.edit',
    label: 'keys.delete',
    keys: [
      { key: 'Delete', ctrl: false, command: 'deletePicked', afterTool: true },
      { key: 'Backspace', ctrl: false, command: 'deletePicked', afterTool: true, hidden: true },
    ],
  },
  { group: 'keys.edit', label: 'keys.selectAll', keys: [ctrlKey('a', 'selectAll')] },
  {
    group: 'keys.edit',
    label: 'keys.group',
    keys: [ctrlKey('g', 'group', { shift: false }), ctrlKey('g', 'ungroup', { shift: true })],
  },
  {
    group: 'keys.edit',
    label: 'keys.order',
    keys: [ctrlKey(']', 'toFront'), ctrlKey('[', 'toBack')],
  },
  {
    group: 'keys.edit',
    label: 'keys.nudge',
    separator: ' ',
    keys: ['ArrowLeft', 'ArrowUp', 'ArrowRight', 'ArrowDown'].map((key) => ({
      key,
      ctrl: false,
      command: 'nudge',
      afterTool: true,
    })),
  },
  {
    group: 'keys.edit',
    label: 'keys.flip',
    keys: [
      {
        key: 'h',
        ctrl: false,
        shift: true,
        command: 'flipH',
        when: ['idle', 'selected'],
        afterTool: true,
        keepDefault: true,
      },
      {
        key: 'v',
        ctrl: false,
        shift: true,
        command: 'flipV',
        when: ['idle', 'selected'],
        afterTool: true,
        keepDefault: true,
      },
    ],
  },
  {
    group: 'keys.edit',
    label: 'keys.cancel',
    keys: [{ key: 'Escape', ctrl: false, command: 'cancel', keepDefault: true }],
  },
  {
    group: 'keys.view',
    label: 'keys.zoomIn',
    keys: [
      { key: '+', ctrl: false, alt: false, command: 'zoomIn', when: ['still'] },
      {
        key: '=',
        ctrl: false,
        shift: false,
        alt: false,
        command: 'zoomIn',
        when: ['still'],
        hidden: true,
      },
      ctrlKey('=', 'zoomIn'),
      ctrlKey('+', 'zoomIn', { hidden: true }),
    ],
  },
  {
    group: 'keys.view',
    label: 'keys.zoomOut',
    keys: [
      { key: '-', ctrl: false, alt: false, command: 'zoomOut', when: ['still'] },
      ctrlKey('-', 'zoomOut'),
    ],
  },
  {
    group: 'keys.view',
    label: 'keys.fitSheet',
    keys: [
      { key: '0', ctrl: false, shift: false, alt: false, command: 'fitSheet', when: ['still'] },
    ],
  },
  // Shift+1 gives '!' on most layouts, so the key's place decides.
  {
    group: 'keys.view',
    label: 'keys.fitDrawing',
    keys: [
      {
        code: 'Digit1',
        ctrl: false,
        shift: true,
        alt: false,
        command: 'fitDrawing',
        when: ['still'],
      },
    ],
  },
  { group: 'keys.view', label: 'keys.pan', keys: [{ key: ' ', command: 'holdPan' }] },
  {
    group: 'keys.view',
    label: 'keys.help',
    keys: [
      { key: 'F1', command: 'shortcuts' },
      { key: '?', ctrl: false, command: 'shortcuts', when: ['still'] },
    ],
  },
  { group: 'keys.tools', label: 'keys.select', keys: [toolKey('v', 'tool.select')] },
  { group: 'keys.tools', label: 'keys.line', keys: [toolKey('l', 'tool.line')] },
  { group: 'keys.tools', label: 'keys.polyline', keys: [toolKey('p', 'tool.polyline')] },
  { group: 'keys.tools', label: 'keys.rect', keys: [toolKey('r', 'tool.rect')] },
  { group: 'keys.tools', label: 'keys.circle', keys: [toolKey('c', 'tool.circle')] },
  { group: 'keys.tools', label: 'keys.ellipse', keys: [toolKey('e', 'tool.ellipse')] },
  { group: 'keys.tools', label: 'keys.text', keys: [toolKey('t', 'tool.text')] },
  { group: 'keys.tools', label: 'keys.dimension', keys: [toolKey('d', 'tool.dimLinear')] },
  { group: 'keys.tools', label: 'keys.hatch', keys: [toolKey('h', 'tool.hatch')] },
];

// Every key of the table with its entry's label, in the table's order.
export function tableKeys(table = KEY_TABLE) {
  return table.flatMap((entry) => entry.keys.map((k) => ({ ...k, label: entry.label })));
}

function sameModifier(want, held) {
  return want === undefined || want === held;
}

function matches(k, ev, ctrl) {
  if (k.code ? ev.code !== k.code : ev.key.toLowerCase() !== k.key.toLowerCase()) return false;
  return (
    sameModifier(k.ctrl, ctrl) &&
    sameModifier(k.shift, ev.shiftKey) &&
    sameModifier(k.alt, ev.altKey)
  );
}

// state: { typing, idle, still, selected } as the page is now.
function applies(k, state) {
  const when = k.when ?? [];
  if (state.typing && !when.includes('inText')) return false;
  return when.every((w) => w === 'inText' || state[w]);
}

// The key a press stands for, or null: among the keys that come before the drawing
// tool's own (afterTool false) or those after it (afterTool true).
export function keyFor(ev, state, { afterTool = false, table = KEY_TABLE } = {}) {
  const ctrl = ev.ctrlKey || ev.metaKey;
  for (const entry of table) {
    for (const k of entry.keys) {
      if (Boolean(k.afterTool) === afterTool && matches(k, ev, ctrl) && applies(k, state)) return k;
    }
  }
  return null;
}

const KEY_NAMES = {
  Delete: 'Del',
  Escape: 'Esc',
  ' ': 'Space',
  ArrowLeft: '←',
  ArrowUp: '↑',
  ArrowRight: '→',
  ArrowDown: '↓',
};

// A key as the list writes it: Ctrl+Shift+Z, Del, Shift+1.
export function keyText(k) {
  const name = k.code
    ? k.code.replace(/^Digit/, '')
    : (KEY_NAMES[k.key] ?? (k.key.length === 1 ? k.key.toUpperCase() : k.key));
  return `${k.ctrl ? 'Ctrl+' : ''}${k.shift ? 'Shift+' : ''}${name}`;
}

// The shortcut list: [group text key, [[keys as written, label text key], ...]] in the
// table's order.
export function shortcutGroups(table = KEY_TABLE) {
  const groups = [];
  for (const entry of table) {
    const shown = entry.keys
      .filter((k) => !k.hidden)
      .map(keyText)
      .join(entry.separator ?? ' / ');
    if (groups.at(-1)?.[0] !== entry.group) groups.push([entry.group, []]);
    groups.at(-1)[1].push([shown, entry.label]);
  }
  return groups;
}
