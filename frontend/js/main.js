// Entry point of the editor page: wires menus, toolbar, canvas input,
// keyboard shortcuts and panels to the editor state.
import { editor, subscribe, notify, undo, redo, setSelection, selectedEntities, setDocument, editEntities, removeEntities } from './model/editor.js';
import { viewKeyCommand } from './tools/view_keys.js';
import { showShortcuts } from './ui/shortcuts.js';
import { initCanvas, redrawAfter, requestDraw, fitSheet, fitDrawing, hitTest, setPreview, view } from './canvas/canvas.js';
import { setToolContext } from './tools/drawing_tools.js';
import { tool, lastCursor, setTool, updateHint, pickRange, cancelPick, holdSpace, initCanvasInput } from './tools/pointer_states.js';
import { renderProperties, renderLayers, initLayers, markActiveLayer } from './panels/properties_and_layers.js';
import { newDrawing, saveToProjects, saveAs, overwrite, importFile, exportDrawing, exitApp, about, freshDocument } from './files/file_commands.js';
import { openProject, openNamedProject } from './files/project_files.js';
import { initRecentFiles } from './files/recent_files.js';
import { copySelection, paste, initClipboard } from './files/clipboard.js';
import { toast, textDialog } from './ui/dialogs.js';
import { t, applyTexts, setLanguage, language } from './i18n/i18n.js';
import { translateEntity, isEntityVisible, outlineAround } from './model/document.js';
import { regroup } from './model/transform.js';
import { ARRANGE_COMMANDS } from './panels/arrange.js';
import { initDrop } from './files/import_flow.js';
import { deleteNode } from './tools/nodes.js';
import { startAutosave, offerRecovery, autosaveNow } from './files/autosave.js';
import { initTracePanel, buildTracePanel, openTraceWorkspace } from './trace/trace_panel.js';
import { initPerspectivePanel, buildPerspectivePanel, openPerspectiveWorkspace } from './trace/perspective_panel.js';
import { initPlugins, renderPluginMenu } from './panels/plugins.js';
import { anyWorkspaceOpen } from './ui/workspace.js';
import { openStartupFile } from './files/startup_file.js';
import { loadPreferences } from './preferences.js';
import { initLaserPrep, buildLaserPrepPanel, LASER_PREP_COMMANDS } from './panels/laser_prep_panel.js';

const TOOL_KEYS = { v: 'select', l: 'line', p: 'polyline', r: 'rect', c: 'circle', e: 'ellipse', t: 'text', d: 'dimLinear', h: 'hatch' };

function updateTitle() {
  const name = editor.filename || t('msg.untitled');
  document.getElementById('file-name').textContent = name;
  document.getElementById('file-name').title = editor.currentPath ?? name;
  document.getElementById('dirty-mark').hidden = !editor.dirty;
  document.title = `${editor.dirty ? '• ' : ''}${name} — Quorlin`;
  for (const b of document.querySelectorAll('[data-cmd="undo"]')) b.disabled = editor.undoStack.length === 0;
  for (const b of document.querySelectorAll('[data-cmd="redo"]')) b.disabled = editor.redoStack.length === 0;
}

function deleteSelection() {
  if (!editor.selection.size) return;
  removeEntities(editor.selection);
  setSelection([]);
}

function moveSelection(dx, dy) {
  if (!editor.selection.size) return;
  editEntities(selectedEntities(), (list) => { for (const e of list) translateEntity(e, dx, dy); });
  notify('selection');
}

const COMMANDS = {
  new: newDrawing, open: openProject, save: saveToProjects, saveAs, overwrite, import: importFile,
  exportSvg: () => exportDrawing('svg', pickRange), exportDxf: () => exportDrawing('dxf', pickRange), exit: exitApp,
  undo, redo, copy: copySelection, paste, delete: deleteSelection,
  selectAll: () => setSelection(editor.doc.entities),
  fitSheet, fitDrawing,
  grid: () => { editor.showGrid = !editor.showGrid; document.querySelector('[data-cmd="grid"]').classList.toggle('checked', editor.showGrid); requestDraw(); },
  about,
  shortcuts: showShortcuts,
  ...ARRANGE_COMMANDS,
  traceImage: openTraceWorkspace,
  perspective: openPerspectiveWorkspace,
  ...LASER_PREP_COMMANDS,
  language: () => {
    setLanguage(language() === 'ja' ? 'en' : 'ja');
    refreshTexts();
    buildTracePanel();
    buildPerspectivePanel();
    renderPluginMenu();
    buildLaserPrepPanel();
  },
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
      if (document.querySelector('.menu.open') && !menu.classList.contains('open')) { closeMenus(); menu.classList.add('open'); }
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
  for (const b of document.querySelectorAll('#toolbar [data-tool]')) b.addEventListener('click', () => setTool(b.dataset.tool));
  document.getElementById('grid-step').addEventListener('change', (ev) => {
    editor.gridStepMm = Number(ev.target.value) || 0;
    requestDraw();
  });
  const snapGrid = document.getElementById('snap-grid'), snapEnd = document.getElementById('snap-end');
  snapGrid.addEventListener('click', () => { editor.snapGrid = !editor.snapGrid; snapGrid.classList.toggle('active', editor.snapGrid); });
  snapEnd.addEventListener('click', () => { editor.snapEnd = !editor.snapEnd; snapEnd.classList.toggle('active', editor.snapEnd); });
}

