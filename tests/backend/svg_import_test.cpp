/*
 * Feeds small SVG texts to the importer and to the helpers that read its paths, numbers and
 * styles, and compares the points or JSON that come back. Whole documents go through import_text,
 * whose result holds a document with paper and entities plus a summary line. The helper tests pin
 * the rules for defaults, rounding-free numbers and truncated data; the document tests pin
 * numbering, skipping, parse failures and very deep nesting.
 */
#include "backend/svg_import.h"

#include <gtest/gtest.h>
#include <pugixml.hpp>

#include <cmath>

namespace quorlin::backend {
namespace {

using Points = std::vector<SvgPoint>;

// Supplies a fixed file name, so the tests vary the SVG text alone.
ImportResult import_text(const std::string& svg) { return import_svg_document(svg, "drawing.svg"); }

TEST(ApproximateSvgPath, FollowsCommandsAndStopsWhereDataEnds) {
  struct Case {
    const char* d;
    Points expected;
  };
  // A repeated point is dropped, and Z adds the start point again. Further pairs after M or m are
  // line ends, so "m1 1 2 2" goes from (1,1) by (2,2) to (3,3). Arcs add just their end point: the
  // relative arc goes from (10,0) to (12,2). Numbers following Z are ignored.
  const Case cases[] = {
      {"M0 0 L10 0 L10 0 Z", {{0, 0}, {10, 0}, {0, 0}}},
      {"M0 0 10 0 10 10", {{0, 0}, {10, 0}, {10, 10}}},
      {"m1 1 2 2", {{1, 1}, {3, 3}}},
      {"M0 0 L5 5 Z 3 4", {{0, 0}, {5, 5}, {0, 0}}},
      {"M1,2 H5 V7 h-1 v-2", {{1, 2}, {5, 2}, {5, 7}, {4, 7}, {4, 5}}},
      {"M0 0 A5 5 0 0 1 10 0 a1 1 0 0 0 2 2", {{0, 0}, {10, 0}, {12, 2}}},
      {"M0 0 L10 0 L20", {{0, 0}, {10, 0}}},        // runs out of numbers
      {"10 10 L 5 5", {}},                          // data starts with a number
      {"M5 5", {{5, 5}}},
      {"M0 0 L1 1 M4 4 L5 5", {{0, 0}, {1, 1}, {4, 4}, {5, 5}}},
      {"M0 0L10-5", {{0, 0}, {10, -5}}},
  };
  for (const Case& c : cases) EXPECT_EQ(approximate_svg_path(c.d, 24), c.expected) << c.d;
}

TEST(ApproximateSvgPath, CurvesAreSampledAndReflected) {
  const Points cubic = approximate_svg_path("M0 0 C0 10 10 10 10 0", 24);
  // 24 is the number of samples per curve, and the start point from M comes on top: 1 + 24 = 25.
  ASSERT_EQ(cubic.size(), 25u);
  EXPECT_EQ(cubic.back(), SvgPoint(10, 0));
  // Sample 12 of 24 is t = 0.5, where the weights are 1/8, 3/8, 3/8, 1/8: y = 3.75 + 3.75 = 7.5
  // and x = 3.75 + 1.25 = 5.
  EXPECT_DOUBLE_EQ(cubic[12].second, 7.5);  // the middle of this curve
  EXPECT_DOUBLE_EQ(cubic[12].first, 5.0);

  // S reflects the previous C control point: the joined curve is symmetric about x = 10.
  const Points smooth = approximate_svg_path("M0 0 C0 10 10 10 10 0 S20 -10 20 0", 4);
  // The start point plus four samples for each of two curves. Index 2 is then the middle of the
  // first curve and index 6 the middle of the second.
  ASSERT_EQ(smooth.size(), 9u);
  EXPECT_NEAR(smooth[6].second, -smooth[2].second, 1e-12);
  // After an L, S has no control point to reflect and uses the current point.
  EXPECT_EQ(approximate_svg_path("M0 0 L10 0 S20 0 20 0", 2),
            approximate_svg_path("M0 0 L10 0 C10 0 20 0 20 0", 2));

  // With two samples a curve yields its middle and its end. The middle of Q is ((0 + 2*5 + 10)/4,
  // 2*10/4) = (5,5). T mirrors the control point (5,10) about (10,0) to (15,-10), which puts its
  // middle at (15,-5).
  const Points quad = approximate_svg_path("M0 0 Q5 10 10 0 T20 0", 2);
  EXPECT_EQ(quad, (Points{{0, 0}, {5, 5}, {10, 0}, {15, -5}, {20, 0}}));
  EXPECT_EQ(approximate_svg_path("M0 0 q5 10 10 0", 2), (Points{{0, 0}, {5, 5}, {10, 0}}));
}

TEST(SvgNumbers, NumberListAndLengths) {
  // A minus sign or a second decimal point starts a new number without a separator. Letters that
  // belong to no number are passed over, and an exponent mark without digits is dropped, so "3e"
  // reads as 3.
  EXPECT_EQ(svg_num_list("10,20 30-40"), (std::vector<double>{10, 20, 30, -40}));
  EXPECT_EQ(svg_num_list("1.5.5"), (std::vector<double>{1.5, 0.5}));
  EXPECT_EQ(svg_num_list("5."), (std::vector<double>{5}));
  EXPECT_EQ(svg_num_list("1e2 -.5E-1 x 3e"), (std::vector<double>{100, -0.05, 3}));

  struct Case {
    const char* value;
    Json expected;
  };
  // A px or mm suffix is removed without conversion, so both 10mm and 10px give 10.0. Other units
  // and unreadable text return the default, here the integer 7.
  const Case cases[] = {
      {"10mm", 10.0}, {"10px", 10.0}, {" 2.5 ", 2.5}, {"1cm", 7}, {"12pt", 7}, {"50%", 7},
      {"", 7},        {"abc", 7},     {"-3", -3.0},   {"1e3", 1000.0},
  };
  for (const Case& c : cases) {
    const Json got = parse_float(c.value, Json(7));
    EXPECT_EQ(got, c.expected) << c.value;
    // JSON equality takes 7 and 7.0 as the same number, so the integer check is what shows that
    // the default came back unconverted.
    EXPECT_EQ(got.is_number_integer(), c.expected.is_number_integer()) << c.value;
  }
  EXPECT_EQ(parse_float(nullptr, Json(297)), Json(297));
}

TEST(SvgStyle, AttributesWinOverStyleAndStrokeNoneFallsBackToFill) {
  struct Case {
    const char* element;
    const char* color;
    double line_width;
    const char* dash;
  };
  // A non-empty stroke attribute beats the style, while an empty one lets the style through. A
  // stroke of none takes the fill colour, or black when there is no fill. A width of 0 gives the
  // default 0.25. The resulting fill is "none" in each row, even where the element has one.
  const Case cases[] = {
      {R"(<rect stroke="none" fill="#ff0000"/>)", "#ff0000", 0.25, ""},
      {R"(<rect stroke="none"/>)", "#000000", 0.25, ""},
      {R"(<rect stroke="red" style="stroke:blue"/>)", "red", 0.25, ""},
      {R"(<rect style="stroke : blue ; stroke-width: 2px;stroke-dasharray:4 2"/>)", "blue", 2.0,
       "4 2"},
      {R"(<rect stroke-width="0"/>)", "#000000", 0.25, ""},
      {R"x(<rect stroke="" style="stroke:url(#g)" stroke-width="3"/>)x", "url(#g)", 3.0,
       ""},
      {R"(<rect style="stroke:none;fill:#0f0" stroke-dasharray="1"/>)", "#0f0", 0.25, "1"},
  };
  for (const Case& c : cases) {
    pugi::xml_document xml;
    ASSERT_TRUE(xml.load_string(c.element));
    const Json style = svg_style_attrs(xml.first_child());
    EXPECT_EQ(style, (Json{{"color", c.color},
                           {"fill", "none"},
                           {"lineWidth", c.line_width},
                           {"dasharray", c.dash},
                           {"lineType", "solid"}}))
        << c.element;
  }
}

TEST(SvgImport, PaperComesFromViewBoxOrSize) {
  struct Case {
    const char* root;
    Json width, height;
    const char* orientation;
  };
  // A complete viewBox beats width and height, so 400 by 300 turns a portrait sheet into
  // landscape. One with too few numbers is ignored, and with no usable size the paper is 297 by
  // 210, kept as integers.
  const Case cases[] = {
      {R"(<svg width="210mm" height="297mm"/>)", 210.0, 297.0, "portrait"},
      {R"(<svg width="210mm" height="297mm" viewBox="0 0 400 300"/>)", 400.0, 300.0, "landscape"},
      {R"(<svg/>)", 297, 210, "landscape"},
      {R"(<svg viewBox="0 0 10"/>)", 297, 210, "landscape"},
  };
  for (const Case& c : cases) {
    const Json paper = import_text(c.root).document["paper"];
    EXPECT_EQ(paper, (Json{{"size", "custom"},
                           {"orientation", c.orientation},
                           {"width", c.width},
                           {"height", c.height}}))
        << c.root;
    // Needed besides the comparison above, which does not tell 297 from 297.0.
    EXPECT_EQ(paper["width"].is_number_integer(), c.width.is_number_integer()) << c.root;
  }
}

// Each kind of element appears once or twice, mixed with ones that yield nothing: a one-point
// polyline, a one-point path, a blank text and an unknown tag. The circle inside defs is imported
// too, and coordinates come out as written in spite of the group's scale(2).
TEST(SvgImport, ShapesBecomeEntitiesInDocumentOrder) {
  const ImportResult result = import_text(R"x(<svg xmlns="http://www.w3.org/2000/svg">
    <defs><circle cx="1" cy="2" r="3"/></defs>
    <g transform="scale(2)">
      <line x1="0" y1="1" x2="2mm" y2="3"/>
      <rect x="1" width="4" height="5" rx="1"/>
      <ellipse cx="1" cy="2" rx="3" ry="4" stroke="blue"/>
      <polygon points="1,1 4,1 4,4"/>
      <polyline points="0 0 5"/>
      <path d="M5 5"/>
      <path d="M0 0 L1 1" style="stroke:green"/>
      <text x="3" y="4" font-family="Mono" font-size="7"><tspan>A</tspan><tspan>B</tspan></text>
      <text>  </text>
      <unknown/>
    </g></svg>)x");
  const Json& e = result.document["entities"];
  ASSERT_EQ(e.size(), 7u);
  EXPECT_EQ(result.summary, "SVG imported: 7 entities, paths as polylines: 1, skipped: 1");

  // Comparing the dumped text fixes the member order and the number form (1.0, not 1) as well as
  // the values.
  EXPECT_EQ(e[0].dump(), R"({"id":"svg_00001","type":"circle","layer":"layer_01","cx":1.0,"cy":2.0,)"
                         R"("r":3.0,"color":"#000000","fill":"none","lineWidth":0.25,"dasharray":"",)"
                         R"("lineType":"solid"})");
  // The mm suffix of x2 is dropped, leaving 2.0.
  EXPECT_EQ(e[1]["points"], Json::parse("[[0.0,1.0],[2.0,3.0]]"));
  EXPECT_EQ(e[2]["type"], "rect");
  EXPECT_TRUE(e[2]["y"].is_number_integer());  // missing attribute: the default 0 as given
  EXPECT_FALSE(e[2].contains("rx"));
  EXPECT_EQ(e[3]["color"], "blue");
  // A polygon is closed by repeating its first point, so three corners become four points.
  EXPECT_EQ(e[4]["points"], Json::parse("[[1.0,1.0],[4.0,1.0],[4.0,4.0],[1.0,1.0]]"));
  EXPECT_EQ(e[5]["sourceType"], "svg_path_polyline");
  EXPECT_EQ(e[5]["color"], "green");
  // The one-point polyline and path before this one used up no number, so the ids run on without
  // gaps.
  EXPECT_EQ(e[5]["id"], "svg_00006");
  EXPECT_EQ(e[6].dump(), R"({"id":"svg_00007","type":"text","layer":"layer_01","x":3.0,"y":4.0,)"
                         R"("text":"AB","font":"Mono","size":7.0,"color":"#000000",)"
                         R"("lineType":"solid","dasharray":"","lineWidth":0.25})");
}

TEST(SvgImport, BadTextAndHostileDocuments) {
  // Undecodable bytes become U+FFFD instead of failing the import.
  const ImportResult bad_bytes = import_text("<svg><text>a\xff" "b</text></svg>");
  // The literal is split before b because a hex escape would otherwise take the b as a further
  // digit.
  EXPECT_EQ(bad_bytes.document["entities"][0]["text"], "a\xEF\xBF\xBD" "b");

  // A byte-order mark is skipped.
  EXPECT_EQ(import_text("\xEF\xBB\xBF<svg><circle r='1'/></svg>").document["entities"].size(), 1u);

  // A mismatched tag, plain text, empty input and a second root element each make the import
  // throw.
  for (const char* broken : {"<svg><rect></svg>", "not xml", "", "<svg/><svg/>"})
    EXPECT_THROW(import_text(broken), std::runtime_error) << broken;

  // External entities are never resolved and entity definitions never expanded.
  const char* xxe = R"(<?xml version="1.0"?><!DOCTYPE svg [<!ENTITY x SYSTEM "file:///etc/passwd">
    <!ENTITY a "aaaaaaaaaa"><!ENTITY b "&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;">]>
    <svg><text>&x;&b;</text></svg>)";
  const ImportResult safe = import_text(xxe);
  const std::string text = safe.document["entities"][0]["text"];
  EXPECT_EQ(text.find("root:"), std::string::npos);
  // Expanding b would give ten times ten letters, 100 bytes, well over this bound.
  EXPECT_LT(text.size(), 20u);

  // Numbers beyond double range make the element fail, not the document.
  const ImportResult huge = import_text(R"(<svg><circle r="1e999"/><circle r="2"/></svg>)");
  // The failed circle counts as skipped but takes no id, so the second circle is svg_00001.
  EXPECT_EQ(huge.summary, "SVG imported: 1 entities, paths as polylines: 0, skipped: 1");
  EXPECT_EQ(huge.document["entities"][0]["id"], "svg_00001");
}

// A walk that called itself once per level would need 100000 nested calls here and could exhaust
// the stack.
TEST(SvgImport, DeeplyNestedElementsAreWalkedWithoutRecursion) {
  std::string svg = "<svg>";
  for (int i = 0; i < 100000; ++i) svg += "<g>";
  svg += "<line x2='1'/>";
  for (int i = 0; i < 100000; ++i) svg += "</g>";
  // This line follows the closed groups, so finding it shows that the walk climbs back to the
  // root's next child.
  svg += "<line x2='2'/></svg>";
  const ImportResult result = import_text(svg);
  EXPECT_EQ(result.document["entities"].size(), 2u);
}

}  // namespace
}  // namespace quorlin::backend
