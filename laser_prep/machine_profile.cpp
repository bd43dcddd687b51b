// The laser machine profile: validation rules and messages, the JSON form driven by one table of
// fields, and the sheet-to-machine map.
#include "laser_prep/machine_profile.h"

#include "common/file_io.h"
#include "common/json_text.h"
#include "common/number_text.h"

#include <cmath>
#include <stdexcept>
#include <string>

namespace quorlin::laser_prep {

namespace {

using common::Json;

[[noreturn]] void fail(const std::string& message) { throw std::invalid_argument(message); }

// The offending value is appended as compact JSON, so a quoted number shows its quotes: s_max must
// be a number: "1000".
[[noreturn]] void wrong_kind(const char* name, const char* expected, const Json& value) {
  fail(std::string(name) + " must be " + expected + ": " + common::dump_json_compact(value));
}

// The overloads of read_field are picked by the type of the member that from_dict passes in, so a
// field of a new type needs its own overload. Integers pass is_number too: 1000 is read as 1000.0.
void read_field(const Json& value, const char* name, double& field) {
  if (!value.is_number()) wrong_kind(name, "a number", value);
  field = value.get<double>();
}

void read_field(const Json& value, const char* name, bool& field) {
  if (!value.is_boolean()) wrong_kind(name, "true or false", value);
  field = value.get<bool>();
}

void read_field(const Json& value, const char* name, LaserMode& field) {
  if (!value.is_string()) wrong_kind(name, "a string", value);
  // The is_string check has to come first: get on another JSON type would throw the JSON library's
  // own exception instead of std::invalid_argument.
  auto mode = parse_laser_mode(value.get<std::string>());
  if (!mode) fail(std::string(name) + " must be 'M4' or 'M3': " + value.get<std::string>());
  field = *mode;
}

void read_field(const Json& value, const char* name, OriginCorner& field) {
  if (!value.is_string()) wrong_kind(name, "a string", value);
  auto corner = parse_origin_corner(value.get<std::string>());
  if (!corner)
    fail(std::string(name) + " must be 'front-left', 'front-right', 'rear-left' or 'rear-right': " +
         value.get<std::string>());
  field = *corner;
}

Json field_json(LaserMode mode) { return Json(std::string(to_text(mode))); }
Json field_json(OriginCorner corner) { return Json(std::string(to_text(corner))); }
// Takes the double and bool fields. The two enum overloads above win over it as non-templates;
// without them an enum would be written as its integer value, which read_field refuses.
template <typename T>
Json field_json(const T& value) {
  return Json(value);
}

// Calls f(name, member pointer) for every field, in field order.
template <typename F>
void for_each_field(F&& f) {
  // The members differ in type, so f must be generic. This table drives both to_dict and
  // from_dict: a field left out of it is not written, and its key is refused as unknown. Range
  // rules are separate, in validate.
  f("s_max", &MachineProfile::s_max);
  f("accel_mm_s2", &MachineProfile::accel_mm_s2);
  f("max_rate_mm_min", &MachineProfile::max_rate_mm_min);
  f("junction_deviation_mm", &MachineProfile::junction_deviation_mm);
  f("arcs", &MachineProfile::arcs);
  f("laser_mode", &MachineProfile::laser_mode);
  f("bed_width_mm", &MachineProfile::bed_width_mm);
  f("bed_height_mm", &MachineProfile::bed_height_mm);
  f("origin", &MachineProfile::origin);
}

void require_positive(const char* name, double value) {
  // NaN compares false with <= 0.0, so isfinite is what stops it; infinity is refused here as
  // well.
  if (!std::isfinite(value) || value <= 0.0)
    fail(std::string(name) + " must be > 0: " + common::format_shortest(value));
}

}  // namespace

std::string_view to_text(LaserMode mode) {
  switch (mode) {
    case LaserMode::dynamic:
      return "M4";
    case LaserMode::constant:
      return "M3";
  }
  // Reached only by a value that is none of the enumerators; the result is then an empty view.
  return {};
}

std::string_view to_text(OriginCorner corner) {
  switch (corner) {
    case OriginCorner::front_left:
      return "front-left";
    case OriginCorner::front_right:
      return "front-right";
    case OriginCorner::rear_left:
      return "rear-left";
    case OriginCorner::rear_right:
      return "rear-right";
  }
  return {};
}

std::optional<LaserMode> parse_laser_mode(std::string_view text) {
  // Matching against to_text keeps each spelling in one place. The match is exact, so "m4" yields
  // nullopt, and a new enumerator must be added to this list to be parsed.
  for (LaserMode mode : {LaserMode::dynamic, LaserMode::constant})
    if (to_text(mode) == text) return mode;
  return std::nullopt;
}

std::optional<OriginCorner> parse_origin_corner(std::string_view text) {
  for (OriginCorner corner : {OriginCorner::front_left, OriginCorner::front_right,
                              OriginCorner::rear_left, OriginCorner::rear_right})
    if (to_text(corner) == text) return corner;
  return std::nullopt;
}

void MachineProfile::validate() const {
  require_positive("s_max", s_max);
  require_positive("accel_mm_s2", accel_mm_s2);
  require_positive("max_rate_mm_min", max_rate_mm_min);
  require_positive("junction_deviation_mm", junction_deviation_mm);
  require_positive("bed_width_mm", bed_width_mm);
  require_positive("bed_height_mm", bed_height_mm);
}

nlohmann::ordered_json MachineProfile::to_dict() const {
  Json out = Json::object();
  // The ordered JSON object keeps insertion order, which makes the table's order the key order.
  for_each_field([&](const char* name, auto member) { out[name] = field_json(this->*member); });
  return out;
}

MachineProfile MachineProfile::from_dict(const nlohmann::ordered_json& map) {
  if (!map.is_object()) fail("machine must be a JSON object: " + common::dump_json_compact(map));
  MachineProfile machine;
  // Walking the input's keys rather than the table is what exposes unknown ones.
  for (auto it = map.begin(); it != map.end(); ++it) {
    bool known = false;
    for_each_field([&](const char* name, auto member) {
      if (it.key() == name) {
        read_field(it.value(), name, machine.*member);
        known = true;
      }
    });
    if (!known) fail("unknown machine setting: " + it.key());
  }
  // Ranges are checked only after every key is read, so {"s_max": 0, "foo": 1} reports the unknown
  // foo, not s_max.
  machine.validate();
  return machine;
}

MachineProfile MachineProfile::load(const std::filesystem::path& path) {
  return from_dict(common::parse_json_text(common::read_file_bytes(path)));
}

common::Vec2 sheet_to_machine(common::Vec2 p, double sheet_width_mm, double sheet_height_mm,
                              const MachineProfile& machine) {
  bool right =
      machine.origin == OriginCorner::front_right || machine.origin == OriginCorner::rear_right;
  bool rear =
      machine.origin == OriginCorner::rear_left || machine.origin == OriginCorner::rear_right;
  // On a 300 x 200 sheet the point (10, 20) becomes (10, 180) for front-left and (-290, -20) for
  // rear-right. The sheet's size counts here, not the bed's.
  double x = right ? p.x - sheet_width_mm : p.x;
  double y = rear ? -p.y : sheet_height_mm - p.y;
  return {x, y};
}

common::Vec2 machine_to_sheet(common::Vec2 p, double sheet_width_mm, double sheet_height_mm,
                              const MachineProfile& machine) {
  bool right =
      machine.origin == OriginCorner::front_right || machine.origin == OriginCorner::rear_right;
  bool rear =
      machine.origin == OriginCorner::rear_left || machine.origin == OriginCorner::rear_right;
  // Both y formulas undo themselves, so they match sheet_to_machine; only the x shift changes
  // sign. For rear-right on a 300 mm wide sheet, (-290, -20) returns to (10, 20).
  return {right ? p.x + sheet_width_mm : p.x, rear ? -p.y : sheet_height_mm - p.y};
}

}  // namespace quorlin::laser_prep
