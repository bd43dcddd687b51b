/*
 * Sends requests to the G-code, estimate, material, machine and test-grid routes of a running
 * service and checks status, reply and what the service keeps between requests. The fixture gives
 * each test its own service over its own temporary data folder, so a machine or material stored by
 * one test does not reach another. The expected figures follow from one small drawing, a 10 mm
 * square on a 100 mm sheet cut at 80 % power. Within a test the order of requests matters where a
 * later one relies on what an earlier one stored.
 */
#include "common/file_io.h"
#include "common/json_text.h"
#include "test_service.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace quorlin::backend {
namespace {

namespace fs = std::filesystem;
using common::Json;
using testing::make_test_context;
using testing::RunningService;
using testing::TempDir;

Json J(const std::string& text) { return common::parse_json_text(text); }

// The numbers the tests expect come from here: the square spans 10 to 20 on both axes with y down,
// so on the 100 high sheet its top edge lies at 100 - 10 = 90 in the program. Changing a size,
// speed or power here changes the expectations in several tests.
Json drawing() {
  return J(R"({"paper": {"width": 100, "height": 100},
    "layers": [{"id": "Cut", "name": "Cut", "operation": "cut",
                "operationSettings": {"speed_mm_min": 600, "power_pct": 80}}],
    "entities": [{"id": "r", "type": "rect", "layer": "Cut", "x": 10, "y": 10,
                  "width": 10, "height": 10}]})");
}

class GcodeRouteTest : public ::testing::Test {
 protected:
  // Declared before the service because the service's context is built from its path. Members are
  // destroyed in reverse order, so the service goes first and the folder after it.
  TempDir data{"gcode_route"};
  RunningService service{make_test_context(data.path)};

  httplib::Result post(const std::string& route, const Json& body) {
    return service.client().Post(route, common::dump_json_compact(body), "application/json");
  }
};

TEST_F(GcodeRouteTest, ExportAnswersTheProgramAsAFile) {
  // The doubled braces around s_max matter: a list holding one key and value pair becomes a JSON
  // object, while a single pair of braces would make the array ["s_max", 255].
  auto res = post("/api/export/gcode",
                  {{"filename", "part"}, {"document", drawing()}, {"machine", {{"s_max", 255}}}});
  ASSERT_TRUE(res);
  ASSERT_EQ(res->status, 200) << res->body;
  EXPECT_NE(res->get_header_value("Content-Disposition").find("part.gcode"), std::string::npos);
  // S is the layer's power as a share of s_max, 0.80 * 255 = 204, and F is its speed of 600
  // mm/min.
  EXPECT_NE(res->body.find("G1 X10.000 Y90.000 S204.0 F600.0"), std::string::npos) << res->body;
  // The last three characters must be the laser-off command and its newline, so nothing may be
  // written after it.
  EXPECT_EQ(res->body.substr(res->body.size() - 3), "M5\n");
}

TEST_F(GcodeRouteTest, EstimateAnswersTheFigures) {
  auto res = post("/api/job-estimate", {{"document", drawing()}});
  ASSERT_TRUE(res);
  ASSERT_EQ(res->status, 200) << res->body;
  Json reply = J(res->body);
  // The perimeter of the square, 4 * 10 mm; the travel to its first corner is not counted as
  // cutting.
  EXPECT_EQ(reply["estimate"]["cut_mm"], 40.0);
  EXPECT_EQ(reply["estimate"]["layers"].size(), 1u);
  // The preview's moves are on the sheet again (y down): a travel in, then the square burned.
  const Json& path = reply["toolpath"];
  ASSERT_EQ(path.size(), 2u);
  EXPECT_EQ(path[0]["burn"], false);
  // The lower left corner of the square in sheet coordinates; with y up the same corner is at Y80
  // in the program.
  EXPECT_EQ(path[0]["points"].back(), Json::array({10.0, 20.0}));
  EXPECT_EQ(path[1]["burn"], true);
  // Four corners plus the first one repeated, which closes the square.
  EXPECT_EQ(path[1]["points"].size(), 5u);
  for (const Json& p : path[1]["points"]) {
    EXPECT_GE(p[1].get<double>(), 10.0);
    EXPECT_LE(p[1].get<double>(), 20.0);
  }
}

