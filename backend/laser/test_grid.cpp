// The power and speed test grid drawing.
#include "backend/laser/test_grid.h"

#include "backend/document/document.h"
#include "backend/document/layer_record.h"
#include "backend/laser/gcode_document.h"
#include "common/number_text.h"

#include <cmath>

namespace quorlin::backend {

namespace {

// Spreads count values over the range with both ends included: 1000 to 3000 in 5 steps gives 1500
// at index 1 and 3000 at index 4. A count of 1 returns early, as the division would be by zero. A
// falling range works the same way.
double value_at(const ValueRange& range, int index) {
  if (range.count <= 1) return range.first;
  return range.first + (range.last - range.first) * index / (range.count - 1);
}

void check_count(const char* name, int count) {
  if (count < 1 || count > kTestGridMaxCount)
    throw TestGridError(std::string(name) + " count must be within 1-" +
                        std::to_string(kTestGridMaxCount) + ": " + std::to_string(count));
}

// Pads to the two digits that kTestGridMaxCount needs, so that ids sort in grid order as text; a
// longer number would not be cut.
std::string two_digits(int n) {
  std::string text = std::to_string(n);
  return text.size() < 2 ? "0" + text : text;
}

Json text_entity(const std::string& id, double x, double y, const std::string& text) {
  Json e = Json::object();
  e["id"] = id;
  e["type"] = "text";
  // Must match the id of the labels layer made in test_grid_document, which holds the cut settings
  // for these texts.
  e["layer"] = "grid_labels";
  e["x"] = x;
  e["y"] = y;
  e["text"] = text;
  e["size"] = 3.0;
  e["color"] = "#000000";
  return e;
}

}  // namespace

Json test_grid_document(const TestGridRequest& request) {
  // The counts are checked first, before they size the paper and drive the loops.
  check_count("speeds", request.speeds_mm_min.count);
  check_count("powers", request.powers_pct.count);
  // Written as a negated range so that NaN is refused too, since its comparisons are all false. A
  // side of 0 is refused, while a gap of 0 is allowed below and makes the squares touch.
  if (!(request.square_mm > 0.0 && request.square_mm <= 100.0))
    throw TestGridError("size must be within 0-100 mm: " +
                        common::format_shortest(request.square_mm));
  if (!(request.gap_mm >= 0.0 && request.gap_mm <= 100.0))
    throw TestGridError("gap must be within 0-100 mm: " + common::format_shortest(request.gap_mm));
  const double pitch = request.square_mm + request.gap_mm;
  const double left = 20.0, top = 15.0, margin = 10.0;
  const int columns = request.speeds_mm_min.count, rows = request.powers_pct.count;

  Json doc = make_import_doc("test grid");
  // The last column and row have no gap after them, hence the subtraction. Five columns of 10 mm
  // squares with 4 mm gaps give 20 + 5 * 14 - 4 + 10 = 96 mm.
  doc["paper"] = {{"size", "custom"},
                  {"orientation", "landscape"},
                  {"width", left + columns * pitch - request.gap_mm + margin},
                  {"height", top + rows * pitch - request.gap_mm + margin}};
  Json layers = Json::array();
  // The labels are scored in single-line strokes so that the burnt grid reads by itself, with
  // the settings of its middle square: strong enough to show, mild enough not to char.
  laser_prep::OperationSettings label_settings;
  label_settings.mode = laser_prep::OperationMode::line;
  // Integer division picks the middle: index 2 of 5, and also index 2 of 4, the later of the two
  // central ones.
  label_settings.speed_mm_min = value_at(request.speeds_mm_min, columns / 2);
  label_settings.power_pct = value_at(request.powers_pct, rows / 2);
  Json labels = layer_record("grid_labels", "Labels", "main", 1);
  labels["operation"] = "score";
  try {
    // Checked before the settings are stored, and rethrown so that callers see only TestGridError
    // for a refused value.
    label_settings.validate();
  } catch (const std::invalid_argument& e) {
    throw TestGridError(e.what());
  }
  labels[kLayerCutSettingsKey] = label_settings.to_dict();
  layers.push_back(std::move(labels));
  Json entities = Json::array();
  // One counter runs through labels and squares to keep the entity ids apart: a 5 by 5 grid uses 1
  // to 10 for labels and 11 to 35 for squares.
  long long number = 0;
  for (int i = 0; i < columns; ++i)
    entities.push_back(text_entity(import_entity_id("grid", ++number), left + i * pitch, top - 4.0,
                                   common::format_general6(value_at(request.speeds_mm_min, i))));
  // The 1.5 is half the label size of 3.0, added to the middle of the row: for a first row of 10
  // mm squares y is 15 + 5 + 1.5 = 21.5.
  for (int j = 0; j < rows; ++j)
    entities.push_back(text_entity(import_entity_id("grid", ++number), 2.0,
                                   top + j * pitch + request.square_mm / 2.0 + 1.5,
                                   common::format_general6(value_at(request.powers_pct, j)) + "%"));
  const bool fill = request.mode == laser_prep::OperationMode::fill;
  for (int j = 0; j < rows; ++j) {
    for (int i = 0; i < columns; ++i) {
      laser_prep::OperationSettings settings;
      settings.mode = request.mode;
      settings.speed_mm_min = value_at(request.speeds_mm_min, i);
      settings.power_pct = value_at(request.powers_pct, j);
      try {
        // One pair out of range refuses the whole grid, so no partly filled drawing is returned.
        settings.validate();
      } catch (const std::invalid_argument& e) {
        throw TestGridError(e.what());
      }
      // Column first, then row, both from 1: the third speed at the first power is "grid_03_01".
      std::string id = "grid_" + two_digits(i + 1) + "_" + two_digits(j + 1);
      // The labels layer is already in the list and took 1, so the squares' layers are numbered
      // from 2.
      Json layer = layer_record(id,
                                common::format_general6(settings.speed_mm_min) + " mm/min " +
                                    common::format_general6(settings.power_pct) + "%",
                                "main", static_cast<long long>(layers.size()) + 1);
      layer["operation"] = fill ? "engrave" : "score";
      layer[kLayerCutSettingsKey] = settings.to_dict();
      layers.push_back(std::move(layer));
      Json square = Json::object();
      square["id"] = import_entity_id("grid", ++number);
      square["type"] = "rect";
      // This link gives the square its speed and power; the rectangle itself carries neither.
      square["layer"] = id;
      square["x"] = left + i * pitch;
      square["y"] = top + j * pitch;
      square["width"] = request.square_mm;
      square["height"] = request.square_mm;
      square["color"] = "#000000";
      entities.push_back(std::move(square));
    }
  }
  doc["layers"] = std::move(layers);
  doc["entities"] = std::move(entities);
  return doc;
}

}  // namespace quorlin::backend
