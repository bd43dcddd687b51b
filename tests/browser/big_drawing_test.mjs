// A big drawing is drawn on the canvas under the SVG overlays: what it shows
// follows edits, undo, hidden layers and the view, clicks still find the
// entity under the cursor, and a drawing that shrinks goes back to SVG.
import { isDeepStrictEqual } from 'node:util';
import { journey, clickAt, screenOf, shot, until, inPage } from './harness.mjs';

// Colour of the entity canvas at a drawing point.
async function pixelAt(page, x, y) {
  const [sx, sy] = await screenOf(page, x, y);
  return page.evaluate(
    ([px, py]) => {
      const c = document.getElementById('entity-raster');
      const r = c.getBoundingClientRect();
      const dpr = window.devicePixelRatio || 1;
      const d = c
        .getContext('2d')
        .getImageData(Math.round((px - r.left) * dpr), Math.round((py - r.top) * dpr), 1, 1).data;
      return [d[0], d[1], d[2]];
    },
    [sx, sy],
  );
}

const onRaster = inPage(async () => (await import('/static/js/canvas/canvas.js')).drawnOnRaster());
const dark = ([r, g, b]) => r < 110 && g < 110 && b < 110;
// Paper, or the light grid drawn on it.
const white = ([r, g, b]) => r > 200 && g > 200 && b > 200;
const red = ([r, g, b]) => r > 180 && g < 90 && b < 90;

