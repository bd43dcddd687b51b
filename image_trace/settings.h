// Trace settings: the one record of every knob of the tracing engine, its validation rules,
// its JSON form, saving and loading, and the named simplification profiles.
#pragma once

#include <nlohmann/json_fwd.hpp>

#include <array>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace quorlin::image_trace {

// How the outline trace draws its shapes.
enum class OutputStyle {
  fill,             // filled paths (engraving)
  stroke,           // stroked paths (cutting)
  cut_and_engrave,  // an engraving group, then a cutting group of the same shapes
};

// Which tracer the settings ask for.
enum class TraceMode {
  outline,     // closed outlines with holes (or colour layers when color_mode_enabled)
  centerline,  // the strokes' middle lines
};

// The pipeline a trace runs, from trace_mode and color_mode_enabled.
enum class TracePipeline { outline, color, centerline };

// The texts of the settings' JSON form and of reports: "fill", "stroke", "cut_and_engrave";
// "outline", "centerline"; "outline", "color", "centerline".  Each parse is the inverse of
// its to_text and gives nothing for any other text (case matters).
std::string_view to_text(OutputStyle style);
std::string_view to_text(TraceMode mode);
std::string_view to_text(TracePipeline pipeline);
std::optional<OutputStyle> parse_output_style(std::string_view text);
std::optional<TraceMode> parse_trace_mode(std::string_view text);
std::optional<TracePipeline> parse_trace_pipeline(std::string_view text);

// Every field with its default; field order is the key order of the JSON form.  Building a
// record does not validate it: call validate() (from_dict and every pipeline do).
struct TraceSettings {
  int threshold = 128;               // luminance cut-off 0-255
  bool invert = false;               // foreground is the light side
  int denoise_min_pixels = 0;        // erase smaller foreground components; 0 = off
  int fill_holes_max_pixels = 0;     // fill enclosed background up to this size; 0 = off
  double min_area_px = 4.0;          // drop shapes whose outer area is smaller
  double simplify_epsilon_px = 1.5;  // RDP tolerance; 0 = off
  bool keep_holes = true;            // false: strip holes after cleanup
  OutputStyle output_style = OutputStyle::fill;
  bool cleanup_enabled = true;             // master switch of the shape cleanup filter
  double min_perimeter_px = 0.0;           // cleanup: minimum outer perimeter
  double min_bbox_size_px = 0.0;           // cleanup: minimum bbox width and height
  double min_hole_area_px = 0.0;           // cleanup: smaller holes are removed
  double merge_distance_px = 0.0;          // cleanup: merge shapes within this gap
  double min_segment_length_px = 0.0;      // pathopt: drop vertices closer than this
  double collinear_angle_deg = 0.0;        // pathopt: drop vertices turning less than this
  int coord_precision = 2;                 // pathopt: decimals kept, 0-6
  bool normalize_start_point = true;       // pathopt: start loops at top-most, left-most
  bool shape_recognition_enabled = false;  // replace loops by recognised primitives
  double circle_tolerance_px = 0.75;
  double rect_angle_tolerance_deg = 4.0;
  double rect_side_tolerance_px = 1.5;
  double ellipse_tolerance = 0.06;
  double axis_snap_angle_deg = 3.0;
  double similar_radius_tolerance_px = 1.0;
  double scale_mm_per_px = 0.0;                 // > 0 scales every output to millimetres
  bool color_mode_enabled = false;              // the service runs colour tracing
  int color_count = 4;                          // 2, 4 or 8
  std::optional<std::string> background_color;  // "#rrggbb"; unset = detect from the image
  int color_merge_min_pixels = 0;               // colour tracing: drop rarer palette colours
  TraceMode trace_mode = TraceMode::outline;
  double centerline_min_branch_length_px = 5.0;

  // Throws std::invalid_argument with the message of the first broken rule and its value.
  void validate() const;

  // All 31 fields in field order; background_color is null when unset.
  nlohmann::ordered_json to_dict() const;

  // Known keys take their value, unknown keys are ignored, missing keys keep defaults; the
  // record is validated.  A value of the wrong JSON type throws std::invalid_argument naming
  // the field; a text naming no output style or trace mode is reported among the validation
  // rules, in its place in their order.
  static TraceSettings from_dict(const nlohmann::ordered_json& map);

  // Writes to_dict() in the JSON file form, creating missing parent folders.
  void save(const std::filesystem::path& path) const;

  // Reads and parses the file and returns from_dict of it; read and parse failures pass on.
  static TraceSettings load(const std::filesystem::path& path);

  friend bool operator==(const TraceSettings&, const TraceSettings&) = default;
};

TraceSettings default_settings();

// The trace the settings ask for, as trace_in_mode runs it for the service, `tresk trace` and
// `tresk batch`: centerline when trace_mode says so (whatever color_mode_enabled says), else
// color when color_mode_enabled, else outline.
TracePipeline chosen_trace_mode(const TraceSettings& settings);

// Throws std::invalid_argument naming scale_mm_per_px when that scale takes an image of this
// size out of the range of numbers: lengths grow with the scale and areas with its square, over
// at most four edges per pixel.  Sizes in px (no scale) always fit.
void check_scale_fits(const TraceSettings& settings, int width_px, int height_px);

// The four values a simplification profile sets.
struct SimplificationProfile {
  std::string_view name;
  double simplify_epsilon_px;
  double min_segment_length_px;
  double collinear_angle_deg;
  int coord_precision;
};

inline constexpr std::array<SimplificationProfile, 4> SIMPLIFICATION_PROFILES{{
    {"shape_priority", 0.5, 0.0, 0.0, 3},
    {"standard", 1.5, 0.5, 3.0, 2},
    {"file_size_priority", 3.0, 1.5, 8.0, 1},
    {"machining", 1.0, 1.0, 5.0, 2},
}};

// The profile's four values with overrides (a JSON object) laid over them, through from_dict.
// An unknown profile name throws std::invalid_argument before anything is built.
TraceSettings settings_from_profile(std::string_view profile,
                                    const nlohmann::ordered_json& overrides);

}  // namespace quorlin::image_trace
