/*
 * Covers the path from attribute text to numbers: transform lists and viewBox fitting end in an
 * Affine, lengths in an optional px or mm value. Matrices are compared member by member with a
 * small tolerance, as angles and divisions need not come out exact. Malformed transform lists fall
 * back to the identity, whereas malformed lengths give no value.
 */
#include "backend/svg_transform.h"
#include "backend/svg_units.h"

#include <gtest/gtest.h>

#include <cmath>
#include <optional>

namespace quorlin::backend {
namespace {

// The members are in the order of SVG's matrix(a,b,c,d,e,f), so e and f are the shift. The text
// under test is added to a failure, as one table row looks like another.
void expect_affine(const Affine& got, const Affine& want, const char* what) {
  EXPECT_NEAR(got.a, want.a, 1e-12) << what;
  EXPECT_NEAR(got.b, want.b, 1e-12) << what;
  EXPECT_NEAR(got.c, want.c, 1e-12) << what;
  EXPECT_NEAR(got.d, want.d, 1e-12) << what;
  EXPECT_NEAR(got.e, want.e, 1e-12) << what;
  EXPECT_NEAR(got.f, want.f, 1e-12) << what;
}

TEST(SvgTransform, ListSyntax) {
  struct Case {
    const char* text;
    Affine want;
  };
  // The rightmost item acts on a point first. In "scale(2)translate(1,1)" the shift is therefore
  // doubled to (2,2), while "translate(1,1),scale(2)" keeps it at (1,1). Half a turn about (1,1)
  // sends x to 2 - x, hence the shift of 2.
  const Case cases[] = {
      {"", {}},
      {"translate(1e1,-2.5e0)", {1, 0, 0, 1, 10, -2.5}},
      {" translate( 1 -2 ) ", {1, 0, 0, 1, 1, -2}},
      {"scale(2)translate(1,1)", {2, 0, 0, 2, 2, 2}},  // no separator needed between items
      {"translate(1,1),scale(2)", {2, 0, 0, 2, 1, 1}},
      {"matrix(1,2,3,4,5,6)", {1, 2, 3, 4, 5, 6}},
      {"rotate(180)", {-1, 0, 0, -1, 0, 0}},
      {"rotate(180,1,1)", {-1, 0, 0, -1, 2, 2}},
      {"skewX(45)", {1, 0, 1, 1, 0, 0}},
      // Ill-formed lists are ignored whole.
      {"translate(1,2", {}},
      {"scale()", {}},
      {"rotate(1,2)", {}},
      {"matrix(1 2 3 4 5)", {}},
      {"translate(1,2) bogus(3)", {}},
      {"translate(1e999)", {}},
      {"translate(nan)", {}},
  };
  for (const Case& c : cases) expect_affine(parse_svg_transform(c.text), c.want, c.text);
}

TEST(SvgTransform, ViewBoxFitting) {
  struct Case {
    const char* preserve;
    Affine want;
  };
  // A 10 by 20 view box at (5, 5) into a 40 by 40 viewport at (100, 0).
  const SvgBox box{5, 5, 10, 20}, port{100, 0, 40, 40};
  // Meet takes the smaller of 40/10 and 40/20, so the scale is 2 and the box is 20 wide, leaving
  // 20 to share out. Centred, e = 100 + 10 - 5*2 = 100. Slice takes 4, making the box 80 high; at
  // YMax, f = (40 - 80) - 5*4 = -60. An empty or unknown word acts as xMidYMid.
  const Case cases[] = {
      {"", {2, 0, 0, 2, 100 - 10 + 10, -10}},
      {"xMidYMid", {2, 0, 0, 2, 100, -10}},
      {"xMinYMin meet", {2, 0, 0, 2, 90, -10}},
      {"xMaxYMax", {2, 0, 0, 2, 110, -10}},
      {"xMinYMin slice", {4, 0, 0, 4, 80, -20}},
      {"xMidYMax slice", {4, 0, 0, 4, 80, -60}},
      {"defer none", {4, 0, 0, 2, 80, -10}},
      {"sideways", {2, 0, 0, 2, 100, -10}},
  };
  for (const Case& c : cases) expect_affine(view_box_transform(box, port, c.preserve), c.want, c.preserve);
}

TEST(SvgUnits, LengthsInUserUnitsAndMillimetres) {
  struct Case {
    const char* text;
    std::optional<double> px;
    std::optional<double> mm;
  };
  // One em counts as 16 px and one ex as 8, since no font is passed in. Spaces around the text are
  // accepted, but not between number and unit.
  const Case cases[] = {
      {"96", 96, 25.4},          {"96px", 96, 25.4},     {" 1in ", 96, 25.4},
      {"25.4mm", 96, 25.4},      {"2.54cm", 96, 25.4},   {"72pt", 96, 25.4},
      {"6pc", 96, 25.4},         {"6em", 96, 25.4},      {"12ex", 96, 25.4},
      {"50%", 100, 50},          {"1E2PX", 100, 100 * 25.4 / 96},
      {"-.5in", -48, -12.7},     {"+1mm", 96 / 25.4, 1},
      {"", std::nullopt, std::nullopt},     {"mm", std::nullopt, std::nullopt},
      {"1furlong", std::nullopt, std::nullopt}, {"inf", std::nullopt, std::nullopt},
      {"1e999", std::nullopt, std::nullopt},    {"1 mm", std::nullopt, std::nullopt},
  };
  for (const Case& c : cases) {
    const std::optional<double> px = svg_length_px(c.text, 200);
    const std::optional<double> mm = svg_length_mm(c.text, 100);
    ASSERT_EQ(px.has_value(), c.px.has_value()) << c.text;
    ASSERT_EQ(mm.has_value(), c.mm.has_value()) << c.text;
    if (px) {
      EXPECT_NEAR(*px, *c.px, 1e-9) << c.text;
    }
    if (mm) {
      EXPECT_NEAR(*mm, *c.mm, 1e-9) << c.text;
    }
  }
}

}  // namespace
}  // namespace quorlin::backend
