/*
 * Checks the text that build_svg produces from JSON documents: canvas size, the element for each
 * kind of entity, what is skipped and what makes the export fail. Most tests wrap one entity in a
 * document, strip the frame with body_of and compare the rest with an exact string, so number
 * spelling counts: 10 and 10.0 are different results. Hatch expectations also draw on
 * hatch_line_segments, and one test sends its document through prepare_output_document first. Arcs
 * are checked twice, as path text and by rebuilding the curve from its flags.
 */
#include "backend/svg/svg_export.h"

#include "backend/output/export_geometry.h"
#include "backend/output/output_prep.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <sstream>
#include <string>

namespace quorlin::backend {
namespace {

Json J(const std::string& text) { return Json::parse(text); }

// Its length serves as an offset: body_of and the canvas test start searching behind it, so that
// the newline inside it is not taken for the end of the svg tag.
const std::string kHead = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";

// The sizes are strings because their spelling is under test: a default width reads 297, one taken
// from the paper reads 297.0.
std::string svg_open(const std::string& w, const std::string& h) {
  return "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" + w + "mm\" height=\"" + h +
         "mm\" viewBox=\"0 0 " + w + " " + h + "\">\n";
}

// The body lines between the svg start tag and "</svg>".
std::string body_of(const std::string& svg) {
  // With an empty body, start lands on the newline that belongs to the closing tag, which is also
  // where end points, so the result is an empty string.
  auto start = svg.find('\n', kHead.size()) + 1;
  auto end = svg.rfind("\n</svg>\n");
  return svg.substr(start, end - start);
}

// Without a paper the defaults are written as integers. A numeric string is accepted, while
// heights of 4.5 and 0.00001 give way to the default 210.
TEST(BuildSvg, CanvasAndSkeleton) {
  struct Case {
    const char* doc;
    const char* w;
    const char* h;
  };
  // Content widens the canvas with a 5 mm margin, even from an invisible layer: the circle reaches
  // 400 + 10, so the width becomes 415. The rectangle ends at 292 by 205, which with the margin
  // just fits 297 by 210 and changes nothing.
  const Case cases[] = {
      {R"({})", "297", "210"},
      {R"({"paper":{"width":297,"height":210}})", "297.0", "210.0"},
      {R"({"paper":{"width":"100","height":4.5}})", "100.0", "210"},
      {R"({"paper":{"width":297,"height":210},"entities":[
          {"type":"circle","cx":400,"cy":100,"r":10,"layer":"h"}],
          "layers":[{"id":"h","visible":false}]})",
       "415.0", "210.0"},
      {R"({"entities":[{"type":"rect","x":0,"y":0,"width":292,"height":205}]})", "297", "210"},
      {R"({"paper":{"width":1e16,"height":0.00001}})", "1e+16", "210"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.doc);
    std::string svg = build_svg(J(c.doc));
    EXPECT_EQ(svg.substr(0, kHead.size()), kHead);
    EXPECT_EQ(svg.substr(kHead.size(), svg.find('\n', kHead.size()) + 1 - kHead.size()),
              svg_open(c.w, c.h));
  }
  // An empty document still gives a complete file, with a blank line where the body would be.
  EXPECT_EQ(build_svg(J("{}")), kHead + svg_open("297", "210") + "\n</svg>\n");
}

