// A laser user's plate from CAD to the cutter with its arcs kept: a DXF plate with R5 corner
// fillets (ARCs between LINEs), an obround slot (a bulged LWPOLYLINE) and a hole (a CIRCLE) is
// imported, a node of the slot moved and a straight side of it bent by its middle handle,
// joined and kerfed in the Laser check panel, and exported as DXF.  ezdxf reads the export: every
// arc of the original is an arc there (an ARC, a CIRCLE or a bulged segment) on the same centre
// with the kerf's half width on its radius, and every arc of the edited drawing is one too.
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { writeFileSync } from 'node:fs';
import path from 'node:path';
import { journey, clickAt, entities, shot, screenOf, until } from './harness.mjs';
import { fileMenu, takeDownload } from './helpers.mjs';

const KERF_MM = 0.2;

// DXF records of the plate, all on layer PLATE.
const line = (a, b) => ['0', 'LINE', '8', 'PLATE', '10', a[0], '20', a[1], '11', b[0], '21', b[1]];
const arc = (c, r, start, end) => [
  ...['0', 'ARC', '8', 'PLATE', '10', c[0], '20', c[1], '40', r],
  ...['50', start, '51', end],
];
const circle = (c, r) => ['0', 'CIRCLE', '8', 'PLATE', '10', c[0], '20', c[1], '40', r];
const closedPolyline = (vertices) => [
  ...['0', 'LWPOLYLINE', '8', 'PLATE', '90', vertices.length, '70', 1],
  ...vertices.flatMap(([x, y, bulge]) => ['10', x, '20', y, ...(bulge ? ['42', bulge] : [])]),
];
// An 80 x 50 mm plate with R5 corners, a 38 x 8 mm slot and a 6 mm hole.
const PLATE_DXF = [
  ...['0', 'SECTION', '2', 'ENTITIES'],
  ...line([5, 0], [75, 0]),
  ...line([80, 5], [80, 45]),
  ...line([75, 50], [5, 50]),
  ...line([0, 45], [0, 5]),
  ...arc([75, 5], 5, 270, 0),
  ...arc([75, 45], 5, 0, 90),
  ...arc([5, 45], 5, 90, 180),
  ...arc([5, 5], 5, 180, 270),
  ...closedPolyline([
    [15, 21, 0],
    [45, 21, 1],
    [45, 29, 0],
    [15, 29, 1],
  ]),
  ...circle([65, 25], 3),
  ...['0', 'ENDSEC', '0', 'EOF', ''],
].join('\n');

// The plate's arcs, centre and radius: the fillets, the hole (the slot's ends are edited).
const UNEDITED_ARCS = [
  { c: [75, 5], r: 5 },
  { c: [75, 45], r: 5 },
  { c: [5, 45], r: 5 },
  { c: [5, 5], r: 5 },
  { c: [65, 25], r: 3 },
];

// Every arc of a DXF file as ezdxf reads it: ARCs, CIRCLEs and the bulged segments of
// LWPOLYLINEs, as { kind, c: [x, y], r }; with the number of LINEs and polyline vertices.
function dxfArcs(file) {
  const script = `import ezdxf, json, sys
from ezdxf.math import bulge_to_arc
doc = ezdxf.readfile(sys.argv[1])
arcs, lines, vertices = [], 0, 0
for e in doc.modelspace():
    t = e.dxftype()
    if t in ("ARC", "CIRCLE"):
        arcs.append({"kind": t, "c": [e.dxf.center.x, e.dxf.center.y], "r": e.dxf.radius})
    elif t == "LINE":
        lines += 1
    elif t == "LWPOLYLINE":
        pts = list(e.get_points("xyb"))
        vertices += len(pts)
        ring = pts + [pts[0]] if e.closed else pts
        for a, b in zip(ring, ring[1:]):
            if a[2]:
                c, _, _, r = bulge_to_arc(a[:2], b[:2], a[2])
                arcs.append({"kind": "bulge", "c": [c.x, c.y], "r": r})
print(json.dumps({"arcs": arcs, "lines": lines, "vertices": vertices,
                  "errors": len(doc.audit().errors)}))`;
  return JSON.parse(execFileSync('/usr/bin/python3', ['-c', script, file], { encoding: 'utf8' }));
}

