// A drawing named on the command line (`quorlin plan.tresk`, a double-click in the file
// manager) is opened by the editor once it has started, and only once per tab.
import assert from 'node:assert/strict';
import { mkdtempSync, writeFileSync, rmSync } from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { journey, entities, shot, lastToast, until } from './harness.mjs';

const folder = mkdtempSync(path.join(os.tmpdir(), 'quorlin-startup-file-'));
const drawing = path.join(folder, 'plan.tresk');
writeFileSync(
  drawing,
  JSON.stringify({
    layers: [{ id: 'layer_01', name: 'Cut', visible: true, printable: true }],
    entities: [
      {
        id: 'e1',
        type: 'line',
        layer: 'layer_01',
        points: [
          [10, 10],
          [60, 10],
        ],
      },
      { id: 'e2', type: 'circle', layer: 'layer_01', cx: 40, cy: 40, r: 12 },
    ],
  }),
);

journey(
  'startup_file',
  async ({ page }) => {
    try {
      await page.waitForFunction(() => window.quorlin.editor.doc.entities.length === 2);
      const types = (await entities(page)).map((e) => e.type).sort();
      assert.deepEqual(types, ['circle', 'line']);
      await until(page, lastToast, (t) => /plan/.test(t));
      await shot(page, 'startup_file');

      // A reload of the same tab does not import the file a second time over the user's work.
      await page.evaluate(() =>
        window.quorlin.removeEntities([window.quorlin.editor.doc.entities.at(-1)]),
      );
      await page.reload();
      await page.waitForFunction(() => window.quorlin && document.querySelector('#layers li'));
      await page.waitForLoadState('networkidle');
      assert.notEqual((await entities(page)).length, 2);
    } finally {
      rmSync(folder, { recursive: true, force: true });
    }
  },
  { serviceArgs: [drawing] },
);
