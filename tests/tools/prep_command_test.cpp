/*
 * Runs the prep command of tresk on small DXF, SVG and .tresk drawings and checks what joining,
 * deduplication, ordering, kerf and curve handling leave behind. Tests write a drawing to a
 * scratch folder, run the command, then read the output or the JSON report and compare it with
 * numbers worked out by hand. DXF is mirrored in y on its way into a .tresk document, so turning
 * directions flip there, while DXF to DXF keeps its coordinates. Bad arguments exit with 2 and
 * unreadable input with 1, without an output file.
 */
#include "backend/dxf/dxf_import.h"
#include "common/file_io.h"
#include "common/json_text.h"
#include "tresk_runner.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

namespace quorlin::tools {
namespace {

namespace fs = std::filesystem;
using common::Json;
using testing::run_tresk;

// Deletes whatever an earlier call left, so a test that calls it once per case starts each case
// with an empty folder; files written for the previous case are gone by then. Process id and test
// name keep parallel runs and other tests out.
fs::path scratch() {
  fs::path dir = fs::temp_directory_path() /
                 ("quorlin_prep_command_test_" + std::to_string(::getpid())) /
                 ::testing::UnitTest::GetInstance()->current_test_info()->name();
  fs::remove_all(dir);
  fs::create_directories(dir);
  return dir;
}

Json line(const std::string& id, double x1, double y1, double x2, double y2) {
  return Json{{"id", id},
              {"type", "line"},
              {"layer", "layer_01"},
              {"color", "#000000"},
              {"points", Json::array({Json::array({x1, y1}), Json::array({x2, y2})})}};
}

// A square of four loose lines (gaps of 0.02 mm), its top edge drawn twice, a text.
Json loose_square_document() {
  Json doc = Json::object();
  doc["layers"] = Json::array({Json{{"id", "layer_01"}, {"name", "cut"}, {"visible", true}}});
  // Line a ends at (20, 10) where b starts at (20.02, 10), and d ends at (10, 10.02) where a
  // starts at (10, 10); the other two corners meet exactly. The text sits between the lines, so
  // that its place in the output can be checked.
  doc["entities"] = Json::array(
      {line("a", 10, 10, 20, 10), line("b", 20.02, 10, 20, 20),
       Json{{"id", "t"}, {"type", "text"}, {"x", 0}, {"y", 0}, {"text", "hi"}},
       line("c", 20, 20, 10, 20), line("d", 10, 20, 10, 10.02), line("e", 10, 10, 20, 10)});
  doc["custom"] = "kept";
  return doc;
}

TEST(PrepCommand, TreskToTreskJoinsDedupesOrdersAndReports) {
  fs::path dir = scratch();
  common::write_file_atomic(dir / "in.tresk", common::dump_json_file_text(loose_square_document()));
  // The join tolerance of 0.05 spans the 0.02 gaps. Line e lies exactly on a, so a dedupe
  // tolerance of 0.01 is enough to find it.
  auto r =
      run_tresk({"prep", (dir / "in.tresk").string(), "-o", (dir / "out.tresk").string(), "--join",
                 "0.05", "--dedupe", "0.01", "--order", "--report", (dir / "report.json").string()},
                dir);
  ASSERT_EQ(r.status, 0) << r.err;
  Json report = common::parse_json_text(common::read_file_bytes(dir / "report.json"));
  for (const char* key : {"joined", "closed", "open_paths", "duplicates_removed_mm", "kerf_mm",
                          "holes_vanished", "travel_mm_before", "travel_mm_after"})
    EXPECT_TRUE(report.contains(key)) << key;
  EXPECT_EQ(report["closed"], 1);
  EXPECT_EQ(report["open_paths"], 0);
  // The copy runs 10 mm; the square's edge it lies on moved by at most a gap.
  EXPECT_NEAR(report["duplicates_removed_mm"].get<double>(), 10.0, 0.02);
  Json out = common::parse_json_text(common::read_file_bytes(dir / "out.tresk"));
  EXPECT_EQ(out["custom"], "kept");
  ASSERT_EQ(out["entities"].size(), 2u);
  // Cut in order, the paths take the place of the first of them; the text stays after.
  EXPECT_EQ(out["entities"][1]["id"], "t");
  const Json& square = out["entities"][0];
  // The joined path takes over the id and layer of line a. Four corners plus the repeated first
  // one make its 5 points.
  EXPECT_EQ(square["id"], "a");
  EXPECT_EQ(square["type"], "polyline");
  EXPECT_EQ(square["layer"], "layer_01");
  EXPECT_EQ(square["points"].size(), 5u);
  EXPECT_EQ(square["points"].front(), square["points"].back());
}

TEST(PrepCommand, DxfInDxfOutKeepsCoordinates) {
  fs::path dir = scratch();
  // An L of two LINEs high above the origin (joined into one polyline), plus a CIRCLE.
  std::string dxf =
      "0\nSECTION\n2\nENTITIES\n"
      "0\nLINE\n8\n0\n10\n5.0\n20\n100.0\n11\n50.0\n21\n100.0\n"
      "0\nLINE\n8\n0\n10\n5.0\n20\n100.0\n11\n5.0\n21\n160.0\n"
      "0\nCIRCLE\n8\n0\n10\n30.0\n20\n130.0\n40\n4.0\n"
      "0\nENDSEC\n0\nEOF\n";
  common::write_file_atomic(dir / "in.dxf", dxf);
  // Both lines start at (5, 100), so joining them end to end means reversing one. The shared point
  // is exact, so a tolerance of 0.001 is enough.
  auto r = run_tresk(
      {"prep", (dir / "in.dxf").string(), "-o", (dir / "out.dxf").string(), "--join", "0.001"},
      dir);
  ASSERT_EQ(r.status, 0) << r.err;
  // Both files through the plain pair reader, which does not mirror.
  Json in = backend::import_dxf_document_minimal(dxf, "in.dxf").document;
  Json out =
      backend::import_dxf_document_minimal(common::read_file_bytes(dir / "out.dxf"), "out.dxf")
          .document;
  // A set drops order and repeats: the four line ends of the input and the three vertices of the
  // joined polyline reduce to the same three points. An entity without a points array adds
  // nothing.
  auto points_of = [](const Json& doc) {
    std::set<std::pair<double, double>> points;
    for (const Json& e : doc["entities"])
      for (const Json& p : e.value("points", Json::array()))
        points.insert({p[0].get<double>(), p[1].get<double>()});
    return points;
  };
  // The heights 100 and 160 are not symmetric about y = 0, so a mirror applied once and not undone
  // would show here.
  std::set<std::pair<double, double>> expected = {{5, 100}, {50, 100}, {5, 160}};
  EXPECT_EQ(points_of(in), expected);
  EXPECT_EQ(points_of(out), expected);
  std::size_t polylines = 0;
  for (const Json& e : out["entities"]) polylines += e["type"] == "polyline";
  EXPECT_EQ(polylines, 1u);
  bool circle_kept = false;
  for (const Json& e : out["entities"])
    if (e["type"] == "circle")
      circle_kept = e["cy"].get<double>() == 130.0 && e["r"].get<double>() == 4.0;
  EXPECT_TRUE(circle_kept);
}

// tresk prep reads DXF keeping arcs: the .tresk output holds the bulges and the fillet fields.
TEST(PrepCommand, DxfInKeepsArcsInTheTreskOutput) {
  fs::path dir = scratch();
  // A 30 x 8 obround slot (two half circles as bulges) and an R2 quarter ARC.
  std::string dxf =
      "0\nSECTION\n2\nENTITIES\n"
      "0\nLWPOLYLINE\n8\n0\n90\n4\n70\n1\n10\n4\n20\n0\n10\n26\n20\n0\n42\n1\n"
      "10\n26\n20\n8\n10\n4\n20\n8\n42\n1\n"
      "0\nARC\n8\n0\n10\n60\n20\n0\n40\n2\n50\n0\n51\n90\n"
      "0\nENDSEC\n0\nEOF\n";
  common::write_file_atomic(dir / "in.dxf", dxf);
  // No options are given, so the arcs must survive plain reading and writing. A bulge is the
  // tangent of a quarter of the arc's angle, tan(180 / 4 degrees) = 1 for a half circle. The
  // straight sides run from x = 4 to 26, and the radius of 4 at both ends makes the length 30.
  auto r = run_tresk({"prep", (dir / "in.dxf").string(), "-o", (dir / "out.tresk").string()}, dir);
  ASSERT_EQ(r.status, 0) << r.err;
  Json out = common::parse_json_text(common::read_file_bytes(dir / "out.tresk"));
  const Json* slot = nullptr;
  const Json* arc = nullptr;
  for (const Json& e : out["entities"]) {
    if (e.contains("bulges")) slot = &e;
    if (e.value("cornerKind", "") == "fillet") arc = &e;
  }
  ASSERT_NE(slot, nullptr) << out.dump();
  // Negated by the y mirror: the file's counter-clockwise half circles turn clockwise.
  std::vector<double> bulges;
  for (const Json& b : (*slot)["bulges"]) bulges.push_back(b.get<double>());
  std::sort(bulges.begin(), bulges.end());
  // After sorting, front() is the smallest bulge, so none may lie below -1; the count then demands
  // both half circles.
  EXPECT_EQ(bulges.front(), -1.0);
  EXPECT_EQ(std::count(bulges.begin(), bulges.end(), -1.0), 2);
  ASSERT_NE(arc, nullptr) << out.dump();
  EXPECT_EQ((*arc)["radius"], 2.0);
  // DXF arcs run counter-clockwise from start to end angle, and the y mirror reverses that just as
  // it negates the bulges.
  EXPECT_EQ((*arc)["ccw"], false);
}

TEST(PrepCommand, TreskToSvgWithKerfReportsVanishedHole) {
  fs::path dir = scratch();
  Json doc = Json::object();
  doc["entities"] = Json::array(
      {Json{{"id", "outer"}, {"type", "rect"}, {"x", 0}, {"y", 0}, {"width", 20}, {"height", 20}},
       Json{{"id", "pin"}, {"type", "circle"}, {"cx", 10}, {"cy", 10}, {"r", 0.05}}});
  common::write_file_atomic(dir / "in.tresk", common::dump_json_file_text(doc));
  // The kerf moves a contour by half its width, here 0.1: the outline outwards, the hole inwards.
  // The pin's radius of 0.05 is less than that, so nothing of the hole is left and the report
  // names it by its id.
  auto r = run_tresk({"prep", (dir / "in.tresk").string(), "-o", (dir / "out.svg").string(),
                      "--kerf", "0.2", "--report", (dir / "r.json").string()},
                     dir);
  ASSERT_EQ(r.status, 0) << r.err;
  Json report = common::parse_json_text(common::read_file_bytes(dir / "r.json"));
  EXPECT_EQ(report["holes_vanished"], 1);
  EXPECT_EQ(report["holes_vanished_sources"][0], "pin");
  std::string svg = common::read_file_bytes(dir / "out.svg");
  EXPECT_NE(svg.find("-0.1"), std::string::npos) << "the outline grew by half the kerf";
  EXPECT_EQ(svg.find("<circle"), std::string::npos);
}

// [min x, min y, max x, max y] of a polyline's points.
std::vector<double> bounds_of(const Json& polyline) {
  // Starts inside out, so the first point sets all four values; a polyline without points would
  // leave it that way. Only vertices are looked at, which is exact for straight sides but not for
  // bulges.
  std::vector<double> box = {1e300, 1e300, -1e300, -1e300};
  for (const Json& p : polyline["points"]) {
    box[0] = std::min(box[0], p[0].get<double>());
    box[1] = std::min(box[1], p[1].get<double>());
    box[2] = std::max(box[2], p[0].get<double>());
    box[3] = std::max(box[3], p[1].get<double>());
  }
  return box;
}

// The width serves as the height too, so with a square view box the scale is simply the width
// divided by the view box side.
std::string svg_file(const std::string& width, const std::string& view_box,
                     const std::string& body) {
  return "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" + width + "\" height=\"" + width +
         "\" viewBox=\"" + view_box + "\">" + body + "</svg>";
}

// An SVG is read in its real size, as the editor imports it, and the compound path a trace
// writes (an outline with its hole) stays two closed paths: no cut runs from one into the other.
TEST(PrepCommand, SvgIsReadInMillimetresAndEachSubpathStaysItsOwnClosedPath) {
  // One path element with two subpaths wound in opposite directions: a square of 160 units with a
  // square hole of 80.
  const std::string ring =
      "<path d=\"M20,20 L180,20 L180,180 L20,180 Z M60,60 L60,140 L140,140 L140,60 Z\" "
      "fill=\"#000000\" stroke=\"none\" fill-rule=\"evenodd\"/>";
  struct Case {
    std::string width;
    std::string view_box;
    double mm_per_unit;
  };
  // mm_per_unit is the width in mm over the view box side: 4in is 101.6 mm, and 101.6 / 200 =
  // 0.508. A bare 200 means CSS pixels at 96 to the inch, about 52.92 mm in all, or 25.4 / 96 per
  // unit.
  const std::vector<Case> cases = {
      {"100mm", "0 0 200 200", 0.5},     {"200mm", "0 0 200 200", 1.0},
      {"4in", "0 0 200 200", 0.508},     {"200mm", "0 0 400 400", 0.5},
      {"200", "0 0 200 200", 25.4 / 96},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.width + " wide, view box " + c.view_box);
    fs::path dir = scratch();
    common::write_file_atomic(dir / "in.svg", svg_file(c.width, c.view_box, ring));
    auto r = run_tresk({"prep", (dir / "in.svg").string(), "-o", (dir / "out.tresk").string(),
                        "--join", "0.01", "--order"},
                       dir);
    ASSERT_EQ(r.status, 0) << r.err;
    Json out = common::parse_json_text(common::read_file_bytes(dir / "out.tresk"));
    std::vector<std::vector<double>> boxes;
    for (const Json& e : out["entities"]) {
      ASSERT_EQ(e["type"], "polyline") << e.dump();
      EXPECT_TRUE(e.value("closed", false) || e["points"].front() == e["points"].back())
          << e.dump();
      boxes.push_back(bounds_of(e));
    }
    ASSERT_EQ(boxes.size(), 2u) << out.dump();
    // Cut order puts the hole first.
    const double s = c.mm_per_unit;
    // At 0.5 mm per unit the hole spans 30 to 70 and the outline 10 to 90. Had the subpaths been
    // run together, there would be one box instead of two.
    const std::vector<std::vector<double>> expected = {{60 * s, 60 * s, 140 * s, 140 * s},
                                                       {20 * s, 20 * s, 180 * s, 180 * s}};
    for (std::size_t i = 0; i < 2; ++i)
      for (std::size_t k = 0; k < 4; ++k) EXPECT_NEAR(boxes[i][k], expected[i][k], 1e-6) << i;
  }
}

// --curves arcs is the editor's laser-prep choice for arcs: the SVG's arcs are read as arcs and
// the kerf keeps them; without it the kerf turns them into chords.
TEST(PrepCommand, CurvesArcsKeepsTheArcsOfAnSvgThroughTheKerf) {
  // With 100mm over 100 units, one unit is 1 mm. The second path is a half disc of radius 10: an
  // arc from (10, 80) to (30, 80), closed by its straight diameter.
  const std::string body =
      "<circle cx=\"50\" cy=\"50\" r=\"10\"/>"
      "<path d=\"M10,80 A10,10 0 0 1 30,80 Z\"/>";
  struct Case {
    std::vector<std::string> flags;
    bool arcs_kept;
  };
  // Leaving the flag out has to give the same result as flatten.
  const std::vector<Case> cases = {
      {{}, false},
      {{"--curves", "flatten"}, false},
      {{"--curves", "arcs"}, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.flags.empty() ? "no --curves" : c.flags[1]);
    fs::path dir = scratch();
    common::write_file_atomic(dir / "in.svg", svg_file("100mm", "0 0 100 100", body));
    std::vector<std::string> args = {
        "prep", (dir / "in.svg").string(), "-o", (dir / "out.tresk").string(), "--kerf", "0.2"};
    args.insert(args.end(), c.flags.begin(), c.flags.end());
    auto r = run_tresk(args, dir);
    ASSERT_EQ(r.status, 0) << r.err;
    Json out = common::parse_json_text(common::read_file_bytes(dir / "out.tresk"));
    std::size_t circles = 0;
    std::size_t bulged = 0;
    for (const Json& e : out["entities"]) {
      if (e["type"] == "circle") {
        ++circles;
        // The circle is an outline, so it grows by half the kerf: 10 + 0.1.
        EXPECT_NEAR(e["r"].get<double>(), 10.1, 1e-9);
      }
      // Counts entities rather than arcs, so one non-zero bulge is enough and the loop stops
      // there. The single hit expected with arcs is the half disc, since the circle stays a
      // circle.
      for (const Json& b : e.value("bulges", Json::array())) {
        if (b.get<double>() != 0) {
          ++bulged;
          break;
        }
      }
    }
    EXPECT_EQ(circles, c.arcs_kept ? 1u : 0u) << out.dump();
    EXPECT_EQ(bulged, c.arcs_kept ? 1u : 0u) << out.dump();
  }
}

TEST(PrepCommand, ATreskFileStartingWithAByteOrderMarkIsRead) {
  fs::path dir = scratch();
  // The three bytes are the UTF-8 byte order mark, put in front of otherwise ordinary JSON text.
  common::write_file_atomic(dir / "in.tresk",
                            "\xEF\xBB\xBF" + common::dump_json_file_text(loose_square_document()));
  auto r =
      run_tresk({"prep", (dir / "in.tresk").string(), "-o", (dir / "out.tresk").string()}, dir);
  EXPECT_EQ(r.status, 0) << r.err;
  Json out = common::parse_json_text(common::read_file_bytes(dir / "out.tresk"));
  EXPECT_EQ(out["custom"], "kept");
}

TEST(PrepCommand, BadArgumentsExitTwoWithoutOutputAndUnreadableInputExitsOne) {
  fs::path dir = scratch();
  common::write_file_atomic(dir / "in.tresk", common::dump_json_file_text(loose_square_document()));
  std::string in = (dir / "in.tresk").string();
  std::string out = (dir / "out.tresk").string();
  struct Case {
    std::vector<std::string> args;
    int status;
    const char* message;
  };
  // The kerf of -1 is a valid number, so it passes parsing and fails on its range, where the
  // message names kerf_mm instead of the flag. The last case has a correct command line and only
  // its input is absent, hence status 1 and not 2.
  std::vector<Case> cases = {
      {{"prep", in}, 2, "no output file"},
      {{"prep", in, "-o", out, "--join"}, 2, "--join needs a value"},
      {{"prep", in, "-o", out, "--join", "abc"}, 2, "--join needs a number"},
      {{"prep", in, "-o", out, "--kerf", "-1"}, 2, "kerf_mm must be within"},
      {{"prep", in, "-o", out, "--fast"}, 2, "unknown option --fast"},
      {{"prep", in, "-o", out, "--curves"}, 2, "--curves needs a value"},
      {{"prep", in, "-o", out, "--curves", "splines"}, 2, "curves must be 'flatten' or 'arcs'"},
      {{"prep", in, "-o", (dir / "out.pdf").string()}, 2, "must end in .dxf, .svg or .tresk"},
      {{"prep", (dir / "missing.tresk").string(), "-o", out}, 1, "cannot read"},
  };
  for (const Case& c : cases) {
    auto r = run_tresk(c.args, dir);
    EXPECT_EQ(r.status, c.status) << c.message;
    EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
    EXPECT_FALSE(fs::exists(out)) << c.message;
    EXPECT_FALSE(fs::exists(dir / "out.pdf"));
  }
  common::write_file_atomic(dir / "broken.tresk", "{not json");
  auto r = run_tresk({"prep", (dir / "broken.tresk").string(), "-o", out}, dir);
  EXPECT_EQ(r.status, 1);
  EXPECT_FALSE(fs::exists(out));
  // A drawing that is JSON but no object is refused by name.
  common::write_file_atomic(dir / "list.tresk", "[1, 2]");
  r = run_tresk({"prep", (dir / "list.tresk").string(), "-o", out}, dir);
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("the document is not a JSON object"), std::string::npos) << r.err;
  EXPECT_FALSE(fs::exists(out));
  // Nesting far past the bound, after a string that ends in an escaped backslash, is refused
  // with a message instead of exhausting the stack.
  const int depth = 200000;
  // Were the closing quote of the note taken as escaped, the brackets would count as string text
  // and the depth would go unnoticed. The brackets balance, so the depth is the only thing wrong
  // with this text.
  common::write_file_atomic(
      dir / "deep.tresk",
      "{\"note\":\"\\\\\",\"entities\":" + std::string(depth, '[') + std::string(depth, ']') + "}");
  r = run_tresk({"prep", (dir / "deep.tresk").string(), "-o", out}, dir);
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("JSON nesting is deeper than 512 levels"), std::string::npos) << r.err;
  EXPECT_FALSE(fs::exists(out));
}

}  // namespace
}  // namespace quorlin::tools
