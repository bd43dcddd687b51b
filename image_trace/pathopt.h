// Path optimisation: vertex reduction and tidying of closed loops after simplification and
// cleanup (duplicates, short segments, small turns), canonical start vertex, coordinate
// rounding, and the deviation that all this introduced.
#pragma once

#include "image_trace/contours.h"

namespace quorlin::image_trace {

struct TraceSettings;

Points remove_duplicate_points(const Points& points);
Points merge_short_segments(const Points& points, double min_len);
Points merge_collinear_by_angle(const Points& points, double angle_deg);
Points normalize_start_point(const Points& points);
Points round_coordinates(const Points& points, int precision);

// Duplicates, short segments (min_segment_length_px), small turns (collinear_angle_deg),
// start vertex (normalize_start_point) and rounding (coord_precision), in that order.
Points optimize_loop(const Points& points, const TraceSettings& settings);

// Largest distance from a vertex of original to the closed outline of optimized.
double max_deviation(const Points& original, const Points& optimized);

}  // namespace quorlin::image_trace
