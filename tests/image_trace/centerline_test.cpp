/*
 * Runs centerline extraction on small drawn skeletons and compares the paths, endpoints, branch
 * points and pruned count with hand-made results. The neighbour rule is tested first, because it
 * decides which pixels are ends, junctions or plain path pixels, and so where a skeleton splits.
 * Later tests add simplification, shapes thinned by skeletonize and, through FitOptions, the
 * joining of paths across junctions. Expected positions are written as pixel columns and rows and
 * shifted by half a pixel, since the results hold pixel centres.
 */
#include "image_trace/centerline.h"
#include "image_trace/skeletonize.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace quorlin::image_trace {
namespace {

// The width comes from the first row and the pixels are appended row after row, so the rows must
// be equally long: a short one would shift every pixel after it. No rows give a 0 x 0 image.
BinaryImage mask_from_rows(const std::vector<std::string>& rows) {
  BinaryImage image;
  image.height = static_cast<int>(rows.size());
  image.width = rows.empty() ? 0 : static_cast<int>(rows[0].size());
  for (const std::string& row : rows) {
    for (char c : row) image.pixels.push_back(c == '#' ? 1 : 0);
  }
  return image;
}

// Pixel centres from (column, row) pairs.
Points centres(const std::vector<std::pair<int, int>>& pixels) {
  Points points;
  for (auto [x, y] : pixels) points.push_back({x + 0.5, y + 0.5});
  return points;
}

// A diagonal pixel is a neighbour only when both pixels flanking the step are off. Without this a
// T would get extra branch pixels: the bar pixel beside the junction touches the first stem pixel
// diagonally, though the way between them runs through the junction. The order matters as well,
// since it shows in the order in which paths leave a node.
TEST(SkeletonNeighbors, OrthogonalFirstThenUnflankedDiagonals) {
  struct Case {
    const char* name;
    std::vector<std::string> rows;
    std::vector<detail::PixelXY> expected;  // neighbours of the centre (1, 1)
  };
  const std::vector<Case> cases = {
      {"orthogonal in N E S W order", {".#.", "###", ".#."}, {{1, 0}, {2, 1}, {1, 2}, {0, 1}}},
      {"diagonals in NW NE SE SW order", {"#.#", ".#.", "#.#"}, {{0, 0}, {2, 0}, {2, 2}, {0, 2}}},
      {"diagonal behind an orthogonal flank is no neighbour", {"##.", ".#.", "..."}, {{1, 0}}},
      {"staircase step: the diagonal is flanked", {"##.", ".##", "..."}, {{1, 0}, {2, 1}}},
      {"alone", {"...", ".#.", "..."}, {}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(detail::skeleton_neighbors(mask_from_rows(c.rows), 1, 1), c.expected) << c.name;
  }
  // Outside the image is off: a corner pixel sees only what is inside.
  EXPECT_EQ(detail::skeleton_neighbors(mask_from_rows({"##", "##"}), 0, 0),
            (std::vector<detail::PixelXY>{{1, 0}, {0, 1}}));
}

// The first path has two straight steps and one diagonal, hence 2 + sqrt(2). A single pixel has no
// step and so length 0.
TEST(PixelPathLength, OrthogonalOneDiagonalRootTwo) {
  EXPECT_DOUBLE_EQ(detail::pixel_path_length({{0, 0}, {1, 0}, {2, 1}, {2, 2}}), 2 + std::sqrt(2.0));
  EXPECT_DOUBLE_EQ(detail::pixel_path_length({{3, 3}}), 0.0);
  EXPECT_EQ(detail::to_points({{0, 0}, {4, 2}}), (Points{{0.5, 0.5}, {4.5, 2.5}}));
}

TEST(ExtractCenterlines, GraphsSplitIntoPathsAtNodes) {
  struct Case {
    const char* name;
    std::vector<std::string> rows;
    // A spur shorter than this is dropped and one of exactly this length stays: with 5, the T
    // keeps its two arms of length 5 and loses the stem of length 2. A path between two endpoints
    // is no spur, so two adjacent pixels survive even a limit of 100.
    double min_branch_length_px;
    // A loop that leaves a branch point and returns to it is not marked closed, and it holds that
    // point both first and last. A ring without any node is closed, starts at its first pixel in
    // row order and does not repeat it.
    std::vector<CenterlinePath> paths;
    // Endpoints and branch points describe the skeleton before pruning: the plus that loses all
    // four spurs still lists four endpoints and its centre.
    Points endpoints;
    Points branch_points;
    int pruned_count;
  };
  // The two flags of a path are closed and is_spur. Each branch is walked once, from the node that
  // comes first in row order: in the plus, (2, 0) and (0, 2) give the top and left arms, so only
  // the right and lower arms start at (2, 2).
  const std::vector<Case> cases = {
      {"staircase is one path",
       {"##..", ".##.", "..##"},
       0,
       {{centres({{0, 0}, {1, 0}, {1, 1}, {2, 1}, {2, 2}, {3, 2}}), false, false}},
       centres({{0, 0}, {3, 2}}),
       {},
       0},
      {"two diagonal pixels",
       {"#.", ".#"},
       0,
       {{centres({{0, 0}, {1, 1}}), false, false}},
       centres({{0, 0}, {1, 1}}),
       {},
       0},
      {"two adjacent pixels, never pruned",
       {"##"},
       100,
       {{centres({{0, 0}, {1, 0}}), false, false}},
       centres({{0, 0}, {1, 0}}),
       {},
       0},
      {"isolated pixel gives nothing", {"...", ".#.", "..."}, 0, {}, {}, {}, 0},
      {"empty skeleton", {"...", "..."}, 0, {}, {}, {}, 0},
      {"plus: four spurs, nodes taken in row order",
       {"..#..", "..#..", "#####", "..#..", "..#.."},
       0,
       {{centres({{2, 0}, {2, 1}, {2, 2}}), false, true},
        {centres({{0, 2}, {1, 2}, {2, 2}}), false, true},
        {centres({{2, 2}, {3, 2}, {4, 2}}), false, true},
        {centres({{2, 2}, {2, 3}, {2, 4}}), false, true}},
       centres({{2, 0}, {0, 2}, {4, 2}, {2, 4}}),
       centres({{2, 2}}),
       0},
      {"plus: spurs of length 2 pruned, markers stay",
       {"..#..", "..#..", "#####", "..#..", "..#.."},
       5,
       {},
       centres({{2, 0}, {0, 2}, {4, 2}, {2, 4}}),
       centres({{2, 2}}),
       4},
      {"T: length 5 is kept, length 2 is pruned",
       {"###########", ".....#.....", ".....#....."},
       5,
       {{centres({{0, 0}, {1, 0}, {2, 0}, {3, 0}, {4, 0}, {5, 0}}), false, true},
        {centres({{5, 0}, {6, 0}, {7, 0}, {8, 0}, {9, 0}, {10, 0}}), false, true}},
       centres({{0, 0}, {10, 0}, {5, 2}}),
       centres({{5, 0}}),
       1},
      {"loop hanging off a branch point",
       {".###.", ".#.#.", ".###.", "..#..", "..#.."},
       0,
       {{centres({{2, 2}, {3, 2}, {3, 1}, {3, 0}, {2, 0}, {1, 0}, {1, 1}, {1, 2}, {2, 2}}), false,
         false},
        {centres({{2, 2}, {2, 3}, {2, 4}}), false, true}},
       centres({{2, 4}}),
       centres({{2, 2}}),
       0},
      {"ring after the open paths",
       {"###...", "#.#...", "###...", "......", "..####"},
       0,
       {{centres({{2, 4}, {3, 4}, {4, 4}, {5, 4}}), false, false},
        {centres({{0, 0}, {1, 0}, {2, 0}, {2, 1}, {2, 2}, {1, 2}, {0, 2}, {0, 1}}), true, false}},
       centres({{2, 4}, {5, 4}}),
       {},
       0},
  };
  for (const Case& c : cases) {
    // A tolerance of 0 keeps every pixel, even along a straight run, so the whole walk can be
    // compared.
    CenterlineResult r = extract_centerlines(mask_from_rows(c.rows), c.min_branch_length_px, 0.0);
    EXPECT_EQ(r.paths, c.paths) << c.name;
    EXPECT_EQ(r.endpoints, c.endpoints) << c.name;
    EXPECT_EQ(r.branch_points, c.branch_points) << c.name;
    EXPECT_EQ(r.pruned_count, c.pruned_count) << c.name;
  }
}

TEST(ExtractCenterlines, PathsAndRingsAreSimplified) {
  // A straight run of ten pixels and a 6x6 square ring.
  BinaryImage skeleton = mask_from_rows({
      "##########",
      "..........",
      "######....",
      "#....#....",
      "#....#....",
      "#....#....",
      "#....#....",
      "######....",
  });
  CenterlineResult r = extract_centerlines(skeleton, 0.0, 1.0);
  ASSERT_EQ(r.paths.size(), 2u);
  EXPECT_EQ(r.paths[0], (CenterlinePath{centres({{0, 0}, {9, 0}}), false, false}));
  // The ring's 20 pixels shrink to its four corners. The first corner is not repeated at the end,
  // as the closed flag already implies the last side.
  EXPECT_EQ(r.paths[1], (CenterlinePath{centres({{0, 2}, {5, 2}, {5, 7}, {0, 7}}), true, false}));
}

// The thinned shapes that centerline tracing is made for.
TEST(ExtractCenterlines, ThinnedStrokes) {
  auto canvas = [](int w, int h, auto inside) {
    BinaryImage image{w, h, std::vector<std::uint8_t>(w * h, 0)};
    for (int y = 0; y < h; ++y) {
      for (int x = 0; x < w; ++x) image.pixels[y * w + x] = inside(x, y) ? 1 : 0;
    }
    return image;
  };
  {
    SCOPED_TRACE("bar 40 x 5");
    BinaryImage bar =
        canvas(50, 9, [](int x, int y) { return x >= 5 && x < 45 && y >= 2 && y < 7; });
    // The limit of 1000 is far above the bar's length. The path must survive it because it links
    // two endpoints and is therefore no spur.
    CenterlineResult r = extract_centerlines(skeletonize(bar), 1000.0, 1.0);
    ASSERT_EQ(r.paths.size(), 1u);
    EXPECT_FALSE(r.paths[0].closed);
    EXPECT_FALSE(r.paths[0].is_spur);
    EXPECT_EQ(r.endpoints.size(), 2u);
    EXPECT_TRUE(r.branch_points.empty());
    EXPECT_EQ(r.pruned_count, 0);
  }
  {
    SCOPED_TRACE("plus of 5-pixel bars");
    BinaryImage plus = canvas(41, 41, [](int x, int y) {
      return (x >= 18 && x < 23 && y >= 2 && y < 39) || (y >= 18 && y < 23 && x >= 2 && x < 39);
    });
    BinaryImage skeleton = skeletonize(plus);
    CenterlineResult r = extract_centerlines(skeleton, 0.0, 1.0);
    // The count is asserted, not just expected, because the next line reads the first element.
    ASSERT_EQ(r.branch_points.size(), 1u);
    // Casting drops the half pixel: a centre at 20.5 gives column 20.
    int bx = static_cast<int>(r.branch_points[0].x), by = static_cast<int>(r.branch_points[0].y);
    // Four neighbours at the only branch pixel mean that all arms meet in one point, not in a
    // cluster.
    EXPECT_EQ(detail::skeleton_neighbors(skeleton, bx, by).size(), 4u);
    ASSERT_EQ(r.paths.size(), 4u);
    for (const CenterlinePath& p : r.paths) EXPECT_TRUE(p.is_spur);
    EXPECT_EQ(r.endpoints.size(), 4u);
  }
  {
    SCOPED_TRACE("annulus 10..15");
    BinaryImage ring = canvas(40, 40, [](int x, int y) {
      // Distances run from the pixel's centre to (20, 20), the corner shared by the four middle
      // pixels, which keeps the ring symmetrical.
      double r = std::hypot(x + 0.5 - 20, y + 0.5 - 20);
      return r >= 10 && r <= 15;
    });
    BinaryImage skeleton = skeletonize(ring);
    CenterlineResult r = extract_centerlines(skeleton, 5.0, 1.0);
    ASSERT_EQ(r.paths.size(), 1u);
    EXPECT_TRUE(r.paths[0].closed);
    EXPECT_TRUE(r.endpoints.empty());
    EXPECT_TRUE(r.branch_points.empty());
    // Two neighbours at every skeleton pixel rule out stubs, gaps and thick spots along the ring.
    for (int y = 0; y < 40; ++y) {
      for (int x = 0; x < 40; ++x) {
        if (skeleton.get(x, y)) {
          EXPECT_EQ(detail::skeleton_neighbors(skeleton, x, y).size(), 2u);
        }
      }
    }
  }
}

}  // namespace
}  // namespace quorlin::image_trace

