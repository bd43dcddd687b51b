// Shape cleanup: the vector-level noise filter.  Drops shapes that are too short or too
// small and holes that are too small, and merges nearby shapes into their convex hull,
// recording everything it removes.
#pragma once

#include <array>
#include <utility>
#include <vector>

#include "image_trace/contours.h"
#include "image_trace/fit_options.h"
#include "image_trace/settings.h"

namespace quorlin::image_trace {

// (kept shapes, removed regions).  Takes the shapes by value: a caller that no longer needs
// them can move them in and save the copy.  With keep_thin_strokes the bounding-box rule
// drops a shape only when it is small both ways, so a long thin stroke is no speck.
std::pair<std::vector<Shape>, std::vector<RemovedRegion>> filter_shapes(
    std::vector<Shape> shapes, const TraceSettings& settings, const FitOptions& fit = {});

namespace detail {

// (min x, min y, max x, max y); all zero for no points.
using BBox = std::array<double, 4>;

// Length of the closed polyline, closing segment included.
double perimeter(const std::vector<Point>& points);
BBox bbox(const std::vector<Point>& points);
// (width, height) of the bounding box.
std::pair<double, double> bbox_dims(const std::vector<Point>& points);
// True unless the boxes are more than gap apart along x or along y.
bool bbox_gap_within(const BBox& a, const BBox& b, double gap);
// Monotone-chain convex hull with positive area, starting at the smallest (x, y).
std::vector<Point> convex_hull(const std::vector<Point>& points);
// Groups 0..n-1 joined by the pairs; clusters ordered by smallest member, members ascending.
std::vector<std::vector<int>> cluster_indices(int n, const std::vector<std::pair<int, int>>& pairs);

}  // namespace detail

}  // namespace quorlin::image_trace
