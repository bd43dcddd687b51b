/*
 * Checks boolean_paths on small squares and circles whose result areas can be worked out by hand.
 * The helper filled_area reduces a BooleanResult to one number, so the tests compare areas, loop
 * counts and hole flags instead of exact vertex lists. The remaining tests cover refused operands
 * and the mapping between operations and their names.
 */
#include "laser_prep/booleans.h"

#include "fixtures.h"

#include <gtest/gtest.h>

#include <cmath>
#include <stdexcept>
#include <vector>

namespace quorlin::laser_prep {
namespace {

using testing::circle;
using testing::open_path;
using testing::square;

// Filled area: outer loops minus holes.
double filled_area(const BooleanResult& r) {
  double total = 0.0;
  for (std::size_t i = 0; i < r.paths.size(); ++i) {
    // The fabs drops the winding sign, so holes[i], which runs parallel to paths[i], alone decides
    // whether a loop adds or subtracts.
    double a = std::fabs(signed_area2(r.paths[i].points)) / 2.0;
    total += r.holes[i] ? -a : a;
  }
  return total;
}

TEST(BooleanPaths, AreasOfTwoOverlappingSquares) {
  // 10x10 squares overlapping in a 5x10 band.
  Paths operands = {square(0, 0, 10, 3), square(5, 0, 10, 4)};
  struct Case {
    BooleanOp op;
    double area;
    std::size_t loops;
  };
  // Union is 15 x 10 = 150; the first minus the second leaves 5 x 10 = 50; the shared band is 50;
  // exclusive-or keeps the two outer bands, 50 + 50, as separate loops.
  std::vector<Case> cases = {
      {BooleanOp::union_all, 150.0, 1},
      {BooleanOp::difference, 50.0, 1},
      {BooleanOp::intersection, 50.0, 1},
      {BooleanOp::exclusive_or, 100.0, 2},
  };
  for (const Case& c : cases) {
    BooleanResult r = boolean_paths(operands, c.op);
    EXPECT_NEAR(filled_area(r), c.area, 1e-6) << boolean_op_name(c.op);
    EXPECT_EQ(r.paths.size(), c.loops) << boolean_op_name(c.op);
    for (const Path& p : r.paths) {
      EXPECT_TRUE(p.closed);
      // Results carry the source of the first operand (3), not that of the second (4).
      EXPECT_EQ(p.source, 3u);
    }
  }
}

TEST(BooleanPaths, DifferenceInsideGivesAHoleAndFlattensTheCircle) {
  BooleanResult r = boolean_paths({square(0, 0, 20), circle(10, 10, 3)}, BooleanOp::difference);
  ASSERT_EQ(r.paths.size(), 2u);
  EXPECT_FALSE(r.holes[0]);
  EXPECT_TRUE(r.holes[1]);
  EXPECT_EQ(r.curves_flattened, 1u);
  // Chords within 0.01 mm of the circle lose less than perimeter * 0.01 of its area.
  EXPECT_NEAR(filled_area(r), 400.0 - 3.14159265 * 9, 2 * 3.14159265 * 3 * 0.01);
}

TEST(BooleanPaths, IntersectionOfThreeIsWhatAllThreeShare) {
  BooleanResult r = boolean_paths({square(0, 0, 10), square(5, 0, 10), square(0, 5, 10)},
                                  BooleanOp::intersection);
  // The three share x 5-10 and y 5-10, so 5 x 5 = 25.
  EXPECT_NEAR(filled_area(r), 25.0, 1e-6);
}

TEST(BooleanPaths, RejectsOpenOrTooFewOperands) {
  EXPECT_THROW(boolean_paths({square(0, 0, 1)}, BooleanOp::union_all), std::invalid_argument);
  EXPECT_THROW(boolean_paths({square(0, 0, 1), open_path({{0, 0}, {1, 1}})}, BooleanOp::union_all),
               std::invalid_argument);
}

TEST(BooleanPaths, OperationNames) {
  for (BooleanOp op : {BooleanOp::union_all, BooleanOp::difference, BooleanOp::intersection,
                       BooleanOp::exclusive_or})
    EXPECT_EQ(boolean_op_from_name(boolean_op_name(op)), op);
  EXPECT_FALSE(boolean_op_from_name("subtract").has_value());
}

}  // namespace
}  // namespace quorlin::laser_prep
