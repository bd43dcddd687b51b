#include "backend/svg/svg_transform.h"

#include <gtest/gtest.h>

#include <cmath>

namespace quorlin::backend {
namespace {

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
  const Case cases[] = {
      {"", {2, 0, 0, 2, 100 - 10 + 10, -10}},
      {"xMidYMid", {2, 0, 0, 2, 100, -10}},
      {"xMinYMin meet", {2, 0, 0, 2, 90, -10}},
      {"xMaxYMax", {2, 0, 0, 2, 110, -10}},
      {"xMinYMin slice", {4, 0, 0, 4, 80, -20}},
      {"xMidYMax slice", {4, 0, 0, 4, 80, -60}},
      // Alignments that differ between x and y: each word moves its own axis.
      {"xMaxYMin", {2, 0, 0, 2, 110, -10}},
      {"xMinYMax meet", {2, 0, 0, 2, 90, -10}},
      {"xMaxYMid", {2, 0, 0, 2, 110, -10}},
      {"xMaxYMin slice", {4, 0, 0, 4, 80, -20}},
      {"xMinYMax slice", {4, 0, 0, 4, 80, -60}},
      {"xMinYMid slice", {4, 0, 0, 4, 80, -40}},
      {"defer none", {4, 0, 0, 2, 80, -10}},
      {"sideways", {2, 0, 0, 2, 100, -10}},
  };
  for (const Case& c : cases)
    expect_affine(view_box_transform(box, port, c.preserve), c.want, c.preserve);
  // A view box of no width or no height scales nothing: the viewport's place only.
  for (const SvgBox& empty : {SvgBox{5, 5, 0, 20}, SvgBox{5, 5, 10, 0}, SvgBox{5, 5, -1, 20}})
    expect_affine(view_box_transform(empty, port, ""), {1, 0, 0, 1, 100, 0}, "empty view box");
}

}  // namespace
}  // namespace quorlin::backend
