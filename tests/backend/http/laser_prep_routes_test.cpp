/*
 * Posts small drawings to the laser-prep route of a running service and checks the reply document,
 * the report's numbers and the refusals. A test builds its body from drawing() or one_entity()
 * plus an options object, sends it with the fixture's post() and reads the reply with J(). The
 * fixture starts a new service over its own temp folder for each test, so no state passes between
 * tests. The expected ids, positions and lengths follow from the entity order and coordinates in
 * drawing(), so a change there shifts the numbers asserted further down.
 */
#include "common/json_text.h"
#include "test_service.h"

#include <gtest/gtest.h>

#include <vector>

namespace quorlin::backend {
namespace {

using common::Json;
using testing::make_test_context;
using testing::RunningService;
using testing::TempDir;

Json J(const std::string& text) { return common::parse_json_text(text); }

// Two rectangles overlapping by half, an open L of two lines with a gap, a text, layers and a
// member the service does not know.
Json drawing() {
  // r1 covers x 0 to 10 and r2 x 5 to 15, so their top and bottom edges share 5 mm each. l1 ends
  // at x 40 and l2 starts at 40.03: a gap of 0.03 mm, within the 0.05 mm join distance used below.
  // h has exactly l1's points but sits on the invisible layer, which shows whether hidden paths
  // are left alone.
  return J(R"({
    "app": "Quorlin", "custom": {"keep": [1, 2]},
    "layers": [{"id": "cut", "name": "Cut", "visible": true},
               {"id": "hidden", "name": "Hidden", "visible": false}],
    "entities": [
      {"id": "r1", "type": "rect", "layer": "cut", "x": 0, "y": 0, "width": 10, "height": 10},
      {"id": "r2", "type": "rect", "layer": "cut", "x": 5, "y": 0, "width": 10, "height": 10},
      {"id": "t", "type": "text", "layer": "cut", "x": 1, "y": 1, "text": "label"},
      {"id": "l1", "type": "line", "layer": "cut", "points": [[30, 0], [40, 0]]},
      {"id": "l2", "type": "line", "layer": "cut", "points": [[40.03, 0], [40, 10]]},
      {"id": "h", "type": "line", "layer": "hidden", "points": [[30, 0], [40, 0]]}
    ]})");
}

class LaserPrepRouteTest : public ::testing::Test {
 protected:
  // Must stay above service: members are built in order and destroyed in reverse, so the folder
  // exists before the service gets its path and is removed after the service has gone.
  TempDir data{"laser_prep_route"};
  RunningService service{make_test_context(data.path)};

