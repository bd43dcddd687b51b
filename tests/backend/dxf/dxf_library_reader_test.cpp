/*
 * Feeds DXF drawings, some from fixture files and some written inline as group code and value
 * lines, to the document-library reader and checks the JSON entities and the summary line that
 * come back. The test class owns an upload directory that it hands to the reader; read passes a
 * whole file and read_entities first wraps bare entity records into one. Arcs, ellipses and
 * splines arrive as polylines, so free helpers measure how far a known curve point lies from the
 * polyline, or take its bounding box, and the tests allow 0.25 units. The last test expects an
 * exception in place of a result, from the reader and from the general import call.
 */
#include "backend/dxf/dxf_library_reader.h"

#include "backend/dxf/dxf_import.h"

#include "common/file_io.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <numbers>
#include <sstream>

namespace quorlin::backend {
namespace {

namespace fs = std::filesystem;

// Returns the raw bytes, undecoded, because the reader has to work out the code page itself.
std::string fixture(const char* name) {
  return common::read_file_bytes(fs::path(QUORLIN_SOURCE_DIR) / "tests/backend/fixtures/import" /
                                 name);
}

// The directory is named after the running test, so different tests can run in parallel processes
// without sharing files; two runs of the same test at once would still collide.
class LibraryReaderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    uploads_ = fs::temp_directory_path() /
               (std::string("quorlin_dxf_library_") +
                ::testing::UnitTest::GetInstance()->current_test_info()->name());
    // A run that was killed leaves its directory behind, and an old stored copy could then satisfy
    // a check on the uploads.
    fs::remove_all(uploads_);
    fs::create_directories(uploads_);
  }
  void TearDown() override { fs::remove_all(uploads_); }

  ImportResult read(const std::string& bytes, const std::string& name = "drawing.dxf") {
    return import_dxf_document_library(bytes, name, uploads_);
  }
  // The ENTITIES section of a drawing whose other sections come before it.
  ImportResult read_entities(const std::string& entities, const std::string& before = "") {
    // The pieces are joined as they are, so entities and before must end in a newline; otherwise
    // the following 0 group would run into their last value.
    return read(before + "0\nSECTION\n2\nENTITIES\n" + entities + "0\nENDSEC\n0\nEOF\n");
  }

  fs::path uploads_;
};

// Returns the first match, or nullptr when there is none. The pointer refers into entities, so the
// document must outlive it. Entities without the key are passed over before the value is compared.
const Json* find_entity(const Json& entities, const std::string& key, const Json& value) {
  for (const Json& e : entities)
    if (e.contains(key) && e[key] == value) return &e;
  return nullptr;
}

// Takes the least distance over the segments, not just the vertices. With fewer than two points
// there is no segment and the result stays INFINITY, so an upper-bound check fails instead of
// passing on an empty curve.
double distance_to_polyline(double x, double y, const Json& points) {
  double best = INFINITY;
  for (std::size_t i = 0; i + 1 < points.size(); ++i) {
    const double ax = points[i][0], ay = points[i][1], bx = points[i + 1][0], by = points[i + 1][1];
    const double dx = bx - ax, dy = by - ay, len2 = dx * dx + dy * dy;
    // t is the foot of the perpendicular as a fraction of the segment, clamped to its ends. For
    // (3, 4) against (0, 0)-(2, 0), t = 6 / 4 = 1.5 becomes 1 and the distance is hypot(1, 4),
    // about 4.12. A zero-length segment uses t = 0, which avoids dividing by zero.
    const double t = len2 > 0 ? std::clamp(((x - ax) * dx + (y - ay) * dy) / len2, 0.0, 1.0) : 0.0;
    best = std::min(best, std::hypot(x - ax - t * dx, y - ay - t * dy));
  }
  return best;
}