journey('big_drawing', async ({ page }) => {
  // 4,800 squares of 2 mm on a 3 mm pitch, a thick red ring on layer 2, a dashed frame.
  await page.evaluate(async () => {
    const ed = await import('/static/js/model/editor.js');
    const entities = [];
    for (let i = 0; i < 4800; i++) {
      const x = 10 + (i % 80) * 3,
        y = 10 + Math.floor(i / 80) * 3;
      entities.push({
        id: `e${i + 1}`,
        layer: 'layer_01',
        type: 'polyline',
        lineWidth: 0.4,
        points: [
          [x, y],
          [x + 2, y],
          [x + 2, y + 2],
          [x, y + 2],
          [x, y],
        ],
      });
    }
    entities.push({
      id: 'e4801',
      layer: 'layer_02',
      type: 'circle',
      cx: 150,
      cy: 200,
      r: 6,
      lineWidth: 1.5,
      color: '#ff0000',
    });
    entities.push({
      id: 'e4802',
      layer: 'layer_01',
      type: 'rect',
      x: 5,
      y: 5,
      width: 260,
      height: 200,
      dasharray: '4 2',
    });
    ed.setDocument({ version: 1, paper: { width: 297, height: 210 }, entities });
  });
  await page.evaluate(() => document.querySelector('[data-cmd="fitSheet"]').click());
  await until(page, onRaster, true);
  await until(page, () => page.locator('#entities > g').count(), 0);
  await shot(page, 'big_drawing_whole');

  // Zoomed in: the edge of a square is drawn, its inside and the paper between are white.
  await page.evaluate(() => document.querySelector('[data-cmd="fitSheet"]').click());
  await page.evaluate(async () => {
    const cv = await import('/static/js/canvas/canvas.js');
    const r = document.getElementById('canvas').getBoundingClientRect();
    cv.zoomAt(r.left + r.width / 2, r.top + r.height / 2, 6);
  });
  const [cx, cy] = await page.evaluate(() => {
    const v = window.quorlin.view,
      r = document.getElementById('canvas').getBoundingClientRect();
    return [(r.width / 2 - v.tx) / v.s, (r.height / 2 - v.ty) / v.s];
  });
  // The square nearest the middle of the view.
  const col = Math.round((cx - 10) / 3),
    row = Math.round((cy - 10) / 3);
  const sqx = 10 + col * 3,
    sqy = 10 + row * 3;
  const index = row * 80 + col;
  await until(page, () => pixelAt(page, sqx, sqy + 0.8), dark, { message: 'left edge drawn' });
  await until(page, () => pixelAt(page, sqx + 1, sqy + 0.8), white, { message: 'inside blank' });
  await until(page, () => pixelAt(page, sqx + 2.5, sqy + 0.8), white, { message: 'gap blank' });
  await shot(page, 'big_drawing_zoomed');

  // A click on the edge selects that square (the spatial index finds it among 4,802).
  await clickAt(page, sqx, sqy + 0.8);
  await until(
    page,
    inPage(() => [...window.quorlin.editor.selection].map((e) => e.id)),
    [`e${index + 1}`],
  );

  // An edit shows on the next frame, and so does its undo.
  await page.evaluate(async (i) => {
    const ed = await import('/static/js/model/editor.js');
    ed.change((doc) => {
      doc.entities[i].color = '#ff0000';
      doc.entities[i].lineWidth = 0.6;
    });
  }, index);
  await until(page, () => pixelAt(page, sqx, sqy + 0.8), red, { message: 'edited colour drawn' });
  await page.keyboard.press('Control+z');
  await until(page, () => pixelAt(page, sqx, sqy + 0.8), dark, { message: 'undo drawn' });

  // Its left edge bent into an arc bowing 0.5 mm out into the gap: the arc is drawn where it
  // runs, the straight edge is gone, and the undo straightens it again.
  await page.evaluate(async (i) => {
    const ed = await import('/static/js/model/editor.js');
    ed.change((doc) => {
      doc.entities[i].bulges = [0, 0, 0, 0.5];
    });
  }, index);
  await until(page, () => pixelAt(page, sqx - 0.5, sqy + 1), dark, { message: 'arc drawn' });
  await until(page, () => pixelAt(page, sqx, sqy + 1), white, { message: 'chord not drawn' });
  await page.keyboard.press('Control+z');
  await until(page, () => pixelAt(page, sqx, sqy + 1), dark, { message: 'edge drawn again' });
  await until(page, () => pixelAt(page, sqx - 0.5, sqy + 1), white, { message: 'arc gone' });

  // Moving the points in place (as node editing does) is seen too.
  await page.evaluate(async (i) => {
    const ed = await import('/static/js/model/editor.js');
    ed.change((doc) => {
      for (const p of doc.entities[i].points) p[0] += 1;
    });
  }, index);
  await until(page, () => pixelAt(page, sqx, sqy + 0.8), white, {
    message: 'old place blank after moving the points',
  });
  await until(page, () => pixelAt(page, sqx + 1, sqy + 0.8), dark, { message: 'new place drawn' });
  await page.keyboard.press('Control+z');

  // The red ring, then its layer hidden.
  await page.evaluate(() => document.querySelector('[data-cmd="fitSheet"]').click());
  await until(page, () => pixelAt(page, 156, 200), red, { message: 'ring drawn' });
  await page.locator('#layers li[data-id="layer_02"] [data-act="visible"]').click();
  await until(page, () => pixelAt(page, 156, 200), white, { message: 'hidden layer not drawn' });

  // A square moved onto the hidden layer goes out of sight with it, and its undo brings it back.
  await page.evaluate(async () => {
    const cv = await import('/static/js/canvas/canvas.js');
    const r = document.getElementById('canvas').getBoundingClientRect();
    cv.zoomAt(r.left + r.width / 2, r.top + r.height / 2, 6);
  });
  await until(page, () => pixelAt(page, sqx, sqy + 0.8), dark, {
    message: 'square drawn before its move',
  });
  await page.evaluate(async (i) => {
    const ed = await import('/static/js/model/editor.js');
    const e = ed.editor.doc.entities[i];
    ed.editEntities([e], () => {
      e.layer = 'layer_02';
    });
  }, index);
  await until(page, () => pixelAt(page, sqx, sqy + 0.8), white, {
    message: 'square on the hidden layer not drawn',
  });
  await page.keyboard.press('Control+z');
  await until(page, () => pixelAt(page, sqx, sqy + 0.8), dark, {
    message: 'square back on its layer drawn',
  });

  // Deleting the square takes it off the canvas and leaves its neighbours; undo brings it back.
  await page.evaluate(async (i) => {
    const ed = await import('/static/js/model/editor.js');
    ed.removeEntities([ed.editor.doc.entities[i]]);
  }, index);
  await until(page, () => pixelAt(page, sqx, sqy + 0.8), white, {
    message: 'deleted square not drawn',
  });
  for (const [nx, ny] of [
    [sqx + 3, sqy + 0.8],
    [sqx - 3, sqy + 0.8],
    [sqx, sqy + 3.8],
  ]) {
    await until(page, () => pixelAt(page, nx, ny), dark, {
      message: `neighbour at ${nx},${ny} still drawn`,
    });
  }
  await page.keyboard.press('Control+z');
  await until(page, () => pixelAt(page, sqx, sqy + 0.8), dark, {
    message: 'undeleted square drawn',
  });

  // One step that deletes the square and recolours its neighbour shows both.
  await page.evaluate(async (i) => {
    const ed = await import('/static/js/model/editor.js');
    const [gone, next] = ed.editor.doc.entities.slice(i, i + 2);
    ed.editDocument(
      (doc) => {
        doc.entities = doc.entities.filter((e) => e !== gone);
        next.color = '#ff0000';
      },
      { entities: [next] },
    );
  }, index);
  await until(page, () => pixelAt(page, sqx, sqy + 0.8), white, {
    message: 'deleted square not drawn',
  });
  await until(page, () => pixelAt(page, sqx + 3, sqy + 0.8), red, {
    message: 'recoloured neighbour drawn',
  });
  await page.keyboard.press('Control+z');
  await until(page, () => pixelAt(page, sqx + 3, sqy + 0.8), dark, {
    message: 'neighbour back to black',
  });

  // In a small window the canvas still lies exactly under the SVG overlays.
  for (const [width, height] of [
    [1024, 640],
    [1440, 900],
  ]) {
    await page.setViewportSize({ width, height });
    await until(
      page,
      inPage(() =>
        ['#entity-raster', '#canvas'].map((q) => {
          const r = document.querySelector(q).getBoundingClientRect();
          return [r.left, r.top, r.width, r.height].map(Math.round);
        }),
      ),
      ([a, b]) => isDeepStrictEqual(a, b),
      { message: `${width}x${height}` },
    );
    await shot(page, `big_drawing_${width}`);
  }

  // Below the size for the canvas again: entities are SVG elements once more.
  await page.evaluate(async () => {
    const ed = await import('/static/js/model/editor.js');
    ed.change((doc) => {
      doc.entities.splice(10);
    });
  });
  await until(page, onRaster, false);
  await until(page, () => page.locator('#entities > g').count(), 10);
  await until(page, () => page.locator('#entity-raster').isHidden(), true);
});
