/*
 * Compares the SVG text built from shapes, colour layers, centerlines, removed regions and fitted
 * arcs with expected strings, mostly whole documents, so a change in ids, attribute order, line
 * breaks or number format shows up here. Path coordinates carry two decimals, while document sizes
 * use general form with six significant digits, and neither may follow the locale. One small
 * sample shape with a hole runs through most of the tests.
 */
#include "image_trace/svg_build.h"

#include "mask_fixture.h"
#include "tests/common/comma_locale.h"

#include <gtest/gtest.h>

#include <cmath>

namespace quorlin::image_trace {
namespace {

using testing::pts;

// The opening tag of a 640 x 480 document without a unit. It has no line break at its end, so the
// tests add one before whatever follows.
const std::string kStart640 =
    R"(<svg xmlns="http://www.w3.org/2000/svg" width="640" height="480" viewBox="0 0 640 480">)";

// The hole is a single point, the shortest loop that still draws something. It becomes a sub-path
// of its own, "M2.00,1.00 Z", in the same path data as the outline.
Shape square_with_point_hole() {
  return Shape{{pts({{0, 0}, {3, 0}, {3, 3}, {0, 3}}), 9.0}, {{pts({{2, 1}}), 0.0}}};
}

TEST(SvgBuild, PathData) {
  // No points give no text at all, not a lone Z.
  EXPECT_EQ(detail::loop_to_path_data({}), "");
  // Two-decimal rounding at its edges: 0.125 and 0.375 are exact halves in binary and go to the
  // even digit, 0.12 and 0.38. The double for 2.675 is slightly below that value and gives 2.67,
  // and -0.001 keeps its sign as -0.00.
  EXPECT_EQ(detail::loop_to_path_data(pts({{2, 1}})), "M2.00,1.00 Z");
  EXPECT_EQ(detail::loop_to_path_data(pts({{0.125, 0.375}, {2.675, -0.001}})),
            "M0.12,0.38 L2.67,-0.00 Z");
  EXPECT_EQ(detail::polyline_path_data(pts({{0, 0}, {1, 1}}), false), "M0.00,0.00 L1.00,1.00");
  EXPECT_EQ(detail::polyline_path_data(pts({{0, 0}, {1, 1}}), true), "M0.00,0.00 L1.00,1.00 Z");
}

TEST(SvgBuild, ShapesToSvgStyles) {
  // Without shapes the closing tag follows directly, with no blank line between.
  EXPECT_EQ(shapes_to_svg({}, 640, 480), kStart640 + "\n</svg>");
  const std::string d = "M0.00,0.00 L3.00,0.00 L3.00,3.00 L0.00,3.00 Z M2.00,1.00 Z";
  const std::vector<Shape> shapes{square_with_point_hole()};
  // Outline and holes share one path, and the even-odd rule leaves the hole unfilled whichever way
  // its loop runs.
  const std::string filled =
      R"(<path id="shape_0" d=")" + d + R"(" fill="#000000" stroke="none" fill-rule="evenodd"/>)";
  struct Case {
    OutputStyle style;
    std::string body;
  };
  // Cut and engrave draws each shape twice, filled in the first group and as a red outline in the
  // second, with ids numbered from 0 in both. A style value outside the enum falls back to fill.
  const Case cases[] = {
      {OutputStyle::fill, filled},
      {static_cast<OutputStyle>(99), filled},  // a value outside the styles
      {OutputStyle::stroke,
       R"(<path id="shape_0" d=")" + d +
           R"(" fill="none" stroke="#000000" stroke-width="1" fill-rule="evenodd"/>)"},
      {OutputStyle::cut_and_engrave,
       R"(<g id="engrave_layer" data-purpose="engrave">)"
       "\n"
       R"(<path id="engrave_0" d=")" +
           d +
           R"(" fill="#000000" stroke="none" fill-rule="evenodd"/>)"
           "\n</g>\n"
           R"(<g id="cut_layer" data-purpose="cut">)"
           "\n"
           R"(<path id="cut_0" d=")" +
           d +
           R"(" fill="none" stroke="#ff0000" stroke-width="1" fill-rule="evenodd"/>)"
           "\n</g>"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(shapes_to_svg(shapes, 640, 480, c.style), kStart640 + "\n" + c.body + "\n</svg>")
        << to_text(c.style);
}

