// Measures of paths and the flattening of circles and arcs.
#include "laser_prep/paths.h"

#include "common/arc_fit.h"
#include "common/bulge.h"

#include <algorithm>
#include <cmath>

namespace quorlin::laser_prep {

// sqrt of the squares rather than hypot: hypot guards against overflow that millimetre
// coordinates never reach, at several times the cost in the inner loops.
double distance(const Point& a, const Point& b) {
  double dx = a.x - b.x, dy = a.y - b.y;
  return std::sqrt(dx * dx + dy * dy);
}

// A path with a bulge list is summed segment by segment; one without takes the plain distance loop
// and adds the closing edge itself.
double path_length(const Path& path) {
  double total = 0.0;
  if (!path.bulges.empty()) {
    std::size_t n = path.points.size();
    // The modulo leads the closing segment of a closed path back to point 0; on an open path s + 1
    // stays below n.
    for (std::size_t s = 0; s < segment_count(path); ++s)
      total +=
          common::bulge_segment_length(path.points[s], path.points[(s + 1) % n], bulge_at(path, s));
    return total;
  }
  for (std::size_t i = 1; i < path.points.size(); ++i)
    total += distance(path.points[i - 1], path.points[i]);
  // A closed path of two points is one straight line, which the loop has already counted;
  // segment_count likewise gives 1 for it.
  if (path.closed && path.points.size() > 2) total += distance(path.points.back(), path.points[0]);
  return total;
}

std::size_t segment_count(const Path& path) {
  std::size_t n = path.points.size();
  if (n < 2) return 0;
  // Two points can enclose an area only if an arc joins them, so there and back count as two
  // segments with arcs and as one without.
  if (path.closed && n == 2) return has_arcs(path) ? 2 : 1;
  return path.closed ? n : n - 1;
}

double bulge_at(const Path& path, std::size_t segment) {
  // The bulge list may be shorter than the segment count; segments beyond its end are straight.
  return segment < path.bulges.size() ? path.bulges[segment] : 0.0;
}

bool has_arcs(const Path& path) {
  // A list holding only zeros counts as having no arcs.
  return std::any_of(path.bulges.begin(), path.bulges.end(), [](double b) { return b != 0.0; });
}

void reverse_path(Path& path) {
  std::size_t segments = segment_count(path);
  // A closed path keeps its start point and reverses the rest: 0, 1, 2, 3 becomes 0, 3, 2, 1.
  if (path.closed)
    std::reverse(path.points.begin() + (path.points.empty() ? 0 : 1), path.points.end());
  else
    std::reverse(path.points.begin(), path.points.end());
  if (path.bulges.empty()) return;
  // Segment k of the reversed path is segment (segments - 1 - k) run backwards.
  path.bulges.resize(segments, 0.0);
  // The list must first have one entry per segment, or the reversal would move bulges to the wrong
  // segments: with four segments, bulges {b} must become {0, 0, 0, -b}.
  std::reverse(path.bulges.begin(), path.bulges.end());
  // The sign tells which side the arc bends to, seen along the direction of travel, so running
  // backwards flips it.
  for (double& b : path.bulges) b = -b;
}

void rotate_closed(Path& path, std::size_t first) {
  // A start index past the end leaves the path as it is.
  if (first == 0 || first >= path.points.size()) return;
  std::rotate(path.points.begin(), path.points.begin() + static_cast<std::ptrdiff_t>(first),
              path.points.end());
  if (path.bulges.empty()) return;
  // Padding to full length keeps each bulge with its segment and keeps begin + first within the
  // list.
  path.bulges.resize(segment_count(path), 0.0);
  std::rotate(path.bulges.begin(), path.bulges.begin() + static_cast<std::ptrdiff_t>(first),
              path.bulges.end());
}

void set_fitted_loop(std::vector<Point> loop, Path& out) {
  if (loop.empty()) {
    out.points.clear();
    out.bulges.clear();
    return;
  }
  // The fit works on an open run of points, so the start is repeated to include the closing edge,
  // and the repeated point is dropped again afterwards.
  loop.push_back(loop.front());
  common::ArcPolyline fitted = common::fit_arcs(loop, kCurveToleranceMm);
  fitted.points.pop_back();
  fitted.bulges.resize(fitted.points.size(), 0.0);
  out.points = std::move(fitted.points);
  out.bulges = std::move(fitted.bulges);
  // With no arc found the list is emptied, so the path counts as plain vertices. Only points and
  // bulges are set; the caller looks after the closed flag.
  if (!has_arcs(out)) out.bulges.clear();
}

std::vector<Point> flattened_points(const Path& path, double sagitta_mm) {
  if (!has_arcs(path)) return path.points;
  std::vector<Point> out;
  std::size_t n = path.points.size();
  out.push_back(path.points.front());
  for (std::size_t s = 0; s < segment_count(path); ++s)
    common::append_bulge_points(path.points[s], path.points[(s + 1) % n], bulge_at(path, s),
                                sagitta_mm, out);
  // The closing segment ends on the start point, which a closed path does not repeat.
  if (path.closed && out.size() > 1) out.pop_back();
  return out;
}

Point entry_point(const Path& path) { return path.points.empty() ? Point{} : path.points.front(); }

Point exit_point(const Path& path) {
  if (path.points.empty()) return Point{};
  // A closed path ends where it began, so the head leaves from its first point.
  return path.closed ? path.points.front() : path.points.back();
}

// Starts at the origin and adds no way back: an open path from (3, 4) to (10, 4) followed by a
// path starting at (10, 4) gives 5.
double travel_length(const Paths& paths) {
  Point at{0.0, 0.0};
  double total = 0.0;
  for (const Path& path : paths) {
    if (path.points.empty()) continue;
    total += distance(at, entry_point(path));
    at = exit_point(path);
  }
  return total;
}

std::vector<Segment> travel_moves(const Paths& paths) {
  std::vector<Segment> out;
  Point at{0.0, 0.0};
  for (const Path& path : paths) {
    if (path.points.empty()) continue;
    Point entry = entry_point(path);
    // Compared exactly, so only moves between identical points are left out.
    if (!(entry == at)) out.push_back({at, entry});
    at = exit_point(path);
  }
  return out;
}

std::vector<Point> flatten_ellipse(Point center, double rx, double ry) {
  std::vector<Point> points;
  // Samples a circle of the larger radius and scales it down along the other axis. Scaling by at
  // most 1 cannot increase the distance between chord and arc, so the circle's tolerance holds for
  // the ellipse.
  const Curve unit{{0, 0}, std::max(rx, ry), true, 0, 0, true};
  for (const Point& p : flatten_curve(unit)) {
    const double a = std::atan2(p.y, p.x);
    points.push_back({center.x + rx * std::cos(a), center.y + ry * std::sin(a)});
  }
  return points;
}

std::vector<Point> flatten_curve(const Curve& curve, double tolerance_mm) {
  constexpr double kPi = 3.14159265358979323846;
  double r = curve.radius_mm;
  double sweep_deg = 360.0;
  if (!curve.full_circle) {
    sweep_deg = curve.ccw ? curve.end_deg - curve.start_deg : curve.start_deg - curve.end_deg;
    sweep_deg = std::fmod(sweep_deg, 360.0);
    // Brings the sweep into (0, 360]: counterclockwise from 350 to 10 gives -340, then 20. Equal
    // start and end angles give a whole turn.
    if (sweep_deg <= 0.0) sweep_deg += 360.0;
  }
  // The chord of angle a deviates r * (1 - cos(a / 2)) from its arc.
  double step = (r > tolerance_mm) ? 2.0 * std::acos(1.0 - tolerance_mm / r) : kPi / 2.0;
  double sweep = sweep_deg * kPi / 180.0;
  // Rounds up so that no chord exceeds the step: radius 1 with tolerance 0.01 gives a step of
  // about 0.283, so a full circle takes 23 pieces. Tiny circles still get 8.
  int pieces = std::max(curve.full_circle ? 8 : 1, static_cast<int>(std::ceil(sweep / step)));
  double start = curve.full_circle ? 0.0 : curve.start_deg * kPi / 180.0;
  double sign = (curve.full_circle || curve.ccw) ? 1.0 : -1.0;
  std::vector<Point> out;
  // A full circle leaves out its last point, which would repeat the first; an arc keeps both ends.
  int last = curve.full_circle ? pieces - 1 : pieces;
  out.reserve(static_cast<std::size_t>(last) + 1);
  for (int i = 0; i <= last; ++i) {
    double a = start + sign * sweep * i / pieces;
    out.push_back({curve.center.x + r * std::cos(a), curve.center.y + r * std::sin(a)});
  }
  return out;
}

// Twice the area, positive for a counterclockwise outline: the unit square gives 2 that way round
// and -2 the other. The last edge wraps to the first point, so the start need not be repeated.
double signed_area2(const std::vector<Point>& points) {
  double total = 0.0;
  std::size_t n = points.size();
  for (std::size_t i = 0; i < n; ++i) {
    const Point& a = points[i];
    const Point& b = points[(i + 1) % n];
    total += a.x * b.y - b.x * a.y;
  }
  return total;
}

bool point_in_polygon(const Point& p, const std::vector<Point>& polygon) {
  bool inside = false;
  std::size_t n = polygon.size();
  for (std::size_t i = 0, j = n - 1; i < n; j = i++) {
    const Point& a = polygon[i];
    const Point& b = polygon[j];
    // The strict test on one side counts a vertex level with p for just one of two edges passing
    // through it, and skips horizontal edges, so the division never meets a zero height.
    if ((a.y > p.y) != (b.y > p.y) && p.x < (b.x - a.x) * (p.y - a.y) / (b.y - a.y) + a.x)
      inside = !inside;
  }
  return inside;
}

Box bounding_box(const std::vector<Point>& points) {
  if (points.empty()) return {};
  Box box{points[0].x, points[0].y, points[0].x, points[0].y};
  for (const Point& p : points) {
    box.x1 = std::min(box.x1, p.x);
    box.y1 = std::min(box.y1, p.y);
    box.x2 = std::max(box.x2, p.x);
    box.y2 = std::max(box.y2, p.y);
  }
  return box;
}

}  // namespace quorlin::laser_prep
