// Names typed in the save dialog: the file the service will make of them.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import {
  safeStem,
  projectFileName,
  nameIsLost,
  dateName,
} from '../../../frontend/js/files/save_names.js';

test('the editor foresees the file names the service makes', () => {
  // The same table as the service's own test of its name cleaning.
  const cases = JSON.parse(
    readFileSync(new URL('../../backend/fixtures/names/safe_stems.json', import.meta.url), 'utf8'),
  );
  assert.ok(cases.length > 40);
  for (const [name, fallback, stem] of cases) assert.equal(safeStem(name, fallback), stem, name);
  assert.equal(projectFileName('bracket plate'), 'bracket_plate.tresk');
  assert.equal(projectFileName('木製コースター'), '木製コースター.tresk');
  // A lone surrogate is a character like any other the service cannot keep.
  assert.equal(safeStem('a\ud800b'), 'a_b');
});

test('names that keep nothing are caught, and the date gives a name that keeps', () => {
  assert.deepEqual(
    ['木製コースター', '！？', 'CON', 'untitled', 'Untitled.tresk', '', 'plate', '看板 v2'].map(
      nameIsLost,
    ),
    [false, true, true, false, false, false, false, false],
  );
  const name = dateName(new Date(2026, 11, 15, 14, 5));
  assert.equal(name, 'drawing_20261215_1405');
  assert.equal(safeStem(name), name);
});