TEST(SvgBuild, DocumentSizesInGeneralForm) {
  struct Case {
    double width, height;
    std::string unit, start;
  };
  // Six significant digits absorb calculation noise, so 64.00000000000001 is written as 64, and
  // very large or small sizes switch to exponents. The unit goes on width and height but not into
  // the viewBox.
  const Case cases[] = {
      {127.0, 16.256, "mm", R"(width="127mm" height="16.256mm" viewBox="0 0 127 16.256")"},
      {64.00000000000001, 48, "mm", R"(width="64mm" height="48mm" viewBox="0 0 64 48")"},
      {1234567, 0.00001, "",
       R"(width="1.23457e+06" height="1e-05" viewBox="0 0 1.23457e+06 1e-05")"},
  };
  for (const Case& c : cases)
    EXPECT_NE(shapes_to_svg({}, c.width, c.height, OutputStyle::fill, c.unit).find(c.start),
              std::string::npos)
        << c.start;
}

TEST(SvgBuild, ColourLayers) {
  // The second layer has no shapes but still gets its group, so group numbers match positions in
  // the list. Path ids carry the layer number first, then the shape's.
  std::vector<std::pair<std::string, std::vector<Shape>>> layers{
      {"#ff0000", {square_with_point_hole()}}, {"#00ff00", {}}};
  EXPECT_EQ(
      color_shapes_to_svg(layers, 10, 5),
      R"(<svg xmlns="http://www.w3.org/2000/svg" width="10" height="5" viewBox="0 0 10 5">)"
      "\n"
      R"(<g id="color_layer_0" data-color="#ff0000">)"
      "\n"
      R"(<path id="color0_0" d="M0.00,0.00 L3.00,0.00 L3.00,3.00 L0.00,3.00 Z M2.00,1.00 Z" fill="#ff0000" stroke="none" fill-rule="evenodd"/>)"
      "\n</g>\n"
      R"(<g id="color_layer_1" data-color="#00ff00">)"
      "\n</g>\n</svg>");
}

TEST(SvgBuild, CenterlinePaths) {
  // The empty path in the middle is skipped but uses up its number, so the ids are centerline_0
  // and centerline_2.
  std::vector<CenterlinePath> paths{
      {pts({{0.5, 0.5}, {3.5, 0.5}}), false}, {{}, false}, {pts({{1, 1}, {2, 1}, {2, 2}}), true}};
  const std::string head =
      R"(<svg xmlns="http://www.w3.org/2000/svg" width="4" height="3" viewBox="0 0 4 3">)"
      "\n"
      R"(<g id="centerline_paths">)"
      "\n"
      R"(<path id="centerline_0" d="M0.50,0.50 L3.50,0.50" fill="none" stroke="#000000" stroke-width="1"/>)"
      "\n"
      R"(<path id="centerline_2" d="M1.00,1.00 L2.00,1.00 L2.00,2.00 Z" fill="none" stroke="#000000" stroke-width="1"/>)"
      "\n</g>";
  EXPECT_EQ(centerline_paths_to_svg(paths, 4, 3), head + "\n</svg>");
  // The marker group appears when points are passed; the call above has none and no group. 2.125
  // is an exact half and becomes 2.12.
  EXPECT_EQ(
      centerline_paths_to_svg(paths, 4, 3, pts({{0.5, 0.5}}), pts({{2.125, 1}})),
      head +
          "\n"
          R"(<g id="centerline_markers">)"
          "\n"
          R"(<circle id="endpoint_0" data-kind="endpoint" cx="0.50" cy="0.50" r="1.5" fill="#2e7dd7" stroke="none"/>)"
          "\n"
          R"(<circle id="branch_0" data-kind="branch" cx="2.12" cy="1.00" r="1.5" fill="#e34234" stroke="none"/>)"
          "\n</g>\n</svg>");
}

