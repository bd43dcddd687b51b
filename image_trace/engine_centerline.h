// Centerline tracing: thin strokes become open polylines along their middle.  The cleaned
// mask is thinned to a one-pixel skeleton, read as a graph, pruned, simplified, scaled and
// written as a stroke-only SVG with end-point and branch-point markers.
#pragma once

#include "image_trace/centerline.h"
#include "image_trace/contours.h"
#include "image_trace/preprocess.h"
#include "image_trace/settings.h"
#include "image_trace/svg_build.h"

#include <nlohmann/json_fwd.hpp>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace quorlin::image_trace {

struct TraceCenterlineResult {
  std::string svg;                    // strokes and markers
  std::vector<CenterlinePath> paths;  // after scaling
  Points endpoints;                   // after scaling
  Points branch_points;               // after scaling
  int pruned_count = 0;               // spurs dropped
  BinaryImage mask;                   // the cleaned mask that was thinned (1 foreground)
  double width = 0.0;                 // output size: pixels, or millimetres
  double height = 0.0;
  double elapsed_seconds = 0.0;  // from after validation until the SVG is built
  TraceSettings settings;        // the settings used
  bool calibrated = false;       // a millimetre scale was applied
  std::string unit;              // "mm" when calibrated, else empty
  int image_width_px = 0;
  int image_height_px = 0;
  std::optional<PreprocessReport> preprocess;  // set when preprocessing was asked for

  // Map form, keys in field order; "preprocess" only when set.
  nlohmann::ordered_json to_dict() const;
};

// Marker radius in pixels; scaled with the drawing when calibrated.
inline constexpr double kCenterlineMarkerRadius = 1.5;

// Threshold, speck removal and hole filling, thinning, graph extraction with
// centerline_min_branch_length_px and simplify_epsilon_px, scaling by scale_mm_per_px.
// Validates the settings (defaults when none are given) before touching the file; throws
// std::invalid_argument for bad settings and std::runtime_error for unreadable images.
// Preprocessing, when given, flattens and cuts the luminance before the speck removal.  fit's
// join_centerlines joins the paths at junctions (extract_centerlines).
TraceCenterlineResult trace_image_centerline(
    const std::filesystem::path& image_path,
    const std::optional<TraceSettings>& settings = std::nullopt,
    const std::optional<PreprocessSettings>& preprocess = std::nullopt, const FitOptions& fit = {});

}  // namespace quorlin::image_trace
