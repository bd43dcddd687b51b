// The SVG export's laser profile: hatches cut to their outline, closed outlines ended by Z,
// Inkscape layer groups; and paint references the file does not hold.
#include "backend/output/export_geometry.h"
#include "backend/svg/svg_export.h"

#include <gtest/gtest.h>

#include <cmath>
#include <regex>
#include <string>
#include <vector>

namespace quorlin::backend {
namespace {

// Checks what build_svg writes under the laser profile, in places beside the standard output for
// the same document, so that a difference can be put down to the profile. A test passes a small
// JSON document to laser_svg, then searches the text for exact elements or, for hatches, reads the
// coordinates back through lines_of and measures them. The searched strings fix attribute order
// and number format as well as geometry, so a change in how the writer spells an element fails
// here too.
Json J(const std::string& text) { return Json::parse(text); }

std::string laser_svg(const std::string& doc) {
  return build_svg(J(doc), SvgExportOptions{TextAs::text, SvgProfile::laser});
}

struct Line {
  double x1, y1, x2, y2;
};

// Matches only line elements whose x1, y1, x2 and y2 come first and in that order; with another
// order the list would come back empty and the piece counts would fail.
std::vector<Line> lines_of(const std::string& svg) {
  std::vector<Line> out;
  // The raw string needs its x delimiter because the pattern contains a parenthesis followed by a
  // quote, which would end a plain raw string early.
  const std::regex line(R"x(<line x1="([^"]+)" y1="([^"]+)" x2="([^"]+)" y2="([^"]+)")x");
  for (auto it = std::sregex_iterator(svg.begin(), svg.end(), line); it != std::sregex_iterator();
       ++it)
    out.push_back(
        {std::stod((*it)[1]), std::stod((*it)[2]), std::stod((*it)[3]), std::stod((*it)[4])});
  return out;
}

TEST(SvgExportLaser, HatchLinesAreCutToTheirOutline) {
  struct Case {
    const char* points;
    double angle, spacing;
    std::size_t lines;  // pieces inside
    double length_mm;   // their total length
  };
  // In the U, three hatch lines lie below y = 7 and are cut into two 3 mm arms each, while two lie
  // above and run the full 10 mm: 6 + 2 = 8 pieces, 18 + 20 = 38 mm.
  const Case cases[] = {
      // A 10 mm square, horizontal lines 2 mm apart: each piece spans the square.
      {"[[0,0],[10,0],[10,10],[0,10]]", 0, 2, 5, 50},
      // The same square at 90 degrees.
      {"[[0,0],[10,0],[10,10],[0,10]]", 90, 2, 5, 50},
      // A U shape cuts each horizontal line through its arms in two.
      {"[[0,0],[3,0],[3,7],[7,7],[7,0],[10,0],[10,10],[0,10]]", 0, 2, 8, 3 * 6 + 10 * 2 - 0},
  };
  for (const Case& c : cases) {
    const std::string doc = std::string(R"({"entities":[{"type":"hatch","points":)") + c.points +
                            R"(,"hatchAngle":)" + std::to_string(c.angle) + R"(,"hatchSpacing":)" +
                            std::to_string(c.spacing) + "}]}";
    const std::string svg = laser_svg(doc);
    // The word must be absent from the whole file, so the lines have to be shortened themselves
    // and not merely hidden by a clip path.
    EXPECT_EQ(svg.find("clip"), std::string::npos) << svg;
    const std::vector<Line> lines = lines_of(svg);
    double length = 0;
    for (const Line& l : lines) {
      length += std::hypot(l.x2 - l.x1, l.y2 - l.y1);
      // Pieces run the way their hatch line does (+x at 0 degrees, +y at 90).
      EXPECT_GT(c.angle == 0 ? l.x2 - l.x1 : l.y2 - l.y1, 0) << c.points;
      // The tolerance lets an end computed on the outline miss it by rounding; a line left at its
      // uncut length would overshoot by far more.
      for (const double v : {l.x1, l.y1, l.x2, l.y2}) {
        EXPECT_GE(v, -1e-6) << c.points;
        EXPECT_LE(v, 10 + 1e-6) << c.points;
      }
    }
    // The same lines as the clip path shows, measured from the unclipped ones.
    double visible = 0;
    // Each uncut line is reduced to its fixed coordinate, y at 0 degrees and x at 90, and counts
    // 10 mm if that lies strictly inside the square.
    for (const Segment& s : hatch_line_segments(J(c.points), c.angle, c.spacing)) {
      const double at = c.angle == 0 ? s.a.y : s.a.x;
      if (at > 0 && at < 10) visible += 10;
    }
    EXPECT_EQ(lines.size(), c.lines) << c.points;
    EXPECT_NEAR(length, c.length_mm, 1e-5) << c.points;
    // Only the squares have five pieces. In the U the estimate would give 50 mm, since it ignores
    // the notch, against the true 38.
    if (c.lines == 5) EXPECT_NEAR(length, visible, 1e-5) << c.points;
  }
  // Without the profile the hatch keeps its clip path.
  const std::string standard = build_svg(
      J(R"({"entities":[{"type":"hatch","points":[[0,0],[10,0],[10,10]],"hatchSpacing":3}]})"));
  EXPECT_NE(standard.find("clip-path=\"url(#clip_0)\""), std::string::npos);
}

// A polyline counts as closed by its flag or by a last point equal to the first. In the second
// case the repeated point stays in the path and Z is still added.
TEST(SvgExportLaser, ClosedOutlinesEndInZ) {
  struct Case {
    const char* entity;
    const char* laser;     // body element with the profile
    const char* standard;  // and without
  };
  const Case cases[] = {
      {R"({"type":"polyline","points":[[0,0],[10,0],[10,10]],"closed":true})",
       R"(<path d="M0,0 L10,0 L10,10 Z" )", R"(<polyline points="0,0 10,0 10,10" )"},
      {R"({"type":"polyline","points":[[0,0],[10,0],[10,10],[0,0]]})",
       R"(<path d="M0,0 L10,0 L10,10 L0,0 Z" )", R"(<polyline points="0,0 10,0 10,10 0,0" )"},
      {R"({"type":"polyline","points":[[0,0],[10,0],[10,10]]})",
       R"(<polyline points="0,0 10,0 10,10" )", R"(<polyline points="0,0 10,0 10,10" )"},
      {R"({"type":"polyline","points":[[0,0],[10,0]],"closed":true})", R"(<path d="M0,0 L10,0 Z" )",
       R"(<polyline points="0,0 10,0" )"},
  };
  for (const Case& c : cases) {
    const std::string doc = std::string(R"({"entities":[)") + c.entity + "]}";
    // The searched text includes the quote that ends the points or path data, so a surplus point
    // or a missing Z can't slip through.
    EXPECT_NE(laser_svg(doc).find(c.laser), std::string::npos) << laser_svg(doc);
    EXPECT_NE(build_svg(J(doc)).find(c.standard), std::string::npos) << c.entity;
  }
}

// Listed layers come in the order of the layers array, not of the entities, so layer_01 precedes b
// although b is drawn first. Layers outside the list follow, labelled with their id, and an entity
// without a layer goes to "0". The empty and the hidden layer get no group.
TEST(SvgExportLaser, EachLayerThatDrawsIsAnInkscapeLayer) {
  const std::string svg = laser_svg(R"({"layers":[
      {"id":"layer_01","name":"外形線"},{"id":"empty","name":"Nothing"},
      {"id":"hidden","name":"Hidden","visible":false},{"id":"b","name":"Engrave <fine>"}],
    "entities":[
      {"type":"line","points":[[0,0],[1,1]],"layer":"b"},
      {"type":"line","points":[[0,0],[2,2]],"layer":"layer_01"},
      {"type":"line","points":[[0,0],[3,3]],"layer":"hidden"},
      {"type":"line","points":[[0,0],[4,4]],"layer":"stray"},
      {"type":"line","points":[[0,0],[5,5]]},
      {"type":"line","points":[[0,0],[6,6]],"layer":"b"}]})");
  // Without this namespace declaration the inkscape: prefix on the groups would be unbound and the
  // file would not be namespace-valid XML.
  EXPECT_NE(svg.find(R"(<svg xmlns="http://www.w3.org/2000/svg" )"
                     R"(xmlns:inkscape="http://www.inkscape.org/namespaces/inkscape" width=)"),
            std::string::npos);
  // The search begins at the svg tag because the XML declaration before it can also end in ">" and
  // a newline.
  const auto body_start = svg.find(">\n", svg.find("<svg ")) + 2;
  const std::string body = svg.substr(body_start, svg.rfind("\n</svg>") - body_start);
  const std::string style = R"( stroke="#000000" stroke-width="0.25" fill="none" />)";
  // The entities differ in their end point (n, n), so n identifies which one landed in which
  // group; b must hold 1 and then 6, their document order.
  const auto line = [&](int n) {
    const std::string v = std::to_string(n);
    return R"(<line x1="0" y1="0" x2=")" + v + R"(" y2=")" + v + "\"" + style;
  };
  EXPECT_EQ(body,
            R"(<g id="layer_01" inkscape:label="外形線" inkscape:groupmode="layer">)"
            "\n" +
                line(2) + "\n</g>\n" +
                R"(<g id="b" inkscape:label="Engrave &lt;fine&gt;" inkscape:groupmode="layer">)"
                "\n" +
                line(1) + "\n" + line(6) + "\n</g>\n" +
                R"(<g id="stray" inkscape:label="stray" inkscape:groupmode="layer">)"
                "\n" +
                line(4) + "\n</g>\n" +
                R"(<g id="0" inkscape:label="0" inkscape:groupmode="layer">)"
                "\n" +
                line(5) + "\n</g>");
}

