// Nesting: closed paths are filed in a spatial grid by their bounding boxes, so each path tests
// only the closed paths whose boxes cover its first vertex.
#include "laser_prep/nesting.h"

#include "laser_prep/spatial_grid.h"

#include <algorithm>
#include <cmath>

namespace quorlin::laser_prep {

Nesting find_nesting(const Paths& paths) {
  std::size_t n = paths.size();
  Nesting nesting{std::vector<int>(n, kNoContainer), std::vector<int>(n, 0)};
  std::vector<Box> boxes(n);
  std::vector<double> areas(n, 0.0);
  // Paths with arcs are measured on their chords; the others on their vertices.
  std::vector<std::vector<Point>> flattened(n);
  auto outline = [&](std::size_t i) -> const std::vector<Point>& {
    return flattened[i].empty() ? paths[i].points : flattened[i];
  };
  for (std::size_t i = 0; i < n; ++i)
    if (has_arcs(paths[i])) flattened[i] = flattened_points(paths[i]);
  double size_total = 0.0;
  std::size_t closed_count = 0;
  for (std::size_t i = 0; i < n; ++i) {
    boxes[i] = bounding_box(outline(i));
    if (paths[i].closed && outline(i).size() >= 3) {
      areas[i] = std::fabs(signed_area2(outline(i))) / 2.0;
      size_total += std::max(boxes[i].x2 - boxes[i].x1, boxes[i].y2 - boxes[i].y1);
      ++closed_count;
    }
  }
  if (closed_count == 0) return nesting;
  SpatialGrid grid(std::max(size_total / static_cast<double>(closed_count), 1e-3));
  for (std::size_t i = 0; i < n; ++i) {
    if (areas[i] <= 0.0) continue;
    // One column sweep per row band covers the box: file it along its horizontal middle with a
    // margin of half its height.
    const Box& b = boxes[i];
    double mid = (b.y1 + b.y2) / 2.0;
    grid.insert_segment({b.x1, mid}, {b.x2, mid}, (b.y2 - b.y1) / 2.0,
                        static_cast<std::uint32_t>(i));
  }
  std::vector<std::uint32_t> near;
  for (std::size_t i = 0; i < n; ++i) {
    if (paths[i].points.empty()) continue;
    const Point& probe = paths[i].points.front();
    near.clear();
    grid.query_segment(probe, probe, 0.0, near);
    std::sort(near.begin(), near.end());
    near.erase(std::unique(near.begin(), near.end()), near.end());
    double best_area = 0.0;
    for (std::uint32_t j : near) {
      if (j == i || paths[j].group != paths[i].group) continue;
      const Box& outer = boxes[j];
      const Box& inner = boxes[i];
      if (inner.x1 < outer.x1 || inner.y1 < outer.y1 || inner.x2 > outer.x2 || inner.y2 > outer.y2)
        continue;
      if (areas[j] <= areas[i]) continue;
      if (!point_in_polygon(probe, outline(j))) continue;
      ++nesting.depth[i];
      if (nesting.container[i] == kNoContainer || areas[j] < best_area) {
        nesting.container[i] = static_cast<int>(j);
        best_area = areas[j];
      }
    }
  }
  return nesting;
}

}  // namespace quorlin::laser_prep
