// Measures of paths and the flattening of circles and arcs.
#include "laser_prep/paths.h"

#include <algorithm>
#include <cmath>

namespace quorlin::laser_prep {

// sqrt of the squares rather than hypot: hypot guards against overflow that millimetre
// coordinates never reach, at several times the cost in the inner loops.
double distance(const Point& a, const Point& b) {
  double dx = a.x - b.x, dy = a.y - b.y;
  return std::sqrt(dx * dx + dy * dy);
}

// A closed path of two points counts its single line once, not there and back; segment_count
// follows the same rule.
double path_length(const Path& path) {
  double total = 0.0;
  for (std::size_t i = 1; i < path.points.size(); ++i)
    total += distance(path.points[i - 1], path.points[i]);
  if (path.closed && path.points.size() > 2) total += distance(path.points.back(), path.points[0]);
  return total;
}

std::size_t segment_count(const Path& path) {
  std::size_t n = path.points.size();
  if (n < 2) return 0;
  return path.closed && n > 2 ? n : n - 1;
}

Point entry_point(const Path& path) { return path.points.empty() ? Point{} : path.points.front(); }

// A closed path ends where it began, so its last stored vertex is not the exit. An empty path
// yields the origin, so the travel functions skip empty paths before asking.
Point exit_point(const Path& path) {
  if (path.points.empty()) return Point{};
  return path.closed ? path.points.front() : path.points.back();
}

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

// Takes the same walk as travel_length, so the two must change together.
std::vector<Segment> travel_moves(const Paths& paths) {
  std::vector<Segment> out;
  Point at{0.0, 0.0};
  for (const Path& path : paths) {
    if (path.points.empty()) continue;
    Point entry = entry_point(path);
    if (!(entry == at)) out.push_back({at, entry});
    at = exit_point(path);
  }
  return out;
}

std::vector<Point> flatten_curve(const Curve& curve, double tolerance_mm) {
  constexpr double kPi = 3.14159265358979323846;
  double r = curve.radius_mm;
  double sweep_deg = 360.0;
  if (!curve.full_circle) {
    // The sweep is measured in the drawing direction and brought above 0 and up to 360:
    // counter-clockwise from 350 to 10 gives -340, then 20. Equal angles become a full turn.
    sweep_deg = curve.ccw ? curve.end_deg - curve.start_deg : curve.start_deg - curve.end_deg;
    sweep_deg = std::fmod(sweep_deg, 360.0);
    if (sweep_deg <= 0.0) sweep_deg += 360.0;
  }
  // The chord of angle a deviates r * (1 - cos(a / 2)) from its arc.
  double step = (r > tolerance_mm) ? 2.0 * std::acos(1.0 - tolerance_mm / r) : kPi / 2.0;
  double sweep = sweep_deg * kPi / 180.0;
  // Rounding up keeps the chords within tolerance: radius 10 with 0.01 mm gives steps of about
  // 0.0895 rad, so a full circle takes 71 pieces.
  int pieces = std::max(curve.full_circle ? 8 : 1, static_cast<int>(std::ceil(sweep / step)));
  double start = curve.full_circle ? 0.0 : curve.start_deg * kPi / 180.0;
  double sign = (curve.full_circle || curve.ccw) ? 1.0 : -1.0;
  std::vector<Point> out;
  // A circle stops one point early because the next would repeat the first; an arc keeps both
  // ends.
  int last = curve.full_circle ? pieces - 1 : pieces;
  out.reserve(static_cast<std::size_t>(last) + 1);
  for (int i = 0; i <= last; ++i) {
    double a = start + sign * sweep * i / pieces;
    out.push_back({curve.center.x + r * std::cos(a), curve.center.y + r * std::sin(a)});
  }
  return out;
}

// Shoelace sum, with % n supplying the closing edge: the square (0,0), (1,0), (1,1), (0,1) gives
// 2.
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
    // Counts edges crossed by a ray towards larger x. The one-sided y test leaves out horizontal
    // edges, so the divisor is never zero.
    if ((a.y > p.y) != (b.y > p.y) && p.x < (b.x - a.x) * (p.y - a.y) / (b.y - a.y) + a.x)
      inside = !inside;
  }
  return inside;
}

Box bounding_box(const std::vector<Point>& points) {
  if (points.empty()) return {};
  // Starting from the first point rather than zeros keeps the origin out of the box.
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
