// Cut settings of one operation layer: the one record of how the laser treats a layer's
// shapes (line or fill, speed, power, passes, air, fill scan, overscan, tabs, lead-in), its
// validation rules and its JSON form.
#pragma once

#include <nlohmann/json_fwd.hpp>

#include <optional>
#include <string_view>

namespace quorlin::laser_prep {

// How the shapes of the layer are burned.
enum class OperationMode {
  line,  // along the outlines (cut, score, vector engrave)
  fill,  // scan lines inside the closed shapes (raster engrave)
};

// "line", "fill"; the parse gives nothing for any other text.
std::string_view to_text(OperationMode mode);
std::optional<OperationMode> parse_operation_mode(std::string_view text);

// Gaps left uncut so that a part stays held in the sheet; width 0 = no tabs.
struct Tabs {
  double width_mm = 0.0;  // length of one gap along the outline
  double every_mm = 0.0;  // distance along the outline from one gap to the next
  friend bool operator==(const Tabs&, const Tabs&) = default;
};

// Every field with its default; field order is the key order of the JSON form.  Building a
// record does not validate it: from_dict does.
struct OperationSettings {
  OperationMode mode = OperationMode::line;
  double speed_mm_min = 1000.0;       // feed of the laser-on moves
  double power_pct = 50.0;            // share of the machine's s_max, 0-100
  int passes = 1;                     // how often the whole operation is repeated, >= 1
  bool air_assist = false;            // M8 before the operation, M9 after it
  double fill_interval_mm = 0.1;      // fill: distance between scan lines, > 0
  double fill_angle_deg = 0.0;        // fill: scan direction from the machine's x axis
  std::optional<double> overscan_mm;  // fill: run-out beyond the shape at S0; unset = "auto"
  Tabs tabs;                          // line: gaps in closed outlines
  double lead_in_mm = 0.0;            // line: start this far off a closed outline, in scrap

  // Throws std::invalid_argument with the message of the first broken rule and its value.
  void validate() const;

  // overscan_mm is "auto" when unset.
  nlohmann::ordered_json to_dict() const;

  // Known keys take their value, missing keys keep defaults; unknown keys and values of the
  // wrong JSON type throw std::invalid_argument naming the key.  The record is validated.
  static OperationSettings from_dict(const nlohmann::ordered_json& map);

  friend bool operator==(const OperationSettings&, const OperationSettings&) = default;
};

}  // namespace quorlin::laser_prep