  // The result is empty when no response arrived at all; an HTTP error status still counts as a
  // result.
  httplib::Result post(const Json& body) {
    return service.client().Post("/api/laser-prep", common::dump_json_compact(body),
                                 "application/json");
  }
};

// Keeps the document's order, so comparing with a list checks which entities are left and also
// where they stand. An id that is not a string throws.
std::vector<std::string> ids(const Json& document) {
  std::vector<std::string> out;
  for (const Json& e : document["entities"]) out.push_back(e["id"].get<std::string>());
  return out;
}

TEST_F(LaserPrepRouteTest, JoinKeepsEverythingElseAsItWas) {
  Json body = {{"document", drawing()}, {"options", {{"join_mm", 0.05}}}};
  auto res = post(body);
  ASSERT_TRUE(res);
  ASSERT_EQ(res->status, 200) << res->body;
  Json reply = J(res->body);
  EXPECT_EQ(reply["ok"], true);
  const Json& doc = reply["document"];
  EXPECT_EQ(doc["custom"], drawing()["custom"]);
  EXPECT_EQ(doc["layers"], drawing()["layers"]);
  // The two lines became one polyline under the first one's id; the hidden line is untouched.
  EXPECT_EQ(ids(doc), (std::vector<std::string>{"r1", "r2", "t", "l1", "h"}));
  // l1 and l2 take one place in the reply, so h moves from index 5 of the source drawing to index
  // 4. Whole entities are compared, which catches a member added or dropped along the way.
  EXPECT_EQ(doc["entities"][0], drawing()["entities"][0]);
  EXPECT_EQ(doc["entities"][3]["type"], "polyline");
  // Two lines of two points make four; the ends at 40 and 40.03 merge into one, which leaves
  // three.
  EXPECT_EQ(doc["entities"][3]["points"].size(), 3u);
  EXPECT_EQ(doc["entities"][4], drawing()["entities"][5]);
  EXPECT_EQ(reply["report"]["joined"], 1);
  // The joined L is still open and is the one path counted; h would make it two if hidden layers
  // were included.
  EXPECT_EQ(reply["report"]["open_paths"], 1);
}

TEST_F(LaserPrepRouteTest, DedupeRemovesTheSharedPartOfOverlappingRectangles) {
  auto res = post({{"document", drawing()}, {"options", {{"dedupe_mm", 0.01}}}});
  ASSERT_EQ(res->status, 200) << res->body;
  // l1 and h coincide over 10 mm, yet the expected total is 10 and not 20, so a path on a hidden
  // layer does not count as a duplicate.
  Json reply = J(res->body);
  // r2's top and bottom edges lie on r1's over 5 mm each.
  EXPECT_NEAR(reply["report"]["duplicates_removed_mm"].get<double>(), 10.0, 1e-6);
}

TEST_F(LaserPrepRouteTest, BooleanUnionReplacesTheOperandsWithOneOutline) {
  // The inner {"r1", "r2"} stays a JSON array because its elements are plain strings; the braces
  // around it become an object because each element there is a pair starting with a string.
  Json body = {{"document", drawing()},
               {"options", {{"boolean", {{"op", "union"}, {"ids", {"r1", "r2"}}}}}}};
  auto res = post(body);
  ASSERT_EQ(res->status, 200) << res->body;
  Json reply = J(res->body);
  const Json& doc = reply["document"];
  EXPECT_EQ(ids(doc), (std::vector<std::string>{"r1", "t", "l1", "l2", "h"}));
  // The union stands where r1 stood, at the head of the list, and r2's entry is gone.
  const Json& outline = doc["entities"][0];
  EXPECT_EQ(outline["type"], "polyline");
  EXPECT_EQ(outline["layer"], "cut");
  // The union runs from x 0 to 15. Four corners plus the repeated first one give 5, so the points
  // at x 5 and 10, where the rectangles' edges meet, must not remain on the straight sides.
  EXPECT_EQ(outline["points"].size(), 5u) << "a 15 x 10 rectangle, closed by its first point";
  EXPECT_EQ(reply["report"]["boolean"]["loops"], 1);
}

TEST_F(LaserPrepRouteTest, BadOptionsAre422WithDetail) {
  struct Case {
    Json options;
    std::string detail;
  };
  // The details echo the offending value: the integer -1 returns as -1.0, while values of the
  // wrong kind appear as JSON text, quotes included. The last two cases pass the check of the ids'
  // count and fail on what the ids refer to.
  std::vector<Case> cases = {
      {{{"join_mm", -1}}, "join_mm must be within 0-1000 mm: -1.0"},
      {{{"order", "yes"}}, "order must be true or false: \"yes\""},
      {{{"glue_mm", 1}}, "unknown option: glue_mm"},
      {{{"boolean", {{"op", "merge"}, {"ids", {"r1", "r2"}}}}},
       "boolean.op must be 'union', 'difference', 'intersection' or 'xor': \"merge\""},
      {{{"boolean", {{"op", "union"}, {"ids", {"r1"}}}}},
       "boolean.ids must list at least two entity ids"},
      {{{"boolean", {{"op", "union"}, {"ids", {"r1", "nope"}}}}},
       "boolean: no path entity with id nope"},
      {{{"boolean", {{"op", "union"}, {"ids", {"r1", "l1"}}}}},
       "boolean: entity l1 is not a closed path"},
  };
  for (const Case& c : cases) {
    auto res = post({{"document", drawing()}, {"options", c.options}});
    ASSERT_TRUE(res);
    EXPECT_EQ(res->status, 422) << c.detail;
    EXPECT_EQ(J(res->body)["detail"], c.detail);
  }
  // The options are an empty object, so the document alone can be the reason for the refusal.
  auto res = post({{"document", "text"}, {"options", Json::object()}});
  EXPECT_EQ(res->status, 422);
  EXPECT_EQ(J(res->body)["detail"], "document must be a JSON object");
}

// A drawing of one entity on layer "cut" (with the layers of drawing()).
Json one_entity(const std::string& entity) {
  Json doc = drawing();
  // Json::array keeps the list explicit: bare braces around a single Json value may copy that
  // value instead of wrapping it.
  doc["entities"] = Json::array({J(entity)});
  return doc;
}

// A line entity of n points along x, 1 mm apart.
std::string line_of(std::size_t n) {
  std::string points;
  // The comma goes before every point but the first: n = 3 gives [0,0],[1,0],[2,0].
  for (std::size_t i = 0; i < n; ++i) points += (i ? ",[" : "[") + std::to_string(i) + ",0]";
  return R"({"id": "p", "type": "polyline", "layer": "cut", "points": [)" + points + "]}";
}

TEST_F(LaserPrepRouteTest, DrawingsBeyondTheBoundsAre400NamingTheValue) {
  struct Case {
    std::string entity;
    std::string options;
    int status;
    std::string detail;  // the reply's detail starts with this (empty: a 200)
  };
  const std::string range = " mm is outside the range laser preparation works in (±1e+09 mm)";
  const std::string most = "laser preparation takes at most 100000 points in one path";
  // The number in a detail is the coordinate that went out of range, which may be a sum: the
  // rect's 9e8 + 2e8 is reported as 1100000000.0, its right edge. The circle at cx -2e9 is
  // reported by its centre, not by its leftmost point. The pairs at 1e9 mm and at 100000 points
  // show that both bounds are inclusive.
  std::vector<Case> cases = {
      {R"({"id": "c", "type": "circle", "layer": "cut", "cx": 0, "cy": 0, "r": 1e308})",
       R"({"order": true})", 400, "entity c: 1e+308" + range},
      // Refused before it is flattened into a million chords.
      {R"({"id": "c", "type": "circle", "layer": "cut", "cx": 0, "cy": 0, "r": 2e9})",
       R"({"order": true})", 400, "entity c: 2000000000.0" + range},
      {R"({"id": "c", "type": "circle", "layer": "cut", "cx": -2e9, "cy": 0, "r": 1})",
       R"({"order": true})", 400, "entity c: -2000000000.0" + range},
      {R"({"id": "l", "type": "line", "layer": "cut", "points": [[0, 0], [0, 1e20]]})",
       R"({"order": true})", 400, "entity l: 1e+20" + range},
      {R"({"id": "l", "type": "line", "layer": "cut", "points": [[0, 0], [1.5e9, 0]]})",
       R"({"join_mm": 0.05})", 400, "entity l: 1500000000.0" + range},
      {R"({"id": "r", "type": "rect", "layer": "cut", "x": 9e8, "y": 0, "width": 2e8,
           "height": 1})",
       R"({"kerf_mm": 0.1})", 400, "entity r: 1100000000.0" + range},
      // At the bound a drawing still goes through, however long and thin it is.
      {R"({"id": "l", "type": "line", "layer": "cut", "points": [[-1e9, 0], [1e9, 0]]})",
       R"({"join_mm": 0.05, "dedupe_mm": 0.01, "order": true})", 200, ""},
      {line_of(100001), R"({"order": true})", 400, "entity p: 100001 points; " + most},
      {line_of(100000), R"({"order": true})", 200, ""},
      {R"({"id": "c", "type": "circle", "layer": "cut", "cx": 0, "cy": 0, "r": 1e8})",
       R"({"order": true})", 400, "entity c: "},
      {R"({"id": "c", "type": "circle", "layer": "cut", "cx": 0, "cy": 0, "r": 1e6})",
       R"({"order": true})", 200, ""},
  };
  for (const Case& c : cases) {
    auto res = post({{"document", one_entity(c.entity)}, {"options", J(c.options)}});
    ASSERT_TRUE(res);
    // Cut short because the entity text of the long paths holds 100000 points and would flood a
    // failure message.
    EXPECT_EQ(res->status, c.status) << c.entity.substr(0, 80) << " " << res->body.substr(0, 200);
    if (c.status == 200) {
      // No number of the reply is infinite or NaN: the text parses back as JSON.
      EXPECT_NO_THROW(J(res->body)) << c.entity.substr(0, 80);
      continue;
    }
    std::string detail = J(res->body)["detail"].get<std::string>();
    // Compares the start alone, so the circle of radius 1e8 can expect just "entity c: " without
    // fixing how many points flattening yields. The request after the loop checks the rest of that
    // message.
    EXPECT_EQ(detail.substr(0, c.detail.size()), c.detail) << detail;
  }
  // A circle that flattens to more points than a path may hold names their number.
  auto res = post({{"document", one_entity(R"({"id": "c", "type": "circle", "layer": "cut",
                                               "cx": 0, "cy": 0, "r": 1e8})")},
                   {"options", J(R"({"order": true})")}});
  EXPECT_NE(J(res->body)["detail"].get<std::string>().find(" points once flattened; " + most),
            std::string::npos)
      << res->body;
}

}  // namespace
}  // namespace quorlin::backend
