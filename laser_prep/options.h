// Laser preparation options: the one record of what a preparation run does, its validation
// rules and its JSON form.
#pragma once

#include <nlohmann/json_fwd.hpp>

#include <string>

namespace quorlin::laser_prep {

// Every field with its default (all operations off); field order is the key order of the JSON
// form.  Building a record does not validate it: from_dict does.
struct LaserPrepOptions {
  double join_mm = 0.0;            // join open ends within this distance; 0 = off
  double dedupe_mm = 0.0;          // remove segments repeated within this distance; 0 = off
  double kerf_mm = 0.0;            // beam cut width to compensate; 0 = off
  bool order = false;              // sort paths into cut order
  std::string direction = "keep";  // cut order: "keep", "clockwise" or "counterclockwise"
  // "flatten": kerf and booleans turn circles and arcs into chords; "arcs": a circle kerfs to a
  // circle and results are fitted back to arcs.  Bulged segments are fitted back either way.
  std::string curves = "flatten";

  // Throws std::invalid_argument with the message of the first broken rule and its value.
  void validate() const;

  nlohmann::ordered_json to_dict() const;

  // Known keys take their value, missing keys keep defaults; unknown keys and values of the
  // wrong JSON type throw std::invalid_argument naming the key.  The record is validated.
  static LaserPrepOptions from_dict(const nlohmann::ordered_json& map);

  friend bool operator==(const LaserPrepOptions&, const LaserPrepOptions&) = default;
};

}  // namespace quorlin::laser_prep
