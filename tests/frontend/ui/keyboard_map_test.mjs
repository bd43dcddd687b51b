// The keyboard map: the key handler and the shortcut list read one table, so each key
// in it runs a command the page has, shows in the list as before, and no two keys claim
// the same press in the same context.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import path from 'node:path';
import {
  KEY_TABLE,
  tableKeys,
  keyFor,
  keyText,
  shortcutGroups,
} from '../../../frontend/js/ui/keyboard_map.js';
import { shortcutListMarkup } from '../../../frontend/js/ui/shortcuts.js';
import { ARRANGE_COMMANDS } from '../../../frontend/js/panels/arrange.js';
import { LASER_PREP_COMMANDS } from '../../../frontend/js/panels/laser_prep_panel.js';
import { ARC_COMMANDS } from '../../../frontend/js/panels/arc_commands.js';
import { TEXT_COMMANDS } from '../../../frontend/js/panels/text_commands.js';
import { NEST_COMMANDS } from '../../../frontend/js/panels/nest_dialog.js';
import { t } from '../../../frontend/js/i18n/i18n.js';

const js = path.resolve(import.meta.dirname, '../../../frontend/js');

// The keys of an object literal `const NAME = { ... };` in a source, spreads as '...X'.
function literalKeys(text, name) {
  const start = text.indexOf(`const ${name} = {`);
  assert.ok(start >= 0, `${name} in the source`);
  let depth = 0,
    part = '',
    i = text.indexOf('{', start) + 1;
  const parts = [];
  for (; depth >= 0; i++) {
    const c = text[i];
    if ('([{'.includes(c)) depth += 1;
    if (')]}'.includes(c)) depth -= 1;
    if (depth < 0 || (depth === 0 && c === ',')) {
      parts.push(part.trim());
      part = '';
    } else part += c;
  }
  return parts
    .filter(Boolean)
    .map((p) => p.replace(/\/\/.*\n/g, '').trim())
    .map((p) => (p.startsWith('...') ? p : p.match(/^'?([\w.]+)'?/)[1]));
}

// Every command the page's key handler can run, read from the page's sources.
function pageCommands() {
  const main = readFileSync(path.join(js, 'main.js'), 'utf8');
  const view = readFileSync(path.join(js, 'tools/view_keys.js'), 'utf8');
  const spreads = {
    ARRANGE_COMMANDS: Object.keys(ARRANGE_COMMANDS),
    LASER_PREP_COMMANDS: Object.keys(LASER_PREP_COMMANDS),
    ARC_COMMANDS: Object.keys(ARC_COMMANDS),
    TEXT_COMMANDS: Object.keys(TEXT_COMMANDS),
    NEST_COMMANDS: Object.keys(NEST_COMMANDS),
    VIEW_KEY_COMMANDS: literalKeys(view, 'VIEW_KEY_COMMANDS'),
  };
  const names = new Set();
  const add = (keys) => {
    for (const k of keys) {
      if (!k.startsWith('...')) {
        names.add(k);
        continue;
      }
      const spread = k.slice(3);
      if (spread === 'COMMANDS') add(literalKeys(main, 'COMMANDS'));
      else {
        assert.ok(spreads[spread], `known spread ${spread}`);
        add(spreads[spread]);
      }
    }
  };
  add(literalKeys(main, 'KEY_COMMANDS'));
  return names;
}

test('every key runs a command the page has', () => {
  const commands = pageCommands();
  assert.ok(
    commands.has('undo') &&
      commands.has('group') &&
      commands.has('tool.line') &&
      commands.has('zoomIn'),
  );
  for (const k of tableKeys())
    assert.ok(commands.has(k.command), `${keyText(k)} runs ${k.command}`);
});