TEST(SvgBuild, RemovalPreview) {
  // The second region's reason is outside the enum: it is still drawn, with an empty data-reason.
  // Removed regions come after the kept shapes and so lie on top of them.
  std::vector<RemovedRegion> removed{{pts({{5, 5}, {6, 5}, {6, 6}}), RemovalReason::perimeter, 3.0},
                                     {pts({{1, 1}}), static_cast<RemovalReason>(99), 0.0}};
  EXPECT_EQ(
      removal_preview_svg({square_with_point_hole()}, removed, 640, 480),
      kStart640 +
          "\n"
          R"(<path id="kept_0" d="M0.00,0.00 L3.00,0.00 L3.00,3.00 L0.00,3.00 Z M2.00,1.00 Z" fill="#000000" stroke="none" fill-rule="evenodd"/>)"
          "\n"
          R"(<path id="removed_0" data-reason="perimeter" d="M5.00,5.00 L6.00,5.00 L6.00,6.00 Z" fill="#e08a00" fill-opacity="0.55" stroke="#e08a00" stroke-width="0.5"/>)"
          "\n"
          R"(<path id="removed_1" data-reason="" d="M1.00,1.00 Z" fill="#e34234" fill-opacity="0.55" stroke="#e34234" stroke-width="0.5"/>)"
          "\n</svg>");
}

// A calibrated trace under a decimal-comma locale: sizes and coordinates keep their points.
using SvgBuildUnderCommaLocale = quorlin::testing::CommaLocaleTest;

TEST_F(SvgBuildUnderCommaLocale, SizesAndCoordinatesKeepTheirPoints) {
  using quorlin::testing::chars_of;
  // A decimal comma would do more than look wrong: "M0,00,0,00" reads as four numbers in path
  // data. The sizes are chosen so that one has a fraction and the other an exponent.
  const std::string svg =
      shapes_to_svg({square_with_point_hole()}, 25.4, 1234567, OutputStyle::fill, "mm");
  // Expected numbers are formatted as the writer does it: general form with six digits for sizes,
  // two fixed decimals for coordinates.
  const std::string w = chars_of(25.4, std::chars_format::general, 6);
  const std::string h = chars_of(1234567, std::chars_format::general, 6);
  EXPECT_NE(
      svg.find("width=\"" + w + "mm\" height=\"" + h + "mm\" viewBox=\"0 0 " + w + " " + h + "\""),
      std::string::npos)
      << svg;
  EXPECT_NE(svg.find("M" + chars_of(0.0, std::chars_format::fixed, 2) + "," +
                     chars_of(0.0, std::chars_format::fixed, 2) + " L" +
                     chars_of(3.0, std::chars_format::fixed, 2)),
            std::string::npos)
      << svg;
}

}  // namespace
}  // namespace quorlin::image_trace

