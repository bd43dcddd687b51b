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

Json drawing() {
  return J(R"({"paper": {"width": 100, "height": 100},
    "layers": [{"id": "Cut", "name": "Cut", "operation": "cut",
                "operationSettings": {"speed_mm_min": 600, "power_pct": 80}}],
    "entities": [{"id": "r", "type": "rect", "layer": "Cut", "x": 10, "y": 10,
                  "width": 10, "height": 10}]})");
}

class GcodeRouteTest : public ::testing::Test {
 protected:
  TempDir data{"gcode_route"};
  RunningService service{make_test_context(data.path)};

  httplib::Result post(const std::string& route, const Json& body) {
    return service.client().Post(route, common::dump_json_compact(body), "application/json");
  }
};

TEST_F(GcodeRouteTest, ExportAnswersTheProgramAsAFile) {
  auto res = post("/api/export/gcode",
                  {{"filename", "part"}, {"document", drawing()}, {"machine", {{"s_max", 255}}}});
  ASSERT_TRUE(res);
  ASSERT_EQ(res->status, 200) << res->body;
  EXPECT_NE(res->get_header_value("Content-Disposition").find("part.gcode"), std::string::npos);
  EXPECT_NE(res->body.find("G1 X10.000 Y90.000 S204.0 F600.0"), std::string::npos) << res->body;
  EXPECT_EQ(res->body.substr(res->body.size() - 3), "M5\n");
}

TEST_F(GcodeRouteTest, EstimateAnswersTheFigures) {
  auto res = post("/api/job-estimate", {{"document", drawing()}});
  ASSERT_TRUE(res);
  ASSERT_EQ(res->status, 200) << res->body;
  Json reply = J(res->body);
  EXPECT_EQ(reply["estimate"]["cut_mm"], 40.0);
  EXPECT_EQ(reply["estimate"]["layers"].size(), 1u);
  // The preview's moves are on the sheet again (y down): a travel in, then the square burned.
  const Json& path = reply["toolpath"];
  ASSERT_EQ(path.size(), 2u);
  EXPECT_EQ(path[0]["burn"], false);
  EXPECT_EQ(path[0]["points"].back(), Json::array({10.0, 20.0}));
  EXPECT_EQ(path[1]["burn"], true);
  EXPECT_EQ(path[1]["points"].size(), 5u);
  for (const Json& p : path[1]["points"]) {
    EXPECT_GE(p[1].get<double>(), 10.0);
    EXPECT_LE(p[1].get<double>(), 20.0);
  }
}

TEST_F(GcodeRouteTest, BadSettingsAreRefusedWithTheirMessage) {
  Json doc = drawing();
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
  std::size_t count = J(shipped->body)["materials"].size();
  EXPECT_GE(count, 5u);
  fs::create_directories(data.path / "settings" / "laser");
  common::write_file_atomic(data.path / "settings" / "laser" / "materials.json",
                            R"({"materials": [{"id": "felt-3mm", "material": "Felt",
                                "thickness_mm": 3, "operations": {"cut": {"power_pct": 60}}}]})");
  Json reply = J(service.client().Get("/api/materials")->body);
  ASSERT_EQ(reply["materials"].size(), count + 1);
  EXPECT_EQ(reply["materials"].back()["id"], "felt-3mm");
}

}  // namespace
}  // namespace quorlin::backend
