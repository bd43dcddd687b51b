// How deep each closed shape lies inside the others of a list: 0 for an outline inside
// nothing, 1 for a hole in it, 2 for an island in the hole, and so on.  A trace gives its
// outlines and holes as separate loops that never cross, so one point of a loop tells
// which loops hold it; the spatial grid offers only the loops whose box holds that point.
import { closedOutline } from './document.js';
import { pointInPolygon, polygonBbox } from './geometry.js';
import { buildGrid, gridCandidates } from './spatial_index.js';

// Depths by position in entities; open paths and unknown shapes get null and hold nothing.
export function containmentDepths(entities) {
  const rings = entities.map((e) => closedOutline(e));
  const entries = [];
  rings.forEach((ring, i) => {
    if (!ring) return;
    const [x1, y1, x2, y2] = polygonBbox(ring);
    entries.push({ item: i, box: { x1, y1, x2, y2 } });
  });
  const grid = buildGrid(entries);
  return rings.map((ring, i) => {
    if (!ring) return null;
    // The middle of the first edge: traced loops may touch at a corner, never along an edge.
    const a = ring[0],
      b = ring[1];
    const p = [(a[0] + b[0]) / 2, (a[1] + b[1]) / 2];
    let depth = 0;
    for (const j of gridCandidates(grid, p, 0)) if (j !== i && pointInPolygon(p, rings[j])) depth++;
    return depth;
  });
}
