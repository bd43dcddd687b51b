// Spline flattening called directly: known points for low degrees, and degrees past what the
// evaluation holds taken as its highest.
#include "backend/dxf/dxf_curves.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstddef>
#include <vector>

namespace quorlin::backend {
namespace {

using common::Vec2;

// A tolerance no chord can exceed: the result is then the curve at its seeds alone (each
// knot span's ends and middle), whose positions are known.
constexpr double kSeedsOnly = 1e9;
constexpr std::size_t kBudget = 100000;

TEST(FlattenDxfSpline, LowDegreesGiveKnownPoints) {
  const double h = std::sqrt(0.5);
  struct Case {
    const char* name;
    std::vector<Vec2> ctrl;
    std::vector<double> weights;
    std::vector<double> knots;
    int degree;
    std::vector<Vec2> points;
  };
  const Case cases[] = {
      {"degree 1, uniform knots",
       {{0, 0}, {10, 0}, {10, 10}},
       {},
       {},
       1,
       {{0, 0}, {5, 0}, {10, 0}, {10, 5}, {10, 10}}},
      {"degree 2, one span", {{0, 0}, {2, 4}, {4, 0}}, {}, {}, 2, {{0, 0}, {2, 2}, {4, 0}}},
      {"degree 2, weighted quarter circle",
       {{1, 0}, {1, 1}, {0, 1}},
       {1, h, 1},
       {0, 0, 0, 1, 1, 1},
       2,
       {{1, 0}, {h, h}, {0, 1}}},
      {"degree 3, one span", {{0, 0}, {0, 4}, {4, 4}, {4, 0}}, {}, {}, 3, {{0, 0}, {2, 3}, {4, 0}}},
      {"degree 3, the file's knots",
       {{0, 0}, {1, 2}, {3, 2}, {4, 0}, {6, 1}},
       {},
       {0, 0, 0, 0, 1, 2, 2, 2, 2},
       3,
       {{0, 0}, {1.46875, 1.6875}, {2.75, 1.5}, {3.90625, 0.6875}, {6, 1}}},
      {"degree 3 on three points is degree 2",
       {{0, 0}, {2, 4}, {4, 0}},
       {},
       {},
       3,
       {{0, 0}, {2, 2}, {4, 0}}},
      {"degree 0 is degree 1",
       {{0, 0}, {10, 0}, {10, 10}},
       {},
       {},
       0,
       {{0, 0}, {5, 0}, {10, 0}, {10, 5}, {10, 10}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto points =
        flatten_dxf_spline(c.ctrl, c.weights, c.knots, c.degree, {}, kSeedsOnly, kBudget);
    ASSERT_EQ(points.size(), c.points.size());
    for (std::size_t i = 0; i < points.size(); ++i) {
      SCOPED_TRACE(i);
      EXPECT_NEAR(points[i].x, c.points[i].x, 1e-12);
      EXPECT_NEAR(points[i].y, c.points[i].y, 1e-12);
    }
  }
}

// Control points zigzagging along x, so that every degree bends the curve differently.
std::vector<Vec2> zigzag(int count) {
  std::vector<Vec2> ctrl;
  for (int i = 0; i < count; ++i) ctrl.push_back({static_cast<double>(i), i % 2 == 0 ? 0.0 : 10.0});
  return ctrl;
}

std::vector<Vec2> flatten(int count, int degree) {
  return flatten_dxf_spline(zigzag(count), {}, {}, degree, {}, 1e-3, kBudget);
}

TEST(FlattenDxfSpline, DegreesPastTheHighestAreFlattenedAsIt) {
  struct Case {
    int control_points;
    int degree;
    int same_as;
  };
  const Case cases[] = {
      {40, 33, 32}, {40, 40, 32}, {40, 1000, 32}, {10, 1000, 9}, {34, 33, 32},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.control_points) + " points, degree " + std::to_string(c.degree));
    const auto points = flatten(c.control_points, c.degree);
    ASSERT_GE(points.size(), 2u);
    EXPECT_EQ(points, flatten(c.control_points, c.same_as));
  }
  // The highest degree itself is evaluated as asked, not lowered further.
  EXPECT_NE(flatten(40, 32), flatten(40, 31));
  EXPECT_NE(flatten(10, 9), flatten(10, 8));
}

}  // namespace
}  // namespace quorlin::backend