TEST_F(LibraryReaderTest, DrawingFromAnotherProgram) {
  const std::string bytes = fixture("features_r2000.dxf");
  const ImportResult result = read(bytes, "dir/features.dxf");
  // The stored copy drops the directory from the given name, gains _import before the extension
  // and keeps the bytes unchanged.
  EXPECT_EQ(common::read_file_bytes(uploads_ / "features_import.dxf"), bytes);
  // The type counts add up to 17 and include what the inserts expand to. Taking off the 2 INSERT
  // records, which give no entity of their own, and the 1 skipped hatch leaves the 14 entities.
  // The 4 curves are the arc, the ellipse and the two splines.
  EXPECT_EQ(
      result.summary,
      "DXF imported: 14 entities, curves as polylines: 4, virtual entities: 4, skipped: 1, "
      "types: ARC:1, CIRCLE:2, ELLIPSE:1, HATCH:3, INSERT:2, LINE:4, MTEXT:1, SPLINE:2, TEXT:1");
  const Json& e = result.document["entities"];

  // The block (base point (1, 1)) placed at (100, 0), then rotated by 90 and scaled by 2.
  EXPECT_EQ(e[0]["points"], Json::parse("[[100.0,0.0],[110.0,0.0]]"));
  EXPECT_EQ(e[1]["cx"], 105.0);
  EXPECT_EQ(e[1]["r"], 2.0);
  // The block's line is 10 long, so at scale 2 and turned by 90 degrees it runs 20 upwards and
  // ends at y = 120. Its x comes from a computed cosine that need not be exactly zero, hence the
  // tolerance.
  EXPECT_NEAR(e[2]["points"][1][0].get<double>(), 0.0, 1e-9);
  EXPECT_DOUBLE_EQ(e[2]["points"][1][1].get<double>(), 120.0);
  EXPECT_DOUBLE_EQ(e[3]["cx"].get<double>(), -10.0);
  EXPECT_DOUBLE_EQ(e[3]["cy"].get<double>(), 110.0);
  EXPECT_EQ(e[3]["r"], 4.0);
  EXPECT_EQ(e[0]["sourceLayer"], "WALL");
  EXPECT_EQ(e[0]["color"], "#00a000");

  // BYLAYER takes the layer's linetype; "ByLayer" is a linetype name of its own.
  EXPECT_EQ(e[4]["lineType"], "center1");
  EXPECT_EQ(e[4]["dasharray"], "16 4 3 4");
  EXPECT_EQ(e[4]["sourceLinetype"], "CENTER2");
  EXPECT_EQ(e[5]["lineType"], "solid");
  EXPECT_EQ(e[5]["sourceLinetype"], "BYLAYER");

  // The B-spline against points that ezdxf computes on the same curve.
  const Json* spline = nullptr;
  // The file holds two splines; the point count picks the finely sampled one. If several matched,
  // the last would win.
  for (const Json& entity : e)
    if (entity.value("sourceType", "") == "dxf_spline_polyline" && entity["points"].size() > 8)
      spline = &entity;
  ASSERT_NE(spline, nullptr);
  EXPECT_EQ((*spline)["points"].front(), Json::parse("[0.0,0.0]"));
  EXPECT_EQ((*spline)["points"].back(), Json::parse("[80.0,0.0]"));
  const double reference[][2] = {{3.2812, 22.9688}, {11.25, 33.75},     {21.0938, 35.1562},
                                 {30.0, 30.0},      {36.4062, 21.0938}, {43.75, 11.25},
                                 {56.7188, 3.2812}};
  // The extra 1e-3 covers the reference points being rounded to four decimals.
  for (const auto& p : reference)
    EXPECT_LE(distance_to_polyline(p[0], p[1], (*spline)["points"]), 0.25 + 1e-3) << p[0];

  const Json* ellipse = find_entity(e, "sourceType", "dxf_ellipse_polyline");
  ASSERT_NE(ellipse, nullptr);
  // The vertices must lie on the ellipse itself, with centre (50, 50) and half axes 20 and 10, so
  // the bound is much tighter than the one for the chords between them.
  for (const Json& p : (*ellipse)["points"]) {
    const double u = (p[0].get<double>() - 50) / 20, v = (p[1].get<double>() - 50) / 10;
    EXPECT_NEAR(u * u + v * v, 1.0, 1e-9);
  }
  EXPECT_EQ((*ellipse)["points"].front(), (*ellipse)["points"].back());

  const Json* arc = find_entity(e, "sourceType", "dxf_arc_polyline");
  ASSERT_NE(arc, nullptr);
  EXPECT_EQ((*arc)["points"].front(), Json::parse("[10.0,0.0]"));

  // Hatches: four line edges close into five points; a polyline path; arcs only are skipped.
  std::vector<Json> hatches;
  for (const Json& entity : e)
    if (entity["type"] == "hatch") hatches.push_back(entity);
  ASSERT_EQ(hatches.size(), 2u);
  EXPECT_EQ(hatches[0]["points"],
            Json::parse("[[0.0,0.0],[40.0,0.0],[40.0,20.0],[0.0,20.0],[0.0,0.0]]"));
  EXPECT_EQ(hatches[0]["hatchAngle"], 45);
  EXPECT_EQ(hatches[0]["sourceType"], "dxf_hatch_boundary");
  EXPECT_EQ(hatches[1]["points"], Json::parse("[[0.0,0.0],[5.0,0.0],[5.0,5.0],[0.0,0.0]]"));

  const Json* mtext = find_entity(e, "text", "first\nsecond");
  ASSERT_NE(mtext, nullptr);
  EXPECT_EQ((*mtext)["size"], 2.5);
}

