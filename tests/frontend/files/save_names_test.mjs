// Names typed in the save dialog: the file the service will make of them.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import {
  safeStem,
  projectFileName,
  nameIsLost,
  dateName,
} from '../../../frontend/js/files/save_names.js';

test('the editor foresees the file names the service makes', () => {
  // The same table as the service's own test of its name cleaning.
  const cases = [
    ['My Drawing.tresk', 'untitled', 'My_Drawing'],
    ['../../x/report.svg', 'untitled', 'report'],
    ['図面.tresk', 'untitled', 'untitled'],
    ['', 'untitled', 'untitled'],
    ['a..b', 'untitled', 'a'],
    ['_sheet_', 'untitled', 'sheet'],
    ['', 'trace', 'trace'],
    ['a.b.c', 'untitled', 'a.b'],
    ['.hidden', 'untitled', 'hidden'],
    ['name.', 'untitled', 'name'],
    ['dir/', 'untitled', 'dir'],
    ['/', 'untitled', 'untitled'],
    ['x<>:|?*y.dxf', 'untitled', 'x_y'],
    ['..', 'untitled', 'untitled'],
    ['木製コースター', 'untitled', 'untitled'],
    ['看板 v2', 'untitled', 'v2'],
  ];
  for (const [name, fallback, stem] of cases) assert.equal(safeStem(name, fallback), stem, name);
  assert.equal(projectFileName('bracket plate'), 'bracket_plate.tresk');
});

test('Japanese names are caught, and the date gives a name that keeps', () => {
  assert.deepEqual(
    ['木製コースター', 'アクリル看板', 'untitled', 'Untitled.tresk', '', 'plate', '看板 v2'].map(
      nameIsLost,
    ),
    [true, true, false, false, false, false, false],
  );
  const name = dateName(new Date(2026, 11, 15, 14, 5));
  assert.equal(name, 'drawing_20261215_1405');
  assert.equal(safeStem(name), name);
});
