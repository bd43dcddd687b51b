// Laser readiness: whether an SVG text can go to a laser cutter as it is, counted from its
// sub-paths (open paths, duplicate and short segments, self-intersections, tiny outlines)
// and from markup a cutter can't use (images, transforms, masks, clip paths, hidden parts).
#pragma once

#include "image_trace/svg_analysis.h"

#include <nlohmann/json_fwd.hpp>

#include <string_view>
#include <utility>
#include <vector>

namespace quorlin::image_trace {

struct LaserReadiness {
  int closed_path_count = 0;            // closed path elements
  int open_path_count = 0;              // open path elements
  int duplicate_line_count = 0;         // distinct segments that occur more than once
  int self_intersecting_count = 0;      // sub-paths that cross or touch themselves
  int tiny_path_count = 0;              // sub-paths with a bounding box below the limit
  int short_segment_count = 0;          // segments shorter than the limit
  int embedded_image_count = 0;         // image elements
  int leftover_transform_count = 0;     // transform attributes
  int unnecessary_mask_count = 0;       // mask elements
  int unnecessary_clip_path_count = 0;  // clipPath elements
  int hidden_element_count = 0;         // display none / visibility hidden declarations
  bool ok = false;                      // all of the problem counts are zero

  // Map form, keys in field order.
  nlohmann::ordered_json to_dict() const;
};

// Checks the text.  Thresholds are compared with the path coordinates as they stand; a
// short_segment_min_px of 0 or less turns the short-segment count off.  Throws what
// parse_path_d throws for broken path data.
LaserReadiness check_laser_readiness(std::string_view svg_text, double tiny_area_px = 4.0,
                                     double short_segment_min_px = 0.05,
                                     int duplicate_precision = 2);

// The same check on a text already analysed with analyze_svg_text, so callers that need
// both don't parse the path data twice.
LaserReadiness check_laser_readiness(const SvgMetrics& analysed, std::string_view svg_text,
                                     double tiny_area_px = 4.0, double short_segment_min_px = 0.05,
                                     int duplicate_precision = 2);

namespace detail {

// A segment's key: both ends rounded to precision decimals (ties to even), smaller end first
// (x, then y), so a segment and its reverse share a key.
using SegmentKey = std::pair<Point, Point>;
SegmentKey segment_key(const Point& a, const Point& b, int precision);

// Consecutive point pairs, plus the closing edge when closed with at least 3 points.
std::vector<std::pair<Point, Point>> subpath_edges(const SubPath& subpath);

}  // namespace detail

}  // namespace quorlin::image_trace
