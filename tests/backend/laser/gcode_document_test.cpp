#include "backend/laser/gcode_document.h"

#include "common/json_text.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace quorlin::backend {
namespace {

using common::Json;

Json J(const std::string& text) { return common::parse_json_text(text); }

// A 100 x 100 sheet with Cut, Engrave and Score layers (Cut first in the list).
Json drawing(const std::string& entities) {
  return J(R"({"paper": {"width": 100, "height": 100},
    "layers": [{"id": "Cut", "name": "Cut", "operation": "cut"},
               {"id": "Engrave", "name": "Engrave", "operation": "engrave"},
               {"id": "Score", "name": "Score", "operation": "score", "visible": false},
               {"id": "Other", "name": "Other"}],
    "entities": )" +
           entities + "}");
}

std::vector<std::string> layer_ids(const laser_prep::GcodeJob& job) {
  std::vector<std::string> out;
  for (const auto& op : job.operations) out.push_back(op.layer_id);
  return out;
}

TEST(GcodeDocument, OperationsFollowTheLayerListWithCutsLastAndHiddenLayersLeftOut) {
  Json doc = drawing("[]");
  Json ops = J(R"({"Cut": {}, "Engrave": {"mode": "fill"}, "Score": {}, "Other": {}})");
  EXPECT_EQ(layer_ids(gcode_job(doc, ops, {}, "job")),
            (std::vector<std::string>{"Engrave", "Other", "Cut"}));
  // Settings stored on the layer serve when the operations file names none.
  doc["layers"][0][kLayerCutSettingsKey] = J(R"({"speed_mm_min": 300})");
  laser_prep::GcodeJob job = gcode_job(doc, Json(), {}, "job");
  ASSERT_EQ(layer_ids(job), (std::vector<std::string>{"Cut"}));
  EXPECT_EQ(job.operations[0].settings.speed_mm_min, 300.0);
}

TEST(GcodeDocument, LayersOfALaserKindTakePartWithDefaultsWhenTheyHoldShapes) {
  Json doc = drawing(R"([
    {"id": "r", "type": "rect", "layer": "Engrave", "x": 10, "y": 10, "width": 5, "height": 5},
    {"id": "s", "type": "rect", "layer": "Other", "x": 10, "y": 10, "width": 5, "height": 5}])");
  laser_prep::GcodeJob job = gcode_job(doc, Json(), {}, "job");
  // Cut is empty and Other is no laser layer: Engrave alone, filling with the defaults.
  ASSERT_EQ(layer_ids(job), (std::vector<std::string>{"Engrave"}));
  EXPECT_EQ(job.operations[0].settings.mode, laser_prep::OperationMode::fill);
  EXPECT_EQ(job.operations[0].settings.speed_mm_min, laser_prep::OperationSettings{}.speed_mm_min);
  // Settings without a mode fill on an engrave layer, and follow outlines when they say so.
  EXPECT_EQ(
      gcode_job(doc, J(R"({"Engrave": {"power_pct": 10}})"), {}, "job").operations[0].settings.mode,
      laser_prep::OperationMode::fill);
  EXPECT_EQ(
      gcode_job(doc, J(R"({"Engrave": {"mode": "line"}})"), {}, "job").operations[0].settings.mode,
      laser_prep::OperationMode::line);
}

TEST(GcodeDocument, TextsBurnAsOutlinesOrAsSingleLineStrokes) {
  // "Hi" of 10 mm at (20, 50): outlines where a layer fills or cuts, strokes where a line
  // operation scores; always within the text's place, mirrored into machine y.
  struct Case {
    const char* layer;
    const char* settings;
    bool closed;  // every path a loop, or most of them open
  };
  const Case cases[] = {
      {"Engrave", R"({})", true},
      {"Cut", R"({})", true},
      {"Score", R"({"mode": "line"})", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.layer);
    Json doc = drawing(std::string(R"([{"id": "t", "type": "text", "layer": ")") + c.layer +
                       R"(", "x": 20, "y": 50, "size": 10, "text": "Hi", "font": "DejaVu Sans"}])");
    doc["layers"][2]["visible"] = true;
    Json ops = Json::object();
    ops[c.layer] = J(c.settings);
    const laser_prep::GcodeJob job = gcode_job(doc, ops, {}, "job");
    ASSERT_EQ(job.operations.size(), 1u);
    const auto& paths = job.operations[0].paths;
    ASSERT_GE(paths.size(), 3u);
    std::size_t closed = 0;
    for (const auto& path : paths) {
      closed += path.closed;
      for (const auto& p : path.points) {
        EXPECT_GE(p.x, 20.0 - 1e-9);
        EXPECT_LT(p.x, 20.0 + 15.0);
        // Machine y is up from the sheet's front edge: the baseline at 100 - 50 = 50.
        EXPECT_GE(p.y, 50.0 - 1e-9);
        EXPECT_LT(p.y, 50.0 + 8.0);
      }
    }
    // Outlines are loops; strokes are open but for a dot that comes back to its start.
    if (c.closed) {
      EXPECT_EQ(closed, paths.size());
    } else {
      EXPECT_LE(closed * 2, paths.size());
    }
  }
}

