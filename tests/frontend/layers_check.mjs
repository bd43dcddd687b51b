// The editor page's layers: no modules import each other in a loop, no folder imports a
// folder above it, the model stays free of the DOM and of everything outside model/, and no
// module is imported only for its side effects.  Run with the page's js folder (default:
// frontend/js of this tree); exit status 1 lists every breach.
//
// Order, lowest first (a folder ends in "/", a module at the top of js/ is named): a module may
// import from its own rank or any rank below.  panels, files and trace share a rank: the import
// flow opens the trace workspace, the trace workspace saves through the file helpers, the File
// menu warns through the laser preparation panel; loops between their modules are still caught.
// The preferences sit beside the service calls they are made of.
import { readFileSync, readdirSync } from 'node:fs';
import path from 'node:path';
import { fileURLToPath } from 'node:url';

export const LAYERS = [
  ['model/'],
  ['i18n/'],
  ['api.js', 'preferences.js'],
  ['ui/'],
  ['canvas/'],
  ['tools/'],
  ['panels/', 'files/', 'trace/'],
  ['main.js'],
];

// Names a model module may not use: the model runs under node and in workers as well.
const DOM_NAMES = /\b(?:document\.|window\.|HTMLElement\b|requestAnimationFrame\b)/;

// Rank of a module path relative to the page's js folder; -1 when no layer names it.
export function rankOf(file) {
  return LAYERS.findIndex((names) =>
    names.some((n) => (n.endsWith('/') ? file.startsWith(n) : file === n)),
  );
}

// Comments out, strings kept: an import named in a comment is no import.
function withoutComments(text) {
  return text.replace(/\/\*[\s\S]*?\*\/|(^|[^:'"`\\])\/\/[^\n]*/g, (m, pre) => pre ?? '');
}

// Single- and double-quoted strings emptied: './document.js' names a module, not the DOM.
function withoutStrings(code) {
  return code.replace(/'(?:[^'\\\n]|\\.)*'|"(?:[^"\\\n]|\\.)*"/g, "''");
}

// Modules named by every static import and re-export, dynamic import and module URL (the
// page's workers are started from new URL(..., import.meta.url)); bare
// marks an import of nothing (import './x.js'), which only runs the module for its side effects.
export function importsOf(text) {
  const code = withoutComments(text);
  const found = [];
  const patterns = [
    [/(?:^|[\n;])\s*(?:import|export)\s[^;'"]*?\bfrom\s*(['"])([^'"]+)\1/g, false],
    [/(?:^|[\n;])\s*import\s*(['"])([^'"]+)\1/g, true],
    [/\bimport\s*\(\s*(['"])([^'"]+)\1\s*\)/g, false],
    [/\bnew\s+URL\s*\(\s*(['"])([^'"]+)\1\s*,\s*import\.meta\.url/g, false],
  ];
  for (const [re, bare] of patterns)
    for (const m of code.matchAll(re)) found.push({ spec: m[2], bare });
  return found;
}

// Strongly connected components of more than one module, or a module importing itself (Tarjan).
export function importLoops(graph) {
  let counter = 0;
  const index = new Map(),
    low = new Map(),
    onStack = new Set(),
    stack = [],
    loops = [];
  const visit = (v) => {
    index.set(v, counter);
    low.set(v, counter);
    counter++;
    stack.push(v);
    onStack.add(v);
    for (const w of graph.get(v) ?? []) {
      if (!graph.has(w)) continue;
      if (!index.has(w)) {
        visit(w);
        low.set(v, Math.min(low.get(v), low.get(w)));
      } else if (onStack.has(w)) low.set(v, Math.min(low.get(v), index.get(w)));
    }
    if (low.get(v) === index.get(v)) {
      const part = [];
      let w;
      do {
        w = stack.pop();
        onStack.delete(w);
        part.push(w);
      } while (w !== v);
      if (part.length > 1 || (graph.get(v) ?? []).includes(v)) loops.push(part.sort());
    }
  };
  for (const v of [...graph.keys()].sort()) if (!index.has(v)) visit(v);
  return loops;
}

// Breaches of a page given as { 'folder/module.js': source text }.
export function layerBreaches(sources) {
  const breaches = [];
  const graph = new Map();
  for (const [file, text] of Object.entries(sources)) {
    const targets = [];
    for (const { spec, bare } of importsOf(text)) {
      if (bare)
        breaches.push(
          `${file}: imports ${spec} only for its side effects; import what it exports by name`,
        );
      if (!spec.startsWith('.')) {
        breaches.push(`${file}: imports ${spec}, which is not a module of the page`);
        continue;
      }
      const target = path.posix.normalize(path.posix.join(path.posix.dirname(file), spec));
      if (!(target in sources)) breaches.push(`${file}: imports ${spec}, which does not exist`);
      targets.push(target);
    }
    graph.set(file, targets);
    const rank = rankOf(file);
    if (rank < 0) breaches.push(`${file}: belongs to no layer`);
    for (const target of targets) {
      const to = rankOf(target);
      if (rank >= 0 && to > rank) breaches.push(`${file}: imports ${target}, a layer above it`);
      if (file.startsWith('model/') && !target.startsWith('model/')) {
        breaches.push(`${file}: the model imports ${target}, outside model/`);
      }
    }
    if (file.startsWith('model/')) {
      const code = withoutStrings(withoutComments(text));
      const m = code.match(DOM_NAMES);
      if (m) breaches.push(`${file}: the model uses the DOM (${m[0]})`);
    }
  }
  for (const loop of importLoops(graph)) breaches.push(`import loop: ${loop.join(' -> ')}`);
  return breaches;
}

// Every .js file under dir, keyed by its path relative to dir with forward slashes.
export function readPage(dir) {
  const sources = {};
  const walk = (sub) => {
    for (const entry of readdirSync(path.join(dir, sub), { withFileTypes: true })) {
      const rel = sub ? `${sub}/${entry.name}` : entry.name;
      if (entry.isDirectory()) walk(rel);
      else if (entry.name.endsWith('.js')) sources[rel] = readFileSync(path.join(dir, rel), 'utf8');
    }
  };
  walk('');
  return sources;
}

if (process.argv[1] && path.resolve(process.argv[1]) === fileURLToPath(import.meta.url)) {
  const dir = process.argv[2] ?? path.resolve(import.meta.dirname, '../../frontend/js');
  const sources = readPage(dir);
  const breaches = layerBreaches(sources);
  for (const b of breaches) console.log(b);
  if (breaches.length) process.exit(1);
  console.log(`${Object.keys(sources).length} modules, no breaches`);
}
