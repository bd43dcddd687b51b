// Outlines that reach their holes along doubled edges: split into their loops, never deduplicated
// into open paths, never reported open.
#include "laser_prep/bridges.h"
#include "laser_prep/prep.h"

#include "fixtures.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace quorlin::laser_prep {
namespace {

using testing::closed_path;

// Outer square 0-10 and a hole 3-7, one closed path: down the left side to (0, 5), out along
// the bridge to (3, 5), around the hole, and back along the bridge.
Path square_with_hole(std::size_t source = 0) {
  return closed_path({{0, 0},
                      {10, 0},
                      {10, 10},
                      {0, 10},
                      {0, 5},
                      {3, 5},
                      {3, 7},
                      {7, 7},
                      {7, 3},
                      {3, 3},
                      {3, 5},
                      {0, 5}},
                     source);
}

// Two holes reached one after the other from the outline 0-20 x 0-10.
Path square_with_two_holes() {
  return closed_path({{0, 0},
                      {20, 0},
                      {20, 10},
                      {0, 10},
                      {0, 5},
                      {2, 5},
                      {2, 7},
                      {4, 7},
                      {4, 3},
                      {2, 3},
                      {2, 5},
                      {12, 5},
                      {12, 7},
                      {14, 7},
                      {14, 3},
                      {12, 3},
                      {12, 5},
                      {2, 5},
                      {0, 5}});
}

double total_length(const Paths& paths) {
  double total = 0.0;
  for (const Path& p : paths) total += path_length(p);
  return total;
}

TEST(SplitBridgedPaths, CasesTable) {
  // A bridge that is an arc: out with bulge 0.3, back with -0.3.
  Path arc_bridge = closed_path({{0, 0},
                                 {10, 0},
                                 {10, 10},
                                 {0, 10},
                                 {0, 5},
                                 {3, 5},
                                 {3, 7},
                                 {7, 7},
                                 {7, 3},
                                 {3, 3},
                                 {3, 5},
                                 {0, 5}});
  arc_bridge.bulges = {0, 0, 0, 0, 0.3, 0, 0, 0, 0, 0, -0.3, 0};
  // The same arc both ways is no bridge when the signs do not match.
  Path arc_not_bridge = arc_bridge;
  arc_not_bridge.bulges[10] = 0.3;
  // A spike: out to (15, 5) and straight back.
  Path spike = closed_path({{0, 0}, {10, 0}, {10, 5}, {15, 5}, {10, 5}, {10, 10}, {0, 10}});
  struct Case {
    const char* name;
    Path input;
    std::size_t loops;
    std::size_t bridges;
    double length;
  };
  std::vector<Case> cases = {
      {"one hole", square_with_hole(), 2, 1, 40 + 16},
      {"two holes", square_with_two_holes(), 3, 2, 60 + 12 + 12},
      {"arc bridge", arc_bridge, 2, 1, 40 + 16},
      {"arc both ways with one sign", arc_not_bridge, 1, 0, path_length(arc_not_bridge)},
      {"spike", spike, 1, 1, 40},
      {"hole of two vertices", closed_path({{0, 0}, {2, 1}}), 0, 1, 0},
      {"two-vertex hole drawn with its repeat", testing::open_path({{0, 0}, {2, 1}, {0, 0}}), 0, 1,
       0},
      {"plain square", testing::square(0, 0, 10), 1, 0, 40},
  };
  for (const Case& c : cases) {
    BridgeSplit r = split_bridged_paths({c.input});
    EXPECT_EQ(r.paths.size(), c.loops) << c.name;
    EXPECT_EQ(r.bridges_dropped, c.bridges) << c.name;
    EXPECT_EQ(r.paths_split, c.bridges > 0 ? 1u : 0u) << c.name;
    EXPECT_NEAR(total_length(r.paths), c.length, 1e-9) << c.name;
    for (const Path& p : r.paths) {
      EXPECT_TRUE(p.closed) << c.name;
      EXPECT_EQ(p.source, c.input.source) << c.name;
    }
    if (c.bridges == 0) EXPECT_EQ(r.paths.at(0), c.input) << c.name;
  }
}

TEST(SplitBridgedPaths, TheOutlineComesFirstThenTheHoleInItsDirection) {
  BridgeSplit r = split_bridged_paths({square_with_hole(4)});
  ASSERT_EQ(r.paths.size(), 2u);
  EXPECT_EQ(r.paths[0].points, (std::vector<Point>{{0, 0}, {10, 0}, {10, 10}, {0, 10}, {0, 5}}));
  EXPECT_EQ(r.paths[1].points, (std::vector<Point>{{3, 5}, {3, 7}, {7, 7}, {7, 3}, {3, 3}}));
  EXPECT_TRUE(r.paths[1].changed);
}

TEST(SplitBridgedPaths, ArcBridgeLoopsKeepTheirOwnBulges) {
  Path p = closed_path({{0, 0},
                        {10, 0},
                        {10, 10},
                        {0, 10},
                        {0, 5},
                        {3, 5},
                        {3, 7},
                        {7, 7},
                        {7, 3},
                        {3, 3},
                        {3, 5},
                        {0, 5}});
  p.bulges = {0.1, 0, 0, 0, 0.3, 0, 0.2, 0, 0, 0, -0.3, 0};
  BridgeSplit r = split_bridged_paths({p});
  ASSERT_EQ(r.paths.size(), 2u);
  EXPECT_EQ(r.paths[0].bulges, (std::vector<double>{0.1, 0, 0, 0, 0}));
  EXPECT_EQ(r.paths[1].bulges, (std::vector<double>{0, 0.2, 0, 0, 0}));
}

// The laser check (dedupe only) and "Fix all" (join, dedupe, order) on the outline with a hole:
// no open path, nothing removed, the two loops cut.
TEST(PreparePaths, OutlineWithABridgedHoleStaysClosedAndLosesNothing) {
  LaserPrepOptions check;
  check.dedupe_mm = 0.01;
  LaserPrepOptions fix_all;
  fix_all.join_mm = 0.05;
  fix_all.dedupe_mm = 0.01;
  fix_all.order = true;
  for (const LaserPrepOptions& options : {check, fix_all}) {
    Path far = square_with_two_holes();
    for (Point& q : far.points) q.x += 30;
    PrepResult r = prepare_paths({square_with_hole(), far}, options);
    EXPECT_EQ(r.report.open_paths.size(), 0u);
    EXPECT_EQ(r.report.duplicates_removed_mm, 0.0);
    EXPECT_TRUE(r.report.duplicate_parts.empty());
    ASSERT_EQ(r.paths.size(), 5u);
    for (const Path& p : r.paths) EXPECT_TRUE(p.closed);
    EXPECT_NEAR(total_length(r.paths), 56 + 84, 1e-9);
    EXPECT_FALSE(r.report.notes.empty());
  }
  // Nothing asked, nothing split.
  PrepResult check_again = prepare_paths({square_with_hole()}, check);
  EXPECT_EQ(check_again.paths.size(), 2u);
  PrepResult none = prepare_paths(
      {square_with_hole(), testing::open_path({{20, 0}, {22, 1}, {20, 0}})}, LaserPrepOptions{});
  EXPECT_EQ(none.paths.size(), 2u);
  EXPECT_EQ(none.report.open_paths.size(), 0u) << "and nothing reported open";
}

// A traced outline that turns straight back over its own edge and overshoots (no shared vertex
// pair to split at) and a two-vertex hole drawn with its repeat: the check finds nothing open.
TEST(PreparePaths, SelfOverlapOfAClosedOutlineIsNoDuplicate) {
  Path overshoot = closed_path({{0, 0}, {10, 0}, {10, 10}, {6, 8}, {4, 7}, {8, 9}, {0, 10}});
  Path thin_hole = testing::open_path({{3, 3}, {4, 5}, {3, 3}}, 1);
  LaserPrepOptions check;
  check.dedupe_mm = 0.01;
  PrepResult r = prepare_paths({overshoot, thin_hole}, check);
  EXPECT_EQ(r.report.open_paths.size(), 0u);
  EXPECT_EQ(r.report.duplicates_removed_mm, 0.0);
  ASSERT_EQ(r.paths.size(), 1u);
  EXPECT_EQ(r.paths[0], overshoot);
  // An open path still loses its way back.
  PrepResult open = prepare_paths({testing::open_path({{0, 0}, {10, 0}, {3, 0}})}, check);
  EXPECT_NEAR(open.report.duplicates_removed_mm, 7.0, 1e-9);
}

}  // namespace
}  // namespace quorlin::laser_prep
