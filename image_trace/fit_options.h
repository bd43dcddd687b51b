// Options of the fitting stage: whether outlines are fitted with lines and circular arcs, how
// closely, and the refinements built on the fitted outlines.  One record, declared like the
// trace settings, with its JSON form and validation.
#pragma once

#include <nlohmann/json_fwd.hpp>

#include <optional>
#include <string_view>

namespace quorlin::image_trace {

// What the fitting stage draws outlines with.
enum class CurveKind {
  none,  // no fitting: the polygon trace as it is
  arcs,  // lines and circular arcs fitted to the pixel boundary
};

// "none", "arcs"; parse_curve_kind is the inverse (empty for any other text).
std::string_view to_text(CurveKind kind);
std::optional<CurveKind> parse_curve_kind(std::string_view text);

// Every option with its default; field order is the key order of the JSON form.  The
// defaults change nothing.
struct FitOptions {
  CurveKind curves = CurveKind::none;  // fit outlines with lines and arcs, or not
  double tolerance_px = 0.5;           // largest distance of a fitted segment from the boundary
  bool keep_thin_strokes = false;      // a stroke at least 1 px wide survives as an outline
  bool shared_borders = false;         // colour: a border between two regions is fitted once
  bool join_centerlines = false;       // centerline: paths meeting at a junction are joined

  // Whether any fitting is asked for.
  bool fitting() const { return curves != CurveKind::none; }

  // Throws std::invalid_argument with the message of the first broken rule and its value.
  void validate() const;

  // Every field in field order.
  nlohmann::ordered_json to_dict() const;

  // Known keys take their value, missing keys keep defaults, an unknown key or a value of
  // the wrong JSON type throws std::invalid_argument naming it; the record is validated, a
  // text naming no curves choice reported in its place among the rules.
  static FitOptions from_dict(const nlohmann::ordered_json& map);

  friend bool operator==(const FitOptions&, const FitOptions&) = default;
};

// Tolerances outside this range are refused: below it a fit follows single pixel steps, above
// it shapes a few pixels across vanish into a segment.
inline constexpr double kMinFitTolerancePx = 0.05;
inline constexpr double kMaxFitTolerancePx = 10.0;

}  // namespace quorlin::image_trace
