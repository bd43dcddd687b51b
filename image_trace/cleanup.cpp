// Shape cleanup: perimeter, size and hole-area filters and the merging of nearby shapes
// into convex hulls.  Every shape or hole it drops becomes a RemovedRegion.
#include "image_trace/cleanup.h"

#include <algorithm>
#include <cmath>

namespace quorlin::image_trace {

namespace {

// Drops short or small shapes and holes, then replaces groups of nearby shapes with one convex
// hull, returning the kept shapes together with records of removed loops. Outer loops are tested
// by perimeter, then bounding box; holes are tested only once their outer has passed. Merging
// comes last, so a dropped speck can't bridge two larger shapes: near_pairs yields index pairs,
// cluster_indices groups them and convex_hull outlines each group of two or more. Indices refer to
// positions in the survivors vector, which must keep its order until the merged list is built.
RemovedRegion removed(Points points, RemovalReason reason, double value) {
  RemovedRegion region;
  region.points = std::move(points);
  region.reason = reason;
  region.metric_value = value;
  return region;
}

// Cross product (b - o) x (p - o): positive for a left (counter-clockwise in y-up) turn.
double cross(const Point& o, const Point& b, const Point& p) {
  return (b.x - o.x) * (p.y - o.y) - (b.y - o.y) * (p.x - o.x);
}

// Pairs i < j of boxes within gap of each other.  Boxes are swept in order of their left
// edge so that only boxes overlapping in x (widened by gap) are compared; the clusters do
// not depend on the order in which pairs are joined.
std::vector<std::pair<int, int>> near_pairs(const std::vector<detail::BBox>& boxes, double gap) {
  const int n = static_cast<int>(boxes.size());
  std::vector<int> order(static_cast<std::size_t>(n));
  for (int i = 0; i < n; ++i) order[static_cast<std::size_t>(i)] = i;
  std::stable_sort(order.begin(), order.end(),
                   [&](int a, int b) { return boxes[a][0] < boxes[b][0]; });
  std::vector<std::pair<int, int>> pairs;
  for (int k = 0; k < n; ++k) {
    const detail::BBox& a = boxes[order[k]];
    for (int m = k + 1; m < n; ++m) {
      const detail::BBox& b = boxes[order[m]];
      // Left edges only grow from here on, so no later box can come within reach of a in x. With
      // gap 2, a box ending at x = 10 stops at a left edge of 13 but goes on at 12.
      if (a[2] + gap < b[0]) break;
      if (detail::bbox_gap_within(a, b, gap)) {
        // Sweep order is not index order, so min and max restore i < j.
        pairs.emplace_back(std::min(order[k], order[m]), std::max(order[k], order[m]));
      }
    }
  }
  return pairs;
}

}  // namespace

namespace detail {

double perimeter(const std::vector<Point>& points) {
  const std::size_t n = points.size();
  double total = 0.0;
  for (std::size_t i = 0; i < n; ++i) {
    const Point& a = points[i];
    // The modulo closes the outline. No points never reach it, a single point measures 0, and two
    // points count their segment twice.
    const Point& b = points[(i + 1) % n];
    const double dx = b.x - a.x, dy = b.y - a.y;
    // Axis-parallel steps are exact without hypot, and traced outlines are full of them.
    total += dy == 0.0 ? std::fabs(dx) : dx == 0.0 ? std::fabs(dy) : std::hypot(dx, dy);
  }
  return total;
}

BBox bbox(const std::vector<Point>& points) {
  if (points.empty()) return {0.0, 0.0, 0.0, 0.0};
  // Starting from a real point rather than from zero keeps the origin out of the box.
  BBox box{points[0].x, points[0].y, points[0].x, points[0].y};
  for (const Point& p : points) {
    box[0] = std::min(box[0], p.x);
    box[1] = std::min(box[1], p.y);
    box[2] = std::max(box[2], p.x);
    box[3] = std::max(box[3], p.y);
  }
  return box;
}

std::pair<double, double> bbox_dims(const std::vector<Point>& points) {
  const BBox box = bbox(points);
  return {box[2] - box[0], box[3] - box[1]};
}

bool bbox_gap_within(const BBox& a, const BBox& b, double gap) {
  // Strict comparisons let boxes exactly gap apart pass. The axes are tested separately: boxes 3
  // apart in both x and y pass a gap of 3, though their corners are about 4.24 apart.
  return !(a[2] + gap < b[0] || b[2] + gap < a[0] || a[3] + gap < b[1] || b[3] + gap < a[1]);
}

std::vector<Point> convex_hull(const std::vector<Point>& points) {
  std::vector<Point> sorted = points;
  std::sort(sorted.begin(), sorted.end(),
            [](const Point& a, const Point& b) { return a.x < b.x || (a.x == b.x && a.y < b.y); });
  // unique removes only adjacent equals, so it relies on the sort just done.
  sorted.erase(std::unique(sorted.begin(), sorted.end(),
                           [](const Point& a, const Point& b) { return a.x == b.x && a.y == b.y; }),
               sorted.end());
  // The chains need three distinct points to turn; fewer come back sorted, with no area.
  if (sorted.size() <= 2) return sorted;

  std::vector<Point> lower, upper;
  for (const Point& p : sorted) {
    // Popping on zero as well drops collinear points, leaving only corners: for (0,0), (1,0),
    // (2,0) the cross product is 0 and (1,0) goes.
    while (lower.size() >= 2 && cross(lower[lower.size() - 2], lower.back(), p) <= 0.0) {
      lower.pop_back();
    }
    lower.push_back(p);
  }
  for (auto it = sorted.rbegin(); it != sorted.rend(); ++it) {
    while (upper.size() >= 2 && cross(upper[upper.size() - 2], upper.back(), *it) <= 0.0) {
      upper.pop_back();
    }
    upper.push_back(*it);
  }
  // The last point of each chain is the first of the other, so both are cut by one to avoid
  // duplicates.
  std::vector<Point> hull(lower.begin(), lower.end() - 1);
  hull.insert(hull.end(), upper.begin(), upper.end() - 1);
  // A positive signed area marks an outer loop and a negative one a hole, so the hull must not
  // come out negative.
  if (shoelace(hull) < 0.0) std::reverse(hull.begin(), hull.end());
  return hull;
}

std::vector<std::vector<int>> cluster_indices(int n,
                                              const std::vector<std::pair<int, int>>& pairs) {
  std::vector<int> parent(static_cast<std::size_t>(std::max(n, 0)));
  for (int i = 0; i < n; ++i) parent[static_cast<std::size_t>(i)] = i;
  auto find = [&](int a) {
    while (parent[a] != a) {
      // Pointing each visited node at its grandparent shortens later walks; a root is its own
      // parent, so the step can't overshoot.
      parent[a] = parent[parent[a]];
      a = parent[a];
    }
    return a;
  };
  for (const auto& [a, b] : pairs) {
    const int ra = find(a);
    const int rb = find(b);
    // Joining is transitive: with n = 4, pairs (0,2) and (2,3) make 3 the root of 0, 2 and 3,
    // giving clusters {0,2,3} and {1}.
    if (ra != rb) parent[ra] = rb;
  }
  std::vector<std::vector<int>> clusters;
  std::vector<int> cluster_of_root(parent.size(), -1);
  // Numbering a cluster when its first member is met makes the order independent of which member
  // became root.
  for (int i = 0; i < n; ++i) {
    const int root = find(i);
    if (cluster_of_root[root] < 0) {
      cluster_of_root[root] = static_cast<int>(clusters.size());
      clusters.emplace_back();
    }
    clusters[static_cast<std::size_t>(cluster_of_root[root])].push_back(i);
  }
  return clusters;
}

}  // namespace detail

std::pair<std::vector<Shape>, std::vector<RemovedRegion>> filter_shapes(
    std::vector<Shape> shapes, const TraceSettings& settings, const FitOptions& fit) {
  std::vector<RemovedRegion> removed_regions;
  if (!settings.cleanup_enabled) return {std::move(shapes), std::move(removed_regions)};

  // The shapes are this function's own copy: loops move on into survivors and records.
  std::vector<Shape> survivors;
  survivors.reserve(shapes.size());
  for (Shape& shape : shapes) {
    Points& outer = shape.outer.points;
    if (settings.min_perimeter_px > 0.0) {
      const double perimeter = detail::perimeter(outer);
      if (perimeter < settings.min_perimeter_px) {
        removed_regions.push_back(removed(std::move(outer), RemovalReason::perimeter, perimeter));
        continue;
      }
    }
    if (settings.min_bbox_size_px > 0.0) {
      const auto [width, height] = detail::bbox_dims(outer);
      // A 30 x 1 stroke with a minimum of 4 measures 30 and stays when thin strokes are kept;
      // otherwise it measures 1 and goes.
      const double measured =
          fit.keep_thin_strokes ? std::max(width, height) : std::min(width, height);
      if (measured < settings.min_bbox_size_px) {
        removed_regions.push_back(removed(std::move(outer), RemovalReason::bbox, measured));
        continue;
      }
    }
    Shape kept;
    kept.outer = std::move(shape.outer);
    for (Loop& hole : shape.holes) {
      // Hole loops carry negative areas, so the sign must go before the comparison.
      const double area = std::fabs(hole.signed_area);
      if (settings.min_hole_area_px > 0.0 && area < settings.min_hole_area_px) {
        removed_regions.push_back(removed(std::move(hole.points), RemovalReason::small_hole, area));
      } else {
        kept.holes.push_back(std::move(hole));
      }
    }
    survivors.push_back(std::move(kept));
  }

  if (settings.merge_distance_px > 0.0 && survivors.size() > 1) {
    std::vector<detail::BBox> boxes;
    boxes.reserve(survivors.size());
    for (const Shape& shape : survivors) boxes.push_back(detail::bbox(shape.outer.points));
    const auto clusters = detail::cluster_indices(static_cast<int>(survivors.size()),
                                                  near_pairs(boxes, settings.merge_distance_px));
    std::vector<Shape> merged;
    merged.reserve(clusters.size());
    for (const std::vector<int>& cluster : clusters) {
      // A shape with no near neighbour keeps its own outline and holes.
      if (cluster.size() == 1) {
        merged.push_back(std::move(survivors[static_cast<std::size_t>(cluster[0])]));
        continue;
      }
      std::vector<Point> all_points;
      const double members = static_cast<double>(cluster.size());
      for (int index : cluster) {
        const Shape& member = survivors[static_cast<std::size_t>(index)];
        // The points are copied, not moved, because the hull still needs them below. The metric is
        // the cluster size for an outer, but the area for a hole.
        removed_regions.push_back(removed(member.outer.points, RemovalReason::merged, members));
        for (const Loop& hole : member.holes) {
          removed_regions.push_back(
              removed(hole.points, RemovalReason::merged, std::fabs(hole.signed_area)));
        }
        all_points.insert(all_points.end(), member.outer.points.begin(), member.outer.points.end());
      }
      // The hull has no holes; those of its members survive only as records.
      Shape hull_shape;
      hull_shape.outer.points = detail::convex_hull(all_points);
      hull_shape.outer.signed_area = shoelace(hull_shape.outer.points);
      merged.push_back(std::move(hull_shape));
    }
    // Merging is a single pass: a hull whose box now lies near another shape is not joined to it.
    survivors = std::move(merged);
  }
  return {std::move(survivors), std::move(removed_regions)};
}

}  // namespace quorlin::image_trace