TEST_F(LibraryReaderTest, PaperSpaceOnlyWhenTheModelSpaceIsEmpty) {
  const ImportResult paper = read(fixture("paper_only.dxf"));
  ASSERT_EQ(paper.document["entities"].size(), 2u);
  EXPECT_EQ(paper.document["entities"][0]["sourceLayer"], "SHEET");

  // Group 67 with value 1 puts the circle in paper space, so the line alone is model space and the
  // circle must be left out.
  const ImportResult both =
      read_entities("0\nLINE\n10\n0\n20\n0\n11\n1\n21\n1\n0\nCIRCLE\n67\n1\n10\n0\n20\n0\n40\n3\n");
  ASSERT_EQ(both.document["entities"].size(), 1u);
  EXPECT_EQ(both.document["entities"][0]["type"], "line");
}

TEST_F(LibraryReaderTest, JapaneseCodePageNames) {
  // The expected names are Unicode literals, so both the layer table and the entity's layer
  // reference must be decoded from the drawing's code page.
  const ImportResult result = read(fixture("sjis_r12.dxf"));
  EXPECT_EQ(result.document["entities"][0]["sourceLayer"], "壁");
  EXPECT_EQ(result.document["layers"][0]["name"], "壁");
  EXPECT_EQ(result.document["entities"][0]["color"], "#ff0000");
}

TEST_F(LibraryReaderTest, TextHeightsPolylinesAndTypeList) {
  std::string entities =
      "0\nTEXT\n10\n1\n20\n2\n40\n0\n1\nflat\n"
      "0\nTEXT\n10\n1\n20\n2\n1\nunset\n"
      "0\nPOLYLINE\n66\n1\n70\n1\n0\nVERTEX\n10\n0\n20\n0\n0\nVERTEX\n10\n4\n20\n0\n"
      "0\nVERTEX\n10\n4\n20\n3\n0\nSEQEND\n"
      "0\nLWPOLYLINE\n90\n1\n10\n7\n20\n7\n"
      "0\nPOINT\n10\n3\n20\n4\n";
  // Adds 13 unknown types, XA to XM. With the one-point LWPOLYLINE, which gives no entity, they
  // make the 14 skipped records. The summary lists the first 12 type names in alphabetical order,
  // so XI to XM do not appear.
  for (char c = 'A'; c <= 'M'; ++c) entities += std::string("0\nX") + c + "\n";
  const ImportResult result = read_entities(entities);
  const Json& e = result.document["entities"];
  ASSERT_EQ(e.size(), 4u);
  // A height of zero and a missing height both fall back to 5.
  EXPECT_EQ(e[0]["size"], 5.0);
  EXPECT_EQ(e[1]["size"], 5.0);
  // Bit 1 of group 70 closes the polyline, so its first point is repeated at the end.
  EXPECT_EQ(e[2]["points"], Json::parse("[[0.0,0.0],[4.0,0.0],[4.0,3.0],[0.0,0.0]]"));
  EXPECT_EQ(e[3]["sourceType"], "dxf_point_cross");
  EXPECT_EQ(result.summary,
            "DXF imported: 4 entities, curves as polylines: 0, virtual entities: 0, skipped: 14, "
            "types: LWPOLYLINE:1, POINT:1, POLYLINE:1, TEXT:2, XA:1, XB:1, XC:1, XD:1, XE:1, XF:1, "
            "XG:1, XH:1");
}

