// Trace metrics: one record per trace mode measuring the delivered SVG, the traced geometry,
// how far the outlines are from the thresholded image, what simplification and recognition
// did, and the laser-readiness verdicts.  Computed right after a trace while the image file
// still exists; each record has a map form and can be saved as JSON.
#pragma once

#include "image_trace/laser_check.h"

#include <nlohmann/json_fwd.hpp>

#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace quorlin::image_trace {

struct TraceResult;
struct ColorTraceResult;
struct TraceCenterlineResult;

// Counts keyed by text, keys in order of first appearance.
using OrderedCounts = std::vector<std::pair<std::string, int>>;

// Outline trace.
struct RunMetrics {
  std::string image_name;          // file name with extension
  long long image_size_bytes = 0;  // size of the image file on disk
  int image_width = 0;             // pixels
  int image_height = 0;
  double generation_time_seconds = 0.0;  // the trace's elapsed_seconds
  long long svg_file_size_bytes = 0;     // UTF-8 length of the delivered SVG
  int svg_element_count = 0;             // element_count of the delivered SVG
  int path_count = 0;                    // the delivered SVG's analysis ...
  int subpath_count = 0;
  long long total_anchor_points = 0;
  long long max_path_points = 0;
  int closed_path_count = 0;
  int open_path_count = 0;                  // ... up to here
  int self_intersecting_subpath_count = 0;  // outer loops and holes, in pixel coordinates
  int tiny_subpath_count = 0;               // outer loops with a bbox area below the limit, pixels
  double visual_diff_ratio = 0.0;           // share of pixels where mask and rendered shapes differ
  // Fitted traces only (unset, and absent from the map form, otherwise):
  std::optional<double> ink_error_ratio;       // differing pixels over the mask's ink pixels
  std::optional<long long> segments;           // lines and arcs of every outer loop and hole
  std::optional<double> kinks_per_100px;       // turns over 30 degrees between segments, per 100 px
  int dropped_tiny_regions_at_trace_time = 0;  // the trace's dropped_tiny_count
  OrderedCounts removed_by_reason;             // removed regions per reason
  int simplify_path_count_before = 0;          // the SVG made before simplification: paths,
  long long simplify_anchor_points_before = 0;   // anchor points
  long long simplify_svg_size_before_bytes = 0;  // and size
  double max_shape_error_px = 0.0;               // worst simplification deviation
  OrderedCounts shape_candidates_by_kind;        // recognition candidates per kind
  double max_recognition_error_px = 0.0;
  bool calibrated = false;
  std::string unit;              // "mm" or empty
  double scale_mm_per_px = 0.0;  // the setting used by the trace
  double output_width = 0.0;     // the trace's width and height (output unit)
  double output_height = 0.0;
  std::optional<LaserReadiness> laser_cut_check;      // of the cutting SVG, if any
  std::optional<LaserReadiness> laser_engrave_check;  // of the engraving SVG, if any

  nlohmann::ordered_json to_dict() const;
  // Writes the map form as a JSON file, creating missing parent folders.
  void save(const std::filesystem::path& path) const;
};

// One colour layer, measured in the coordinates the trace delivers.
struct ColorLayerMetrics {
  std::string color;                  // "#rrggbb"
  int pixel_count = 0;                // quantised pixels of this colour
  int path_count = 0;                 // shapes
  long long total_anchor_points = 0;  // points of outer loops and holes
  int self_intersecting_count = 0;    // shapes whose outer loop intersects itself
  int tiny_path_count = 0;            // shapes whose outer bbox area is below the limit

  nlohmann::ordered_json to_dict() const;
};

// Colour trace.
struct ColorRunMetrics {
  std::string image_name;
  long long image_size_bytes = 0;
  int image_width = 0;
  int image_height = 0;
  double generation_time_seconds = 0.0;
  long long svg_file_size_bytes = 0;
  int color_count = 0;  // layers in the result
  std::string background_color;
  int total_path_count = 0;
  long long total_anchor_points = 0;
  std::vector<ColorLayerMetrics> layers;  // layer order

  nlohmann::ordered_json to_dict() const;
  void save(const std::filesystem::path& path) const;
};

// Centerline trace.
struct CenterlineMetrics {
  std::string image_name;
  long long image_size_bytes = 0;
  int image_width = 0;
  int image_height = 0;
  double generation_time_seconds = 0.0;
  long long svg_file_size_bytes = 0;
  int path_count = 0;
  int closed_loop_count = 0;
  long long total_anchor_points = 0;
  int endpoint_count = 0;
  int branch_point_count = 0;
  int pruned_spur_count = 0;

  nlohmann::ordered_json to_dict() const;
  void save(const std::filesystem::path& path) const;
};

// image_path must name the traced file, which must still exist (its size is read); a
// missing file throws std::filesystem::filesystem_error.
RunMetrics compute_metrics(const std::filesystem::path& image_path, const TraceResult& result,
                           double tiny_area_px = 4.0);
ColorRunMetrics compute_color_metrics(const std::filesystem::path& image_path,
                                      const ColorTraceResult& result, double tiny_area_px = 4.0);
CenterlineMetrics compute_centerline_metrics(const std::filesystem::path& image_path,
                                             const TraceCenterlineResult& result);

}  // namespace quorlin::image_trace
