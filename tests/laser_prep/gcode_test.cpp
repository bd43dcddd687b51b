/*
 * Checks the text that write_gcode produces, mostly word for word, along with the fill geometry
 * and overscan length behind it. Small builders wrap outlines in operations, write runs them
 * through the generator, and body cuts the result down to machine commands that the tests can
 * index. With the default profile the first three commands are G21, G90 and M4 S0, so index 3 is
 * the first rapid. S and F words appear only where their value changes, so an expected string
 * depends on the commands before it.
 */
#include "laser_prep/gcode.h"

#include <gtest/gtest.h>

#include <cmath>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

namespace quorlin::laser_prep {
namespace {

using common::Vec2;

// Bulge i belongs to the side from point i to the next, and the last one to the closing side, so a
// filled list has one entry per point. An empty list means straight sides.
ArcPath closed(std::vector<Vec2> points, std::vector<double> bulges = {}) {
  return ArcPath{std::move(points), std::move(bulges), true};
}

// Many expected strings rest on these defaults: 600 mm/min is written as F600.0, and 50 % on the
// default profile as S500.0.
GcodeOperation operation(std::vector<ArcPath> paths, double speed = 600, double power = 50) {
  GcodeOperation op;
  op.layer_id = "Cut";
  op.name = "Cut";
  op.settings.speed_mm_min = speed;
  op.settings.power_pct = power;
  op.paths = std::move(paths);
  return op;
}

// std::getline strips the line ends, and a final newline adds no empty entry, so the results
// compare directly with plain strings.
std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> out;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) out.push_back(line);
  return out;
}

// The program's lines from "G21" on, comments left out.
std::vector<std::string> body(const GcodeProgram& program) {
  std::vector<std::string> out;
  bool started = false;
  for (const std::string& line : lines_of(program.text)) {
    // Once set, the flag stays set, so the header is skipped whatever its length and the indices
    // used by the tests do not depend on it.
    started = started || line == "G21";
    // Reading index 0 of an empty std::string is allowed and gives '\0', so a blank line after G21
    // would be kept and show up in the comparisons.
    if (started && line[0] != ';') out.push_back(line);
  }
  return out;
}

// The job name "test" comes back as the first header line, which the header test relies on.
GcodeProgram write(std::vector<GcodeOperation> ops, MachineProfile machine = {}) {
  return write_gcode(GcodeJob{"test", std::move(ops)}, machine);
}

TEST(Gcode, SquareIsCutFromItsNearestVertexWithPowerAndFeed) {
  MachineProfile machine;
  machine.s_max = 255;
  GcodeProgram p =
      write({operation({closed({{20, 20}, {30, 20}, {30, 30}, {20, 30}})}, 600, 12.5)}, machine);
  EXPECT_EQ(body(p), (std::vector<std::string>{
                         "G21", "G90", "M4 S0", "G0 X20.000 Y20.000",
                         "G1 X30.000 Y20.000 S31.9 F600.0",  // 12.5 % of 255 = 31.875
                         "G1 X30.000 Y30.000", "G1 X20.000 Y30.000", "G1 X20.000 Y20.000", "M5"}));
  // Started at the vertex nearest to the head, whatever vertex the path lists first.
  GcodeProgram turned = write({operation({closed({{30, 30}, {20, 30}, {20, 20}, {30, 20}})})});
  // Index 3 is the rapid to the start. The path lists (30, 30) first, but (20, 20) is closer to
  // the origin, so the cut starts there.
  EXPECT_EQ(body(turned)[3], "G0 X20.000 Y20.000");
}

