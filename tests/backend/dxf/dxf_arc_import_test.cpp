// The DXF import keeping arcs: bulges of LWPOLYLINE and POLYLINE, ARCs as fillet polylines,
// both readers alike, under the y mirror, plane mirrors, block placements and units.
#include "backend/dxf/dxf_arcs.h"
#include "backend/dxf/dxf_import.h"
#include "backend/dxf/dxf_library_reader.h"
#include "backend/dxf/dxf_units.h"
#include "common/bulge.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <sstream>
#include <string>
#include <vector>

namespace quorlin::backend {
namespace {

using common::Vec2;

constexpr double kPi = std::numbers::pi;

// The tolerance stays at its default here. TheToleranceSetsHowFinelyArcsAreDrawn relies on that
// default being coarser than 0.001.
DxfImportOptions arcs() {
  DxfImportOptions options;
  options.keep_arcs = true;
  return options;
}

// Wraps bare entity records into a whole drawing. DXF text alternates lines of group codes and
// values, so a fragment passed in has to end with a newline, or the pairs after it shift by one
// line. BLOCKS goes ahead of ENTITIES and is left out when there are no blocks.
std::string drawing(const std::string& entities, const std::string& blocks = "") {
  std::string text;
  if (!blocks.empty()) text += "0\nSECTION\n2\nBLOCKS\n" + blocks + "0\nENDSEC\n";
  return text + "0\nSECTION\n2\nENTITIES\n" + entities + "0\nENDSEC\n0\nEOF\n";
}

// The bulge belongs to the segment that starts at this vertex: the tangent of a quarter of the
// arc's angle, positive for counter-clockwise. So 1 is a half circle and 0 a straight line. On the
// last vertex it counts only when the polyline is closed, for the segment back to the first.
struct Vertex {
  double x, y, bulge;
};

// Seventeen significant digits bring a double back from its text unchanged, which the exact
// comparisons of points and bulges need. std::to_string would cut it to six decimals.
std::string number(double v) {
  std::ostringstream out;
  out.precision(17);
  out << v;
  return out.str();
}

// The groups in extra go ahead of the vertices, for example an extrusion direction in 210, 220 and
// 230. A 1 in group 70 marks the polyline as closed.
std::string lwpolyline(const std::vector<Vertex>& vertices, bool closed,
                       const std::string& extra = "") {
  std::string text = "0\nLWPOLYLINE\n8\n0\n" + extra + "90\n" + std::to_string(vertices.size()) +
                     "\n70\n" + (closed ? "1" : "0") + "\n";
  for (const Vertex& v : vertices) {
    text += "10\n" + number(v.x) + "\n20\n" + number(v.y) + "\n";
    // A zero bulge is left out rather than written as 0, so the readers have to supply the missing
    // value themselves.
    if (v.bulge != 0) text += "42\n" + number(v.bulge) + "\n";
  }
  return text;
}

// The older form of a polyline: a header whose group 66 announces vertices, one VERTEX record per
// point and a SEQEND that ends the chain. The 10 and 20 in the header are a dummy point and must
// not turn up among the points read.
std::string polyline(const std::vector<Vertex>& vertices, bool closed) {
  std::string text =
      "0\nPOLYLINE\n8\n0\n66\n1\n10\n0\n20\n0\n70\n" + std::string(closed ? "1" : "0") + "\n";
  for (const Vertex& v : vertices) {
    text += "0\nVERTEX\n8\n0\n10\n" + number(v.x) + "\n20\n" + number(v.y) + "\n";
    if (v.bulge != 0) text += "42\n" + number(v.bulge) + "\n";
  }
  return text + "0\nSEQEND\n8\n0\n";
}

// Angles are in degrees and a DXF ARC runs counter-clockwise from a0 to a1, so 350 to 10 is a
// short arc of 20 degrees across zero, not one of 340.
std::string arc(double cx, double cy, double r, double a0, double a1,
                const std::string& extra = "") {
  return "0\nARC\n8\n0\n" + extra + "10\n" + number(cx) + "\n20\n" + number(cy) + "\n40\n" +
         number(r) + "\n50\n" + number(a0) + "\n51\n" + number(a1) + "\n";
}

std::vector<Vec2> points_of(const Json& entity) {
  std::vector<Vec2> points;
  for (const Json& p : entity["points"]) points.push_back({p[0].get<double>(), p[1].get<double>()});
  return points;
}

// Length along the polyline, arcs by their bulges.
double length_of(const Json& entity) {
  const std::vector<Vec2> points = points_of(entity);
  // One bulge is asked for per segment. The entity must have at least one point, because size() -
  // 1 is unsigned and would wrap round on an empty list.
  const std::vector<double> bulges = common::read_bulges(entity, points.size() - 1);
  double total = 0;
  for (std::size_t i = 0; i + 1 < points.size(); ++i)
    total += common::bulge_segment_length(points[i], points[i + 1], bulges[i]);
  return total;
}

// -------------------------------------------------------------------------------------------
// Polylines: the bulges each reader reads, before the y mirror, and the arcs' middle points.

struct BulgeCase {
  const char* name;
  std::string entity;
  std::vector<Vec2> points;    // in the file's coordinates
  std::vector<double> bulges;  // one per segment
  // Worked out in the file's coordinates. A mirror keeps lengths, so the tests before and after
  // the y mirror compare with the same number.
  double length;
};

std::vector<BulgeCase> bulge_cases() {
  // A bulge of 1 over a chord of 10 is a half circle of radius 5, hence a length of 5 pi.
  const double half_circle = kPi * 5;
  // A closed polyline is expected with its first point repeated at the end, which gives the last
  // vertex's bulge a segment of its own: two vertices with bulge 1 become three points and bulges
  // 1, 1. When the file already ends on its first vertex no point is added, and the bulge on that
  // last vertex is dropped.
  return {
      {"open LWPOLYLINE, a half circle then a line",
       lwpolyline({{0, 0, 1}, {10, 0, 0}, {10, 5, 0}}, false),
       {{0, 0}, {10, 0}, {10, 5}},
       {1, 0},
       half_circle + 5},
      {"negative bulges",
       lwpolyline({{0, 0, -0.5}, {10, 0, -1}, {10, 10, 0}}, false),
       {{0, 0}, {10, 0}, {10, 10}},
       {-0.5, -1, 0},
       common::bulge_segment_length({0, 0}, {10, 0}, -0.5) + half_circle},
      {"closed LWPOLYLINE: the last vertex's bulge closes it (a circle of two halves)",
       lwpolyline({{0, 0, 1}, {10, 0, 1}}, true),
       {{0, 0}, {10, 0}, {0, 0}},
       {1, 1},
       2 * half_circle},
      {"closed LWPOLYLINE, only the closing segment bulged (an obround's end)",
       lwpolyline({{0, 0, 0}, {20, 0, 0}, {20, 10, 0}, {0, 10, 0.5}}, true),
       {{0, 0}, {20, 0}, {20, 10}, {0, 10}, {0, 0}},
       {0, 0, 0, 0.5},
       50 + common::bulge_segment_length({0, 10}, {0, 0}, 0.5)},
      {"closed LWPOLYLINE ending on its first vertex: no zero-length closing arc",
       lwpolyline({{0, 0, 1}, {10, 0, 0}, {0, 0, 1}}, true),
       {{0, 0}, {10, 0}, {0, 0}},
       {1, 0},
       half_circle + 10},
      {"open POLYLINE with VERTEX bulges",
       polyline({{0, 0, 0}, {10, 0, -1}, {10, 10, 0}}, false),
       {{0, 0}, {10, 0}, {10, 10}},
       {0, -1},
       10 + half_circle},
      {"closed POLYLINE, the closing segment bulged",
       polyline({{0, 0, 0}, {10, 0, 0}, {10, 10, 0.25}}, true),
       {{0, 0}, {10, 0}, {10, 10}, {0, 0}},
       {0, 0, 0.25},
       20 + common::bulge_segment_length({10, 10}, {0, 0}, 0.25)},
  };
}

TEST(DxfArcImport, BothReadersReadBulgesPerSegment) {
  for (const BulgeCase& c : bulge_cases()) {
    SCOPED_TRACE(c.name);
    const std::string text = drawing(c.entity);
    const Json library = read_dxf_library(text, "b.dxf", arcs()).document["entities"];
    const Json pairs = import_dxf_document_minimal(text, "b.dxf", arcs()).document["entities"];
    ASSERT_EQ(library.size(), 1u);
    // The two results are compared as whole JSON values, so what is checked on the library
    // reader's entity below holds for the pair reader's as well.
    EXPECT_EQ(library, pairs);
    const Json& e = library[0];
    EXPECT_EQ(e["type"], "polyline");
    // Exact equality works because these two readers hand over the coordinates as written; the y
    // mirror is applied later, by import_dxf_bytes.
    ASSERT_EQ(points_of(e), c.points);
    std::vector<double> want = c.bulges;
    // Brings the list to one bulge per segment. The case of negative bulges lists three values for
    // two segments, the last being the end vertex's unused 0.
    want.resize(c.points.size() - 1, 0.0);
    EXPECT_EQ(e["bulges"].get<std::vector<double>>(), want);
    EXPECT_NEAR(length_of(e), c.length, 1e-9);
  }
}

// The y mirror negates every bulge, so that each arc's middle point is the mirror of the file's.
TEST(DxfArcImport, TheYMirrorNegatesBulgesAndKeepsEachArcWhereItWas) {
  for (const BulgeCase& c : bulge_cases()) {
    SCOPED_TRACE(c.name);
    const Json document = import_dxf_bytes(drawing(c.entity), "b.dxf", arcs()).document;
    const Json& e = document["entities"][0];
    const std::vector<Vec2> points = points_of(e);
    ASSERT_EQ(points.size(), c.points.size());
    // The mirror maps y to s - y; the first point tells s.
    const double s = points[0].y + c.points[0].y;
    const std::vector<double> bulges = common::read_bulges(e, points.size() - 1);
    for (std::size_t i = 0; i + 1 < points.size(); ++i) {
      const double file_bulge = i < c.bulges.size() ? c.bulges[i] : 0.0;
      // Negating a double loses nothing, so no tolerance is needed. A straight segment may come
      // out as -0.0, which compares equal to 0.0.
      EXPECT_EQ(bulges[i], -file_bulge) << "segment " << i;
      // The middle point shows which side of its chord an arc lies on, which end points and length
      // cannot. From (0, 0) to (10, 0) with bulge 1 it is (5, -5) in the file, so it has to land
      // at y = s + 5. With the sign left as it was, it would land at s - 5.
      const Vec2 want = common::bulge_midpoint(c.points[i], c.points[i + 1], file_bulge);
      const Vec2 got = common::bulge_midpoint(points[i], points[i + 1], bulges[i]);
      EXPECT_NEAR(got.x, want.x, 1e-9) << "segment " << i;
      EXPECT_NEAR(got.y, s - want.y, 1e-9) << "segment " << i;
    }
    EXPECT_NEAR(length_of(e), c.length, 1e-9);
  }
}

// A plane seen from below (extrusion 0, 0, -1) mirrors x: the bulges turn the other way.
TEST(DxfArcImport, APlaneSeenFromBelowNegatesBulges) {
  const std::string text =
      drawing(lwpolyline({{0, 0, 1}, {10, 0, 0}}, false, "210\n0\n220\n0\n230\n-1\n"));
  const Json library = read_dxf_library(text, "m.dxf", arcs()).document["entities"];
  EXPECT_EQ(library, import_dxf_document_minimal(text, "m.dxf", arcs()).document["entities"]);
  ASSERT_EQ(library.size(), 1u);
  EXPECT_EQ(points_of(library[0]), (std::vector<Vec2>{{0, 0}, {-10, 0}}));
  // The half circle runs through (5, -5) in the plane's own coordinates. With x negated it goes
  // from (0, 0) through (-5, -5) to (-10, 0), which is clockwise, hence -1.
  EXPECT_EQ(library[0]["bulges"], Json::array({-1.0}));
}

// Straight polylines and arcs without the option come in as they always have.
TEST(DxfArcImport, WithoutTheOptionBulgesAreStraightAndArcsChords) {
  // The arc has radius 2. One chord across its 90 degrees would stand off by 2(1 - cos 45°), about
  // 0.59, while two chords stand off by about 0.15, within the 0.25 allowed.
  const std::string text =
      drawing(lwpolyline({{0, 0, 1}, {10, 0, 1}}, true) +
              polyline({{0, 0, 0}, {10, 0, -1}, {10, 10, 0}}, false) + arc(0, 0, 2, 0, 90));
  // The second document has been through the y mirror and the first has not, so the loop checks
  // counts and missing keys, not positions.
  for (const Json& entities : {read_dxf_library(text, "a.dxf").document["entities"],
                               import_dxf_bytes(text, "a.dxf").document["entities"]}) {
    ASSERT_EQ(entities.size(), 3u);
    for (const Json& e : entities) {
      EXPECT_FALSE(e.contains("bulges")) << e.dump();
      EXPECT_FALSE(e.contains("cornerKind")) << e.dump();
    }
    // Two vertices of a closed polyline plus the repeated first point; the bulges are dropped and
    // add no points.
    EXPECT_EQ(entities[0]["points"].size(), 3u);
    // The arc in chords of the 0.25 sagitta: an R2 quarter is 2 chords.
    EXPECT_EQ(entities[2]["points"].size(), 3u);
  }
  const ImportResult pairs = import_dxf_document_minimal(text, "a.dxf");
  // The pair reader leaves POLYLINE out, and says so.
  EXPECT_EQ(pairs.document["entities"].size(), 2u);
  EXPECT_NE(pairs.summary.find("skipped: 1"), std::string::npos) << pairs.summary;
  EXPECT_EQ(pairs.summary.find("arcs kept"), std::string::npos) << pairs.summary;
  // A polyline without bulges is the same with the option as without it.
  const std::string straight = drawing(lwpolyline({{0, 0, 0}, {10, 0, 0}, {10, 10, 0}}, true));
  EXPECT_EQ(import_dxf_bytes(straight, "s.dxf", arcs()).document,
            import_dxf_bytes(straight, "s.dxf").document);
}

TEST(DxfArcImport, ThePairReaderReadsPolylinesWhenKeepingArcsAndCountsThem) {
  // Three entities: a polyline with one bulge, a POLYLINE whose flag 64 marks a polyface mesh, and
  // an ARC.
  const std::string text = drawing(polyline({{0, 0, 0}, {10, 0, -1}, {10, 10, 0}}, false) +
                                   "0\nPOLYLINE\n8\n0\n66\n1\n70\n64\n0\nVERTEX\n10\n0\n20\n0\n"
                                   "0\nVERTEX\n10\n1\n20\n0\n0\nSEQEND\n" +
                                   arc(0, 0, 2, 0, 90));
  const ImportResult pairs = import_dxf_document_minimal(text, "p.dxf", arcs());
  ASSERT_EQ(pairs.document["entities"].size(), 2u);
  // The polyface mesh is no chain of vertices: skipped.
  EXPECT_NE(pairs.summary.find("skipped: 1, arcs kept: 2"), std::string::npos) << pairs.summary;
  // The score follows the option just as the import does: the polyline and the arc count with it,
  // and only the arc without it.
  EXPECT_EQ(dxf_pair_reader_score(text, arcs()), 2);
  EXPECT_EQ(dxf_pair_reader_score(text), 1);
  const ImportResult library = read_dxf_library(text, "p.dxf", arcs());
  EXPECT_NE(library.summary.find("skipped: 0, arcs kept: 2"), std::string::npos) << library.summary;
}

// -------------------------------------------------------------------------------------------
// ARCs: fillet fields, points within 0.01 of the arc, both readers alike.

struct ArcCase {
  const char* name;
  std::string entity;
  DxfArcFields want;  // before the y mirror
};

// Measures how far the chords stand off the circle. The points are taken to lie on the circle,
// where the middle of a chord is the spot furthest from the arc, so one sample per chord is
// enough. Fewer than two points give 0.
double max_sagitta(const std::vector<Vec2>& points, Vec2 c, double r) {
  double worst = 0;
  for (std::size_t i = 0; i + 1 < points.size(); ++i) {
    const Vec2 m{(points[i].x + points[i + 1].x) / 2, (points[i].y + points[i + 1].y) / 2};
    worst = std::max(worst, std::abs(r - std::hypot(m.x - c.x, m.y - c.y)));
  }
  return worst;
}

// Degrees are measured from the positive x axis towards positive y, the same sense in which the
// arc fields are checked.
Vec2 on_circle(Vec2 c, double r, double deg) {
  return {c.x + r * std::cos(deg * kPi / 180), c.y + r * std::sin(deg * kPi / 180)};
}

TEST(DxfArcImport, ArcsBecomeFilletPolylinesInBothReaders) {
  // Seen from below, x is negated: the centre 5 becomes -5 and an angle a becomes 180 - a. So 0 to
  // 90 turns into 180 to 90, run clockwise, and ccw is false. The full turn keeps 0 and 360 apart
  // although both name the same point; folding 360 to 0 would leave an empty arc.
  const std::vector<ArcCase> cases = {
      {"a quarter, counter-clockwise", arc(5, 5, 2, 0, 90), {{5, 5}, 2, 0, 90, true}},
      {"across 0 degrees", arc(0, 0, 10, 350, 10), {{0, 0}, 10, 350, 10, true}},
      {"a full turn", arc(1, 2, 3, 0, 360), {{1, 2}, 3, 0, 360, true}},
      {"seen from below: mirrored in x, clockwise",
       arc(5, 0, 2, 0, 90, "210\n0\n220\n0\n230\n-1\n"),
       {{-5, 0}, 2, 180, 90, false}},
  };
  for (const ArcCase& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string text = drawing(c.entity);
    const ImportResult library = read_dxf_library(text, "a.dxf", arcs());
    EXPECT_EQ(library.document["entities"],
              import_dxf_document_minimal(text, "a.dxf", arcs()).document["entities"]);
    const Json& e = library.document["entities"][0];
    EXPECT_EQ(e["cornerKind"], "fillet");
    EXPECT_EQ(e["sourceType"], "dxf_arc_polyline");
    EXPECT_NEAR(e["center"][0].get<double>(), c.want.center.x, 1e-12);
    EXPECT_NEAR(e["center"][1].get<double>(), c.want.center.y, 1e-12);
    EXPECT_EQ(e["radius"], c.want.radius);
    EXPECT_NEAR(e["startAngleDeg"].get<double>(), c.want.start_deg, 1e-9);
    EXPECT_NEAR(e["endAngleDeg"].get<double>(), c.want.end_deg, 1e-9);
    EXPECT_EQ(e["ccw"], c.want.ccw);
    const std::vector<Vec2> points = points_of(e);
    // The end points are worked out from the expected fields, so the check fails if points and
    // fields describe different arcs.
    const Vec2 first = on_circle(c.want.center, c.want.radius, c.want.start_deg);
    const Vec2 last = on_circle(c.want.center, c.want.radius, c.want.end_deg);
    EXPECT_NEAR(points.front().x, first.x, 1e-9);
    EXPECT_NEAR(points.front().y, first.y, 1e-9);
    EXPECT_NEAR(points.back().x, last.x, 1e-9);
    EXPECT_NEAR(points.back().y, last.y, 1e-9);
    EXPECT_LE(max_sagitta(points, c.want.center, c.want.radius), 0.01);
    EXPECT_NE(library.summary.find("arcs kept: 1"), std::string::npos) << library.summary;
  }
}

// After the y mirror the fields still describe the points: start at the first, end at the last,
// turning the way ccw says.
TEST(DxfArcImport, TheYMirrorTurnsTheArcFieldsWithThePoints) {
  for (const std::string& entity : {arc(5, 5, 2, 0, 90), arc(0, 0, 10, 350, 10),
                                    arc(5, 0, 2, 30, 120, "210\n0\n220\n0\n230\n-1\n")}) {
    SCOPED_TRACE(entity);
    const Json document = import_dxf_bytes(drawing(entity), "a.dxf", arcs()).document;
    const Json& e = document["entities"][0];
    const std::vector<Vec2> points = points_of(e);
    const Vec2 c{e["center"][0].get<double>(), e["center"][1].get<double>()};
    const double r = e["radius"].get<double>();
    const double start = e["startAngleDeg"].get<double>(), end = e["endAngleDeg"].get<double>();
    const Vec2 first = on_circle(c, r, start), last = on_circle(c, r, end);
    EXPECT_NEAR(points.front().x, first.x, 1e-9);
    EXPECT_NEAR(points.front().y, first.y, 1e-9);
    EXPECT_NEAR(points.back().x, last.x, 1e-9);
    EXPECT_NEAR(points.back().y, last.y, 1e-9);
    // The second point lies the way ccw turns from the first.
    const double a0 = std::atan2(points[0].y - c.y, points[0].x - c.x);
    const double a1 = std::atan2(points[1].y - c.y, points[1].x - c.x);
    // std::remainder brings the difference into -pi to pi, so a step across the seam of atan2
    // keeps its sign: from 179 to -179 degrees is -358 as a plain difference and +2 after it. This
    // holds as long as neighbouring points are less than half a turn apart.
    const double turned = std::remainder(a1 - a0, 2 * kPi);
    EXPECT_EQ(turned > 0, e["ccw"].get<bool>());
    EXPECT_LE(max_sagitta(points, c, r), 0.01);
  }
}

// -------------------------------------------------------------------------------------------
// Block references: rotation keeps arcs, a mirror turns them, an uneven scale fits them.

std::string block(const std::string& name, const std::string& entities) {
  // The base point is (0, 0), so block coordinates reach the INSERT without a shift.
  return "0\nBLOCK\n8\n0\n2\n" + name + "\n70\n0\n10\n0\n20\n0\n" + entities + "0\nENDBLK\n8\n0\n";
}

// Groups 41 and 42 are the x and y scales and 50 the rotation in degrees. A point is scaled first,
// then rotated, then moved to x, y.
std::string insert(const std::string& name, double x, double y, double sx, double sy, double deg) {
  return "0\nINSERT\n8\n0\n2\n" + name + "\n10\n" + number(x) + "\n20\n" + number(y) + "\n41\n" +
         number(sx) + "\n42\n" + number(sy) + "\n50\n" + number(deg) + "\n";
}

TEST(DxfArcImport, BlockPlacementsKeepTurnOrFitTheArcs) {
  const std::string blocks =
      block("A", arc(10, 0, 2, 0, 90)) + block("P", lwpolyline({{0, 0, 1}, {10, 0, 0}}, false));
  struct Case {
    const char* name;
    double sx, sy, deg;
    DxfArcFields arc;
    double bulge;
  };
  // The arc's centre in the block is (10, 0). A quarter turn takes it to (0, 10), and the insert
  // at (100, 50) puts it at (100, 60). Scale 2 with a half turn gives (-20, 0), so (80, 50) with
  // radius 4. The mirror gives (-10, 0), so (90, 50), and the angles become 180 - a, run
  // clockwise.
  const std::vector<Case> cases = {
      {"rotated a quarter", 1, 1, 90, {{100, 60}, 2, 90, 180, true}, 1},
      {"scaled 2, rotated a half", 2, 2, 180, {{80, 50}, 4, 180, 270, true}, 1},
      {"mirrored in x", -1, 1, 0, {{90, 50}, 2, 180, 90, false}, -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string text = drawing(
        insert("A", 100, 50, c.sx, c.sy, c.deg) + insert("P", 0, 0, c.sx, c.sy, c.deg), blocks);
    const Json entities = read_dxf_library(text, "i.dxf", arcs()).document["entities"];
    ASSERT_EQ(entities.size(), 2u);
    const Json& a = entities[0];
    EXPECT_EQ(a["cornerKind"], "fillet");
    EXPECT_NEAR(a["center"][0].get<double>(), c.arc.center.x, 1e-9);
    EXPECT_NEAR(a["center"][1].get<double>(), c.arc.center.y, 1e-9);
    EXPECT_NEAR(a["radius"].get<double>(), c.arc.radius, 1e-9);
    EXPECT_NEAR(a["startAngleDeg"].get<double>(), c.arc.start_deg, 1e-9);
    EXPECT_NEAR(a["endAngleDeg"].get<double>(), c.arc.end_deg, 1e-9);
    EXPECT_EQ(a["ccw"], c.arc.ccw);
    const std::vector<Vec2> points = points_of(a);
    const Vec2 first = on_circle(c.arc.center, c.arc.radius, c.arc.start_deg);
    EXPECT_NEAR(points.front().x, first.x, 1e-9);
    EXPECT_NEAR(points.front().y, first.y, 1e-9);
    // Rotation and even scaling leave a bulge as it is, since it depends on the arc's angle alone;
    // the mirror turns its sign.
    EXPECT_EQ(entities[1]["bulges"], Json::array({c.bulge}));
    // The half circle in the block has radius 5. In these cases both scales have the same size, so
    // the length grows by the size of sx.
    EXPECT_NEAR(length_of(entities[1]), 5 * kPi * std::abs(c.sx), 1e-9);
  }
}

TEST(DxfArcImport, AnUnevenScaleFitsArcsWithinTheTolerance) {
  // Both blocks hold the same upper half circle of radius 5 about the origin, once as an ARC and
  // once as a bulge. Scaled by 2 and 1 it becomes half an ellipse with semi-axes 10 and 5, so one
  // formula checks both entities.
  const std::string blocks =
      block("A", arc(0, 0, 5, 0, 180)) + block("P", lwpolyline({{5, 0, 1}, {-5, 0, 0}}, false));
  const std::string text = drawing(insert("A", 0, 0, 2, 1, 0) + insert("P", 0, 0, 2, 1, 0), blocks);
  const Json entities = read_dxf_library(text, "u.dxf", arcs()).document["entities"];
  ASSERT_EQ(entities.size(), 2u);
  for (const Json& e : entities) {
    // An arc scaled unevenly has no single centre and radius, so the fillet fields must be gone
    // and the shape carried by bulges.
    EXPECT_FALSE(e.contains("cornerKind"));
    ASSERT_TRUE(e.contains("bulges"));
    // Every point of the fitted arcs lies on the half ellipse x^2/100 + y^2/25 = 1.
    common::ArcPolyline line{points_of(e), common::read_bulges(e, e["points"].size() - 1)};
    // Flattened ten times finer than the 0.01 checked below, so the chords add little to the error
    // of the fit.
    for (const Vec2& p : common::flatten_arc_polyline(line, 0.001)) {
      // Distance to the ellipse to first order: |f| / |grad f| for f = x^2/100 + y^2/25 - 1.
      const double f = p.x * p.x / 100 + p.y * p.y / 25 - 1;
      const double distance = std::abs(f) / std::hypot(p.x / 50, 2 * p.y / 25);
      EXPECT_LE(distance, 0.01) << p.x << " " << p.y;
    }
    // Keeps the result a fit by few arcs: a dense run of tiny segments would pass the distance
    // check too.
    EXPECT_LT(e["points"].size(), 60u);
  }
}

// -------------------------------------------------------------------------------------------
// Units and the route's tolerance: points, centres and radii scale, bulges and angles do not.

TEST(DxfArcImport, UnitScalingScalesCentresAndRadiiNotBulges) {
  Json document =
      import_dxf_bytes(drawing(arc(5, 5, 2, 0, 90) + lwpolyline({{0, 0, 0.5}, {10, 0, 0}}, false)),
                       "u.dxf", arcs())
          .document;
  // The scaling changes the document in place, so a copy keeps the values to compare with.
  const Json before = document;
  scale_dxf_document(document, 25.4);
  const Json& a = document["entities"][0];
  EXPECT_DOUBLE_EQ(a["radius"].get<double>(), 2 * 25.4);
  EXPECT_DOUBLE_EQ(a["center"][0].get<double>(), 5 * 25.4);
  // The centre's y has already been moved by the y mirror, so it is compared with its value before
  // scaling and not with 5.
  EXPECT_DOUBLE_EQ(a["center"][1].get<double>(),
                   before["entities"][0]["center"][1].get<double>() * 25.4);
  EXPECT_EQ(a["startAngleDeg"], before["entities"][0]["startAngleDeg"]);
  EXPECT_EQ(document["entities"][1]["bulges"], before["entities"][1]["bulges"]);
  EXPECT_DOUBLE_EQ(document["entities"][1]["points"][1][0].get<double>(), 254.0);
}

TEST(DxfArcImport, TheToleranceSetsHowFinelyArcsAreDrawn) {
  const std::string text = drawing(arc(0, 0, 50, 0, 180));
  DxfImportOptions fine = arcs();
  fine.tolerance = 0.001;
  const Json coarse_arc = read_dxf_library(text, "t.dxf", arcs()).document["entities"][0];
  const Json fine_arc = read_dxf_library(text, "t.dxf", fine).document["entities"][0];
  // At radius 50 a chord over t degrees stands off by 50(1 - cos(t/2)), so 0.001 leaves room for
  // about 0.72 degrees per chord, some 250 chords for the half circle.
  EXPECT_LE(max_sagitta(points_of(fine_arc), {0, 0}, 50), 0.001);
  // Shows that the option made the difference: the default tolerance would not have met the finer
  // bound by itself.
  EXPECT_GT(max_sagitta(points_of(coarse_arc), {0, 0}, 50), 0.001);
  EXPECT_GT(fine_arc["points"].size(), coarse_arc["points"].size());
}

}  // namespace
}  // namespace quorlin::backend