// The list as the user has always seen it.
const LIST = [
  [
    'keys.file',
    [
      ['Ctrl+N', 'keys.new'],
      ['Ctrl+O', 'keys.open'],
      ['Ctrl+S', 'keys.save'],
    ],
  ],
  [
    'keys.edit',
    [
      ['Ctrl+Z', 'keys.undo'],
      ['Ctrl+Y / Ctrl+Shift+Z', 'keys.redo'],
      ['Ctrl+C', 'keys.copy'],
      ['Ctrl+V', 'keys.paste'],
      ['Del', 'keys.delete'],
      ['Ctrl+A', 'keys.selectAll'],
      ['Ctrl+G / Ctrl+Shift+G', 'keys.group'],
      ['Ctrl+] / Ctrl+[', 'keys.order'],
      ['← ↑ → ↓', 'keys.nudge'],
      ['Shift+H / Shift+V', 'keys.flip'],
      ['Esc', 'keys.cancel'],
    ],
  ],
  [
    'keys.view',
    [
      ['+ / Ctrl+=', 'keys.zoomIn'],
      ['- / Ctrl+-', 'keys.zoomOut'],
      ['0', 'keys.fitSheet'],
      ['Shift+1', 'keys.fitDrawing'],
      ['Space', 'keys.pan'],
      ['F1 / ?', 'keys.help'],
    ],
  ],
  [
    'keys.tools',
    [
      ['V', 'keys.select'],
      ['L', 'keys.line'],
      ['P', 'keys.polyline'],
      ['R', 'keys.rect'],
      ['C', 'keys.circle'],
      ['E', 'keys.ellipse'],
      ['T', 'keys.text'],
      ['D', 'keys.dimension'],
      ['H', 'keys.hatch'],
    ],
  ],
];

test('the shortcut list is made from the table, row for row as before', () => {
  assert.deepEqual(shortcutGroups(), LIST);
  const markup = shortcutListMarkup();
  let from = 0;
  for (const entry of KEY_TABLE) {
    const shown = entry.keys
      .filter((k) => !k.hidden)
      .map(keyText)
      .join(entry.separator ?? ' / ');
    const row = `<tr><td><kbd>${shown.replace(/&/g, '&amp;').replace(/</g, '&lt;').replace(/>/g, '&gt;')}</kbd></td><td>${t(entry.label)}</td></tr>`;
    const at = markup.indexOf(row, from);
    assert.ok(at >= 0, `${entry.label} listed in order`);
    assert.notEqual(t(entry.label), entry.label, `${entry.label} has a text`);
    from = at + row.length;
  }
});

// The presses a key stands for: [key identity, ctrl, shift, alt] for each modifier it allows.
function presses(k) {
  const either = (v) => (v === undefined ? [false, true] : [v]);
  const out = [];
  for (const c of either(k.ctrl))
    for (const s of either(k.shift))
      for (const a of either(k.alt))
        out.push([k.code ? `code ${k.code}` : `key ${k.key.toLowerCase()}`, c, s, a].join(' '));
  return out;
}

// Pairs of keys claiming one press in one context: the same side of the tool's own keys
// and the same conditions.
function clashes(table) {
  const claimed = new Map();
  const found = [];
  for (const k of tableKeys(table)) {
    const context = `${k.afterTool ? 'after' : 'before'} ${[...(k.when ?? [])].sort().join(',')}`;
    for (const p of presses(k)) {
      const id = `${p} | ${context}`;
      if (claimed.has(id)) found.push(`${keyText(k)}: ${claimed.get(id)} and ${k.label}`);
      else claimed.set(id, k.label);
    }
  }
  return found;
}

test('no two keys claim the same press in the same context', () => {
  assert.deepEqual(clashes(KEY_TABLE), []);
  const doubled = [
    [
      'a second Ctrl+Z',
      {
        group: 'keys.edit',
        label: 'keys.extra',
        keys: [{ key: 'Z', ctrl: true, command: 'undo' }],
      },
    ],
    [
      'a letter taken by a tool',
      {
        group: 'keys.tools',
        label: 'keys.extra',
        keys: [
          { key: 'l', ctrl: false, alt: false, command: 'x', when: ['still'], afterTool: true },
        ],
      },
    ],
    [
      'Delete with any modifier',
      {
        group: 'keys.edit',
        label: 'keys.extra',
        keys: [{ key: 'Delete', command: 'x', afterTool: true }],
      },
    ],
  ];
  for (const [name, entry] of doubled)
    assert.equal(clashes([...KEY_TABLE, entry]).length > 0, true, name);
  // The same letter in another context is no clash: Shift+H flips a selection when no tool is chosen.
  assert.deepEqual(
    clashes([
      ...KEY_TABLE,
      {
        group: 'keys.view',
        label: 'keys.extra',
        keys: [{ key: 'h', shift: true, command: 'x', when: ['inText'] }],
      },
    ]),
    [],
  );
});

