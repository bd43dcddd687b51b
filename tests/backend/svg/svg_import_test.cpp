#include "backend/svg/svg_import.h"

#include "backend/svg/svg_import_budget.h"
#include "backend/svg/svg_numbers.h"

#include <gtest/gtest.h>
#include <pugixml.hpp>

#include <cmath>
#include <numbers>

namespace quorlin::backend {
namespace {

using Points = std::vector<SvgPoint>;

ImportResult import_text(const std::string& svg) { return import_svg_document(svg, "drawing.svg"); }

TEST(ApproximateSvgPath, FollowsCommandsAndStopsWhereDataEnds) {
  struct Case {
    const char* d;
    Points expected;
  };
  const Case cases[] = {
      {"M0 0 L10 0 L10 0 Z", {{0, 0}, {10, 0}, {0, 0}}},
      {"M0 0 10 0 10 10", {{0, 0}, {10, 0}, {10, 10}}},
      {"m1 1 2 2", {{1, 1}, {3, 3}}},
      {"M0 0 L5 5 Z 3 4", {{0, 0}, {5, 5}, {0, 0}}},
      {"M1,2 H5 V7 h-1 v-2", {{1, 2}, {5, 2}, {5, 7}, {4, 7}, {4, 5}}},
      {"M0 0 A5 5 0 0 1 10 0 a1 1 0 0 0 2 2", {{0, 0}, {10, 0}, {12, 2}}},
      {"M0 0 L10 0 L20", {{0, 0}, {10, 0}}},  // runs out of numbers
      {"10 10 L 5 5", {}},                    // data starts with a number
      {"M5 5", {{5, 5}}},
      {"M0 0 L1 1 M4 4 L5 5", {{0, 0}, {1, 1}, {4, 4}, {5, 5}}},
      {"M0 0L10-5", {{0, 0}, {10, -5}}},
      // Arc flags are single characters, packed as minifiers write them.
      {"M0 0 a1 1 0 01 10 10", {{0, 0}, {10, 10}}},
      {"M0 0 a1,1,0,0,1,2,2", {{0, 0}, {2, 2}}},
      {"M0 0 A5 5 0 1110 10", {{0, 0}, {10, 10}}},
      {"M0 0 a1 1 0 0110 10 l1 0", {{0, 0}, {10, 10}, {11, 10}}},
      {"M0 0 A5 5 0 2 0 10 10", {{0, 0}, {10, 10}}},  // other numbers as whole flags
  };
  for (const Case& c : cases) EXPECT_EQ(approximate_svg_path(c.d, 24), c.expected) << c.d;
}

TEST(ApproximateSvgPath, CurvesAreSampledAndReflected) {
  const Points cubic = approximate_svg_path("M0 0 C0 10 10 10 10 0", 24);
  ASSERT_EQ(cubic.size(), 25u);
  EXPECT_EQ(cubic.back(), SvgPoint(10, 0));
  EXPECT_DOUBLE_EQ(cubic[12].second, 7.5);  // the middle of this curve
  EXPECT_DOUBLE_EQ(cubic[12].first, 5.0);

  // S reflects the previous C control point: the joined curve is symmetric about x = 10.
  const Points smooth = approximate_svg_path("M0 0 C0 10 10 10 10 0 S20 -10 20 0", 4);
  ASSERT_EQ(smooth.size(), 9u);
  EXPECT_NEAR(smooth[6].second, -smooth[2].second, 1e-12);
  // After an L, S has no control point to reflect and uses the current point.
  EXPECT_EQ(approximate_svg_path("M0 0 L10 0 S20 0 20 0", 2),
            approximate_svg_path("M0 0 L10 0 C10 0 20 0 20 0", 2));

  const Points quad = approximate_svg_path("M0 0 Q5 10 10 0 T20 0", 2);
  EXPECT_EQ(quad, (Points{{0, 0}, {5, 5}, {10, 0}, {15, -5}, {20, 0}}));
  EXPECT_EQ(approximate_svg_path("M0 0 q5 10 10 0", 2), (Points{{0, 0}, {5, 5}, {10, 0}}));
}

// The next step continues from the point drawn last: a curve with opposite infinite control
// points ends on NaN there, so a relative step after it is NaN too and a later absolute one is not.
TEST(ApproximateSvgPath, ContinuesFromTheLastPointDrawn) {
  const Points points = approximate_svg_path("M0 0 C1e999 0 -1e999 0 5 0 l1 1 L7 7", 2);
  ASSERT_EQ(points.size(), 3u);
  EXPECT_EQ(points[0], SvgPoint(0, 0));
  EXPECT_TRUE(std::isnan(points[1].first));
  EXPECT_EQ(points[1].second, 1);
  EXPECT_EQ(points[2], SvgPoint(7, 7));
  // With no samples a curve draws nothing, and the next relative step starts where it began.
  EXPECT_EQ(approximate_svg_path("M1 1 C2 2 3 3 4 4 l1 0", 0), (Points{{1, 1}, {2, 1}}));
}

TEST(SvgNumbers, NumberListAndLengths) {
  EXPECT_EQ(svg_num_list("10,20 30-40"), (std::vector<double>{10, 20, 30, -40}));
  EXPECT_EQ(svg_num_list("1.5.5"), (std::vector<double>{1.5, 0.5}));
  EXPECT_EQ(svg_num_list("5."), (std::vector<double>{5}));
  EXPECT_EQ(svg_num_list("1e2 -.5E-1 x 3e"), (std::vector<double>{100, -0.05, 3}));

  struct Case {
    const char* value;
    Json expected;
  };
  const Case cases[] = {
      {"10mm", 10.0}, {"10px", 10.0}, {" 2.5 ", 2.5}, {"1cm", 7},   {"12pt", 7},
      {"50%", 7},     {"", 7},        {"abc", 7},     {"-3", -3.0}, {"1e3", 1000.0},
  };
  for (const Case& c : cases) {
    const Json got = parse_float(c.value, Json(7));
    EXPECT_EQ(got, c.expected) << c.value;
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
  const Case cases[] = {
      {R"(<rect stroke="none" fill="#ff0000"/>)", "#ff0000", 0.25, ""},
      {R"(<rect stroke="none"/>)", "#000000", 0.25, ""},
      {R"(<rect stroke="red" style="stroke:blue"/>)", "red", 0.25, ""},
      {R"(<rect style="stroke : blue ; stroke-width: 2px;stroke-dasharray:4 2"/>)", "blue", 2.0,
       "4 2"},
      {R"(<rect stroke-width="0"/>)", "#000000", 0.25, ""},
      {R"x(<rect stroke="" style="stroke:url(#g)" stroke-width="3"/>)x", "url(#g)", 3.0, ""},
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
    EXPECT_EQ(paper["width"].is_number_integer(), c.width.is_number_integer()) << c.root;
  }
}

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

  EXPECT_EQ(e[0].dump(),
            R"({"id":"svg_00001","type":"circle","layer":"layer_01","cx":1.0,"cy":2.0,)"
            R"("r":3.0,"color":"#000000","fill":"none","lineWidth":0.25,"dasharray":"",)"
            R"("lineType":"solid"})");
  EXPECT_EQ(e[1]["points"], Json::parse("[[0.0,1.0],[2.0,3.0]]"));
  EXPECT_EQ(e[2]["type"], "rect");
  EXPECT_TRUE(e[2]["y"].is_number_integer());  // missing attribute: the default 0 as given
  EXPECT_FALSE(e[2].contains("rx"));
  EXPECT_EQ(e[3]["color"], "blue");
  EXPECT_EQ(e[4]["points"], Json::parse("[[1.0,1.0],[4.0,1.0],[4.0,4.0],[1.0,1.0]]"));
  EXPECT_EQ(e[5]["sourceType"], "svg_path_polyline");
  EXPECT_EQ(e[5]["color"], "green");
  EXPECT_EQ(e[5]["id"], "svg_00006");
  EXPECT_EQ(e[6].dump(), R"({"id":"svg_00007","type":"text","layer":"layer_01","x":3.0,"y":4.0,)"
                         R"("text":"AB","font":"Mono","size":7.0,"color":"#000000",)"
                         R"("lineType":"solid","dasharray":"","lineWidth":0.25})");
}

TEST(SvgImport, BadTextAndHostileDocuments) {
  // Undecodable bytes become U+FFFD instead of failing the import.
  const ImportResult bad_bytes = import_text(
      "<svg><text>a\xff"
      "b</text></svg>");
  EXPECT_EQ(bad_bytes.document["entities"][0]["text"],
            "a\xEF\xBF\xBD"
            "b");

  // A byte-order mark is skipped.
  EXPECT_EQ(import_text("\xEF\xBB\xBF<svg><circle r='1'/></svg>").document["entities"].size(), 1u);

  for (const char* broken : {"<svg><rect></svg>", "not xml", "", "<svg/><svg/>"})
    EXPECT_THROW(import_text(broken), std::runtime_error) << broken;

  // External entities are never resolved and entity definitions never expanded.
  const char* xxe = R"(<?xml version="1.0"?><!DOCTYPE svg [<!ENTITY x SYSTEM "file:///etc/passwd">
    <!ENTITY a "aaaaaaaaaa"><!ENTITY b "&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;">]>
    <svg><text>&x;&b;</text></svg>)";
  const ImportResult safe = import_text(xxe);
  const std::string text = safe.document["entities"][0]["text"];
  EXPECT_EQ(text.find("root:"), std::string::npos);
  EXPECT_LT(text.size(), 20u);

  // Numbers beyond double range make the element fail, not the document.
  const ImportResult huge = import_text(R"(<svg><circle r="1e999"/><circle r="2"/></svg>)");
  EXPECT_EQ(huge.summary, "SVG imported: 1 entities, paths as polylines: 0, skipped: 1");
  EXPECT_EQ(huge.document["entities"][0]["id"], "svg_00001");
}

TEST(SvgImport, DeeplyNestedElementsAreWalkedWithoutRecursion) {
  std::string svg = "<svg>";
  for (int i = 0; i < 100000; ++i) svg += "<g>";
  svg += "<line x2='1'/>";
  for (int i = 0; i < 100000; ++i) svg += "</g>";
  svg += "<line x2='2'/></svg>";
  const ImportResult result = import_text(svg);
  EXPECT_EQ(result.document["entities"].size(), 2u);
}

// ---- exact geometry -------------------------------------------------------------------------

ImportResult import_exact(const std::string& svg) {
  return import_svg_document(svg, "drawing.svg", SvgGeometry::exact);
}

// A drawing whose user unit is one millimetre, holding the given content.
std::string mm_svg(const std::string& content) {
  return R"x(<svg xmlns="http://www.w3.org/2000/svg" xmlns:xlink="http://www.w3.org/1999/xlink")x"
         R"x( width="100mm" height="100mm" viewBox="0 0 100 100">)x" +
         content + "</svg>";
}

Points points_of(const Json& entity) {
  Points points;
  if (entity.contains("points"))
    for (const Json& p : entity["points"])
      points.emplace_back(p[0].get<double>(), p[1].get<double>());
  return points;
}

void expect_points_near(const Points& got, const Points& expected, const std::string& what) {
  ASSERT_EQ(got.size(), expected.size()) << what;
  for (std::size_t i = 0; i < got.size(); ++i) {
    EXPECT_NEAR(got[i].first, expected[i].first, 1e-9) << what << " point " << i;
    EXPECT_NEAR(got[i].second, expected[i].second, 1e-9) << what << " point " << i;
  }
}

TEST(SvgExactImport, PaperIsTheRealSizeAndUserUnitsMapThroughTheViewBox) {
  struct Case {
    const char* root;            // the root element's attributes
    double width_mm, height_mm;  // expected paper
    SvgPoint user_point;         // a point in user units ...
    SvgPoint mm_point;           // ... and where it lands in millimetres
  };
  const double px = 25.4 / 96;
  const Case cases[] = {
      {R"x(width="210mm" height="297mm" viewBox="0 0 210 297")x", 210, 297, {10, 20}, {10, 20}},
      {R"x(width="48" height="48")x", 48 * px, 48 * px, {48, 24}, {48 * px, 24 * px}},
      {R"x(width="48px" height="48px" viewBox="0 0 480 480")x",
       48 * px,
       48 * px,
       {480, 0},
       {48 * px, 0}},
      {R"x(width="1in" height="2in")x", 25.4, 50.8, {96, 96}, {25.4, 25.4}},
      {R"x(width="72pt" height="6pc" viewBox="0 0 72 72")x", 25.4, 25.4, {72, 36}, {25.4, 12.7}},
      {R"x(width="10cm" height="5em")x", 100, 80 * px, {10, 0}, {10 * px, 0}},
      {R"x(viewBox="10 20 96 48")x", 25.4, 12.7, {10, 20}, {0, 0}},
      // Half of the view box's width; the height is the view box's, so the fit is centred.
      {R"x(width="50%" viewBox="0 0 96 96")x", 12.7, 25.4, {96, 96}, {12.7, 19.05}},
      {"", 297, 210, {96, 0}, {25.4, 0}},
      // preserveAspectRatio: centred fit (default), stretched, and sliced from the top left.
      {R"x(width="20mm" height="10mm" viewBox="0 0 10 10")x", 20, 10, {0, 0}, {5, 0}},
      {R"x(width="20mm" height="10mm" viewBox="0 0 10 10" preserveAspectRatio="none")x",
       20,
       10,
       {10, 10},
       {20, 10}},
      {R"x(width="20mm" height="10mm" viewBox="0 0 10 10" preserveAspectRatio="xMinYMin slice")x",
       20,
       10,
       {10, 10},
       {20, 20}},
      {R"x(width="20mm" height="10mm" viewBox="0 0 10 10" preserveAspectRatio="xMaxYMax meet")x",
       20,
       10,
       {0, 0},
       {10, 0}},
  };
  for (const Case& c : cases) {
    const std::string svg = std::string("<svg ") + c.root + "><line x1='" +
                            std::to_string(c.user_point.first) + "' y1='" +
                            std::to_string(c.user_point.second) + "'/></svg>";
    const ImportResult result = import_exact(svg);
    const Json& paper = result.document["paper"];
    EXPECT_NEAR(paper["width"].get<double>(), c.width_mm, 1e-9) << c.root;
    EXPECT_NEAR(paper["height"].get<double>(), c.height_mm, 1e-9) << c.root;
    EXPECT_EQ(paper["orientation"], c.width_mm >= c.height_mm ? "landscape" : "portrait") << c.root;
    ASSERT_EQ(result.document["entities"].size(), 1u) << c.root;
    expect_points_near({points_of(result.document["entities"][0])[0]}, {c.mm_point}, c.root);
  }
}

TEST(SvgExactImport, EveryTransformAndNestingIsApplied) {
  struct Case {
    const char* content;
    Points expected;  // the points of the single line or polyline produced
  };
  const Case cases[] = {
      {R"x(<line x2="10" transform="translate(5,6)"/>)x", {{5, 6}, {15, 6}}},
      {R"x(<line x2="10" transform="translate(5)"/>)x", {{5, 0}, {15, 0}}},
      {R"x(<line x2="10" y2="10" transform="scale(2,3)"/>)x", {{0, 0}, {20, 30}}},
      {R"x(<line x2="10" transform="rotate(90)"/>)x", {{0, 0}, {0, 10}}},
      {R"x(<line x2="10" transform="rotate(90 5 5)"/>)x", {{10, 0}, {10, 10}}},
      {R"x(<line y2="10" transform="skewX(45)"/>)x", {{0, 0}, {10, 10}}},
      {R"x(<line x2="10" transform="skewY(45)"/>)x", {{0, 0}, {10, 10}}},
      {R"x(<line x2="10" transform="matrix(1 2 3 4 5 6)"/>)x", {{5, 6}, {15, 26}}},
      // A list applies right to left; groups nest outside in.
      {R"x(<line x2="10" transform="translate(1,2) scale(2)"/>)x", {{1, 2}, {21, 2}}},
      {R"x(<line x2="10" transform="translate(1,2)scale(2,2)"/>)x", {{1, 2}, {21, 2}}},
      {R"x(<g transform="translate(10)"><g transform="scale(2)"><line x2="10"/></g></g>)x",
       {{10, 0}, {30, 0}}},
      // Nested svg: its place, size and view box.
      {R"x(<svg x="10" y="20" width="40" height="40" viewBox="0 0 4 4"><line x2="1" y2="1"/></svg>)x",
       {{10, 20}, {20, 30}}},
      // Units inside the drawing are converted to user units (96 to the inch), which the
      // view box then scales: here one user unit is one millimetre.
      {R"x(<line x1="1cm" x2="1in"/>)x", {{10 * 96 / 25.4, 0}, {96, 0}}},
      {R"x(<polyline points="0,0 10,0" transform="rotate(-90)"/>)x", {{0, 0}, {0, -10}}},
      // An unreadable transform list is ignored as a whole.
      {R"x(<line x2="10" transform="translate(5,6) wobble(3)"/>)x", {{0, 0}, {10, 0}}},
  };
  for (const Case& c : cases) {
    const ImportResult result = import_exact(mm_svg(c.content));
    ASSERT_EQ(result.document["entities"].size(), 1u) << c.content;
    expect_points_near(points_of(result.document["entities"][0]), c.expected, c.content);
  }
}

// Distance of p from the ellipse image of the circle or ellipse (cx, cy, rx, ry) under the
// linear map (a c; b d): the implicit form of the inverse-mapped point, minus one.
double ellipse_residual(SvgPoint p, double a, double b, double c, double d, double cx, double cy,
                        double rx, double ry) {
  const double det = a * d - b * c;
  const double x = (d * p.first - c * p.second) / det - cx;
  const double y = (-b * p.first + a * p.second) / det - cy;
  return (x * x) / (rx * rx) + (y * y) / (ry * ry) - 1;
}

TEST(SvgExactImport, ShapesStayShapesOnlyWhileTheirImageIsExact) {
  struct Case {
    const char* content;
    const char* type;
    Json fields;  // expected members (numbers compared within 1e-9)
  };
  const Case cases[] = {
      {R"x(<rect x="1" y="2" width="3" height="4" transform="scale(2)"/>)x",
       "rect",
       {{"x", 2}, {"y", 4}, {"width", 6}, {"height", 8}}},
      {R"x(<rect x="1" y="2" width="3" height="4" transform="scale(-1,1)"/>)x",
       "rect",
       {{"x", -4}, {"y", 2}, {"width", 3}, {"height", 4}}},
      {R"x(<rect x="1" y="2" width="3" height="4" transform="rotate(90)"/>)x",
       "rect",
       {{"x", -6}, {"y", 1}, {"width", 4}, {"height", 3}}},
      {R"x(<rect width="3" height="4" transform="rotate(30)"/>)x", "polyline", Json::object()},
      {R"x(<rect width="3" height="4" rx="1"/>)x", "polyline", Json::object()},
      {R"x(<circle cx="5" cy="6" r="2" transform="rotate(30) scale(3)"/>)x", "circle", {{"r", 6}}},
      {R"x(<circle cx="5" cy="6" r="2" transform="scale(2,1)"/>)x",
       "ellipse",
       {{"cx", 10}, {"cy", 6}, {"rx", 4}, {"ry", 2}}},
      {R"x(<ellipse cx="5" cy="6" rx="3" ry="1" transform="rotate(90)"/>)x",
       "ellipse",
       {{"cx", -6}, {"cy", 5}, {"rx", 1}, {"ry", 3}}},
      {R"x(<ellipse cx="5" cy="6" rx="3" ry="1" transform="rotate(30)"/>)x", "polyline",
       Json::object()},
      {R"x(<circle cx="5" cy="6" r="2" transform="skewX(30)"/>)x", "polyline", Json::object()},
      // Skewed by 90 degrees the ellipse is so vast that the pieces a 0.01 mm chord needs do
      // not fit in a number: the coarsest outline.
      {R"x(<ellipse cx="5" cy="5" rx="3" ry="2" transform="rotate(30) skewX(90)"/>)x", "polyline",
       Json::object()},
      {R"x(<circle cx="5" cy="6" r="0"/>)x", nullptr, Json::object()},
      {R"x(<rect width="0" height="4"/>)x", nullptr, Json::object()},
  };
  for (const Case& c : cases) {
    const Json entities = import_exact(mm_svg(c.content)).document["entities"];
    if (c.type == nullptr) {
      EXPECT_TRUE(entities.empty()) << c.content;
      continue;
    }
    ASSERT_EQ(entities.size(), 1u) << c.content;
    EXPECT_EQ(entities[0]["type"], c.type) << c.content;
    for (const auto& [key, value] : c.fields.items())
      EXPECT_NEAR(entities[0][key].get<double>(), value.get<double>(), 1e-9)
          << c.content << " " << key;
    if (std::string(c.type) == "polyline") {
      const Points points = points_of(entities[0]);
      ASSERT_GE(points.size(), 5u) << c.content;
      EXPECT_EQ(points.front(), points.back()) << c.content;  // closed
    }
  }

  // The rotated rectangle's corners, exactly.
  const double cs = std::cos(std::numbers::pi / 6), sn = std::sin(std::numbers::pi / 6);
  expect_points_near(
      points_of(import_exact(mm_svg(R"x(<rect width="3" height="4" transform="rotate(30)"/>)x"))
                    .document["entities"][0]),
      {{0, 0}, {3 * cs, 3 * sn}, {3 * cs - 4 * sn, 3 * sn + 4 * cs}, {-4 * sn, 4 * cs}, {0, 0}},
      "rotated rect");

  // A skewed circle: every vertex lies on the true image ellipse, and the chords stay within
  // the 0.01 mm tolerance (a chord's middle is no farther inside than that).
  const double skew = std::tan(std::numbers::pi / 6);
  const Points skewed =
      points_of(import_exact(mm_svg(R"x(<circle cx="5" cy="6" r="20" transform="skewX(30)"/>)x"))
                    .document["entities"][0]);
  for (std::size_t i = 0; i + 1 < skewed.size(); ++i) {
    EXPECT_NEAR(ellipse_residual(skewed[i], 1, 0, skew, 1, 5, 6, 20, 20), 0, 1e-9);
    const SvgPoint middle{(skewed[i].first + skewed[i + 1].first) / 2,
                          (skewed[i].second + skewed[i + 1].second) / 2};
    // Radial shortfall of the chord's middle, in millimetres along the longest axis at most.
    EXPECT_GT(ellipse_residual(middle, 1, 0, skew, 1, 5, 6, 20, 20), -2 * 0.011 / 20);
  }
}

// Radii by the rules of each shape: a percentage of r on the viewport's normalised diagonal
// (told apart only on a viewport that is not square), a lone rx or ry standing for both, and
// a rectangle's rounding clamped to half its sides.
TEST(SvgExactImport, RadiiFollowTheirRules) {
  struct Case {
    std::string document;
    const char* type;
    Json fields;      // expected members (within 1e-9)
    double area = 0;  // of a polyline outline (shoelace, within 0.2 mm²), when not 0
  };
  const auto wide = [](const char* content) {
    return std::string(R"x(<svg xmlns="http://www.w3.org/2000/svg" width="200mm" height="100mm")x"
                       R"x( viewBox="0 0 200 100">)x") +
           content + "</svg>";
  };
  const double diagonal = std::sqrt((200.0 * 200 + 100.0 * 100) / 2);
  const Case cases[] = {
      {wide(R"x(<circle cx="50" cy="50" r="10%"/>)x"), "circle", {{"r", diagonal / 10}}},
      {wide(R"x(<ellipse cx="50" cy="50" rx="10%" ry="10%"/>)x"),
       "ellipse",
       {{"rx", 20}, {"ry", 10}}},
      {mm_svg(R"x(<ellipse cx="5" cy="6" rx="3"/>)x"), "ellipse", {{"rx", 3}, {"ry", 3}}},
      {mm_svg(R"x(<ellipse cx="5" cy="6" ry="2"/>)x"), "ellipse", {{"rx", 2}, {"ry", 2}}},
      {mm_svg(R"x(<ellipse cx="5" cy="6" rx="3" ry="auto"/>)x"), "ellipse", {{"rx", 3}, {"ry", 3}}},
      // rx 8 clamps to 5 and ry (taking rx) to 2: the outline is the 10 × 4 ellipse.
      {mm_svg(R"x(<rect width="10" height="4" rx="8"/>)x"), "polyline", Json::object(),
       std::numbers::pi * 5 * 2},
      {mm_svg(R"x(<rect width="10" height="4" ry="1"/>)x"), "polyline", Json::object(),
       40 - (4 - std::numbers::pi)},
      {mm_svg(R"x(<rect width="4" height="10" rx="3" ry="9"/>)x"), "polyline", Json::object(),
       std::numbers::pi * 2 * 5},
  };
  for (const Case& c : cases) {
    const Json entities = import_exact(c.document).document["entities"];
    ASSERT_EQ(entities.size(), 1u) << c.document;
    EXPECT_EQ(entities[0]["type"], c.type) << c.document;
    for (const auto& [key, value] : c.fields.items())
      EXPECT_NEAR(entities[0][key].get<double>(), value.get<double>(), 1e-9)
          << c.document << " " << key;
    if (c.area > 0) {
      const Points points = points_of(entities[0]);
      double twice = 0;
      for (std::size_t i = 0; i + 1 < points.size(); ++i)
        twice += points[i].first * points[i + 1].second - points[i + 1].first * points[i].second;
      EXPECT_NEAR(std::abs(twice) / 2, c.area, 0.2) << c.document;
    }
  }
}

TEST(SvgExactImport, PathsKeepSubpathsApartAndFollowArcs) {
  const Json entities =
      import_exact(
          mm_svg(
              R"x(<path d="M0 0 L10 0 L10 10 Z M20 0 A10 10 0 0 1 40 0 M50 50" transform="translate(1)"/>)x"))
          .document["entities"];
  ASSERT_EQ(entities.size(), 2u);
  expect_points_near(points_of(entities[0]), {{1, 0}, {11, 0}, {11, 10}, {1, 0}}, "triangle");
  EXPECT_EQ(entities[0]["sourceType"], "svg_path_polyline");
  // The half circle from (21, 0) to (41, 0) about (31, 0), swept through positive y... in
  // SVG's downward y with sweep 1 it runs through (31, -10).
  const Points arc = points_of(entities[1]);
  ASSERT_GT(arc.size(), 20u);
  EXPECT_NEAR(arc.front().first, 21, 1e-9);
  EXPECT_NEAR(arc.back().first, 41, 1e-9);
  double lowest = 0;
  for (const SvgPoint& p : arc) {
    EXPECT_NEAR(std::hypot(p.first - 31, p.second), 10, 0.01);
    lowest = std::min(lowest, p.second);
  }
  EXPECT_NEAR(lowest, -10, 0.01);

  // Compact arc flags ("0110" is large 0, sweep 1, then 10) and curves that end exactly.
  const Json compact =
      import_exact(mm_svg(R"x(<path d="M0 0a5 5 0 0110 0c0 5 10 5 10 0"/>)x")).document["entities"];
  ASSERT_EQ(compact.size(), 1u);
  const Points pts = points_of(compact[0]);
  EXPECT_EQ(pts.back(), SvgPoint(20, 0));
  EXPECT_EQ(import_exact(mm_svg(R"x(<path d="M5 5"/>)x")).summary,
            "SVG imported: 0 entities, paths as polylines: 0, skipped: 1");
}

TEST(SvgExactImport, UseSymbolAndDefsAreInstancedNotCopied) {
  const ImportResult result = import_exact(mm_svg(R"x(
    <defs>
      <circle id="dot" cx="1" cy="1" r="1"/>
      <symbol id="tile" viewBox="0 0 10 10"><line x2="10"/></symbol>
    </defs>
    <symbol id="unused"><line x2="5"/></symbol>
    <use xlink:href="#dot" x="10" y="20"/>
    <use href="#dot" transform="scale(2)"/>
    <use href="#tile" x="50" width="20" height="20"/>
    <g id="loop"><use href="#loop"/></g>
    <use href="#missing"/>)x"));
  const Json& e = result.document["entities"];
  ASSERT_EQ(e.size(), 3u);
  EXPECT_EQ(e[0]["type"], "circle");
  EXPECT_NEAR(e[0]["cx"].get<double>(), 11, 1e-9);
  EXPECT_NEAR(e[0]["cy"].get<double>(), 21, 1e-9);
  EXPECT_NEAR(e[1]["cx"].get<double>(), 2, 1e-9);
  EXPECT_NEAR(e[1]["r"].get<double>(), 2, 1e-9);
  expect_points_near(points_of(e[2]), {{50, 0}, {70, 0}}, "symbol");
  EXPECT_EQ(result.summary, "SVG imported: 3 entities, paths as polylines: 0, skipped: 2");

  // A reuse bomb: ten levels of ten uses each would draw 10^10 lines.
  std::string bomb = R"x(<defs><line id="l0" x2="1"/>)x";
  for (int level = 1; level <= 10; ++level) {
    bomb += "<g id='l" + std::to_string(level) + "'>";
    for (int k = 0; k < 10; ++k) bomb += "<use href='#l" + std::to_string(level - 1) + "'/>";
    bomb += "</g>";
  }
  bomb += R"x(</defs><use href="#l10"/>)x";
  EXPECT_THROW(import_exact(mm_svg(bomb)), SvgImportTooLarge);
}

TEST(SvgExactImport, StylesCascadeFromSheetsParentsAndUses) {
  struct Case {
    const char* content;
    const char* color;
    double line_width_mm;
    const char* dash;
  };
  const char* sheet = R"x(<style>/* cut lines */ rect { stroke: green } .cut { stroke: red }
    #a { stroke: blue } rect.thin, .wide { stroke-width: 3 } g > rect { stroke: pink }
    @media print { rect { stroke: gray } }</style>)x";
  const Case cases[] = {
      {R"x(<rect width="1" height="1"/>)x", "green", 0.25, ""},
      {R"x(<rect class="x cut" width="1" height="1"/>)x", "red", 0.25, ""},
      {R"x(<rect class=" cut  cut " width="1" height="1"/>)x", "red", 0.25, ""},
      {R"x(<rect id="a" class="cut" width="1" height="1"/>)x", "blue", 0.25, ""},
      {R"x(<rect id="a" style="stroke:black" width="1" height="1"/>)x", "black", 0.25, ""},
      {R"x(<rect stroke="orange" width="1" height="1"/>)x", "green", 0.25, ""},
      {R"x(<rect class="thin" width="1" height="1" transform="scale(2)"/>)x", "green", 6, ""},
      {R"x(<g stroke="olive" stroke-width="0.5"><line x2="1"/></g>)x", "olive", 0.5, ""},
      {R"x(<g style="stroke:olive"><line stroke="inherit" x2="1"/></g>)x", "olive", 0.25, ""},
      {R"x(<g stroke-dasharray="2 1" transform="scale(3)"><line x2="1"/></g>)x", "#000000", 0.25,
       "6.0 3.0"},
      {R"x(<g fill="teal" stroke="none"><circle r="1"/></g>)x", "teal", 0.25, ""},
      {R"x(<defs><line id="u" x2="1"/></defs><use href="#u" stroke="navy"/>)x", "navy", 0.25, ""},
      // 1 mm in user space is 96/25.4 user units, each one millimetre here.
      {R"x(<line x2="1" stroke-width="1mm" stroke="red"/>)x", "red", 96 / 25.4, ""},
  };
  for (const Case& c : cases) {
    const Json entities = import_exact(mm_svg(std::string(sheet) + c.content)).document["entities"];
    ASSERT_EQ(entities.size(), 1u) << c.content;
    EXPECT_EQ(entities[0]["color"], c.color) << c.content;
    EXPECT_NEAR(entities[0]["lineWidth"].get<double>(), c.line_width_mm, 1e-9) << c.content;
    EXPECT_EQ(entities[0]["dasharray"], c.dash) << c.content;
    EXPECT_EQ(entities[0]["fill"], "none") << c.content;
  }

  // Hidden parts and what is never drawn (clip paths, markers, patterns, metadata).
  const Json hidden = import_exact(mm_svg(R"x(
    <g display="none"><line x2="1"/></g><g style="display:none"><rect width="1" height="1"/></g>
    <clipPath><rect width="1" height="1"/></clipPath><marker><path d="M0 0 L1 1"/></marker>
    <pattern><circle r="1"/></pattern><metadata><line x2="1"/></metadata>
    <text x="2" y="3" font-size="8" font-family="'DejaVu Sans', sans-serif" transform="scale(0.5)">
      Hi<tspan>!</tspan></text>)x"))
                          .document["entities"];
  ASSERT_EQ(hidden.size(), 1u);
  EXPECT_EQ(hidden[0].dump(), R"x({"id":"svg_00001","type":"text","layer":"layer_01","x":1.0,)x"
                              R"x("y":1.5,"text":"Hi!","font":"DejaVu Sans","size":4.0,)x"
                              R"x("color":"#000000","lineType":"solid","dasharray":"",)x"
                              R"x("lineWidth":0.25})x");
}

TEST(SvgImportBounds, FilesPastTheBoundAreRefusedInBothGeometries) {
  // 100,000 curves: 2.4 million points in user units, past the bound of 2 million.
  std::string curves = "<svg><path d='M0 0";
  for (int i = 0; i < 100000; ++i) curves += " c1 2 3 4 5 6";
  curves += "'/></svg>";
  try {
    import_text(curves);
    ADD_FAILURE() << "a path of 2.4 million points was imported";
  } catch (const SvgImportTooLarge& e) {
    EXPECT_EQ(std::string(e.what()), "the drawing exceeds the import limit of 2000000 points");
  }
  // Many small shapes count by entity.
  std::string lines = "<svg>";
  for (int i = 0; i < 200001; ++i) lines += "<line/>";
  lines += "</svg>";
  EXPECT_THROW(import_text(lines), SvgImportTooLarge);
  EXPECT_THROW(import_exact(lines), SvgImportTooLarge);
  // Huge radii can't ask for unbounded points: one curve's pieces are capped.
  EXPECT_EQ(import_exact(mm_svg(R"x(<path d="M0 0 C1e300 1e300 -1e300 1e300 0 0"/>)x"))
                .document["entities"]
                .size(),
            1u);
  // A quarter of the bound still imports.
  std::string fewer = "<svg><path d='M0 0";
  for (int i = 0; i < 20000; ++i) fewer += " c1 2 3 4 5 6";
  fewer += "'/></svg>";
  EXPECT_EQ(import_text(fewer).document["entities"][0]["points"].size(), 20000u * 24 + 1);
}

TEST(SvgExactImport, DeeplyNestedElementsAreWalkedWithoutRecursion) {
  std::string svg = "<svg>";
  for (int i = 0; i < 100000; ++i) svg += "<g transform='translate(0.001)'>";
  svg += "<line x2='1'/>";
  for (int i = 0; i < 100000; ++i) svg += "</g>";
  svg += "</svg>";
  const Json entities = import_exact(svg).document["entities"];
  ASSERT_EQ(entities.size(), 1u);
  EXPECT_NEAR(entities[0]["points"][0][0].get<double>(), 100 * 25.4 / 96, 1e-6);
}

}  // namespace
}  // namespace quorlin::backend