namespace quorlin::image_trace {
namespace {

// Each path end at a junction can be joined to one other at most, and the pair with the smallest
// turn goes first. An end without a partner stays the end of its own stroke, so the T's stem
// starts at (3, 0), on the bar.
TEST(ExtractCenterlines, JoinedAtJunctionsByTheStraightestContinuation) {
  struct Case {
    const char* name;
    std::vector<std::string> rows;
    std::size_t paths_without;
    // End points of the joined strokes (pixel columns and rows), as their paths start and end.
    std::vector<std::pair<std::pair<int, int>, std::pair<int, int>>> strokes;
  };
  // In the fourth case the branch runs from (4, 1) to (6, 4), 2 across and 3 down, so the bar's
  // halves, which need no turn, win. In the Y, either arm turns 45 degrees into the stem, but 90
  // degrees into the other arm. The left arm gets the stem, and the right one ends at the junction
  // (3, 3).
  const Case cases[] = {
      {"T",
       {"#######", "...#...", "...#...", "...#...", "...#..."},
       3,
       {{{0, 0}, {6, 0}}, {{3, 0}, {3, 4}}}},
      {"+",
       {"...#...", "...#...", "...#...", "#######", "...#...", "...#...", "...#..."},
       4,
       {{{3, 0}, {3, 6}}, {{0, 3}, {6, 3}}}},
      {"X",
       {"#.....#", ".#...#.", "..#.#..", "...#...", "..#.#..", ".#...#.", "#.....#"},
       4,
       {{{0, 0}, {6, 6}}, {{6, 0}, {0, 6}}}},
      {"a branch leaving at 56 degrees beside a straight one",
       {".......", "#######", "....#..", ".....#.", "......#"},
       3,
       {{{0, 1}, {6, 1}}, {{4, 1}, {6, 4}}}},
      {"Y bent more than a stroke goes on",
       {"#.....#", ".#...#.", "..#.#..", "...#...", "...#...", "...#..."},
       3,
       {{{0, 0}, {3, 5}}, {{6, 0}, {3, 3}}}},
  };
  FitOptions join;
  join.join_centerlines = true;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const BinaryImage skeleton = mask_from_rows(c.rows);
    // Called without options, the paths stay split at the junction, so joining is off unless asked
    // for.
    EXPECT_EQ(extract_centerlines(skeleton, 0.0, 0.5).paths.size(), c.paths_without);
    const CenterlineResult joined = extract_centerlines(skeleton, 0.0, 0.5, join);
    ASSERT_EQ(joined.paths.size(), c.strokes.size());
    for (std::size_t i = 0; i < c.strokes.size(); ++i) {
      const Points& points = joined.paths[i].points;
      EXPECT_FALSE(joined.paths[i].closed);
      const auto [from, to] = c.strokes[i];
      EXPECT_EQ(points.front(), (Point{from.first + 0.5, from.second + 0.5}));
      EXPECT_EQ(points.back(), (Point{to.first + 0.5, to.second + 0.5}));
    }
  }
}

TEST(ExtractCenterlines, ALoopThroughAJunctionGoesOnIntoItsStraightestBranch) {
  // A ring with a tail: the tail continues one side of the ring better than the ring's two
  // ends continue each other, so the tail and the ring become one stroke ending at the
  // junction.
  const BinaryImage skeleton = mask_from_rows({".#####..", "#.....#.", "#.....#.", ".#...#..",
                                               "..#.#...", "...#....", "...#....", "...#...."});
  FitOptions join;
  join.join_centerlines = true;
  EXPECT_EQ(extract_centerlines(skeleton, 0.0, 0.5).paths.size(), 2u);
  // The tail turns 45 degrees into either side of the ring, while the ring's two ends would turn
  // 90 degrees into each other. Three ends meet here, so one remains without a partner.
  const CenterlineResult joined = extract_centerlines(skeleton, 0.0, 0.5, join);
  ASSERT_EQ(joined.paths.size(), 1u);
  // The stroke runs from the tail's tip up through (3, 5), round the ring and back to (3, 5).
  // Ending on a point it has already passed does not make it closed.
  EXPECT_FALSE(joined.paths[0].closed);
  EXPECT_EQ(joined.paths[0].points.front(), (Point{3.5, 7.5}));
  EXPECT_EQ(joined.paths[0].points.back(), (Point{3.5, 5.5}));
}

}  // namespace
}  // namespace quorlin::image_trace

