// Shape cleanup: perimeter, size and hole filters, merging into hulls, and the records of
// everything removed.
#include "image_trace/cleanup.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace quorlin::image_trace {
namespace {

Loop loop_of(Points points) {
  Loop loop;
  // The area has to be taken before the points are moved out on the next line.
  loop.signed_area = shoelace(points);
  loop.points = std::move(points);
  return loop;
}

// The corners run right along y0 and back along y1, which gives a positive shoelace area when x0 <
// x1 and y0 < y1. That is the sign of an outer outline.
Points box(double x0, double y0, double x1, double y1) {
  return {{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}};
}

// A square outline at (x, y) with side s, and optional holes given as loops.
Shape square(double x, double y, double s, std::vector<Points> holes = {}) {
  Shape shape;
  shape.outer = loop_of(box(x, y, x + s, y + s));
  for (Points& h : holes) {
    // Holes carry negative area, so a hole written as a box is turned round: box(2, 2, 3, 3) ends
    // up with area -1. The vector was passed by value, so the caller's points stay as they were.
    std::reverse(h.begin(), h.end());
    shape.holes.push_back(loop_of(std::move(h)));
  }
  return shape;
}

// Sets the four cleanup thresholds, in pixels or square pixels, and leaves the other settings at
// their defaults. A threshold of 0 switches its test off, so a case can exercise one rule at a
// time.
TraceSettings with(double perimeter, double bbox, double hole, double merge) {
  TraceSettings s;
  s.min_perimeter_px = perimeter;
  s.min_bbox_size_px = bbox;
  s.min_hole_area_px = hole;
  s.merge_distance_px = merge;
  return s;
}

// What one removal record should hold. The metric depends on the reason: the perimeter, the
// shorter side of the bounding box, the hole's area, or, for a merged outline, the number of
// shapes in its cluster.
struct Expected {
  std::string reason;
  double metric_value;
  Points points;
};

// Records are compared in order. The size check returns from this helper on a mismatch, so the
// loop below does not index past the end of the removed list.
void expect_removed(const std::vector<RemovedRegion>& removed, const std::vector<Expected>& want) {
  ASSERT_EQ(removed.size(), want.size());
  for (std::size_t i = 0; i < want.size(); ++i) {
    EXPECT_EQ(to_text(removed[i].reason), want[i].reason) << "record " << i;
    EXPECT_DOUBLE_EQ(removed[i].metric_value, want[i].metric_value) << "record " << i;
    EXPECT_EQ(removed[i].points, want[i].points) << "record " << i;
  }
}

TEST(FilterShapes, DisabledOrZeroThresholdsKeepEverything) {
  const std::vector<Shape> shapes = {square(0, 0, 1, {box(0.25, 0.25, 0.5, 0.5)}), square(2, 0, 1)};
  // Thresholds of 100 would drop these unit squares, whose perimeter is 4, so they survive only
  // because cleanup is switched off.
  TraceSettings off = with(100, 100, 100, 100);
  off.cleanup_enabled = false;
  for (const TraceSettings& settings : {off, with(0, 0, 0, 0)}) {
    const auto [kept, removed] = filter_shapes(shapes, settings);
    EXPECT_EQ(kept, shapes);
    EXPECT_TRUE(removed.empty());
  }
}

// Each limit is a strict minimum: a value equal to it passes. The perimeter is tested before the
// size, so a shape that fails both gets a single perimeter record.
TEST(FilterShapes, PerimeterSizeAndHoleTests) {
  struct Case {
    const char* name;
    std::vector<Shape> shapes;
    TraceSettings settings;
    std::vector<Shape> kept;
    std::vector<Expected> removed;
  };
  // Perimeter 24 and shorter side 2, so a size limit of 3 rejects it however wide it is.
  const Shape thin = [] {
    Shape s;
    s.outer = loop_of(box(0, 0, 10, 2));
    return s;
  }();
  // The holes have areas 1 and 9. A hole limit of 2 takes only the first, and a limit of 1 takes
  // neither.
  const Shape holed = square(0, 0, 10, {box(2, 2, 3, 3), box(5, 5, 8, 8)});
  const Shape holed_kept = [&] {
    Shape s = holed;
    s.holes.erase(s.holes.begin());
    return s;
  }();
  // A square of side 4 has perimeter 16: it stays at a minimum of 16 and goes at 16.5. When an
  // outline is removed its holes go with it and get no records of their own, as the case with
  // perimeter 40 against 41 shows.
  const std::vector<Case> cases = {
      {"perimeter equal to the minimum is kept",
       {square(0, 0, 4)},
       with(16, 0, 0, 0),
       {square(0, 0, 4)},
       {}},
      {"perimeter below the minimum",
       {square(0, 0, 4), square(10, 0, 5)},
       with(16.5, 0, 0, 0),
       {square(10, 0, 5)},
       {{"perimeter", 16.0, box(0, 0, 4, 4)}}},
      {"perimeter takes the holes with it",
       {holed},
       with(41, 0, 0, 0),
       {},
       {{"perimeter", 40.0, box(0, 0, 10, 10)}}},
      {"a collapsed one-point loop has perimeter 0",
       {[] {
         Shape s;
         s.outer = loop_of({{3, 3}});
         return s;
       }()},
       with(0.5, 0, 0, 0),
       {},
       {{"perimeter", 0.0, {{3, 3}}}}},
      {"wide but too low", {thin}, with(0, 3, 0, 0), {}, {{"bbox", 2.0, box(0, 0, 10, 2)}}},
      {"size equal to the minimum is kept", {thin}, with(0, 2, 0, 0), {thin}, {}},
      {"perimeter is tested before size",
       {thin},
       with(30, 3, 0, 0),
       {},
       {{"perimeter", 24.0, box(0, 0, 10, 2)}}},
      {"small hole removed, shape kept",
       {holed},
       with(0, 0, 2, 0),
       {holed_kept},
       {{"small_hole", 1.0, holed.holes[0].points}}},
      {"hole area equal to the minimum is kept", {holed}, with(0, 0, 1, 0), {holed}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto [kept, removed] = filter_shapes(c.shapes, c.settings);
    // Whole shapes are compared, so the remaining holes, their order and the stored areas have to
    // match too.
    EXPECT_EQ(kept, c.kept);
    expect_removed(removed, c.removed);
  }
}

// Shapes whose bounding boxes lie within the merge distance are replaced by one convex hull, and
// each member leaves a record. A shape without a near neighbour passes through unchanged.
TEST(FilterShapes, MergesNearbyShapesIntoHulls) {
  struct Case {
    const char* name;
    std::vector<Shape> shapes;
    double merge;
    std::vector<Points> outers;
    std::vector<Expected> removed;
  };
  // The diagonal squares are 1 apart on each axis and merge at distance 1, although their corners
  // are about 1.41 apart. In the chain, the squares at x = 0 and x = 6 are 4 apart and join only
  // through the one at x = 3. Its records follow the input order (0, 6, 3), and each carries the
  // cluster size 3.
  const std::vector<Case> cases = {
      {"gap of exactly the distance",
       {square(0, 0, 2), square(3, 0, 2)},
       1.0,
       {box(0, 0, 5, 2)},
       {{"merged", 2.0, box(0, 0, 2, 2)}, {"merged", 2.0, box(3, 0, 5, 2)}}},
      {"gap just wider",
       {square(0, 0, 2), square(3, 0, 2)},
       0.9,
       {box(0, 0, 2, 2), box(3, 0, 5, 2)},
       {}},
      {"diagonal offset counts per axis",
       {square(0, 0, 2), square(3, 3, 2)},
       1.0,
       {{{0, 0}, {2, 0}, {5, 3}, {5, 5}, {3, 5}, {0, 2}}},
       {{"merged", 2.0, box(0, 0, 2, 2)}, {"merged", 2.0, box(3, 3, 5, 5)}}},
      {"chain A-B-C; D alone stays in its place",
       {square(0, 0, 2), square(20, 0, 2), square(6, 0, 2), square(3, 0, 2)},
       1.0,
       {box(0, 0, 8, 2), box(20, 0, 22, 2)},
       {{"merged", 3.0, box(0, 0, 2, 2)},
        {"merged", 3.0, box(6, 0, 8, 2)},
        {"merged", 3.0, box(3, 0, 5, 2)}}},
      {"clusters listed by their smallest member",
       {square(50, 0, 2), square(0, 0, 2), square(53, 0, 2), square(3, 0, 2)},
       1.0,
       {box(50, 0, 55, 2), box(0, 0, 5, 2)},
       {{"merged", 2.0, box(50, 0, 52, 2)},
        {"merged", 2.0, box(53, 0, 55, 2)},
        {"merged", 2.0, box(0, 0, 2, 2)},
        {"merged", 2.0, box(3, 0, 5, 2)}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto [kept, removed] = filter_shapes(c.shapes, with(0, 0, 0, c.merge));
    ASSERT_EQ(kept.size(), c.outers.size());
    for (std::size_t i = 0; i < kept.size(); ++i) {
      EXPECT_EQ(kept[i].outer.points, c.outers[i]) << "shape " << i;
      // The hull's stored area must agree with its own points and stay positive, as for other
      // outer outlines.
      EXPECT_DOUBLE_EQ(kept[i].outer.signed_area, shoelace(c.outers[i])) << "shape " << i;
      EXPECT_GT(kept[i].outer.signed_area, 0.0);
    }
    expect_removed(removed, c.removed);
  }
}

TEST(FilterShapes, MergingDropsHolesWithRecordsAfterTheFilterRecords) {
  const std::vector<Shape> shapes = {
      square(0, 0, 1),  // removed by the perimeter test
      square(10, 0, 6, {box(11, 1, 13, 3), box(14, 4, 15, 5)}),
      square(17, 0, 2),
  };
  // The first square has perimeter 4, below the limit of 5, so it is gone before merging. The
  // other two are 1 apart in x (16 to 17) and become one shape.
  const auto [kept, removed] = filter_shapes(shapes, with(5, 0, 0, 1.0));
  ASSERT_EQ(kept.size(), 1u);
  EXPECT_EQ(kept[0].outer.points, (Points{{10, 0}, {19, 0}, {19, 2}, {16, 6}, {10, 6}}));
  EXPECT_TRUE(kept[0].holes.empty());
  // The filter record comes first. Then each merged shape gives its outline, followed directly by
  // its holes. The reason is "merged" for both, but the metric differs: the outlines carry the
  // cluster size 2, the holes their own areas 4 and 1.
  expect_removed(removed, {{"perimeter", 4.0, box(0, 0, 1, 1)},
                           {"merged", 2.0, box(10, 0, 16, 6)},
                           {"merged", 4.0, shapes[1].holes[0].points},
                           {"merged", 1.0, shapes[1].holes[1].points},
                           {"merged", 2.0, box(17, 0, 19, 2)}});
  EXPECT_EQ(shapes[1].holes.size(), 2u);  // the input is left alone
}

// The hull starts at the point with the smallest x, then the smallest y, and runs in the direction
// of positive area whatever the input order. Degenerate input yields fewer than three points: two
// extremes for a line, one for duplicates, none for empty input.
TEST(ConvexHull, MonotoneChainWithPositiveArea) {
  struct Case {
    const char* name;
    Points points;
    Points hull;
  };
  const std::vector<Case> cases = {
      {"scattered with a duplicate",
       {{2, 0}, {0, 1}, {1, 3}, {3, 2}, {1, 1}, {2, 0}},
       {{0, 1}, {2, 0}, {3, 2}, {1, 3}}},
      {"square corners, counter-clockwise input",
       {{0, 4}, {4, 4}, {4, 0}, {0, 0}},
       {{0, 0}, {4, 0}, {4, 4}, {0, 4}}},
      {"points on an edge are dropped",
       {{0, 0}, {2, 0}, {4, 0}, {4, 4}, {0, 4}, {0, 2}},
       {{0, 0}, {4, 0}, {4, 4}, {0, 4}}},
      {"collinear gives the extremes", {{3, 3}, {1, 1}, {2, 2}, {0, 0}}, {{0, 0}, {3, 3}}},
      {"two points sorted", {{5, 1}, {2, 7}}, {{2, 7}, {5, 1}}},
      {"duplicates only", {{1, 1}, {1, 1}, {1, 1}}, {{1, 1}}},
      {"empty", {}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(detail::convex_hull(c.points), c.hull);
  }
}

// Pairs are links, not finished groups. With (2, 3) and (0, 3), items 0 and 2 share a cluster
// although no pair names both. Members are listed in ascending order, and an item without a pair
// forms a cluster of its own.
TEST(ClusterIndices, JoinsTransitivelyAndOrdersBySmallestMember) {
  struct Case {
    int n;
    std::vector<std::pair<int, int>> pairs;
    std::vector<std::vector<int>> clusters;
  };
  const std::vector<Case> cases = {
      {0, {}, {}},
      {3, {}, {{0}, {1}, {2}}},
      {5, {{3, 4}, {0, 3}}, {{0, 3, 4}, {1}, {2}}},
      {6, {{4, 5}, {1, 5}, {2, 3}, {0, 3}, {1, 4}}, {{0, 2, 3}, {1, 4, 5}}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(detail::cluster_indices(c.n, c.pairs), c.clusters);
  }
}

// The gap is measured separately on x and y, and both must be within the limit, which itself
// counts as within. For the box starting at (3, 3.5) the x gap is 1 but the y gap is 1.5, so it
// fails at 1.
TEST(BboxGapWithin, PerAxisSeparation) {
  const detail::BBox a{0, 0, 2, 2};
  struct Case {
    detail::BBox b;
    double gap;
    bool within;
  };
  const std::vector<Case> cases = {
      {{1, 1, 3, 3}, 0.0, true},     // overlapping
      {{2, 0, 4, 2}, 0.0, true},     // touching
      {{3, 0, 5, 2}, 1.0, true},     // exactly the gap along x
      {{3, 0, 5, 2}, 0.99, false},   // just over along x
      {{0, -4, 2, -1}, 1.0, true},   // exactly the gap above
      {{3, 3, 5, 5}, 1.0, true},     // diagonal, gap on both axes
      {{3, 3.5, 5, 5}, 1.0, false},  // too far along y only
      {{-5, 0, -3.5, 2}, 1.0, false},
  };
  for (const Case& c : cases) {
    // The test must not depend on which box comes first, so both orders are checked.
    EXPECT_EQ(detail::bbox_gap_within(a, c.b, c.gap), c.within);
    EXPECT_EQ(detail::bbox_gap_within(c.b, a, c.gap), c.within);
  }
}

TEST(Measures, PerimeterAndBoundingBox) {
  EXPECT_DOUBLE_EQ(detail::perimeter({}), 0.0);
  EXPECT_DOUBLE_EQ(detail::perimeter({{1, 1}}), 0.0);
  // The perimeter includes the closing edge, so two points 5 apart count the distance there and
  // back: 10.
  EXPECT_DOUBLE_EQ(detail::perimeter({{0, 0}, {3, 4}}), 10.0);
  EXPECT_DOUBLE_EQ(detail::perimeter({{0, 0}, {3, 0}, {3, 4}}), 12.0);
  // The negative coordinates make sure the box is built from the points themselves and does not
  // start from 0. It spans -2 to 3 and -1 to 5, hence the dimensions 5 and 6.
  EXPECT_EQ(detail::bbox({{3, -1}, {-2, 5}, {0, 0}}), (detail::BBox{-2, -1, 3, 5}));
  EXPECT_EQ(detail::bbox_dims({{3, -1}, {-2, 5}, {0, 0}}), (std::pair<double, double>{5, 6}));
}

}  // namespace
}  // namespace quorlin::image_trace
