/*
 * Checks how loose paths are chained into longer or closed ones, first with join_paths and then
 * with join_paths_keeping_arcs, which turns arcs into bulged segments. Each test builds paths
 * whose ends meet or nearly meet, joins them with a tolerance, and looks at the resulting paths
 * and the counts of joins and closures. The source numbers given to the inputs show which member a
 * chain took its identity from. Paths that join nothing are expected back unchanged.
 */
#include "laser_prep/join.h"

#include "fixtures.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <vector>

namespace quorlin::laser_prep {
namespace {

using testing::closed_path;
using testing::open_path;

TEST(JoinPaths, FourOpenLinesMakeOneClosedSquare) {
  // Drawn in scrambled order and directions, with gaps below the tolerance.
  Paths lines = {open_path({{0, 0}, {10, 0}}, 0), open_path({{10, 10.03}, {0, 10}}, 1),
                 open_path({{10, 10}, {10.02, 0}}, 2), open_path({{0, 0.01}, {0, 10}}, 3)};
  JoinResult r = join_paths(lines, 0.05);
  ASSERT_EQ(r.paths.size(), 1u);
  // Four lines need three joins to form one chain; bringing its two ends together counts as a
  // closure instead. The closed path has four points because the start is not repeated at the end.
  EXPECT_EQ(r.joined, 3u);
  EXPECT_EQ(r.closed, 1u);
  const Path& square = r.paths[0];
  EXPECT_TRUE(square.closed);
  EXPECT_EQ(square.points.size(), 4u);
  EXPECT_EQ(square.source, 0u);
  // The first line keeps its direction and start (moved to the midpoint of its gap).
  EXPECT_NEAR(square.points[0].x, 0.0, 1e-9);
  // The ends (0, 0) and (0, 0.01) meet halfway at y = 0.005, and likewise (10, 0) and (10.02, 0)
  // give x = 10.01.
  EXPECT_NEAR(square.points[0].y, 0.005, 1e-9);
  EXPECT_NEAR(square.points[1].x, 10.01, 1e-9);
  EXPECT_NEAR(square.points[1].y, 0.0, 1e-9);
}

TEST(JoinPaths, CasesTable) {
  struct Case {
    const char* name;
    Paths input;
    double tolerance;
    // Expected number of output paths, then the two counters of the result. Closing a path onto
    // itself raises only closed, so the single outline expects 1, 0, 1.
    std::size_t paths, joined, closed;
  };
  // Takes the path by value, so the group can be set inside the initializer list without touching
  // a shared path.
  auto in_group = [](Path p, int group) {
    p.group = group;
    return p;
  };
  // Several cases sit right at a limit. The gap from 10 to 10.5 equals its tolerance exactly in
  // binary, so no rounding blurs the comparison. The single line of 0.05 is shorter than its
  // tolerance of 0.1, so its own ends are near enough to meet but must not. Two lines lying on
  // each other would close into an outline of just two vertices, so they stay open.
  std::vector<Case> cases = {
      {"a gap of exactly the tolerance joins",
       {open_path({{0, 0}, {10, 0}}), open_path({{10.5, 0}, {20, 0}})},
       0.5,
       1,
       1,
       0},
      {"two straight lines whose both ends meet stay one open chain of three vertices",
       {open_path({{0, 0}, {10, 0}}), open_path({{10, 0.01}, {0.01, 0}})},
       0.1,
       1,
       1,
       0},
      {"ends of different groups are never joined",
       {in_group(open_path({{0, 0}, {10, 0}}), 1), in_group(open_path({{10, 0}, {20, 0}}), 2)},
       0.1,
       2,
       0,
       0},
      {"gap wider than the tolerance stays open",
       {open_path({{0, 0}, {10, 0}}), open_path({{10.2, 0}, {20, 0}})},
       0.1,
       2,
       0,
       0},
      {"two lines in a row become one open chain",
       {open_path({{0, 0}, {10, 0}}), open_path({{20, 0}, {10, 0}})},
       0.1,
       1,
       1,
       0},
      {"a single open outline whose ends meet closes",
       {open_path({{0, 0}, {10, 0}, {10, 10}, {0.01, 0}})},
       0.1,
       1,
       0,
       1},
      {"a single short line never closes onto itself",
       {open_path({{0, 0}, {0.05, 0}})},
       0.1,
       1,
       0,
       0},
      {"closed paths are never joined",
       {closed_path({{0, 0}, {10, 0}, {10, 10}}), open_path({{0, 0}, {-5, -5}})},
       0.1,
       2,
       0,
       0},
      {"three ends at one point: nearest pair first, third stays free",
       {open_path({{0, 0}, {10, 0}}), open_path({{10.05, 0}, {20, 0}}),
        open_path({{10.02, 0}, {10, 10}})},
       0.1,
       2,
       1,
       0},
      {"tolerance 0 is off",
       {open_path({{0, 0}, {1, 0}}), open_path({{1, 0}, {2, 0}})},
       0.0,
       2,
       0,
       0},
  };
  for (const Case& c : cases) {
    JoinResult r = join_paths(c.input, c.tolerance);
    EXPECT_EQ(r.paths.size(), c.paths) << c.name;
    EXPECT_EQ(r.joined, c.joined) << c.name;
    EXPECT_EQ(r.closed, c.closed) << c.name;
  }
}

TEST(JoinPaths, ThirdEndJoinsTheNearerNeighbourAndChainKeepsFirstDirection) {
  Paths lines = {open_path({{0, 0}, {10, 0}}, 0), open_path({{10.05, 0}, {20, 0}}, 1),
                 open_path({{10.02, 0}, {10, 10}}, 2)};
  JoinResult r = join_paths(lines, 0.1);
  ASSERT_EQ(r.paths.size(), 2u);
  // Line 0's end is 0.02 from line 2's start and 0.05 from line 1's start.
  std::vector<Point> expected = {{0, 0}, {10.01, 0}, {10, 10}};
  EXPECT_EQ(r.paths[0].points, expected);
  EXPECT_EQ(r.paths[1].source, 1u);
  EXPECT_FALSE(r.paths[1].changed);
}

// If the nearest pair simply won, the two copies would pair with each other at distance 0 and the
// outline would stay open. Instead the first copy goes into the closed square, and the second
// comes back as it was.
TEST(JoinPaths, ALineDrawnTwiceDoesNotPairWithItsCopyAheadOfTheOutline) {
  // The square's bottom edge is repeated exactly; its copy's ends touch the original's at
  // distance 0, the neighbouring edges at 0.02.
  Paths lines = {open_path({{10, 10}, {20, 10}}, 0), open_path({{20.02, 10}, {20, 20}}, 1),
                 open_path({{20, 20}, {10, 20}}, 2), open_path({{10, 20}, {10, 10.02}}, 3),
                 open_path({{10, 10}, {20, 10}}, 4)};
  JoinResult r = join_paths(lines, 0.05);
  EXPECT_EQ(r.closed, 1u);
  ASSERT_EQ(r.paths.size(), 2u);
  EXPECT_TRUE(r.paths[0].closed);
  EXPECT_EQ(r.paths[0].points.size(), 4u);
  EXPECT_EQ(r.paths[1], lines[4]);
}

TEST(JoinPaths, ArcJoinedToALineLosesItsCurveButUntouchedArcKeepsIt) {
  Curve arc{{0, 0}, 5.0, false, 0.0, 90.0, true};
  Path joined_arc;
  joined_arc.curve = arc;
  joined_arc.points = flatten_curve(arc);
  Path lone_arc = joined_arc;
  // The points and the curve's centre move by the same 100, so the two descriptions of the arc
  // still agree.
  for (Point& p : lone_arc.points) p.x += 100;
  lone_arc.curve->center.x += 100;
  Paths input = {joined_arc, open_path({{5, 0}, {5, -10}}), lone_arc};
  JoinResult r = join_paths(input, 0.05);
  ASSERT_EQ(r.paths.size(), 2u);
  // An arc with a line attached can no longer be described by a single curve, so only its
  // flattened points remain.
  EXPECT_FALSE(r.paths[0].curve.has_value());
  EXPECT_TRUE(r.paths[1].curve.has_value());
  EXPECT_EQ(r.paths[1], lone_arc);
}

// An arc path as the DXF import's fillets give it: its curve and its points drawn within the
// tolerance, run from end to start when reversed.
Path arc_path(Point center, double radius, double start_deg, double end_deg, bool ccw,
              bool reversed = false, std::size_t source = 0) {
  Path p;
  p.curve = Curve{center, radius, false, start_deg, end_deg, ccw};
  p.points = flatten_curve(*p.curve);
  // Only the points are turned round; the curve keeps its angles and direction. The path's running
  // direction must therefore be read from the points.
  if (reversed) std::reverse(p.points.begin(), p.points.end());
  p.source = source;
  return p;
}

TEST(JoinPathsKeepingArcs, FilletsJoinAsBulgedSegments) {
  // A quarter circle has the bulge tan(90 / 4 degrees), about 0.414.
  const double quarter = std::tan(std::numbers::pi / 8);
  struct Case {
    const char* name;
    Paths input;
    std::vector<Point> points;
    std::vector<double> bulges;
    bool closed;
  };
  // In the plate, arcs 3 and 7 run against the outline, one by reversed points and one by a
  // clockwise curve, yet both end up with a positive bulge once the chain turns them. In the last
  // case the clockwise arc from 180 to 270 degrees sweeps 270, so it splits at 45 degrees into
  // halves of 135, each with the bulge -tan(33.75 degrees), about -0.668.
  std::vector<Case> cases = {
      {"a 20 x 10 plate with R2 corners: four lines and four quarter arcs, scrambled",
       {open_path({{2, 0}, {18, 0}}, 0), arc_path({18, 2}, 2, 270, 360, true, false, 1),
        open_path({{20, 8}, {20, 2}}, 2), arc_path({18, 8}, 2, 0, 90, true, true, 3),
        open_path({{18, 10}, {2, 10}}, 4), arc_path({2, 8}, 2, 90, 180, true, false, 5),
        open_path({{0, 8}, {0, 2}}, 6), arc_path({2, 2}, 2, 270, 180, false, false, 7)},
       {{2, 0}, {18, 0}, {20, 2}, {20, 8}, {18, 10}, {2, 10}, {0, 8}, {0, 2}},
       {0, quarter, 0, quarter, 0, quarter, 0, quarter},
       true},
      {"a chain keeps the direction of its first member, an arc drawn from its end",
       {arc_path({0, 0}, 5, 0, 90, true, true, 0), open_path({{5, 0}, {5, -10}}, 1)},
       {{0, 5}, {5, 0}, {5, -10}},
       {-quarter, 0},
       false},
      {"an arc past half a circle joins as two halves; clockwise arcs bulge the other way",
       {open_path({{-10, 0}, {-5, 0}}, 0), arc_path({0, 0}, 5, 180, 270, false, false, 1)},
       {{-10, 0}, {-5, 0}, {5 * std::numbers::sqrt2 / 2, 5 * std::numbers::sqrt2 / 2}, {0, -5}},
       {0, -std::tan(3 * std::numbers::pi / 16), -std::tan(3 * std::numbers::pi / 16)},
       false},
  };
  for (const Case& c : cases) {
    JoinResult r = join_paths_keeping_arcs(c.input, 0.01);
    ASSERT_EQ(r.paths.size(), 1u) << c.name;
    const Path& p = r.paths[0];
    EXPECT_EQ(p.closed, c.closed) << c.name;
    EXPECT_FALSE(p.curve.has_value()) << c.name;
    ASSERT_EQ(p.points.size(), c.points.size()) << c.name;
    for (std::size_t i = 0; i < c.points.size(); ++i) {
      EXPECT_NEAR(p.points[i].x, c.points[i].x, 1e-9) << c.name << " point " << i;
      EXPECT_NEAR(p.points[i].y, c.points[i].y, 1e-9) << c.name << " point " << i;
    }
    // There is one bulge per segment: as many as points in a closed path, one fewer in an open
    // one.
    ASSERT_EQ(p.bulges.size(), c.bulges.size()) << c.name;
    for (std::size_t i = 0; i < c.bulges.size(); ++i)
      EXPECT_NEAR(p.bulges[i], c.bulges[i], 1e-9) << c.name << " bulge " << i;
  }
}

// Even the version that makes bulges leaves an arc alone if nothing meets it, so its exact curve
// survives and the whole path compares equal.
TEST(JoinPathsKeepingArcs, AnArcThatJoinsNothingKeepsItsCurveAndPoints) {
  Path lone = arc_path({100, 0}, 5, 0, 90, true);
  Paths input = {open_path({{0, 0}, {10, 0}}), lone};
  JoinResult r = join_paths_keeping_arcs(input, 0.05);
  ASSERT_EQ(r.paths.size(), 2u);
  EXPECT_EQ(r.paths[1], lone);
  EXPECT_EQ(r.joined, 0u);
}

TEST(JoinPaths, ManyLinesOfAGridJoinIntoClosedCells) {
  // Ten by ten unit squares, each made of four separate lines: every cell closes.
  Paths lines;
  for (int y = 0; y < 10; ++y)
    for (int x = 0; x < 10; ++x) {
      // Cells are 5 wide and start 20 apart, which leaves gaps of 15 between them, far above the
      // tolerance, so no cell can join its neighbour.
      double x0 = x * 20.0, y0 = y * 20.0;
      lines.push_back(open_path({{x0, y0}, {x0 + 5, y0}}));
      lines.push_back(open_path({{x0 + 5, y0}, {x0 + 5, y0 + 5}}));
      // This line and the next run against the direction of the first two, so each cell closes
      // only if two of its lines are turned round.
      lines.push_back(open_path({{x0, y0 + 5}, {x0 + 5, y0 + 5}}));
      lines.push_back(open_path({{x0, y0}, {x0, y0 + 5}}));
    }
  JoinResult r = join_paths(lines, 0.01);
  EXPECT_EQ(r.paths.size(), 100u);
  EXPECT_EQ(r.closed, 100u);
  for (const Path& p : r.paths) EXPECT_TRUE(p.closed);
}

}  // namespace
}  // namespace quorlin::laser_prep
