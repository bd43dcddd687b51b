/*
 * Turns an image file into open stroke paths with end and branch points, along with the SVG that
 * draws them. The image becomes a binary mask by one of two routes, is cleaned, copied into the
 * result and then thinned, and paths are extracted from the thinned copy. Work stays in pixels
 * until extraction is done; only then are points, output size and marker radius scaled together,
 * so the SVG has to be built last.
 */
#include "image_trace/engine_centerline.h"

#include "image_trace/binarize.h"
#include "image_trace/denoise.h"
#include "image_trace/engine.h"
#include "image_trace/skeletonize.h"

#include <nlohmann/json.hpp>

#include <chrono>
#include <utility>

namespace quorlin::image_trace {

TraceCenterlineResult trace_image_centerline(const std::filesystem::path& image_path,
                                             const std::optional<TraceSettings>& settings,
                                             const std::optional<PreprocessSettings>& preprocess,
                                             const FitOptions& fit) {
  TraceCenterlineResult result;
  result.settings = settings.value_or(TraceSettings{});
  // A reference into result, not a copy, so the settings reported to the caller are the very ones
  // used in every step below.
  const TraceSettings& s = result.settings;
  s.validate();
  const auto start = std::chrono::steady_clock::now();

  BinaryImage binary;
  if (preprocess) {
    PreprocessedMask preprocessed = binarize_preprocessed_file(image_path, s, *preprocess);
    binary = std::move(preprocessed.mask);
    result.preprocess = preprocessed.report;
  } else {
    binary = binarize(load_grayscale(image_path), s);
  }
  // Cleaning has to come before thinning: a pinhole left inside a stroke would thin to a loop
  // around it, and a leftover speck would stay as a mark of its own.
  binary = remove_small_components(std::move(binary), s.denoise_min_pixels);
  binary = fill_small_holes(std::move(binary), s.fill_holes_max_pixels);
  result.image_width_px = binary.width;
  result.image_height_px = binary.height;
  // Copied rather than moved, because the next line consumes binary and replaces it with the
  // skeleton.
  result.mask = binary;
  binary = skeletonize(std::move(binary));

  CenterlineResult lines =
      extract_centerlines(binary, s.centerline_min_branch_length_px, s.simplify_epsilon_px, fit);
  result.paths = std::move(lines.paths);
  result.endpoints = std::move(lines.endpoints);
  result.branch_points = std::move(lines.branch_points);
  result.pruned_count = lines.pruned_count;

  result.width = binary.width;
  result.height = binary.height;
  double marker_radius = kCenterlineMarkerRadius;
  // The pixel thresholds have already been applied, so scaling cannot change which branches
  // survive. At 0.1 mm per pixel a 200 pixel wide image becomes 20 mm wide and the marker radius
  // goes from 1.5 to 0.15. A scale of zero leaves everything in pixels and the unit empty.
  if (s.scale_mm_per_px > 0) {
    const double factor = s.scale_mm_per_px;
    for (CenterlinePath& path : result.paths) {
      for (Point& p : path.points) p = scale_point(p, factor);
    }
    for (Point& p : result.endpoints) p = scale_point(p, factor);
    for (Point& p : result.branch_points) p = scale_point(p, factor);
    result.width *= factor;
    result.height *= factor;
    marker_radius *= factor;
    result.unit = "mm";
  }
  result.calibrated = result.unit == "mm";

  result.svg = centerline_paths_to_svg(result.paths, result.width, result.height, result.endpoints,
                                       result.branch_points, result.unit, marker_radius);
  result.elapsed_seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  return result;
}

nlohmann::ordered_json TraceCenterlineResult::to_dict() const {
  nlohmann::ordered_json map;
  map["svg"] = svg;
  auto path_list = nlohmann::ordered_json::array();
  // The namespace is spelled out because inside this member function a plain to_dict would find
  // the member, which takes no argument.
  for (const CenterlinePath& path : paths) path_list.push_back(image_trace::to_dict(path));
  map["paths"] = std::move(path_list);
  map["endpoints"] = points_to_json(endpoints);
  map["branch_points"] = points_to_json(branch_points);
  map["pruned_count"] = pruned_count;
  map["width"] = width;
  map["height"] = height;
  map["elapsed_seconds"] = elapsed_seconds;
  map["settings"] = settings.to_dict();
  map["calibrated"] = calibrated;
  map["unit"] = unit;
  map["image_width_px"] = image_width_px;
  map["image_height_px"] = image_height_px;
  if (preprocess) map["preprocess"] = preprocess->to_dict();
  return map;
}

}  // namespace quorlin::image_trace