const press = (key, mods = {}) => ({
  key,
  code: mods.code ?? '',
  ctrlKey: !!mods.ctrl,
  metaKey: !!mods.meta,
  shiftKey: !!mods.shift,
  altKey: !!mods.alt,
});
const canvas = { typing: false, idle: true, still: true, selected: false };
const drawing = { typing: false, idle: false, still: false, selected: false };
const selecting = { ...canvas, selected: true };

// [what, event, state, early command, late command]
const dispatch = [
  [
    'Ctrl+S while typing',
    press('s', { ctrl: true }),
    { ...canvas, typing: true },
    'overwrite',
    null,
  ],
  ['Ctrl+Shift+S', press('S', { ctrl: true, shift: true }), canvas, 'overwrite', null],
  ['Cmd+O', press('o', { meta: true }), canvas, 'open', null],
  ['Ctrl+Z while typing', press('z', { ctrl: true }), { ...canvas, typing: true }, null, null],
  ['Ctrl+Z', press('z', { ctrl: true }), canvas, 'undo', null],
  ['Ctrl+Shift+Z', press('Z', { ctrl: true, shift: true }), canvas, 'redo', null],
  ['Ctrl+Shift+G', press('G', { ctrl: true, shift: true }), canvas, 'ungroup', null],
  ['Ctrl+[', press('[', { ctrl: true }), canvas, 'toBack', null],
  ['F1 with Ctrl', press('F1', { ctrl: true }), drawing, 'shortcuts', null],
  ['? while drawing', press('?', { shift: true }), drawing, null, null],
  ['? selecting', press('?', { shift: true }), canvas, 'shortcuts', null],
  ['Space while drawing', press(' '), drawing, 'holdPan', null],
  ['Space while typing', press(' '), { ...canvas, typing: true }, null, null],
  ['+ (Shift+=)', press('+', { shift: true }), canvas, 'zoomIn', null],
  ['Shift+= is no zoom', press('=', { shift: true }), canvas, null, null],
  ['- while drawing goes to the typed number', press('-'), drawing, null, null],
  ['Ctrl+- while drawing', press('-', { ctrl: true }), drawing, 'zoomOut', null],
  ['Alt+0', press('0', { alt: true }), canvas, null, null],
  ['Shift+1 by its place', press('!', { shift: true, code: 'Digit1' }), canvas, 'fitDrawing', null],
  ['Escape', press('Escape'), drawing, 'cancel', null],
  ['Backspace', press('Backspace'), selecting, null, 'deletePicked'],
  ['Shift+arrow', press('ArrowUp', { shift: true }), selecting, null, 'nudge'],
  ['Shift+H with a selection', press('H', { shift: true }), selecting, null, 'flipH'],
  ['Shift+H with nothing selected', press('H', { shift: true }), canvas, null, 'tool.hatch'],
  [
    'Shift+V with a tool chosen',
    press('V', { shift: true }),
    { ...selecting, idle: false },
    null,
    'tool.select',
  ],
  ['L while drawing', press('l'), drawing, null, null],
  ['Alt+L', press('l', { alt: true }), canvas, null, null],
  ['L', press('l'), canvas, null, 'tool.line'],
];

test('a press finds the key it stands for, before or after the tool has its say', () => {
  for (const [what, ev, state, early, late] of dispatch) {
    assert.equal(keyFor(ev, state)?.command ?? null, early, `${what}: early`);
    assert.equal(keyFor(ev, state, { afterTool: true })?.command ?? null, late, `${what}: late`);
  }
});
