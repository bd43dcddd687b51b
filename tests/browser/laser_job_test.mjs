// A whole laser job, in Japanese at 1440 x 900 and in English at 1024 x 700:
// a CAD part and an SVG logo imported into one drawing and placed on the sheet,
// the logo made 50 mm wide by typing, turned 90°, mirrored and put on Engrave,
// the part on Cut, saved under a Japanese name beside another project, and
// exported; ezdxf and the SVG text check layers, colours, positions and sizes.
import assert from 'node:assert/strict';
import { readFileSync, readdirSync } from 'node:fs';
import { execFileSync } from 'node:child_process';
import path from 'node:path';
import { journey, entities, shot, until } from './harness.mjs';
import { fileMenu, takeDownload, acceptSvgGeometry } from './helpers.mjs';

const LOGO = path.resolve(import.meta.dirname, '../../frontend/assets/logo.svg');

// A 120 x 80 mm mounting plate as a CAD program writes it: outline with rounded
// corners on OUTLINE, four 6 mm holes and a 30 mm bore on HOLES.
function writePart(file) {
  execFileSync('/usr/bin/python3', [
    '-c',
    `import ezdxf, sys
doc = ezdxf.new("R2000")
doc.header["$INSUNITS"] = 4
doc.layers.add("OUTLINE", color=7)
doc.layers.add("HOLES", color=3)
msp = doc.modelspace()
r = 6
pts = [(r, 0, 0), (120 - r, 0, 0.41421356), (120, r, 0), (120, 80 - r, 0.41421356), (120 - r, 80, 0), (r, 80, 0.41421356), (0, 80 - r, 0), (0, r, 0.41421356)]
msp.add_lwpolyline([(x, y, 0, 0, b) for x, y, b in pts], format="xyseb", close=True, dxfattribs={"layer": "OUTLINE"})
for x, y in [(10, 10), (110, 10), (110, 70), (10, 70)]:
    msp.add_circle((x, y), 3, dxfattribs={"layer": "HOLES"})
msp.add_circle((60, 40), 15, dxfattribs={"layer": "HOLES"})
doc.saveas(sys.argv[1])`,
    file,
  ]);
}

// The DXF reads back with ezdxf; cut and engrave are the layers named as the editor shows them.
function readDxf(file, cut, engrave) {
  return JSON.parse(
    execFileSync(
      '/usr/bin/python3',
      [
        '-c',
        `import ezdxf, json, sys
from ezdxf import bbox
doc = ezdxf.readfile(sys.argv[1])
out = {"errors": len(doc.audit().errors), "layers": {l.dxf.name: l.dxf.color for l in doc.layers}, "by_layer": {}}
for key, name in (("Cut", sys.argv[2]), ("Engrave", sys.argv[3])):
    ents = [e for e in doc.modelspace() if e.dxf.layer == name]
    box = bbox.extents(ents)
    out["by_layer"][key] = {"types": sorted(e.dxftype() for e in ents),
        "radii": sorted(round(e.dxf.radius, 4) for e in ents if e.dxftype() == "CIRCLE"),
        "size": [round(box.size.x, 3), round(box.size.y, 3)], "x": [round(box.extmin.x, 3), round(box.extmax.x, 3)]}
print(json.dumps(out))`,
        file,
        cut,
        engrave,
      ],
      { encoding: 'utf8' },
    ),
  );
}

