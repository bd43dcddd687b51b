// Nesting options: validation rules and messages and the JSON form, driven by one table of
// fields.
#include "laser_prep/nest_options.h"

#include "common/json_text.h"
#include "common/number_text.h"

#include <cmath>
#include <cstdlib>
#include <stdexcept>

namespace quorlin::laser_prep {

namespace {

using common::Json;

// Every rejection in this code goes through here, so callers of validate() and from_dict() see one
// exception type, std::invalid_argument, for a wrong type, a bad range or an unknown key.
[[noreturn]] void fail(const std::string& message) { throw std::invalid_argument(message); }

// The overload is picked by the type of the target field. This one takes any JSON number, so 600
// and 600.5 both fit a double field.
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

// The test is on how the JSON number is stored, not on its value: 2 passes, 2.0 is refused.
void read_field(const Json& value, const char* name, int& field) {
  if (!value.is_number_integer())
    fail(std::string(name) + " must be a whole number: " + common::dump_json_compact(value));
  field = value.get<int>();
}

void read_field(const Json& value, const char* name, std::int64_t& field) {
  if (!value.is_number_integer())
    fail(std::string(name) + " must be a whole number: " + common::dump_json_compact(value));
  field = value.get<std::int64_t>();
}

void read_field(const Json& value, const char* name, std::string& field) {
  if (!value.is_string())
    fail(std::string(name) + " must be a string: " + common::dump_json_compact(value));
  field = value.get<std::string>();
}

// Calls f(name, member pointer) for every field, in field order.
template <typename F>
void for_each_field(F&& f) {
  // These names are the JSON keys for reading and writing alike. A field missing from this table
  // is left out by to_dict() and refused by from_dict() as unknown; a field of a new type also
  // needs its own read_field overload.
  f("sheet_width_mm", &NestOptions::sheet_width_mm);
  f("sheet_height_mm", &NestOptions::sheet_height_mm);
  f("gap_mm", &NestOptions::gap_mm);
  f("kerf_mm", &NestOptions::kerf_mm);
  f("rotations", &NestOptions::rotations);
  f("mirror", &NestOptions::mirror);
  f("part_in_part", &NestOptions::part_in_part);
  f("copies", &NestOptions::copies);
  f("seconds", &NestOptions::seconds);
  f("seed", &NestOptions::seed);
  f("iterations", &NestOptions::iterations);
}

// The step of a numeric rotations text, or 0 when it is not a number.
double rotation_step(const std::string& text) {
  char* end = nullptr;
  double step = std::strtod(text.c_str(), &end);
  // The whole text must be consumed, so "45deg" gives 0. Empty text needs its own test, since
  // there the end pointer equals the end of the text. The 0 lies outside the range validate()
  // accepts, which turns it into an error.
  if (text.empty() || end != text.c_str() + text.size() || !std::isfinite(step)) return 0.0;
  return step;
}

}  // namespace

// Throws at the first rule broken, in the order below. The explicit isfinite tests are needed
// because NaN compares false with every bound and would slip through.
void NestOptions::validate() const {
  if (!std::isfinite(sheet_width_mm) || sheet_width_mm <= 0.0 || sheet_width_mm > 100000.0)
    fail("sheet_width_mm must be above 0 and at most 100000 mm: " +
         common::format_shortest(sheet_width_mm));
  if (!std::isfinite(sheet_height_mm) || sheet_height_mm <= 0.0 || sheet_height_mm > 100000.0)
    fail("sheet_height_mm must be above 0 and at most 100000 mm: " +
         common::format_shortest(sheet_height_mm));
  if (!std::isfinite(gap_mm) || gap_mm < 0.0 || gap_mm > 1000.0)
    fail("gap_mm must be within 0-1000 mm: " + common::format_shortest(gap_mm));
  if (!std::isfinite(kerf_mm) || kerf_mm < 0.0 || kerf_mm > 100.0)
    fail("kerf_mm must be within 0-100 mm: " + common::format_shortest(kerf_mm));
  if (rotations != "none" && rotations != "90" && rotations != "free") {
    double step = rotation_step(rotations);
    if (!(step >= 1.0 && step <= 360.0))
      fail("rotations must be 'none', '90', 'free' or a step of 1-360 degrees: " + rotations);
  }
  if (copies < 1 || copies > 10000)
    fail("copies must be within 1-10000: " + std::to_string(copies));
  if (!std::isfinite(seconds) || seconds < 0.0 || seconds > 3600.0)
    fail("seconds must be within 0-3600: " + common::format_shortest(seconds));
  if (iterations < 0) fail("iterations must be 0 or more: " + std::to_string(iterations));
}

// Call only on validated options: with a step of 0 the loop would never reach a full turn. "90"
// gives 0, 90, 180, 270; "7" gives 52 angles, the last 357. The 1e-9 margin drops a rounded full
// turn: 51.428571428571 times 7 falls just short of 360 and would repeat angle 0.
std::vector<double> NestOptions::rotation_angles_deg() const {
  if (rotations == "none") return {0.0};
  double step = rotations == "free" ? 1.0 : rotation_step(rotations);
  std::vector<double> out;
  // Whole multiples of the step below a full turn; a step of 360 leaves the part as drawn.
  for (int k = 0; k * step < 360.0 - 1e-9; ++k) out.push_back(k * step);
  return out;
}

nlohmann::ordered_json NestOptions::to_dict() const {
  Json out = Json::object();
  for_each_field([&](const char* name, auto member) { out[name] = this->*member; });
  return out;
}

// Keys absent from the map keep their defaults.
NestOptions NestOptions::from_dict(const nlohmann::ordered_json& map) {
  if (!map.is_object()) fail("options must be a JSON object: " + common::dump_json_compact(map));
  NestOptions options;
  for (auto it = map.begin(); it != map.end(); ++it) {
    bool known = false;
    // The visitor cannot stop early, so each key is compared with the whole table and a flag
    // records the match.
    for_each_field([&](const char* name, auto member) {
      if (it.key() == name) {
        read_field(it.value(), name, options.*member);
        known = true;
      }
    });
    if (!known) fail("unknown option: " + it.key());
  }
  // Ranges are checked once all keys are read, so a wrong type or unknown key is reported before a
  // bad range.
  options.validate();
  return options;
}

}  // namespace quorlin::laser_prep