// A colour written after the reference replaces it, as red does; with no fallback, or with none as
// the fallback, the result is black. Plain colours pass through unchanged.
TEST(SvgExport, PaintReferencesBecomeColoursTheFileDraws) {
  struct Case {
    const char* color;
    const char* written;
  };
  const Case cases[] = {
      {"url(#g)", "#000000"},
      {"url(#g) red", "red"},
      {" url(#g) none", "#000000"},
      {"#ff0000", "#ff0000"},
  };
  for (const Case& c : cases) {
    const std::string doc = std::string(R"({"entities":[{"type":"rect","width":1,"height":1,)") +
                            R"("color":")" + c.color + R"(","fill":")" + c.color + R"("},)" +
                            R"({"type":"text","text":"A","color":")" + c.color + R"("}]})";
    for (const SvgProfile profile : {SvgProfile::standard, SvgProfile::laser}) {
      const std::string svg = build_svg(J(doc), SvgExportOptions{TextAs::text, profile});
      // The document holds no hatch, so a clip path's own url( can't disturb this search, even
      // under the standard profile.
      EXPECT_EQ(svg.find("url("), std::string::npos) << svg;
      const std::string written = c.written;
      EXPECT_NE(svg.find("stroke=\"" + written + "\" stroke-width=\"0.25\" fill=\"" + written),
                std::string::npos)
          << svg;
      EXPECT_NE(svg.find("fill=\"" + written + "\"><tspan"), std::string::npos) << svg;
    }
  }
}

// A null member means the standard profile, while an unknown name throws instead of falling back.
// The match is case-sensitive, so "Laser" is refused, as is a number.
TEST(SvgExportLaser, TheProfileIsReadFromItsRequestMember) {
  EXPECT_EQ(parse_svg_profile(Json()), SvgProfile::standard);
  EXPECT_EQ(parse_svg_profile(Json("laser")), SvgProfile::laser);
  EXPECT_ANY_THROW(parse_svg_profile(Json("Laser")));
  EXPECT_ANY_THROW(parse_svg_profile(Json(1)));
}

}  // namespace
}  // namespace quorlin::backend
