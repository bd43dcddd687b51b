// Documents with bulged polylines through laser preparation: bulges read and written back, a
// circle kerfed keeping curves, an outline with a bridged hole left closed by the check and by
// "Fix all".
#include "backend/laser/laser_prep_document.h"

#include "common/json_text.h"

#include <gtest/gtest.h>

#include <cmath>

namespace quorlin::backend {
namespace {

using common::Json;
using laser_prep::Path;
using laser_prep::Paths;

Json J(const std::string& text) { return common::parse_json_text(text); }

TEST(LaserPrepArcs, BulgesAreReadPerSegment) {
  // Each entity shows one way bulges meet points. A short list is padded with zeros, so [0.5] over
  // two segments reads as {0.5, 0}. A repeated first point is dropped and closes the path, which
  // leaves "repeat" with three points and three bulges, the last one on the segment back to the
  // start. The lone zero of "straight" comes back as an empty list, so a straight path carries no
  // bulges.
  Json doc = J(R"({"entities": [
      {"id": "open", "type": "polyline", "points": [[0, 0], [10, 0], [10, 10]], "bulges": [0.5]},
      {"id": "repeat", "type": "polyline", "points": [[0, 0], [10, 0], [10, 10], [0, 0]],
       "bulges": [0, 0, 0.25]},
      {"id": "flag", "type": "polyline", "closed": true, "points": [[0, 0], [10, 0], [10, 10]],
       "bulges": [0, 0, -0.25]},
      {"id": "circle", "type": "polyline", "closed": true, "points": [[0, 0], [10, 0]],
       "bulges": [1, 1]},
      {"id": "circle-repeat", "type": "polyline", "points": [[0, 0], [10, 0], [0, 0]],
       "bulges": [1, 1]},
      {"id": "straight", "type": "polyline", "points": [[0, 0], [10, 0]], "bulges": [0]}]})");
  Paths paths = document_paths(doc);
  ASSERT_EQ(paths.size(), 6u);
  struct Expect {
    bool closed;
    std::size_t points;
    std::vector<double> bulges;
  };
  std::vector<Expect> expected = {{false, 3, {0.5, 0}},     {true, 3, {0, 0, 0.25}},
                                  {true, 3, {0, 0, -0.25}}, {true, 2, {1, 1}},
                                  {true, 2, {1, 1}},        {false, 2, {}}};
  for (std::size_t i = 0; i < expected.size(); ++i) {
    EXPECT_EQ(paths[i].closed, expected[i].closed) << i;
    EXPECT_EQ(paths[i].points.size(), expected[i].points) << i;
    EXPECT_EQ(paths[i].bulges, expected[i].bulges) << i;
  }
  // Two bulges of 1 are two half circles on a 10 mm chord, a full circle of diameter 10, so the
  // length is 10 times pi rather than the 20 mm of the chords.
  EXPECT_NEAR(laser_prep::path_length(paths[3]), 10 * 3.14159265358979, 1e-9);
}

TEST(LaserPrepArcs, JoinedArcsAreWrittenWithTheirBulges) {
  // Entity b runs from (20, 0) to (10, 0), so its end meets the end of a and it has to be reversed
  // to continue the chain. Running an arc backwards swaps its turning direction, hence 0.3 becomes
  // -0.3. Entity c lies far beyond the 0.05 mm join distance.
  Json doc = J(R"({"entities": [
      {"id": "a", "type": "polyline", "points": [[0, 0], [10, 0]], "bulges": [0.5]},
      {"id": "b", "type": "polyline", "points": [[20, 0], [10, 0]], "bulges": [0.3]},
      {"id": "c", "type": "polyline", "points": [[0, 20], [10, 20]]}]})");
  LaserPrepRequest join;
  join.options.join_mm = 0.05;
  DocumentPrepResult r = prepare_document(doc, join);
  ASSERT_EQ(r.document["entities"].size(), 2u);
  const Json& chain = r.document["entities"][0];
  EXPECT_EQ(chain["points"], J("[[0.0, 0.0], [10.0, 0.0], [20.0, 0.0]]"));
  EXPECT_EQ(chain["bulges"], J("[0.5, -0.3]"));
  EXPECT_EQ(r.document["entities"][1], doc["entities"][2]) << "untouched, no bulges added";
}

TEST(LaserPrepArcs, CircleKerfKeepingCurvesIsACircleEntity) {
  Json doc = J(R"({"entities": [
      {"id": "plate", "type": "rect", "x": 0, "y": 0, "width": 40, "height": 40},
      {"id": "hole", "type": "circle", "cx": 20, "cy": 20, "r": 5}]})");
  LaserPrepRequest kerf = parse_laser_prep_request(J(R"({"kerf_mm": 0.4, "curves": "arcs"})"));
  DocumentPrepResult r = prepare_document(doc, kerf);
  ASSERT_EQ(r.document["entities"].size(), 2u);
  const Json& hole = r.document["entities"][1];
  EXPECT_EQ(hole["type"], "circle");
  // A hole shrinks by half the kerf: 5 - 0.4 / 2 = 4.8.
  EXPECT_EQ(hole["r"], 4.8);
  EXPECT_EQ(hole["cx"], 20);
  EXPECT_EQ(r.report["curves_flattened"], 0);
  // Without the option the circle is flattened, as before.
  LaserPrepRequest flat = parse_laser_prep_request(J(R"({"kerf_mm": 0.4})"));
  EXPECT_EQ(prepare_document(doc, flat).document["entities"][1]["type"], "polyline");
  EXPECT_THROW(parse_laser_prep_request(J(R"({"curves": "splines"})")), LaserPrepError);
}

TEST(LaserPrepArcs, BridgedOutlineStaysClosedInTheCheckAndInFixAll) {
  // One closed polyline: the square 0-10 and its hole 3-7 joined by the bridge (0, 5)-(3, 5).
  Json doc = J(R"({"entities": [
      {"id": "logo", "type": "polyline", "fill": "#000000", "points": [[0, 0], [10, 0],
       [10, 10], [0, 10], [0, 5], [3, 5], [3, 7], [7, 7], [7, 3], [3, 3], [3, 5], [0, 5],
       [0, 0]]}]})");
  // The first option set only drops duplicates, the second also joins and orders. The bridge is
  // walked twice within the single outline, yet it must neither count as a removed duplicate nor
  // leave the loops open.
  for (const char* options :
       {R"({"dedupe_mm": 0.01})", R"({"join_mm": 0.05, "dedupe_mm": 0.01, "order": true})"}) {
    DocumentPrepResult r = prepare_document(doc, parse_laser_prep_request(J(options)));
    EXPECT_EQ(r.report["open_paths"], 0) << options;
    EXPECT_EQ(r.report["duplicates_removed_mm"], 0.0) << options;
    const Json& entities = r.document["entities"];
    ASSERT_EQ(entities.size(), 2u) << options;
    std::size_t points = 0;
    for (const Json& e : entities) {
      EXPECT_EQ(e["points"].front(), e["points"].back()) << options << ": closed";
      EXPECT_EQ(e["fill"], "#000000");
      points += e["points"].size();
    }
    // The outer loop has four corners, the bridge foot (0, 5) and the repeated start, which makes
    // 6. The hole has four corners, (3, 5) and its repeat, again 6.
    EXPECT_EQ(points, 6u + 6u) << options << ": two loops with their repeats, no bridge";
  }
}

}  // namespace
}  // namespace quorlin::backend
