#include "common/arc_fit.h"

#include <cmath>
#include <numbers>
#include <optional>

namespace quorlin::common {

namespace {

constexpr double kPi = std::numbers::pi;

double distance(Vec2 a, Vec2 b) { return std::hypot(b.x - a.x, b.y - a.y); }

double distance_to_segment(Vec2 p, Vec2 a, Vec2 b) {
  const double dx = b.x - a.x;
  const double dy = b.y - a.y;
  const double length2 = dx * dx + dy * dy;
  if (length2 == 0.0) return distance(p, a);
  double t = ((p.x - a.x) * dx + (p.y - a.y) * dy) / length2;
  t = t < 0 ? 0 : (t > 1 ? 1 : t);
  return distance(p, {a.x + t * dx, a.y + t * dy});
}

bool line_fits(const std::vector<Vec2>& points, std::size_t first, std::size_t last,
               double tolerance) {
  for (std::size_t i = first + 1; i < last; ++i) {
    if (distance_to_segment(points[i], points[first], points[last]) > tolerance) return false;
  }
  return true;
}

// The bulge of the arc from points[first] through the middle point to points[last] when every
// point between lies on it within tolerance and in order, and no chord strays from it; else none.
std::optional<double> arc_fits(const std::vector<Vec2>& points, std::size_t first, std::size_t last,
                               double tolerance) {
  const Vec2 a = points[first];
  const Vec2 m = points[(first + last) / 2];
  const Vec2 b = points[last];
  const double turn = (m.x - a.x) * (b.y - m.y) - (m.y - a.y) * (b.x - m.x);
  const double d = 2 * (a.x * (m.y - b.y) + m.x * (b.y - a.y) + b.x * (a.y - m.y));
  if (turn == 0.0 || d == 0.0) return std::nullopt;
  // Circumcentre of a, m, b.
  const double a2 = a.x * a.x + a.y * a.y;
  const double m2 = m.x * m.x + m.y * m.y;
  const double b2 = b.x * b.x + b.y * b.y;
  const Vec2 center{(a2 * (m.y - b.y) + m2 * (b.y - a.y) + b2 * (a.y - m.y)) / d,
                    (a2 * (b.x - m.x) + m2 * (a.x - b.x) + b2 * (m.x - a.x)) / d};
  const double radius = distance(center, a);
  if (!std::isfinite(radius)) return std::nullopt;
  const double direction = turn > 0 ? 1.0 : -1.0;
  const double start = std::atan2(a.y - center.y, a.x - center.x);
  auto turned = [&](Vec2 p) {
    double offset = direction * (std::atan2(p.y - center.y, p.x - center.x) - start);
    offset = std::fmod(offset, 2 * kPi);
    return offset < 0 ? offset + 2 * kPi : offset;
  };
  const double sweep = turned(b);
  if (!(sweep > 0.0) || sweep > kPi + 1e-12) return std::nullopt;
  double previous = 0.0;
  for (std::size_t i = first + 1; i <= last; ++i) {
    const Vec2 p = points[i];
    const double along = i == last ? sweep : turned(p);
    if (along + 1e-12 < previous || along > sweep + 1e-12) return std::nullopt;
    if (std::abs(distance(center, p) - radius) > tolerance) return std::nullopt;
    // The chord from the previous point must stay within tolerance of the circle: its ends are
    // checked above, and its distance from the centre is least at the foot of the perpendicular.
    const Vec2 from = points[i - 1];
    const double dx = p.x - from.x;
    const double dy = p.y - from.y;
    const double length2 = dx * dx + dy * dy;
    if (length2 > 0) {
      const double t = ((center.x - from.x) * dx + (center.y - from.y) * dy) / length2;
      if (t > 0 && t < 1) {
        const Vec2 foot{from.x + t * dx, from.y + t * dy};
        if (radius - distance(center, foot) > tolerance) return std::nullopt;
      }
    }
    previous = along;
  }
  return direction * bulge_of_sweep(sweep);
}

// How one piece from first to last fits: a line (0), an arc (its bulge), or not at all.
std::optional<double> piece_fits(const std::vector<Vec2>& points, std::size_t first,
                                 std::size_t last, double tolerance) {
  if (line_fits(points, first, last, tolerance)) return 0.0;
  if (last - first < 2) return std::nullopt;
  return arc_fits(points, first, last, tolerance);
}

}  // namespace

ArcPolyline fit_arcs(const std::vector<Vec2>& points, double tolerance) {
  ArcPolyline out;
  if (points.empty()) return out;
  out.points.push_back(points.front());
  const std::size_t end = points.size() - 1;
  std::size_t first = 0;
  while (first < end) {
    // Two points always fit as a line; double the reach while it fits, then halve back.
    std::size_t good = first + 1;
    double good_bulge = 0.0;
    std::size_t bad = end + 1;
    for (std::size_t step = 2; first + step <= end; step *= 2) {
      const auto fit = piece_fits(points, first, first + step, tolerance);
      if (!fit) {
        bad = first + step;
        break;
      }
      good = first + step;
      good_bulge = *fit;
    }
    if (bad == end + 1 && good < end) {
      if (const auto fit = piece_fits(points, first, end, tolerance)) {
        good = end;
        good_bulge = *fit;
      } else {
        bad = end;
      }
    }
    while (bad - good > 1) {
      const std::size_t probe = good + (bad - good) / 2;
      if (const auto fit = piece_fits(points, first, probe, tolerance)) {
        good = probe;
        good_bulge = *fit;
      } else {
        bad = probe;
      }
    }
    out.points.push_back(points[good]);
    out.bulges.push_back(good_bulge);
    first = good;
  }
  return out;
}

}  // namespace quorlin::common
