#include "image_trace/contours.h"

#include "image_trace/geometry.h"
#include "image_trace/settings.h"
#include "mask_fixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>

namespace quorlin::image_trace {
namespace {

using testing::mask;
using testing::pts;

// Passing 0 for both keeps each shape with its raw unit-step outline, which lets a test look at
// the tracing alone.
TraceSettings settings_with(double min_area, double epsilon) {
  TraceSettings s;
  s.min_area_px = min_area;
  s.simplify_epsilon_px = epsilon;
  return s;
}

TEST(Contours, ShoelaceAndPointInPolygon) {
  EXPECT_EQ(shoelace({}), 0.0);
  EXPECT_EQ(shoelace(pts({{0, 0}, {2, 0}, {2, 3}, {0, 3}})), 6.0);  // clockwise on screen
  EXPECT_EQ(shoelace(pts({{0, 0}, {0, 3}, {2, 3}, {2, 0}})), -6.0);
  const Points square = pts({{0, 0}, {4, 0}, {4, 4}, {0, 4}});
  struct Case {
    Point p;
    bool inside;
  };
  const Case cases[] = {
      {{2, 2}, true},
      {{5, 2}, false},
      {{-1, 2}, false},
      {{2, -1}, false},
      {{0, 2}, true},   // on the left edge: the right edge still lies strictly to
                        // its right
      {{4, 2}, false},  // on the right edge: strict comparison, no toggle
      {{2, 0}, true},   // a vertex height counts on the smaller-y side
      {{2, 4}, false},
  };
  for (const Case& c : cases)
    EXPECT_EQ(point_in_polygon(c.p, square), c.inside) << c.p.x << "," << c.p.y;
  EXPECT_FALSE(point_in_polygon({0, 0}, {}));
}

TEST(Contours, SimplifyEdgeCases) {
  const Points square_ring = pts({{0, 0}, {1, 0}, {2, 0}, {2, 1}, {2, 2}, {1, 2}, {0, 2}, {0, 1}});
  EXPECT_EQ(simplify_loop(square_ring, 0.0), square_ring);
  EXPECT_EQ(simplify_loop(pts({{0, 0}, {5, 0}, {5, 5}}), 10.0), pts({{0, 0}, {5, 0}, {5, 5}}));
  EXPECT_EQ(simplify_loop(square_ring, 1.5), pts({{0, 0}, {2, 2}}));
  EXPECT_EQ(simplify_loop(square_ring, 3.0), pts({{0, 0}}));
  EXPECT_EQ(simplify_polyline(pts({{0, 0}, {9, 9}}), 1.0), pts({{0, 0}, {9, 9}}));
  EXPECT_EQ(simplify_polyline(pts({{0, 0}, {1, 0.4}, {2, 0}, {3, 5}}), 0.5),
            pts({{0, 0}, {2, 0}, {3, 5}}));
  // A point exactly epsilon off the chord goes; only one farther than epsilon is kept.
  EXPECT_EQ(simplify_polyline(pts({{0, 0}, {1, 0.5}, {2, 0}}), 0.5), pts({{0, 0}, {2, 0}}));
  EXPECT_EQ(simplify_polyline(pts({{0, 0}, {1, 0.5}, {2, 0}}), 0.25),
            pts({{0, 0}, {1, 0.5}, {2, 0}}));
  // Equal distances: the first farthest point is the split.
  EXPECT_EQ(detail::rdp(pts({{0, 0}, {1, 1}, {2, 1}, {3, 0}}), 0.5), pts({{0, 0}, {1, 1}, {3, 0}}));
  // A long run whose every split leaves one point behind: deep splitting, no recursion.
  Points zigzag;
  for (int i = 0; i < 200000; ++i) zigzag.push_back({static_cast<double>(i), std::pow(1.0001, i)});
  EXPECT_GT(simplify_polyline(zigzag, 1e-9).size(), 2u);
}

TEST(Contours, LoopsOfSmallMasks) {
  struct Case {
    BinaryImage mask;
    std::vector<Loop> loops;
  };
  const Case cases[] = {
      {mask({"..", ".."}), {}},
      {mask({"#"}), {{pts({{0, 0}, {1, 0}, {1, 1}, {0, 1}}), 1.0}}},
      {mask({"###", "#.#", "###"}),
       {{pts({{0, 0},
              {1, 0},
              {2, 0},
              {3, 0},
              {3, 1},
              {3, 2},
              {3, 3},
              {2, 3},
              {1, 3},
              {0, 3},
              {0, 2},
              {0, 1}}),
         9.0},
        {pts({{2, 1}, {1, 1}, {1, 2}, {2, 2}}), -1.0}}},
      // Pixels touching only at a corner keep separate outlines.
      {mask({"#.", ".#"}),
       {{pts({{0, 0}, {1, 0}, {1, 1}, {0, 1}}), 1.0},
        {pts({{1, 1}, {2, 1}, {2, 2}, {1, 2}}), 1.0}}},
      {mask({".#", "#."}),
       {{pts({{1, 0}, {2, 0}, {2, 1}, {1, 1}}), 1.0},
        {pts({{0, 1}, {1, 1}, {1, 2}, {0, 2}}), 1.0}}},
      // A hole touching the outside at one corner is part of the outline, which passes that
      // corner twice.
      {mask({"###", "#.#", "##."}),
       {{pts({{0, 0},
              {1, 0},
              {2, 0},
              {3, 0},
              {3, 1},
              {3, 2},
              {2, 2},
              {2, 1},
              {1, 1},
              {1, 2},
              {2, 2},
              {2, 3},
              {1, 3},
              {0, 3},
              {0, 2},
              {0, 1}}),
         7.0}}},
  };
  for (const Case& c : cases) EXPECT_EQ(detail::extract_loops(c.mask), c.loops);
}

TEST(Contours, LoopsCoverEveryEdgeOnceWithUnitSteps) {
  std::mt19937 random(7);
  for (int round = 0; round < 20; ++round) {
    BinaryImage m;
    m.width = 23;
    m.height = 17;
    // Setting about 45 of 100 pixels gives many holes and corner contacts, the cases where tracing
    // has to choose a turn.
    for (int i = 0; i < m.width * m.height; ++i) m.pixels.push_back(random() % 100 < 45 ? 1 : 0);
    double total = 0;
    for (const Loop& loop : detail::extract_loops(m)) {
      total += loop.signed_area;
      for (std::size_t i = 0; i < loop.points.size(); ++i) {
        const Point& a = loop.points[i];
        // The modulo brings in the closing edge from the last point back to the first.
        const Point& b = loop.points[(i + 1) % loop.points.size()];
        ASSERT_EQ(std::fabs(a.x - b.x) + std::fabs(a.y - b.y), 1.0) << "round " << round;
      }
    }
    // Outer areas minus hole areas must equal the number of set pixels: a 3 x 3 ring gives 9 - 1 =
    // 8. A missed, doubled or wrongly turned loop would upset the sum.
    double foreground = static_cast<double>(std::count(m.pixels.begin(), m.pixels.end(), 1));
    EXPECT_EQ(total, foreground) << "round " << round;
  }
}

TEST(Contours, HolesGoToTheSmallestEnclosingOuter) {
  // Frame with a hole holding one pixel: the hole belongs to the frame.
  auto shapes = detail::group_into_shapes(
      detail::extract_loops(mask({"#####", "#...#", "#.#.#", "#...#", "#####"})));
  ASSERT_EQ(shapes.size(), 2u);
  EXPECT_EQ(shapes[0].outer.signed_area, 25.0);
  ASSERT_EQ(shapes[0].holes.size(), 1u);
  EXPECT_EQ(shapes[0].holes[0].signed_area, -9.0);
  EXPECT_EQ(shapes[1].outer.signed_area, 1.0);
  EXPECT_TRUE(shapes[1].holes.empty());
  // Nested rings: each hole goes to the ring right around it; equal areas: earlier wins.
  const Loop big{pts({{0, 0}, {10, 0}, {10, 10}, {0, 10}}), 100.0};
  const Loop small_a{pts({{2, 2}, {6, 2}, {6, 6}, {2, 6}}), 16.0};
  const Loop small_b{pts({{2, 2}, {6, 2}, {6, 6}, {2, 6}}), 16.0};
  const Loop hole{pts({{4, 3}, {3, 3}, {3, 4}, {4, 4}}), -1.0};
  const Loop stray{pts({{20, 3}, {19, 3}, {19, 4}, {20, 4}}), -1.0};
  const Loop flat{pts({{0, 0}, {1, 0}, {2, 0}}), 0.0};
  auto grouped = detail::group_into_shapes({big, hole, small_a, small_b, stray, flat});
  ASSERT_EQ(grouped.size(), 3u);
  EXPECT_TRUE(grouped[0].holes.empty());
  ASSERT_EQ(grouped[1].holes.size(), 1u);
  EXPECT_TRUE(grouped[2].holes.empty());
}

TEST(Contours, RemovalReasonsReadBackFromTheirTexts) {
  // The list is written out by hand, so a new removal reason has to be added here to be covered.
  for (RemovalReason reason : {RemovalReason::area, RemovalReason::perimeter, RemovalReason::bbox,
                               RemovalReason::small_hole, RemovalReason::merged})
    EXPECT_EQ(parse_removal_reason(to_text(reason)), reason) << to_text(reason);
  // Matching is exact: case counts, and part of a name such as "hole" is not accepted for
  // "small_hole".
  EXPECT_FALSE(parse_removal_reason("Area"));
  EXPECT_FALSE(parse_removal_reason("hole"));
}

TEST(Contours, ExtractShapes) {
  // Single pixel removed by area with its unsimplified outline.
  ExtractedShapes one = extract_shapes(mask({"#.", ".."}), settings_with(4.0, 1.5));
  EXPECT_TRUE(one.shapes.empty());
  ASSERT_EQ(one.removed.size(), 1u);
  EXPECT_EQ(one.removed[0],
            (RemovedRegion{pts({{0, 0}, {1, 0}, {1, 1}, {0, 1}}), RemovalReason::area, 1.0}));

  ExtractedShapes ring = extract_shapes(mask({"###", "#.#", "###"}), settings_with(4.0, 1.5));
  ASSERT_EQ(ring.shapes.size(), 1u);
  EXPECT_EQ(ring.shapes[0].outer, (Loop{pts({{0, 0}, {3, 0}, {3, 3}, {0, 3}}), 9.0}));
  ASSERT_EQ(ring.shapes[0].holes.size(), 1u);
  // The hole is turned to start at its top-left corner before it collapses to that point.
  EXPECT_EQ(ring.shapes[0].holes[0], (Loop{pts({{1, 1}}), 0.0}));

  ExtractedShapes block = extract_shapes(mask({"##", "##"}), settings_with(4.0, 1.5));
  ASSERT_EQ(block.shapes.size(), 1u);
  EXPECT_EQ(block.shapes[0].outer, (Loop{pts({{0, 0}, {2, 2}}), 0.0}));

  ExtractedShapes ell = extract_shapes(mask({"#..", "#..", "###"}), settings_with(4.0, 1.5));
  ASSERT_EQ(ell.shapes.size(), 1u);
  EXPECT_EQ(ell.shapes[0].outer, (Loop{pts({{0, 0}, {3, 3}, {0, 3}}), 4.5}));

  ExtractedShapes framed =
      extract_shapes(mask({"#####", "#...#", "#.#.#", "#...#", "#####"}), settings_with(4.0, 0.0));
  ASSERT_EQ(framed.shapes.size(), 1u);
  EXPECT_EQ(framed.shapes[0].holes.size(), 1u);
  ASSERT_EQ(framed.removed.size(), 1u);
  EXPECT_EQ(framed.removed[0].metric_value, 1.0);

  ExtractedShapes full = extract_shapes(mask({"####", "####"}), settings_with(0.0, 0.0));
  ASSERT_EQ(full.shapes.size(), 1u);
  EXPECT_EQ(full.shapes[0].outer.signed_area, 8.0);
}

// A width x height foreground block with a background rectangle cut out of it.
BinaryImage block_with_hole(int width, int height, int hx, int hy, int hw, int hh) {
  BinaryImage m;
  m.width = width;
  m.height = height;
  m.pixels.assign(static_cast<std::size_t>(width) * height, 1);
  // The rectangle has to lie inside the block, because the loop writes without checking bounds. To
  // be traced as a hole it also needs set pixels on all sides.
  for (int y = hy; y < hy + hh; ++y)
    for (int x = hx; x < hx + hw; ++x) m.pixels[static_cast<std::size_t>(y) * width + x] = 0;
  return m;
}

// A hole that started in the middle of a side could lose a corner or keep an extra point when
// simplified. Square, oblong and small holes are tried at several tolerances.
TEST(Contours, RectangularHolesKeepAllFourCorners) {
  struct Case {
    int width, height, hx, hy, hw, hh;
    double epsilon;
  };
  const Case cases[] = {
      {100, 100, 30, 30, 40, 40, 1.5},
      {100, 100, 30, 30, 40, 40, 3.0},
      {60, 30, 7, 5, 41, 9, 1.5},
      {20, 20, 5, 5, 3, 3, 0.5},
  };
  for (const Case& c : cases) {
    ExtractedShapes out = extract_shapes(block_with_hole(c.width, c.height, c.hx, c.hy, c.hw, c.hh),
                                         settings_with(4.0, c.epsilon));
    ASSERT_EQ(out.shapes.size(), 1u);
    const double w = c.width, h = c.height;
    EXPECT_EQ(out.shapes[0].outer, (Loop{pts({{0, 0}, {w, 0}, {w, h}, {0, h}}), w * h}));
    ASSERT_EQ(out.shapes[0].holes.size(), 1u);
    const double x0 = c.hx, y0 = c.hy, x1 = c.hx + c.hw, y1 = c.hy + c.hh;
    // Holes start at the top-left corner and go down first, opposite to the outer outline, hence
    // the negative area.
    EXPECT_EQ(out.shapes[0].holes[0],
              (Loop{pts({{x0, y0}, {x0, y1}, {x1, y1}, {x1, y0}}), -double(c.hw) * c.hh}))
        << c.hw << "x" << c.hh << " hole, epsilon " << c.epsilon;
  }
}

TEST(Contours, SimplifiedHoleKeepsItsOrientation) {
  // A hole (negative area) whose plain simplification turns it around without any crossing:
  // as a hole it is simplified again more finely; as an outer the turned loop is kept.
  const Points hole = pts({{1, 5}, {3, 3}, {1, 3}, {0, 5}, {6, 1}});
  ASSERT_LT(shoelace(hole), 0.0);
  const Points plain = simplify_loop(hole, 1.5);
  ASSERT_GT(shoelace(plain), 0.0);
  ASSERT_FALSE(polygon_has_proper_crossing(plain));
  const Points kept = simplify_loop_without_crossings(hole, 1.5, true);
  EXPECT_LT(shoelace(kept), 0.0);
  EXPECT_EQ(kept, simplify_loop(hole, 0.75));
  EXPECT_EQ(simplify_loop_without_crossings(hole, 1.5, false), plain);
}

TEST(Contours, SimplificationMakesNoSelfCrossings) {
  // Plain simplification of this outline cuts across itself; the outline is simplified
  // again with half the tolerance, which gives a simple loop.
  const BinaryImage ragged = mask({"#.#.", ".###", ".#.#", "##.#", "#.##"});
  const std::vector<Loop> loops = detail::extract_loops(ragged);
  auto outer =
      std::find_if(loops.begin(), loops.end(), [](const Loop& l) { return l.signed_area == 12.0; });
  ASSERT_NE(outer, loops.end());
  ASSERT_TRUE(polygon_has_proper_crossing(simplify_loop(outer->points, 1.5)));
  EXPECT_EQ(simplify_loop_without_crossings(outer->points, 1.5, false),
            simplify_loop(outer->points, 0.75));
  ExtractedShapes out = extract_shapes(ragged, settings_with(4.0, 1.5));
  ASSERT_EQ(out.shapes.size(), 1u);
  EXPECT_EQ(out.shapes[0].outer.points, pts({{2, 0}, {4, 1}, {4, 5}, {2, 5}, {3, 2}, {0, 5}}));
  EXPECT_FALSE(polygon_has_proper_crossing(out.shapes[0].outer.points));

  // Below the finest tolerance the loop comes back as given.
  const Points bow = pts({{0, 0}, {1, 0}, {2, 0}, {2, 1}, {2, 2}, {1, 1}, {0, 2}, {0, 1}});
  EXPECT_EQ(simplify_loop_without_crossings(bow, 0.015, false), simplify_loop(bow, 0.015));
}

TEST(Contours, SimplifiedLoopsOfRandomMasksNeverCross) {
  std::mt19937 random(23);
  int changed = 0;
  for (int round = 0; round < 60; ++round) {
    BinaryImage m;
    m.width = 40;
    m.height = 30;
    for (int i = 0; i < m.width * m.height; ++i) m.pixels.push_back(random() % 100 < 55 ? 1 : 0);
    for (double epsilon : {0.5, 1.5, 3.0}) {
      for (const Shape& shape : detail::group_into_shapes(detail::extract_loops(m))) {
        std::vector<std::pair<Points, bool>> loops{{shape.outer.points, false}};
        for (const Loop& hole : shape.holes)
          loops.push_back({start_at_top_left(hole.points), true});
        for (const auto& [points, hole] : loops) {
          const Points plain = simplify_loop(points, epsilon);
          const Points got = simplify_loop_without_crossings(points, epsilon, hole);
          ASSERT_FALSE(polygon_has_proper_crossing(got)) << "round " << round;
          if (hole) {
            ASSERT_LE(shoelace(got), 0.0) << "round " << round;
          }
          const bool faulty = polygon_has_proper_crossing(plain) || (hole && shoelace(plain) > 0.0);
          if (!faulty) {
            ASSERT_EQ(got, plain) << "round " << round;
          }
          changed += faulty;
        }
      }
    }
  }
  EXPECT_GT(changed, 0);  // the masks do exercise the retry
}

TEST(Contours, ShapesSortByTopThenLeft) {
  // Chaining finds the right shape first (its top row is higher), sorting keeps top first;
  // the two lower shapes start on one row and sort by their left-most x.
  ExtractedShapes out = extract_shapes(
      mask({"....##", "##..##", "##....", "......", "##.##.", "##.##."}), settings_with(0.0, 0.0));
  ASSERT_EQ(out.shapes.size(), 4u);
  std::vector<std::pair<double, double>> starts;
  for (const Shape& s : out.shapes) starts.push_back({s.outer.points[0].x, s.outer.points[0].y});
  EXPECT_EQ(starts, (std::vector<std::pair<double, double>>{{4, 0}, {0, 1}, {0, 4}, {3, 4}}));
}

TEST(Contours, ExtractMatchesPlainGroupingOnRandomMasks) {
  std::mt19937 random(11);
  for (int round = 0; round < 15; ++round) {
    BinaryImage m;
    m.width = 150;
    m.height = 90;
    for (int i = 0; i < m.width * m.height; ++i) m.pixels.push_back(random() % 100 < 40 ? 1 : 0);
    std::vector<Shape> expected = detail::group_into_shapes(detail::extract_loops(m));
    // The smallest y and the smallest x are taken independently, so the pair is the corner of the
    // bounding box and need not be a point of the outline.
    auto key = [](const Shape& s) {
      double y = 1e9, x = 1e9;
      for (const Point& p : s.outer.points) y = std::min(y, p.y), x = std::min(x, p.x);
      return std::pair{y, x};
    };
    // Different shapes can share a key, so a stable sort is needed to keep ties in the order the
    // grouping gave them.
    std::stable_sort(expected.begin(), expected.end(),
                     [&](const Shape& a, const Shape& b) { return key(a) < key(b); });
    // Zero thresholds remove and simplify nothing, so the full extraction must give exactly the
    // grouped and sorted shapes.
    ExtractedShapes got = extract_shapes(m, settings_with(0.0, 0.0));
    EXPECT_EQ(got.shapes, expected) << "round " << round;
  }
}

}  // namespace
}  // namespace quorlin::image_trace