// A text's height in a block grows with the insert's y scale (its x scale only widens it).
TEST_F(LibraryReaderTest, TextHeightInABlockFollowsTheYScale) {
  const std::string blocks =
      "0\nSECTION\n2\nBLOCKS\n"
      "0\nBLOCK\n2\nLABEL\n10\n0\n20\n0\n0\nTEXT\n10\n1\n20\n1\n40\n2.5\n1\nhi\n0\nENDBLK\n"
      "0\nENDSEC\n";
  struct Case {
    const char* scales;  // the insert's 41 and 42 groups
    double size;
  };
  // The two scales differ in each row, so using the x scale would show: the first row would give
  // 2.5 * 2 = 5 instead of 2.5 * 3 = 7.5.
  const Case cases[] = {
      {"41\n2\n42\n3\n", 7.5}, {"41\n4\n42\n1\n", 2.5}, {"41\n1\n42\n0.5\n", 1.25}};
  for (const Case& c : cases) {
    const ImportResult result =
        read_entities(std::string("0\nINSERT\n2\nLABEL\n10\n0\n20\n0\n") + c.scales, blocks);
    ASSERT_EQ(result.document["entities"].size(), 1u) << c.scales;
    EXPECT_DOUBLE_EQ(result.document["entities"][0]["size"].get<double>(), c.size) << c.scales;
  }
}

TEST_F(LibraryReaderTest, HostileBlockReferencesStayBounded) {
  const std::string blocks =
      "0\nSECTION\n2\nBLOCKS\n"
      "0\nBLOCK\n2\nSELF\n10\n0\n20\n0\n0\nLINE\n10\n0\n20\n0\n11\n1\n21\n0\n"
      "0\nINSERT\n2\nSELF\n10\n1\n20\n0\n0\nENDBLK\n"
      "0\nBLOCK\n2\nPAIR\n0\nLINE\n11\n1\n0\nLINE\n11\n2\n0\nENDBLK\n0\nENDSEC\n";
  // SELF inserts itself one unit to the right, so its fourth level draws the line from x = 3 to x
  // = 4. The PAIR array asks for 30000 * 30000 = 900 million copies, and MISSING names a block
  // that is not defined.
  const ImportResult result = read_entities(
      "0\nINSERT\n2\nSELF\n10\n0\n20\n0\n"
      "0\nINSERT\n2\nPAIR\n70\n30000\n71\n30000\n44\n1\n45\n1\n"
      "0\nINSERT\n2\nMISSING\n",
      blocks);
  // The self-reference is followed to depth four; deeper levels and the vast array are cut off.
  ASSERT_EQ(result.document["entities"].size(), 4u);
  EXPECT_EQ(result.document["entities"][3]["points"], Json::parse("[[3.0,0.0],[4.0,0.0]]"));
  EXPECT_NE(result.summary.find("virtual entities: 10, skipped: 4"), std::string::npos)
      << result.summary;
}

TEST(MtextPlainText, FormattingCodesAreRemoved) {
  // Codes such as \f, \H and \C take an argument that ends at the semicolon and vanishes with it,
  // while \L and \l stand alone. Plain braces only group and are dropped; escaped braces and
  // backslashes stay as text.
  const std::pair<const char*, const char*> cases[] = {
      {"first\\Psecond", "first\nsecond"},
      {"{\\fArial|b1;bold} and {\\H2.5x;big}", "bold and big"},
      {"\\C1;red\\~word", "red word"},
      {"a\\\\b\\{c\\}", "a\\b{c}"},
      {"\\S1^2;", "1/2"},
      {"\\U+58C1\\Lunder\\l", "壁under"},
      {"tab^Ihere", "tab\there"},
  };
  for (const auto& [raw, plain] : cases) EXPECT_EQ(mtext_plain_text(raw), plain) << raw;
}