journey('arcs_plate', async ({ page, downloads }) => {
  const pathMenu = async (cmd) => {
    await page.click('#path-menu .menu-button');
    await page.click(`.menu.open [data-cmd="${cmd}"]`);
  };
  const holds = (fn, arg) => page.waitForFunction(fn, arg, { timeout: 10_000 });
  const drag = async (from, to) => {
    const [ax, ay] = await screenOf(page, ...from);
    const [bx, by] = await screenOf(page, ...to);
    await page.mouse.move(ax, ay);
    await page.mouse.down();
    await page.mouse.move(bx, by, { steps: 6 });
    await page.mouse.up();
  };
  const slotOf = (list) => list.find((e) => e.type === 'polyline' && Array.isArray(e.bulges));

  // The plate comes in with its arcs: four fillets, the slot's two round ends, the hole.
  const source = path.join(downloads, 'plate.dxf');
  writeFileSync(source, PLATE_DXF);
  const chooser = page.waitForEvent('filechooser');
  await fileMenu(page, 'import');
  await (await chooser).setFiles(source);
  await page.click('.modal:has(.import-choice) footer button[data-i="1"]');
  await holds(() => window.quorlin.editor.doc.entities.length === 10);
  const imported = await entities(page);
  assert.equal(imported.filter((e) => e.cornerKind === 'fillet').length, 4);
  assert.equal(imported.filter((e) => e.type === 'circle').length, 1);
  const slot = slotOf(imported);
  assert.deepEqual(slot.bulges.map(Math.abs), [0, 1, 0, 1], JSON.stringify(slot));
  const hole = imported.find((e) => e.type === 'circle');
  // The import mirrors y about a line of its own choosing: the hole at y 25 tells which.
  const mirrorY = hole.cy + 25;
  await shot(page, 'arcs-plate-1-imported');

  // A node of the slot moved 3 mm along its side: the round end beyond it follows.
  const [p0, p1] = slot.points;
  await clickAt(page, (p0[0] + p1[0]) / 2, p0[1]);
  await holds(() => window.quorlin.editor.selection.size === 1);
  await drag(p1, [p1[0] + 3, p1[1]]);
  await until(page, async () => slotOf(await entities(page)).points[1], [p1[0] + 3, p1[1]]);
  // Its first side, now 33 mm, bent by its middle handle 2 mm away from the slot: a bulge of
  // 2 * 2 / 33 (the sign says which way), as near as the pointer's pixels reach.
  const mid = [(p0[0] + p1[0] + 3) / 2, p0[1]];
  const away = p0[1] < slot.points[2][1] ? -2 : 2;
  await holds(() => document.querySelectorAll('#grips circle.grip.mid').length === 4);
  await drag(mid, [mid[0], mid[1] + away]);
  await holds(() => {
    const e = window.quorlin.editor.doc.entities.find((x) => Array.isArray(x.bulges));
    return e && e.bulges[0] !== 0;
  });
  const edited = slotOf(await entities(page));
  assert.ok(Math.abs(Math.abs(edited.bulges[0]) - 4 / 33) < 1e-3, JSON.stringify(edited.bulges));
  assert.equal(Math.abs(edited.bulges[1]), 1, 'the round end stays a half circle');
  await page.keyboard.press('Escape');
  await shot(page, 'arcs-plate-2-edited');

  // Fix all joins the plate's lines and fillets into one closed outline; the kerf is applied.
  await pathMenu('laserCheck');
  await holds(() => window.quorlinLaser?.state.report);
  await page.locator('#laser-panel [data-act="fix-all"]').click();
  await holds(() => window.quorlinLaser.state.report?.open_paths === 0);
  await until(page, async () => (await entities(page)).length, 3, {
    message: 'the outline, the slot and the hole',
  });
  await page.locator('#laser-panel [data-set="kerf_mm"]').fill(String(KERF_MM));
  await page.locator('#laser-panel [data-act="kerf-preview"]').click();
  await holds(() => document.querySelectorAll('#laser-overlay .laser-preview').length > 0);
  await page.locator('#laser-panel [data-act="kerf-apply"]').click();
  await holds(
    (r) =>
      window.quorlin.editor.doc.entities.some(
        (e) => e.type === 'circle' && Math.abs(e.r - r) > 0.05,
      ),
    hole.r,
  );
  const kerfed = await entities(page);
  await shot(page, 'arcs-plate-3-kerfed');
  await page.locator('#laser-panel [data-act="close"]').click();

  // The arcs of the kerfed drawing, in the DXF's coordinates (y up about the import's line).
  const drawnArcs = await page.evaluate(
    async ([list, mirror]) => {
      const { arcOfBulge, arcSegments } = await import('/static/js/model/bulge.js');
      const out = [];
      for (const e of list) {
        if (e.type === 'circle') out.push({ c: [e.cx, mirror - e.cy], r: e.r });
        if (e.type !== 'polyline') continue;
        if (e.cornerKind === 'fillet')
          out.push({ c: [e.center[0], mirror - e.center[1]], r: e.radius });
        for (const s of arcSegments(e.points, e.bulges, e.closed === true)) {
          const a = arcOfBulge(s.a, s.b, s.bulge);
          if (a) out.push({ c: [a.center[0], mirror - a.center[1]], r: a.radius });
        }
      }
      return out;
    },
    [kerfed, mirrorY],
  );
  assert.ok(drawnArcs.length >= 8, JSON.stringify(drawnArcs));

  // The DXF export, read by ezdxf.
  const dxf = await takeDownload(page, downloads, async () => {
    await fileMenu(page, 'exportDxf');
    await page.click('.modal footer button.primary');
  });
  const exported = dxfArcs(dxf.file);
  assert.equal(exported.errors, 0);
  assert.equal(exported.lines, 0, 'no loose lines');
  assert.ok(exported.vertices < 40, `${exported.vertices} vertices: arcs, not chords`);
  const near = (a, b, radiusOff, tol) =>
    Math.hypot(a.c[0] - b.c[0], a.c[1] - b.c[1]) < tol &&
    Math.abs(Math.abs(a.r - b.r) - radiusOff) < tol;
  // Every arc of the edited, kerfed drawing is an arc of the file.
  for (const want of drawnArcs)
    assert.ok(
      exported.arcs.some((got) => near(got, want, 0, 1e-3)),
      `drawn arc ${JSON.stringify(want)} not in ${JSON.stringify(exported.arcs)}`,
    );
  // The original's fillets and hole, untouched by the edits, are arcs on their own centres,
  // half the kerf larger or smaller.
  for (const want of UNEDITED_ARCS)
    assert.ok(
      exported.arcs.some((got) => near(got, want, KERF_MM / 2, 1e-3)),
      `original arc ${JSON.stringify(want)} not in ${JSON.stringify(exported.arcs)}`,
    );
});
