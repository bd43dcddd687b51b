// The geometry both exports share: segments of point lists, hatch lines, bounding boxes and
// arrowheads.
#include "backend/output/export_geometry.h"

#include "backend/output/output_prep.h"

#include <gtest/gtest.h>

#include <cmath>

namespace quorlin::backend {
namespace {

Json J(const std::string& text) { return Json::parse(text); }

TEST(PolySegments, OpenClosedAndRepeatedEnds) {
  struct Case {
    const char* points;
    bool closed;
    std::size_t count;
  };
  // A closed list gains a segment from its last point to its first, but not when the two already
  // coincide or when there are just two points. Entries that aren't points are skipped: "x" and
  // [1] leave a single point and no segment, while null is passed over and the text "2" is read as
  // a number.
  const Case cases[] = {
      {"[[0,0],[1,0],[1,1]]", false, 2},      {"[[0,0],[1,0],[1,1]]", true, 3},
      {"[[0,0],[1,0],[1,1],[0,0]]", true, 3}, {"[[0,0],[1,0]]", true, 1},
      {"[[0,0],\"x\",[1]]", true, 0},         {"[[0,0],null,[2,\"2\"]]", false, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.points);
    EXPECT_EQ(iter_poly_segments(J(c.points), c.closed).size(), c.count);
  }
  auto closing = iter_poly_segments(J("[[0,0],[1,0],[1,1]]"), true).back();
  EXPECT_EQ(closing.a.x, 1);
  EXPECT_EQ(closing.a.y, 1);
  EXPECT_EQ(closing.b.x, 0);
  // An entry of the right shape with an unreadable coordinate throws instead of being skipped.
  EXPECT_THROW(iter_poly_segments(J(R"([[0,0],["a",1]])"), false), NumberReadError);
}

TEST(HatchLines, SquareAt45Degrees) {
  auto lines = hatch_line_segments(J("[[0,0],[10,0],[10,10],[0,10]]"), 45, 5);
  ASSERT_EQ(lines.size(), 17u);
  double reach = std::sqrt(200.0) + 20.0;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    const auto& s = lines[i];
    EXPECT_NEAR(std::hypot(s.b.x - s.a.x, s.b.y - s.a.y), 2 * reach, 1e-9);
    // Signed distance of the line's middle from the centre along the normal (-sin, cos).
    double mx = (s.a.x + s.b.x) / 2 - 5, my = (s.a.y + s.b.y) / 2 - 5;
    double d = (-mx + my) / std::sqrt(2.0);
    EXPECT_NEAR(d, -std::sqrt(50.0) - reach + 5.0 * static_cast<double>(i), 1e-9);
  }
  // Two points enclose no area.
  EXPECT_TRUE(hatch_line_segments(J("[[0,0],[10,0]]"), 45, 5).empty());
  // Zero spacing steps by 5 over +-(5 + 14.14 + 0.4); tiny spacing by 0.1 over +-(0.5 + 1.81).
  EXPECT_EQ(hatch_line_segments(J("[[0,0],[10,0],[10,10]]"), 0, 0).size(), 8u);
  EXPECT_EQ(hatch_line_segments(J("[[0,0],[1,0],[1,1]]"), 0, 0.01).size(), 47u);
  // A hatch a million kilometres wide (a fuzzer's find) spreads its lines instead of asking
  // for tens of billions of them.
  const auto huge = hatch_line_segments(J("[[0,0],[1e12,0],[1e12,1e12],[0,1e12]]"), 0, 0.1);
  EXPECT_LE(huge.size(), 100001u);
  EXPECT_GE(huge.size(), 99999u);
}

TEST(ArrowSegments, WingsAndUnreadableInput) {
  // The tip is the first point. One stroke runs from a wing to the tip and the next from the tip
  // to the other wing, each wing turned 0.45 radians from the direction of the second point.
  auto strokes = dimension_arrow_segments(J("[0,0]"), J("[10,0]"), Json(2));
  ASSERT_EQ(strokes.size(), 2u);
  EXPECT_NEAR(strokes[0].a.x, 2 * std::cos(0.45), 1e-12);
  EXPECT_NEAR(strokes[0].a.y, 2 * std::sin(0.45), 1e-12);
  EXPECT_EQ(strokes[0].b.x, 0.0);
  EXPECT_EQ(strokes[1].a.x, 0.0);
  EXPECT_NEAR(strokes[1].b.y, -2 * std::sin(0.45), 1e-12);
  struct Case {
    const char* size;
    double length;
  };
  // Zero and null fall back to 3, 0.1 is raised to 0.2, and numeric text is read.
  for (const Case& c : {Case{"0", 3.0}, Case{"null", 3.0}, Case{"0.1", 0.2}, Case{"\"4\"", 4.0}}) {
    SCOPED_TRACE(c.size);
    auto s = dimension_arrow_segments(J("[0,0]"), J("[0,5]"), J(c.size));
    ASSERT_EQ(s.size(), 2u);
    EXPECT_NEAR(std::hypot(s[0].a.x, s[0].a.y), c.length, 1e-12);
  }
  // Unreadable points or sizes give an empty list here, not an exception as in iter_poly_segments.
  EXPECT_TRUE(dimension_arrow_segments(J("[0,null]"), J("[1,1]"), Json(3)).empty());
  EXPECT_TRUE(dimension_arrow_segments(J("[0]"), J("[1,1]"), Json(3)).empty());
  EXPECT_TRUE(dimension_arrow_segments(J("[0,0]"), J("[1,1]"), Json("big")).empty());
}

TEST(PolygonBbox, CornersOfThePoints) {
  struct Case {
    std::vector<Vec2> points;
    std::array<double, 4> box;
  };
  // The order is min x, min y, max x, max y. The single point shows that the search doesn't start
  // from zero, which would stretch its box to the origin.
  const Case cases[] = {
      {{}, {0, 0, 0, 0}},
      {{{3, -2}}, {3, -2, 3, -2}},
      {{{5, 1}, {-1, 7}, {2, -4}}, {-1, -4, 5, 7}},
      {{{0, 9}, {8, 0}, {-6, 3}, {1, 2}}, {-6, 0, 8, 9}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.points.size());
    EXPECT_EQ(polygon_bbox(c.points), c.box);
  }
}

}  // namespace
}  // namespace quorlin::backend
