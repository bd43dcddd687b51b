// Path optimisation of closed loops: each step returns a new list (or its input when it does
// not apply); optimize_loop chains them in a fixed order.
#include "image_trace/pathopt.h"

#include "common/number_text.h"
#include "image_trace/settings.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace quorlin::image_trace {

namespace {

double distance(const Point& a, const Point& b) {
  double dx = a.x - b.x;
  double dy = a.y - b.y;
  return std::sqrt(dx * dx + dy * dy);
}

double segment_distance(const Point& p, const Point& a, const Point& b) {
  double bx = b.x - a.x;
  double by = b.y - a.y;
  double len2 = bx * bx + by * by;
  if (len2 == 0.0) return distance(p, a);
  double t = ((p.x - a.x) * bx + (p.y - a.y) * by) / len2;
  t = std::clamp(t, 0.0, 1.0);
  return distance(p, Point{a.x + t * bx, a.y + t * by});
}

// Turn in degrees at b between the directions a->b and b->c; 0 when either has length 0.
double turn_deg(const Point& a, const Point& b, const Point& c) {
  double ux = b.x - a.x, uy = b.y - a.y;
  double vx = c.x - b.x, vy = c.y - b.y;
  double lu = std::sqrt(ux * ux + uy * uy);
  double lv = std::sqrt(vx * vx + vy * vy);
  if (lu == 0.0 || lv == 0.0) return 0.0;
  double cosine = std::clamp((ux * vx + uy * vy) / (lu * lv), -1.0, 1.0);
  return std::acos(cosine) * 180.0 / M_PI;
}

}  // namespace

Points remove_duplicate_points(const Points& points) {
  if (points.size() < 2) return points;
  Points out;
  out.reserve(points.size());
  out.push_back(points.front());
  for (std::size_t i = 1; i < points.size(); ++i)
    if (!(points[i] == out.back())) out.push_back(points[i]);
  if (out.size() > 1 && out.back() == out.front()) out.pop_back();
  return out;
}

Points merge_short_segments(const Points& points, double min_len) {
  if (min_len <= 0.0 || points.size() < 4) return points;
  Points out;
  out.push_back(points.front());
  for (std::size_t i = 1; i < points.size(); ++i)
    if (distance(points[i], out.back()) >= min_len) out.push_back(points[i]);
  while (out.size() > 3 && distance(out.back(), out.front()) < min_len) out.pop_back();
  return out.size() >= 3 ? out : points;
}

Points merge_collinear_by_angle(const Points& points, double angle_deg) {
  if (angle_deg <= 0.0 || points.size() < 4) return points;
  const std::size_t n = points.size();
  Points out;
  for (std::size_t i = 0; i < n; ++i) {
    const Point& prev = points[i == 0 ? n - 1 : i - 1];
    const Point& next = points[(i + 1) % n];
    if (!(turn_deg(prev, points[i], next) < angle_deg)) out.push_back(points[i]);
  }
  return out.size() >= 3 ? out : points;
}

// The canonical start is the same top-most, left-most point the contour stage turns holes to.
Points normalize_start_point(const Points& points) { return start_at_top_left(points); }

Points round_coordinates(const Points& points, int precision) {
  Points out;
  out.reserve(points.size());
  for (const Point& p : points)
    out.push_back(
        {common::round_half_even(p.x, precision), common::round_half_even(p.y, precision)});
  return out;
}

Points optimize_loop(const Points& points, const TraceSettings& settings) {
  Points out = remove_duplicate_points(points);
  out = merge_short_segments(out, settings.min_segment_length_px);
  out = merge_collinear_by_angle(out, settings.collinear_angle_deg);
  if (settings.normalize_start_point) out = normalize_start_point(out);
  return round_coordinates(out, settings.coord_precision);
}

double max_deviation(const Points& original, const Points& optimized) {
  if (original.empty() || optimized.size() < 2) return 0.0;
  double worst = 0.0;
  const std::size_t n = optimized.size();
  // A vertex whose distance to some edge is at most the current worst cannot raise the
  // maximum, so its search stops there.  The search starts at the edge nearest to the
  // previous vertex: optimisation keeps the order of the vertices, so that edge is usually
  // within reach at once and the whole measure stays close to linear.
  std::size_t cursor = 0;
  for (const Point& p : original) {
    double nearest = std::numeric_limits<double>::infinity();
    std::size_t nearest_edge = cursor;
    for (std::size_t k = 0; k < n; ++k) {
      std::size_t i = (cursor + k) % n;
      double d = segment_distance(p, optimized[i], optimized[(i + 1) % n]);
      if (d < nearest) {
        nearest = d;
        nearest_edge = i;
        if (nearest <= worst) break;
      }
    }
    cursor = nearest_edge;
    worst = std::max(worst, nearest);
  }
  return worst;
}

}  // namespace quorlin::image_trace
