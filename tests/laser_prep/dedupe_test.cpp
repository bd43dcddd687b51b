#include "laser_prep/dedupe.h"

#include "fixtures.h"

#include <gtest/gtest.h>

#include <vector>

namespace quorlin::laser_prep {
namespace {

using testing::circle;
using testing::closed_path;
using testing::open_path;
using testing::square;

// Length of the parts of all paths lying on the segment a-b (within 1e-6).
double length_on(const Paths& paths, Point a, Point b) {
  double total = 0.0;
  for (const Path& p : paths) {
    std::size_t n = p.points.size();
    for (std::size_t i = 0; i < segment_count(p); ++i) {
      // The modulo lets the last segment of a closed path wrap round to point 0.
      Point s = p.points[i], e = p.points[(i + 1) % n];
      auto on = [&](Point q) {
        double cross = (b.x - a.x) * (q.y - a.y) - (b.y - a.y) * (q.x - a.x);
        double along = (q.x - a.x) * (b.x - a.x) + (q.y - a.y) * (b.y - a.y);
        // Neither product is divided by the length of a-b, so the limits scale with it: on a 10 mm
        // edge a cross of 1e-6 means 1e-7 mm off the line.
        double len2 = (b.x - a.x) * (b.x - a.x) + (b.y - a.y) * (b.y - a.y);
        return std::abs(cross) < 1e-6 && along >= -1e-6 && along <= len2 + 1e-6;
      };
      // Both ends must lie on a-b, so a segment reaching past either end adds nothing, not even
      // its shared part.
      if (on(s) && on(e)) total += distance(s, e);
    }
  }
  return total;
}

TEST(RemoveDuplicates, TwoSquaresSharingAnEdgeKeepItOnce) {
  Paths squares = {square(0, 0, 10, 0), square(10, 0, 10, 1)};
  // The second square's left edge is its closing one, from (10, 10) back to (10, 0). It goes,
  // while the first square's right edge between the same corners stays.
  DedupeResult r = remove_duplicates(squares, 0.01);
  EXPECT_NEAR(r.removed_mm, 10.0, 1e-9);
  EXPECT_NEAR(length_on(r.paths, {10, 0}, {10, 10}), 10.0, 1e-9);
  ASSERT_EQ(r.removed.size(), 1u);
  EXPECT_EQ(r.removed[0], (Segment{{10, 10}, {10, 0}})) << "the second square's left edge went";
  ASSERT_EQ(r.paths.size(), 2u);
  EXPECT_EQ(r.paths[0], squares[0]);
  // The second square lost its left edge and is the open run of the other three.
  EXPECT_FALSE(r.paths[1].closed);
  std::vector<Point> got = r.paths[1].points;
  std::vector<Point> expected_run = {{10, 0}, {20, 0}, {20, 10}, {10, 10}};
  EXPECT_EQ(got, expected_run);
}

TEST(RemoveDuplicates, CasesTable) {
  struct Case {
    const char* name;
    Paths input;
    double tolerance;
    double removed_mm;
    std::size_t paths;
  };
  std::vector<Case> cases = {
      {"identical lines: second goes",
       {open_path({{0, 0}, {10, 0}}), open_path({{0, 0}, {10, 0}})},
       0.01,
       10.0,
       1},
      {"reversed repeat goes too",
       {open_path({{0, 0}, {10, 0}}), open_path({{10, 0}, {0, 0}})},
       0.01,
       10.0,
       1},
      {"collinear overlap: only the shared 4 mm go",
       {open_path({{0, 0}, {10, 0}}), open_path({{6, 0}, {16, 0}})},
       0.01,
       4.0,
       2},
      {"overlap in the middle splits the later line in two",
       {open_path({{4, 0}, {6, 0}}), open_path({{0, 0}, {10, 0}})},
       0.01,
       2.0,
       3},
      {"parallel lines farther apart than the tolerance both stay",
       {open_path({{0, 0}, {10, 0}}), open_path({{0, 0.05}, {10, 0.05}})},
       0.01,
       0.0,
       2},
      {"near-coincident within tolerance goes",
       {open_path({{0, 0}, {10, 0}}), open_path({{0, 0.005}, {10, 0.005}})},
       0.01,
       10.0,
       1},
      {"lines meeting at an end are not duplicates",
       {open_path({{0, 0}, {10, 0}}), open_path({{10, 0}, {20, 0}})},
       0.01,
       0.0,
       2},
      {"a path doubling back over itself loses the way back",
       {open_path({{0, 0}, {10, 0}, {3, 0}})},
       0.01,
       7.0,
       1},
      // Only the shared end lies near the first line; the far end is 1 mm off it.
      {"a narrow V (5.7 degrees) keeps both arms",
       {open_path({{0, 0}, {10, 0}}), open_path({{0, 0}, {10, 1}})},
       0.01,
       0.0,
       2},
      // Two kept lines 0.012 apart, the second inside the first's span: a third between them
      // is covered by the first alone, the shorter cover ending early changes nothing.
      {"a cover inside a longer one does not uncover the rest",
       {open_path({{0, 0.006}, {10, 0.006}}), open_path({{2, -0.006}, {4, -0.006}}),
        open_path({{0, 0}, {10, 0}})},
       0.01,
       10.0,
       2},
      {"crossing lines stay",
       {open_path({{0, 0}, {10, 10}}), open_path({{0, 10}, {10, 0}})},
       0.01,
       0.0,
       2},
  };
  for (const Case& c : cases) {
    DedupeResult r = remove_duplicates(c.input, c.tolerance);
    EXPECT_NEAR(r.removed_mm, c.removed_mm, 1e-6) << c.name;
    double removed_length = 0.0;
    for (const Segment& part : r.removed) removed_length += distance(part.a, part.b);
    EXPECT_NEAR(removed_length, c.removed_mm, 1e-6) << c.name;
    EXPECT_EQ(r.paths.size(), c.paths) << c.name;
  }
}

TEST(RemoveDuplicates, OnlyWithinOneGroup) {
  // The same line on a cut layer and an engrave layer is no duplicate.
  Path cut = open_path({{0, 0}, {10, 0}});
  // A copy differing in nothing but its group shows that the group alone keeps both lines.
  Path engrave = cut;
  engrave.group = 1;
  DedupeResult r = remove_duplicates({cut, engrave}, 0.01);
  EXPECT_EQ(r.removed_mm, 0.0);
  EXPECT_EQ(r.paths.size(), 2u);
}

TEST(RemoveDuplicates, RepeatedCircleRemovesItsWholeLengthAndKeepsTheFirstCurve) {
  Paths input = {circle(5, 5, 3), circle(5, 5, 3)};
  DedupeResult r = remove_duplicates(input, 0.01);
  ASSERT_EQ(r.paths.size(), 1u);
  EXPECT_NEAR(r.removed_mm, path_length(input[1]), 1e-6);
  // An untouched circle must keep its curve and not be left as a polyline.
  EXPECT_TRUE(r.paths[0].curve.has_value());
}

TEST(RemoveDuplicates, ClosedPathLosingAMiddleEdgeWrapsIntoOneRun) {
  // Edge 1 (right side) is covered by the line drawn first.
  Paths input = {open_path({{10, -5}, {10, 15}}), square(0, 0, 10)};
  // Without edge 1, edges 2, 3 and 0 remain. They must be joined across the square's old start (0,
  // 0) into one run from (10, 10) to (10, 0), not left as two pieces broken there.
  DedupeResult r = remove_duplicates(input, 0.01);
  ASSERT_EQ(r.paths.size(), 2u);
  std::vector<Point> expected = {{10, 10}, {0, 10}, {0, 0}, {10, 0}};
  EXPECT_EQ(r.paths[1].points, expected);
  EXPECT_FALSE(r.paths[1].closed);
}

TEST(RemoveDuplicates, EverySegmentCutOnceOnAGridOfSharedEdges) {
  // A 5 by 5 grid of squares sharing all inner edges: 60 unit edges of 2 mm remain.
  Paths input;
  for (int y = 0; y < 5; ++y)
    for (int x = 0; x < 5; ++x) input.push_back(square(x * 2.0, y * 2.0, 2.0));
  // Six rows and six columns of 5 edges make the 60. The squares draw 25 x 8 = 200 mm, of which
  // 120 mm stay and 80 mm go.
  DedupeResult r = remove_duplicates(input, 0.01);
  double total = 0.0;
  for (const Path& p : r.paths) total += path_length(p);
  EXPECT_NEAR(total, 60 * 2.0, 1e-6);
  EXPECT_NEAR(r.removed_mm, 25 * 8.0 - 120.0, 1e-6);
}

}  // namespace
}  // namespace quorlin::laser_prep