TEST(Gcode, CircleIsTwoArcsOrChordsWithinTheTolerance) {
  // Positive bulges turn counter-clockwise in the machine's y-up plane: G3.
  ArcPath circle = closed({{15, 10}, {5, 10}}, {1.0, 1.0});
  GcodeProgram arcs = write({operation({circle})});
  EXPECT_EQ(body(arcs), (std::vector<std::string>{"G21", "G90", "M4 S0", "G0 X5.000 Y10.000",
                                                  "G3 X15.000 Y10.000 I5.000 J0.000 S500.0 F600.0",
                                                  "G3 X5.000 Y10.000 I-5.000 J0.000", "M5"}));
  // The same points with negative bulges keep their start and centre; only G3 turns into G2.
  ArcPath clockwise = closed({{15, 10}, {5, 10}}, {-1.0, -1.0});
  EXPECT_EQ(body(write({operation({clockwise})}))[4],
            "G2 X15.000 Y10.000 I5.000 J0.000 S500.0 F600.0");

  MachineProfile no_arcs;
  no_arcs.arcs = false;
  GcodeProgram chords = write({operation({circle})}, no_arcs);
  std::vector<Vec2> points;
  for (const std::string& line : body(chords)) {
    // rfind with position 0 can match only at the start of the line, so this is a prefix test and
    // any result other than 0 means the prefix is absent.
    EXPECT_NE(line.rfind("G2 ", 0), 0u);
    EXPECT_NE(line.rfind("G3 ", 0), 0u);
    double x, y;
    // Only G1 lines yield both numbers. The opening G0 is skipped, which is why the walk below has
    // to supply the start point (5, 10) itself.
    if (std::sscanf(line.c_str(), "G1 X%lf Y%lf", &x, &y) == 2) points.push_back({x, y});
  }
  // Each chord may span at most 2 acos(1 - 0.01 / 5) radians, and the 49.7 chords this needs round
  // up to 50.
  ASSERT_GE(points.size(), 50u);  // 2 pi / (2 acos(1 - 0.01 / 5)) = 49.7
  Vec2 from{5, 10};
  for (const Vec2& p : points) {
    // Coordinates are written with three decimals, so a vertex can miss the circle slightly; the
    // 0.001 here and in the chord check covers that.
    EXPECT_NEAR(std::hypot(p.x - 10, p.y - 10), 5.0, 0.001);
    // The chord's middle lies within 0.01 mm of the circle.
    Vec2 mid{(from.x + p.x) / 2, (from.y + p.y) / 2};
    EXPECT_LE(5.0 - std::hypot(mid.x - 10, mid.y - 10), 0.01 + 0.001);
    from = p;
  }
}

// The bulge at index 1 bends the side from (20, 0) to (20, 10), so its centre is (20, 5) and J is
// 5. The one at index 3 bends the closing side from (0, 10) to (0, 0), with J at -5.
TEST(Gcode, BulgedSlotTurnsEachEndTheWayItsBulgeSays) {
  // A 20 x 10 slot: straight sides, half circles at the ends (right end counter-clockwise).
  ArcPath slot = closed({{0, 0}, {20, 0}, {20, 10}, {0, 10}}, {0.0, 1.0, 0.0, 1.0});
  std::vector<std::string> b = body(write({operation({slot})}));
  EXPECT_EQ(b, (std::vector<std::string>{"G21", "G90", "M4 S0", "G0 X0.000 Y0.000",
                                         "G1 X20.000 Y0.000 S500.0 F600.0",
                                         "G3 X20.000 Y10.000 I0.000 J5.000", "G1 X0.000 Y10.000",
                                         "G3 X0.000 Y0.000 I0.000 J-5.000", "M5"}));
}

// The outer square is listed first and has the vertex nearest to the origin, so neither list order
// nor distance alone would give this result. Cutting it first would free the part before its hole
// is cut. The second pass repeats the whole sequence, not each shape in turn.
TEST(Gcode, InnerShapesGoBeforeTheShapesAroundThemAndPassesRepeat) {
  ArcPath outer = closed({{0, 0}, {50, 0}, {50, 50}, {0, 50}});
  ArcPath inner = closed({{20, 20}, {30, 20}, {30, 30}, {20, 30}});
  GcodeOperation op = operation({outer, inner});
  op.settings.passes = 2;
  std::vector<std::string> rapids;
  for (const std::string& line : body(write({op})))
    if (line.rfind("G0", 0) == 0) rapids.push_back(line);
  EXPECT_EQ(rapids, (std::vector<std::string>{"G0 X20.000 Y20.000", "G0 X0.000 Y0.000",
                                              "G0 X20.000 Y20.000", "G0 X0.000 Y0.000"}));
}