// Starts inside out, so the first point sets all four sides. With no points it stays infinite and
// the extent checks fail.
struct Box {
  double x0 = INFINITY, y0 = INFINITY, x1 = -INFINITY, y1 = -INFINITY;
};

Box bounds(const Json& points) {
  Box box;
  for (const Json& p : points) {
    box.x0 = std::min(box.x0, p[0].get<double>());
    box.y0 = std::min(box.y0, p[1].get<double>());
    box.x1 = std::max(box.x1, p[0].get<double>());
    box.y1 = std::max(box.y1, p[1].get<double>());
  }
  return box;
}

// End angles a hair past a full turn (as CAD programs round them) still mean a full turn: the
// whole ellipse or circle comes in, not a sliver.
TEST_F(LibraryReaderTest, FullTurnsKeepTheirWholeExtent) {
  const double two_pi = 2 * std::numbers::pi;
  struct Case {
    const char* type;
    double end;
  };
  // 6.28318530718 is about 4e-13 above two pi. Reducing such an end angle by a full turn would
  // leave a tiny angle just above the start, and the curve would shrink to that sliver.
  const Case cases[] = {{"ELLIPSE", two_pi},
                        {"ELLIPSE", 6.28318530718},
                        {"ELLIPSE", two_pi + 1e-12},
                        {"ARC", 360},
                        {"ARC", 360.0000000001}};
  for (const Case& c : cases) {
    std::ostringstream body;
    // The default six digits would write 360.0000000001 as 360 and lose the very excess under
    // test; 17 digits carry a double through text unchanged.
    body.precision(17);
    if (std::string(c.type) == "ELLIPSE")
      body << "0\nELLIPSE\n10\n100\n20\n50\n30\n0\n11\n40\n21\n0\n31\n0\n40\n0.5\n41\n0\n42\n"
           << c.end << "\n";
    else
      body << "0\nARC\n10\n100\n20\n50\n30\n0\n40\n40\n50\n0\n51\n" << c.end << "\n";
    SCOPED_TRACE(body.str());
    const ImportResult result = read_entities(body.str());
    ASSERT_EQ(result.document["entities"].size(), 1u) << result.summary;
    const Box box = bounds(result.document["entities"][0]["points"]);
    // The ellipse has a half axis of 40 and a ratio of 0.5, so it reaches 20 up and down; the
    // circle reaches its radius of 40.
    const double half_height = std::string(c.type) == "ELLIPSE" ? 20 : 40;
    EXPECT_NEAR(box.x0, 60, 0.25);
    EXPECT_NEAR(box.x1, 140, 0.25);
    EXPECT_NEAR(box.y0, 50 - half_height, 0.25);
    EXPECT_NEAR(box.y1, 50 + half_height, 0.25);
  }
}

