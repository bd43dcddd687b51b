// Entry point of the editor page: wires menus, toolbar, canvas input,
// keyboard shortcuts and panels to the editor state.
import {
  editor,
  subscribe,
  notify,
  undo,
  redo,
  setSelection,
  selectedEntities,
  setDocument,
  editEntities,
  removeEntities,
  setSelectedNode,
  toggleGrid,
  setGridStep,
  setSnap,
} from './model/editor.js';
import { VIEW_KEY_COMMANDS } from './tools/view_keys.js';
import { KEY_TABLE, keyFor } from './ui/keyboard_map.js';
import { showShortcuts } from './ui/shortcuts.js';
import {
  initCanvas,
  redrawAfter,
  requestDraw,
  fitSheet,
  fitDrawing,
  hitTest,
  setPreview,
  view,
} from './canvas/canvas.js';
import { setToolContext } from './tools/drawing_tools.js';
import {
  tool,
  lastCursor,
  setTool,
  updateHint,
  pickRange,
  cancelPick,
  holdSpace,
  initCanvasInput,
} from './tools/pointer_states.js';
import {
  renderProperties,
  renderLayers,
  initLayers,
  markActiveLayer,
} from './panels/properties_and_layers.js';
import {
  newDrawing,
  saveToProjects,
  saveAs,
  overwrite,
  importFile,
  exportDrawing,
  exitApp,
  about,
  freshDocument,
} from './files/file_commands.js';
import { openProject, openNamedProject } from './files/project_files.js';
import { initRecentFiles } from './files/recent_files.js';
import { copySelection, paste, initClipboard } from './files/clipboard.js';
import { toast, textDialog, resolveNotices, dropPassingNotices } from './ui/dialogs.js';
import { onServiceAnswer, SERVICE_UNREACHABLE } from './api.js';
import { t, applyTexts, setLanguage, language } from './i18n/i18n.js';
import { translateEntity, isEntityVisible, outlineAround } from './model/document.js';
import { regroup, withFollowers } from './model/transform.js';
import { ARRANGE_COMMANDS } from './panels/arrange.js';
import { TEXT_COMMANDS } from './panels/text_commands.js';
import { initDrop } from './files/import_flow.js';
import { deleteNode } from './tools/nodes.js';
import { startAutosave, offerRecovery, autosaveNow } from './files/autosave.js';
import { initTracePanel, buildTracePanel, openTraceWorkspace } from './trace/trace_panel.js';
import {
  initPerspectivePanel,
  buildPerspectivePanel,
  openPerspectiveWorkspace,
} from './trace/perspective_panel.js';
import { initPlugins, renderPluginMenu } from './panels/plugins.js';
import { anyWorkspaceOpen } from './ui/workspace.js';
import { openStartupFile } from './files/startup_file.js';
import { loadPreferences } from './preferences.js';
import {
  initLaserPrep,
  buildLaserPrepPanel,
  LASER_PREP_COMMANDS,
} from './panels/laser_prep_panel.js';
import { exportGcode } from './panels/gcode_export.js';
import { makeTestGrid } from './panels/test_grid_dialog.js';
import { ARC_COMMANDS } from './panels/arc_commands.js';
import { NEST_COMMANDS } from './panels/nest_dialog.js';
import { initLineWidths, toggleLineWidths } from './canvas/line_widths.js';

function updateTitle() {
  const name = editor.filename || t('msg.untitled');
  document.getElementById('file-name').textContent = name;
  document.getElementById('file-name').title = editor.currentPath ?? name;
  document.getElementById('dirty-mark').hidden = !editor.dirty;
  document.title = `${editor.dirty ? '• ' : ''}${name} — Quorlin`;
  for (const b of document.querySelectorAll('[data-cmd="undo"]'))
    b.disabled = editor.undoStack.length === 0;
  for (const b of document.querySelectorAll('[data-cmd="redo"]'))
    b.disabled = editor.redoStack.length === 0;
}

function deleteSelection() {
  if (!editor.selection.size) return;
  removeEntities(withFollowers(editor.doc.entities, selectedEntities()));
  setSelection([]);
}

function moveSelection(dx, dy) {
  if (!editor.selection.size) return;
  editEntities(withFollowers(editor.doc.entities, selectedEntities()), (list) => {
    for (const e of list) translateEntity(e, dx, dy);
  });
  notify('selection');
}

