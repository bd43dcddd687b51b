// Crossing loops found and unioned; nested, touching and separate loops left as they are.
#include "text/contour_union.h"

#include "text/font_faces.h"
#include "text/font_lookup.h"
#include "text/glyph_outlines.h"
#include "text/shaping.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>

namespace quorlin::text {
namespace {

using common::Vec2;
using Loops = std::vector<std::vector<Vec2>>;

std::vector<Vec2> square(double x, double y, double side) {
  return {{x, y}, {x + side, y}, {x + side, y + side}, {x, y + side}};
}

TEST(ContourUnion, LoopsCrossOnlyWhereEdgesCrossProperly) {
  struct Case {
    const char* name;
    Loops loops;
    bool cross;
  };
  const Case cases[] = {
      {"one square", {square(0, 0, 10)}, false},
      {"apart", {square(0, 0, 4), square(6, 0, 4)}, false},
      {"nested", {square(0, 0, 10), square(2, 2, 6)}, false},
      {"touching at a corner", {square(0, 0, 4), square(4, 4, 4)}, false},
      {"sharing an edge", {square(0, 0, 4), square(4, 0, 4)}, false},
      {"overlapping", {square(0, 0, 10), square(5, 5, 10)}, true},
      {"overlapping, the other first", {square(5, 5, 10), square(0, 0, 10)}, true},
      {"a cross of two bars",
       {{{0, 4}, {10, 4}, {10, 6}, {0, 6}}, {{4, 0}, {6, 0}, {6, 10}, {4, 10}}},
       true},
      {"bow tie", {{{0, 0}, {10, 10}, {10, 0}, {0, 10}}}, true},
      {"thin sliver overlap", {square(0, 0, 10), square(9.999, 2, 5)}, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(loops_cross(c.loops), c.cross);
  }
}

TEST(ContourUnion, UnionFillsByTheNonZeroRule) {
  struct Case {
    const char* name;
    Loops loops;
    std::size_t loop_count;
    double area;  // filled area
  };
  std::vector<Vec2> hole = square(2, 2, 6);
  std::reverse(hole.begin(), hole.end());
  const Case cases[] = {
      {"two overlapping squares", {square(0, 0, 10), square(5, 5, 10)}, 1, 175},
      {"a cross", {{{0, 4}, {10, 4}, {10, 6}, {0, 6}}, {{4, 0}, {6, 0}, {6, 10}, {4, 10}}}, 1, 36},
      {"a ring keeps its hole", {square(0, 0, 10), hole}, 2, 64},
      {"apart stay two", {square(0, 0, 4), square(6, 0, 4)}, 2, 32},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Loops out = union_nonzero(c.loops);
    ASSERT_EQ(out.size(), c.loop_count);
    // Outer minus holes: the hole is counted with the opposite sign of the outer loops.
    double signed_sum = 0;
    for (const auto& loop : out) signed_sum += loop_area(loop);
    EXPECT_NEAR(std::abs(signed_sum), c.area, 1e-6);
    EXPECT_FALSE(loops_cross(out));
  }
}

TEST(ContourUnion, OverlappingContoursOfOneGlyphBecomeOneOutline) {
  // Read by the even-odd rule alone, the second square would be a hole of the first.
  const std::vector<Outline> outlines = outlines_of_contours({square(0, 0, 10), square(5, 5, 10)});
  ASSERT_EQ(outlines.size(), 1u);
  EXPECT_TRUE(outlines[0].holes.empty());
  double min_x = 1e9, max_x = -1e9;
  for (const Vec2& p : outlines[0].outer.points) {
    min_x = std::min(min_x, p.x);
    max_x = std::max(max_x, p.x);
  }
  EXPECT_NEAR(min_x, 0, 1e-6);
  EXPECT_NEAR(max_x, 15, 1e-6);
}

TEST(ContourUnion, LoopsAreTurnedByTheirDepthWhateverTheFontDid) {
  auto turned = [](std::vector<Vec2> loop) {
    std::reverse(loop.begin(), loop.end());
    return loop;
  };
  struct Case {
    const char* name;
    Loops loops;
    std::vector<bool> positive;
  };
  const Case cases[] = {
      {"square", {square(0, 0, 10)}, {true}},
      {"square turned back", {turned(square(0, 0, 10))}, {true}},
      {"ring, both one way", {square(0, 0, 10), square(2, 2, 6)}, {true, false}},
      {"ring, both the other way",
       {turned(square(0, 0, 10)), turned(square(2, 2, 6))},
       {true, false}},
      {"island in a ring",
       {square(0, 0, 10), square(2, 2, 6), square(4, 4, 2)},
       {true, false, true}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Loops out = turned_by_depth(c.loops);
    ASSERT_EQ(out.size(), c.positive.size());
    for (std::size_t i = 0; i < out.size(); ++i) EXPECT_EQ(loop_area(out[i]) > 0, c.positive[i]);
  }
}

TEST(ContourUnion, GlyphsThatCrossEachOtherAreUnioned) {
  // Two "O" of a 10 mm em: set apart they stay two rings; pushed into each other they are one
  // outline whose holes are what neither ring covers.
  const FontChoice choice("DejaVu Sans");
  FaceSet faces(choice);
  ShapedText shaped = shape_text(U"OO", 10.0, choice, faces);
  ASSERT_EQ(shaped.glyphs.size(), 2u);
  const std::vector<Outline> apart = outline_shaped_text(shaped, 10.0, faces);
  ASSERT_EQ(apart.size(), 2u);
  EXPECT_EQ(apart[0].holes.size(), 1u);
  shaped.glyphs[1].x_mm = shaped.glyphs[0].x_mm + 4.0;
  const std::vector<Outline> joined = outline_shaped_text(shaped, 10.0, faces);
  ASSERT_EQ(joined.size(), 1u);
  EXPECT_EQ(joined[0].holes.size(), 3u);
  for (const auto& hole : joined[0].holes) EXPECT_LT(loop_area(hole.points), 0.0);
  EXPECT_GT(loop_area(joined[0].outer.points), 0.0);

  // In one text, a dot set in the middle of an "O" stays apart, and the same pair with the dot
  // on the ring's outer edge (the same height, another distance) is one outline.
  auto box_of_text = [&](const std::u32string& text) {
    const ShapedText one = shape_text(text, 10.0, choice, faces);
    double b[4] = {1e9, 1e9, -1e9, -1e9};
    for (const Outline& o : outline_shaped_text(one, 10.0, faces)) {
      for (const Vec2& p : o.outer.points) {
        b[0] = std::min(b[0], p.x), b[1] = std::min(b[1], p.y);
        b[2] = std::max(b[2], p.x), b[3] = std::max(b[3], p.y);
      }
    }
    return std::array<double, 4>{b[0], b[1], b[2], b[3]};
  };
  const auto o = box_of_text(U"O"), dot = box_of_text(U".");
  const double dot_x = (dot[0] + dot[2]) / 2, dot_y = (dot[1] + dot[3]) / 2;
  const double middle_x = (o[0] + o[2]) / 2, middle_y = (o[1] + o[3]) / 2;
  ShapedText pairs = shape_text(U"O.O.", 10.0, choice, faces);
  ASSERT_EQ(pairs.glyphs.size(), 4u);
  pairs.glyphs[0].x_mm = 0.0;
  pairs.glyphs[1].x_mm = middle_x - dot_x;
  pairs.glyphs[2].x_mm = 20.0;
  pairs.glyphs[3].x_mm = 20.0 + o[0] - dot_x;
  pairs.glyphs[1].y_mm = pairs.glyphs[3].y_mm = middle_y - dot_y;
  const std::vector<Outline> mixed = outline_shaped_text(pairs, 10.0, faces);
  ASSERT_EQ(mixed.size(), 3u);
  EXPECT_EQ(mixed[0].holes.size(), 1u);  // the first "O"
  EXPECT_EQ(mixed[1].holes.size(), 0u);  // its dot
  EXPECT_EQ(mixed[2].holes.size(), 1u);  // the second "O" with its dot
}

}  // namespace
}  // namespace quorlin::text
