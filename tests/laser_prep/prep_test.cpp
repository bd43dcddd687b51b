/*
 * Runs prepare_paths on small drawings and compares the returned paths and the report, then checks
 * the report's JSON form and the reading of LaserPrepOptions. The source number given to an input
 * path ties a result back to its drawing element after joining and ordering, and picks the
 * element's name when the report is written as JSON.
 */
#include "laser_prep/prep.h"

#include "common/json_text.h"
#include "fixtures.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

namespace quorlin::laser_prep {
namespace {

using testing::circle;
using testing::open_path;
using testing::square;

TEST(PreparePaths, JoinDedupeKerfOrderInThatOrder) {
  // Four loose lines of a square (one drawn twice), a circle inside it, a far square.
  Paths input = {open_path({{0, 0}, {10, 0}}, 0),
                 open_path({{10, 0}, {10, 10}}, 1),
                 open_path({{10, 10}, {0, 10}}, 2),
                 open_path({{0, 10}, {0, 0}}, 3),
                 open_path({{0, 0}, {10, 0}}, 4),
                 circle(5, 5, 2, 5),
                 square(30, 0, 5, 6)};
  LaserPrepOptions options;
  options.join_mm = 0.05;
  options.dedupe_mm = 0.01;
  options.kerf_mm = 0.2;
  options.order = true;
  PrepResult r = prepare_paths(input, options);
  const PrepReport& rep = r.report;
  // The repeated line is left over from the join (or joined in) and goes in the dedupe.
  EXPECT_EQ(rep.closed, 1u);
  // Input 4 repeats the 10 mm line of input 0, so exactly one such length goes.
  EXPECT_NEAR(rep.duplicates_removed_mm, 10.0, 1e-6);
  EXPECT_EQ(rep.open_paths.size(), 0u);
  EXPECT_EQ(rep.kerf_mm, 0.2);
  EXPECT_EQ(rep.curves_flattened, 1u);
  EXPECT_FALSE(rep.notes.empty());
  // Seven inputs end as three paths: the square joined from its lines, the circle and the far
  // square. Only the first counts as closed above, since the other two arrived closed.
  ASSERT_EQ(r.paths.size(), 3u);
  // The circle (inside the square) comes first.
  EXPECT_EQ(r.paths[0].source, 5u);
  EXPECT_NEAR(rep.travel_mm_before, travel_length(input), 1e-9);
  EXPECT_NEAR(rep.travel_mm_after, travel_length(r.paths), 1e-9);
}

TEST(PreparePaths, WithArcsAFilletedOutlineJoinsAndKerfsAsArcs) {
  // A 20 x 10 plate of four lines and four R2 fillet arcs, kerfed 0.2 mm.
  auto fillet = [](Point c, double start) {
    // The arc covers 90 degrees from start: centre (18, 2) with start 270 runs from (18, 0) to
    // (20, 2), the ends of the lines before and after it. The eight pieces therefore meet end to
    // end in one loop.
    Path p;
    p.curve = Curve{c, 2.0, false, start, start + 90.0, true};
    p.points = flatten_curve(*p.curve);
    return p;
  };
  Paths input = {open_path({{2, 0}, {18, 0}}),   fillet({18, 2}, 270),
                 open_path({{20, 2}, {20, 8}}),  fillet({18, 8}, 0),
                 open_path({{18, 10}, {2, 10}}), fillet({2, 8}, 90),
                 open_path({{0, 8}, {0, 2}}),    fillet({2, 2}, 180)};
  for (const char* curves : {"arcs", "flatten"}) {
    LaserPrepOptions options;
    options.join_mm = 0.05;
    options.kerf_mm = 0.2;
    options.curves = curves;
    PrepResult r = prepare_paths(input, options);
    ASSERT_EQ(r.paths.size(), 1u) << curves;
    EXPECT_TRUE(r.paths[0].closed);
    std::size_t arcs = 0;
    // A non-zero bulge marks a segment as an arc, so this counts the arcs still present after
    // joining and kerf.
    for (std::size_t i = 0; i < segment_count(r.paths[0]); ++i)
      arcs += bulge_at(r.paths[0], i) != 0;
    // With arcs each fillet is one arc of radius 2.1 (the joined chords otherwise).
    if (std::string(curves) == "arcs") {
      EXPECT_EQ(arcs, 4u);
      // Four lines and four arcs make eight segments, and a closed path has one point for each
      // segment.
      EXPECT_EQ(r.paths[0].points.size(), 8u);
    } else {
      EXPECT_GT(r.paths[0].points.size(), 8u) << "the fillets' chords, as before";
    }
  }
}

TEST(PreparePaths, NothingAskedChangesNothing) {
  Paths input = {open_path({{0, 0}, {10, 0}}), circle(5, 5, 2, 1), square(30, 0, 5, 2)};
  PrepResult r = prepare_paths(input, LaserPrepOptions{});
  EXPECT_EQ(r.paths, input);
  // The report is filled in even when no step was asked for: the single line is still listed as
  // open.
  EXPECT_EQ(r.report.open_paths.size(), 1u);
  EXPECT_EQ(r.report.travel_mm_before, r.report.travel_mm_after);
}

TEST(PreparePaths, ReportJsonCarriesTheKeysAndNamesSources) {
  Paths input = {open_path({{0, 0}, {10, 0}}, 0), open_path({{20, 0}, {30, 0}}, 1)};
  LaserPrepOptions options;
  options.order = true;
  PrepResult r = prepare_paths(input, options);
  common::Json json = report_to_json(r.report, {"a", "b"});
  for (const char* key : {"joined", "closed", "open_paths", "duplicates_removed_mm", "kerf_mm",
                          "holes_vanished", "travel_mm_before", "travel_mm_after"})
    EXPECT_TRUE(json.contains(key)) << key;
  // The report holds a list of open paths, while the JSON gives their number under this key and
  // the details under open_path_ends. Source 1 becomes "b", the second name passed in.
  EXPECT_EQ(json["open_paths"], 2);
  EXPECT_EQ(json["open_path_ends"][1]["source"], "b");
  EXPECT_EQ(json["open_path_ends"][1]["end"], common::Json::parse("[30.0, 0.0]"));
}

TEST(LaserPrepOptions, ReadingAndRules) {
  LaserPrepOptions o = LaserPrepOptions::from_dict(
      common::Json::parse(R"({"join_mm": 0.05, "order": true, "direction": "clockwise"})"));
  EXPECT_EQ(o.join_mm, 0.05);
  EXPECT_TRUE(o.order);
  EXPECT_EQ(LaserPrepOptions::from_dict(o.to_dict()), o);
  struct Bad {
    const char* json;
    const char* message;
  };
  // A misspelt key such as joins_mm has to be refused: if it were ignored, join_mm would silently
  // keep its default.
  std::vector<Bad> bad = {
      {R"({"join_mm": -1})", "join_mm must be within 0-1000 mm: -1.0"},
      {R"({"kerf_mm": "0.2"})", "kerf_mm must be a number: \"0.2\""},
      {R"({"order": 1})", "order must be true or false: 1"},
      {R"({"direction": "up"})", "direction must be 'keep', 'clockwise' or 'counterclockwise': up"},
      {R"({"joins_mm": 1})", "unknown option: joins_mm"},
      {R"([1])", "options must be a JSON object: [1]"},
  };
  for (const Bad& b : bad) {
    try {
      LaserPrepOptions::from_dict(common::Json::parse(b.json));
      // Reached only when from_dict accepts the bad options; without this line such a case would
      // pass unnoticed.
      ADD_FAILURE() << b.json;
    } catch (const std::invalid_argument& e) {
      EXPECT_EQ(std::string(e.what()), b.message);
    }
  }
}

}  // namespace
}  // namespace quorlin::laser_prep
