// Geometry the SVG and DXF exports share: segments of point lists, hatch lines, bounding boxes
// and arrowheads, computed from the document's values read as numbers.
#include "backend/output/export_geometry.h"

#include "backend/output/output_prep.h"
#include "laser_prep/clipper_adapter.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <optional>
#include <utility>

namespace quorlin::backend {

namespace {

using detail::strict_number;
using detail::truthy;

// Checks only the shape; whether the two elements are numbers is left to the code that reads them.
bool is_point(const Json& value) { return value.is_array() && value.size() >= 2; }

// Points of a list that are arrays of at least two elements, read strictly as numbers.
std::vector<Vec2> usable_points(const Json& points) {
  std::vector<Vec2> out;
  if (!points.is_array()) return out;
  out.reserve(points.size());
  // An element that isn't a point is dropped, so its neighbours become adjacent and are joined by
  // a segment.
  for (const Json& p : points)
    if (is_point(p)) out.push_back({strict_number(p[0]), strict_number(p[1])});
  return out;
}

}  // namespace

std::vector<Segment> iter_poly_segments(const Json& points, bool closed) {
  std::vector<Vec2> pts = usable_points(points);
  std::vector<Segment> out;
  if (pts.size() < 2) return out;
  out.reserve(pts.size());
  for (std::size_t i = 0; i + 1 < pts.size(); ++i) out.push_back({pts[i], pts[i + 1]});
  const Vec2& first = pts.front();
  const Vec2& last = pts.back();
  // No closing segment when the list already ends on its first point, which would have no length,
  // nor for two points, where it would run back over the only segment. A square gives four
  // segments with or without the repeated corner.
  if (closed && pts.size() >= 3 && (first.x != last.x || first.y != last.y))
    out.push_back({last, first});
  return out;
}

std::vector<Segment> clipped_hatch_segments(const Json& points, double angle, double spacing) {
  std::vector<Segment> out;
  const std::vector<laser_prep::Polygon> outline = {usable_points(points)};
  if (outline.front().size() < 3) return out;
  // Lines are clipped one at a time, which keeps the output in line order. A concave outline can
  // cut one line into several pieces.
  for (const Segment& line : hatch_line_segments(points, angle, spacing)) {
    std::vector<Segment> pieces;
    for (const laser_prep::Polygon& piece :
         laser_prep::clip_open_paths({{line.a, line.b}}, outline))
      pieces.push_back({piece.front(), piece.back()});
    // Each piece runs the way its line does, and the pieces follow one another along it.
    const auto along = [&](Vec2 p) {
      // The dot product with the line's direction grows from a to b. It isn't divided by the
      // length, as the values are only compared: on a line from (0, 0) to (10, 0) the point (3, 0)
      // gives 30.
      return (p.x - line.a.x) * (line.b.x - line.a.x) + (p.y - line.a.y) * (line.b.y - line.a.y);
    };
    // Turn each piece round before sorting, since the sort goes by where a piece starts.
    for (Segment& piece : pieces)
      if (along(piece.b) < along(piece.a)) std::swap(piece.a, piece.b);
    std::sort(pieces.begin(), pieces.end(),
              [&](const Segment& x, const Segment& y) { return along(x.a) < along(y.a); });
    out.insert(out.end(), pieces.begin(), pieces.end());
  }
  return out;
}

std::array<double, 4> polygon_bbox(const std::vector<Vec2>& points) {
  if (points.empty()) return {0.0, 0.0, 0.0, 0.0};
  // Starts from the first point, not from zero, which would stretch the box to the origin. The
  // order is smallest x, smallest y, largest x, largest y.
  std::array<double, 4> box = {points[0].x, points[0].y, points[0].x, points[0].y};
  for (const Vec2& p : points) {
    box[0] = std::min(box[0], p.x);
    box[1] = std::min(box[1], p.y);
    box[2] = std::max(box[2], p.x);
    box[3] = std::max(box[3], p.y);
  }
  return box;
}

// Lays parallel lines over the bounding box and well past it, without clipping;
// clipped_hatch_segments cuts them to the outline.
std::vector<Segment> hatch_line_segments(const Json& points, double angle, double spacing) {
  std::vector<Segment> out;
  std::vector<Vec2> pts = usable_points(points);
  if (pts.size() < 3) return out;
  auto [x1, y1, x2, y2] = polygon_bbox(pts);
  double cx = (x1 + x2) / 2.0, cy = (y1 + y2) / 2.0;
  // Half the length of each line. The full diagonal from a point near the middle passes the box at
  // any angle: a 30 by 40 box with spacing 5 gives 50 + 20 = 70.
  double reach =
      std::sqrt((x2 - x1) * (x2 - x1) + (y2 - y1) * (y2 - y1)) + 4.0 * std::max(spacing, 0.1);
  double theta = angle * std::numbers::pi / 180.0;
  // (ux, uy) runs along the lines and (nx, ny) across them; d below is the distance from the box's
  // centre along the latter.
  double ux = std::cos(theta), uy = std::sin(theta);
  double nx = -std::sin(theta), ny = std::cos(theta);
  double dmin = 0.0, dmax = 0.0;
  bool first = true;
  // The corners' distances bound the box across the lines: 30 by 40 at angle 0 gives -20 to 20,
  // which the reach of 70 widens to -90 to 90, or 37 lines at spacing 5.
  for (auto [x, y] : {std::pair{x1, y1}, std::pair{x2, y1}, std::pair{x2, y2}, std::pair{x1, y2}}) {
    double d = (x - cx) * nx + (y - cy) * ny;
    dmin = first ? d : std::min(dmin, d);
    dmax = first ? d : std::max(dmax, d);
    first = false;
  }
  double d = dmin - reach;
  double end = dmax + reach;
  // A spacing of 0 means 5; a negative or tiny one becomes 0.1, so the loop always has a positive
  // step.
  double step = std::max(0.1, spacing == 0.0 ? 5.0 : spacing);
  // A hatch kilometres wide would otherwise ask for billions of lines: past this many, the
  // lines are spread further apart.  No drawing a laser cuts comes near it.
  constexpr double kMaxHatchLines = 100000;
  // With an infinite or NaN extent the loop below could run without end, so no lines are given.
  if (!std::isfinite(end - d)) return out;
  // An extent of 1000000 at spacing 5 would need 200000 lines, so the step is raised to 10.
  step = std::max(step, (end - d) / kMaxHatchLines);
  while (d <= end) {
    double mx = cx + nx * d, my = cy + ny * d;
    out.push_back({{mx - ux * reach, my - uy * reach}, {mx + ux * reach, my + uy * reach}});
    d += step;
  }
  return out;
}

std::vector<Segment> dimension_arrow_segments(const Json& tip, const Json& toward,
                                              const Json& size) {
  if (!is_point(tip) || !is_point(toward)) return {};
  auto tx = detail::read_number(tip[0]), ty = detail::read_number(tip[1]);
  auto ox = detail::read_number(toward[0]), oy = detail::read_number(toward[1]);
  // A missing, null or zero size means 3; one that is given but can't be read as a number yields
  // no arrow.
  std::optional<double> s = truthy(size) ? detail::read_number(size) : std::optional<double>(3.0);
  if (!tx || !ty || !ox || !oy || !s) return {};
  double len = std::max(0.2, *s == 0.0 ? 3.0 : *s);
  // The barbs open from the tip towards the other point. If the two coincide, atan2 gives 0 and
  // the arrow lies along positive x.
  double phi = std::atan2(*oy - *ty, *ox - *tx);
  Vec2 t{*tx, *ty};
  // Each barb is turned 0.45 radians, about 26 degrees, off the axis. Tip (0, 0) towards (10, 0)
  // at size 3 puts the ends near (2.7, 1.3) and (2.7, -1.3).
  Vec2 w1{*tx + len * std::cos(phi + 0.45), *ty + len * std::sin(phi + 0.45)};
  Vec2 w2{*tx + len * std::cos(phi - 0.45), *ty + len * std::sin(phi - 0.45)};
  // The segments run from one barb through the tip to the other, so they can be drawn as one
  // stroke.
  return {{w1, t}, {t, w2}};
}

}  // namespace quorlin::backend