TEST(GcodeDocument, GeometryIsMirroredIntoMachineCoordinatesWithItsArcs) {
  Json doc = drawing(R"([
    {"id": "r", "type": "rect", "layer": "Cut", "x": 10, "y": 20, "width": 30, "height": 5},
    {"id": "c", "type": "circle", "layer": "Cut", "cx": 50, "cy": 50, "r": 4},
    {"id": "b", "type": "polyline", "layer": "Cut", "points": [[0, 10], [10, 10]], "bulges": [1]},
    {"id": "f", "type": "polyline", "layer": "Cut", "cornerKind": "fillet", "center": [70, 70],
     "radius": 5, "startAngleDeg": 0, "endAngleDeg": 90, "ccw": true},
    {"id": "x", "type": "rect", "layer": "Other", "x": 0, "y": 0, "width": 1, "height": 1}])");
  laser_prep::GcodeJob job = gcode_job(doc, J(R"({"Cut": {}})"), {}, "job");
  ASSERT_EQ(job.operations.size(), 1u);
  const auto& paths = job.operations[0].paths;
  ASSERT_EQ(paths.size(), 4u);
  EXPECT_EQ(paths[0].points[0], (common::Vec2{10, 80}));
  EXPECT_EQ(paths[0].points[2], (common::Vec2{40, 75}));
  EXPECT_EQ(paths[1].points, (std::vector<common::Vec2>{{54, 50}, {46, 50}}));
  EXPECT_EQ(paths[1].bulges, (std::vector<double>{-1, -1}));
  // A bulge bowing up the page (y down) bows up the machine too: clockwise there, so negative.
  EXPECT_EQ(paths[2].bulges, (std::vector<double>{-1}));
  // The fillet arc: a quarter from (75, 70) to (70, 75) on the page.
  EXPECT_NEAR(paths[3].points[0].x, 75, 1e-12);
  EXPECT_NEAR(paths[3].points[0].y, 30, 1e-12);
  EXPECT_NEAR(paths[3].points[1].y, 25, 1e-12);
  EXPECT_NEAR(paths[3].bulges[0], -std::tan(M_PI / 8), 1e-12);
  std::string text = export_gcode(doc, J(R"({"Cut": {}})"), {}, "job").text;
  EXPECT_NE(text.find("G2 X10.000 Y90.000 I5.000 J0.000"), std::string::npos) << text;
}

TEST(GcodeDocument, BadOperationsAreRefusedNamingTheLayerAndField) {
  struct Case {
    const char* operations;
    const char* message;
  };
  const Case cases[] = {
      {R"({"Nope": {}})", "operations: the document has no layer 'Nope'"},
      {R"({"Cut": {"mode": "raster"}})",
       "operation of layer 'Cut': mode must be 'line' or 'fill': raster"},
      {R"({"Cut": {"speed_mm_min": 0}})",
       "operation of layer 'Cut': speed_mm_min must be > 0: 0.0"},
      {R"({"Cut": {"power_pct": 101}})",
       "operation of layer 'Cut': power_pct must be within 0-100: 101.0"},
      {R"({"Engrave": {"fill_interval_mm": 0}})",
       "operation of layer 'Engrave': fill_interval_mm must be > 0 and at most 1000: 0.0"},
      {R"([1])", "operations must be a JSON object keyed by layer id"},
  };
  for (const auto& c : cases) {
    try {
      export_gcode(drawing("[]"), J(c.operations), {}, "job");
      ADD_FAILURE() << c.operations << " was accepted";
    } catch (const GcodeError& e) {
      EXPECT_EQ(std::string(e.what()), c.message);
    }
  }
  EXPECT_THROW(parse_machine_profile(J(R"({"s_max": 0})")), GcodeError);
}

TEST(GcodeDocument, EstimateFiguresPerLayerAndInAll) {
  Json doc = drawing(R"([{"id": "r", "type": "rect", "layer": "Cut", "x": 10, "y": 10,
                          "width": 10, "height": 10}])");
  Json est = export_gcode(doc, J(R"({"Cut": {"speed_mm_min": 600}})"), {}, "job").estimate;
  EXPECT_EQ(est["cut_mm"], 40.0);
  EXPECT_EQ(est["layers"][0]["layer"], "Cut");
  EXPECT_EQ(est["layers"][0]["mode"], "line");
  EXPECT_EQ(est["layers"][0]["cut_mm"], 40.0);
  EXPECT_GT(est["seconds"].get<double>(), 4.0);  // 40 mm at 10 mm/s and the travel
  EXPECT_EQ(est["seconds"], est["layers"][0]["seconds"]);
}

}  // namespace
}  // namespace quorlin::backend
