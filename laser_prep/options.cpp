// Laser preparation options: validation rules and messages and the JSON form, driven by one
// table of fields.
#include "laser_prep/options.h"

#include "common/json_text.h"
#include "common/number_text.h"

#include <cmath>
#include <stdexcept>

namespace quorlin::laser_prep {

namespace {

using common::Json;

[[noreturn]] void fail(const std::string& message) { throw std::invalid_argument(message); }

// The overload is picked by the type of the field, not by the JSON value, so a number sent as a
// string is refused and not converted.
void read_field(const Json& value, const char* name, double& field) {
  if (!value.is_number())
    fail(std::string(name) + " must be a number: " + common::dump_json_compact(value));
  field = value.get<double>();
}

void read_field(const Json& value, const char* name, bool& field) {
  if (!value.is_boolean())
    fail(std::string(name) + " must be true or false: " + common::dump_json_compact(value));
  field = value.get<bool>();
}

// Takes any text; whether the word is an allowed one is decided later by validate.
void read_field(const Json& value, const char* name, std::string& field) {
  if (!value.is_string())
    fail(std::string(name) + " must be a string: " + common::dump_json_compact(value));
  field = value.get<std::string>();
}

// Calls f(name, member pointer) for every field, in field order.
template <typename F>
void for_each_field(F&& f) {
  // One list drives both to_dict and from_dict, so a new field must be added here to be written
  // and accepted, and its place sets its place in the output.
  f("join_mm", &LaserPrepOptions::join_mm);
  f("dedupe_mm", &LaserPrepOptions::dedupe_mm);
  f("kerf_mm", &LaserPrepOptions::kerf_mm);
  f("order", &LaserPrepOptions::order);
  f("direction", &LaserPrepOptions::direction);
  f("curves", &LaserPrepOptions::curves);
}

// NaN would slip past both comparisons, hence the finite test; 0 is allowed because it switches
// the step off.
void require_distance(const char* name, double value) {
  if (!std::isfinite(value) || value < 0.0 || value > 1000.0)
    fail(std::string(name) + " must be within 0-1000 mm: " + common::format_shortest(value));
}

}  // namespace

void LaserPrepOptions::validate() const {
  require_distance("join_mm", join_mm);
  require_distance("dedupe_mm", dedupe_mm);
  require_distance("kerf_mm", kerf_mm);
  // Words are matched exactly, so "Clockwise" is refused.
  if (direction != "keep" && direction != "clockwise" && direction != "counterclockwise")
    fail("direction must be 'keep', 'clockwise' or 'counterclockwise': " + direction);
  if (curves != "flatten" && curves != "arcs")
    fail("curves must be 'flatten' or 'arcs': " + curves);
}

nlohmann::ordered_json LaserPrepOptions::to_dict() const {
  Json out = Json::object();
  // Numbers, booleans and strings convert to JSON directly, so no per-type writer is needed here.
  for_each_field([&](const char* name, auto member) { out[name] = this->*member; });
  return out;
}

LaserPrepOptions LaserPrepOptions::from_dict(const nlohmann::ordered_json& map) {
  if (!map.is_object()) fail("options must be a JSON object: " + common::dump_json_compact(map));
  LaserPrepOptions options;
  for (auto it = map.begin(); it != map.end(); ++it) {
    bool known = false;
    for_each_field([&](const char* name, auto member) {
      if (it.key() == name) {
        // Compiled for every field whichever key is present, so a field of a new type needs its
        // own read_field.
        read_field(it.value(), name, options.*member);
        known = true;
      }
    });
    // A misspelt key stops the read instead of silently leaving its default in force.
    if (!known) fail("unknown option: " + it.key());
  }
  // Defaults are checked along with the values read, so a returned record has passed every rule.
  options.validate();
  return options;
}

}  // namespace quorlin::laser_prep
