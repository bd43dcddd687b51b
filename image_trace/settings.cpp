// Trace settings: validation rules and messages, JSON form, files and profiles.
#include "image_trace/settings.h"

#include "common/file_io.h"
#include "common/json_text.h"
#include "common/number_text.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

namespace quorlin::image_trace {

namespace {

using common::Json;

// Turns trace settings into JSON and back, and refuses values outside their ranges with a message
// naming the field. for_each_field is the one list of fields: to_dict walks it to write, from_dict
// walks it to read. Reading has two stages: the read_field overloads check types and throw at
// once, then check_rules tests the ranges on the filled object. load and settings_from_profile
// both end in from_dict, so they get the same checks, while validate runs only the rules. Failures
// detected here are thrown as std::invalid_argument.
std::string int_text(int value) { return std::to_string(value); }

std::string number_text(double value) { return common::format_shortest(value); }

// A text in quoted form, as the messages show it: between single quotes, or between double
// quotes when it holds a single quote and no double quote.
std::string quoted(const std::string& text) {
  // Double quotes are chosen only when the text holds none, so just the single-quoted form ever
  // needs its quote escaped: it's becomes "it's", and a text with both kinds keeps single quotes
  // around it and gets a backslash before each inner one. Backslashes are doubled in either form.
  bool has_single = text.find('\'') != std::string::npos;
  bool has_double = text.find('"') != std::string::npos;
  char quote = (has_single && !has_double) ? '"' : '\'';
  std::string out(1, quote);
  for (char c : text) {
    if (c == '\\' || c == quote) out.push_back('\\');
    out.push_back(c);
  }
  out.push_back(quote);
  return out;
}

[[noreturn]] void fail(const std::string& message) { throw std::invalid_argument(message); }

void require_non_negative(const char* name, double value) {
  // Written as a negated >= so that NaN, which fails every comparison, is refused too; value < 0.0
  // would let it through. Positive infinity passes.
  if (!(value >= 0.0)) fail(std::string(name) + " must be >= 0: " + number_text(value));
}

void require_non_negative(const char* name, int value) {
  if (value < 0) fail(std::string(name) + " must be >= 0: " + int_text(value));
}

bool is_hex_colour(const std::string& text) {
  // The length is tested first, which makes the indexing below valid for an empty text. The short
  // form #fff has four characters and is refused; upper and lower case digits may be mixed.
  if (text.size() != 7 || text[0] != '#') return false;
  for (std::size_t i = 1; i < 7; ++i) {
    char c = text[i];
    bool hex = (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
    if (!hex) return false;
  }
  return true;
}

// Readers of one JSON value into a field: a value of the wrong type fails naming the field.
[[noreturn]] void wrong_type(const char* name, const char* expected, const Json& value) {
  std::string shown =
      value.is_string() ? quoted(value.get<std::string>()) : common::dump_json_compact(value);
  fail(std::string(name) + " must be " + expected + ": " + shown);
}

void read_field(const Json& value, const char* name, int& field) {
  if (value.is_number_integer() || value.is_number_unsigned()) {
    // Out-of-range integers are clamped so that the range rules report them.
    long long v = value.is_number_unsigned() ? static_cast<long long>(std::min<unsigned long long>(
                                                   value.get<unsigned long long>(), 1ULL << 40))
                                             : value.get<long long>();
    // Keeps the narrowing cast below from changing the value: 2147483647 is stored, 2147483648 is
    // refused.
    if (v > (1LL << 31) - 1 || v < -(1LL << 31)) wrong_type(name, "an integer", value);
    field = static_cast<int>(v);
    return;
  }
  if (value.is_number_float()) {
    double v = value.get<double>();
    // Accepts whole numbers written as floats, so 3.0 reads as 3 while 3.5 falls through to the
    // error. The magnitude test must come before the cast, because converting a double that int
    // cannot hold is undefined behaviour.
    if (std::isfinite(v) && v == std::floor(v) && std::fabs(v) < 2147483647.0) {
      field = static_cast<int>(v);
      return;
    }
  }
  wrong_type(name, "an integer", value);
}

void read_field(const Json& value, const char* name, double& field) {
  // Integers count as numbers here, so a JSON 2 fills a double field as 2.0.
  if (!value.is_number()) wrong_type(name, "a number", value);
  field = value.get<double>();
}

void read_field(const Json& value, const char* name, bool& field) {
  // No conversion from numbers or texts: 0, 1 and "true" are all refused.
  if (!value.is_boolean()) wrong_type(name, "true or false", value);
  field = value.get<bool>();
}

void read_field(const Json& value, const char* name, std::optional<std::string>& field) {
  // An explicit null clears the field, which differs from leaving the key out: from_dict then
  // never calls this reader and the default stays. A string is stored as it is; its #rrggbb form
  // is tested later, in check_rules.
  if (value.is_null()) {
    field.reset();
    return;
  }
  if (!value.is_string()) {
    fail(std::string(name) +
         " must be a '#rrggbb' string or None: " + common::dump_json_compact(value));
  }
  field = value.get<std::string>();
}

// Texts of enum fields that named no value.  They are reported among the validation rules,
// in the place the rules give them, so the first broken rule wins whatever broke it.
struct UnknownTexts {
  // Empty means that the field was absent or held a known word, so check_rules reports only
  // members that are set.
  std::optional<std::string> output_style;
  std::optional<std::string> trace_mode;
};

// The unnamed second parameter is there only for its type: it lets the read_kind template pick the
// right parser by overload, since the text alone does not tell which enum is wanted.
std::optional<OutputStyle> parse_text(std::string_view text, OutputStyle) {
  return parse_output_style(text);
}
std::optional<TraceMode> parse_text(std::string_view text, TraceMode) {
  return parse_trace_mode(text);
}

// A known word sets the field; any other text is kept for validation to report.
template <typename Kind>
void read_kind(const Json& value, const char* name, Kind& field,
               std::optional<std::string>& unknown) {
  // A value that is not a string fails immediately, ahead of all range rules; only an unknown word
  // waits for check_rules.
  if (!value.is_string()) wrong_type(name, "a string", value);
  std::string text = value.get<std::string>();
  if (const auto kind = parse_text(text, field)) {
    field = *kind;
  } else {
    // The field keeps its default here, so the object alone does not show that anything went
    // wrong. The caller has to pass the kept text on to check_rules.
    unknown = std::move(text);
  }
}

void read_field(const Json& value, const char* name, OutputStyle& field, UnknownTexts& unknown) {
  read_kind(value, name, field, unknown.output_style);
}
void read_field(const Json& value, const char* name, TraceMode& field, UnknownTexts& unknown) {
  read_kind(value, name, field, unknown.trace_mode);
}
// Lets from_dict make the same four-argument call for each field. The two enum overloads above are
// preferred for their types as non-templates; other types come here and go on to the
// three-argument readers.
template <typename T>
void read_field(const Json& value, const char* name, T& field, UnknownTexts&) {
  read_field(value, name, field);
}

// Calls f(name, member pointer) for every field, in field order.
template <typename F>
void for_each_field(F&& f) {
  // A field missing from this list is neither saved nor loaded. The order matters as well: it is
  // the key order of to_dict's ordered JSON, and it decides which field is named when several have
  // a wrong type. The names are the JSON keys, so changing one makes existing files lose that
  // value silently, because from_dict ignores keys it does not look up.
  f("threshold", &TraceSettings::threshold);
  f("invert", &TraceSettings::invert);
  f("denoise_min_pixels", &TraceSettings::denoise_min_pixels);
  f("fill_holes_max_pixels", &TraceSettings::fill_holes_max_pixels);
  f("min_area_px", &TraceSettings::min_area_px);
  f("simplify_epsilon_px", &TraceSettings::simplify_epsilon_px);
  f("keep_holes", &TraceSettings::keep_holes);
  f("output_style", &TraceSettings::output_style);
  f("cleanup_enabled", &TraceSettings::cleanup_enabled);
  f("min_perimeter_px", &TraceSettings::min_perimeter_px);
  f("min_bbox_size_px", &TraceSettings::min_bbox_size_px);
  f("min_hole_area_px", &TraceSettings::min_hole_area_px);
  f("merge_distance_px", &TraceSettings::merge_distance_px);
  f("min_segment_length_px", &TraceSettings::min_segment_length_px);
  f("collinear_angle_deg", &TraceSettings::collinear_angle_deg);
  f("coord_precision", &TraceSettings::coord_precision);
  f("normalize_start_point", &TraceSettings::normalize_start_point);
  f("shape_recognition_enabled", &TraceSettings::shape_recognition_enabled);
  f("circle_tolerance_px", &TraceSettings::circle_tolerance_px);
  f("rect_angle_tolerance_deg", &TraceSettings::rect_angle_tolerance_deg);
  f("rect_side_tolerance_px", &TraceSettings::rect_side_tolerance_px);
  f("ellipse_tolerance", &TraceSettings::ellipse_tolerance);
  f("axis_snap_angle_deg", &TraceSettings::axis_snap_angle_deg);
  f("similar_radius_tolerance_px", &TraceSettings::similar_radius_tolerance_px);
  f("scale_mm_per_px", &TraceSettings::scale_mm_per_px);
  f("color_mode_enabled", &TraceSettings::color_mode_enabled);
  f("color_count", &TraceSettings::color_count);
  f("background_color", &TraceSettings::background_color);
  f("color_merge_min_pixels", &TraceSettings::color_merge_min_pixels);
  f("trace_mode", &TraceSettings::trace_mode);
  f("centerline_min_branch_length_px", &TraceSettings::centerline_min_branch_length_px);
}

Json field_json(const std::optional<std::string>& value) {
  return value ? Json(*value) : Json(nullptr);
}
Json field_json(OutputStyle value) { return Json(std::string(to_text(value))); }
Json field_json(TraceMode value) { return Json(std::string(to_text(value))); }
// Catches the plain numbers and booleans; the overloads above win for optional texts and enums,
// which are written as null or a string and as their word.
template <typename T>
Json field_json(const T& value) {
  return Json(value);
}

// The rules in the order they are checked; the first broken one throws.
void check_rules(const TraceSettings& s, const UnknownTexts& unknown) {
  // The order is part of the behaviour, because only the first broken rule is reported. With
  // threshold 300 and an unknown output_style, the message is about the threshold.
  if (s.threshold < 0 || s.threshold > 255)
    fail("threshold must be within 0-255: " + int_text(s.threshold));
  require_non_negative("min_area_px", s.min_area_px);
  require_non_negative("denoise_min_pixels", s.denoise_min_pixels);
  require_non_negative("fill_holes_max_pixels", s.fill_holes_max_pixels);
  require_non_negative("simplify_epsilon_px", s.simplify_epsilon_px);
  if (unknown.output_style)
    fail("output_style must be 'fill', 'stroke', or 'cut_and_engrave': " + *unknown.output_style);
  require_non_negative("min_perimeter_px", s.min_perimeter_px);
  require_non_negative("min_bbox_size_px", s.min_bbox_size_px);
  require_non_negative("min_hole_area_px", s.min_hole_area_px);
  require_non_negative("merge_distance_px", s.merge_distance_px);
  require_non_negative("min_segment_length_px", s.min_segment_length_px);
  require_non_negative("collinear_angle_deg", s.collinear_angle_deg);
  require_non_negative("circle_tolerance_px", s.circle_tolerance_px);
  require_non_negative("rect_angle_tolerance_deg", s.rect_angle_tolerance_deg);
  require_non_negative("rect_side_tolerance_px", s.rect_side_tolerance_px);
  require_non_negative("ellipse_tolerance", s.ellipse_tolerance);
  require_non_negative("axis_snap_angle_deg", s.axis_snap_angle_deg);
  require_non_negative("similar_radius_tolerance_px", s.similar_radius_tolerance_px);
  require_non_negative("scale_mm_per_px", s.scale_mm_per_px);
  require_non_negative("color_merge_min_pixels", s.color_merge_min_pixels);
  require_non_negative("centerline_min_branch_length_px", s.centerline_min_branch_length_px);
  if (s.coord_precision < 0 || s.coord_precision > 6)
    fail("coord_precision must be within 0-6: " + int_text(s.coord_precision));
  if (s.color_count != 2 && s.color_count != 4 && s.color_count != 8)
    fail("color_count must be 2, 4, or 8: " + int_text(s.color_count));
  // No value is valid and skips the test; an empty string counts as a value and fails it.
  if (s.background_color && !is_hex_colour(*s.background_color))
    fail("background_color must be a '#rrggbb' string or None: " + quoted(*s.background_color));
  if (unknown.trace_mode)
    fail("trace_mode must be 'outline' or 'centerline': " + *unknown.trace_mode);
}

}  // namespace

std::string_view to_text(OutputStyle style) {
  switch (style) {
    case OutputStyle::fill:
      return "fill";
    case OutputStyle::stroke:
      return "stroke";
    case OutputStyle::cut_and_engrave:
      return "cut_and_engrave";
  }
  // Reached only by a value that is none of the enumerators, such as one cast from an integer.
  return {};
}

std::string_view to_text(TraceMode mode) {
  switch (mode) {
    case TraceMode::outline:
      return "outline";
    case TraceMode::centerline:
      return "centerline";
  }
  return {};
}

std::string_view to_text(TracePipeline pipeline) {
  switch (pipeline) {
    case TracePipeline::outline:
      return "outline";
    case TracePipeline::color:
      return "color";
    case TracePipeline::centerline:
      return "centerline";
  }
  return {};
}

std::optional<OutputStyle> parse_output_style(std::string_view text) {
  // Searches through to_text, so the words are spelled in one place. A new enumerator must be
  // added to this list too, or its word can be written but not read back. The match is exact,
  // including case.
  for (OutputStyle style : {OutputStyle::fill, OutputStyle::stroke, OutputStyle::cut_and_engrave})
    if (to_text(style) == text) return style;
  return std::nullopt;
}

std::optional<TraceMode> parse_trace_mode(std::string_view text) {
  for (TraceMode mode : {TraceMode::outline, TraceMode::centerline})
    if (to_text(mode) == text) return mode;
  return std::nullopt;
}

std::optional<TracePipeline> parse_trace_pipeline(std::string_view text) {
  for (TracePipeline pipeline :
       {TracePipeline::outline, TracePipeline::color, TracePipeline::centerline})
    if (to_text(pipeline) == text) return pipeline;
  return std::nullopt;
}

// The enums already hold values here, so there are no unknown texts to report and the two rules
// for them never fire.
void TraceSettings::validate() const { check_rules(*this, UnknownTexts{}); }

nlohmann::ordered_json TraceSettings::to_dict() const {
  Json out = Json::object();
  for_each_field([&](const char* name, auto member) { out[name] = field_json(this->*member); });
  return out;
}

TraceSettings TraceSettings::from_dict(const nlohmann::ordered_json& map) {
  if (!map.is_object()) fail("settings must be a JSON object: " + common::dump_json_compact(map));
  // Starts from the defaults, so a map may hold any subset of the fields; an empty object gives
  // the default settings.
  TraceSettings settings;
  UnknownTexts unknown;
  for_each_field([&](const char* name, auto member) {
    auto it = map.find(name);
    if (it != map.end()) read_field(*it, name, settings.*member, unknown);
  });
  // Runs after all fields are read, so a rule's place in check_rules, not the order of keys in the
  // map, decides which message appears.
  check_rules(settings, unknown);
  return settings;
}

void TraceSettings::save(const std::filesystem::path& path) const {
  common::write_json_file(path, to_dict());
}

TraceSettings TraceSettings::load(const std::filesystem::path& path) {
  // A loaded file passes the same type and range checks as any other map, whereas save writes the
  // settings without validating them.
  return from_dict(common::parse_json_text(common::read_file_bytes(path)));
}

TraceSettings default_settings() { return TraceSettings{}; }

TraceSettings settings_from_profile(std::string_view profile,
                                    const nlohmann::ordered_json& overrides) {
  const SimplificationProfile* found = nullptr;
  for (const auto& p : SIMPLIFICATION_PROFILES)
    if (p.name == profile) found = &p;
  if (found == nullptr) {
    std::string known = "[";
    for (std::size_t i = 0; i < SIMPLIFICATION_PROFILES.size(); ++i) {
      if (i > 0) known += ", ";
      known += quoted(std::string(SIMPLIFICATION_PROFILES[i].name));
    }
    known += "]";
    fail("Unknown simplification profile: " + quoted(std::string(profile)) + " (known: " + known +
         ")");
  }
  // Null stands for no overrides; any other value that is not an object is refused.
  if (!overrides.is_null() && !overrides.is_object())
    fail("overrides must be a JSON object: " + common::dump_json_compact(overrides));
  Json map = Json::object();
  map["simplify_epsilon_px"] = found->simplify_epsilon_px;
  map["min_segment_length_px"] = found->min_segment_length_px;
  map["collinear_angle_deg"] = found->collinear_angle_deg;
  map["coord_precision"] = found->coord_precision;
  // Copied after the profile's four values so that an override wins over the profile for the same
  // key. Nothing is checked here: from_dict below tests the merged map and fills the remaining
  // fields with defaults.
  if (overrides.is_object())
    for (auto it = overrides.begin(); it != overrides.end(); ++it) map[it.key()] = it.value();
  return TraceSettings::from_dict(map);
}

void check_scale_fits(const TraceSettings& settings, int width_px, int height_px) {
  const double scale = settings.scale_mm_per_px;
  // A scale of zero, or NaN, leaves nothing to test.
  if (!(scale > 0)) return;
  // Four edges for each pixel, with sizes below 1 counted as 1. Starting the product with 4.0
  // makes it a double, so large images do not overflow int.
  const double edges = 4.0 * std::max(width_px, 1) * std::max(height_px, 1);
  // Lengths grow with the scale and areas with its square, so both products must stay finite. For
  // 1000 x 1000 pixels, edges is 4e6: a scale of 1e200 gives a length of 4e206, still finite, but
  // its square overflows to infinity and the scale is refused.
  if (!std::isfinite(scale * edges) || !std::isfinite(scale * scale * edges))
    throw std::invalid_argument("scale_mm_per_px " + common::format_shortest(scale) +
                                " takes the drawing's sizes out of range");
}

TracePipeline chosen_trace_mode(const TraceSettings& settings) {
  // Centre lines take precedence: with color_mode_enabled also set, the colour pipeline is not
  // chosen.
  if (settings.trace_mode == TraceMode::centerline) return TracePipeline::centerline;
  if (settings.color_mode_enabled) return TracePipeline::color;
  return TracePipeline::outline;
}

}  // namespace quorlin::image_trace
