/*
 * Checks the polygon and mask geometry in two ways: hand-worked cases that pin down the edge
 * rules, and seeded random input on which the library must agree with slow, direct versions
 * written here. Those versions define the expected answer, so a change of rule has to be made in
 * both places. Two questions about outlines are kept apart: whether edges that aren't neighbours
 * meet at all, and whether they cross properly in their interiors. Masks are filled by the
 * even-odd rule at pixel centres.
 */
#include "image_trace/geometry.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <random>
#include <stdexcept>
#include <string>

namespace quorlin::image_trace {
namespace {

// The pairwise test over every non-neighbouring pair of edges, the obvious quadratic form.
bool self_intersects_pairwise(const Points& p) {
  const std::size_t n = p.size();
  // A triangle's edges are all neighbours of one another, so there is no pair to test.
  if (n < 4) return false;
  for (std::size_t i = 0; i < n; ++i)
    for (std::size_t j = i + 1; j < n; ++j) {
      // Neighbouring edges share an end point and would count as meeting in any polygon. Edge n -
      // 1 closes the loop, which makes it a neighbour of edge 0.
      if (j == i + 1 || (i == 0 && j == n - 1)) continue;
      if (detail::segments_intersect(p[i], p[(i + 1) % n], p[j], p[(j + 1) % n])) return true;
    }
  return false;
}

// Proper crossings over every non-neighbouring pair of edges.
bool crosses_pairwise(const Points& p) {
  const std::size_t n = p.size();
  if (n < 4) return false;
  for (std::size_t i = 0; i < n; ++i)
    for (std::size_t j = i + 2; j < n; ++j) {
      // Starting j at i + 2 already skips the next edge, so the pair formed by the first and the
      // closing edge is the one left to exclude.
      if (i == 0 && j == n - 1) continue;
      if (detail::segments_cross_properly(p[i], p[(i + 1) % n], p[j], p[(j + 1) % n])) return true;
    }
  return false;
}

// Scanline fill visiting every edge on every row, the obvious rows x edges form.
GrayImage render_mask_rows_by_edges(int width, int height, const std::vector<MaskShape>& shapes) {
  GrayImage mask{width, height,
                 std::vector<std::uint8_t>(static_cast<std::size_t>(width) * height)};
  std::vector<std::pair<Point, Point>> edges;
  auto add = [&](const Points& loop) {
    // Fewer than three points enclose no area.
    if (loop.size() < 3) return;
    for (std::size_t k = 0; k < loop.size(); ++k)
      edges.emplace_back(loop[k], loop[(k + 1) % loop.size()]);
  };
  for (const auto& [outer, holes] : shapes) {
    add(outer);
    // Holes go into the same edge list as outer loops; no direction or nesting is needed, because
    // crossing a hole's edge simply switches the fill off again.
    for (const auto& h : holes) add(h);
  }
  for (int y = 0; y < height; ++y) {
    double cy = y + 0.5;
    std::vector<double> xs;
    // The strict test on one side counts a corner lying exactly on the row once for two edges that
    // pass through it. Horizontal edges fail it, so the division below never has a zero height.
    for (const auto& [a, b] : edges)
      if ((a.y > cy) != (b.y > cy)) xs.push_back(a.x + (cy - a.y) * (b.x - a.x) / (b.y - a.y));
    std::sort(xs.begin(), xs.end());
    // Sorted crossings are taken in pairs, filling from the first to the second. Crossings at 0,
    // 1, 2 and 3 fill pixels 0 and 2, which is how a hole stays empty.
    for (std::size_t k = 0; k + 1 < xs.size(); k += 2) {
      // The rounding finds the first pixel whose centre is at or right of the crossing, so the
      // start is included and the end is not: a span from 0.5 to 2.5 fills pixels 0 and 1. The
      // limits cut it to the mask.
      int s = std::max(0, static_cast<int>(std::ceil(xs[k] - 0.5)));
      int e = std::min(width, static_cast<int>(std::ceil(xs[k + 1] - 0.5)));
      for (int x = s; x < e; ++x) mask.pixels[static_cast<std::size_t>(y) * width + x] = 255;
    }
  }
  return mask;
}

// Turns a mask into text, one line per row, so that a failed comparison shows the two pictures.
std::string picture(const GrayImage& mask) {
  std::string s;
  for (int y = 0; y < mask.height; ++y) {
    for (int x = 0; x < mask.width; ++x) s += mask.at(x, y) ? '#' : '.';
    s += '\n';
  }
  return s;
}

TEST(SegmentsIntersect, CrossingTouchingAndDisjointCases) {
  struct Case {
    const char* name;
    Point p1, p2, p3, p4;
    bool expected;
  };
  // Touching counts as meeting, at an end point or along a shared stretch. When all four points
  // are on one line, direction tests can't separate the segments and their extents have to decide.
  const Case cases[] = {
      {"proper crossing", {0, 0}, {4, 4}, {0, 4}, {4, 0}, true},
      {"shared end point", {0, 0}, {2, 0}, {2, 0}, {4, 0}, true},
      {"collinear with a gap", {0, 0}, {2, 0}, {3, 0}, {5, 0}, false},
      {"collinear overlap", {0, 0}, {3, 0}, {1, 0}, {5, 0}, true},
      {"end on the other's interior", {0, 0}, {4, 0}, {2, 0}, {2, 3}, true},
      {"parallel apart", {0, 0}, {4, 0}, {0, 1}, {4, 1}, false},
      {"would cross if extended", {0, 0}, {1, 1}, {3, 0}, {2, 1}, false},
      {"collinear line, point beyond the box", {0, 0}, {1, 1}, {2, 2}, {3, 3}, false},
      {"identical zero-length segments", {1, 1}, {1, 1}, {1, 1}, {1, 1}, true},
  };
  // Neither the order of the two segments nor the direction of each may change the answer, so
  // every case is also run swapped and reversed.
  for (const Case& c : cases) {
    EXPECT_EQ(detail::segments_intersect(c.p1, c.p2, c.p3, c.p4), c.expected) << c.name;
    EXPECT_EQ(detail::segments_intersect(c.p3, c.p4, c.p1, c.p2), c.expected)
        << c.name << " swapped";
    EXPECT_EQ(detail::segments_intersect(c.p2, c.p1, c.p4, c.p3), c.expected)
        << c.name << " reversed";
  }
}

TEST(PolygonSelfIntersects, KnownShapes) {
  struct Case {
    const char* name;
    Points points;
    bool expected;
  };
  // Contact without crossing is enough here. In the zero-length case the edges before and after
  // the empty one aren't neighbours, yet they share (4, 0), so the polygon counts as meeting
  // itself.
  const Case cases[] = {
      {"bow-tie", {{0, 0}, {10, 10}, {10, 0}, {0, 10}}, true},
      {"square", {{0, 0}, {10, 0}, {10, 10}, {0, 10}}, false},
      {"triangle, even a degenerate one", {{0, 0}, {10, 0}, {5, 0}}, false},
      {"concave L", {{0, 0}, {4, 0}, {4, 1}, {1, 1}, {1, 4}, {0, 4}}, false},
      {"point visited twice", {{0, 0}, {2, 0}, {2, 2}, {1, 0}, {0, 2}}, true},
      {"zero-length edge", {{0, 0}, {4, 0}, {4, 0}, {4, 4}, {0, 4}}, true},
      {"stepped outline", {{0, 0}, {2, 0}, {2, 1}, {3, 1}, {3, 2}, {1, 2}, {1, 1}, {0, 1}}, false},
      {"two pixels meeting at a corner",
       {{0, 0}, {1, 0}, {1, 1}, {2, 1}, {2, 2}, {1, 2}, {1, 1}, {0, 1}},
       true},
      {"empty", {}, false},
  };
  for (const Case& c : cases) EXPECT_EQ(polygon_self_intersects(c.points), c.expected) << c.name;
}

TEST(PolygonSelfIntersects, AgreesWithThePairwiseTest) {
  // A fixed seed repeats the same polygons on every run, so the round number in a failure message
  // is enough to find the case again.
  std::mt19937 rng(7);
  for (int round = 0; round < 600; ++round) {
    // Small integer grids give many touching and collinear cases; larger point counts on a
    // circle-like walk give mostly simple polygons with long edge lists.
    const int n = 4 + static_cast<int>(rng() % (round < 400 ? 8 : 200));
    const int grid = round < 400 ? 5 : 1000;
    Points p;
    if (round < 400) {
      // Points are drawn without any check for repeats, so zero-length edges and corners visited
      // twice turn up as well.
      for (int i = 0; i < n; ++i) p.push_back({double(rng() % grid), double(rng() % grid)});
    } else {
      for (int i = 0; i < n; ++i) {
        // The angle grows steadily while the radius jumps between 300 and 499, so the walk goes
        // round the centre once.
        double t = 2 * std::numbers::pi * i / n;
        double r = 300 + double(rng() % 200);
        p.push_back({std::round(500 + r * std::cos(t)), std::round(500 + r * std::sin(t))});
      }
    }
    ASSERT_EQ(polygon_self_intersects(p), self_intersects_pairwise(p)) << "round " << round;
  }
}

TEST(PolygonHasProperCrossing, OnlyInteriorsMeetingInOnePointCount) {
  // A long staircase (more edges than the pairwise shortcut takes) closed above it, and
  // the same closed by a way back that cuts through the steps.
  Points staircase;
  // Each step adds two points, so the staircase has 80 before the closing ones are added.
  for (int i = 0; i < 40; ++i) {
    staircase.push_back({double(i), double(i)});
    staircase.push_back({double(i + 1), double(i)});
  }
  staircase.push_back({40.0, 50.0});
  Points staircase_crossed = staircase;
  // Runs back at height 50, above every step, so the outline closes without touching itself.
  staircase.push_back({-1.0, 50.0});
  // This point lies below the steps while (40, 50) lies above them, so the edge between the two
  // has to cut through. The closing edge to (0, 0) crosses as well, passing x = 1 at a height of
  // about 0.48, between (1, 0) and (1, 1).
  staircase_crossed.push_back({21.0, 10.0});
  struct Case {
    const char* name;
    Points points;
    bool expected;
  };
  // Several of these polygons count as meeting themselves in the test above but not here: shared
  // corners, an end resting on an edge and overlapping stretches are contact, not a proper
  // crossing.
  const Case cases[] = {
      {"bow-tie", {{0, 0}, {10, 10}, {10, 0}, {0, 10}}, true},
      {"square", {{0, 0}, {10, 0}, {10, 10}, {0, 10}}, false},
      {"point visited twice touches only", {{0, 0}, {2, 0}, {2, 2}, {1, 0}, {0, 2}}, false},
      {"two pixels meeting at a corner",
       {{0, 0}, {1, 0}, {1, 1}, {2, 1}, {2, 2}, {1, 2}, {1, 1}, {0, 1}},
       false},
      {"end point on another edge", {{0, 0}, {4, 0}, {4, 4}, {2, 0}, {0, 4}}, false},
      {"collinear overlap",
       {{0, 0}, {4, 0}, {4, 1}, {1, 1}, {1, 0}, {3, 0}, {3, -1}, {0, -1}},
       false},
      {"zero-length edge", {{0, 0}, {4, 0}, {4, 0}, {4, 4}, {0, 4}}, false},
      {"long staircase", staircase, false},
      {"long staircase cut by its closing edge", staircase_crossed, true},
      {"empty", {}, false},
  };
  for (const Case& c : cases)
    EXPECT_EQ(polygon_has_proper_crossing(c.points), c.expected) << c.name;
}

TEST(PolygonHasProperCrossing, AgreesWithThePairwiseTest) {
  std::mt19937 rng(13);
  for (int round = 0; round < 800; ++round) {
    // Small grids give touching, collinear and repeated points; wide walks give long and
    // short edges mixed, so pieces of one edge spread over many grid cells.
    const bool small = round < 400;
    const int n = 4 + static_cast<int>(rng() % (small ? 60 : 300));
    Points p;
    for (int i = 0; i < n; ++i) {
      if (small) {
        p.push_back({double(rng() % 6), double(rng() % 6)});
      } else {
        double t = 2 * std::numbers::pi * i / n;
        // Rounds 400 to 599 stay within 5 px of radius 100, close to a circle; the later ones
        // swing out as far as 499 and give long spikes.
        double r = 100 + double(rng() % (round < 600 ? 5 : 400));
        p.push_back({std::round(500 + r * std::cos(t)), std::round(500 + r * std::sin(t))});
      }
    }
    ASSERT_EQ(polygon_has_proper_crossing(p), crosses_pairwise(p)) << "round " << round;
  }
}

TEST(PolygonSelfIntersects, NanCoordinatesDoNotBreakTheSweep) {
  // Comparisons with NaN are false, which upsets any method that sorts coordinates. The pairwise
  // form needs no order, so it can still supply the expected answer.
  const double nan = std::nan("");
  // An edge with one NaN end can still touch another edge at its finite end.
  const Points cases[] = {
      {{0, 0}, {nan, nan}, {10, 10}, {0, 10}, {-5, 5}},
      {{0, 0}, {10, 0}, {10, 10}, {5, 0}, {nan, 3}, {0, 10}},
      {{nan, 0}, {10, 0}, {10, 10}, {0, nan}, {nan, nan}, {4, 0}},
  };
  for (const Points& p : cases) EXPECT_EQ(polygon_self_intersects(p), self_intersects_pairwise(p));
  // The finite edge from (10, 10) to (5, 0) ends on the edge from (0, 0) to (10, 0), so the NaN
  // elsewhere must not hide that contact.
  EXPECT_TRUE(polygon_self_intersects(cases[1]));
}

TEST(BoundingBoxArea, Cases) {
  struct Case {
    Points points;
    double expected;
  };
  // No points, one point and a flat line all give 0. The three-point case spans 3 by 4, hence 12,
  // and two opposite corners are enough for 4 by 2 = 8.
  const Case cases[] = {
      {{}, 0.0},
      {{{3, 4}}, 0.0},
      {{{0, 5}, {10, 5}}, 0.0},
      {{{1, 1}, {4, 2}, {2, 5}}, 12.0},
      {{{-2, -1}, {2, 1}}, 8.0},
  };
  for (const Case& c : cases) EXPECT_EQ(bounding_box_area(c.points), c.expected);
}

TEST(RenderMask, SquareWithHoleLeavesTheCentreEmpty) {
  GrayImage mask =
      render_mask(3, 3, {{{{0, 0}, {3, 0}, {3, 3}, {0, 3}}, {{{1, 1}, {2, 1}, {2, 2}, {1, 2}}}}});
  EXPECT_EQ(picture(mask), "###\n#.#\n###\n");
  EXPECT_EQ(mask.at(0, 0), 255);
}

TEST(RenderMask, FillsByPixelCentres) {
  struct Case {
    const char* name;
    int width, height;
    std::vector<MaskShape> shapes;
    const char* expected;
  };
  // In the overlapping case the crossings are at 0, 2, 3 and 4, so the shared pixel 2 stays empty.
  // The triangle's top row is empty because its span ends at 0.5, exactly on the first pixel's
  // centre, and ends are excluded.
  const Case cases[] = {
      {"pixel-corner rectangle covers exactly its pixels",
       5,
       4,
       {{{{1, 1}, {4, 1}, {4, 3}, {1, 3}}, {}}},
       ".....\n.###.\n.###.\n.....\n"},
      {"clipped at every border", 3, 2, {{{{-5, -5}, {8, -5}, {8, 9}, {-5, 9}}, {}}}, "###\n###\n"},
      {"overlapping shapes cancel",
       4,
       1,
       {{{{0, 0}, {3, 0}, {3, 1}, {0, 1}}, {}}, {{{{2, 0}, {4, 0}, {4, 1}, {2, 1}}}, {}}},
       "##.#\n"},
      {"span ends are half-open at the centre",
       4,
       1,
       {{{{0.5, 0}, {2.5, 0}, {2.5, 1}, {0.5, 1}}, {}}},
       "##..\n"},
      {"two-point loops are skipped",
       3,
       1,
       {{{{0, 0}, {3, 1}}, {}}, {{{0, 0}, {1, 0}, {1, 1}, {0, 1}}, {}}},
       "#..\n"},
      {"triangle", 4, 4, {{{{0, 0}, {4, 4}, {0, 4}}, {}}}, "....\n#...\n##..\n###.\n"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(picture(render_mask(c.width, c.height, c.shapes)), c.expected) << c.name;
}

TEST(RenderMask, AgreesWithTheRowByRowFill) {
  std::mt19937 rng(11);
  // The range goes past all four borders of the 37 x 41 mask, so clipping is tested too.
  std::uniform_real_distribution<double> coord(-4.0, 44.0);
  for (int round = 0; round < 200; ++round) {
    std::vector<MaskShape> shapes;
    const int count = 1 + static_cast<int>(rng() % 4);
    for (int s = 0; s < count; ++s) {
      MaskShape shape;
      const int n = 3 + static_cast<int>(rng() % 9);
      for (int i = 0; i < n; ++i) {
        // Every other shape on whole and half coordinates, to hit crossings on pixel centres.
        double x = coord(rng), y = coord(rng);
        if (s % 2) x = std::round(x * 2) / 2, y = std::round(y * 2) / 2;
        shape.first.push_back({x, y});
      }
      // This fixed hole may lie partly or wholly outside its outer loop; under the even-odd rule
      // it then fills pixels instead of clearing them, and both versions must agree on that.
      if (rng() % 2) shape.second.push_back({{10, 10}, {20, 12}, {15, 25}});
      shapes.push_back(shape);
    }
    GrayImage fast = render_mask(37, 41, shapes);
    GrayImage slow = render_mask_rows_by_edges(37, 41, shapes);
    // Compared byte for byte, so the faster fill has to round each span end just as the direct one
    // does.
    ASSERT_EQ(fast.pixels, slow.pixels) << "round " << round;
  }
}

TEST(RenderMask, EmptyInputsGiveAnAllZeroMask) {
  GrayImage none = render_mask(4, 2, {});
  EXPECT_EQ(none.width, 4);
  EXPECT_EQ(none.height, 2);
  EXPECT_EQ(none.pixels, std::vector<std::uint8_t>(8, 0));
  // A mask of size zero has no pixels even when a shape is given.
  EXPECT_TRUE(render_mask(0, 0, {{{{0, 0}, {1, 0}, {1, 1}}, {}}}).pixels.empty());
}

TEST(RenderMask, NonFiniteCoordinates) {
  const double inf = INFINITY, nan = std::nan("");
  // NaN crossings pair with nothing; an edge at minus infinity fills from the left border.
  EXPECT_EQ(picture(render_mask(3, 3, {{{{nan, 0}, {2, nan}, {inf, 3}}, {}}})), "...\n...\n...\n");
  // On row 0 the crossings are at minus infinity and 2, so pixels 0 and 1 are filled. Row 1 is
  // beyond the shape, which ends at y = 1.
  EXPECT_EQ(picture(render_mask(3, 2, {{{{2, 0}, {2, 1}, {0, 1}, {-inf, 0}}, {}}})), "##.\n...\n");
}

// The midpoint lies between 127 and 128. The pairs 127/128 and 255/0 fall on different sides,
// 0/127 and 128/255 do not, so 2 of 4 pixels differ however large the gap within a pair.
TEST(PixelDiffRatio, CountsPixelsOnDifferentSidesOfTheMidpoint) {
  GrayImage a{4, 1, {0, 127, 128, 255}};
  GrayImage b{4, 1, {127, 128, 255, 0}};
  EXPECT_DOUBLE_EQ(pixel_diff_ratio(a, b), 0.5);
  EXPECT_EQ(pixel_diff_ratio(a, a), 0.0);
  // Without pixels the ratio is defined as 0, not the result of dividing 0 by 0.
  EXPECT_EQ(pixel_diff_ratio(GrayImage{0, 5, {}}, GrayImage{0, 5, {}}), 0.0);
}

TEST(PixelDiffRatio, RejectsDifferentSizes) {
  GrayImage a{100, 50, std::vector<std::uint8_t>(5000)};
  GrayImage b{100, 51, std::vector<std::uint8_t>(5100)};
  try {
    pixel_diff_ratio(a, b);
    // Reached when no exception is thrown, so that a missing size check can't pass unnoticed.
    FAIL() << "no error";
  } catch (const std::invalid_argument& e) {
    EXPECT_STREQ(e.what(), "size mismatch: (100, 50) vs (100, 51)");
  }
}

}  // namespace
}  // namespace quorlin::image_trace