TEST_F(GcodeRouteTest, BadSettingsAreRefusedWithTheirMessage) {
  Json doc = drawing();
  // One step outside the rule is enough: 150 breaks the 0-100 range while the rest of the drawing
  // stays valid, so the 422 can only come from this value.
  doc["layers"][0]["operationSettings"]["power_pct"] = 150;
  auto res = post("/api/export/gcode", {{"filename", "part"}, {"document", doc}});
  ASSERT_TRUE(res);
  EXPECT_EQ(res->status, 422);
  EXPECT_NE(res->body.find("power_pct must be within 0-100"), std::string::npos) << res->body;
  auto bad_machine =
      post("/api/job-estimate", {{"document", drawing()}, {"machine", {{"laser_mode", "M7"}}}});
  ASSERT_TRUE(bad_machine);
  EXPECT_EQ(bad_machine->status, 422);
  EXPECT_NE(bad_machine->body.find("laser_mode must be"), std::string::npos);
}

TEST_F(GcodeRouteTest, CutSettingsRideAlongInStorageAndLeaveTheExportsAlone) {
  auto saved = post("/api/save", {{"filename", "kept"}, {"document", drawing()}});
  ASSERT_TRUE(saved);
  ASSERT_EQ(saved->status, 200) << saved->body;
  auto opened = service.client().Get("/api/open/kept.tresk");
  ASSERT_TRUE(opened);
  ASSERT_EQ(opened->status, 200) << opened->body;
  EXPECT_NE(opened->body.find(R"("operationSettings")"), std::string::npos) << opened->body;
  Json plain = drawing();
  // Only the cut settings differ between the two drawings, so equal bodies show that the SVG and
  // DXF writers ignore them.
  plain["layers"][0].erase("operationSettings");
  for (const char* route : {"/api/export/svg", "/api/export/dxf"}) {
    auto with = post(route, {{"filename", "a"}, {"document", drawing()}});
    auto without = post(route, {{"filename", "a"}, {"document", plain}});
    ASSERT_TRUE(with && without);
    EXPECT_EQ(with->body, without->body) << route;
  }
}

TEST_F(GcodeRouteTest, MaterialsAreTheShippedPresetsAndTheUsersOwn) {
  auto shipped = service.client().Get("/api/materials");
  ASSERT_TRUE(shipped);
  ASSERT_EQ(shipped->status, 200) << shipped->body;
  // Counted before the user's file exists, so the later check holds however many presets are
  // shipped.
  std::size_t count = J(shipped->body)["materials"].size();
  EXPECT_GE(count, 5u);
  fs::create_directories(data.path / "settings" / "laser");
  // Written while the service is running: the next request must already list the felt, so the
  // materials cannot be read just once at start.
  common::write_file_atomic(data.path / "settings" / "laser" / "materials.json",
                            R"({"materials": [{"id": "felt-3mm", "material": "Felt",
                                "thickness_mm": 3, "operations": {"cut": {"power_pct": 60}}}]})");
  Json reply = J(service.client().Get("/api/materials")->body);
  // The user's entry is added behind the presets and replaces none of them.
  ASSERT_EQ(reply["materials"].size(), count + 1);
  EXPECT_EQ(reply["materials"].back()["id"], "felt-3mm");
}