// Coordinates keep the spelling they have in the document, so 2 and 4.0 can stand side by side,
// whereas a line width is turned into a double and 1 becomes 1.0.
TEST(BuildSvg, ElementsAsHeld) {
  struct Case {
    const char* entity;
    const char* element;
  };
  // Points give up coordinates beyond the second, and a line given as points uses the first and
  // last of them, here skipping [5,5]. The rotated image turns about (10 + 40/2, 20 + 10/2) = (30,
  // 25), which takes the negative height by its magnitude. Each tspan repeats x so that later text
  // lines start at the same place.
  const Case cases[] = {
      {R"({"type":"rect","x":10,"y":20,"width":30.5,"height":40})",
       R"(<rect x="10" y="20" width="30.5" height="40" stroke="#000000" stroke-width="0.25" fill="none" />)"},
      {R"({"type":"rect"})",
       R"(<rect x="0" y="0" width="0" height="0" stroke="#000000" stroke-width="0.25" fill="none" />)"},
      {R"({"type":"circle","cx":1.0,"cy":2,"r":1e-05,"color":"red","lineWidth":1,"dasharray":"2 1"})",
       R"(<circle cx="1.0" cy="2" r="1e-05" stroke="red" stroke-width="1.0" fill="none" stroke-dasharray="2 1" />)"},
      {R"({"type":"ellipse","cx":1,"cy":2,"rx":3,"ry":4,"fill":"#fff","dasharray":null})",
       R"(<ellipse cx="1" cy="2" rx="3" ry="4" stroke="#000000" stroke-width="0.25" fill="#fff" />)"},
      {R"({"type":"polyline","points":[[0,0],[1.5,2,9]],"lineWidth":"0.5"})",
       R"(<polyline points="0,0 1.5,2" stroke="#000000" stroke-width="0.5" fill="none" />)"},
      {R"({"type":"line","start":[1,2],"end":[3,4]})",
       R"(<line x1="1" y1="2" x2="3" y2="4" stroke="#000000" stroke-width="0.25" fill="none" />)"},
      {R"({"type":"line","points":[[1,2],[5,5],[3,4.0]]})",
       R"(<line x1="1" y1="2" x2="3" y2="4.0" stroke="#000000" stroke-width="0.25" fill="none" />)"},
      {R"({"type":"image","href":"data:image/png;base64,AAA=","width":5})",
       R"(<image href="data:image/png;base64,AAA=" x="0" y="0" width="5" height="0" />)"},
      {R"({"type":"image","href":"p.png","x":10,"y":20,"width":40,"height":-10,"rotation":30})",
       R"x(<image href="p.png" x="10" y="20" width="40" height="-10" transform="rotate(30 30.0 25.0)" />)x"},
      {R"({"type":"image","href":"p.png","width":4,"height":2,"rotation":0})",
       R"(<image href="p.png" x="0" y="0" width="4" height="2" />)"},
      {R"({"type":"fillarea","points":[[0,0],[1,0],[1,1]],"fill":"#123456"})",
       R"(<polygon points="0,0 1,0 1,1" stroke="#000000" stroke-width="0.25" fill="#123456" fill-opacity="0.65" />)"},
      {R"({"type":"fillarea","points":[[0,0],[1,0],[1,1]],"fillColor":"#abc","fillOpacity":1})",
       R"(<polygon points="0,0 1,0 1,1" stroke="#000000" stroke-width="0.25" fill="#abc" fill-opacity="1" />)"},
      {R"({"type":"fillarea","points":[[0,0],[1,0],[1,1]]})",
       R"(<polygon points="0,0 1,0 1,1" stroke="#000000" stroke-width="0.25" fill="#dbeafe" fill-opacity="0.65" />)"},
      {R"({"type":"text","x":1,"y":2,"text":"a<b\ny","font":"M&S","color":"#f00"})",
       R"(<text x="1" y="2" font-size="5" font-family="M&amp;S" fill="#f00"><tspan x="1" dy="0">a&lt;b</tspan><tspan x="1" dy="1.2em">y</tspan></text>)"},
      {R"({"type":"text"})",
       R"(<text x="0" y="0" font-size="5" font-family="Arial" fill="#000000"><tspan x="0" dy="0"></tspan></text>)"},
      {R"({"type":"text","x":3,"text":"a\nb","align":"center"})",
       R"(<text x="3" y="0" font-size="5" font-family="Arial" fill="#000000" text-anchor="middle"><tspan x="3" dy="0">a</tspan><tspan x="3" dy="1.2em">b</tspan></text>)"},
      {R"({"type":"text","align":"right"})",
       R"(<text x="0" y="0" font-size="5" font-family="Arial" fill="#000000" text-anchor="end"><tspan x="0" dy="0"></tspan></text>)"},
      {R"({"type":"text","align":"left"})",
       R"(<text x="0" y="0" font-size="5" font-family="Arial" fill="#000000"><tspan x="0" dy="0"></tspan></text>)"},
      {R"({"type":"rect","x":1,"color":"a\"b&c"})",
       R"(<rect x="1" y="0" width="0" height="0" stroke="a&quot;b&amp;c" stroke-width="0.25" fill="none" />)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.entity);
    Json doc = Json::object();
    doc["entities"] = Json::array({J(c.entity)});
    EXPECT_EQ(body_of(build_svg(doc)), c.element);
  }
}

// These entities are left out without an error: too few points for their shape, an unknown or
// absent type, or a layer that is not printable. Values of the wrong type are another matter and
// throw, as MalformedDocumentsFail shows.
TEST(BuildSvg, SkippedEntitiesWriteNothing) {
  for (const char* entity :
       {R"({"type":"polyline","points":[[0,0]]})", R"({"type":"line","points":[[1,2]]})",
        R"({"type":"fillarea","points":[[0,0],[1,1]]})", R"({"type":"hatch","points":[]})",
        R"({"type":"spline","points":[[0,0],[1,1]]})", R"({"type":"rect","layer":"off"})",
        R"({"points":[[0,0],[1,1]]})"}) {
    SCOPED_TRACE(entity);
    // Every case gets the unprintable layer, but only the rectangle names it; the others are
    // dropped for reasons of their own.
    Json doc = J(R"({"layers":[{"id":"off","printable":false}]})");
    doc["entities"] = Json::array({J(entity)});
    EXPECT_EQ(body_of(build_svg(doc)), "");
  }
}

// A full-size range with no offset leaves the geometry where it was, yet preparing the document
// turns its numbers into doubles, so 10 is then written as 10.0.
TEST(BuildSvg, OutputRangeTurnsValuesIntoDoubles) {
  Json doc = J(R"({"entities":[{"type":"rect","x":10,"y":20,"width":30,"height":40}]})");
  // The cut at 45 characters ends just inside the stroke attribute; the prepared form needs 53,
  // two more for each of the four numbers.
  EXPECT_EQ(body_of(build_svg(doc)).substr(0, 45),
            R"(<rect x="10" y="20" width="30" height="40" st)");
  Json prepared = prepare_output_document(doc, J(R"({"x":0,"percent":100})"));
  EXPECT_EQ(body_of(build_svg(prepared)).substr(0, 53),
            R"(<rect x="10.0" y="20.0" width="30.0" height="40.0" st)");
}

// Only print output raises a 0.1 line to 0.2; laser output and a null kind keep the width as
// given.
TEST(BuildSvg, PrintOutputEnforcesMinimumStroke) {
  struct Case {
    const char* kind;
    const char* width;
  };
  // The kinds are JSON fragments with their own quotes, which lets null be passed as a real null
  // and not as a string.
  for (const Case& c :
       {Case{R"("print")", "0.2"}, Case{R"("laser")", "0.1"}, Case{"null", "0.1"}}) {
    SCOPED_TRACE(c.kind);
    Json doc = J(std::string(R"({"outputRange":{"outputKind":)") + c.kind +
                 R"(},"entities":[{"type":"circle","lineWidth":0.1}]})");
    EXPECT_NE(body_of(build_svg(doc)).find(std::string("stroke-width=\"") + c.width + "\""),
              std::string::npos);
  }
}

// A hatch becomes a clip path, its outline and then the hatch lines, which run far past the
// outline and rely on the clip path to be trimmed.
TEST(BuildSvg, HatchWritesClipOutlineAndLines) {
  Json doc = J(R"({"entities":[
    {"type":"rect","x":1},
    {"type":"hatch","points":[[0,0],[10,0],[10,10],[0,10]],"hatchAngle":0,"hatchSpacing":20,
     "color":"#00f"},
    {"type":"hatch","points":[[0,0],[10,0],[10,10]],"hatchSpacing":100}
  ]})");
  std::string body = body_of(build_svg(doc));
  // Angle 0: reach = 14.142... + 80, lines at d = -99.14..., then every 20.
  std::vector<Segment> lines = hatch_line_segments(doc["entities"][1]["points"], 0, 20);
  // The rows start at y = -94.14 and step by 20, so the tenth is at 85.86. Only the one at 5.86
  // crosses the square; the rest are written all the same.
  ASSERT_EQ(lines.size(), 10u);
  std::string expected =
      "<rect x=\"1\" y=\"0\" width=\"0\" height=\"0\" stroke=\"#000000\" stroke-width=\"0.25\" "
      "fill=\"none\" />\n"
      "<defs><clipPath id=\"clip_1\" clipPathUnits=\"userSpaceOnUse\"><polygon "
      "points=\"0,0 10,0 10,10 0,10\" /></clipPath></defs>\n"
      "<polygon points=\"0,0 10,0 10,10 0,10\" stroke=\"#00f\" stroke-width=\"0.25\" fill=\"none\" "
      "/>\n";
  EXPECT_EQ(body.substr(0, expected.size()), expected);
  // The line is centred on the square's middle, x = 5, and reaches 94.14 to either side, hence
  // -89.14 and 99.14. Its clip id is 1 because one element, the rectangle, comes before the hatch.
  EXPECT_NE(body.find("<line x1=\"-89.14213562373095\" y1=\"-94.14213562373095\" "
                      "x2=\"99.14213562373095\" y2=\"-94.14213562373095\" stroke=\"#00f\" "
                      "stroke-width=\"0.25\" clip-path=\"url(#clip_1)\" />"),
            std::string::npos);
  // The second hatch's id is the count of elements before it: rect, defs, outline, 10 lines.
  EXPECT_NE(body.find("<clipPath id=\"clip_13\""), std::string::npos);
}

// An angle that can't be read as a number stops the export; it is not replaced by a default, nor
// is the hatch skipped.
TEST(BuildSvg, HatchWithUnreadableAngleFails) {
  EXPECT_ANY_THROW(build_svg(J(R"({"entities":[{"type":"hatch","points":[[0,0],[1,0],[1,1]],
                                  "hatchAngle":"steep"}]})")));
}

// Missing points cost a dimension its lines but not its label: without d2 the linear one writes
// only text. The kind decides which points are read, so a linear dimension given center and edge
// also draws no line.
TEST(BuildSvg, Dimensions) {
  struct Case {
    const char* entity;
    std::size_t lines;
    const char* label;
  };
  // A textAngle of 0 still writes a rotate transform, while null or an absent angle writes none,
  // so zero and missing must be kept apart.
  const Case cases[] = {
      {R"({"type":"dimension","kind":"linear","p1":[0,0],"p2":[10,0],"d1":[0,5],"d2":[10,5],
          "tx":5,"ty":4,"text":"10","textAngle":0})",
       7,
       R"x(<text x="5" y="4" font-size="4" font-family="Arial" fill="#000000" text-anchor="middle" transform="rotate(0 5 4)">10</text>)x"},
      {R"({"type":"dimension","kind":"linear","p1":[0,0],"p2":[10,0],"d1":[0,5],"text":"a&b"})", 0,
       R"(<text x="0" y="0" font-size="4" font-family="Arial" fill="#000000" text-anchor="middle">a&amp;b</text>)"},
      {R"({"type":"dimension","center":[0,0],"edge":[3,4],"tx":1.5,"ty":2.0,"size":2.5,
          "textAngle":null,"text":"R5"})",
       3,
       R"(<text x="1.5" y="2.0" font-size="2.5" font-family="Arial" fill="#000000" text-anchor="middle">R5</text>)"},
      {R"({"type":"dimension","kind":"linear","center":[0,0],"edge":[3,4]})", 0,
       R"(<text x="0" y="0" font-size="4" font-family="Arial" fill="#000000" text-anchor="middle"></text>)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.entity);
    Json doc = Json::object();
    doc["entities"] = Json::array({J(c.entity)});
    std::string body = body_of(build_svg(doc));
    std::size_t n = 0;
    for (auto p = body.find("<line "); p != std::string::npos; p = body.find("<line ", p + 1)) ++n;
    EXPECT_EQ(n, c.lines);
    // The label is taken as the last line of the body, so this also checks that the text is
    // written after the lines.
    EXPECT_EQ(body.substr(body.rfind('\n') + 1), c.label);
  }
  // With no kind given, the first line runs from the centre to the edge point, and its coordinates
  // keep their integer spelling.
  Json radial = J(R"({"entities":[{"type":"dimension","center":[0,0],"edge":[3,4]}]})");
  std::string body = body_of(build_svg(radial));
  EXPECT_EQ(
      body.substr(0, body.find('\n')),
      R"(<line x1="0" y1="0" x2="3" y2="4" stroke="#000000" stroke-width="0.25" fill="none" />)");
}

// A container or coordinate of the wrong type must throw: a paper that is an array, entities that
// are an object, a bare number in place of a point, or text as a coordinate.
TEST(BuildSvg, MalformedDocumentsFail) {
  for (const char* doc : {R"({"paper":[1]})", R"({"entities":{"a":1}})",
                          R"({"entities":[{"type":"polyline","points":[[0,0],5]}]})",
                          R"({"entities":[{"type":"line","points":[[0,0],["x",1]]}]})",
                          R"({"entities":[{"type":"dimension","kind":"linear","p1":5,"p2":[1,1],
                              "d1":[0,0],"d2":[1,0]}]})"}) {
    SCOPED_TRACE(doc);
    EXPECT_ANY_THROW(build_svg(J(doc)));
  }
}

// The document holds no paper, layers or output range, so the defaults apply and the result
// depends on the entity alone.
std::string body_of_entity(const char* entity) {
  Json doc = Json::object();
  doc["entities"] = Json::array({J(entity)});
  return body_of(build_svg(doc));
}

// Polylines whose segments are arcs become paths: "L" for straight segments, "A" for arcs with
// the large-arc flag for turns past half a circle and the sweep flag for positive bulges.
TEST(BuildSvg, BulgedPolylinesArePaths) {
  struct Case {
    const char* entity;
    const char* element;
  };
  // It begins with the quote that closes the path data, so a command after the expected ones would
  // make the comparison fail.
  const std::string style = R"(" stroke="#000000" stroke-width="0.25" fill="none" />)";
  // The radius is chord * (1 + b * b) / (4 * |b|). For a chord of 10, a bulge of 1 gives 5, while
  // 0.5 and 2 both give 6.25: the same circle, the short way round and the long way, told apart by
  // the large-arc flag.
  const Case cases[] = {
      // half circles (radius 5) either way, neither flag "large"
      {R"({"type":"polyline","points":[[0,0],[10,0]],"bulges":[1]})", "M0,0 A5.0 5.0 0 0 1 10,0"},
      {R"({"type":"polyline","points":[[0,0],[10,0]],"bulges":[-1]})", "M0,0 A5.0 5.0 0 0 0 10,0"},
      // less than half a circle (radius 6.25)
      {R"({"type":"polyline","points":[[0,0],[10,0]],"bulges":[0.5]})",
       "M0,0 A6.25 6.25 0 0 1 10,0"},
      {R"({"type":"polyline","points":[[0,0],[10,0]],"bulges":[-0.5]})",
       "M0,0 A6.25 6.25 0 0 0 10,0"},
      // more than half a circle, on the same radius
      {R"({"type":"polyline","points":[[0,0],[10,0]],"bulges":[2]})", "M0,0 A6.25 6.25 0 1 1 10,0"},
      {R"({"type":"polyline","points":[[0,0],[10,0]],"bulges":[-2]})",
       "M0,0 A6.25 6.25 0 1 0 10,0"},
      // straight segments stay lines; points are written as held
      {R"({"type":"polyline","points":[[0,0],[10.0,0],[10,5.5]],"bulges":[0,1]})",
       "M0,0 L10.0,0 A2.75 2.75 0 0 1 10,5.5"},
      // a closed circle of two half circles; the closing arc drawn, then "Z"
      {R"({"type":"polyline","points":[[0,0],[10,0]],"bulges":[1,1],"closed":true})",
       "M0,0 A5.0 5.0 0 0 1 10,0 A5.0 5.0 0 0 1 0,0 Z"},
      // a closed outline whose closing segment is straight: "Z" draws it
      {R"({"type":"polyline","points":[[0,0],[10,0],[10,10]],"bulges":[-1],"closed":true})",
       "M0,0 A5.0 5.0 0 0 0 10,0 L10,10 Z"},
      // an outline closed by repeating its first point
      {R"({"type":"polyline","points":[[0,0],[10,0],[0,0]],"bulges":[1,1]})",
       "M0,0 A5.0 5.0 0 0 1 10,0 A5.0 5.0 0 0 1 0,0 Z"},
      // an open polyline ignores a spare element; the other kinds of element read as straight
      {R"({"type":"polyline","points":[[0,0],[10,0],[10,10]],"bulges":[1,"x",null,1]})",
       "M0,0 A5.0 5.0 0 0 1 10,0 L10,10"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.entity);
    EXPECT_EQ(body_of_entity(c.entity), "<path d=\"" + std::string(c.element) + style);
  }
}

// Without a bulged segment a polyline stays the polyline element it always was.
TEST(BuildSvg, PolylinesWithoutArcsStayPolylines) {
  const std::string element =
      R"(<polyline points="0,0 10,0 10,10" stroke="#000000" stroke-width="0.25" fill="none" />)";
  // In [0,0,1] the third bulge would belong to a closing segment, which an open polyline doesn't
  // have. Strings, null, true and a bulges member that is no array also leave the segments
  // straight.
  for (const char* extra : {"", R"(,"bulges":[])", R"(,"bulges":[0,0.0])", R"(,"bulges":[0,0,1])",
                            R"(,"bulges":["1",null,true])", R"(,"bulges":7)"}) {
    SCOPED_TRACE(extra);
    std::string entity =
        std::string(R"({"type":"polyline","points":[[0,0],[10,0],[10,10]])") + extra + "}";
    EXPECT_EQ(body_of_entity(entity.c_str()), element);
  }
}

// The arc an SVG renderer draws for "A" (the standard's endpoint to centre conversion), checked
// against the document's reading of the bulge: the arc's middle lies at m + b (dy, -dx) / 2.
TEST(BuildSvg, ArcCommandsDrawTheDocumentsArc) {
  // The chord (8, -6) is 10 long and slanted, so that swapped axes or a wrong sign would move the
  // arc's middle and be noticed.
  const double ax = 3, ay = 4, bx = 11, by = -2;
  // The values 0.999 and -1.001 lie on either side of a half circle, where the large-arc flag has
  // to change.
  for (double bulge : {0.3, -0.3, 1.0, -1.0, 0.999, -1.001, 2.5, -2.5, 7.0}) {
    SCOPED_TRACE(bulge);
    Json doc = J(R"({"entities":[{"type":"polyline","points":[[3,4],[11,-2]]}]})");
    doc["entities"][0]["bulges"] = Json::array({bulge});
    std::string body = body_of(build_svg(doc));
    std::string d = body.substr(body.find("d=\"") + 3);
    // For a bulge of 1 the data reads M3,4 A5.0 5.0 0 0 1 11,-2. Reading by whitespace gives the
    // move, the first radius with its A attached, the second radius, the rotation and both flags;
    // the end point is not read.
    std::istringstream in(d.substr(0, d.find('"')));
    std::string move, arc;
    double r1 = 0, r2 = 0, rotation = 0;
    int large = 0, sweep = 0;
    in >> move >> arc >> r2 >> rotation >> large >> sweep;
    r1 = std::stod(arc.substr(1));
    ASSERT_EQ(move, "M3,4");
    ASSERT_EQ(arc[0], 'A');
    EXPECT_EQ(r1, r2);
    // Centre from the endpoints, radius and flags.
    const double hx = (ax - bx) / 2, hy = (ay - by) / 2;
    const double h2 = hx * hx + hy * hy;
    // At a half circle the radius equals half the chord, and rounding could make the difference
    // slightly negative; without the clamp the root would be NaN.
    double k = std::sqrt(std::max(0.0, (r1 * r1 - h2) / h2));
    // Two circles of this radius pass through both ends. The sign of k picks the side of the
    // chord, and equal flags select the opposite centre to unequal ones.
    if (large == sweep) k = -k;
    const double cx = k * hy + (ax + bx) / 2, cy = -k * hx + (ay + by) / 2;
    const double t1 = std::atan2(ay - cy, ax - cx);
    double dt = std::atan2(by - cy, bx - cx) - t1;
    // atan2 gives angles within half a turn of zero, so their difference may run the wrong way
    // round; a full turn is added or taken off until its sign agrees with the sweep flag.
    if (sweep == 1 && dt < 0) dt += 2 * std::numbers::pi;
    if (sweep == 0 && dt > 0) dt -= 2 * std::numbers::pi;
    const double mx = cx + r1 * std::cos(t1 + dt / 2), my = cy + r1 * std::sin(t1 + dt / 2);
    // For a bulge of 1 the chord's middle is (7, 1) and the expected point is (7 - 6/2, 1 - 8/2) =
    // (4, -3), which lies 5 from that middle, as a half circle of radius 5 needs.
    EXPECT_NEAR(mx, (ax + bx) / 2 + bulge * (by - ay) / 2, 1e-9);
    EXPECT_NEAR(my, (ay + by) / 2 - bulge * (bx - ax) / 2, 1e-9);
  }
}

// The canvas grows to hold an arc that reaches past the polyline's points.
TEST(BuildSvg, CanvasHoldsArcs) {
  // The half circle bulges 10 beyond x = 300, so its edge at 310 plus the 5 mm margin gives 315.
  // From the points alone the width would be only 305. The height stays at the default, since 20 +
  // 5 is well below 210.
  std::string svg = build_svg(J(R"({"entities":[{"type":"polyline","points":[[300,0],[300,20]],
      "bulges":[1]}]})"));
  EXPECT_NE(svg.find(svg_open("315.0", "210")), std::string::npos) << svg;
}

}  // namespace
}  // namespace quorlin::backend