// The profile asks for constant power, so the cut runs under M3, yet the fill still gets M4. M8
// and M9 enclose only the cut, and M5 comes between the two modes.
TEST(Gcode, AirAssistWrapsItsOperationAndFillsUseDynamicPower) {
  MachineProfile constant;
  constant.laser_mode = LaserMode::constant;
  GcodeOperation cut = operation({closed({{0, 0}, {1, 0}, {1, 1}})});
  cut.settings.air_assist = true;
  GcodeOperation fill = operation({closed({{0, 0}, {1, 0}, {1, 1}})});
  fill.settings.mode = OperationMode::fill;
  std::vector<std::string> b = body(write({cut, fill}, constant));
  std::vector<std::string> m_codes;
  for (const std::string& line : b)
    if (line[0] == 'M') m_codes.push_back(line);
  EXPECT_EQ(m_codes, (std::vector<std::string>{"M8", "M3 S0", "M9", "M5", "M4 S0", "M5"}));
  EXPECT_EQ(b.back(), "M5");
}

// The 1 mm high shape at 0.5 mm spacing gets scan lines at y = 0.25 and 0.75, half an interval in
// from the edges. Each runs 1 mm past the shape at both ends with the laser at zero, so burning
// takes place only between x = 0 and x = 2. The first run-up needs no S word because M4 S0 still
// holds.
TEST(Gcode, FillOfASquareScansBothWaysWithOverscanAtS0) {
  GcodeOperation op = operation({closed({{0, 0}, {2, 0}, {2, 1}, {0, 1}})}, 600, 50);
  op.settings.mode = OperationMode::fill;
  op.settings.fill_interval_mm = 0.5;
  op.settings.overscan_mm = 1.0;
  std::vector<std::string> b = body(write({op}));
  EXPECT_EQ(b, (std::vector<std::string>{
                   "G21", "G90", "M4 S0", "G0 X-1.000 Y0.250", "G1 X0.000 Y0.250 F600.0",
                   "G1 X2.000 Y0.250 S500.0", "G1 X3.000 Y0.250 S0.0", "G0 X3.000 Y0.750",
                   "G1 X2.000 Y0.750", "G1 X0.000 Y0.750 S500.0", "G1 X-1.000 Y0.750 S0.0", "M5"}));
  // Auto overscan: the distance to reach the speed, v^2 / 2a.
  op.settings.overscan_mm.reset();
  // 6000 mm/min is 100 mm/s, so at 2000 mm/s^2 the run-up comes to 2.5 mm.
  op.settings.speed_mm_min = 6000;
  MachineProfile m;
  m.accel_mm_s2 = 2000;
  EXPECT_DOUBLE_EQ(overscan_of(op.settings, m), 100.0 * 100.0 / 4000.0);
}

TEST(Gcode, FillLinesAt45DegreesStayInTheShapeOneIntervalApart) {
  std::vector<ScanLine> lines =
      fill_scan_lines({closed({{0, 0}, {10, 0}, {10, 10}, {0, 10}})}, 1.0, 45.0);
  ASSERT_EQ(lines.size(), 14u);  // the square is 10 sqrt 2 = 14.14 mm across the scan
  double total = 0.0, previous_offset = 0.0;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    // The square is convex, so each scan line crosses it in one piece; the assertion also guards
    // the index on the next line.
    ASSERT_EQ(lines[i].burns.size(), 1u);
    auto [a, b] = lines[i].burns[0];
    double dx = b.x - a.x, dy = b.y - a.y, length = std::hypot(dx, dy);
    // Along 45 degrees, forward on even lines and back on odd ones.
    EXPECT_NEAR(dx / length, (i % 2 == 0 ? 1.0 : -1.0) * std::sqrt(0.5), 1e-9);
    EXPECT_NEAR(dy / length, (i % 2 == 0 ? 1.0 : -1.0) * std::sqrt(0.5), 1e-9);
    for (Vec2 p : {a, b}) {
      bool on_edge = std::fabs(p.x) < 1e-9 || std::fabs(p.x - 10) < 1e-9 || std::fabs(p.y) < 1e-9 ||
                     std::fabs(p.y - 10) < 1e-9;
      EXPECT_TRUE(on_edge) << p.x << "," << p.y;
    }
    // Along a 45 degree line x and y grow together, so y - x is the same at both ends, and scaled
    // by sqrt(0.5) it is the line's distance from the diagonal through the origin. Direction
    // therefore does not affect it.
    double offset = (a.y - a.x) * std::sqrt(0.5);
    if (i > 0) EXPECT_NEAR(offset - previous_offset, 1.0, 1e-9);
    previous_offset = offset;
    total += length;
  }
  EXPECT_NEAR(total, 100.0, 1.0);  // area / interval
}