TEST_F(GcodeRouteTest, TheMachineIsKeptAndServesEveryLaterProgram) {
  auto first = service.client().Get("/api/machine");
  ASSERT_TRUE(first);
  ASSERT_EQ(first->status, 200) << first->body;
  // With nothing saved yet the route answers the defaults, not an error.
  EXPECT_EQ(J(first->body)["s_max"], 1000.0);
  EXPECT_EQ(J(first->body)["origin"], "front-left");

  auto saved = post("/api/machine", J(R"({"s_max": 255, "bed_width_mm": 300})"));
  ASSERT_EQ(saved->status, 200) << saved->body;
  EXPECT_EQ(J(saved->body)["s_max"], 255.0);
  EXPECT_EQ(J(saved->body)["bed_height_mm"], 400.0);  // the rest keeps its defaults
  // Read back through the route rather than taken from the save reply, and used below as the
  // reference for what must survive the refusals.
  Json kept = J(service.client().Get("/api/machine")->body);
  EXPECT_EQ(kept["s_max"], 255.0);
  EXPECT_EQ(kept["bed_width_mm"], 300.0);
  // The program written without a machine of its own takes the kept one: 80 % of 255.
  auto program = post("/api/export/gcode", {{"filename", "part"}, {"document", drawing()}});
  ASSERT_EQ(program->status, 200) << program->body;
  EXPECT_NE(program->body.find("S204"), std::string::npos);

  // A broken machine is refused naming its field, and the kept one stays.
  for (const char* bad : {R"({"s_max": -1})", R"({"laser_mode": "M7"})", R"({"wheels": 4})"}) {
    SCOPED_TRACE(bad);
    auto refused = post("/api/machine", J(bad));
    EXPECT_EQ(refused->status, 422) << refused->body;
  }
  // Compares the whole machine, so a refused request that had changed even one field would show.
  EXPECT_EQ(J(service.client().Get("/api/machine")->body), kept);
}

TEST_F(GcodeRouteTest, TheTestGridIsADrawingWithItsOperations) {
  auto res = post("/api/test-grid", J(R"({"speeds": {"first": 1000, "last": 3000, "count": 3},
                        "powers": {"first": 20, "last": 60, "count": 2}, "mode": "line"})"));
  ASSERT_EQ(res->status, 200) << res->body;
  const Json doc = J(res->body)["document"];
  // Three speeds times two powers give six cells, each with a layer of its own, and one more layer
  // stands before them at index 0.
  ASSERT_EQ(doc["layers"].size(), 7u);
  EXPECT_EQ(doc["layers"][1]["operation"], "score");
  // The last cell combines the last speed with the last power, so both ranges include their end
  // value.
  EXPECT_EQ(doc["layers"][6]["operationSettings"]["speed_mm_min"], 3000.0);
  EXPECT_EQ(doc["layers"][6]["operationSettings"]["power_pct"], 60.0);
  struct Case {
    const char* body;
    const char* message;
  };
  const Case cases[] = {
      {R"({"powers": {"first": 1, "last": 2, "count": 2}})", "speeds must be an object"},
      {R"({"speeds": {"first": 1, "last": 2, "count": 2}, "powers": {"first": 1, "count": 2}})",
       "powers.last must be a number"},
      {R"({"speeds": {"first": 1, "last": 2, "count": 21}, "powers": {"first": 1, "last": 2, "count": 2}})",
       "speeds count must be within 1-20"},
      {R"({"speeds": {"first": 1, "last": 2, "count": 2}, "powers": {"first": 1, "last": 200, "count": 2}})",
       "power_pct must be within 0-100"},
      {R"({"speeds": {"first": 1, "last": 2, "count": 2}, "powers": {"first": 1, "last": 2, "count": 2}, "mode": "wave"})",
       "mode must be"},
  };
  // Each body breaks one rule: a missing range, a missing bound, a count of 21, a power of 200, an
  // unknown mode. The message has to name the part at fault.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.body);
    auto refused = post("/api/test-grid", J(c.body));
    EXPECT_EQ(refused->status, 422);
    EXPECT_NE(refused->body.find(c.message), std::string::npos) << refused->body;
  }
}

}  // namespace
}  // namespace quorlin::backend
