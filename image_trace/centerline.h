// Centerline extraction: reads a one-pixel-wide skeleton as a graph whose end points and
// branch points split it into paths, prunes short side branches and simplifies each path.
#pragma once

#include "image_trace/binarize.h"
#include "image_trace/contours.h"
#include "image_trace/fit_options.h"
#include "image_trace/svg_build.h"

#include <nlohmann/json_fwd.hpp>

#include <vector>

namespace quorlin::image_trace {

struct CenterlineResult {
  std::vector<CenterlinePath> paths;  // open paths first, then rings
  Points endpoints;                   // centres of pixels with one graph neighbour, row order
  Points branch_points;               // centres of pixels with three or more, row order
  int pruned_count = 0;               // spurs dropped for being shorter than asked
};

// Paths of the skeleton in pixel-centre coordinates.  Spurs (branch point to end point)
// shorter than min_branch_length_px are dropped when it is above 0; kept paths are simplified
// with simplify_epsilon_px.  The point lists describe the skeleton before pruning.  With
// join_centerlines the kept paths are first joined at branch points into the longest
// straight-continuing strokes (a stroke that comes back to its start is a ring, after the
// open paths).
CenterlineResult extract_centerlines(const BinaryImage& skeleton, double min_branch_length_px = 0.0,
                                     double simplify_epsilon_px = 1.0, const FitOptions& fit = {});

// Map form of a path: "points" (list of [x, y]), "closed", "is_spur".
nlohmann::ordered_json to_dict(const CenterlinePath& path);

namespace detail {

struct PixelXY {
  int x = 0;
  int y = 0;

  friend bool operator==(const PixelXY&, const PixelXY&) = default;
};

// The graph neighbours of a skeleton pixel: the orthogonal skeleton pixels (north, east,
// south, west), then the diagonal ones whose two flanking orthogonal pixels are both off
// (north-west, north-east, south-east, south-west).  Outside the image is off.
std::vector<PixelXY> skeleton_neighbors(const BinaryImage& skeleton, int x, int y);

// Sum of the step lengths along the pixel path: 1 orthogonal, sqrt(2) diagonal.
double pixel_path_length(const std::vector<PixelXY>& pixels);

// Pixel (x, y) becomes the point (x + 0.5, y + 0.5).
Points to_points(const std::vector<PixelXY>& pixels);

}  // namespace detail

}  // namespace quorlin::image_trace
