// Cut settings of one operation layer: validation rules and messages and the JSON form, driven
// by one table of fields.
#include "laser_prep/operation_settings.h"

#include "common/json_text.h"
#include "common/number_text.h"

#include <cmath>
#include <stdexcept>
#include <string>

namespace quorlin::laser_prep {

namespace {

using common::Json;

[[noreturn]] void fail(const std::string& message) { throw std::invalid_argument(message); }

[[noreturn]] void wrong_kind(const char* name, const char* expected, const Json& value) {
  fail(std::string(name) + " must be " + expected + ": " + common::dump_json_compact(value));
}

// Whole numbers pass too, so 1000 and 1000.0 are both accepted here.
void read_field(const Json& value, const char* name, double& field) {
  if (!value.is_number()) wrong_kind(name, "a number", value);
  field = value.get<double>();
}

void read_field(const Json& value, const char* name, int& field) {
  if (value.is_number_integer() && std::llabs(value.get<long long>()) < (1LL << 31)) {
    field = static_cast<int>(value.get<long long>());
    return;
  }
  if (value.is_number_unsigned() && value.get<unsigned long long>() < (1ULL << 31)) {
    field = static_cast<int>(value.get<unsigned long long>());
    return;
  }
  // A number written with a fraction part, such as 3.0, is of neither integer kind and ends here;
  // it is not rounded to fit.
  wrong_kind(name, "an integer", value);
}

void read_field(const Json& value, const char* name, bool& field) {
  if (!value.is_boolean()) wrong_kind(name, "true or false", value);
  field = value.get<bool>();
}

// A value of the wrong type and a string that names no mode get separate messages, and the field
// is written only after both tests.
void read_field(const Json& value, const char* name, OperationMode& field) {
  if (!value.is_string()) wrong_kind(name, "a string", value);
  auto mode = parse_operation_mode(value.get<std::string>());
  if (!mode) fail(std::string(name) + " must be 'line' or 'fill': " + value.get<std::string>());
  field = *mode;
}

// The exact text "auto" clears the field, the reverse of what field_json writes for an unset
// value; any other string is an error.
void read_field(const Json& value, const char* name, std::optional<double>& field) {
  if (value.is_string() && value.get<std::string>() == "auto") {
    field.reset();
    return;
  }
  if (!value.is_number()) wrong_kind(name, "a number or \"auto\"", value);
  field = value.get<double>();
}

// Reads the nested object through the number overload, passing the dotted name so that an error
// says "tabs.width_mm" and not just "width_mm". A key left out keeps the value the field already
// has, so an empty object leaves the defaults in place.
void read_field(const Json& value, const char* name, Tabs& field) {
  if (!value.is_object()) wrong_kind(name, "an object {\"width_mm\", \"every_mm\"}", value);
  for (auto it = value.begin(); it != value.end(); ++it) {
    std::string key = std::string(name) + "." + it.key();
    if (it.key() == "width_mm")
      read_field(it.value(), key.c_str(), field.width_mm);
    else if (it.key() == "every_mm")
      read_field(it.value(), key.c_str(), field.every_mm);
    else
      fail("unknown operation setting: " + key);
  }
}

Json field_json(OperationMode mode) { return Json(std::string(to_text(mode))); }
Json field_json(const std::optional<double>& overscan) {
  return overscan ? Json(*overscan) : Json("auto");
}
Json field_json(const Tabs& tabs) {
  Json out = Json::object();
  out["width_mm"] = tabs.width_mm;
  out["every_mm"] = tabs.every_mm;
  return out;
}
// Serves the number and boolean fields. The mode, overscan and tabs overloads above win for their
// own types because a non-template function is preferred on an equal match.
template <typename T>
Json field_json(const T& value) {
  return Json(value);
}

// Calls f(name, member pointer) for every field, in field order.
template <typename F>
void for_each_field(F&& f) {
  // The member pointers differ in type, so f must be generic. Reading and writing both go through
  // this list: a field missing here is left out of the JSON and refused as an unknown key on
  // input.
  f("mode", &OperationSettings::mode);
  f("speed_mm_min", &OperationSettings::speed_mm_min);
  f("power_pct", &OperationSettings::power_pct);
  f("passes", &OperationSettings::passes);
  f("air_assist", &OperationSettings::air_assist);
  f("fill_interval_mm", &OperationSettings::fill_interval_mm);
  f("fill_angle_deg", &OperationSettings::fill_angle_deg);
  f("overscan_mm", &OperationSettings::overscan_mm);
  f("tabs", &OperationSettings::tabs);
  f("lead_in_mm", &OperationSettings::lead_in_mm);
}

std::string number(double value) { return common::format_shortest(value); }

// The finite test comes first because NaN compares false with both bounds and would otherwise
// pass.
void require_length(const char* name, double value) {
  if (!std::isfinite(value) || value < 0.0 || value > 10000.0)
    fail(std::string(name) + " must be within 0-10000 mm: " + number(value));
}

}  // namespace

std::string_view to_text(OperationMode mode) {
  switch (mode) {
    case OperationMode::line:
      return "line";
    case OperationMode::fill:
      return "fill";
  }
  // Reached only for a value that is no named mode; the empty text it gives matches neither name.
  return {};
}

// Compares against to_text, so each spelling is kept in one place. A new mode must also join this
// list, or it could be written but not read back.
std::optional<OperationMode> parse_operation_mode(std::string_view text) {
  for (OperationMode mode : {OperationMode::line, OperationMode::fill})
    if (to_text(mode) == text) return mode;
  return std::nullopt;
}

// Rules run in a fixed order and the first broken one throws, so a record with several bad values
// reports just one of them.
void OperationSettings::validate() const {
  if (!std::isfinite(speed_mm_min) || speed_mm_min <= 0.0)
    fail("speed_mm_min must be > 0: " + number(speed_mm_min));
  // Written as a negated range so that NaN, which fails both comparisons, is refused without a
  // separate finite test.
  if (!(power_pct >= 0.0 && power_pct <= 100.0))
    fail("power_pct must be within 0-100: " + number(power_pct));
  if (passes < 1 || passes > 1000) fail("passes must be within 1-1000: " + std::to_string(passes));
  if (!std::isfinite(fill_interval_mm) || fill_interval_mm <= 0.0 || fill_interval_mm > 1000.0)
    fail("fill_interval_mm must be > 0 and at most 1000: " + number(fill_interval_mm));
  if (!std::isfinite(fill_angle_deg)) fail("fill_angle_deg must be a finite number");
  // An unset overscan has no number to check.
  if (overscan_mm) require_length("overscan_mm", *overscan_mm);
  require_length("tabs.width_mm", tabs.width_mm);
  require_length("tabs.every_mm", tabs.every_mm);
  // The spacing must exceed the gap, or no cut would remain between tabs: width 2 with every 2 is
  // refused, width 2 with every 8 passes. Width 0 skips the rule, which lets the default spacing
  // of 0 through.
  if (tabs.width_mm > 0.0 && !(tabs.every_mm > tabs.width_mm))
    fail("tabs.every_mm must be larger than tabs.width_mm: " + number(tabs.every_mm));
  require_length("lead_in_mm", lead_in_mm);
}

nlohmann::ordered_json OperationSettings::to_dict() const {
  Json out = Json::object();
  for_each_field([&](const char* name, auto member) { out[name] = field_json(this->*member); });
  return out;
}

OperationSettings OperationSettings::from_dict(const nlohmann::ordered_json& map) {
  if (!map.is_object()) fail("operation must be a JSON object: " + common::dump_json_compact(map));
  OperationSettings settings;
  for (auto it = map.begin(); it != map.end(); ++it) {
    bool known = false;
    for_each_field([&](const char* name, auto member) {
      // The name is compared at run time, but the call below is compiled for every field, so each
      // field type needs a read_field overload.
      if (it.key() == name) {
        read_field(it.value(), name, settings.*member);
        known = true;
      }
    });
    if (!known) fail("unknown operation setting: " + it.key());
  }
  // Runs after all keys are read, since the tabs rule looks at two values together: tabs given
  // with only width_mm 2 keep every_mm at 0 and are refused here.
  settings.validate();
  return settings;
}

}  // namespace quorlin::laser_prep