// A spline of thousands of knot spans is sampled to the tolerance over its whole length, and a
// spline given by fit points passes through every one of them, however many there are.
TEST_F(LibraryReaderTest, LargeSplinesFollowTheCurveToTheTolerance) {
  // Control points zigzag at x = i; at every inner knot of the uniform cubic the curve is at
  // (i, +-(-10 + 40 - 10) / 6), so the polyline must pass within the tolerance of those points.
  const int n = 6000;
  std::ostringstream body;
  body << "0\nSPLINE\n70\n8\n71\n3\n72\n" << n + 4 << "\n73\n" << n << "\n";
  // A cubic needs n + 4 knots. The clamp repeats the first and last values four times, giving 0 0
  // 0 0 1 2 ... 5996 and then 5997 four times, which pins the curve to its end control points.
  for (int k = 0; k < n + 4; ++k) body << "40\n" << std::clamp(k - 3, 0, n - 3) << "\n";
  for (int i = 0; i < n; ++i)
    body << "10\n" << i << "\n20\n" << (i % 2 == 0 ? 10 : -10) << "\n30\n0\n";
  const ImportResult zigzag = read_entities(body.str());
  ASSERT_EQ(zigzag.document["entities"].size(), 1u) << zigzag.summary;
  const Json& points = zigzag.document["entities"][0]["points"];
  // x grows along the curve, so the segments near x = i are found by bisection.
  std::vector<double> xs;
  for (const Json& p : points) xs.push_back(p[0].get<double>());
  // The bisection below is only valid on sorted values, so the test stops here if x ever steps
  // back.
  ASSERT_TRUE(std::is_sorted(xs.begin(), xs.end()));
  double worst = 0;
  // The repeated end knots make the spline non-uniform there, so the formula for the inner knots
  // is not applied near the ends.
  for (int i = 10; i < n - 10; ++i) {
    const double y = (i % 2 == 0 ? 10.0 : -10.0) * 2 / 6;
    const std::size_t at =
        static_cast<std::size_t>(std::lower_bound(xs.begin(), xs.end(), i) - xs.begin());
    // Six vertices around x = i are enough and spare a scan of the whole polyline for each knot. A
    // part of the polyline can only lie as far away or farther, so the shortcut cannot hide a
    // deviation. The test on at keeps the unsigned subtraction from wrapping.
    Json near = Json::array();
    for (std::size_t k = at > 3 ? at - 3 : 0; k < std::min(points.size(), at + 3); ++k)
      near.push_back(points[k]);
    worst = std::max(worst, distance_to_polyline(i, y, near));
  }
  EXPECT_LE(worst, 0.25 + 1e-9);

  // 3000 fit points on y = 10 sin(x / 5), 0.03 apart: 90 mm of curve.
  std::ostringstream fit;
  fit.precision(17);
  fit << "0\nSPLINE\n70\n8\n71\n3\n74\n3000\n";
  for (int i = 0; i < 3000; ++i)
    fit << "11\n" << i * 0.03 << "\n21\n" << 10 * std::sin(i * 0.03 / 5) << "\n31\n0\n";
  const ImportResult through = read_entities(fit.str());
  ASSERT_EQ(through.document["entities"].size(), 1u) << through.summary;
  const Json& curve = through.document["entities"][0]["points"];
  EXPECT_NEAR(curve.back()[0].get<double>(), 2999 * 0.03, 1e-9);
  double off = 0;
  // Checks the vertices against the sine; the loop below checks the other direction, that the
  // polyline passes near sampled fit points.
  for (const Json& p : curve)
    off = std::max(off, std::abs(p[1].get<double>() - 10 * std::sin(p[0].get<double>() / 5)));
  EXPECT_LE(off, 0.25);
  // Every 97th fit point is tried, about 2.9 units apart. If no two vertices lay within 2 units of
  // one, the distance would be INFINITY and the check would fail.
  for (int i = 0; i < 3000; i += 97) {
    Json near = Json::array();
    for (const Json& p : curve)
      if (std::abs(p[0].get<double>() - i * 0.03) < 2) near.push_back(p);
    EXPECT_LE(distance_to_polyline(i * 0.03, 10 * std::sin(i * 0.03 / 5), near), 0.25) << i;
  }
}

// Work and memory are bounded: a file whose curves would flatten to millions of points is
// refused with the reason, by the dispatcher too, instead of taking the service's memory.
TEST_F(LibraryReaderTest, ImportsPastTheBoundsAreRefused) {
  // A chord that strays 0.25 from a circle of radius 1e9 spans about sqrt(8 * 0.25 / 1e9) = 4.5e-5
  // radians, so one turn takes some 140,000 points. These ellipses are of that order, and 150 of
  // them reach into the millions.
  std::string ellipses;
  for (int i = 0; i < 150; ++i)
    ellipses += "0\nELLIPSE\n10\n0\n20\n0\n11\n1e9\n21\n0\n40\n0.5\n41\n0\n42\n6.283185307179586\n";
  const std::string text = "0\nSECTION\n2\nENTITIES\n" + ellipses + "0\nENDSEC\n0\nEOF\n";
  EXPECT_THROW(read(text), DxfTooLargeError);
  // The dispatcher must let the same exception type through: another type would escape this
  // handler and fail the test, and a normal return reaches ADD_FAILURE.
  try {
    import_dxf_bytes(text, "big.dxf");
    ADD_FAILURE() << "imported";
  } catch (const DxfTooLargeError& error) {
    EXPECT_NE(std::string(error.what()).find("too large to import"), std::string::npos);
  }
}

}  // namespace
}  // namespace quorlin::backend
