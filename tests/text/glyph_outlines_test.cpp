// Glyph outlines: outers and holes by the even-odd rule, opposite turns, arcs within tolerance.
#include "text/glyph_outlines.h"

#include "text/text_geometry.h"

#include <gtest/gtest.h>

#include <cmath>

namespace quorlin::text {
namespace {

// Goes through text_geometry at a 10 mm em, so the expected lengths below are in millimetres at
// that size.
std::vector<Outline> outlines_of(const std::string& text, const std::string& font = "DejaVu Sans") {
  return text_geometry({text, font, 10.0, TextMode::outlines}).outlines;
}

TEST(GlyphOutlines, HolesByTheEvenOddRuleTurnTheOtherWay) {
  struct Case {
    std::string text;
    std::size_t outlines;
    std::size_t holes;  // over all outlines
  };
  // "i" is two outlines, stem and dot, and "%" is three: two rings with a hole each and the bar.
  const Case cases[] = {
      {"o", 1, 1}, {"O", 1, 1}, {"l", 1, 0},  {"B", 1, 2},
      {"i", 2, 0}, {"8", 1, 2}, {"口", 1, 1}, {"%", 3, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    const std::vector<Outline> outlines = outlines_of(c.text);
    ASSERT_EQ(outlines.size(), c.outlines);
    std::size_t holes = 0;
    for (const Outline& o : outlines) {
      EXPECT_GT(loop_area(o.outer.points), 0.0);
      // Loops are closed by repeating the first point at the end. There is one bulge for each
      // segment, hence one fewer than the points.
      EXPECT_EQ(o.outer.points.front(), o.outer.points.back());
      EXPECT_EQ(o.outer.bulges.size(), o.outer.points.size() - 1);
      for (const auto& hole : o.holes) {
        EXPECT_LT(loop_area(hole.points), 0.0);
        EXPECT_EQ(hole.points.front(), hole.points.back());
        ++holes;
      }
    }
    EXPECT_EQ(holes, c.holes);
  }
}

// Clockwise as seen with y pointing down the page, which gives a positive loop area. Reversing
// from the second point on keeps the start corner: (0,0), (10,0), (10,10), (0,10) becomes (0,0),
// (0,10), (10,10), (10,0).
std::vector<common::Vec2> square(double x, double y, double side, bool clockwise_on_page) {
  std::vector<common::Vec2> s{{x, y}, {x + side, y}, {x + side, y + side}, {x, y + side}};
  if (!clockwise_on_page) std::reverse(s.begin() + 1, s.end());
  return s;
}

TEST(GlyphOutlines, ContoursSortByTheEvenOddRuleWhateverTheirTurn) {
  // Fonts turn their contours either way (TrueType one, PostScript the other, some mixed).
  struct Case {
    const char* name;
    std::vector<std::vector<common::Vec2>> contours;
    // One entry for each expected outline, in the order they are returned. The island lies inside
    // two loops, an even number, so it is an outer of its own and the ring gives {1, 0}. The flat
    // loop encloses no area and yields no outline.
    std::vector<std::size_t> holes_per_outline;
  };
  const Case cases[] = {
      {"square", {square(0, 0, 10, true)}, {0}},
      {"square turned back", {square(0, 0, 10, false)}, {0}},
      {"ring, both one way", {square(0, 0, 10, true), square(2, 2, 6, true)}, {1}},
      {"ring, hole first", {square(2, 2, 6, false), square(0, 0, 10, false)}, {1}},
      {"island in a ring",
       {square(0, 0, 10, true), square(2, 2, 6, false), square(4, 4, 2, true)},
       {1, 0}},
      {"two rings side by side",
       {square(0, 0, 4, true), square(1, 1, 2, true), square(6, 0, 4, false),
        square(7, 1, 2, false)},
       {1, 1}},
      {"flat loop dropped", {{{0, 0}, {5, 0}, {10, 0}}}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::vector<Outline> outlines = outlines_of_contours(c.contours);
    ASSERT_EQ(outlines.size(), c.holes_per_outline.size());
    for (std::size_t i = 0; i < outlines.size(); ++i) {
      EXPECT_GT(loop_area(outlines[i].outer.points), 0.0);
      ASSERT_EQ(outlines[i].holes.size(), c.holes_per_outline[i]);
      for (const auto& hole : outlines[i].holes) EXPECT_LT(loop_area(hole.points), 0.0);
    }
  }
}

// Shortest distance from a point to a chain of straight segments, taken as the least over them.
// For (13,4) and the segment (0,0) to (10,0), t is 1.3, clamped to 1, so the distance is measured
// to the end point: 5.
double distance_to_chain(common::Vec2 p, const std::vector<common::Vec2>& chain) {
  double best = 1e300;
  for (std::size_t i = 0; i + 1 < chain.size(); ++i) {
    const common::Vec2 a = chain[i], b = chain[i + 1];
    const double dx = b.x - a.x, dy = b.y - a.y, len2 = dx * dx + dy * dy;
    // A repeated point gives a segment of no length; t = 0 then measures to that point instead of
    // dividing by zero.
    double t = len2 > 0 ? ((p.x - a.x) * dx + (p.y - a.y) * dy) / len2 : 0.0;
    t = std::clamp(t, 0.0, 1.0);
    best = std::min(best, std::hypot(a.x + t * dx - p.x, a.y + t * dy - p.y));
  }
  return best;
}

TEST(GlyphOutlines, CurvesAreArcsWithinTheTolerance) {
  // The same "o" outlined 100 times larger and shrunk back is a reference far finer than the
  // tolerance; every point of the arcs drawn finely must lie close to it.
  const Outline small = outlines_of("o").front();
  const Outline large =
      text_geometry({"o", "DejaVu Sans", 1000.0, TextMode::outlines}).outlines.front();
  // The 0.01 applies at the large size and becomes 0.0001 mm after the division by 100.
  std::vector<common::Vec2> reference = common::flatten_arc_polyline(large.outer, 0.01);
  for (auto& p : reference) p = {p.x / 100.0, p.y / 100.0};
  std::size_t arcs = 0;
  // A bulge of 0 is a straight segment, so this counts the curved ones.
  for (double b : small.outer.bulges) arcs += b != 0.0;
  EXPECT_GT(arcs, 4u);
  // Together with the count of arcs, this rules out a curve made of many short lines, which would
  // also pass the distance check.
  EXPECT_LT(small.outer.points.size(), 60u);
  for (const auto& p : common::flatten_arc_polyline(small.outer, 0.0005)) {
    // The extra 0.001 leaves room for the flattening of both chains.
    EXPECT_LT(distance_to_chain(p, reference), kArcToleranceMm + 0.001);
  }
}

TEST(GlyphOutlines, GlyphsSitOnTheBaselineFromTheStart) {
  // An "H" of a 10 mm em stands on y = 0 and rises to about its cap height, 7.3 mm.
  const Outline h = outlines_of("H").front();
  // y grows downwards, so the top is the smallest y and comes out negative, while the bottom is
  // the largest.
  double top = 0, bottom = -1e9, left = 1e9;
  for (const auto& p : h.outer.points) {
    top = std::min(top, p.y);
    bottom = std::max(bottom, p.y);
    left = std::min(left, p.x);
  }
  EXPECT_NEAR(bottom, 0.0, 1e-9);
  EXPECT_NEAR(top, -7.29, 0.05);
  // The gap to the left of the "H" is kept: the outline is not shifted to begin at x = 0.
  EXPECT_GT(left, 0.5);
  EXPECT_LT(left, 1.5);
}

}  // namespace
}  // namespace quorlin::text
