// The laser machine a job is written for: GRBL's settings that shape the program and its
// timing (s_max, acceleration, maximum rate, junction deviation), whether it takes arcs, its
// laser mode, bed and origin corner; validation rules, JSON form, and the sheet-to-machine map.
#pragma once

#include "common/vec2.h"

#include <nlohmann/json_fwd.hpp>

#include <filesystem>
#include <optional>
#include <string_view>

namespace quorlin::laser_prep {

// How line operations switch the laser (fills always use dynamic power).
enum class LaserMode {
  dynamic,   // M4: power follows the actual speed, off while standing
  constant,  // M3: the set power whatever the speed
};

// Where the machine's zero lies on the sheet; the machine's y always points away from the front.
enum class OriginCorner { front_left, front_right, rear_left, rear_right };

// "M4", "M3"; "front-left", "front-right", "rear-left", "rear-right".
std::string_view to_text(LaserMode mode);
std::string_view to_text(OriginCorner corner);
std::optional<LaserMode> parse_laser_mode(std::string_view text);
std::optional<OriginCorner> parse_origin_corner(std::string_view text);

// Every field with its default (a GRBL 1.1 laser of 400 x 400 mm); field order is the key
// order of the JSON form.  Building a record does not validate it: from_dict does.
struct MachineProfile {
  double s_max = 1000.0;                // spindle value of full power ($30)
  double accel_mm_s2 = 1000.0;          // acceleration of each axis ($120, $121)
  double max_rate_mm_min = 6000.0;      // maximum rate of each axis, taken by G0 ($110, $111)
  double junction_deviation_mm = 0.01;  // cornering tolerance of the planner ($11)
  bool arcs = true;                     // G2/G3 arcs; false: arcs as lines within 0.01 mm
  LaserMode laser_mode = LaserMode::dynamic;
  double bed_width_mm = 400.0;   // travel of x
  double bed_height_mm = 400.0;  // travel of y
  OriginCorner origin = OriginCorner::front_left;

  // Throws std::invalid_argument with the message of the first broken rule and its value.
  void validate() const;

  nlohmann::ordered_json to_dict() const;

  // Known keys take their value, missing keys keep defaults; unknown keys and values of the
  // wrong JSON type throw std::invalid_argument naming the key.  The record is validated.
  static MachineProfile from_dict(const nlohmann::ordered_json& map);

  // Reads and parses the file and returns from_dict of it; read and parse failures pass on.
  static MachineProfile load(const std::filesystem::path& path);

  friend bool operator==(const MachineProfile&, const MachineProfile&) = default;
};

// GRBL's arc tolerance ($12): the chord error of the segments GRBL cuts an arc into.
inline constexpr double kGrblArcToleranceMm = 0.002;

// A point of the sheet (x right, y down from its top-left corner, sheet_height_mm tall) in
// machine coordinates (y up from the origin corner).  The y mirror turns every bulge's sign.
common::Vec2 sheet_to_machine(common::Vec2 p, double sheet_width_mm, double sheet_height_mm,
                              const MachineProfile& machine);

// The inverse of sheet_to_machine: a machine point on the sheet.
common::Vec2 machine_to_sheet(common::Vec2 p, double sheet_width_mm, double sheet_height_mm,
                              const MachineProfile& machine);

}  // namespace quorlin::laser_prep
