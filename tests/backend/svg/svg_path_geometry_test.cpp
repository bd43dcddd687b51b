// Path data flattening of the exact SVG import: arcs in centre form and chords within tolerance.
#include "backend/svg/svg_path_geometry.h"

#include "backend/svg/svg_import_budget.h"
#include "backend/svg/svg_transform.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>

namespace quorlin::backend {
namespace {

using Point = std::pair<double, double>;

double distance(Point a, Point b) { return std::hypot(a.first - b.first, a.second - b.second); }

double distance_to_segment(Point p, Point a, Point b) {
  const double vx = b.first - a.first, vy = b.second - a.second;
  const double len2 = vx * vx + vy * vy;
  double t = len2 > 0 ? ((p.first - a.first) * vx + (p.second - a.second) * vy) / len2 : 0;
  t = std::clamp(t, 0.0, 1.0);
  return distance(p, {a.first + t * vx, a.second + t * vy});
}

double distance_to_polyline(Point p, const std::vector<Point>& line) {
  double best = std::numeric_limits<double>::infinity();
  for (std::size_t i = 0; i + 1 < line.size(); ++i)
    best = std::min(best, distance_to_segment(p, line[i], line[i + 1]));
  return best;
}

// A chord of 10 on a circle of radius 10: the two candidate centres are 8.66 either side, so
// only the flags choose (a half circle, whose centre is on the chord, cannot tell them apart).
TEST(SvgArcToCubics, FlagsPickTheCentreSide) {
  struct Case {
    bool large_arc, sweep;
    double centre_y;
  };
  const double h = std::sqrt(75.0);
  const Case cases[] = {{false, true, h}, {true, false, h}, {false, false, -h}, {true, true, -h}};
  for (const Case& c : cases) {
    const auto controls = svg_arc_to_cubics({0, 0}, 10, 10, 0, c.large_arc, c.sweep, {10, 0});
    ASSERT_FALSE(controls.empty());
    ASSERT_EQ(controls.size() % 3, 0u);
    for (std::size_t k = 2; k < controls.size(); k += 3)
      EXPECT_NEAR(distance(controls[k], {5, c.centre_y}), 10, 1e-9)
          << "large " << c.large_arc << " sweep " << c.sweep << " piece end " << k / 3;
    // The large arc goes the long way round: more than a half turn of pieces.
    EXPECT_EQ(controls.size() / 3 > 4, c.large_arc) << "large " << c.large_arc;
  }
}

// Radii too small for the chord are scaled up until the arc just fits: a half circle over it.
TEST(SvgArcToCubics, RadiiTooSmallAreScaledUp) {
  struct Case {
    double rx, ry;  // lambda = (5/rx)² + 0 between 1 and 4 for all of them
    double radius;
  };
  const Case cases[] = {{4, 4, 5}, {3, 3, 5}, {4.9, 4.9, 5}, {2.6, 2.6, 5}};
  for (const Case& c : cases) {
    const auto controls = svg_arc_to_cubics({0, 0}, c.rx, c.ry, 0, false, true, {10, 0});
    ASSERT_FALSE(controls.empty()) << c.rx;
    for (std::size_t k = 2; k < controls.size(); k += 3)
      EXPECT_NEAR(distance(controls[k], {5, 0}), c.radius, 1e-6)
          << "rx " << c.rx << " end " << k / 3;
  }
}

// Every point of the true curve stays within the tolerance of the flattened outline.  For a
// quadratic the chord bound is exact, so a piece count rounded down shows at once.
TEST(FlattenSvgPath, ChordsStayWithinTolerance) {
  struct Case {
    const char* d;
    double tolerance;
    Point p0, p1, p2, p3;  // the curve as a cubic (a quadratic raised)
  };
  const auto raise = [](Point q0, Point q1, Point q2) {
    return std::array<Point, 4>{q0,
                                Point{q0.first + 2.0 / 3 * (q1.first - q0.first),
                                      q0.second + 2.0 / 3 * (q1.second - q0.second)},
                                Point{q2.first + 2.0 / 3 * (q1.first - q2.first),
                                      q2.second + 2.0 / 3 * (q1.second - q2.second)},
                                q2};
  };
  const auto q1 = raise({0, 0}, {50, 100}, {100, 0});
  const auto q2 = raise({0, 0}, {30, 70}, {90, 10});
  const Case cases[] = {
      {"M0 0 Q50 100 100 0", 1.0, q1[0], q1[1], q1[2], q1[3]},
      {"M0 0 Q50 100 100 0", 0.3, q1[0], q1[1], q1[2], q1[3]},
      {"M0 0 Q30 70 90 10", 0.7, q2[0], q2[1], q2[2], q2[3]},
      {"M0 0 C0 100 100 100 100 0", 0.5, {0, 0}, {0, 100}, {100, 100}, {100, 0}},
      {"M0 0 C40 90 60 -90 100 0", 0.2, {0, 0}, {40, 90}, {60, -90}, {100, 0}},
  };
  for (const Case& c : cases) {
    SvgImportBudget budget;
    const auto outlines = flatten_svg_path(c.d, Affine{}, c.tolerance, budget);
    ASSERT_EQ(outlines.size(), 1u) << c.d;
    const auto& line = outlines[0].points;
    double worst = 0;
    for (int i = 0; i <= 2000; ++i) {
      const double t = i / 2000.0, mt = 1 - t;
      const double a = mt * mt * mt, b = 3 * mt * mt * t, cc = 3 * mt * t * t, d = t * t * t;
      const Point p{a * c.p0.first + b * c.p1.first + cc * c.p2.first + d * c.p3.first,
                    a * c.p0.second + b * c.p1.second + cc * c.p2.second + d * c.p3.second};
      worst = std::max(worst, distance_to_polyline(p, line));
    }
    EXPECT_LE(worst, c.tolerance) << c.d << " at tolerance " << c.tolerance;
  }
}

}  // namespace
}  // namespace quorlin::backend