namespace quorlin::image_trace {
namespace {

// Bulge i bends the segment from point i to the next, and the last one bends the closing segment.
// The radius is chord * (1 + b * b) / (4 * |b|): chord 4 with b = 1 gives 2, and chord 2.83 with
// |b| = 2.41 gives 2 again. The sign sets the sweep flag, and |b| above 1 means more than half a
// circle, hence the large-arc flag.
TEST(SvgBuild, FittedLoopsDrawTheirArcs) {
  struct Case {
    Points points;
    std::vector<double> bulges;
    const char* data;
  };
  // A straight closing segment is left to Z, while a curved one has to be written out as an arc
  // before it.
  const Case cases[] = {
      // Straight segments only: the closing line is Z's.
      {pts({{0, 0}, {4, 0}, {4, 3}}), {}, "M0.00,0.00 L4.00,0.00 L4.00,3.00 Z"},
      // A half circle over the top (positive bulge, clockwise on screen), then a line back.
      {pts({{0, 0}, {4, 0}}), {1.0, 0.0}, "M0.00,0.00 A2.00,2.00 0 0,1 4.00,0.00 Z"},
      // The closing segment as an arc, turning the other way.
      {pts({{0, 0}, {4, 0}}), {0.0, -1.0}, "M0.00,0.00 L4.00,0.00 A2.00,2.00 0 0,0 0.00,0.00 Z"},
      // Three quarters of a circle: the large arc.
      {pts({{0, 0}, {2, 2}}),
       {-std::tan(3.0 * 3.14159265358979323846 / 8.0), 0.0},
       "M0.00,0.00 A2.00,2.00 0 1,0 2.00,2.00 Z"},
      // A quarter circle of radius 5.
      {pts({{5, 0}, {0, 5}, {0, 0}}),
       {std::tan(3.14159265358979323846 / 8.0), 0.0, 0.0},
       "M5.00,0.00 A5.00,5.00 0 0,1 0.00,5.00 L0.00,0.00 Z"},
  };
  for (const Case& c : cases) EXPECT_EQ(detail::fitted_loop_path_data(c.points, c.bulges), c.data);
}

TEST(SvgBuild, FittedShapesDrawRecognisedCirclesAsElements) {
  // With the bulges below, the first outline is two half circles over a chord of 8, a circle of
  // radius 4 around (5, 5). The second is a square with a round hole of radius 1.
  const std::vector<Shape> shapes{
      Shape{{pts({{1, 5}, {9, 5}}), 50.0}, {}},
      Shape{{pts({{20, 0}, {30, 0}, {30, 10}, {20, 10}}), 100.0},
            {{pts({{24, 4}, {26, 4}}), -3.0}}},
  };
  // For each shape the outline's bulges come first, then one list per hole. The empty list for the
  // square means straight sides.
  const std::vector<ShapeBulges> bulges{{{1.0, 1.0}, {}}, {{}, {{-1.0, -1.0}}}};
  // Tells the writer that shape 0 may be drawn as a circle element instead of a path; is_hole is
  // left at its default.
  ShapeCandidate circle;
  circle.shape_index = 0;
  circle.kind = ShapeKind::circle;
  circle.params.cx = 5;
  circle.params.cy = 5;
  circle.params.r = 4;
  // A circle found for a hole is drawn inside its shape's path, not over it.
  ShapeCandidate hole = circle;
  hole.shape_index = 1;
  hole.is_hole = true;
  hole.hole_index = 0;
  // The circle element takes the id the path would have had, so numbering doesn't depend on which
  // shapes were recognised. The hole's negative bulges give sweep flag 0.
  EXPECT_EQ(fitted_shapes_to_svg(shapes, bulges, {circle, hole}, 640, 480),
            kStart640 +
                "\n<circle id=\"shape_0\" cx=\"5.00\" cy=\"5.00\" r=\"4.00\" fill=\"#000000\" "
                "stroke=\"none\"/>"
                "\n<path id=\"shape_1\" d=\"M20.00,0.00 L30.00,0.00 L30.00,10.00 L20.00,10.00 Z "
                "M24.00,4.00 A1.00,1.00 0 0,0 26.00,4.00 A1.00,1.00 0 0,0 24.00,4.00 Z\" "
                "fill=\"#000000\" stroke=\"none\" fill-rule=\"evenodd\"/>\n</svg>");
  // Copied from the circle, so r is still 4, but the output uses rx and ry.
  ShapeCandidate ellipse = circle;
  ellipse.kind = ShapeKind::ellipse;
  ellipse.params.rx = 4;
  ellipse.params.ry = 2;
  const std::string stroked =
      fitted_shapes_to_svg(shapes, bulges, {ellipse}, 640, 480, OutputStyle::stroke);
  EXPECT_NE(
      stroked.find(
          "<ellipse id=\"shape_0\" cx=\"5.00\" cy=\"5.00\" rx=\"4.00\" ry=\"2.00\" fill=\"none\""),
      std::string::npos);
  // Without primitives the circle is its two arcs.
  EXPECT_NE(fitted_shapes_to_svg(shapes, bulges, {}, 640, 480)
                .find("d=\"M1.00,5.00 A4.00,4.00 0 0,1 9.00,5.00 A4.00,4.00 0 0,1 1.00,5.00 Z\""),
            std::string::npos);
}

}  // namespace
}  // namespace quorlin::image_trace