TEST(Gcode, FillsKeepHolesEmptyAndLeaveOpenPathsOut) {
  ArcPath outer = closed({{0, 0}, {10, 0}, {10, 10}, {0, 10}});
  ArcPath hole = closed({{4, 4}, {6, 4}, {6, 6}, {4, 6}});
  std::vector<ScanLine> lines = fill_scan_lines({outer, hole}, 1.0, 0.0);
  ASSERT_EQ(lines.size(), 10u);
  EXPECT_EQ(lines[4].burns.size(), 2u);                 // y = 4.5 crosses the hole
  EXPECT_NEAR(lines[4].burns[0].second.x, 4.0, 1e-12);  // forward: 0-4, then 6-10
  EXPECT_NEAR(lines[4].burns[1].first.x, 6.0, 1e-12);
  EXPECT_EQ(lines[5].burns[0].first.x, 10.0);  // backward on the next line
  GcodeOperation op = operation({outer, ArcPath{{{0, 0}, {5, 5}}, {}, false}});
  op.settings.mode = OperationMode::fill;
  GcodeProgram p = write({op});
  EXPECT_EQ(p.open_fill_paths, (std::vector<std::size_t>{1}));
  EXPECT_NE(p.text.find("warning: 1 open path(s) left out of the fill"), std::string::npos);
}

TEST(Gcode, TabsLeaveGapsAtS0InPartsButNotInHoles) {
  GcodeOperation op = operation(
      {closed({{0, 0}, {10, 0}, {10, 10}, {0, 10}}), closed({{3, 3}, {7, 3}, {7, 7}, {3, 7}})});
  // A gap of 1 mm every 10 mm: on the 40 mm outline the gaps are centred at 5, 15, 25 and 35 mm,
  // the middle of each side.
  op.settings.tabs = {1.0, 10.0};
  // The hole takes indices 3 to 7, one rapid and four sides, so the part begins at 8. Its first
  // cut has no S or F word because the hole left both in force.
  std::vector<std::string> b = body(write({op}));
  // The hole first, whole; then the part with a 1 mm gap in the middle of each side.
  std::vector<std::string> part(b.begin() + 8, b.end());
  EXPECT_EQ(part, (std::vector<std::string>{
                      "G0 X0.000 Y0.000", "G1 X4.500 Y0.000", "G1 X5.500 Y0.000 S0.0",
                      "G1 X10.000 Y0.000 S500.0", "G1 X10.000 Y4.500", "G1 X10.000 Y5.500 S0.0",
                      "G1 X10.000 Y10.000 S500.0", "G1 X5.500 Y10.000", "G1 X4.500 Y10.000 S0.0",
                      "G1 X0.000 Y10.000 S500.0", "G1 X0.000 Y5.500", "G1 X0.000 Y4.500 S0.0",
                      "G1 X0.000 Y0.000 S500.0", "M5"}));
  EXPECT_EQ(b[3], "G0 X3.000 Y3.000");
  EXPECT_EQ(b[4], "G1 X7.000 Y3.000 S500.0 F600.0");
}

TEST(Gcode, TabsSplitArcsOnTheirCircle) {
  // Circumference 10 pi = 31.4 mm: gaps centred 10 and 30 mm along, one on each half circle.
  GcodeOperation op = operation({closed({{15, 10}, {5, 10}}, {1.0, 1.0})});
  op.settings.tabs = {1.0, 20.0};
  std::vector<std::string> b = body(write({op}));
  // Three setup lines, one rapid, six arcs and M5 make 11: each half circle splits into burn, gap
  // and burn. The fixed indices below need this count.
  ASSERT_EQ(b.size(), 11u) << ::testing::PrintToString(b);
  EXPECT_EQ(b[3], "G0 X5.000 Y10.000");
  double x1, y1, x2, y2;
  ASSERT_EQ(std::sscanf(b[4].c_str(), "G3 X%lf Y%lf I", &x1, &y1), 2) << b[4];
  ASSERT_EQ(std::sscanf(b[5].c_str(), "G3 X%lf Y%lf I", &x2, &y2), 2) << b[5];
  EXPECT_NE(b[5].find(" S0.0"), std::string::npos);
  // 9.5 mm and 10.5 mm along the circle from its left point, counter-clockwise.
  EXPECT_NEAR(x1, 10 - 5 * std::cos(9.5 / 5), 6e-4);
  EXPECT_NEAR(y1, 10 - 5 * std::sin(9.5 / 5), 6e-4);
  EXPECT_NEAR(x2, 10 - 5 * std::cos(10.5 / 5), 6e-4);
  EXPECT_EQ(b[6].substr(0, 20), "G3 X15.000 Y10.000 I");
  EXPECT_NE(b[6].find(" S500.0"), std::string::npos);
  EXPECT_NE(b[8].find(" S0.0"), std::string::npos);
  EXPECT_EQ(b[9].substr(0, 18), "G3 X5.000 Y10.000 ");
  EXPECT_NE(b[9].find(" S500.0"), std::string::npos);
}

