/*
 * Checks offset_for_kerf, which moves closed outlines by half the kerf so that the part keeps its
 * size after the beam has removed its width. Results are judged by area, corner position or
 * distance from a center, each derived from the input size and that half kerf. Other tests cover
 * what cannot be offset: open paths pass through, and holes that shrink to nothing are reported by
 * source.
 */
#include "laser_prep/kerf.h"

#include "fixtures.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace quorlin::laser_prep {
namespace {

using testing::circle;
using testing::closed_path;
using testing::open_path;
using testing::square;

double area(const Path& p) { return std::fabs(signed_area2(p.points)) / 2.0; }

TEST(OffsetForKerf, OuterGrowsHoleShrinksIslandInTheHoleGrows) {
  // Outline 0-100, hole 20-80, island inside the hole 40-60; kerf 0.2 mm -> 0.1 mm each side.
  // The beam runs outside the material: around parts, and inside the holes.
  Paths input = {square(0, 0, 100, 0), square(20, 20, 60, 1), square(40, 40, 20, 2)};
  // The sides become 100 + 0.2, 60 - 0.2 and 20 + 0.2. The three squares are wound alike, so
  // nesting and not direction has to decide which way each one moves.
  KerfResult r = offset_for_kerf(input, 0.2);
  ASSERT_EQ(r.paths.size(), 3u);
  EXPECT_NEAR(area(r.paths[0]), 100.2 * 100.2, 1e-6);
  EXPECT_NEAR(area(r.paths[1]), 59.8 * 59.8, 1e-6);
  EXPECT_NEAR(area(r.paths[2]), 20.2 * 20.2, 1e-6);
  EXPECT_EQ(r.offset_paths, 3u);
  EXPECT_TRUE(r.vanished_sources.empty());
}

TEST(OffsetForKerf, KeepsDirectionStartAndSharpCorners) {
  Path clockwise = square(0, 0, 10);  // clockwise on screen
  Path counter = clockwise;
  std::reverse(counter.points.begin() + 1, counter.points.end());
  for (const Path& input : {clockwise, counter}) {
    KerfResult r = offset_for_kerf({input}, 1.0);
    ASSERT_EQ(r.paths.size(), 1u);
    const Path& out = r.paths[0];
    ASSERT_EQ(out.points.size(), 4u) << "a mitred square keeps four corners";
    EXPECT_EQ(signed_area2(out.points) > 0, signed_area2(input.points) > 0);
    // A kerf of 1.0 moves each side out by 0.5, taking the start corner (0, 0) to (-0.5, -0.5).
    EXPECT_NEAR(out.points[0].x, -0.5, 1e-9);
    EXPECT_NEAR(out.points[0].y, -0.5, 1e-9);
    EXPECT_TRUE(out.changed);
  }
}

TEST(OffsetForKerf, VerySharpCornerIsSquaredBeyondTheMiterLimit) {
  // A 5 degree spike: its mitre would reach far past 4 times the offset.
  Path spike = closed_path({{0, 0}, {100, 4.37}, {0, 8.75}});
  KerfResult r = offset_for_kerf({spike}, 2.0);
  ASSERT_EQ(r.paths.size(), 1u);
  Box box = bounding_box(r.paths[0].points);
  // The offset is 1 mm. A full mitre on this tip would reach about 23 mm, while the limit allows 4
  // mm past x = 100.
  EXPECT_LE(box.x2, 100.0 + 4.0 * 1.0 + 1e-6);
  EXPECT_GT(r.paths[0].points.size(), 3u);
}

TEST(OffsetForKerf, TinyHoleVanishesAndIsReported) {
  Paths input = {square(0, 0, 10, 0), square(4, 4, 0.1, 7)};
  // The hole is 0.1 mm wide and loses 0.1 mm on each side, so nothing is left.
  KerfResult r = offset_for_kerf(input, 0.2);
  ASSERT_EQ(r.paths.size(), 1u);
  ASSERT_EQ(r.vanished_sources.size(), 1u);
  EXPECT_EQ(r.vanished_sources[0], 7u);
}

TEST(OffsetForKerf, OpenPathsStayAndCirclesAreFlattened) {
  Path line = open_path({{0, 0}, {5, 5}});
  Paths input = {line, circle(20, 20, 5)};
  KerfResult r = offset_for_kerf(input, 0.4);
  ASSERT_EQ(r.paths.size(), 2u);
  EXPECT_EQ(r.paths[0], line);
  EXPECT_EQ(r.open_skipped, 1u);
  EXPECT_EQ(r.curves_flattened, 1u);
  EXPECT_FALSE(r.paths[1].curve.has_value());
  // The radius grows from 5 by half of 0.4; the slack allows for the flattened circle.
  for (const Point& p : r.paths[1].points) EXPECT_NEAR(distance(p, {20, 20}), 5.2, 0.011);
}

}  // namespace
}  // namespace quorlin::laser_prep
