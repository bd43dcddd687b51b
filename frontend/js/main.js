// Entry point of the editor page: wires menus, toolbar, canvas input,
// keyboard shortcuts and panels to the editor state.
import { editor, subscribe, notify, change, undo, redo, beginChange, commit, setSelection, selectedEntities, setDocument } from './editor.js';
import { viewKeyCommand } from './view_keys.js';
import { showShortcuts } from './shortcuts.js';
import { openContextMenu, SELECTION_COMMANDS, DRAWING_COMMANDS } from './context_menu.js';
import { initCanvas, forgetGeometry, redrawEntities, redrawAfter, requestDraw, setCursor, toWorld, zoomAt, panBy, fitSheet, fitDrawing, hitTest, snap, setPreview, setOverlay, snapMarker, view, pxToMm, shownSelectionBox } from './canvas.js';
import { makeTool, setToolContext } from './tools.js';
import { renderProperties, renderLayers, initLayers, markActiveLayer } from './panels.js';
import { newDrawing, saveToProjects, saveAs, overwrite, importFile, exportDrawing, exitApp, about, freshDocument } from './files.js';
import { openProject, openNamedProject } from './project_files.js';
import { initRecentFiles } from './recent_files.js';
import { copySelection, paste, initClipboard } from './clipboard.js';
import { toast, textDialog } from './dialogs.js';
import { t, applyTexts, setLanguage, language } from './i18n.js';
import { translateEntity, entityBounds, isEntityEditable, isEntityVisible, outlineAround, boundsOf } from './document.js';
import { transformedEntity, handleScale, dragAngle, rotationAbout, withGroups } from './transform.js';
import { boxHandleAt, handleCursor } from './selection_box.js';
import { ARRANGE_COMMANDS } from './arrange.js';
import { initDrop } from './import_flow.js';
import { editTextInPlace } from './text_edit.js';
import { segmentAt, insertNode, deleteNode } from './nodes.js';
import { startAutosave, offerRecovery, autosaveNow } from './autosave.js';
import { rectContains } from './geometry.js';
import { gripAt } from './grips.js';
import { entityMarkup } from './render.js';
import './i18n_image.js';
import { initTracePanel, buildTracePanel, openTraceWorkspace } from './trace_panel.js';
import { initPerspectivePanel, buildPerspectivePanel, openPerspectiveWorkspace } from './perspective_panel.js';
import { initPlugins, renderPluginMenu } from './plugins.js';
import { anyWorkspaceOpen } from './workspace.js';
import { openStartupFile } from './startup_file.js';
import { initLaserCheck, buildLaserPanel, LASER_COMMANDS } from './laser_check.js';

let tool = null;
let spaceHeld = false;
let drag = null; // {kind: 'pan'|'move'|'grip'|'scale'|'rotate'|'box'|'pick', ...}
let lastCursor = [0, 0];
let pickCallback = null;

const TOOL_KEYS = { v: 'select', l: 'line', p: 'polyline', r: 'rect', c: 'circle', e: 'ellipse', t: 'text', d: 'dimLinear', h: 'hatch' };

function setTool(name) {
  tool?.cancel();
  editor.tool = name;
  tool = name === 'select' ? null : makeTool(name);
  setPreview('');
  setOverlay('');
  for (const b of document.querySelectorAll('#toolbar [data-tool]')) b.classList.toggle('active', b.dataset.tool === name);
  document.getElementById('canvas').dataset.tool = name;
  updateHint();
  requestDraw();
}

function updateHint() {
  const key = pickCallback ? 'hint.pickRange' : `hint.${editor.tool}`;
  document.getElementById('status-hint').textContent = t(key);
}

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
  change((doc) => { doc.entities = doc.entities.filter((e) => !editor.selection.has(e)); });
  setSelection([]);
}

function moveSelection(dx, dy) {
  if (!editor.selection.size) return;
  change(() => { for (const e of selectedEntities()) translateEntity(e, dx, dy); });
  notify('selection');
}

