/*
 * Builds laser test grids from a range of speeds and a range of powers and checks the documents
 * that come out. The first test follows one 3 by 2 grid from request to layers, labels and square
 * positions, then hands the same document to gcode_job to see that the settings survive. The
 * second covers line mode and the refusals, which arrive as TestGridError with an exact message.
 */
#include "backend/laser/test_grid.h"

#include "backend/laser/gcode_document.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace quorlin::backend {
namespace {

TEST(TestGrid, SquaresOnTheirOwnLayersWithEvenlySpacedSettings) {
  TestGridRequest request;
  // The members are first value, last value and count, so this gives 1000, 2000 and 3000. With two
  // powers that makes six squares, and the label layer brings the layers to seven.
  request.speeds_mm_min = {1000, 3000, 3};
  request.powers_pct = {20, 60, 2};
  Json doc = test_grid_document(request);
  const Json& layers = doc["layers"];
  ASSERT_EQ(layers.size(), 7u);
  EXPECT_EQ(layers[0]["id"], "grid_labels");
  // The labels are scored with the middle square's settings (column 2 of 3, row 2 of 2).
  EXPECT_EQ(layers[0]["operation"], "score");
  EXPECT_EQ(layers[0][kLayerCutSettingsKey]["mode"], "line");
  EXPECT_EQ(layers[0][kLayerCutSettingsKey]["speed_mm_min"], 2000.0);
  EXPECT_EQ(layers[0][kLayerCutSettingsKey]["power_pct"], 60.0);
  struct Cell {
    std::size_t layer;
    const char* id;
    const char* name;
    double speed, power;
  };
  // Speed runs fastest: a square's layer index is (row - 1) * 3 + column, so grid_03_02 sits at 3
  // + 3 = 6.
  const Cell cells[] = {{1, "grid_01_01", "1000 mm/min 20%", 1000, 20},
                        {2, "grid_02_01", "2000 mm/min 20%", 2000, 20},
                        {3, "grid_03_01", "3000 mm/min 20%", 3000, 20},
                        {6, "grid_03_02", "3000 mm/min 60%", 3000, 60}};
  for (const auto& c : cells) {
    const Json& layer = layers[c.layer];
    EXPECT_EQ(layer["id"], c.id);
    EXPECT_EQ(layer["name"], c.name);
    EXPECT_EQ(layer["operation"], "engrave");
    EXPECT_EQ(layer[kLayerCutSettingsKey]["speed_mm_min"], c.speed) << c.id;
    EXPECT_EQ(layer[kLayerCutSettingsKey]["power_pct"], c.power) << c.id;
    EXPECT_EQ(layer[kLayerCutSettingsKey]["mode"], "fill");
  }
  // Labels: three speeds above the columns, two powers beside the rows; then the squares.
  std::vector<std::string> labels;
  for (const Json& e : doc["entities"])
    if (e["type"] == "text") labels.push_back(e["text"].get<std::string>());
  EXPECT_EQ(labels, (std::vector<std::string>{"1000", "2000", "3000", "20%", "60%"}));
  const Json& last = doc["entities"].back();
  EXPECT_EQ(last["layer"], "grid_03_02");
  EXPECT_EQ(last["x"], 20.0 + 2 * 14.0);
  EXPECT_EQ(last["y"], 15.0 + 14.0);
  // Three pitches of 14, less the 4 after the last column, give 20 + 42 - 4 + 10 = 68.
  EXPECT_EQ(doc["paper"]["width"], 20.0 + 3 * 14.0 - 4.0 + 10.0);
  // Every square's settings reach the G-code, and the labels burn first as open strokes: seven
  // operations.
  const laser_prep::GcodeJob job = gcode_job(doc, Json(), {}, "grid");
  ASSERT_EQ(job.operations.size(), 7u);
  EXPECT_EQ(job.operations[0].layer_id, "grid_labels");
  EXPECT_GT(job.operations[0].paths.size(), 10u);
  EXPECT_EQ(job.operations[0].settings.mode, laser_prep::OperationMode::line);
  // Single-line strokes: the "1", the "2" and the "%" are open (the zeros close on themselves).
  std::size_t open = 0;
  for (const auto& path : job.operations[0].paths) open += !path.closed;
  EXPECT_GE(open, 7u);
}

TEST(TestGrid, LineModeScoresAndBadRangesAreRefused) {
  TestGridRequest request;
  // Equal ends with a count of 1 give a single square, which is layers[1] behind the labels.
  request.speeds_mm_min = {500, 500, 1};
  request.powers_pct = {10, 10, 1};
  request.mode = laser_prep::OperationMode::line;
  EXPECT_EQ(test_grid_document(request)["layers"][1]["operation"], "score");
  struct Case {
    ValueRange speeds, powers;
    const char* message;
  };
  // Each row breaks one rule only, so the message can come from no other check.
  const Case cases[] = {
      {{100, 200, 0}, {10, 20, 2}, "speeds count must be within 1-20: 0"},
      {{100, 200, 2}, {10, 20, 21}, "powers count must be within 1-20: 21"},
      {{0, 200, 2}, {10, 20, 2}, "speed_mm_min must be > 0: 0.0"},
      {{100, 200, 2}, {50, 120, 2}, "power_pct must be within 0-100: 120.0"},
  };
  for (const auto& c : cases) {
    request.speeds_mm_min = c.speeds;
    request.powers_pct = c.powers;
    try {
      test_grid_document(request);
      // Reached only when nothing was thrown.
      ADD_FAILURE() << c.message;
    } catch (const TestGridError& e) {
      EXPECT_EQ(std::string(e.what()), c.message);
    }
  }
}

}  // namespace
}  // namespace quorlin::backend
