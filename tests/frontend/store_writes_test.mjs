// Only the store's own module writes the store: every other module of the page, and
// every journey, reads `editor` and changes it through the store's named writes, so
// each change records and notifies as it should.  This reads the sources for writes
// the read-only view would only refuse once the line runs.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { readFileSync, readdirSync } from 'node:fs';
import path from 'node:path';

const root = path.resolve(import.meta.dirname, '../..');
const STORE_MODULE = 'frontend/js/model/editor.js';

// `editor.a.b` as written in the page, or `window.quorlin.editor.a` in a journey.
const FIELD = String.raw`(?<![\w$.])(?:window\.quorlin\.|quorlin\.)?editor(?:\.[\w$]+|\[[^\]]+\])+`;
const WRITES = [
  new RegExp(String.raw`${FIELD}\s*(?:[-+*/%&|^]|\*\*|<<|>>>?|&&|\|\||\?\?)?=(?![=>])`),
  new RegExp(String.raw`(?:\+\+|--)\s*${FIELD}|${FIELD}\s*(?:\+\+|--)`),
  new RegExp(String.raw`\bdelete\s+${FIELD}`),
  new RegExp(
    String.raw`${FIELD}\.(?:push|pop|shift|unshift|splice|sort|reverse|fill|copyWithin|add|delete|clear|set)\(`,
  ),
  new RegExp(
    String.raw`Object\.(?:assign|defineProperty|defineProperties)\(\s*${FIELD.replace('(?:\\.[\\w$]+|\\[[^\\]]+\\])+', '(?:\\.[\\w$]+|\\[[^\\]]+\\])*')}\s*,`,
  ),
];

// The lines of a source that write the store, as "file:line: text".
export function storeWrites(file, text) {
  const found = [];
  text.split('\n').forEach((raw, i) => {
    const line = raw.replace(/\/\/.*$/, '');
    if (WRITES.some((re) => re.test(line))) found.push(`${file}:${i + 1}: ${raw.trim()}`);
  });
  return found;
}

function sources(dir, ext) {
  const out = [];
  for (const entry of readdirSync(path.join(root, dir), { withFileTypes: true })) {
    const rel = path.posix.join(dir, entry.name);
    if (entry.isDirectory()) {
      if (entry.name !== 'node_modules') out.push(...sources(rel, ext));
    } else if (entry.name.endsWith(ext)) out.push(rel);
  }
  return out;
}

test('no module but the store and no journey writes a store field', () => {
  // Journeys drive the page; the store's own tests beside them may write it on purpose.
  const journeys = sources('tests/browser', '.mjs').filter((f) =>
    readFileSync(path.join(root, f), 'utf8').includes("from './harness.mjs'"),
  );
  assert.ok(journeys.length > 20);
  const files = [...sources('frontend/js', '.js').filter((f) => f !== STORE_MODULE), ...journeys];
  assert.ok(files.length > 50);
  const found = files.flatMap((f) => storeWrites(f, readFileSync(path.join(root, f), 'utf8')));
  assert.deepEqual(found, []);
});

// [line, a write?]
const lines = [
  ['editor.tool = name;', true],
  ['  editor.showGrid = !editor.showGrid;', true],
  ['editor.doc.paper.width = 500;', true],
  ['editor.gridStepMm += 1;', true],
  ['editor.clipboard ??= [];', true],
  ['editor.session++;', true],
  ['--editor.session;', true],
  ['delete editor.selectedNode;', true],
  ['editor.selection.add(e);', true],
  ['editor.doc.entities.push(e);', true],
  ['editor.doc.layers[0].name = "Cut";', true],
  ['Object.assign(editor.doc, other);', true],
  ['await page.evaluate(() => { window.quorlin.editor.dirty = false; });', true],
  ['if (editor.tool === "select") return;', false],
  ['const step = editor.gridStepMm > 0 ? editor.gridStepMm : 1;', false],
  ['setSnap("grid", !editor.snapGrid);', false],
  ['const only = editor.selection.has(e) ? e : null;', false],
  ['list.filter((e) => e.layer === editor.activeLayer);', false],
  ['setTool("select"); // was: editor.tool = "select"', false],
  ['myeditor.tool = 1;', false],
  ['state.editor = editor;', false],
];

test('the check finds writes of every form and lets reads be', () => {
  for (const [line, write] of lines)
    assert.equal(storeWrites('x.js', line).length, write ? 1 : 0, line);
});
