// A uniform grid over entity boxes, so a pointer move asks a handful of
// entities whether they are under the cursor instead of every one of them.
// Built once from a list of entities and their boxes; the caller builds a new
// one after the document changes.

// entries: [{ item, box: { x1, y1, x2, y2 } }]; items without a box are kept aside and
// always offered as candidates.
export function buildGrid(entries) {
  let x1 = Infinity,
    y1 = Infinity,
    x2 = -Infinity,
    y2 = -Infinity;
  const boxed = [];
  const loose = [];
  for (const en of entries) {
    const b = en.box;
    if (!b || !Number.isFinite(b.x1 + b.y1 + b.x2 + b.y2)) {
      loose.push(en.item);
      continue;
    }
    boxed.push(en);
    x1 = Math.min(x1, b.x1);
    y1 = Math.min(y1, b.y1);
    x2 = Math.max(x2, b.x2);
    y2 = Math.max(y2, b.y2);
  }
  // About one entity per cell on average, at most 512 cells a side.
  const side = Math.max(1, Math.min(512, Math.ceil(Math.sqrt(boxed.length))));
  const cw = Math.max((x2 - x1) / side, 1e-9),
    chh = Math.max((y2 - y1) / side, 1e-9);
  const cells = new Map();
  const cellOf = (v, o, size) => Math.max(0, Math.min(side - 1, Math.floor((v - o) / size)));
  boxed.forEach((en, order) => {
    const b = en.box;
    const cx1 = cellOf(b.x1, x1, cw),
      cx2 = cellOf(b.x2, x1, cw);
    const cy1 = cellOf(b.y1, y1, chh),
      cy2 = cellOf(b.y2, y1, chh);
    for (let cy = cy1; cy <= cy2; cy++) {
      for (let cx = cx1; cx <= cx2; cx++) {
        const k = cy * side + cx;
        let list = cells.get(k);
        if (!list) cells.set(k, (list = []));
        list.push(order);
      }
    }
  });
  return { side, x1, y1, cw, chh, cells, boxed, loose, cellOf };
}

// Items whose box may meet the box around p grown by tol, in the order they were given.
export function gridCandidates(grid, p, tol) {
  const { side, x1, y1, cw, chh, cells, boxed, loose, cellOf } = grid;
  const found = new Set();
  if (boxed.length) {
    const cx1 = cellOf(p[0] - tol, x1, cw),
      cx2 = cellOf(p[0] + tol, x1, cw);
    const cy1 = cellOf(p[1] - tol, y1, chh),
      cy2 = cellOf(p[1] + tol, y1, chh);
    for (let cy = cy1; cy <= cy2; cy++) {
      for (let cx = cx1; cx <= cx2; cx++) {
        for (const order of cells.get(cy * side + cx) ?? []) {
          const b = boxed[order].box;
          if (p[0] >= b.x1 - tol && p[0] <= b.x2 + tol && p[1] >= b.y1 - tol && p[1] <= b.y2 + tol)
            found.add(order);
        }
      }
    }
  }
  return [...loose, ...[...found].sort((a, b) => a - b).map((i) => boxed[i].item)];
}

// Gives an item of the grid a new box (its content changed in place; its place in the
// order is kept).  False when the grid cannot take it that way (an item it does not hold
// by a box, or one losing its box): the caller then builds a new grid.
export function moveGridItem(grid, item, box) {
  if (!box || !Number.isFinite(box.x1 + box.y1 + box.x2 + box.y2)) return false;
  if (!grid.orderOf) grid.orderOf = new Map(grid.boxed.map((en, order) => [en.item, order]));
  const order = grid.orderOf.get(item);
  if (order === undefined) return false;
  const { side, x1, y1, cw, chh, cells, boxed, cellOf } = grid;
  const cover = (b, fn) => {
    const cx1 = cellOf(b.x1, x1, cw),
      cx2 = cellOf(b.x2, x1, cw);
    const cy1 = cellOf(b.y1, y1, chh),
      cy2 = cellOf(b.y2, y1, chh);
    for (let cy = cy1; cy <= cy2; cy++) for (let cx = cx1; cx <= cx2; cx++) fn(cy * side + cx);
  };
  cover(boxed[order].box, (k) => {
    const list = cells.get(k);
    const i = list ? list.indexOf(order) : -1;
    if (i >= 0) list.splice(i, 1);
  });
  boxed[order] = { item, box };
  cover(box, (k) => {
    let list = cells.get(k);
    if (!list) cells.set(k, (list = []));
    list.push(order);
  });
  return true;
}