namespace quorlin::image_trace {
namespace {

// Strokes as (first pixel, last pixel, closed), pixel columns and rows.
struct StrokeEnds {
  std::pair<int, int> from;
  std::pair<int, int> to;
  // The default lets open strokes be written with their two ends only.
  bool closed = false;
};

TEST(ExtractCenterlines, JunctionClustersJoinAsOneJunction) {
  struct Case {
    const char* name;
    std::vector<std::string> rows;
    // Pruning comes before joining. In the last case the stub has length 1, below the limit of 3,
    // and once it is gone the corner has just two branches to join.
    double min_branch_length_px;
    // This count includes the short paths between branch pixels of one cluster. The first T has
    // three of them besides its two arms and stem, which makes 6; joining leaves no stroke for
    // those inner paths.
    std::size_t paths_without;
    std::vector<StrokeEnds> strokes;
  };
  // Where only two branches leave a cluster they join whatever the turn, so the thick L becomes
  // one stroke round its right angle. With three or more, the straightest pairs win: in the E, the
  // two halves of the spine join and the middle arm stays alone. The E's outer corners are no
  // junctions, since their pixels have two neighbours, so that stroke runs on from the top bar
  // through the spine into the bottom one.
  const Case cases[] = {
      // The stem is two pixels wide where it meets the bar: three branch pixels, one junction.
      {"T with a 2-pixel join",
       {"#########", "...##....", "....#....", "....#....", "....#...."},
       0.0,
       6,
       {{{0, 0}, {8, 0}}, {{4, 0}, {4, 4}}}},
      // Four diagonal arms into a ring of branch pixels round a hole.
      {"X through a 3 x 3 cluster",
       {"#.......#", ".#.....#.", "..#...#..", "...###...", "...#.#...", "...###...", "..#...#..",
        ".#.....#.", "#.......#"},
       0.0,
       8,
       {{{0, 0}, {8, 8}}, {{8, 0}, {0, 8}}}},
      // A spine with three arms; the middle arm leaves a 2-pixel cluster.
      {"E",
       {"#######", "#......", "#......", "#......", "#......", "#......", "#......", "#####..",
        "##.....", "#......", "#......", "#......", "#......", "#......", "#......", "#######"},
       0.0,
       6,
       {{{6, 0}, {6, 15}}, {{0, 7}, {4, 7}}}},
      // Two legs meeting at the top, a bar across: each leg goes on over the top.
      {"A",
       {"....#....", "...#.#...", "..#...#..", "..#####..", ".##...##.", ".#.....#.", "#.......#"},
       0.0,
       4,
       {{{2, 3}, {6, 3}}, {{0, 6}, {8, 6}}}},
      // Two rings through one cluster make one closed figure.
      {"8",
       {".###.", "#...#", "#...#", ".#.#.", "..#..", ".#.#.", "#...#", "#...#", ".###."},
       0.0,
       2,
       {{{2, 4}, {2, 4}, true}}},
      // A 2 x 2 block at the corner: two branch pixels, two branches leaving, one stroke.
      {"L with a thick corner",
       {"#......", "#......", "#......", "##.....", "#######"},
       0.0,
       4,
       {{{0, 0}, {6, 4}}}},
      // With its short stub pruned, the corner has two branches left, which go on as one.
      {"L with a pruned stub at the corner",
       {"#......", "#......", "#......", "#......", "#######", "#......"},
       3.0,
       2,
       {{{0, 0}, {6, 4}}}},
  };
  FitOptions join;
  join.join_centerlines = true;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const BinaryImage skeleton = mask_from_rows(c.rows);
    EXPECT_EQ(extract_centerlines(skeleton, c.min_branch_length_px, 0.5).paths.size(),
              c.paths_without);
    const CenterlineResult joined =
        extract_centerlines(skeleton, c.min_branch_length_px, 0.5, join);
    ASSERT_EQ(joined.paths.size(), c.strokes.size());
    for (std::size_t i = 0; i < c.strokes.size(); ++i) {
      SCOPED_TRACE(i);
      const Points& points = joined.paths[i].points;
      const StrokeEnds& want = c.strokes[i];
      EXPECT_EQ(joined.paths[i].closed, want.closed);
      EXPECT_EQ(points.front(), (Point{want.from.first + 0.5, want.from.second + 0.5}));
      // For a closed stroke only the starting point is compared; its second pair in the table is
      // just a filler.
      if (!want.closed)
        EXPECT_EQ(points.back(), (Point{want.to.first + 0.5, want.to.second + 0.5}));
    }
  }
}

}  // namespace
}  // namespace quorlin::image_trace