function pickRange(callback) {
  pickCallback = callback;
  setTool('select');
  updateHint();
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
  ...LASER_COMMANDS,
  language: () => {
    setLanguage(language() === 'ja' ? 'en' : 'ja');
    refreshTexts();
    buildTracePanel();
    buildPerspectivePanel();
    renderPluginMenu();
    buildLaserPanel();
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

function boxMarkup(a, b, crossing) {
  const x = Math.min(a[0], b[0]), y = Math.min(a[1], b[1]);
  return `<rect x="${x}" y="${y}" width="${Math.abs(b[0] - a[0])}" height="${Math.abs(b[1] - a[1])}" fill="${crossing ? 'rgba(249,115,22,0.08)' : 'rgba(37,99,235,0.08)'}" stroke="${crossing ? '#f97316' : '#2563eb'}" stroke-width="${1 / view.s}" stroke-dasharray="${4 / view.s} ${3 / view.s}" />`;
}

function initCanvasInput() {
  const svg = document.getElementById('canvas');
  svg.addEventListener('contextmenu', (ev) => {
    ev.preventDefault();
    if (tool?.active()) return;
    // A right click on an entity outside the selection selects it first, as a left click would.
    const hit = hitTest(toWorld(ev.clientX, ev.clientY));
    if (hit && !editor.selection.has(hit)) setSelection([hit]);
    openContextMenu(ev.clientX, ev.clientY, editor.selection.size ? SELECTION_COMMANDS : DRAWING_COMMANDS);
  });
  svg.addEventListener('wheel', (ev) => {
    ev.preventDefault();
    const delta = ev.deltaMode === 1 ? ev.deltaY * 33 : ev.deltaY;
    zoomAt(ev.clientX, ev.clientY, Math.exp(-delta * 0.0015));
  }, { passive: false });

  svg.addEventListener('pointerdown', (ev) => {
    svg.focus();
    const raw = toWorld(ev.clientX, ev.clientY);
    if (ev.button === 1 || (ev.button === 0 && spaceHeld)) {
      ev.preventDefault();
      drag = { kind: 'pan', x: ev.clientX, y: ev.clientY };
      svg.setPointerCapture(ev.pointerId);
      svg.classList.add('panning');
      return;
    }
    if (ev.button !== 0) return;
    if (pickCallback) {
      const s = snap(raw).pt;
      drag = { kind: 'pick', start: s, end: s };
      svg.setPointerCapture(ev.pointerId);
      return;
    }
    if (tool) {
      tool.down(snap(raw).pt, ev, raw);
      setPreview('');
      return;
    }
    const only = editor.selection.size === 1 ? [...editor.selection][0] : null;
    // A polyline's own nodes come first (node editing), then the transform box's handles,
    // which scale or turn the whole selection, then the other grips.
    const node = only && !ev.shiftKey ? gripAt(only, raw, pxToMm(7)) : null;
    if (node && node.index != null) {
      editor.selectedNode = { entity: only, index: node.index };
      drag = { kind: 'grip', entity: only, grip: node, before: beginChange(), original: JSON.parse(JSON.stringify(only)), moved: false };
      svg.setPointerCapture(ev.pointerId);
      requestDraw(true);
      return;
    }
    editor.selectedNode = null;
    const handle = editor.selection.size ? boxHandleAt(boundsOf(selectedEntities()), raw, view.s) : null;
    if (handle) {
      const list = selectedEntities();
      drag = {
        kind: handle === 'rotate' ? 'rotate' : 'scale', handle, box: boundsOf(list), start: raw, before: beginChange(), moved: false,
        originals: list.map((e) => [e, JSON.parse(JSON.stringify(e))]), exclude: new Set(list),
      };
      svg.setPointerCapture(ev.pointerId);
      return;
    }
    const grip = only && !ev.shiftKey ? gripAt(only, raw, pxToMm(7)) : null;
    if (grip) {
      drag = { kind: 'grip', entity: only, grip, before: beginChange(), original: JSON.parse(JSON.stringify(only)), moved: false };
      svg.setPointerCapture(ev.pointerId);
      return;
    }
    const hit = hitTest(raw);
    if (hit) {
      // Members of a group are picked together.
      const picked = withGroups(editor.doc.entities, [hit]);
      if (ev.shiftKey) {
        const next = new Set(editor.selection);
        const drop = next.has(hit);
        for (const e of picked) if (drop) next.delete(e); else next.add(e);
        setSelection([...next]);
        return;
      }
      if (!editor.selection.has(hit)) setSelection(picked);
      const list = selectedEntities();
      drag = {
        kind: 'move', grab: snap(raw, { exclude: hit }).pt, before: beginChange(), moved: false,
        originals: list.map((e) => [e, JSON.parse(JSON.stringify(e))]),
        x: ev.clientX, y: ev.clientY,
      };
    } else {
      drag = { kind: 'box', start: raw, end: raw, add: ev.shiftKey };
    }
    svg.setPointerCapture(ev.pointerId);
  });

  svg.addEventListener('pointermove', (ev) => {
    const raw = toWorld(ev.clientX, ev.clientY);
    const snapped = snap(raw, drag?.kind === 'move' ? { exclude: drag.originals[0]?.[0] } : {});
    lastCursor = snapped.pt;
    setCursor(snapped.pt);
    document.getElementById('status-pos').textContent = `X ${snapped.pt[0].toFixed(2)}  Y ${snapped.pt[1].toFixed(2)} mm`;
    if (!drag) {
      if (tool || pickCallback) {
        setPreview(tool ? tool.move(snapped.pt, ev) : '');
        setOverlay(snapMarker(snapped));
      } else {
        // Show what a click would pick.
        const hover = hitTest(raw);
        svg.classList.toggle('over-entity', !!hover);
        const handle = boxHandleAt(shownSelectionBox(), raw, view.s);
        svg.style.cursor = handleCursor(handle);
        setOverlay(hover && !editor.selection.has(hover) ? `<g class="hover">${entityMarkup(hover, 0, 'hover_clip')}</g>` : '');
      }
      return;
    }
    if (drag.kind === 'pan') {
      panBy(ev.clientX - drag.x, ev.clientY - drag.y);
      drag.x = ev.clientX;
      drag.y = ev.clientY;
    } else if (drag.kind === 'move') {
      if (!drag.moved && Math.hypot(ev.clientX - drag.x, ev.clientY - drag.y) < 3) return;
      drag.moved = true;
      const dx = snapped.pt[0] - drag.grab[0], dy = snapped.pt[1] - drag.grab[1];
      for (const [e, orig] of drag.originals) {
        for (const k of Object.keys(e)) delete e[k];
        Object.assign(e, JSON.parse(JSON.stringify(orig)));
        translateEntity(e, dx, dy);
      }
      setOverlay(snapMarker(snapped));
      redrawEntities(drag.originals.map(([e]) => e));
    } else if (drag.kind === 'grip') {
      const e = drag.entity;
      for (const k of Object.keys(e)) delete e[k];
      Object.assign(e, JSON.parse(JSON.stringify(drag.original)));
      drag.grip.apply(e, snap(raw, { exclude: e }).pt);
      drag.moved = true;
      setOverlay(snapMarker(snap(raw, { exclude: e })));
      redrawEntities([e]);
    } else if (drag.kind === 'scale' || drag.kind === 'rotate') {
      let m;
      let overlay = '';
      if (drag.kind === 'scale') {
        // Snapping applies to the dragged handle.
        const s = snap(raw, { exclude: drag.exclude });
        m = handleScale(drag.box, drag.handle, s.pt, { keepAspect: ev.shiftKey, fromCentre: ev.altKey });
        overlay = snapMarker(s);
      } else {
        m = rotationAbout(drag.box, dragAngle(drag.box, drag.start, raw, ev.shiftKey ? 15 : 0));
      }
      for (const [e, orig] of drag.originals) {
        const next = transformedEntity(orig, m);
        for (const k of Object.keys(e)) delete e[k];
        Object.assign(e, next);
      }
      drag.moved = true;
      const b = boundsOf(drag.originals.map(([e]) => e));
      if (b) document.getElementById('status-pos').textContent = `W ${(b.x2 - b.x1).toFixed(2)}  H ${(b.y2 - b.y1).toFixed(2)} mm`;
      setOverlay(overlay);
      redrawEntities(drag.originals.map(([e]) => e));
    } else if (drag.kind === 'box') {
      drag.end = raw;
      setOverlay(boxMarkup(drag.start, drag.end, false));
    } else if (drag.kind === 'pick') {
      drag.end = snapped.pt;
      setOverlay(boxMarkup(drag.start, drag.end, true) + snapMarker(snapped));
    }
  });

  const finish = () => {
    if (!drag) return;
    const d = drag;
    drag = null;
    svg.classList.remove('panning');
    setOverlay('');
    if (d.kind === 'move' || d.kind === 'grip' || d.kind === 'scale' || d.kind === 'rotate') {
      if (d.moved) commit(d.before);
      notify('selection');
    } else if (d.kind === 'box') {
      const b = { x1: Math.min(d.start[0], d.end[0]), y1: Math.min(d.start[1], d.end[1]), x2: Math.max(d.start[0], d.end[0]), y2: Math.max(d.start[1], d.end[1]) };
      const tiny = (b.x2 - b.x1) < pxToMm(3) && (b.y2 - b.y1) < pxToMm(3);
      const inside = tiny ? [] : editor.doc.entities.filter((e) => {
        const eb = entityBounds(e);
        return eb && isEntityEditable(editor.doc, e) && rectContains(b, eb);
      });
      const picked = withGroups(editor.doc.entities, inside);
      setSelection(d.add ? [...editor.selection, ...picked] : picked);
    } else if (d.kind === 'pick') {
      const cb = pickCallback;
      pickCallback = null;
      updateHint();
      const b = { x1: Math.min(d.start[0], d.end[0]), y1: Math.min(d.start[1], d.end[1]), x2: Math.max(d.start[0], d.end[0]), y2: Math.max(d.start[1], d.end[1]) };
      cb?.(b.x2 - b.x1 >= 1 && b.y2 - b.y1 >= 1 ? b : null);
    }
  };
  svg.addEventListener('pointerup', finish);
  svg.addEventListener('pointercancel', finish);
  svg.addEventListener('dblclick', (ev) => {
    if (tool) { tool.double?.(); setPreview(''); return; }
    // Double-clicking a selected polyline's segment adds a node there.
    const at = toWorld(ev.clientX, ev.clientY);
    const only = editor.selection.size === 1 ? [...editor.selection][0] : null;
    if (only && (only.type === 'polyline' || only.type === 'hatch' || only.type === 'fillarea') && Array.isArray(only.points) && !gripAt(only, at, pxToMm(7))) {
      const i = segmentAt(only, at, pxToMm(6));
      if (i >= 0) {
        change(() => insertNode(only, i, snap(at, { exclude: only }).pt));
        editor.selectedNode = { entity: only, index: i + 1 };
        notify('selection');
        return;
      }
    }
    // Double-clicking a text or a dimension goes straight to editing its words.
    const hit = hitTest(at);
    if (hit && hit.type === 'text') {
      setSelection([hit]);
      editTextInPlace(hit);
      return;
    }
    if (hit && hit.type === 'dimension') {
      setSelection([hit]);
      const field = document.querySelector('#props [name="text"]');
      field?.focus();
      field?.select?.();
    }
  });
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
    if (ev.key === ' ' && !isTyping(ev.target)) { spaceHeld = true; document.getElementById('canvas').classList.add('space'); ev.preventDefault(); return; }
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
      if (pickCallback) { const cb = pickCallback; pickCallback = null; updateHint(); cb(null); return; }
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
        change(() => { removed = deleteNode(node.entity, node.index); });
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
    if (ev.key === ' ') { spaceHeld = false; document.getElementById('canvas').classList.remove('space'); }
  });
}

function init() {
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
  initLaserCheck();
  initRecentFiles(openNamedProject);
  initClipboard();
  setToolContext({
    toast, askText: textDialog, hitTest,
    outlineAt: (p) => outlineAround(editor.doc.entities.filter((e) => isEntityVisible(editor.doc, e)), p),
  });
  subscribe((what) => {
    if (what === 'doc') { forgetGeometry(); redrawAfter(editor.lastChange); renderProperties(); renderLayers(); updateTitle(); }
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