const COMMANDS = {
  new: newDrawing,
  open: openProject,
  save: saveToProjects,
  saveAs,
  overwrite,
  import: importFile,
  exportSvg: () => exportDrawing('svg', pickRange),
  exportDxf: () => exportDrawing('dxf', pickRange),
  exportGcode,
  testGrid: makeTestGrid,
  exit: exitApp,
  undo,
  redo,
  copy: copySelection,
  paste,
  delete: deleteSelection,
  selectAll: () => setSelection(editor.doc.entities),
  fitSheet,
  fitDrawing,
  grid: toggleGrid,
  lineWidths: toggleLineWidths,
  about,
  shortcuts: showShortcuts,
  ...ARRANGE_COMMANDS,
  ...TEXT_COMMANDS,
  traceImage: openTraceWorkspace,
  perspective: openPerspectiveWorkspace,
  ...LASER_PREP_COMMANDS,
  ...ARC_COMMANDS,
  ...NEST_COMMANDS,
  language: () => {
    setLanguage(language() === 'ja' ? 'en' : 'ja');
    dropPassingNotices();
    refreshTexts();
    buildTracePanel();
    buildPerspectivePanel();
    renderPluginMenu();
    buildLaserPrepPanel();
  },
};

const ARROWS = { ArrowLeft: [-1, 0], ArrowRight: [1, 0], ArrowUp: [0, -1], ArrowDown: [0, 1] };

// Delete takes the picked node of a polyline when there is one, else the selection.
function deletePicked() {
  const node = editor.selectedNode;
  if (
    node &&
    node.index != null &&
    editor.selection.size === 1 &&
    editor.selection.has(node.entity)
  ) {
    let removed = false;
    editEntities([node.entity], () => {
      removed = deleteNode(node.entity, node.index);
    });
    if (!removed) toast(t('nodes.keep'), 'error');
    setSelectedNode(null);
    notify('selection');
    return;
  }
  deleteSelection();
}

// Escape steps back: out of a range pick, out of the shape being drawn, out of the
// drawing tool, then the selection is cleared.
function cancelStep() {
  if (cancelPick()) return;
  if (tool?.active()) {
    tool.cancel();
    setPreview('');
    return;
  }
  if (tool) {
    setTool('select');
    return;
  }
  setSelection([]);
}

// What the keyboard map's keys run, by name, given the key press: the menus' commands
// and those of keys only.
const KEY_COMMANDS = {
  ...COMMANDS,
  ...VIEW_KEY_COMMANDS,
  deletePicked,
  cancel: cancelStep,
  nudge: (ev) =>
    moveSelection(
      ARROWS[ev.key][0] * (ev.shiftKey ? 10 : 1),
      ARROWS[ev.key][1] * (ev.shiftKey ? 10 : 1),
    ),
  holdPan: () => holdSpace(true),
  'tool.select': () => setTool('select'),
  'tool.line': () => setTool('line'),
  'tool.polyline': () => setTool('polyline'),
  'tool.rect': () => setTool('rect'),
  'tool.circle': () => setTool('circle'),
  'tool.ellipse': () => setTool('ellipse'),
  'tool.text': () => setTool('text'),
  'tool.dimLinear': () => setTool('dimLinear'),
  'tool.hatch': () => setTool('hatch'),
};

function refreshTexts() {
  applyTexts(document);
  updateHint();
  updateTitle();
  renderProperties();
  renderLayers();
}

function closeMenus() {
  for (const m of document.querySelectorAll('.menu.open')) m.classList.remove('open');
}

function initMenus() {
  for (const menu of document.querySelectorAll('.menu')) {
    const btn = menu.querySelector('.menu-button');
    btn.addEventListener('click', (ev) => {
      ev.stopPropagation();
      const wasOpen = menu.classList.contains('open');
      closeMenus();
      if (!wasOpen) menu.classList.add('open');
    });
    btn.addEventListener('mouseenter', () => {
      if (document.querySelector('.menu.open') && !menu.classList.contains('open')) {
        closeMenus();
        menu.classList.add('open');
      }
    });
  }
  document.addEventListener('click', (ev) => {
    const item = ev.target.closest('[data-cmd]');
    if (item && !item.disabled) {
      closeMenus();
      COMMANDS[item.dataset.cmd]?.();
      return;
    }
    if (!ev.target.closest('.menu')) closeMenus();
  });
  for (const b of document.querySelectorAll('#toolbar [data-tool]'))
    b.addEventListener('click', () => setTool(b.dataset.tool));
  document
    .getElementById('grid-step')
    .addEventListener('change', (ev) => setGridStep(Number(ev.target.value) || 0));
  const snapGrid = document.getElementById('snap-grid'),
    snapEnd = document.getElementById('snap-end');
  snapGrid.addEventListener('click', () => setSnap('grid', !editor.snapGrid));
  snapEnd.addEventListener('click', () => setSnap('end', !editor.snapEnd));
}

function isTyping(target) {
  return (
    target &&
    (target.tagName === 'INPUT' ||
      target.tagName === 'TEXTAREA' ||
      target.tagName === 'SELECT' ||
      target.isContentEditable)
  );
}

