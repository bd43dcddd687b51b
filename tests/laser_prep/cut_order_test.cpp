/*
 * Checks order_for_cutting by reading back the source numbers of the returned paths, since each
 * input path is tagged with its own. The hand-made layouts fix the rules: inner shapes before what
 * encloses them, then the nearest path from a head that starts at (0, 0), with closed paths free
 * to start at another vertex. The larger layouts test properties instead of fixed orders: nothing
 * is lost or repeated, and each step is as short as a plain scan finds.
 */
#include "laser_prep/cut_order.h"

#include "fixtures.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

namespace quorlin::laser_prep {
namespace {

using testing::circle;
using testing::open_path;
using testing::square;

std::vector<std::size_t> sources(const Paths& paths) {
  std::vector<std::size_t> out;
  for (const Path& p : paths) out.push_back(p.source);
  return out;
}

TEST(OrderForCutting, NestedShapesInnermostFirst) {
  // The outer square is nearest to the origin, but what lies inside it goes first.
  Paths input = {square(0, 0, 100, 0), square(10, 10, 80, 1), square(40, 40, 10, 2),
                 square(200, 0, 10, 3)};
  OrderResult r = order_for_cutting(input);
  EXPECT_EQ(sources(r.paths), (std::vector<std::size_t>{2, 1, 0, 3}));
}

TEST(OrderForCutting, OpenEngravingInsideAPartGoesBeforeThePart) {
  Paths input = {square(0, 0, 50, 0), open_path({{20, 20}, {30, 30}}, 1)};
  OrderResult r = order_for_cutting(input);
  EXPECT_EQ(sources(r.paths), (std::vector<std::size_t>{1, 0}));
}

TEST(OrderForCutting, NearestNeighbourFromTheOriginAndNearestStartVertex) {
  Paths input = {square(50, 0, 10, 0), square(0, 0, 10, 1), square(20, 0, 10, 2)};
  // In input order the head goes to (50, 0), back to (0, 0) and on to (20, 0): 50 + 50 + 20. A
  // closed path ends where it started, so after sorting it goes 0, then 20 to square 2, then 30
  // from (20, 0) to (50, 0).
  OrderResult r = order_for_cutting(input);
  EXPECT_EQ(sources(r.paths), (std::vector<std::size_t>{1, 2, 0}));
  // Square 2 starts at its vertex nearest to (0, 0), where square 1 ended.
  EXPECT_EQ(r.paths[1].points[0], (Point{20, 0}));
  EXPECT_EQ(r.paths[0].points[0], (Point{0, 0}));
  // Direction kept: rotation only.
  std::vector<Point> expected = {{20, 0}, {30, 0}, {30, 10}, {20, 10}};
  EXPECT_EQ(r.paths[1].points, expected);
  EXPECT_NEAR(r.travel_before_mm, 50 + 50 + 20, 1e-9);
  EXPECT_NEAR(r.travel_after_mm, 0 + 20 + 30, 1e-9);
}

TEST(OrderForCutting, StartVertexRotationAndOpenPathsEnteredAtTheirStart) {
  // The head is at (0,0); the square's nearest vertex is (10,10), its third.
  Paths input = {testing::closed_path({{15, 15}, {10, 15}, {10, 10}, {15, 10}}, 0),
                 open_path({{30, 30}, {12, 12}}, 1)};
  // The head is back at (10, 10) after the square. The line's end (12, 12) is then much nearer
  // than its start (30, 30), yet its points must come out unreversed.
  OrderResult r = order_for_cutting(input);
  ASSERT_EQ(r.paths.size(), 2u);
  std::vector<Point> rotated = {{10, 10}, {15, 10}, {15, 15}, {10, 15}};
  EXPECT_EQ(r.paths[0].points, rotated);
  EXPECT_EQ(r.paths[1].points, input[1].points);
}

TEST(OrderForCutting, FixedDirectionReversesOnlyWhereNeeded) {
  Path clockwise = square(0, 0, 10, 0);
  Path counter = square(20, 0, 10, 1);
  // Reversing all but the first point flips the winding and keeps the start vertex. With y down,
  // clockwise gives a positive signed_area2.
  std::reverse(counter.points.begin() + 1, counter.points.end());
  OrderResult r = order_for_cutting({clockwise, counter}, CutDirection::clockwise);
  for (const Path& p : r.paths) EXPECT_GT(signed_area2(p.points), 0.0) << p.source;
}

TEST(OrderForCutting, CirclesStayCirclesAndEverythingIsCutOnce) {
  Paths input;
  for (int i = 0; i < 50; ++i) input.push_back(circle((i * 37) % 100, (i * 53) % 100, 2, i));
  OrderResult r = order_for_cutting(input);
  ASSERT_EQ(r.paths.size(), input.size());
  std::vector<std::size_t> got = sources(r.paths);
  std::sort(got.begin(), got.end());
  // Sources were 0 to 49, so after sorting, got[i] == i rules out both a lost and a repeated
  // circle.
  for (std::size_t i = 0; i < got.size(); ++i) EXPECT_EQ(got[i], i);
  for (const Path& p : r.paths) EXPECT_TRUE(p.curve.has_value());
  EXPECT_LT(r.travel_after_mm, r.travel_before_mm);
}

TEST(OrderForCutting, MatchesAPlainNearestNeighbourSearchOnScatteredLines) {
  // Property: with no nesting, each next path is the nearest one by entry point (the grid
  // search must agree with a plain scan).
  Paths input;
  unsigned seed = 12345;
  // Unsigned arithmetic wraps, so the sequence repeats on each run; values run from 0 to 999.9 in
  // steps of 0.1.
  auto next = [&]() { return (seed = seed * 1103515245u + 12345u) % 10000 / 10.0; };
  for (std::size_t i = 0; i < 300; ++i) {
    Point a{next(), next()};
    input.push_back(open_path({a, {a.x + 1, a.y}}, i));
  }
  OrderResult r = order_for_cutting(input);
  std::vector<bool> used(input.size(), false);
  Point head{0, 0};
  for (const Path& p : r.paths) {
    double best = 1e18;
    for (std::size_t i = 0; i < input.size(); ++i)
      if (!used[i]) best = std::min(best, distance(head, input[i].points[0]));
    // Comparing distances rather than sources leaves either choice valid when two lines are
    // equally near.
    EXPECT_NEAR(distance(head, p.points[0]), best, 1e-9);
    // The source doubles as the input index here, so it marks the right line as used.
    used[p.source] = true;
    head = p.points.back();
  }
}

}  // namespace
}  // namespace quorlin::laser_prep
