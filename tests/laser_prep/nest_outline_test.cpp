#include "laser_prep/nest_outline.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>

namespace quorlin::laser_prep {
namespace {

// Inside or within a hair of the boundary of a simple polygon of either winding.
bool inside_or_on(const Point& p, const Polygon& polygon) {
  bool inside = false;
  for (std::size_t i = 0, j = polygon.size() - 1; i < polygon.size(); j = i++) {
    const Point &a = polygon[i], &b = polygon[j];
    double dx = b.x - a.x, dy = b.y - a.y, len2 = dx * dx + dy * dy;
    double t = len2 > 0 ? std::clamp(((p.x - a.x) * dx + (p.y - a.y) * dy) / len2, 0.0, 1.0) : 0;
    if (std::hypot(a.x + t * dx - p.x, a.y + t * dy - p.y) < 1e-9) return true;
    if ((a.y > p.y) != (b.y > p.y) && p.x < a.x + (p.y - a.y) * dx / dy) inside = !inside;
  }
  return inside;
}

// Teeth of depth 1 on a 10-sided disc: tips at radius 10, roots at 9.
Polygon toothed(int teeth) {
  Polygon out;
  for (int i = 0; i < teeth * 4; ++i) {
    double a = 2 * M_PI * i / (teeth * 4), r = i % 4 < 2 ? 10.0 : 9.0;
    out.push_back({r * std::cos(a), r * std::sin(a)});
  }
  return out;
}

Polygon reversed(Polygon p) {
  std::reverse(p.begin(), p.end());
  return p;
}

TEST(FillShallowNotches, CasesTable) {
  // A 10 x 10 square with a notch of depth 1 in its top edge, and with one of depth 3.
  Polygon shallow{{0, 0}, {10, 0}, {10, 10}, {6, 10}, {5, 9}, {4, 10}, {0, 10}};
  Polygon deep{{0, 0}, {10, 0}, {10, 10}, {6, 10}, {5, 7}, {4, 10}, {0, 10}};
  Polygon l{{0, 0}, {40, 0}, {40, 20}, {20, 20}, {20, 40}, {0, 40}};
  struct Case {
    const char* name;
    Polygon outline;
    double depth_mm;
    std::size_t corners;  // left after the filling
  } cases[] = {
      {"shallow notch filled", shallow, 1.5, 4},
      {"notch exactly as deep as allowed filled", shallow, 1.0, 4},
      {"notch deeper than allowed kept", deep, 2.9, 7},
      {"clockwise notch filled", reversed(shallow), 1.5, 4},
      {"inner corner of an L kept", l, 5.0, 6},
      {"no depth allowed keeps every corner", shallow, 0.0, 7},
      {"teeth filled to the hull of their tips", toothed(12), 1.5, 24},
      // A root corner lies close to the line from its tip to the next root; the other root stays.
      {"teeth deeper than allowed keep a root each", toothed(12), 0.5, 36},
      {"triangle kept", {{0, 0}, {5, 0}, {0, 5}}, 10.0, 3},
  };
  for (const Case& c : cases) {
    Polygon out = fill_shallow_notches(c.outline, c.depth_mm);
    EXPECT_EQ(out.size(), c.corners) << c.name;
    EXPECT_EQ(signed_area2(out) > 0, signed_area2(c.outline) > 0) << c.name;
    for (const Point& p : c.outline) EXPECT_TRUE(inside_or_on(p, out)) << c.name;
  }
}

// A tooth of the part hangs into a notch of the same part: the notch stays, or the tooth's tip
// would end up on the filled notch's edge rather than outside it.
TEST(FillShallowNotches, NotchAnotherCornerReachesIntoStays) {
  Polygon hooked{{0, 0},  {10, 0}, {10, 12}, {4.7, 12}, {4.7, 11}, {5, 9.7}, {5.3, 11},
                 {9, 11}, {9, 10}, {6, 10},  {5, 9},    {4, 10},   {0, 10}};
  Polygon out = fill_shallow_notches(hooked, 1.0);
  EXPECT_NE(std::find(out.begin(), out.end(), Point{5, 9}), out.end());
  for (const Point& p : hooked) EXPECT_TRUE(inside_or_on(p, out)) << p.x << ", " << p.y;
}

// Random star-shaped outlines under random depths: the result only grows the outline (every
// corner of it inside or on the result, the area no smaller) and keeps only its own corners.
TEST(FillShallowNotches, PropertyOnlyGrows) {
  std::mt19937 random(3);
  for (int round = 0; round < 200; ++round) {
    int n = 4 + static_cast<int>(random() % 40);
    Polygon outline;
    for (int i = 0; i < n; ++i) {
      double a = 2 * M_PI * i / n, r = 2.0 + static_cast<double>(random() % 1000) / 100.0;
      outline.push_back({r * std::cos(a), r * std::sin(a)});
    }
    double depth = static_cast<double>(random() % 600) / 100.0;
    Polygon out = fill_shallow_notches(outline, depth);
    EXPECT_GE(std::fabs(signed_area2(out)), std::fabs(signed_area2(outline)) - 1e-9) << round;
    for (const Point& p : outline) EXPECT_TRUE(inside_or_on(p, out)) << round;
    for (const Point& p : out)
      EXPECT_NE(std::find(outline.begin(), outline.end(), p), outline.end()) << round;
  }
}

}  // namespace
}  // namespace quorlin::laser_prep
