// The fitting options record: its field table, JSON form and validation rules.
#include "image_trace/fit_options.h"

#include "common/json_text.h"
#include "common/number_text.h"

#include <stdexcept>
#include <string>

namespace quorlin::image_trace {

namespace {

using Json = nlohmann::ordered_json;

// Every rejection in this part goes through here, so callers have a single exception type to
// catch. Being marked noreturn lets the checks carry on without an else branch.
[[noreturn]] void fail(const std::string& message) { throw std::invalid_argument(message); }

[[noreturn]] void wrong_type(const char* name, const char* expected, const Json& value) {
  fail(std::string(name) + " must be " + expected + ": " + common::dump_json_compact(value));
}

// A known word sets the field; any other text is kept for validation to report in its place
// among the rules.
void read_field(const Json& value, const char* name, CurveKind& field,
                std::optional<std::string>& unknown) {
  // Only a value of the wrong JSON type throws at once. An unknown word is stored in unknown and
  // the field keeps its default.
  if (!value.is_string()) wrong_type(name, "a string", value);
  std::string text = value.get<std::string>();
  if (const auto kind = parse_curve_kind(text)) {
    field = *kind;
  } else {
    unknown = std::move(text);
  }
}

// The unused last parameter gives all overloads the same call form, so from_dict can call
// read_field for any field and let the member's type choose. Whole numbers are accepted too: 1 is
// read as 1.0.
void read_field(const Json& value, const char* name, double& field, std::optional<std::string>&) {
  if (!value.is_number()) wrong_type(name, "a number", value);
  field = value.get<double>();
}

void read_field(const Json& value, const char* name, bool& field, std::optional<std::string>&) {
  if (!value.is_boolean()) wrong_type(name, "true or false", value);
  field = value.get<bool>();
}

// Calls f(name, member pointer) for every field, in field order.
template <typename F>
void for_each_field(F&& f) {
  // The single list of options: reading, writing and the unknown key check all walk it. A new
  // field must be added here, and a field of a new type also needs its own read_field and
  // field_json overloads.
  f("curves", &FitOptions::curves);
  f("tolerance_px", &FitOptions::tolerance_px);
  f("keep_thin_strokes", &FitOptions::keep_thin_strokes);
  f("shared_borders", &FitOptions::shared_borders);
  f("join_centerlines", &FitOptions::join_centerlines);
}

bool is_known_field(const std::string& key) {
  bool known = false;
  // The member pointers differ in type, hence the auto parameter, which is ignored because only
  // the name matters here.
  for_each_field([&](const char* name, auto) { known = known || key == name; });
  return known;
}

// The rules in the order they are checked; unknown_curves is a text that named no choice.
void check_rules(const FitOptions& o, const std::optional<std::string>& unknown_curves) {
  if (unknown_curves) fail("curves must be 'none' or 'arcs': " + *unknown_curves);
  // Written so that NaN breaks the rule too.
  if (!(o.tolerance_px >= kMinFitTolerancePx && o.tolerance_px <= kMaxFitTolerancePx))
    fail("tolerance_px must be within " + common::format_shortest(kMinFitTolerancePx) + "-" +
         common::format_shortest(kMaxFitTolerancePx) + ": " +
         common::format_shortest(o.tolerance_px));
}

// Writes the word and not the enum's number, so the output can be read back by parse_curve_kind.
Json field_json(CurveKind value) { return Json(std::string(to_text(value))); }
Json field_json(double value) { return Json(value); }
Json field_json(bool value) { return Json(value); }

}  // namespace

std::string_view to_text(CurveKind kind) {
  switch (kind) {
    case CurveKind::none:
      return "none";
    case CurveKind::arcs:
      return "arcs";
  }
  return {};
}

// Compares against to_text, so both directions share one spelling. The match is exact, including
// case: "Arcs" gives no value. A new kind has to be added to this list as well as to the switch.
std::optional<CurveKind> parse_curve_kind(std::string_view text) {
  for (CurveKind kind : {CurveKind::none, CurveKind::arcs})
    if (to_text(kind) == text) return kind;
  return std::nullopt;
}

void FitOptions::validate() const { check_rules(*this, std::nullopt); }

nlohmann::ordered_json FitOptions::to_dict() const {
  Json out = Json::object();
  for_each_field([&](const char* name, auto member) { out[name] = field_json(this->*member); });
  return out;
}

// Faults are reported in a fixed order: not an object, then unknown keys, then wrong types in
// field order, then the rules. So curves "spline" together with a text for tolerance_px reports
// the tolerance's type first, as the unknown word waits for check_rules.
FitOptions FitOptions::from_dict(const nlohmann::ordered_json& map) {
  if (!map.is_object()) fail("fit must be a JSON object: " + common::dump_json_compact(map));
  for (auto it = map.begin(); it != map.end(); ++it)
    if (!is_known_field(it.key())) fail("unknown option '" + it.key() + "'");
  FitOptions options;
  std::optional<std::string> unknown_curves;
  for_each_field([&](const char* name, auto member) {
    auto it = map.find(name);
    // A missing key leaves the default from FitOptions in place, so an empty object yields all
    // defaults.
    if (it != map.end()) read_field(*it, name, options.*member, unknown_curves);
  });
  check_rules(options, unknown_curves);
  return options;
}

}  // namespace quorlin::image_trace
