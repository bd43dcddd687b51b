#include "laser_prep/nest.h"

#include <gtest/gtest.h>

#include <cmath>

namespace quorlin::laser_prep {
namespace {

Polygon rectangle(double x, double y, double w, double h) {
  return {{x, y}, {x + w, y}, {x + w, y + h}, {x, y + h}};
}

// An L of three 20 mm squares: a 40 x 40 box without its corner square at (20, 20).
Polygon l_shape() { return {{0, 0}, {40, 0}, {40, 20}, {20, 20}, {20, 40}, {0, 40}}; }

NestOptions sheet(double w, double h) {
  NestOptions o;
  o.sheet_width_mm = w;
  o.sheet_height_mm = h;
  o.seconds = 20;
  return o;
}

TEST(Nest, HundredRectanglesTileTheSheet) {
  NestPart part{rectangle(0, 0, 30, 20), {}, RotationLimit::as_options, 100};
  NestResult r = nest({part}, sheet(300, 200));
  EXPECT_EQ(r.placed.size(), 100u);
  EXPECT_EQ(r.sheets, 1);
  EXPECT_NEAR(r.utilisation, 1.0, 1e-9);
}

TEST(Nest, FiftyLShapesTileTheSheet) {
  NestPart part{l_shape(), {}, RotationLimit::as_options, 50};
  NestResult r = nest({part}, sheet(300, 200));
  EXPECT_EQ(r.placed.size(), 50u);
  EXPECT_EQ(r.sheets, 1);
  EXPECT_NEAR(r.utilisation, 1.0, 1e-9);
}

}  // namespace
}  // namespace quorlin::laser_prep