journey(
  'laser_job',
  async ({ page, downloads, dataDir, token }) => {
    const part = path.join(downloads, 'mounting_plate.dxf');
    writePart(part);
    // Another project already in the folder, under a Japanese name kept as typed.
    await page.evaluate(
      (key) =>
        fetch('/api/save', {
          method: 'POST',
          headers: { 'Content-Type': 'application/json', 'X-Quorlin-Token': key },
          body: JSON.stringify({
            filename: 'アクリル看板',
            document: {
              layers: [],
              entities: [{ id: 'a', type: 'rect', x: 1, y: 1, width: 5, height: 5 }],
            },
          }),
        }),
      token,
    );
    const projects = () => readdirSync(path.join(dataDir, 'projects')).sort();
    const other = readFileSync(path.join(dataDir, 'projects', 'アクリル看板.tresk'), 'utf8');

    const importFile = async (file) => {
      const chooser = page.waitForEvent('filechooser');
      await fileMenu(page, 'import');
      await (await chooser).setFiles(file);
      await acceptSvgGeometry(page, file);
      await page.waitForSelector('.modal .import-choice');
      await page.click('.modal footer button.primary');
      await page.waitForSelector('.modal', { state: 'detached' });
    };
    const place = async (name, value) => {
      await page.fill(`#place-form input[name=${name}]`, String(value));
      await page.press(`#place-form input[name=${name}]`, 'Enter');
    };
    const placed = async () =>
      page.evaluate(() =>
        [...document.querySelectorAll('#place-form input[type=number]')]
          .slice(0, 4)
          .map((i) => Number(i.value)),
      );
    const selectedIds = () =>
      page.evaluate(() =>
        window.quorlin.editor.doc.entities
          .filter((e) => window.quorlin.editor.selection.has(e))
          .map((e) => e.id),
      );
    const arrange = async (cmd) => {
      await page.click('#arrange-menu .menu-button');
      await page.click(`.menu.open [data-cmd="${cmd}"]`);
    };

    for (const [lang, width, height] of [
      ['ja', 1440, 900],
      ['en', 1024, 700],
    ]) {
      const tag = `laser-job-${lang}`;
      await page.setViewportSize({ width, height });
      if (lang === 'en') {
        await page.click('[data-cmd="language"]');
        await fileMenu(page, 'new');
      }

      // The CAD part lands 10 mm from the sheet's corner, selected: onto Cut.
      await importFile(part);
      const partIds = await until(page, selectedIds, (ids) => ids.length >= 6, {
        message: 'the part entities selected',
      });
      assert.ok(partIds.length >= 6, `${partIds.length} part entities`);
      const [px, py, pw, ph] = await until(page, placed, ([x, y]) => x === 10 && y === 10, {
        message: 'the part at 10, 10',
      });
      assert.deepEqual([px, py], [10, 10]);
      assert.ok(Math.abs(pw - 120) < 2 && Math.abs(ph - 80) < 2, `part ${pw} x ${ph}`);
      await page.selectOption('#props select[name=layer]', 'Cut');
      await shot(page, `${tag}-1-part-on-cut`);

      // The logo, placed beside the part, 50 mm wide by typing, turned and mirrored, onto Engrave.
      await importFile(LOGO);
      const logoIds = await until(page, selectedIds, (ids) => ids.length === 4, {
        message: 'the four logo entities selected',
      });
      assert.equal(logoIds.length, 4);
      await place('px', 150);
      await place('py', 20);
      await place('pw', 50);
      await until(page, placed, [150, 20, 50, 50]);
      await arrange('rotateRight');
      await arrange('flipH');
      await until(page, placed, [150, 20, 50, 50]);
      await page.selectOption('#props select[name=layer]', 'Engrave');
      await page.click('#topbar .quick [data-cmd="fitDrawing"]');
      await shot(page, `${tag}-2-logo-on-engrave`);
      const onLayers = (list) =>
        list
          .filter((e) => logoIds.includes(e.id))
          .every((e) => e.layer === 'Engrave' && e.color === '#000000') &&
        list
          .filter((e) => partIds.includes(e.id))
          .every((e) => e.layer === 'Cut' && e.color === '#ff0000');
      const ents = await until(page, entities, onLayers, {
        message: 'the logo on Engrave and the part on Cut',
      });
      const logo = ents.filter((e) => logoIds.includes(e.id));
      assert.ok(
        logo.every((e) => e.layer === 'Engrave' && e.color === '#000000'),
        JSON.stringify(logo),
      );
      assert.ok(
        ents
          .filter((e) => partIds.includes(e.id))
          .every((e) => e.layer === 'Cut' && e.color === '#ff0000'),
      );
      // Turned right then mirrored: the ring (r 15 of 64 at 30, 30) sits at the box's top-left.
      const ring = logo.find((e) => e.type === 'circle' && Math.abs(e.r - (15 * 50) / 64) < 1e-6);
      assert.ok(ring, 'the ring stays a circle, scaled');
      assert.deepEqual([ring.cx, ring.cy], [150 + (30 * 50) / 64, 20 + (30 * 50) / 64]);

      // Saved under the other project's Japanese name: the dialog names the clash and the date
      // name keeps both.
      await page.keyboard.press('Control+s');
      await page.fill('.modal input[name=name]', 'アクリル看板');
      await until(page, () => page.isVisible('.modal .save-lost'), false);
      await until(page, () => page.isVisible('.modal .save-exists'), true);
      await page.click('.modal .save-date');
      if (await page.isVisible('.modal .save-exists'))
        await page.fill(
          '.modal input[name=name]',
          `${await page.inputValue('.modal input[name=name]')}_${lang}`,
        );
      const saved = `${await page.inputValue('.modal input[name=name]')}.tresk`;
      await shot(page, `${tag}-3-save`);
      await page.click('.modal footer button.primary');
      await page.waitForFunction(() => !window.quorlin.editor.dirty);
      assert.ok(projects().includes(saved), projects().join());
      assert.equal(
        readFileSync(path.join(dataDir, 'projects', 'アクリル看板.tresk'), 'utf8'),
        other,
        'the other project is untouched',
      );

      // Exports: SVG colours and widths as the laser reads them; DXF layers with their colours.
      const exportWhole = (fmt) =>
        takeDownload(page, downloads, async () => {
          await fileMenu(page, fmt === 'svg' ? 'exportSvg' : 'exportDxf');
          await until(page, () => page.isVisible('.modal .export-outside'), false, {
            message: 'everything lies on the sheet',
          });
          await page.click('.modal footer button.primary');
        });
      const svg = readFileSync((await exportWhole('svg')).file, 'utf8');
      const bore = ents.find((e) => partIds.includes(e.id) && e.type === 'circle' && e.r === 15);
      assert.ok(
        svg.includes(
          `<circle cx="${bore.cx}" cy="${bore.cy}" r="15" stroke="#ff0000" stroke-width="0.01" fill="none"`,
        ),
        'the bore is a red hairline',
      );
      const ringTag =
        svg.match(
          new RegExp(`<circle cx="${ring.cx}" cy="${ring.cy}" r="${ring.r}" [^>]*>`),
        )?.[0] ?? '';
      assert.match(
        ringTag,
        /stroke="#000000" stroke-width="[0-9.]+" fill="#000000"/,
        `the ring is engraved filled: ${ringTag}`,
      );
      assert.ok(
        !/stroke="#ff0000" stroke-width="0\.25"/.test(svg),
        'no cut line keeps a visible width',
      );
      // The operation layers under their names in the interface's language.
      const [cut, engrave] = lang === 'ja' ? ['カット', '彫刻'] : ['Cut', 'Engrave'];
      const dxf = readDxf((await exportWhole('dxf')).file, cut, engrave);
      assert.equal(dxf.errors, 0);
      assert.deepEqual([dxf.layers[cut], dxf.layers[engrave]], [1, 7]);
      assert.deepEqual(dxf.by_layer.Cut.radii, [3, 3, 3, 3, 15]);
      assert.deepEqual(dxf.by_layer.Engrave.radii, [3.125, 11.7188]);
      assert.deepEqual(dxf.by_layer.Engrave.x, [150, 200]);
      assert.deepEqual(dxf.by_layer.Engrave.size, [50, 50]);
      await shot(page, `${tag}-4-exported`);
    }
  },
  { routes: ['/api/import-file'] },
);
