// Kerf: nesting decides outer or hole, the Clipper adapter offsets each closed path on its own
// (whatever its orientation, a positive offset grows it), and the results are turned back to
// the original direction and start.
#include "laser_prep/kerf.h"

#include "laser_prep/clipper_adapter.h"
#include "laser_prep/nesting.h"

#include <algorithm>

namespace quorlin::laser_prep {

namespace {

void start_nearest(std::vector<Point>& points, const Point& target) {
  std::size_t best = 0;
  double best_d = -1.0;
  for (std::size_t i = 0; i < points.size(); ++i) {
    double d = distance(points[i], target);
    if (best_d < 0.0 || d < best_d) {
      best = i;
      best_d = d;
    }
  }
  std::rotate(points.begin(), points.begin() + static_cast<std::ptrdiff_t>(best), points.end());
}

}  // namespace

KerfResult offset_for_kerf(const Paths& paths, double kerf_mm, bool keep_curves) {
  KerfResult result;
  if (!(kerf_mm > 0.0)) {
    result.paths = paths;
    return result;
  }
  Nesting nesting = find_nesting(paths);
  for (std::size_t i = 0; i < paths.size(); ++i) {
    const Path& path = paths[i];
    if (!path.closed || (path.points.size() < 3 && !has_arcs(path))) {
      if (!path.closed) ++result.open_skipped;
      result.paths.push_back(path);
      continue;
    }
    bool hole = nesting.depth[i] % 2 == 1;
    double delta = (hole ? -kerf_mm : kerf_mm) / 2.0;
    if (keep_curves && path.curve && path.curve->full_circle) {
      ++result.offset_paths;
      Path out = path;
      out.curve->radius_mm += delta;
      out.changed = true;
      if (!(out.curve->radius_mm > 0.0)) {
        result.vanished_sources.push_back(path.source);
        continue;
      }
      out.points = flatten_curve(*out.curve);
      result.paths.push_back(std::move(out));
      continue;
    }
    bool fit_back = has_arcs(path) || (keep_curves && path.curve);
    // An outward offset moves the chords of a flattened arc further from the offset arc (by the
    // ratio of the radii): chords twice finer keep them within the fit's tolerance for offsets
    // up to the arc's own radius.
    std::vector<Point> outline =
        flattened_points(path, fit_back ? kCurveToleranceMm / 2 : kCurveToleranceMm);
    bool positive = signed_area2(outline) > 0.0;
    std::vector<Polygon> offset = offset_polygon(outline, delta, kKerfMiterLimit);
    ++result.offset_paths;
    if (path.curve && !keep_curves) ++result.curves_flattened;
    if (offset.empty()) {
      result.vanished_sources.push_back(path.source);
      continue;
    }
    for (Polygon& polygon : offset) {
      if ((signed_area2(polygon) > 0.0) != positive) std::reverse(polygon.begin(), polygon.end());
      start_nearest(polygon, path.points.front());
      Path out;
      if (fit_back) {
        set_fitted_loop(polygon, out);
      } else {
        out.points = std::move(polygon);
      }
      out.closed = true;
      out.source = path.source;
      out.group = path.group;
      out.changed = true;
      result.paths.push_back(std::move(out));
    }
  }
  return result;
}

}  // namespace quorlin::laser_prep
