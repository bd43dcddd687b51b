// Nesting options: the one record of how parts are laid out on sheets, its validation rules and
// its JSON form.
#pragma once

#include <nlohmann/json_fwd.hpp>

#include <cstdint>
#include <string>
#include <vector>

namespace quorlin::laser_prep {

// Every field with its default; field order is the key order of the JSON form.  Building a
// record does not validate it: from_dict does.
struct NestOptions {
  double sheet_width_mm = 600.0;   // sheet size along x
  double sheet_height_mm = 400.0;  // sheet size along y
  double gap_mm = 0.0;             // least distance between two parts
  double kerf_mm = 0.0;            // beam width, added to the gap between parts
  // "none" (as drawn), "90" (quarter turns), "free" (any whole degree) or a step in degrees
  // written as a number ("15": 0, 15, 30, ...).
  std::string rotations = "90";
  bool mirror = false;        // parts may also be laid out mirrored
  bool part_in_part = false;  // small parts may go into the holes of bigger ones
  int copies = 1;             // copies of every part
  double seconds = 10.0;      // time budget of the search; the best layout so far comes back
  std::int64_t seed = 1;      // seed of the search: same input, seed and budget, same layout
  // Largest number of layouts the search evaluates (0: as many as the budget allows).  With a
  // bound the layout is the same however fast the machine.
  std::int64_t iterations = 0;

  // Throws std::invalid_argument with the message of the first broken rule and its value.
  void validate() const;

  // The rotation angles in degrees in [0, 360) the options allow, ascending.
  std::vector<double> rotation_angles_deg() const;

  nlohmann::ordered_json to_dict() const;

  // Known keys take their value, missing keys keep defaults; unknown keys and values of the
  // wrong JSON type throw std::invalid_argument naming the key.  The record is validated.
  static NestOptions from_dict(const nlohmann::ordered_json& map);

  friend bool operator==(const NestOptions&, const NestOptions&) = default;
};

}  // namespace quorlin::laser_prep
