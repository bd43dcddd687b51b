// The page names every module of its import graph for preloading, so the browser
// fetches them side by side instead of one level of imports at a time.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import path from 'node:path';

const frontend = path.resolve(import.meta.dirname, '../../frontend');

function moduleGraph(entry) {
  const seen = new Set();
  const visit = (rel) => {
    if (seen.has(rel)) return;
    seen.add(rel);
    const text = readFileSync(path.join(frontend, rel), 'utf8');
    for (const m of text.matchAll(
      /(?:^|\n)\s*(?:import|export)\s[^;]*?from\s+['"](\.[^'"]+)['"]|(?:^|\n)\s*import\s+['"](\.[^'"]+)['"]/g,
    )) {
      visit(path.posix.join(path.posix.dirname(rel), m[1] ?? m[2]));
    }
  };
  visit(entry);
  return seen;
}

test('modulepreload links list exactly the modules main.js imports, directly or not', () => {
  const html = readFileSync(path.join(frontend, 'index.html'), 'utf8');
  const preloaded = [
    ...html.matchAll(/<link rel="modulepreload" href="\/static\/([^"]+)"\s*\/?>/g),
  ].map((m) => m[1]);
  const graph = moduleGraph('js/main.js');
  assert.ok(graph.size > 10);
  assert.deepEqual([...preloaded].sort(), [...graph].sort());
  assert.equal(new Set(preloaded).size, preloaded.length);
});
