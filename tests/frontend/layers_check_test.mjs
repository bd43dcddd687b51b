// The layers check rejects each kind of breach in tiny synthetic pages, and passes a page that
// keeps every rule.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { layerBreaches, importLoops, rankOf } from './layers_check.mjs';

const good = {
  'main.js': "import { a } from './panels/a.js';\nimport { api } from './api.js';",
  'api.js': "import { t } from './i18n/i18n.js';",
  'i18n/i18n.js': "import { TABLE } from './i18n_x.js';\nexport const t = (k) => TABLE[k];",
  'i18n/i18n_x.js': 'export const TABLE = {};',
  'model/store.js':
    "// window.x in a comment is fine\nimport { box } from './geometry.js';\nconst s = 'document.title';",
  'model/geometry.js': 'export const box = 1;',
  'ui/dialogs.js': "import { t } from '../i18n/i18n.js';\ndocument.body.append('x');",
  'canvas/canvas.js':
    "import { box } from '../model/geometry.js';\nimport { modal } from '../ui/dialogs.js';",
  'tools/tools.js': "import {\n  draw,\n} from '../canvas/canvas.js';",
  'panels/a.js': "import { f } from '../files/f.js';\nimport { tr } from '../trace/tr.js';",
  'files/f.js':
    "import { tr } from '../trace/tr.js';\nconst w = new Worker(new URL('../trace/w.js', import.meta.url));",
  'trace/tr.js': "import { x } from './w.js';",
  'trace/w.js': "import { box } from '../model/geometry.js';",
};

const withChange = (files) => ({ ...good, ...files });

// Each bad page and a part of the breach the check must report for it.
const bad = [
  [
    'two modules in a loop',
    { 'trace/w.js': "import { tr } from './tr.js';" },
    /import loop: trace\/tr\.js -> trace\/w\.js/,
  ],
  [
    'a loop across folders',
    { 'trace/tr.js': "import { a } from '../panels/a.js';" },
    /import loop: .*panels\/a\.js/,
  ],
  [
    'a module importing itself',
    { 'model/geometry.js': "import { box } from './geometry.js';" },
    /import loop: model\/geometry\.js/,
  ],
  [
    'a dynamic import closing a loop',
    { 'files/f.js': "const m = import('../panels/a.js');" },
    /import loop: files\/f\.js -> panels\/a\.js/,
  ],
  [
    'a worker URL closing a loop',
    { 'trace/w.js': "new Worker(new URL('../files/f.js', import.meta.url));" },
    /import loop: .*trace\/w\.js/,
  ],
  [
    'canvas importing tools',
    { 'canvas/canvas.js': "import { t } from '../tools/tools.js';" },
    /canvas\/canvas\.js: imports tools\/tools\.js, a layer above it/,
  ],
  [
    'ui importing canvas',
    { 'ui/dialogs.js': "import { draw } from '../canvas/canvas.js';" },
    /ui\/dialogs\.js: imports canvas\/canvas\.js, a layer above it/,
  ],
  [
    'i18n importing the service calls',
    { 'i18n/i18n_x.js': "import { api } from '../api.js';" },
    /i18n\/i18n_x\.js: imports api\.js, a layer above it/,
  ],
  [
    'a folder importing main.js',
    { 'files/f.js': "import { run } from '../main.js';" },
    /files\/f\.js: imports main\.js, a layer above it/,
  ],
  [
    'a multi-line import upward',
    { 'tools/tools.js': "import {\n  a,\n  b,\n} from '../panels/a.js';" },
    /tools\/tools\.js: imports panels\/a\.js, a layer above it/,
  ],
  [
    'the model using document',
    { 'model/geometry.js': 'export const w = document.body.clientWidth;' },
    /model\/geometry\.js: the model uses the DOM \(document\.\)/,
  ],
  [
    'the model using window',
    { 'model/geometry.js': 'window.addEventListener("x", f);' },
    /the model uses the DOM \(window\.\)/,
  ],
  [
    'the model using HTMLElement',
    { 'model/store.js': 'const ok = x instanceof HTMLElement;' },
    /the model uses the DOM \(HTMLElement\)/,
  ],
  [
    'the model asking for a frame',
    { 'model/store.js': 'requestAnimationFrame(draw);' },
    /the model uses the DOM \(requestAnimationFrame\)/,
  ],
  [
    'the model importing i18n',
    { 'model/store.js': "import { t } from '../i18n/i18n.js';" },
    /model\/store\.js: the model imports i18n\/i18n\.js, outside model\//,
  ],
  [
    'an import for side effects',
    { 'canvas/canvas.js': "import '../i18n/i18n_x.js';" },
    /canvas\/canvas\.js: imports \.\.\/i18n\/i18n_x\.js only for its side effects/,
  ],
  [
    'a missing module',
    { 'tools/tools.js': "import { gone } from './gone.js';" },
    /tools\/tools\.js: imports \.\/gone\.js, which does not exist/,
  ],
  [
    'a package import',
    { 'ui/dialogs.js': "import x from 'lodash';" },
    /ui\/dialogs\.js: imports lodash, which is not a module of the page/,
  ],
  [
    'a module in no layer',
    { 'misc/x.js': 'export const x = 1;' },
    /misc\/x\.js: belongs to no layer/,
  ],
];

test('a page keeping every rule has no breaches', () => {
  assert.deepEqual(layerBreaches(good), []);
});

for (const [name, files, expected] of bad) {
  test(`rejects ${name}`, () => {
    const breaches = layerBreaches(withChange(files));
    assert.ok(
      breaches.some((b) => expected.test(b)),
      `${expected} not in:\n${breaches.join('\n')}`,
    );
  });
}

test('ranks follow the order, folders share a rank where listed', () => {
  const cases = [
    ['model/editor.js', 0],
    ['i18n/i18n.js', 1],
    ['api.js', 2],
    ['preferences.js', 2],
    ['ui/dialogs.js', 3],
    ['canvas/canvas.js', 4],
    ['tools/nodes.js', 5],
    ['panels/arrange.js', 6],
    ['files/autosave.js', 6],
    ['trace/trace_panel.js', 6],
    ['main.js', 7],
    ['other.js', -1],
  ];
  for (const [file, rank] of cases) assert.equal(rankOf(file), rank, file);
});

test('loops are whole strongly connected components', () => {
  const graph = new Map([
    ['a', ['b']],
    ['b', ['c']],
    ['c', ['a', 'd']],
    ['d', ['e']],
    ['e', ['d']],
    ['f', ['a']],
    ['g', []],
  ]);
  assert.deepEqual(
    importLoops(graph)
      .map((l) => l.join(' '))
      .sort(),
    ['a b c', 'd e'],
  );
});