function initKeyboard() {
  const typed = document.getElementById('typed');
  typed.addEventListener('keydown', (ev) => {
    if (ev.key === 'Enter') {
      ev.preventDefault();
      ev.stopPropagation();
      if (!typed.value.trim()) return;
      if (tool?.typed?.(typed.value, lastCursor)) {
        typed.value = '';
        setPreview(tool.move(lastCursor, ev) ?? '');
        document.getElementById('canvas').focus();
      } else {
        toast(t('msg.badNumber'), 'error');
      }
    } else if (ev.key === 'Escape') {
      typed.value = '';
      document.getElementById('canvas').focus();
    }
  });

  // A key the map names with no command here would do nothing: the page does not start.
  const missing = KEY_TABLE.flatMap((entry) => entry.keys).filter((k) => !KEY_COMMANDS[k.command]);
  if (missing.length)
    throw new Error(`keys without a command: ${missing.map((k) => k.command).join(', ')}`);
  // A key runs what the keyboard map gives it; between the map's early and late keys,
  // the drawing tool's own keys and typed numbers have their say.
  const run = (key, ev) => {
    if (!key.keepDefault) ev.preventDefault();
    // Menu commands are called as the menus call them, without the key press.
    if (key.command in COMMANDS) COMMANDS[key.command]();
    else KEY_COMMANDS[key.command](ev);
  };
  document.addEventListener('keydown', (ev) => {
    if (document.querySelector('.modal-backdrop') || anyWorkspaceOpen()) return;
    if (ev.key === 'Escape' && document.querySelector('.menu.open')) {
      closeMenus();
      return;
    }
    const state = {
      typing: isTyping(ev.target),
      idle: !tool,
      still: !tool?.active(),
      selected: editor.selection.size > 0,
    };
    const early = keyFor(ev, state);
    if (early) {
      run(early, ev);
      return;
    }
    if (state.typing || ev.ctrlKey || ev.metaKey) return;
    if (tool?.key?.(ev)) {
      ev.preventDefault();
      setPreview(tool.move(lastCursor, ev) ?? '');
      return;
    }
    if (tool?.active() && /^[0-9.\-]$/.test(ev.key)) {
      ev.preventDefault();
      typed.focus();
      typed.value = ev.key;
      return;
    }
    const late = keyFor(ev, state, { afterTool: true });
    if (late) run(late, ev);
  });
  document.addEventListener('keyup', (ev) => {
    if (ev.key === ' ') holdSpace(false);
  });
}

async function init() {
  // The language and the recent files come from the service before the page is built.
  await loadPreferences();
  setDocument(freshDocument());
  initCanvas();
  initLineWidths();
  initMenus();
  initCanvasInput();
  initDrop(document.getElementById('canvas-wrap'));
  initKeyboard();
  initLayers();
  initTracePanel();
  initPerspectivePanel();
  initPlugins();
  initLaserPrep();
  initRecentFiles(openNamedProject);
  initClipboard();
  setToolContext({
    toast,
    askText: textDialog,
    hitTest,
    outlineAt: (p) =>
      outlineAround(
        editor.doc.entities.filter((e) => isEntityVisible(editor.doc, e)),
        p,
      ),
  });
  subscribe((what) => {
    if (what === 'doc') {
      redrawAfter(editor.lastChange);
      renderProperties();
      if (editor.lastChange.whole) renderLayers();
      updateTitle();
    }
    if (what === 'selection') {
      requestDraw();
      renderProperties();
    }
    if (what === 'file') updateTitle();
    if (what === 'layers') markActiveLayer();
    if (what === 'node') {
      requestDraw();
      renderProperties();
    }
    if (what === 'grid') {
      document.querySelector('[data-cmd="grid"]').classList.toggle('checked', editor.showGrid);
      requestDraw();
    }
    if (what === 'snap') {
      document.getElementById('snap-grid').classList.toggle('active', editor.snapGrid);
      document.getElementById('snap-end').classList.toggle('active', editor.snapEnd);
    }
  });
  window.addEventListener('beforeunload', (ev) => {
    if (editor.dirty) {
      ev.preventDefault();
      ev.returnValue = '';
    }
  });
  refreshTexts();
  setTool('select');
  requestAnimationFrame(() => fitSheet());
  startAutosave();
  onServiceAnswer(() => resolveNotices(SERVICE_UNREACHABLE));
  // A file named on the command line opens once the offer of a recovery copy is answered.
  offerRecovery().then(openStartupFile);
  // Read access for diagnostics and the end-to-end tests; they change the drawing only
  // through the store's named writes.
  window.quorlin = { editor, view, autosaveNow, removeEntities };
}

init();