function isTyping(target) {
  return target && (target.tagName === 'INPUT' || target.tagName === 'TEXTAREA' || target.tagName === 'SELECT' || target.isContentEditable);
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

  document.addEventListener('keydown', (ev) => {
    if (document.querySelector('.modal-backdrop') || anyWorkspaceOpen()) return;
    if (ev.key === 'Escape' && document.querySelector('.menu.open')) { closeMenus(); return; }
    if (ev.key === ' ' && !isTyping(ev.target)) { holdSpace(true); ev.preventDefault(); return; }
    const ctrl = ev.ctrlKey || ev.metaKey;
    const k = ev.key.toLowerCase();
    if (ctrl && k === 's') { ev.preventDefault(); overwrite(); return; }
    if (ctrl && k === 'o') { ev.preventDefault(); openProject(); return; }
    if (ctrl && k === 'n') { ev.preventDefault(); newDrawing(); return; }
    if (isTyping(ev.target)) return;
    if (ctrl && k === 'z' && !ev.shiftKey) { ev.preventDefault(); undo(); return; }
    if (ctrl && (k === 'y' || (k === 'z' && ev.shiftKey))) { ev.preventDefault(); redo(); return; }
    if (ctrl && k === 'c') { ev.preventDefault(); copySelection(); return; }
    if (ctrl && k === 'v') { ev.preventDefault(); paste(); return; }
    if (ctrl && k === 'a') { ev.preventDefault(); setSelection(editor.doc.entities); return; }
    if (ctrl && k === 'g') { ev.preventDefault(); (ev.shiftKey ? ARRANGE_COMMANDS.ungroup : ARRANGE_COMMANDS.group)(); return; }
    if (ctrl && (ev.key === ']' || ev.key === '[')) { ev.preventDefault(); ARRANGE_COMMANDS[ev.key === ']' ? 'toFront' : 'toBack'](); return; }
    if (ev.key === 'F1' || (ev.key === '?' && !ctrl && !tool?.active())) { ev.preventDefault(); showShortcuts(); return; }
    const viewCommand = viewKeyCommand(ev, ctrl);
    if (viewCommand && (ctrl || !tool?.active())) { ev.preventDefault(); viewCommand(); return; }
    if (ctrl) return;
    if (ev.key === 'Escape') {
      if (cancelPick()) return;
      if (tool?.active()) { tool.cancel(); setPreview(''); return; }
      if (tool) { setTool('select'); return; }
      setSelection([]);
      return;
    }
    if (tool?.key?.(ev)) { ev.preventDefault(); setPreview(tool.move(lastCursor, ev) ?? ''); return; }
    if (tool?.active() && /^[0-9.\-]$/.test(ev.key)) {
      ev.preventDefault();
      typed.focus();
      typed.value = ev.key;
      return;
    }
    if (ev.key === 'Delete' || ev.key === 'Backspace') {
      ev.preventDefault();
      const node = editor.selectedNode;
      if (node && editor.selection.size === 1 && editor.selection.has(node.entity)) {
        let removed = false;
        editEntities([node.entity], () => { removed = deleteNode(node.entity, node.index); });
        if (!removed) toast(t('nodes.keep'), 'error');
        editor.selectedNode = null;
        notify('selection');
        return;
      }
      deleteSelection();
      return;
    }
    const arrows = { ArrowLeft: [-1, 0], ArrowRight: [1, 0], ArrowUp: [0, -1], ArrowDown: [0, 1] };
    if (arrows[ev.key]) {
      ev.preventDefault();
      const step = ev.shiftKey ? 10 : 1;
      moveSelection(arrows[ev.key][0] * step, arrows[ev.key][1] * step);
      return;
    }
    if (ev.shiftKey && !tool && (k === 'h' || k === 'v') && editor.selection.size) { ARRANGE_COMMANDS[k === 'h' ? 'flipH' : 'flipV'](); return; }
    if (!ev.altKey && TOOL_KEYS[k] && !tool?.active()) setTool(TOOL_KEYS[k]);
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
    toast, askText: textDialog, hitTest,
    outlineAt: (p) => outlineAround(editor.doc.entities.filter((e) => isEntityVisible(editor.doc, e)), p),
  });
  subscribe((what) => {
    if (what === 'doc') { redrawAfter(editor.lastChange); renderProperties(); if (editor.lastChange.whole) renderLayers(); updateTitle(); }
    if (what === 'selection') { requestDraw(); renderProperties(); }
    if (what === 'file') updateTitle();
    if (what === 'layers') markActiveLayer();
  });
  window.addEventListener('beforeunload', (ev) => {
    if (editor.dirty) { ev.preventDefault(); ev.returnValue = ''; }
  });
  refreshTexts();
  setTool('select');
  requestAnimationFrame(() => fitSheet());
  startAutosave();
  // A file named on the command line opens once the offer of a recovery copy is answered.
  offerRecovery().then(openStartupFile);
  // Read access for diagnostics and the end-to-end tests.
  window.quorlin = { editor, view, autosaveNow };
}

init();