// Each lead-in is 2 mm long and ends at the shape's start vertex. The hole takes indices 3 to 8, a
// rapid, the lead-in and four sides, so the part's rapid is at 9.
TEST(Gcode, LeadInsStartInTheScrap) {
  GcodeOperation op = operation({closed({{10, 10}, {20, 10}, {20, 20}, {10, 20}}),
                                 closed({{12, 12}, {18, 12}, {18, 18}, {12, 18}})});
  op.settings.lead_in_mm = 2.0;
  std::vector<std::string> b = body(write({op}));
  // The hole is entered from its inside, the part from its outside.
  EXPECT_EQ(b[3], "G0 X12.000 Y14.000");
  EXPECT_EQ(b[4], "G1 X12.000 Y12.000 S500.0 F600.0");
  EXPECT_EQ(b[9], "G0 X10.000 Y8.000");
  EXPECT_EQ(b[10], "G1 X10.000 Y10.000");
}

TEST(Gcode, HeaderNamesTheJobItsOperationsAndTheEstimate) {
  GcodeProgram p = write({operation({closed({{0, 0}, {10, 0}, {10, 10}})})});
  std::vector<std::string> lines = lines_of(p.text);
  EXPECT_EQ(lines[0], "; test");
  EXPECT_NE(p.text.find("; operation 1: Cut (layer Cut): line, 600.0 mm/min, 50.0 % (S500.0)"),
            std::string::npos);
  // The outline is 34.14 mm long and 600 mm/min is 10 mm/s, so 3.414 s is the time at full speed
  // throughout. Acceleration must push the estimate above it.
  EXPECT_GT(p.estimate.total.seconds, 34.14 / 10.0);
  EXPECT_NEAR(p.estimate.total.cut_mm, 20.0 + std::sqrt(200.0), 1e-9);
}

TEST(Gcode, BadSettingsAndJobsOffTheBedAreRefused) {
  struct Case {
    const char* name;
    // Lambdas without captures convert to this plain function pointer, so a case can hold its own
    // change to the operation.
    void (*spoil)(GcodeOperation&);
    const char* message;
  };
  const Case cases[] = {
      {"speed", [](GcodeOperation& op) { op.settings.speed_mm_min = 0; },
       "operation of layer 'Cut': speed_mm_min must be > 0: 0.0"},
      {"power", [](GcodeOperation& op) { op.settings.power_pct = 120; },
       "operation of layer 'Cut': power_pct must be within 0-100: 120.0"},
      {"interval", [](GcodeOperation& op) { op.settings.fill_interval_mm = -1; },
       "operation of layer 'Cut': fill_interval_mm must be > 0 and at most 1000: -1.0"},
      {"bed",
       [](GcodeOperation& op) {
         // Only one vertex moves off the bed, and the message has to name that very point.
         op.paths[0].points[1] = {500, 0};
       },
       "the job reaches beyond the machine's bed (400.000 x 400.000 mm) at X500.000 Y0.000"},
  };
  for (const auto& c : cases) {
    // Built anew for each case, so that one case's bad value cannot trigger the error expected of
    // the next.
    GcodeOperation op = operation({closed({{0, 0}, {10, 0}, {10, 10}})});
    c.spoil(op);
    try {
      write({op});
      // Reached only if write returns normally. An exception of another type is not caught here
      // and fails the test through GoogleTest.
      ADD_FAILURE() << c.name << " was accepted";
    } catch (const std::invalid_argument& e) {
      EXPECT_EQ(std::string(e.what()), c.message) << c.name;
    }
  }
}

}  // namespace
}  // namespace quorlin::laser_prep
